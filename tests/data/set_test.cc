// Writing values: each method at the byte level, the skip rules, the write cache, the
// log lines, refused entries and RemoveEntry.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <functional>

#include "data/caches.h"
#include "data/query.h"
#include "data/serial_lists.h"
#include "data/set.h"
#include "platform/error.h"
#include "platform/text.h"
#include "tests/data/data_fixture.h"
#include "tests/support/fault_env.h"
#include "tests/support/test_host.h"

namespace vek::data {
namespace {

const char kBank[] = "C:\\DB\\Bank";
const char kStandard[] = "Overwriting existant. Doesn't fit in or is empty (using standard method). ";
const char kRemoving[] = "Removing. Doesn't fit in or is empty (using standard method). ";

using SetTest = DataTest;

TEST_F(SetTest, EachMethodAtTheByteLevel) {
  struct Case {
    const char* before;  // nullptr: no file
    const char* key;
    const char* value;
    const char* after;
    const char* methods;
    int inscribed;
    const char* held_value;  // the caller's value afterwards
  } cases[] = {
      // Appending, exactly as passed.
      {nullptr, "k", "v", "k=v\r\n", "Appending. ", 0, "v"},
      {"a=1\r\n", " k ", " v ", "a=1\r\n k = v \r\n", "Appending. ", 0, " v "},
      {"", "k", "v", "k=v\r\n", "Appending. ", 0, "v"},
      // A last line without its line end is ended first, so the new line stays separate.
      {"a=1", "b", "2", "a=1\r\nb=2\r\n", "Appending. ", 0, "2"},
      // Inscribing: the room after "=" counts its spaces; only differing bytes change.
      {"INTERNAL FLAG = EXISTS!\r\n", "INTERNAL FLAG", "DELETED!", "INTERNAL FLAG =DELETED!\r\n",
       "Overwriting existant. Inscribing. ", 6, "DELETED!"},
      {"x=1\r\nBrevant running=Yes\r\ny=2\r\n", "Brevant running", "No", "x=1\r\nBrevant running=No \r\ny=2\r\n",
       "Overwriting existant. Inscribing. String enlarged (to 3 bytes). ", 3, "No "},
      {"key = old!\r\n", "  KEY", "new", "key =new  \r\n",
       "Overwriting existant. Inscribing. String enlarged (to 5 bytes). ", 5, "new  "},
      {"a=1\rk=old\r", "k", "new", "a=1\rk=new\r", "Overwriting existant. Inscribing. ", 3, "new"},
      {"k=v1\r\nk=v3\r\n", "k", "v2", "k=v2\r\nk=v3\r\n", "Overwriting existant. Inscribing. ", 1, "v2"},
      // The value already there, letter case aside.
      {"Brevant running=Yes\r\n", "brevant running", "yes", "Brevant running=Yes\r\n",
       " Value already recorded. Aborting write.", 0, "yes"},
      // The standard method: every line of the key, blank lines and lines with an empty
      // value go; the new line, trimmed, goes to the end.
      {"x=1\r\nk=ab\r\n\r\n  \r\n=lead\r\ntrail=\r\nplain text\r\nK=again\r\ny=2", " k", " abc ",
       "x=1\r\n=lead\r\nplain text\r\ny=2\r\nk=abc\r\n", kStandard, 0, " abc "},
      // Removal.
      {"k=1\r\na=2\r\nK =3\r\n", "k", "", "a=2\r\n", kRemoving, 0, ""},
      {"k=1\r\n", "k", "   ", "k=\r\n", kRemoving, 0, "   "},
      {"", "k", "", "", kRemoving, 0, ""},
      {"a=1\r\n\r\nb=2\r\n", "absent", "", "a=1\r\nb=2\r\n", kRemoving, 0, ""},
  };
  env.CreateFolders("C:\\DB");
  for (const Case& c : cases) {
    ResetDataModule();
    DataModule().DatabankTempDir = "C:\\TEMP";
    DataModule().IOLogOn = true;
    ClearLog();
    if (c.before != nullptr) {
      env.WriteFile(kBank, c.before);
    } else if (env.Exists(kBank)) {
      env.DeleteFile(kBank);
    }
    std::string value = c.value;
    Set(kBank, c.key, &value);
    const std::string label = std::string(c.before ? c.before : "(none)") + " / " + c.key + " / " + c.value;
    EXPECT_EQ(env.ReadFile(kBank), c.after) << label;
    EXPECT_EQ(value, c.held_value) << label;
    const std::vector<std::string> log = LogTexts();
    ASSERT_GE(log.size(), 4u) << label;
    EXPECT_EQ(log[log.size() - 3], std::string(" Methods: ") + c.methods) << label;
    EXPECT_EQ(log.back(), " Bytes inscribed " + std::to_string(c.inscribed)) << label;
    EXPECT_TRUE(env.ListFiles("C:\\TEMP\\*").empty()) << label;
  }
}

// Every rewrite keeps a line unless its text after the first "=" is empty or blank: a
// value ending in "=" is a value like any other.
TEST_F(SetTest, RewritesDropOnlyLinesWithoutAValue) {
  const struct {
    const char* line;
    bool kept;
  } lines[] = {
      {"token=dGVzdA==", true},
      {"link=https://example.org/?a=1&c=", true},
      {"pair=a=", true},
      {"twice==", true},
      {"=lead", true},
      {" == ", true},
      {"plain text", true},
      {"empty=", false},
      {"blank=   ", false},
      {" = ", false},
      {"=", false},
      {"", false},
      {"   ", false},
  };
  std::string content;
  std::string kept;
  for (const auto& entry : lines) {
    content += std::string(entry.line) + "\r\n";
    if (entry.kept) kept += std::string(entry.line) + "\r\n";
  }
  const struct {
    const char* label;
    const char* key_line;  // the line of the key the rewrite is for
    std::function<void()> rewrite;
    const char* appended;
  } paths[] = {
      {"longer value", "name=x", [] { Set(kBank, "name", "a much longer value"); }, "name=a much longer value\r\n"},
      {"removal", "name=x", [] { RemoveEntry(kBank, "name"); }, ""},
      {"query of an empty value", "name=", [] { EXPECT_EQ(Query(kBank, "name"), ""); }, ""},
      {"simple add serial", "Notes1=x", [] { SimpleAddSerial(kBank, "Notes", "y", 1); }, "Notes1=y\r\n"},
      {"remove serial value", "Notes1=x", [] { RemoveSerialValue(kBank, "Notes", "x"); }, ""},
  };
  for (const auto& path : paths) {
    ResetDataModule();
    DataModule().DatabankTempDir = "C:\\TEMP";
    env.WriteFile(kBank, std::string(path.key_line) + "\r\n" + content);
    path.rewrite();
    EXPECT_EQ(env.ReadFile(kBank), kept + path.appended) << path.label;
  }
}

TEST_F(SetTest, LogLinesNameTheFilesOfTheStandardMethod) {
  env.WriteFile(kBank, "k=1\r\n");
  DataModule().IOLogOn = true;
  Set(kBank, "k", "longer");
  std::vector<std::string> expected = {
      "Database [C:\\DB\\Bank] ==>> allocated swap [C:\\TEMP\\DSP.DB.Bank.TMP]",
      "Database C:\\DB\\Bank serial 1 Set [k], [longer]",
      std::string(" Methods: ") + kStandard,
      " Swap serial 2 Set",
      " Bytes inscribed 0",
  };
  EXPECT_EQ(LogTexts(), expected);
  ClearLog();
  Set(kBank, "new", "v");
  expected = {"Database C:\\DB\\Bank serial 0 Set [new], [v]", " Methods: Appending. ", " Swap serial 0 Set",
              " Bytes inscribed 0"};
  EXPECT_EQ(LogTexts(), expected);
  ClearLog();
  RemoveEntry(kBank, "k");
  EXPECT_EQ(LogTexts().at(0), "Database C:\\DB\\Bank serial 0 RemoveEntry [k]");
  EXPECT_EQ(LogTexts().at(2), "Database C:\\DB\\Bank serial 1 Set [k], []");
}

TEST_F(SetTest, RepeatedValueIsAnsweredFromTheWriteCache) {
  env.WriteFile(kBank, "Brevant running=Yes\r\n");
  std::string value = "No";
  Set(kBank, "Brevant running", value);
  const std::string stamp = FileStamp(kBank);
  DataModule().IOLogOn = true;
  Set(kBank, "Brevant running", "No");
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"Database C:\\DB\\Bank Set [Brevant running] ==>> DeCached "
                                                 "from write cache [No] value already recorded"});
  EXPECT_EQ(FileStamp(kBank), stamp);
  EXPECT_EQ(Query(kBank, "brevant running"), "No");
  // Setting "Yes" again fits in place.
  Set(kBank, "Brevant running", "Yes");
  EXPECT_EQ(env.ReadFile(kBank), "Brevant running=Yes\r\n");
  EXPECT_EQ(Query(kBank, "Brevant running"), "Yes");
}

