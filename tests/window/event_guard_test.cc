/*
 * Checks EventGuard, which runs an event's step, catches whatever it throws and reports false, and
 * keeps an error line of the event name and message. The log gets that line only when the error
 * differs from the last one logged, and a good run of the same event clears it. Log lines are
 * counted by their CR LF ends in the fixture's log.
 */
#include "window/event_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/error.h"
#include "tests/window/board_fixture.h"

namespace vek::window {
namespace {

using EventGuardTest = BoardTest;

size_t LineCount(const std::string& text) {
  size_t count = 0;
  // Counts CR LF pairs; each search resumes two bytes on, past the pair just found.
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++count;
  return count;
}

TEST_F(EventGuardTest, AnErrorBecomesTheErrorLineAndIsLoggedOnceUntilItChanges) {
  EventGuard guard;
  const auto missing = [] { throw VekError(ErrorKind::kFileNotFound, "C:\\Brevant\\Input.Pof"); };
  const auto busy = [] { throw VekError(ErrorKind::kFileInUse, "C:\\Brevant\\Input.Pof"); };
  const auto fine = [] {};

  EXPECT_FALSE(guard.Run("Parse", missing));
  EXPECT_EQ(guard.ErrorLine(), "Parse: file not found: C:\\Brevant\\Input.Pof");
  // Five more of the same error add no log line; the busy error below differs in kind, so it adds
  // one.
  for (int tick = 0; tick < 5; ++tick) guard.Run("Parse", missing);
  EXPECT_EQ(LineCount(env.ReadFile(kLog)), 1u);
  EXPECT_NE(env.ReadFile(kLog).find("| Parse: file not found: C:\\Brevant\\Input.Pof\r\n"), std::string::npos);

  guard.Run("Parse", busy);
  EXPECT_EQ(LineCount(env.ReadFile(kLog)), 2u);

  // Another event that runs well leaves the line; the failing one clears it.
  EXPECT_TRUE(guard.Run("MSGList", fine));
  EXPECT_EQ(guard.ErrorLine(), "Parse: file in use: C:\\Brevant\\Input.Pof");
  EXPECT_TRUE(guard.Run("Parse", fine));
  EXPECT_EQ(guard.ErrorLine(), "");

  // After a good run the same error counts as new again.
  guard.Run("Parse", busy);
  EXPECT_EQ(LineCount(env.ReadFile(kLog)), 3u);
}

TEST_F(EventGuardTest, ErrorsOfOtherKindsAreCaughtToo) {
  EventGuard guard;
  EXPECT_FALSE(guard.Run("Add", [] { throw std::out_of_range("vector"); }));
  EXPECT_EQ(guard.ErrorLine(), "Add: vector");
  // A thrown int has no message, so the line names an unknown error.
  EXPECT_FALSE(guard.Run("Add", [] { throw 7; }));
  EXPECT_EQ(guard.ErrorLine(), "Add: unknown error");
}

}  // namespace
}  // namespace vek::window
