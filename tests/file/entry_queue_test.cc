#include "file/entry_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "file/activity_log.h"
#include "file/module_state.h"
#include "platform/error.h"
#include "tests/file/file_fixture.h"
#include "tests/support/matchers.h"

namespace vek::file {
namespace {

using vek::testing::MatchesRegex;

const char kQueue[] = "C:\\B\\Input.Pof";

class EntryQueueTest : public FileFixture {
 protected:
  EntryQueueTest() { env_.CreateFolders("C:\\B"); }

  std::string Read() {
    std::string path = kQueue;
    return ReadTopEntry(&path);
  }
  void Delete() {
    std::string path = kQueue;
    DeleteTopEntry(&path);
  }
  void Write(const std::string& text) {
    std::string path = kQueue;
    WriteEntry(&path, text);
  }
  // The files left in the temporary folder and beside the queue, hidden ones included.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (const char* folder : {"/C/TEMP", "/C/B"}) {
      for (const auto& entry : std::filesystem::directory_iterator(env_.root() + folder)) {
        const std::string name = entry.path().filename().string();
        // The queue's lock file stays beside it for the next lock.
        if (name != "Input.Pof" && name != ".Input.Pof.lock") names.push_back(name);
      }
    }
    return names;
  }
};

TEST_F(EntryQueueTest, TopEntryAndWhatDeletingKeeps) {
  struct Case {
    const char* name;
    const char* content;
    const char* top;
    const char* after_delete;
  } cases[] = {
      {"two entries",
       "--- Entry by QFT Default on 07-05-2003 14:23:45.5\r\nSET SOURCE = NODE7\r\nNotes,Hello\r\n"
       "--- Entry by QFT Default on 07-05-2003 14:23:47\r\nSET SOURCE = NODE9\r\n?\r\n",
       "SET SOURCE = NODE7\r\nNotes,Hello\r\n",
       "--- Entry by QFT Default on 07-05-2003 14:23:47\r\nSET SOURCE = NODE9\r\n?\r\n"},
      {"one entry", "--- h\r\nA\r\nB\r\n", "A\r\nB\r\n", ""},
      {"no header at all", "A\r\nB", "A\r\nB\r\n", ""},
      {"lines before the first header", "pre\r\n--- 1\r\nA\r\n--- 2\r\nB", "pre\r\nA\r\n", "--- 2\r\nB\r\n"},
      {"two headers in a row", "--- 1\r\n--- 2\r\nX\r\n", "", "--- 2\r\nX\r\n"},
      {"lone CR ends lines, kept lines get CR LF", "--- 1\rA\rB\r--- 2\rC\rD", "A\r\nB\r\n",
       "--- 2\r\nC\r\nD\r\n"},
      {"lone LF stays inside a line", "--- 1\r\nA\nB\r\n--- 2\n---x\r\nC\n", "A\nB\r\n", "--- 2\n---x\r\nC\n\r\n"},
      {"a text line beginning with --- starts another entry", "--- 1\r\nA\r\n---B\r\nC\r\n", "A\r\n",
       "---B\r\nC\r\n"},
      {"short dashes are text", "--- 1\r\n--\r\n-\r\n", "--\r\n-\r\n", ""},
      {"empty lines are kept", "--- 1\r\n\r\nA\r\n--- 2\r\n\r\n", "\r\nA\r\n", "--- 2\r\n\r\n"},
  };
  for (const auto& c : cases) {
    env_.WriteFile(kQueue, c.content);
    EXPECT_EQ(Read(), c.top) << c.name;
    Delete();
    EXPECT_EQ(env_.ReadFile(kQueue), c.after_delete) << c.name;
    EXPECT_THAT(Leftovers(), ::testing::IsEmpty()) << c.name;
  }
}

TEST_F(EntryQueueTest, EmptyFileIsLeftAlone) {
  env_.WriteFile(kQueue, "");
  const FileStatus before = env_.Stat(kQueue);
  EXPECT_EQ(Read(), "");
  Delete();
  const FileStatus after = env_.Stat(kQueue);
  EXPECT_EQ(after.inode, before.inode);
  EXPECT_EQ(after.size, 0);
}

