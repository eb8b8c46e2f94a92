#include "file/entry_text.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "tests/file/file_fixture.h"

namespace vek::file {
namespace {

// Entries on a node whose identity is NODE7 (asked only when an entry needs it).
class EntryTextTest : public FileFixture {
 protected:
  std::string ComposeEntry(std::string* source, const std::string& body) {
    return file::ComposeEntry(source, body, identity_);
  }
  StringPair ParseEntry(const std::string& text) { return file::ParseEntry(text, identity_); }

  std::string local_id_ = "NODE7";
  int asked_ = 0;
  LocalIdentity identity_ = [this] {
    ++asked_;
    return local_id_;
  };
};

TEST_F(EntryTextTest, ComposeEntry) {
  struct Case {
    const char* source;
    const char* body;
    const char* text;
    const char* source_after;
  } cases[] = {
      {"0.0.0.0", "Notes,Hello", "SET SOURCE = NODE7\r\nNotes,Hello", "NODE7"},
      {" 0.0.0.0 ", "x", "SET SOURCE = NODE7\r\nx", "NODE7"},
      {"", "x", "SET SOURCE = NODE7\r\nx", "NODE7"},
      {"   ", "x", "SET SOURCE = NODE7\r\nx", "NODE7"},
      // A real source is kept exactly, spaces included; so is the body.
      {" NODE9 ", "a\r\nb\r\n", "SET SOURCE =  NODE9 \r\na\r\nb\r\n", " NODE9 "},
      {"0.0.0.01", "x", "SET SOURCE = 0.0.0.01\r\nx", "0.0.0.01"},
      // Nothing to send: nothing changes.
      {"0.0.0.0", "   ", "", "0.0.0.0"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    std::string source = c.source;
    EXPECT_EQ(ComposeEntry(&source, c.body), c.text) << "[" << c.source << "][" << c.body << "]";
    EXPECT_EQ(source, c.source_after);
  }
}

TEST_F(EntryTextTest, TheIdentityIsAskedOnlyWhenNeeded) {
  std::string source = "NODE9";
  ComposeEntry(&source, "x");
  ParseEntry("SET SOURCE = NODE9\r\nx");
  EXPECT_EQ(asked_, 0);
}

TEST_F(EntryTextTest, EmptyLocalIdentityIsUsedAsItIs) {
  local_id_ = "";
  std::string source = "0.0.0.0";
  EXPECT_EQ(ComposeEntry(&source, "x"), "SET SOURCE = \r\nx");
  EXPECT_EQ(ParseEntry("Notes,Hi\r\n"), (StringPair{"", "Notes,Hi\r\n"}));
}

TEST_F(EntryTextTest, ParseEntry) {
  struct Case {
    const char* text;
    const char* source;
    const char* body;
  } cases[] = {
      {"set source=NODE7\r\nNotes,Hi\r\n", "NODE7", "Notes,Hi"},
      {"SET SOURCE = A\r\n\r\nX\r\n\r\n", "A", "X\r\n"},
      {"SET SOURCE\r\nNotes", "SET SOURCE", "Notes"},
      {"SET SOURCE = A\r\nNotes,Hi  \r\n", "A", "Notes,Hi  "},
      {"SET SOURCE = A \r\n  body  ", "A", "body"},
      {"SET SOURCE = A = B\r\nx", "A = B", "x"},
      {"SET SOURCE = A\r\n", "A", ""},
      {"SET SOURCE = A\r\n\r\n", "A", ""},
      // Without a source line the text is the local node's, unchanged.
      {"Notes,Hi\r\n", "NODE7", "Notes,Hi\r\n"},
      {"SET SOURC = A\r\nx", "NODE7", "SET SOURC = A\r\nx"},
      {"", "NODE7", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseEntry(c.text), (StringPair{c.source, c.body})) << c.text;
  }
}

TEST_F(EntryTextTest, SourceLineWithoutItsEndFails) {
  for (const char* text : {"SET SOURCE = A", "SET SOURCE", "SET SOURCE\r\nX=1\r\n"}) {
    try {
      ParseEntry(text);
      ADD_FAILURE() << "parsed " << text;
    } catch (const VekError& error) {
      EXPECT_EQ(error.kind(), ErrorKind::kInvalidArgument) << text;
    }
  }
}

TEST_F(EntryTextTest, StripCrLf) {
  struct Case {
    const char* text;
    const char* stripped;  // left in the caller's variable
    const char* result;
  } cases[] = {
      {"\r\n a \r\n", " a ", "a"},
      {"\r\n\r\nx\r\n\r\n", "\r\nx\r\n", "\r\nx\r\n"},
      {" \r\nx\r\n ", " \r\nx\r\n ", "\r\nx\r\n"},
      {"\r\n", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(StripCrLf(&text), c.result) << c.text;
    EXPECT_EQ(text, c.stripped) << c.text;
  }
}

}  // namespace
}  // namespace vek::file
