#include "tools/kemptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vek::cluster {
namespace {

// Joins lines with CR LF after each.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST(KemptorShrinkTest, CompactsWithoutDroppingRecordsWhenSmallEnough) {
  const std::string before = Lines({
      "Local ID = NODEA",
      "",
      "   ",
      "Brevant running=Yes   ",     // filler left by an in-place write
      "brevant RUNNING=No",         // repeated key: Query reads the first line
      "Old path=",                  // empty value: absent
      "OLD PATH=C:\\old.EXE",       // a later line of an absent key stays absent
      "a note without equals  ",    // not an entry: kept as it is
      "= stray",                    // empty key
      "Pulse=1000",
  });
  const StatusShrink shrink = ShrinkStatusText(before, kStatusSizeLimit);
  EXPECT_EQ(shrink.text, Lines({"Local ID=NODEA", "Brevant running=Yes",
                                "a note without equals  ", "Pulse=1000"}));
  EXPECT_TRUE(shrink.dropped_applications.empty());
}

TEST(KemptorShrinkTest, DropsStoppedApplicationsOldestLoginFirstUntilSmallEnough) {
  const std::vector<std::string> keep = {
      "Local ID=NODEA",
      "Pulse=1000",
      "Brevant running=Yes",
      "Brevant last login date (DDMMMYYYY)=01Jan1999",  // oldest, but running
      "Brevant last login time (HH:MM:SS)=08:00:00",
      "Mid running=No",
      "Mid last login date (DDMMMYYYY)=05Jul2003",  // the board's own date form
      "Mid last login time (HH:MM:SS)=09:00:00",
      "New running=No",
      "New last login date=07-06-2003",
      "New last login time=10:00:00",
  };
  const std::vector<std::string> ghost = {"Ghost running=No", "Ghost path=C:\\g.EXE"};  // no login
  const std::vector<std::string> old = {
      "Old running=no",
      "Old last login date=07-05-2003",
      "Old last login time=08:59:59",  // a second before Mid on the same day
      "Old path=C:\\o.EXE",
  };
  std::vector<std::string> all = ghost;
  all.insert(all.end(), keep.begin(), keep.end());
  all.insert(all.end(), old.begin(), old.end());
  const std::string expected = Lines(keep);

  // The limit admits exactly what stays once Ghost and Old are gone.
  const StatusShrink shrink =
      ShrinkStatusText(Lines(all), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(shrink.text, expected);
  EXPECT_EQ(shrink.dropped_applications, (std::vector<std::string>{"Ghost", "Old"}));
}

TEST(KemptorShrinkTest, NeverDropsLocalIdPulseOrRecordsOfRunningApplications) {
  const std::string before = Lines({
      "Local running=No",  // an application whose prefix covers "Local ID"
      "Local ID=NODEA",
      "Local path=C:\\l.EXE",
      "Pulse=1000",
      "Relay running=No",
      "Relay path=C:\\r.EXE",
      "Relay Monitor running= yes ",  // running, and its keys begin with "Relay "
      "Relay Monitor path=C:\\m.EXE",
      "Kemptor running=Yes",
      "Kemptor path=C:\\k.EXE",
  });
  const StatusShrink shrink = ShrinkStatusText(before, 0);
  EXPECT_EQ(shrink.text, Lines({"Local ID=NODEA", "Pulse=1000", "Relay Monitor running=yes",
                                "Relay Monitor path=C:\\m.EXE", "Kemptor running=Yes",
                                "Kemptor path=C:\\k.EXE"}));
  EXPECT_EQ(shrink.dropped_applications, (std::vector<std::string>{"Local", "Relay"}));
}

}  // namespace
}  // namespace vek::cluster
