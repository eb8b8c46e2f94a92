#include <langinfo.h>
#include <locale.h>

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
  // Asked of a locale object of its own: the process's locale, which other threads and
  // libraries use, is never changed.
  if (const locale_t environment = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
    const bool utf8 = NamesUtf8(::nl_langinfo_l(CODESET, environment));
    ::freelocale(environment);
    if (utf8) return true;
  }
  // A locale that is not installed, or one a statically linked program's locale objects
  // cannot load, still tells by its name the encoding the terminal uses.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return NamesUtf8(value);
  }
  return false;
}

}  // namespace vek
