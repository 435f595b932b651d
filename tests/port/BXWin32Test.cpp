#include "port/BXWin32.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "tests/platform/ScopedEnvironment.h"

namespace {

TEST(BXWin32, SplitPathTable) {
  struct Case {
    const char* path;
    const char* drive;
    const char* directory;
    const char* name;
    const char* extension;
  };
  // The four parts joined again give the path. Both kinds of slash separate, the last one stays
  // with the directory, and only a dot after it can begin the extension, so "a.b/c" has none. The
  // last dot counts: "file.tar.gz" gives ".gz", and ".profile" is all extension.
  const Case cases[] = {
      {"C:\\Games\\game.exe", "C:", "\\Games\\", "game", ".exe"},
      {"a.b/c", "", "a.b/", "c", ""},
      {"file.tar.gz", "", "", "file.tar", ".gz"},
      {"Data/_LVL_PC/core.lvl", "", "Data/_LVL_PC/", "core", ".lvl"},
      {"mixed\\sep/later\\name.txt", "", "mixed\\sep/later\\", "name", ".txt"},
      {"dir/", "", "dir/", "", ""},
      {".profile", "", "", "", ".profile"},
      {"D:", "D:", "", "", ""},
      {"D:name", "D:", "", "name", ""},
      {"", "", "", "", ""},
      {"x", "", "", "x", ""},
      {"/abs/path.", "", "/abs/", "path", "."},
  };
  for (const Case& c : cases) {
    char drive[kBXMaxDrive], directory[kBXMaxPathPart], name[kBXMaxPathPart],
        extension[kBXMaxPathPart];
    BX_splitpath(c.path, drive, directory, name, extension);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(directory, c.directory) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(extension, c.extension) << c.path;
  }
}

TEST(BXWin32, SplitPathCutsLongPartsAndTakesNullOutputs) {
  std::string longName(400, 'n');
  // Each part is longer than its buffer and is cut to 255 characters; the extension's dot is one
  // of them, which leaves 254 letters.
  std::string path = std::string(300, 'd') + "/" + longName + "." + std::string(300, 'e');
  char directory[kBXMaxPathPart], name[kBXMaxPathPart], extension[kBXMaxPathPart];
  BX_splitpath(path.c_str(), nullptr, directory, name, extension);
  EXPECT_EQ(std::string(directory), std::string(255, 'd'));
  EXPECT_EQ(std::string(name), std::string(255, 'n'));
  EXPECT_EQ(std::string(extension), "." + std::string(254, 'e'));
  BX_splitpath("C:\\only\\name.ext", nullptr, nullptr, name, nullptr);
  EXPECT_STREQ(name, "name");
  // A null path acts like an empty one and still writes the outputs that are given.
  BX_splitpath(nullptr, nullptr, directory, nullptr, nullptr);
  EXPECT_STREQ(directory, "");
}

TEST(BXWin32, LocalTimeMatchesTheCalendar) {
  std::time_t before = std::time(nullptr);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  std::time_t after = std::time(nullptr);
  std::tm local{};
  localtime_r(before == after ? &before : &after, &local);
  // If the second changed between the readings, `now` may lie before midnight and `after` past it,
  // so the time is read again to match the later one.
  if (before != after) GetLocalTime(&now);
  EXPECT_EQ(now.wYear, local.tm_year + 1900);
  EXPECT_EQ(now.wMonth, local.tm_mon + 1);
  EXPECT_EQ(now.wDay, local.tm_mday);
  // The C library counts weekdays from 0.
  EXPECT_EQ(now.wDayOfWeek, local.tm_wday + 1);  // 1 = Sunday
  EXPECT_GE(now.wDayOfWeek, 1);
  EXPECT_LE(now.wDayOfWeek, 7);
  EXPECT_EQ(now.wMilliseconds, 0);
}

TEST(BXWin32, FreeDiskSpaceOfTheSaveVolume) {
  TempFolder xdg;
  ScopedEnvironment env;
  env.Set("XDG_DATA_HOME", xdg.Folder() + "/not/yet/made");  // measured at its nearest parent
  ULARGE_INTEGER freeToCaller{1}, total{1}, totalFree{1};
  EXPECT_TRUE(GetDiskFreeSpaceEx("\\", &freeToCaller, &total, &totalFree));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(freeToCaller.QuadPart, total.QuadPart);
  // No separate limit for the caller is reported: both free figures are the same.
  EXPECT_EQ(freeToCaller.QuadPart, totalFree.QuadPart);
  // Every argument may be null; the result still tells whether the volume could be measured.
  EXPECT_TRUE(GetDiskFreeSpaceEx(nullptr, nullptr, nullptr, nullptr));
}

}  // namespace