TEST_F(EntryQueueTest, MissingFileFailsWithFileNotFound) {
  for (auto operation : {&ReadTopEntry, +[](std::string* p) {
                           DeleteTopEntry(p);
                           return std::string();
                         }}) {
    std::string path = kQueue;
    try {
      operation(&path);
      ADD_FAILURE() << "no failure for a missing file";
    } catch (const VekError& error) {
      EXPECT_EQ(error.kind(), ErrorKind::kFileNotFound);
    }
  }
  EXPECT_FALSE(env_.Exists(kQueue));
}

TEST_F(EntryQueueTest, EmptyArgumentsDoNothing) {
  std::string blank = "  ";
  EXPECT_EQ(ReadTopEntry(&blank), "");
  WriteEntry(&blank, "text");
  EXPECT_EQ(blank, "  ");
  std::string path = kQueue;
  WriteEntry(&path, "   ");
  EXPECT_EQ(path, kQueue);  // not even resolved
  EXPECT_FALSE(env_.Exists(kQueue));
  EXPECT_FALSE(env_.Exists("C:\\PROG\\  "));
}

TEST_F(EntryQueueTest, WriteEntryHeaderAndText) {
  std::string path = "Input.Pof";
  WriteEntry(&path, "SET SOURCE = NODE7\r\nNotes,Hello");
  EXPECT_EQ(path, "C:\\PROG\\Input.Pof");
  env_.Advance(0.5);
  WriteEntry(&path, "\r\n");
  EXPECT_EQ(env_.ReadFile(path),
            "--- Entry by QFT Default on 07-05-2003 14:23:45\r\nSET SOURCE = NODE7\r\nNotes,Hello\r\n"
            "--- Entry by QFT Default on 07-05-2003 14:23:45.5\r\n\r\n\r\n");
}

TEST_F(EntryQueueTest, TextLinesThatLookLikeHeadersStayInTheirEntry) {
  const std::string text = "---first\r\nmiddle\r\n--- second\r---third\nafter LF\r\n-- short";
  Write(text);
  Write("next");
  EXPECT_EQ(Read(), " ---first\r\nmiddle\r\n --- second\r\n ---third\nafter LF\r\n-- short\r\n");
  Delete();
  EXPECT_EQ(Read(), "next\r\n");
}

TEST_F(EntryQueueTest, EntriesComeOutInTheOrderWritten) {
  for (const char* text : {"one", "two\r\nlines", "three"}) Write(text);
  for (const char* expected : {"one\r\n", "two\r\nlines\r\n", "three\r\n"}) {
    EXPECT_EQ(Read(), expected);
    Delete();
  }
  EXPECT_EQ(env_.FileLength(kQueue), 0);
  EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
}

// A writer that failed mid-entry left the file without a final line end: the next
// entry starts on a line of its own instead of merging into the torn one.
TEST_F(EntryQueueTest, AnEntryAfterATornOneStartsOnItsOwnLine) {
  for (const char* torn : {"torn tex", "torn text\n", "torn text\r"}) {
    env_.WriteFile(kQueue, std::string("--- Entry by QFT Default on 07-05-2003 14:23:45\r\n") + torn);
    std::string path = kQueue;
    WriteEntry(&path, "next");
    ReadTopEntry(&path);
    DeleteTopEntry(&path);
    EXPECT_EQ(ReadTopEntry(&path), "next\r\n") << torn;
  }
}

// A rewrite killed midway leaves its swap copy; the next rewrite of the file deletes it,
// but not a copy that a running rewrite (of a file of the same name elsewhere) holds.
TEST_F(EntryQueueTest, AbandonedSwapCopiesGoWithTheNextRewrite) {
  env_.WriteFile("C:\\TEMP\\QFT.Input.Pof.1.7.TMP", "abandoned");
  env_.WriteFile("C:\\TEMP\\QFT.Input.Pof.2.8.TMP", "in use");
  env_.WriteFile("C:\\TEMP\\QFT.Other.Pof.1.7.TMP", "another file's");
  const auto held = env_.TryLockFile("C:\\TEMP\\QFT.Input.Pof.2.8.TMP");
  Write("one");
  Write("two");
  std::string path = kQueue;
  DeleteTopEntry(&path);
  std::vector<std::string> left = Leftovers();
  std::sort(left.begin(), left.end());
  // The held copy's lock file is there while it is held; the abandoned one's went with it.
  EXPECT_EQ(left, (std::vector<std::string>{".QFT.Input.Pof.2.8.TMP.lock", "QFT.Input.Pof.2.8.TMP",
                                            "QFT.Other.Pof.1.7.TMP"}));
}

