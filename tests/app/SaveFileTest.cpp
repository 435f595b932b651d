/*
 * Checks the time stamp in save names: a time packed into one number and written as eight hex
 * digits after the base name. The tests pack and unpack it, split names back into base and
 * readable time, and build a name from a substituted clock.
 */
#include "app/SaveFile.h"

#include <gtest/gtest.h>

#include "SaveTestFolder.h"
#include "port/BXWin32.h"

namespace {

TEST(AppSaveFile, TimeStampPacksAndUnpacks) {
  uint16_t digits[9];
  // The time is a mixed-radix number with 13 months, 32 days, 24 hours, 60 minutes and 60 seconds:
  // 5*13+6 = 71, 71*32+7 = 2279, 2279*24+17 = 54713, then 3282830 with the minutes and 196969822
  // with the seconds.
  SaveFile::TimeToString(digits, 5, 6, 7, 17, 50, 22);
  EXPECT_EQ(Narrow(digits), "0bbd855e");  // T = 196,969,822

  struct Case {
    const char* text;
    int year, month, day, hour, minute, second;
  } cases[] = {
      {"0bbd855e", 5, 6, 7, 17, 50, 22},
      {"0BBD855E", 5, 6, 7, 17, 50, 22},
      {"00000000", 0, 0, 0, 0, 0, 0},
      {"3c", 0, 0, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    int y, mo, d, h, mi, s;
    SaveFile::StringToTime(W(c.text).data(), y, mo, d, h, mi, s);
    EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}),
              std::vector<int>({c.year, c.month, c.day, c.hour, c.minute, c.second}))
        << c.text;
  }
}

TEST(AppSaveFile, SplitKeepsBaseAndShowsTime) {
  struct Case {
    const char* name;
    const char* base;
    const char* shown;
  } cases[] = {
      {"Bob0bbd855e", "Bob", "6-7-05 17:50.22"},
      {"0bbd855e", "", "6-7-05 17:50.22"},
      {"short", "short", ""},  // too short to carry a time stamp
      {"", "", ""},
  };
  for (const Case& c : cases) {
    uint16_t base[SaveFile::kNameUnits];
    uint16_t shown[SaveFile::kNameUnits];
    SaveFile::SplitMetagameFilename(W(c.name).data(), base, shown);
    EXPECT_EQ(Narrow(base), c.base) << c.name;
    EXPECT_EQ(Narrow(shown), c.shown) << c.name;
  }
}

TEST(AppSaveFile, MetagameNameEndsInTheLocalTime) {
  SaveFile::SetLocalTimeSource([](SYSTEMTIME* t) {
    *t = {};
    t->wYear = 2005;
    t->wMonth = 6;
    t->wDay = 7;
    t->wHour = 17;
    t->wMinute = 50;
    t->wSecond = 22;
  });
  uint16_t name[SaveFile::kNameUnits];
  SaveFile::MakeMetagameFilename(name, W("Bob").data());
  // The time source outlives the test, so it is put back here.
  SaveFile::SetLocalTimeSource(nullptr);
  EXPECT_EQ(Narrow(name), "Bob0bbd855e");
}

}  // namespace
