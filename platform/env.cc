// The parts of the host layer that every host shares: which Env and which desktop hooks
// are installed, the whole-or-absent append and the creation of a replacement file
// beside its target.
#include <atomic>
#include <chrono>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/host_env.h"
#include "platform/path_mapping.h"

namespace vek {
namespace {

Env*& Installed() {
  static Env* installed = nullptr;
  return installed;
}

DesktopHooks*& InstalledDesktop() {
  static DesktopHooks* installed = nullptr;
  return installed;
}

}  // namespace

Env& CurrentEnv() {
  Env* installed = Installed();
  return installed != nullptr ? *installed : HostEnv();
}

void SetCurrentEnv(Env* env) { Installed() = env; }

DesktopHooks& InstalledDesktopHooks() {
  DesktopHooks* installed = InstalledDesktop();
  return installed != nullptr ? *installed : HostDesktopHooks();
}

void SetDesktopHooks(DesktopHooks* hooks) { InstalledDesktop() = hooks; }

bool IsHiddenName(std::string_view name) {
  return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

void AppendableFile::Append(const std::string& data) {
  size_t done = 0;
  int64_t start = -1;
  int64_t end = -1;
  try {
    while (done < data.size()) {
      const Written written = WriteSome(data.data() + done, data.size() - done);
      if (start < 0) start = written.end - static_cast<int64_t>(written.bytes);
      end = written.end;
      done += written.bytes;
    }
  } catch (...) {
    if (start >= 0) {
      try {
        CutBack(start, end);
      } catch (...) {
        // The failure of the write is the one to report; a record left torn because the
        // cut failed too is never merged with, since every line writer first ends an
        // unfinished last line.
      }
    }
    throw;
  }
}

Replacement CreateReplacement(Env& env, const std::string& target, const std::string& suffix) {
  Replacement replacement;
  replacement.path = HiddenBeside(target, suffix);
  try {
    replacement.file = env.CreateExclusiveLike(replacement.path, target);
  } catch (const VekError& error) {
    // Told of the target: the user knows that file, not the hidden one beside it.
    if (error.kind() != ErrorKind::kPermissionDenied) throw;
    throw VekError(error.kind(), target, kFolderNotWritable + " [" + replacement.path + "]: " + error.detail(),
                   env.HostPath(target));
  }
  if (replacement.file != nullptr) return replacement;
  bool removed = true;
  try {
    env.DeleteFile(replacement.path);
  } catch (const VekError&) {
    removed = false;  // not ours to remove (or not a file): a unique name below
  }
  if (removed) {
    replacement.file = env.CreateExclusiveLike(replacement.path, target);
    if (replacement.file != nullptr) return replacement;
  }
  static std::atomic<uint64_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const uint64_t unique = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                            (counter.fetch_add(1) << 48);
    replacement.path = HiddenBeside(target, suffix + "." + std::to_string(unique));
    replacement.file = env.CreateExclusiveLike(replacement.path, target);
    if (replacement.file != nullptr) return replacement;
  }
  throw VekError(ErrorKind::kFileInUse, target, "no free name for its replacement file");
}

}  // namespace vek