#ifndef _WIN32
// POSIX only: symbolic links. A link under a swap copy's name is no copy: the rewrite
// leaves it and its target alone and still removes the top entry.
TEST_F(EntryQueueTest, ALinkUnderASwapNameNeitherStopsNorMisleadsTheRewrite) {
  env_.WriteFile("C:\\Private\\mine", "mine");
  const std::string link = env_.Host("C:\\TEMP") + "/QFT.Input.Pof.1.7.TMP";
  std::filesystem::create_symlink(env_.Host("C:\\Private\\mine"), link);
  Write("one");
  Write("two");
  std::string path = kQueue;
  DeleteTopEntry(&path);
  EXPECT_EQ(ReadTopEntry(&path), "two\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(env_.ReadFile("C:\\Private\\mine"), "mine");
}
#endif

TEST_F(EntryQueueTest, OtherSpellingOfThePathUsesTheSameFile) {
  Write("one");
  Write("two");
  std::string path = "c:\\b\\INPUT.POF";
  EXPECT_EQ(ReadTopEntry(&path), "one\r\n");
  DeleteTopEntry(&path);
  WriteEntry(&path, "three");
  EXPECT_EQ(env_.ListFiles("C:\\B\\*"), std::vector<std::string>{"Input.Pof"});
  EXPECT_EQ(Read(), "two\r\n");
  Delete();
  EXPECT_EQ(Read(), "three\r\n");
}

TEST_F(EntryQueueTest, SwapFileNameForm) {
  env_.WriteFile(kQueue, "x");
  EXPECT_THAT(SwapFileName(kQueue), MatchesRegex(R"(C:\\TEMP\\QFT\.Input\.Pof\.1\.(0|[1-9A-F][0-9A-F]{0,2})\.TMP)"));
  // The name part is spelt as the folder lists it.
  EXPECT_THAT(SwapFileName("c:\\b\\INPUT.POF"), MatchesRegex(R"(C:\\TEMP\\QFT\.Input\.Pof\.1\..*)"));
  EXPECT_THAT(SwapFileName("C:\\B\\Missing"), MatchesRegex(R"(C:\\TEMP\\QFT\.\.1\..*\.TMP)"));
}

TEST_F(EntryQueueTest, SwapFileNameSkipsNamesInUse) {
  env_.WriteFile(kQueue, "x");
  FileModule().Random.seed(7);
  const std::string first = SwapFileName(kQueue);
  env_.WriteFile(first, "taken");
  FileModule().Random.seed(7);
  const std::string second = SwapFileName(kQueue);
  EXPECT_NE(second, first);
  EXPECT_THAT(second, MatchesRegex(R"(C:\\TEMP\\QFT\.Input\.Pof\.2\..*\.TMP)"));
}

TEST_F(EntryQueueTest, UseLogLines) {
  StartUseLog(false);
  Write("SET SOURCE = A\r\nX");
  EXPECT_EQ(Read(), "SET SOURCE = A\r\nX\r\n");
  Delete();
  // Reading an empty file writes no line.
  EXPECT_EQ(Read(), "");
  const std::string log = env_.ReadFile("C:\\PROG\\QFT_use.log");
  EXPECT_THAT(log, MatchesRegex("07-05-2003 14:23:45\\| Wrote down \\(C:\\\\B\\\\Input\\.Pof, 1\\):\r\n"
                                " --- Entry by QFT Default on 07-05-2003 14:23:45\\| SET SOURCE = A\r\nX\r\n"
                                "07-05-2003 14:23:45\\| Read \\(C:\\\\B\\\\Input\\.Pof, 1\\): "
                                "\\[SET SOURCE = A\r\nX\r\n\\]\r\n"
                                "07-05-2003 14:23:45\\| Deleted top entry from C:\\\\B\\\\Input\\.Pof, 1, "
                                "swap C:\\\\TEMP\\\\QFT\\.Input\\.Pof\\.1\\.[0-9A-F]+\\.TMP, 2\r\n"));
}

}  // namespace
}  // namespace vek::file
