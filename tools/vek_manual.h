#pragma once

#include <iosfwd>
#include <string>

#include "tools/vek_commands.h"

// What vek tells about itself, all written from the one command table: --help (long
// enough to serve as the manual), the help of a group or a command, the manual page and
// the bash completion.
namespace vek::tools {

std::string Usage(const Command& command);

// Whether `word` is an option that prints something about vek itself instead of running
// a command: the version, and where the host has them the completion and manual page.
bool IsAboutVek(const std::string& word);

// The whole manual as plain text.
void PrintHelp(const Registry& registry, std::ostream& out);
// The commands whose first word is `group`.
void PrintGroupHelp(const Registry& registry, const std::string& group, std::ostream& out);
void PrintCommandHelp(const Command& command, std::ostream& out);
// The manual as a roff page for man(1).
void PrintManualPage(const Registry& registry, std::ostream& out);
// A bash completion script for vek.
void PrintBashCompletion(const Registry& registry, std::ostream& out);

}  // namespace vek::tools
