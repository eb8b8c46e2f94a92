#include "file/claim.h"

#include "file/interface_path.h"
#include "platform/error.h"
#include "platform/path_mapping.h"
#include "platform/process_identity.h"
#include "platform/text.h"

namespace vek::file {
namespace {

// A holder's description is one short line; more is not read.
constexpr size_t kHolderLimit = 200;

std::string HolderIn(const std::string& claim) {
  std::string text(kHolderLimit, '\0');
  const size_t length = CurrentEnv().OpenForReading(claim)->ReadSome(&text[0], text.size());
  text.resize(length);
  const size_t line_end = text.find_first_of("\r\n");
  return Trim(text.substr(0, line_end));
}

// Writes this process's description into the claim it holds, whole: a refused program
// reads it at any moment.
void NameHolder(const std::string& claim) {
  Env& env = CurrentEnv();
  Replacement replacement = CreateReplacement(env, claim, ".new");
  replacement.file->Append(ProcessIdentity() + "\n");
  replacement.file.reset();
  env.RenameFile(replacement.path, claim);
}

}  // namespace

std::string ClaimPath(const std::string& queue, const std::string& kind) {
  const std::string resolved = ResolveInterfacePath(queue);
  const size_t separator = resolved.find_last_of("\\/");
  const size_t name_start = separator == std::string::npos ? 0 : separator + 1;
  return HiddenBeside(resolved.substr(0, name_start) + UpperCase(std::string_view(resolved).substr(name_start)),
                      "." + kind);
}

std::unique_ptr<FileLock> ClaimQueue(const std::string& queue, const std::string& kind) {
  const std::string claim = ClaimPath(queue, kind);
  std::unique_ptr<FileLock> lock = CurrentEnv().TryLockFile(claim);
  if (lock == nullptr) {
    std::string holder;
    try {
      holder = HolderIn(claim);
    } catch (const VekError&) {
      // The holder is only named when it can be read.
    }
    throw VekError(ErrorKind::kFileInUse, queue,
                   "another " + kind + " is running on it" + (holder.empty() ? "" : ": " + holder));
  }
  try {
    NameHolder(claim);
  } catch (const VekError&) {
    // The lock alone is the claim; a refused program then names no holder.
  }
  return lock;
}

std::optional<std::string> ClaimHolder(const std::string& queue, const std::string& kind) {
  Env& env = CurrentEnv();
  const std::string claim = ClaimPath(queue, kind);
  // Only a program that ran leaves a claim file to test.
  if (!env.Stat(claim).exists) return std::nullopt;
  if (env.TryLockFile(claim) != nullptr) return std::nullopt;
  return HolderIn(claim);
}

}  // namespace vek::file
