#pragma once

#include <string>

// The locations databank C:\FileLoc, where the programs record the temporary folder
// they share. Reading and recording it goes through Query and Set, which resolve names
// with paths.h, so this unit sits above them; paths.h declares the set-up it runs.
namespace vek::data {

// Sets `*folder` to "Temporary path" of C:\FileLoc; when that is blank, to the
// environment's temporary folder (TemporaryFolderFromEnvironment), which is then
// recorded there for every later program. `*folder` holds its value before the record
// is written, so a databank rewrite that writing needs already finds it.
void TakeRecordedTemporaryFolder(std::string* folder);

}  // namespace vek::data
