#pragma once

#include <memory>
#include <string>

#include "platform/env.h"

// Watches through inotify. Every watch of a process shares one inotify instance: closing
// an instance that held watches waits for the kernel's grace period, and a second close
// just after the first waits a whole period more, so a process that ends with one
// instance waits at most once. Each watch wakes through a descriptor of its own (the
// instance and an event counter that a reader of the instance raises for it), so that
// whoever reads the instance, the watch an event concerns wakes. Only platform/ (POSIX)
// includes this.
namespace vek {

// A watch on the file `name` of `folder` (a host path), or on every file of it for "".
// Polling serves when the host runs out of watches or instances; other failures throw,
// naming `path`.
std::unique_ptr<FileWatch> MakeInotifyWatch(const std::string& path, const std::string& folder,
                                            const std::string& name);

}  // namespace vek
