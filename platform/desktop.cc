#include "platform/desktop.h"

#include <cstdio>

namespace vek {

// Without a window the notice goes to standard error, so that a program that then
// waits says why.
void DesktopHooks::ShowWarning(const std::string& title, const std::string& text) {
  std::string plain;
  for (char c : text) {
    if (c != '\r') plain += c;
  }
  std::fprintf(stderr, "%s: %s\n", title.c_str(), plain.c_str());
  std::fflush(stderr);
}

}  // namespace vek
