#pragma once

#include <string>
#include <string_view>

#include "platform/env.h"

// What each host's Env file provides to the parts of the host layer that all hosts
// share. Only platform/ includes this.
namespace vek {

// The desktop hooks a program without a toolkit gets from its host.
DesktopHooks& HostDesktopHooks();
// The hooks installed by SetDesktopHooks, else the host's own.
DesktopHooks& InstalledDesktopHooks();

// Names beginning with "." are hidden on every host: absent for existence tests and
// listings, so that files made beside a target stay out of the system's sight.
bool IsHiddenName(std::string_view name);

// Is the file at `host_path` one that the host can start as a program?
bool IsExecutableHostFile(const std::string& host_path);

}  // namespace vek
