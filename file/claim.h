#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/env.h"

namespace vek::file {

// A program that serves a queue alone (a relay its outgoing queue, a board its incoming
// one) holds a claim on it for as long as it runs. The claim is a lock on a hidden file
// beside the queue, named by the queue's upper-cased name and the kind of program
// ("relay", "board"), so that every spelling of the same queue meets the same claim. The
// claim file names its holder for the program that is refused.

// The claim file for `queue` (an interface path, resolved like the queue).
std::string ClaimPath(const std::string& queue, const std::string& kind);

// Takes the claim on `queue` for a program of `kind`, held until the returned lock is
// destroyed. Fails with kFileInUse, naming the holder, while another program holds it;
// with the system's reason when the claim file cannot be made (its folder missing, say).
std::unique_ptr<FileLock> ClaimQueue(const std::string& queue, const std::string& kind);

// Who holds the claim on `queue` ("process 1234 on HOST"; "" when the holder named
// nobody), or nothing when no running program holds it. Creates nothing where no claim
// file is.
std::optional<std::string> ClaimHolder(const std::string& queue, const std::string& kind);

}  // namespace vek::file
