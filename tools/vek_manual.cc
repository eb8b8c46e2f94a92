#include "tools/vek_manual.h"

#include <ostream>
#include <vector>

#include "platform/host_system.h"
#include "version.h"

namespace vek::tools {
namespace {

struct Entry {
  std::string term;
  std::string text;
};

struct Section {
  std::string title;
  std::string text;            // paragraphs separated by blank lines
  std::vector<Entry> entries;  // a list of terms after the text
};

constexpr bool kOnWindows = kHostSystem == HostSystem::kWindows;

// The options that print something about vek itself. A Windows build has neither a bash
// completion nor manual pages to offer.
const std::vector<Entry>& MainOptions() {
  static const std::vector<Entry> options = [] {
    std::vector<Entry> all = {
        {"-h, --help", "show this manual; after a group or a command, only its part"},
        {"--version", "print the version"},
        {"--raw", "pass arguments, standard input and output as bytes, without converting them"},
    };
    if (!kOnWindows) {
      all.push_back({"--bash-completion", "print the bash completion script"});
      all.push_back({"--manual-page", "print this manual as a man(1) page"});
    }
    return all;
  }();
  return options;
}

Section ExitStatusSection() {
  return {"EXIT STATUS",
          "",
          {{"0", "done; a look-up printed its answer"},
           {"1", "a look-up found no value (it prints nothing and no message; each such look-up says "
                 "when above), a test answered False, or a failure: a message names the file and the "
                 "reason (output that could not be written is \"write error\")"},
           {"2", "a usage error: unknown command or option, missing or extra arguments, a NUMBER that "
                 "is not a whole number, a blank KEY, an empty TEXT"}}};
}

// The sections that describe the host: paths, text, folders and variables differ between
// a POSIX system, where drives are folders, and Windows, where they are real.
std::vector<Section> PosixSections() {
  return {
      {"NAMES AND PATHS",
       "Paths are the system's: C:\\FileLoc, folder\\name. A drive letter X: maps to the folder in "
       "$VEK_DRIVE_X, else to ~/.local/share/vek/drives/X (under $XDG_DATA_HOME when set). \\ and / "
       "both separate folders, a path beginning with / is a host path, and a name that does not exist "
       "exactly is matched without regard to letter case.\n\n"
       "A databank NAME is a full path, or a name beginning with \\ for a file in the temporary "
       "folder. `vek path NAME` shows the system path, the host path and what mapped it.",
       {}},
      {"TEXT",
       "The system's files hold Windows-1252 text. When the locale (LC_ALL, LC_CTYPE, LANG) is "
       "UTF-8, vek converts its arguments, standard input and output between UTF-8 and Windows-1252; "
       "a character that Windows-1252 cannot hold is an error naming it (exit status 1, nothing "
       "written). --raw passes bytes unchanged. A TEXT or BODY of \"-\" is read from standard input.",
       {}},
      {"TEMPORARY FOLDER",
       "Swap files and databank names beginning with \\ live in the temporary folder: the first set "
       "of the environment variables VEK, TEMP, TMP and TMPDIR, else the user's own folder "
       "$XDG_CACHE_HOME/vek (~/.cache/vek when unset), else $XDG_RUNTIME_DIR/vek, made private "
       "(mode 0700) when missing, else the program folder.",
       {}},
      ExitStatusSection(),
      {"ENVIRONMENT",
       "",
       {{"VEK_DRIVE_A ... VEK_DRIVE_Z", "the host folder of each drive letter"},
        {"XDG_DATA_HOME, HOME", "where the default drive folders lie"},
        {"VEK, TEMP, TMP, TMPDIR", "the temporary folder, in this order"},
        {"XDG_CACHE_HOME, XDG_RUNTIME_DIR", "where the user's own temporary folder lies"},
        {"XDG_STATE_HOME", "where logs go when the program folder cannot be written"},
        {"LC_ALL, LC_CTYPE, LANG", "a UTF-8 locale turns on the text conversion"}}},
      {"FILES",
       "",
       {{"C:\\FileLoc", "the locations databank: where the board's files, the STATUS databank, the "
                        "outgoing queue and the cluster-nodes folder are"},
        {"Database_IO.log, QFT_use.log, STATUS.log",
         "written by --io-log, --use-log and --status-log in the program folder, or in "
         "$XDG_STATE_HOME/vek (~/.local/state/vek when unset) when the program folder "
         "cannot be written"}}},
  };
}

std::vector<Section> WindowsSections() {
  return {
      {"NAMES AND PATHS",
       "Paths are this machine's own: C:\\FileLoc is C:\\FileLoc, and a drive letter X: is that "
       "drive, unless the variable VEK_DRIVE_X names a folder to stand for it. \\ and / both "
       "separate folders, and letter case does not matter.\n\n"
       "A databank NAME is a full path, or a name beginning with \\ for a file in the temporary "
       "folder. `vek path NAME` shows the system path, the path on this machine and what mapped it.",
       {}},
      {"TEXT",
       "The system's files hold Windows-1252 text. Arguments arrive in the system's ANSI code page; "
       "where that is UTF-8 (code page 65001), vek converts its arguments, standard input and output "
       "between UTF-8 and Windows-1252, and a character that Windows-1252 cannot hold is an error "
       "naming it (exit status 1, nothing written). In a console window, output shows as the "
       "characters it stands for; sent to a file or a pipe, it is written as bytes, unchanged. "
       "--raw passes bytes unchanged. A TEXT or BODY of \"-\" is read from standard input.",
       {}},
      {"TEMPORARY FOLDER",
       "Swap files and databank names beginning with \\ live in the temporary folder: the first set "
       "of the environment variables VEK, TEMP, TMP and TMPDIR, else the user's temporary folder "
       "(%TEMP%) when it can be written, else the program folder.",
       {}},
      ExitStatusSection(),
      {"ENVIRONMENT",
       "",
       {{"VEK_DRIVE_A ... VEK_DRIVE_Z", "a folder that stands for the drive letter (unset: the drive itself)"},
        {"VEK, TEMP, TMP, TMPDIR", "the temporary folder, in this order"},
        {"LOCALAPPDATA", "its vek folder keeps the programs' own files when their folder cannot be written"}}},
      {"FILES",
       "",
       {{"C:\\FileLoc", "the locations databank: where the board's files, the STATUS databank, the "
                        "outgoing queue and the cluster-nodes folder are"},
        {"Database_IO.log, QFT_use.log, STATUS.log",
         "written by --io-log, --use-log and --status-log in the program folder, or in "
         "%LOCALAPPDATA%\\vek when the program folder cannot be written"}}},
  };
}

std::vector<Section> Sections() { return kOnWindows ? WindowsSections() : PosixSections(); }

// The example as the host's shell takes it: cmd.exe knows double quotes only.
std::string ShownExample(const Command& command) {
  if (!kOnWindows) return command.example;
  if (!command.windows_example.empty()) return command.windows_example;
  std::string shown = command.example;
  for (char& c : shown) {
    if (c == '\'') c = '"';
  }
  return shown;
}

constexpr size_t kLineWidth = 80;

// Writes `text` in lines of at most kLineWidth characters, each indented by `indent`
// spaces; the first line continues what is already written up to that column.
void PrintWrapped(const std::string& text, size_t indent, std::ostream& out) {
  size_t column = indent;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (column > indent && column + 1 + word.size() > kLineWidth) {
      out << "\n" << std::string(indent, ' ');
      column = indent;
    }
    if (column > indent) {
      out << ' ';
      ++column;
    }
    out << word;
    column += word.size();
    start = end + 1;
  }
  out << "\n";
}

// Writes a term and its text, the text in a column when the term is short enough.
void PrintEntry(const std::string& term, const std::string& text, size_t width, std::ostream& out) {
  out << "  " << term;
  if (term.size() + 2 <= width) {
    out << std::string(width - term.size(), ' ');
  } else {
    out << "\n" << std::string(width + 2, ' ');
  }
  PrintWrapped(text, width + 2, out);
}

void PrintCommandLine(const Command& command, std::ostream& out) {
  std::string text = command.summary;
  if (!command.absent.empty()) text += " (prints nothing, exit status 1, when " + command.absent + ")";
  PrintEntry(Usage(command), text, 44, out);
}

std::string Roff(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

void RoffParagraphs(const std::string& text, std::ostream& out) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\n\n", start);
    if (end == std::string::npos) end = text.size();
    out << ".PP\n" << Roff(text.substr(start, end - start)) << "\n";
    start = end + 2;
  }
}

