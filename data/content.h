#pragma once

#include <memory>
#include <string>

namespace vek::data {

// The whole content of the databank as it is now; null for a missing databank. The
// bytes are those of the kept copy of this version where caching is on, so that the
// file is read once for every reader of the version. They never move or change while
// held; this process's own later appends to the databank may extend the string, so a
// reader takes its length once (a view) where it writes the databank meanwhile.
std::shared_ptr<const std::string> DatabankContent(const std::string& name);

}  // namespace vek::data
