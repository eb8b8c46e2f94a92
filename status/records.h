#pragma once

#include <cstdint>
#include <string>

// Application records in the STATUS databank: "<application> running", "... last login
// date", "... last login time", "... path", "<application> <information name>", plus
// the node-wide "Local ID" and "Pulse". Every operation locates the STATUS databank
// first when StatusPath is still empty and writes its STATUS.log line after its
// databank access.
namespace vek::status {

// Writes the four records of a registration (running "Yes", date, time, and this
// program's own path) and repeats the registration until the running record reads back
// as "YES". A program registers itself: the path is always the caller's executable.
void RegisterApplication(const std::string& application);
// Sets the running record to "No"; the other records stay.
void UnregisterApplication(const std::string& application);

void RegisterAdditionalInformation(const std::string& application, const std::string& name,
                                   const std::string& value);
std::string RetrieveAdditionalInformation(const std::string& application, const std::string& name);

// The "Local ID" record, empty when there is none (nothing is written).
std::string RetrieveLocalID();
// The "Pulse" record read as a leading number and rounded half to even; a value that
// reads as 0 is replaced by 1000, which is also written. Fails with an overflow outside
// 32 bits.
int32_t RetrievePulse();

// The running record, trimmed and upper-cased, equals "YES".
bool IsRunning(const std::string& application);
// The path record is not blank (the file it names is not examined).
bool IsInstalled(const std::string& application);

std::string RetrieveRunTime(const std::string& application);
std::string RetrieveRunDate(const std::string& application);
std::string RetrieveRunPath(const std::string& application);

// The path record a program writes for itself: program folder, "\", executable base
// name and ".EXE".
std::string OwnPathRecord();

}  // namespace vek::status
