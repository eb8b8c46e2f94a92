#include "status/entry_source.h"

#include "tests/status/status_fixture.h"

namespace vek::status {
namespace {

using EntrySourceTest = testing::StatusTest;

// A null source and a text without a source line both stand for the STATUS databank's
// "Local ID".
TEST_F(EntrySourceTest, TheLocalIdentityComesFromTheStatusDatabank) {
  StatusModule().StatusPath = kStatus;
  WriteStatus("Local ID = NODE7\r\n");
  std::string source = "0.0.0.0";
  EXPECT_EQ(ComposeEntry(&source, "Notes,Hi"), "SET SOURCE = NODE7\r\nNotes,Hi");
  EXPECT_EQ(source, "NODE7");
  EXPECT_EQ(ParseEntry("Notes,Hi\r\n"), (StringPair{"NODE7", "Notes,Hi\r\n"}));
}

}  // namespace
}  // namespace vek::status