TEST_F(SetTest, WriteCachingOffScansTheFileInstead) {
  DataModule().WriteCachingOff = true;
  env.WriteFile(kBank, "k=v\r\n");
  DataModule().IOLogOn = true;
  Set(kBank, "k", "v");
  EXPECT_EQ(LogTexts().at(1), " Methods:  Value already recorded. Aborting write.");
  for (const KeyValueSlot& slot : DataModule().WriteCache.Slots) EXPECT_EQ(slot.DatabankPath, "");
}

TEST_F(SetTest, AlreadyRecordedValueFillsTheWriteCache) {
  env.WriteFile(kBank, "Brevant running=Yes\r\n");
  Set(kBank, "Brevant running", "yes");
  std::string value;
  EXPECT_TRUE(LookupWriteCache(kBank, FileStamp(kBank), "Brevant running", &value));
  EXPECT_EQ(value, "yes");
}

TEST_F(SetTest, SameLengthRewritesAreAlwaysReadBack) {
  // Writes within one tick of the file clock keep stamp-equal slots apart.
  env.WriteFile(kBank, "flag=Yes\r\nother=1\r\n");
  EXPECT_EQ(Query(kBank, "flag"), "Yes");
  for (const char* value : {"No ", "Yes", "Off", "Yes"}) {
    Set(kBank, "flag", value);
    EXPECT_EQ(Query(kBank, "flag"), Trim(value));
    EXPECT_EQ(Query(kBank, "FLAG"), Trim(value));
    EXPECT_EQ(Query(kBank, "other"), "1");
  }
}

