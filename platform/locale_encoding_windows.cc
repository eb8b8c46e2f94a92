#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/windows1252.h"

namespace vek {

// A program's arguments arrive in the ANSI code page: Windows-1252 bytes already on a
// Western system, UTF-8 only where the system or the program's manifest chose code page 65001.
bool LocaleUsesUtf8() { return GetACP() == CP_UTF8; }

}  // namespace vek
