#include "platform/desktop.h"

#include "platform/error.h"

namespace vek {

// Without a window the notice goes to standard error, so that a program that then
// waits says why.
void DesktopHooks::ShowWarning(const std::string& title, const std::string& text) {
  std::string plain;
  for (char c : text) {
    if (c != '\r') plain += c;
  }
  WriteToStandardError(title + ": " + plain + "\n");
}

}  // namespace vek
