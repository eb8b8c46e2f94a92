#include "data/numbered_names.h"

#include "platform/env.h"
#include "platform/text.h"

namespace vek::data {

std::string FreeNumberedPath(std::string* folder_in_out) {
  std::string& folder = *folder_in_out;
  // On this host "/" ends a folder as well as "\".
  if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
  Env& env = CurrentEnv();
  for (int64_t n = 1;; ++n) {
    std::string candidate = folder + std::to_string(n);
    if (!env.FileExists(candidate)) return candidate;
  }
}

int32_t NumberAfterLetters(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 'A') {
      return LeadingInteger(std::string_view(text).substr(i));
    }
  }
  return 0;
}

}  // namespace vek::data