void RoffEntry(const std::string& term, const std::string& text, std::ostream& out) {
  out << ".TP\n.B " << Roff(term) << "\n" << Roff(text) << "\n";
}

std::string Capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string Join(const std::vector<std::string>& words) {
  std::string joined;
  for (const auto& word : words) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

}  // namespace

bool IsAboutVek(const std::string& word) {
  return word == "--version" || (!kOnWindows && (word == "--bash-completion" || word == "--manual-page"));
}

std::string Usage(const Command& command) {
  std::string usage = "vek " + Join(command.words);
  for (const auto& flag : command.flags) usage += " [" + flag.first + "]";
  if (!command.arguments.empty()) usage += " " + command.arguments;
  return usage;
}

void PrintHelp(const Registry& registry, std::ostream& out) {
  out << "usage: vek [OPTIONS] COMMAND [ARGUMENTS]\n"
         "       vek GROUP --help, vek COMMAND --help\n\n"
         "vek runs one operation of the databanks, interface files and application status\n"
         "registry, for scripts and administrators.\n\n"
         "OPTIONS (anywhere before \"--\"; every word after it is an argument)\n";
  for (const auto& option : MainOptions()) PrintEntry(option.term, option.text, 22, out);
  for (const auto& option : registry.options) PrintEntry(option.flag, option.summary, 22, out);
  out << "\nCOMMANDS\n";
  for (const auto& command : registry.commands) PrintCommandLine(command, out);
  for (const auto& section : Sections()) {
    out << "\n" << section.title << "\n";
    size_t start = 0;
    while (start < section.text.size()) {
      size_t end = section.text.find("\n\n", start);
      if (end == std::string::npos) end = section.text.size();
      out << "  ";
      PrintWrapped(section.text.substr(start, end - start), 2, out);
      if (end < section.text.size()) out << "\n";
      start = end + 2;
    }
    for (const auto& entry : section.entries) PrintEntry(entry.term, entry.text, 24, out);
  }
}

