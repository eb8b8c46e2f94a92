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

// Waits until no file is at the swap path of `name` and returns the path. A file that
// stays in the way for more than 7 seconds is taken as left over: deleted when the
// databank exists (it holds only a copy), otherwise moved back to the databank's path.
// Sleeps a few milliseconds between searches.
std::string AllocateSwap(const std::string& name);

}  // namespace vek::data