TEST_F(SetTest, WritesNeverRestAKeptCopyAgainstAValueChangedSince) {
  // Another process inscribes a value of the same length within the same tick of the
  // file's clock: the file shows the version this process keeps a copy of. Neither the
  // answer "already recorded" nor a rewrite may rest on that copy.
  const std::string host = env.Host(kBank);
  const auto keep_copy_then_change_behind_it = [&] {
    ResetDataModule();
    DataModule().DatabankTempDir = "C:\\TEMP";
    DataModule().WriteCachingOff = true;
    env.WriteFile(kBank, "k=Yes\r\nother=1\r\n");
    testing::SetModifiedTime(host, 3000000000000);
    EXPECT_EQ(Query(kBank, "other"), "1");  // the copy is kept
    env.WriteFile(kBank, "k=No \r\nother=1\r\n");
    testing::SetModifiedTime(host, 3000000000000);
  };
  keep_copy_then_change_behind_it();
  DataModule().IOLogOn = true;
  Set(kBank, "k", "Yes");
  EXPECT_EQ(env.ReadFile(kBank), "k=Yes\r\nother=1\r\n");
  EXPECT_EQ(LogTexts().at(1), " Methods: Overwriting existant. Inscribing. ");
  EXPECT_EQ(Query(kBank, "k"), "Yes");

  keep_copy_then_change_behind_it();
  RemoveEntry(kBank, "other");
  EXPECT_EQ(env.ReadFile(kBank), "k=No \r\n");
}

TEST_F(SetTest, LineBreakingEntriesAreRefusedAndNothingIsWritten) {
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {{"a=b", "v"}, {"a\rb", "v"}, {"a\nb", "v"}, {"k", "x\ry"}, {"k", "x\ny"}, {"k=", ""}};
  env.WriteFile(kBank, "k=old\r\n");
  for (const Case& c : cases) {
    for (const char* name : {kBank, "C:\\DB\\Missing"}) {
      try {
        Set(name, c.key, c.value);
        FAIL() << "accepted " << c.key << " / " << c.value;
      } catch (const VekError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::kInvalidArgument);
      }
    }
  }
  EXPECT_EQ(env.ReadFile(kBank), "k=old\r\n");
  EXPECT_FALSE(env.Exists("C:\\DB\\Missing"));
}

TEST_F(SetTest, BlankNamesAndKeysDoNothing) {
  DataModule().IOLogOn = true;
  Set("  ", "k", "v");
  Set(kBank, "  ", "v\r\n");
  RemoveEntry("C:\\DB\\Missing", "k");
  EXPECT_FALSE(env.Exists(kBank));
  EXPECT_FALSE(env.Exists("C:\\DB\\Missing"));
  EXPECT_EQ(env.ListFiles("C:\\DB\\*"), std::vector<std::string>{});
  EXPECT_EQ(LogTexts().at(0), "Database C:\\DB\\Missing serial 0 RemoveEntry [k]");
}

