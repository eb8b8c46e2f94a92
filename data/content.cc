#include "data/content.h"

#include "data/module_state.h"
#include "data/paths.h"
#include "data/snapshot.h"
#include "platform/env.h"

namespace vek::data {

std::shared_ptr<const std::string> DatabankContent(const std::string& name) {
  DataState& state = DataModule();
  Env& env = CurrentEnv();
  const std::string path = ResolveDatabankPath(name);
  const FileStatus status = path.empty() ? FileStatus() : env.Stat(path);
  if (!status.IsOrdinaryFile()) return nullptr;
  const VersionContent content(state.snapshots, !state.CachingOff, path, status,
                               [&] { return env.OpenForReading(path)->ReadAll(); });
  if (content.snapshot() != nullptr) return content.snapshot()->SharedContent();
  return std::make_shared<const std::string>(content.content());
}

}  // namespace vek::data
