#pragma once

#include <string>

// Swap files: the turn-taking of whole-databank rewrites. Every process computes the
// same swap path for a databank, DatabankTempDir + "\DSP." + folder part + "." + file
// part + ".TMP", and a rewrite waits while a file is at that path.
namespace vek::data {

// The swap path of a databank name as passed. Folder part: "Root" for exactly
// "C:\FileLoc", for a name without a folder, and for an empty folder name; the drive
// letter for a file in a drive root ("D:\Bank" gives "D"); otherwise the name of the
// folder holding the file. File part: the file's name as its folder lists it, empty
// when there is no such file. "/" separates like "\".
std::string SwapPath(const std::string& name);

// Waits until no file is at the swap path of `name` and returns the path. A file that no
// process holds (every rewrite holds its swap file from its creation on) is taken as
// left over at once: deleted when the databank exists (it holds only a copy), otherwise
// kept aside under a name of its own. A file that a rewrite holds is waited for; past 7
// seconds and then 120 more, the wait fails. Sleeps a few milliseconds between searches.
std::string AllocateSwap(const std::string& name);

}  // namespace vek::data
