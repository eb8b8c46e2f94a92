#pragma once

#include <string>

// Creating and deleting whole databanks. A databank made here carries two header
// records: "INTERNAL FLAG" (EXISTS! while live, DELETED! when marked deleted) and "TDS",
// its time and date stamp.
namespace vek::data {

// A missing databank is created holding exactly the lines "INTERNAL FLAG = EXISTS!" and
// "TDS = hh:mm:ss mm-dd-yyyy" (now). An existing one keeps its records and gains a
// missing "TDS" (its file's last-modified time as "mm-dd-yyyy hh:mm:ss") and an
// "INTERNAL FLAG" of exactly "EXISTS!".
void CreateDatabank(const std::string& name);

// Deletes the databank file; a databank whose "Unreal delete" reads YES (blanks and
// letter case aside) is only marked: "INTERNAL FLAG" becomes "DELETED!". A missing
// databank is no failure.
void DeleteDatabank(const std::string& name);

}  // namespace vek::data