void PrintGroupHelp(const Registry& registry, const std::string& group, std::ostream& out) {
  out << "usage: vek " << group << " COMMAND [ARGUMENTS]\n\n";
  for (const auto& command : registry.commands) {
    if (command.words[0] == group) PrintCommandLine(command, out);
  }
  out << "\nvek --help tells more: paths, text conversion, exit statuses.\n";
}

void PrintCommandHelp(const Command& command, std::ostream& out) {
  out << "usage: " << Usage(command) << "\n\n";
  PrintWrapped(Capitalised(command.summary) + ".", 0, out);
  if (!command.absent.empty()) {
    PrintWrapped("When " + command.absent + ", it prints nothing and exits with status 1.", 0, out);
  }
  if (!command.flags.empty()) {
    out << "\noptions:\n";
    for (const auto& flag : command.flags) PrintEntry(flag.first, flag.second, 10, out);
  }
  out << "\nexample:\n  " << ShownExample(command) << "\n\n"
      << "Options may stand anywhere before \"--\"; every word after it is an argument.\n"
      << "vek --help tells more: paths, text conversion, exit statuses.\n";
}

void PrintManualPage(const Registry& registry, std::ostream& out) {
  out << ".\\\" Written by vek --manual-page from its command table.\n"
      << ".TH VEK 1 \"\" \"vek " << kVersionMajor << "." << kVersionMinor << "." << kVersionRevision
      << "\" \"User Commands\"\n"
      << ".SH NAME\nvek \\- operations on databanks, interface files and the application status registry\n"
      << ".SH SYNOPSIS\n.B vek\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]\n"
      << ".SH DESCRIPTION\n"
         "vek runs one operation of the databanks, interface files and application status registry, "
         "for scripts and administrators.\n"
      << ".SH OPTIONS\n"
      << "Options may stand anywhere before \\fB\\-\\-\\fR; every word after it is an argument.\n";
  for (const auto& option : MainOptions()) RoffEntry(option.term, option.text, out);
  for (const auto& option : registry.options) RoffEntry(option.flag, option.summary, out);
  out << ".SH COMMANDS\n";
  for (const auto& command : registry.commands) {
    std::string text = command.summary;
    if (!command.absent.empty()) text += "; when " + command.absent + ", prints nothing and exits 1";
    RoffEntry(Usage(command), text, out);
  }
  for (const auto& section : Sections()) {
    out << ".SH " << section.title << "\n";
    RoffParagraphs(section.text, out);
    for (const auto& entry : section.entries) RoffEntry(entry.term, entry.text, out);
  }
  out << ".SH EXAMPLES\n";
  for (const auto& command : registry.commands) {
    out << ".PP\n" << Roff(command.summary) << ":\n.RS\n.nf\n" << Roff(command.example) << "\n.fi\n.RE\n";
  }
  out << ".SH SEE ALSO\n.BR vek\\-relay (1),\n.BR brevant (1),\n.BR Kemptor (1)\n";
}

