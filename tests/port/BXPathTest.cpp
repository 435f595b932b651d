/*
 * Checks the functions that build folder paths into a caller's buffer, and the one that swaps
 * separators in place. The environment is mostly pointed at temporary or made-up folders, so the
 * expected text is known exactly. Success gives a path; the refusals checked here return false,
 * and where the text is looked at afterwards it is an empty string.
 */
#include "port/BXPath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/platform/ScopedEnvironment.h"

namespace {

TEST(BXPath, SavePathLiesUnderTheUserDataFolder) {
  TempFolder home;
  ScopedEnvironment env;
  env.Set("HOME", home.Folder());
  // XDG_DATA_HOME takes precedence over HOME, as the second half shows with both set, so it has to
  // be absent for the HOME fallback to be seen.
  env.Unset("XDG_DATA_HOME");
  char buffer[512];
  ASSERT_TRUE(BXPath_GetSavePath("Korvalen", "", buffer, sizeof buffer));
  EXPECT_EQ(std::string(buffer), home.Folder() + "/.local/share/Korvalen/");
  ASSERT_TRUE(BXPath_GetSavePath("Korvalen", nullptr, buffer, sizeof buffer));
  EXPECT_EQ(std::string(buffer), home.Folder() + "/.local/share/Korvalen/");
  EXPECT_FALSE(std::filesystem::exists(buffer));  // nothing is created

  TempFolder xdg;
  env.Set("XDG_DATA_HOME", xdg.Folder());
  ASSERT_TRUE(BXPath_GetSavePath("Korvalen", "Profiles", buffer, sizeof buffer));
  EXPECT_EQ(std::string(buffer), xdg.Folder() + "/Korvalen/Profiles/");
}

TEST(BXPath, SavePathRefusesABufferOneByteShort) {
  ScopedEnvironment env;
  env.Set("XDG_DATA_HOME", "/data");
  // 19 characters, so a size of 20 fits and 19 does not.
  const std::string expected = "/data/Korvalen/Sub/";
  char buffer[64];
  std::memset(buffer, 'x', sizeof buffer);
  // Exactly the text and its terminator fits; one byte less is refused without overrun.
  EXPECT_TRUE(BXPath_GetSavePath("Korvalen", "Sub", buffer, expected.size() + 1));
  EXPECT_EQ(std::string(buffer), expected);
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_FALSE(BXPath_GetSavePath("Korvalen", "Sub", buffer, expected.size()));
  EXPECT_EQ(buffer[0], '\0');
  // Index 19 is the first byte past the size passed in; the refill with 'x' wiped the earlier
  // call's terminator there, so an 'x' shows that the refused call did not write to it.
  EXPECT_EQ(buffer[expected.size()], 'x');
  EXPECT_FALSE(BXPath_GetSavePath("Korvalen", "", buffer, 0));
  EXPECT_FALSE(BXPath_GetSavePath(nullptr, "", buffer, sizeof buffer));
}

TEST(BXPath, NoHomeMeansNoSavePath) {
  ScopedEnvironment env;
  env.Unset("XDG_DATA_HOME");
  env.Set("HOME", "not-absolute");
  // The password database may still name a home folder: then the path lies under it.
  char buffer[256];
  // A relative HOME is not used; the outcome then depends on the machine's user entry, and both
  // outcomes are accepted.
  if (BXPath_GetSavePath("Korvalen", "", buffer, sizeof buffer)) {
    EXPECT_EQ(buffer[0], '/');
    EXPECT_NE(std::string(buffer).find("/.local/share/Korvalen/"), std::string::npos);
  } else {
    EXPECT_EQ(buffer[0], '\0');
  }
}

TEST(BXPath, ScreenshotPathCreatesItsFolders) {
  TempFolder xdg;
  ScopedEnvironment env;
  std::string base = xdg.Folder() + "/fresh";  // the data folder itself does not exist yet
  env.Set("XDG_DATA_HOME", base);
  char buffer[512];
  ASSERT_TRUE(BXPath_GetScreenshotPath("Korvalen", "ScreenShots", buffer, sizeof buffer));
  EXPECT_EQ(std::string(buffer), base + "/Korvalen/ScreenShots/");
  EXPECT_TRUE(std::filesystem::is_directory(buffer));

  // A file where a folder belongs: refused.
  std::string blocker = base + "/Blocked";
  FILE* f = std::fopen(blocker.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_FALSE(BXPath_GetScreenshotPath("Blocked", "ScreenShots", buffer, sizeof buffer));
  EXPECT_EQ(buffer[0], '\0');
}

TEST(BXPath, ApplicationPathIsTheExecutablesFolder) {
  char buffer[1024];
  ASSERT_TRUE(BXPath_GetApplicationPath(buffer, sizeof buffer));
  std::string path(buffer);
  ASSERT_FALSE(path.empty());
  EXPECT_NE(path.back(), '/');
  // Ties the test to an executable named port_tests; a renamed target fails here.
  EXPECT_TRUE(std::filesystem::exists(path + "/port_tests"));
  EXPECT_FALSE(BXPath_GetApplicationPath(buffer, 2));
}

TEST(BXPath, ConvertSeparatorsReplacesEveryOccurrence) {
  // An array, not a pointer to a literal, because the text is changed in place.
  char text[] = "Data\\_LVL_PC\\core.lvl";
  BXPath_ConvertSeparators(text, '\\', '/');
  EXPECT_STREQ(text, "Data/_LVL_PC/core.lvl");
  BXPath_ConvertSeparators(nullptr, '\\', '/');
}

}  // namespace
