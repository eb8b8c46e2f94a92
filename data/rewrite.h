#pragma once

#include <functional>
#include <string>
#include <string_view>

// Rewriting a whole databank: the standard method of Set and RemoveAllSerials.
namespace vek::data {

struct RewriteResult {
  bool rewritten = false;    // the databank existed and was rebuilt
  int new_file_number = 0;     // file number of the rebuilt databank (0: none)
  int swap_file_number = 0;    // file number of the swap file (0: none)
};

// Rebuilds the databank at `path` (the resolved path of `name`) from the lines of its
// current content for which `keep` holds, each ended by CR LF, followed by `extra_line`
// and CR LF when `extra_line` is not empty.
//
// Takes turns with the other rewriters of the databank through its swap file:
// AllocateSwap(name) runs first, also when the databank is missing (which is then left
// alone and nothing is written). The swap file is created exclusively and holds a copy
// of the old content while the rewrite runs. The new content is written to a hidden
// file beside the databank, made durable, and renamed over it in one step, under the
// databank's lock (the writers that append or inscribe take it too), so the databank is
// never missing, partial or mixed, whatever step fails or wherever the process stops.
RewriteResult RewriteThroughSwap(const std::string& name, const std::string& path,
                                 const std::function<bool(std::string_view line)>& keep,
                                 const std::string& extra_line);

// The same rewrite with the new content made by `rebuild` from the whole current
// content, read under the databank's lock (for repairs that reshape lines).
RewriteResult RewriteWholeDatabank(const std::string& name, const std::string& path,
                                   const std::function<std::string(const std::string& old)>& rebuild);

}  // namespace vek::data
