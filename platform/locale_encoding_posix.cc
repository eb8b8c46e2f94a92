#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/text.h"
#include "platform/windows1252.h"

namespace vek {
namespace {

bool NamesUtf8(const char* name) {
  if (name == nullptr) return false;
  const std::string upper = UpperCase(name);
  return upper.find("UTF-8") != std::string::npos || upper.find("UTF8") != std::string::npos;
}

}  // namespace

bool LocaleUsesUtf8() {
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const bool utf8 = NamesUtf8(nl_langinfo(CODESET));
    std::setlocale(LC_CTYPE, "C");
    return utf8;
  }
  // A locale that is not installed still tells the encoding the terminal uses.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return NamesUtf8(value);
  }
  return false;
}

}  // namespace vek
