#include "platform/process_identity.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vek {

std::string ProcessIdentity() {
#ifdef _WIN32
  const unsigned long id = ::GetCurrentProcessId();
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  const std::string host = ::GetComputerNameA(name, &size) ? std::string(name, size) : std::string();
#else
  const long id = static_cast<long>(::getpid());
  char name[256] = {};
  const std::string host = ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
#endif
  std::string identity = "process " + std::to_string(id);
  if (!host.empty()) identity += " on " + host;
  return identity;
}

}  // namespace vek