void PrintBashCompletion(const Registry& registry, std::ostream& out) {
  out << "# bash completion for vek, written by `vek --bash-completion` from its command table.\n"
         "_vek_commands=(\n";
  for (const auto& command : registry.commands) {
    out << "  '" << Join(command.words) << "|" << command.arguments << "'\n";
  }
  out << ")\n_vek_options='";
  std::string options;
  for (const auto& option : MainOptions()) {
    const std::string& term = option.term;
    options += (options.empty() ? "" : " ") + (term.rfind("-h, ", 0) == 0 ? term.substr(4) : term);
  }
  for (const auto& option : registry.options) options += " " + option.flag;
  out << options << "'\n";
  out << R"(_vek() {
  local cur=${COMP_WORDS[COMP_CWORD]} first=1
  while [[ $first -lt $COMP_CWORD && ${COMP_WORDS[first]} == -* ]]; do first=$((first + 1)); done
  local typed=("${COMP_WORDS[@]:first:COMP_CWORD-first}")
  if [[ ${#typed[@]} -eq 0 && $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$_vek_options" -- "$cur")
    return
  fi
  local entry candidates=() words arguments i matches
  for entry in "${_vek_commands[@]}"; do
    read -r -a words <<<"${entry%%|*}"
    read -r -a arguments <<<"${entry#*|}"
    matches=1
    for ((i = 0; i < ${#typed[@]} && i < ${#words[@]}; i++)); do
      [[ ${typed[i]} == "${words[i]}" ]] || matches=0
    done
    [[ $matches -eq 1 ]] || continue
    if [[ ${#typed[@]} -lt ${#words[@]} ]]; then
      [[ " ${candidates[*]} " == *" ${words[${#typed[@]}]} "* ]] || candidates+=("${words[${#typed[@]}]}")
    else
      case ${arguments[${#typed[@]} - ${#words[@]}]} in
        NAME | PATH | FOLDER)
          compopt -o filenames 2>/dev/null
          mapfile -t COMPREPLY < <(compgen -f -- "$cur")
          return
          ;;
      esac
      return
    fi
  done
  mapfile -t COMPREPLY < <(compgen -W "${candidates[*]}" -- "$cur")
}
complete -F _vek vek
)";
}

}  // namespace vek::tools
