#pragma once

// The operating system a program was built for, for the texts that describe it to
// people: where its folders are, which variables and shells it knows.
namespace vek {

enum class HostSystem { kPosix, kWindows };

#ifdef _WIN32
inline constexpr HostSystem kHostSystem = HostSystem::kWindows;
#else
inline constexpr HostSystem kHostSystem = HostSystem::kPosix;
#endif

}  // namespace vek
