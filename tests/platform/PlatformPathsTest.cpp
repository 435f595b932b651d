/*
 * Checks how the program's folders follow from environment variables, the executable's place and
 * the defaults below HOME. ScopedEnvironment puts the variables back after each test, so the order
 * of the tests doesn't matter. The folder getters return a path ending in exactly one slash,
 * whether or not the variable had one, so a name can be appended directly.
 */
#include "platform/PlatformPaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "core/VekStateFolder.h"
#include "core/VuvWarning.h"
#include "tests/platform/ScopedEnvironment.h"
#include "support/LogCapture.h"

namespace {

TEST(PlatformPaths, DataFolderFollowsKorvalenData) {
  ScopedEnvironment env;
  env.Set("KORVALEN_DATA", "/srv/korvalen/data");
  EXPECT_EQ(PlatformPaths::DataFolder(), "/srv/korvalen/data/");
  env.Set("KORVALEN_DATA", "/srv/korvalen/data/");
  EXPECT_EQ(PlatformPaths::DataFolder(), "/srv/korvalen/data/");
  env.Set("KORVALEN_DATA", "relative/data");  // a relative folder is taken as it is
  EXPECT_EQ(PlatformPaths::DataFolder(), "relative/data/");
}

TEST(PlatformPaths, DataFolderDefaultsToResourcesBesideTheExecutable) {
  ScopedEnvironment env;
  env.Unset("KORVALEN_DATA");
  std::string exe = PlatformPaths::ExecutablePath();
  ASSERT_FALSE(exe.empty());
  // Ties the test to its program's file name: renaming the test executable means changing this
  // line too.
  EXPECT_EQ(std::filesystem::path(exe).filename(), "platform_tests");
  std::string folder = std::filesystem::path(exe).parent_path().string() + "/";
  EXPECT_EQ(PlatformPaths::ExecutableFolder(), folder);
  EXPECT_EQ(PlatformPaths::DataFolder(), folder + "Resources/");
  env.Set("KORVALEN_DATA", "");  // empty counts as unset
  EXPECT_EQ(PlatformPaths::DataFolder(), folder + "Resources/");
}

TEST(PlatformPaths, EnterDataFolderChangesTheWorkingDirectory) {
  TempFolder data;
  ScopedEnvironment env;
  env.Set("KORVALEN_DATA", data.Folder());
  // The working directory belongs to the whole process, so it is kept here and put back before the
  // failing case, which compares against it.
  std::filesystem::path old = std::filesystem::current_path();
  ASSERT_TRUE(PlatformPaths::EnterDataFolder());
  // Compares the folders themselves, not their spelling, as the system may report the path with
  // symbolic links resolved.
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), data.Folder()));
  std::filesystem::current_path(old);

  // Capturing starts after the successful call, so the message found below comes from the failing
  // one.
  LogCapture log;
  env.Set("KORVALEN_DATA", data.Folder() + "/missing");
  EXPECT_FALSE(PlatformPaths::EnterDataFolder());
  EXPECT_TRUE(log.Contains("cannot enter the data folder"));
  EXPECT_EQ(std::filesystem::current_path(), old);
}

TEST(PlatformPaths, UserFoldersFollowXdgWithHomeDefaults) {
  ScopedEnvironment env;
  env.Set("HOME", "/home/tester");
  env.Unset("XDG_DATA_HOME");
  env.Unset("XDG_STATE_HOME");
  EXPECT_EQ(PlatformPaths::HomeFolder(), "/home/tester/");
  EXPECT_EQ(PlatformPaths::UserDataFolder(), "/home/tester/.local/share/");
  EXPECT_EQ(PlatformPaths::UserStateFolder(), "/home/tester/.local/state/");

  env.Set("XDG_DATA_HOME", "/xdg/data");
  env.Set("XDG_STATE_HOME", "/xdg/state/");
  EXPECT_EQ(PlatformPaths::UserDataFolder(), "/xdg/data/");
  EXPECT_EQ(PlatformPaths::UserStateFolder(), "/xdg/state/");

  // Relative and empty values are not valid XDG folders: the defaults apply.
  env.Set("XDG_DATA_HOME", "relative/data");
  env.Set("XDG_STATE_HOME", "");
  EXPECT_EQ(PlatformPaths::UserDataFolder(), "/home/tester/.local/share/");
  EXPECT_EQ(PlatformPaths::UserStateFolder(), "/home/tester/.local/state/");

  // The state folder follows the program's own rule: one that cannot be written is passed by.
  TempFolder root;
  // A plain file takes the place of a folder that cannot be written: nothing can be created below
  // it, whatever rights the user running the test has.
  const std::string file = root.Folder() + "/file";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  env.Set("XDG_STATE_HOME", file);
  EXPECT_EQ(PlatformPaths::UserStateFolder(), "/home/tester/.local/state/");
  VekStateFolder::Set(nullptr);
  // Both sides work out the folder on their own, so a change to the fallback rule in one has to be
  // made in the other. The comparison is by text and includes the closing slash.
  EXPECT_EQ(PlatformPaths::UserStateFolder() + "Korvalen/", VekStateFolder::Get());
}

TEST(PlatformPaths, CreateFolderMakesMissingParents) {
  TempFolder root;
  std::string deep = root.Folder() + "/a/b/c/";
  ASSERT_TRUE(PlatformPaths::CreateFolder(deep, 0755));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_TRUE(PlatformPaths::CreateFolder(deep, 0755));  // existing: still true
  std::string file = root.Folder() + "/file";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_FALSE(PlatformPaths::CreateFolder(file + "/below", 0755));  // a file is in the way
  // An empty path is refused, not taken as the current folder.
  EXPECT_FALSE(PlatformPaths::CreateFolder("", 0755));
}

}  // namespace