// A write where no databank can be (a folder, or a name ending in a separator) is an
// error naming the place, never a silent no-op that a caller would retry without end.
TEST_F(SetTest, WritesWhereAFolderStandsAreErrors) {
  env.CreateFolders("C:\\DB\\Sub");
  for (const char* name : {"C:\\DB\\", "C:\\DB\\Sub"}) {
    for (const char* value : {"v", ""}) {
      try {
        Set(name, "k", value);
        ADD_FAILURE() << name << " [" << value << "]";
      } catch (const VekError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::kInvalidArgument) << error.what();
        EXPECT_NE(std::string(error.what()).find(env.root()), std::string::npos) << error.what();
      }
    }
  }
}

// An inscription that is refused (a read-only databank) put nothing, so nothing is put
// back; one cut short gets the old bytes back (the fault sweep checks every cut).
TEST_F(SetTest, OnlyAnInscriptionThatMayHaveWrittenIsUndone) {
  testing::FaultEnv faults(env);
  ScopedEnv scoped(faults);
  env.CreateFolders("C:\\DB");
  for (const int error : {EACCES, ENOSPC}) {
    env.WriteFile(kBank, "a=123\r\n");
    faults.ResetCounts();
    faults.FailCall(testing::Op::kWriteAt, 1, error);
    EXPECT_THROW(Set(kBank, "a", "9"), VekError) << error;
    faults.ClearFaults();
    EXPECT_EQ(faults.Calls(testing::Op::kWriteAt), error == EACCES ? 1 : 2) << error;
    EXPECT_EQ(env.ReadFile(kBank), "a=123\r\n") << error;
  }
}

// SetNewKey creates a missing databank for its check; when the check refuses or the
// append fails, that file goes again. A databank that was there stays, empty or not.
TEST_F(SetTest, RefusedOrFailedSetNewKeyLeavesNoNewFile) {
  testing::FaultEnv faults(env);
  ScopedEnv scoped(faults);
  env.CreateFolders("C:\\DB");
  const ContentCheck refuse = [](std::string_view, const FileStatus&) { return false; };
  const ContentCheck agree = [](std::string_view, const FileStatus&) { return true; };
  EXPECT_FALSE(SetNewKey(kBank, "k", "v", refuse));
  faults.FailCall(testing::Op::kWrite, 1);
  EXPECT_THROW(SetNewKey(kBank, "k", "v", agree), VekError);
  faults.ClearFaults();
  EXPECT_EQ(env.ListFiles("C:\\DB\\*"), std::vector<std::string>{});
  env.WriteFile(kBank, "");
  EXPECT_FALSE(SetNewKey(kBank, "k", "v", refuse));
  EXPECT_TRUE(env.Exists(kBank));
  EXPECT_TRUE(SetNewKey("C:\\DB\\Other", "k", "v", agree));
  EXPECT_EQ(env.ReadFile("C:\\DB\\Other"), "k=v\r\n");
}

#ifndef _WIN32
// POSIX only: symbolic links.
// A databank that is a link is refused for every write, whichever method the write would
// take: the link's target keeps its bytes and the link stays a link.
TEST_F(SetTest, ADatabankThatIsALinkIsNeverWritten) {
  env.WriteFile("C:\\victim.txt", "Brevant running=Yes\r\nkeep=1\r\n");
  env.CreateFolders("C:\\DB");
  ASSERT_EQ(::symlink(env.Host("C:\\victim.txt").c_str(), (env.Host("C:\\DB") + "/Bank").c_str()), 0);
  const struct {
    const char* key;
    const char* value;
  } writes[] = {{"Brevant running", "No"}, {"new", "v"}, {"keep", "a much longer value"}, {"keep", ""}};
  for (const auto& write : writes) {
    EXPECT_THROW(Set(kBank, write.key, write.value), VekError) << write.key << "=" << write.value;
    EXPECT_EQ(env.ReadFile("C:\\victim.txt"), "Brevant running=Yes\r\nkeep=1\r\n") << write.key;
    struct stat info;
    ASSERT_EQ(::lstat(env.Host(kBank).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << write.key;
  }
}
#endif

}  // namespace
}  // namespace vek::data
