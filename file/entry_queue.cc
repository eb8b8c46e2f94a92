#include "file/entry_queue.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "file/activity_log.h"
#include "file/interface_path.h"
#include "file/module_state.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/lines.h"
#include "platform/log_line.h"
#include "platform/path_mapping.h"
#include "platform/text.h"
#include "platform/write_durability.h"

namespace vek::file {
namespace {

const char kCrLf[] = "\r\n";
const char kHeaderStart[] = "--- Entry by QFT Default on ";

bool IsHeader(std::string_view line) { return line.substr(0, 3) == "---"; }

std::string Hex(unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%X", value);
  return buffer;
}

// The text as it goes into the file: a line that begins with "---" gets one space in
// front, so that the reader does not take it for the header of another entry.
std::string ShieldHeaderLikeLines(const std::string& text) {
  std::string shielded;
  shielded.reserve(text.size());
  LineScanner scanner(text);
  std::string_view line;
  size_t start = 0;
  size_t copied = 0;
  while (scanner.Next(line, start)) {
    if (!IsHeader(line)) continue;
    shielded.append(text, copied, start - copied);
    shielded += ' ';
    copied = start;
  }
  shielded.append(text, copied, std::string::npos);
  return shielded;
}

// The lines from the second header line on, each ended by CR LF.
std::string LinesAfterTopEntry(const std::string& content) {
  std::string kept;
  LineScanner scanner(content);
  std::string_view line;
  bool header_seen = false;
  bool copying = false;
  while (scanner.Next(line)) {
    if (IsHeader(line)) {
      if (header_seen) copying = true;
      header_seen = true;
    }
    if (copying) {
      kept.append(line);
      kept += kCrLf;
    }
  }
  return kept;
}

// Removes a file this operation made, on its way out after a failure.
void RemoveIfPresent(const std::string& path) {
  Env& env = CurrentEnv();
  if (env.Stat(path).exists) env.DeleteFile(path);
}

// Removes the empty queue that a failed first write created; the failure under way is
// the one to report, so a failing removal is only reported on standard error.
void RemoveIfEmpty(const std::string& path) {
  Env& env = CurrentEnv();
  try {
    const FileStatus status = env.Stat(path);
    if (status.exists && status.regular && status.size == 0) env.DeleteFile(path);
  } catch (const std::exception& error) {
    ReportOnce("empty queue", "cannot remove the empty queue " + path + " of a failed write: " + error.what());
  }
}

// A swap copy and the lock its rewrite holds on it until it deletes it.
struct SwapCopy {
  std::string path;
  std::unique_ptr<LockedFile> held;
};

// How many swap names a rewrite draws before it gives up: a name is given up only when
// another file has it or a cleaner took the new file for a leftover first.
constexpr int kSwapNameAttempts = 1000;

// Copies `content` to a fresh swap file and returns it, locked. Creating it exclusively
// keeps two processes that drew the same name from sharing one file; holding its lock
// from the creation on keeps the rewrites of files of the same name in other folders
// from taking it for a leftover. No more readable than the queue it copies.
SwapCopy KeepInSwapFile(const std::string& path, const std::string& content) {
  Env& env = CurrentEnv();
  for (int attempt = 1; attempt <= kSwapNameAttempts; ++attempt) {
    SwapCopy swap{SwapFileName(path), nullptr};
    swap.held = env.CreateExclusiveLocked(swap.path, path);
    if (swap.held == nullptr) continue;
    try {
      swap.held->WriteAt(0, content);
    } catch (const VekError&) {
      RemoveIfPresent(swap.path);
      throw;
    }
    return swap;
  }
  throw VekError(ErrorKind::kFileInUse, path, "no free name for its swap copy");
}

// Deletes the swap copies of files of this name that no process holds: a rewrite that
// was killed leaves its copy behind, and the next rewrite of the file removes it. (Files
// of the same name in other folders share the names; their running rewrites hold theirs.)
void RemoveAbandonedSwaps(const std::string& path) {
  Env& env = CurrentEnv();
  const std::string& folder = FileModule().InterfaceTempDir;
  for (const std::string& name : env.ListFiles(folder + "\\QFT." + env.ListedName(path) + ".*.TMP")) {
    const std::string swap = folder + "\\" + name;
    // A link under a swap name is no rewrite's copy; locking would refuse it.
    if (env.Stat(swap).link) continue;
    if (const auto held = env.TryLockFile(swap)) env.DeleteFile(swap);
  }
}

// The writers' lock on the interface file, which must be there.
std::unique_ptr<LockedFile> LockPresentFile(const std::string& path) {
  auto lock = CurrentEnv().LockExistingFile(path);
  if (!lock) throw VekError(ErrorKind::kFileNotFound, path);
  return lock;
}

// Is the file empty, or does it end with CR LF or a lone CR?
bool EndsWithLineEnd(Env& env, const std::string& path) {
  const int64_t length = env.FileLength(path);
  if (length == 0) return true;
  const std::string tail = env.OpenForUpdate(path)->ReadAt(length >= 2 ? length - 2 : 0, 2);
  return !tail.empty() && (tail.back() == '\r' || (tail.size() == 2 && tail == kCrLf));
}

std::string HeaderLine(const TimeStamp& stamp) {
  return kHeaderStart + DateText(stamp.when) + " " + TimeText(stamp.when) + stamp.fraction;
}

uint32_t SeedFromTimeOfDay(float seconds) {
  uint32_t bits;
  static_assert(sizeof bits == sizeof seconds, "a float seeds the generator bit for bit");
  std::memcpy(&bits, &seconds, sizeof bits);
  return bits;
}

}  // namespace

std::string NewHeaderLine() { return HeaderLine(ReadTimeStamp(CurrentEnv())); }

void WriteEntry(std::string* path_in_out, const std::string& text) {
  std::string& path = *path_in_out;
  if (TrimView(text).empty() || TrimView(path).empty()) return;
  Env& env = CurrentEnv();
  path = ResolveInterfacePath(path);
  const TimeStamp stamp = ReadTimeStamp(env);
  const std::string header = HeaderLine(stamp);
  const std::string written = ShieldHeaderLikeLines(text);
  int number = 0;
  // The lock creates a missing queue; a first write that fails takes the empty file away
  // again, so that a failed write leaves no queue where there was none.
  const bool existed = env.Stat(path).exists;
  std::unique_ptr<FileLock> lock;
  try {
    lock = env.LockFile(path);
    // After a torn entry (a writer that failed mid-write) the file does not end with a
    // line end; the new header line must start a line of its own, not merge into it.
    const std::string line_start = EndsWithLineEnd(env, path) ? "" : kCrLf;
    const auto file = env.OpenForAppending(path);
    number = file->number();
    file->Append(line_start + header + kCrLf + written + kCrLf);
  } catch (...) {
    if (!existed) RemoveIfEmpty(path);
    throw;
  }
  lock.reset();
  NoteWrite(env, path);
  if (FileModule().UseLogOn) {
    WriteUseLog("Wrote down (" + path + ", " + std::to_string(number) + "):" + kCrLf + " " + kHeaderStart +
                FormatLogLine(env.Now(), stamp.fraction, written));
  }
}

std::string ReadTopEntry(std::string* path_in_out) {
  std::string& path = *path_in_out;
  if (TrimView(path).empty()) return "";
  Env& env = CurrentEnv();
  path = ResolveInterfacePath(path);
  if (env.FileLength(path) == 0) return "";
  std::string content;
  int number;
  {
    // Under the writers' lock, so that an entry being appended is seen whole or not at all.
    const auto lock = LockPresentFile(path);
    const auto file = env.OpenForReading(path);
    number = file->number();
    content = file->ReadAll();
  }
  std::string text;
  LineScanner scanner(content);
  std::string_view line;
  bool header_seen = false;
  while (scanner.Next(line)) {
    if (!IsHeader(line)) {
      text.append(line);
      text += kCrLf;
    } else if (header_seen) {
      break;
    } else {
      header_seen = true;
    }
  }
  if (!text.empty() && FileModule().UseLogOn) {
    WriteUseLog("Read (" + path + ", " + std::to_string(number) + "): [" + text + "]");
  }
  return text;
}

// The file is rewritten under the writers' lock: its old content goes to the swap file,
// the kept lines to a hidden file beside it, which then replaces it in one rename. A
// writer waiting on the lock finds the new file when it gets its turn, and a consumer
// that dies at any step leaves either the old or the new file in place.
void DeleteTopEntry(std::string* path_in_out) {
  std::string& path = *path_in_out;
  Env& env = CurrentEnv();
  FileState& state = FileModule();
  state.Random.seed(SeedFromTimeOfDay(env.Timer()));
  path = ResolveInterfacePath(path);
  if (env.FileLength(path) == 0) return;
  std::string swap;
  int reading_number;
  int writing_number;
  {
    const auto lock = LockPresentFile(path);
    auto reader = env.OpenForReading(path);
    reading_number = reader->number();
    const std::string content = reader->ReadAll();
    if (content.empty()) return;
    RemoveAbandonedSwaps(path);
    const SwapCopy copy = KeepInSwapFile(path, content);
    swap = copy.path;
    std::string fresh;
    try {
      // Created exclusively, never through a link, with the queue's permissions.
      Replacement writer = CreateReplacement(env, path, ".new");
      fresh = writer.path;
      writing_number = writer.file->number();
      writer.file->Append(LinesAfterTopEntry(content));
      writer.file->Sync();
      writer.file.reset();
      reader.reset();
      env.RenameFile(fresh, path);
    } catch (const VekError&) {
      // The queue keeps its old content; nothing of the rewrite stays behind.
      if (!fresh.empty()) RemoveIfPresent(fresh);
      RemoveIfPresent(swap);
      throw;
    }
    SyncRenamed(env, path);
    // The entry is gone from the queue: a copy that cannot be removed now is reported and
    // left to the next rewrite of a file of this name, never reported as a failure of
    // the removal (a caller would remove another entry).
    try {
      env.DeleteFile(swap);
    } catch (const std::exception& error) {
      ReportOnce("swap copy", "cannot remove the swap copy " + swap + ": " + error.what());
    }
  }
  if (state.UseLogOn) {
    WriteUseLog("Deleted top entry from " + path + ", " + std::to_string(reading_number) + ", swap " + swap +
                ", " + std::to_string(writing_number));
  }
}

std::string SwapFileName(const std::string& path) {
  Env& env = CurrentEnv();
  FileState& state = FileModule();
  const std::string name = env.ListedName(path);
  for (unsigned counter = 1;; ++counter) {
    // 24 random bits give a number in [0, 1); nearbyint rounds halves to even.
    const double fraction = static_cast<double>(state.Random() >> 8) / 16777216.0;
    const auto drawn = static_cast<unsigned>(std::nearbyint(fraction * 4095.0));
    const std::string candidate =
        state.InterfaceTempDir + "\\QFT." + name + "." + Hex(counter) + "." + Hex(drawn) + ".TMP";
    if (!env.FileExists(candidate)) return candidate;
  }
}

}  // namespace vek::file
