#include <map>
#include <string>
#include <vector>

#include "tests/support/test_host.h"

namespace vek::testing {
namespace {

const char kRoleVariable[] = "VEK_TEST_CHILD_ROLE";
const char kArgumentsVariable[] = "VEK_TEST_CHILD_ARGUMENTS";
const char kArgumentSeparator = '\x1f';

std::map<std::string, ChildRole>& Roles() {
  static std::map<std::string, ChildRole> roles;
  return roles;
}

}  // namespace

bool RegisterChildRole(const char* name, ChildRole role) {
  Roles()[name] = role;
  return true;
}

ChildRole FindChildRole(const std::string& name) {
  const auto found = Roles().find(name);
  return found == Roles().end() ? nullptr : found->second;
}

StartedProgramsRunRole::StartedProgramsRunRole(const std::string& role, const std::vector<std::string>& arguments) {
  std::string joined;
  for (const auto& argument : arguments) joined += argument + kArgumentSeparator;
  SetProcessVariable(kRoleVariable, role);
  SetProcessVariable(kArgumentsVariable, joined);
}

StartedProgramsRunRole::~StartedProgramsRunRole() {
  UnsetProcessVariable(kRoleVariable);
  UnsetProcessVariable(kArgumentsVariable);
}

bool RunAsChildWhenAsked(int& status) {
  const std::string role = ProcessVariable(kRoleVariable);
  if (role.empty()) return false;
  std::vector<std::string> arguments;
  const std::string joined = ProcessVariable(kArgumentsVariable);
  size_t start = 0;
  for (size_t end = joined.find(kArgumentSeparator); end != std::string::npos;
       end = joined.find(kArgumentSeparator, start)) {
    arguments.push_back(joined.substr(start, end - start));
    start = end + 1;
  }
  // Programs that the role starts are not children of the test.
  UnsetProcessVariable(kRoleVariable);
  UnsetProcessVariable(kArgumentsVariable);
  const ChildRole run = FindChildRole(role);
  status = run != nullptr ? run(arguments) : 126;
  return true;
}

}  // namespace vek::testing
