/*
 * Checks how the state folder is chosen from XDG_STATE_HOME, HOME and the user's password entry,
 * and how file paths in it are built. The environment and the chosen folder belong to the whole
 * process, so each case sets its variables for one scope, calls Set(nullptr) to drop the earlier
 * choice, and then reads Get. The tests end with Set(nullptr), so that no folder made here stays
 * chosen for later ones.
 */
#include "core/VekStateFolder.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : mName(name) {
    // The old value is copied before the change, because setenv may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv(name)) mOld = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (mOld) {
      ::setenv(mName, mOld->c_str(), 1);
    } else {
      ::unsetenv(mName);
    }
  }

 private:
  // Held as a bare pointer, so the name must outlive the object; the callers pass literals.
  const char* mName;
  // Empty when the variable was unset, which the destructor restores differently from a variable
  // set to "".
  std::optional<std::string> mOld;
};

TEST(CoreStateFolder, DefaultFollowsTheEnvironment) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/var/state", "/home/u", "/var/state/Korvalen/"},
      {"/var/state/", "/home/u", "/var/state/Korvalen/"},
      {nullptr, "/home/u", "/home/u/.local/state/Korvalen/"},
      {"", "/home/u", "/home/u/.local/state/Korvalen/"},
      {"relative/state", "/home/u", "/home/u/.local/state/Korvalen/"},  // not absolute: ignored
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_STATE_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    // Called with both variables already in place, so the default comes from this case's values.
    VekStateFolder::Set(nullptr);
    EXPECT_STREQ(VekStateFolder::Get(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
  VekStateFolder::Set(nullptr);
}

// One rule wherever the home folder is unknown or a folder cannot be written: the password
// entry's home, and never the working directory (the data folder).
TEST(CoreStateFolder, UnusableFoldersFallBackAndNeverToTheWorkingDirectory) {
  TempFolder temp;
  ASSERT_TRUE(temp.Valid());
  // A regular file stands in for an unwritable folder: no folder can be made at or below it, even
  // by a user whom permissions would not stop.
  const std::string file = temp.File("a-file");
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const std::string home = temp.Path() + "/";
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  const std::string entryHome =
      std::string(entry->pw_dir) + (std::string(entry->pw_dir).back() == '/' ? "" : "/");
  struct Case {
    const char* what;
    std::optional<std::string> xdg, home;
    std::string expected;  // "": none
  };
  // Only an unset or relative HOME leads to the password entry. In the last case HOME is absolute
  // but a file, and the result is no folder at all.
  const Case cases[] = {
      {"state folder is a file", file, home, home + ".local/state/Korvalen/"},
      {"state folder under a file", file + "/state", home, home + ".local/state/Korvalen/"},
      {"home unset", std::nullopt, std::nullopt, entryHome + ".local/state/Korvalen/"},
      {"home relative", std::nullopt, std::string("relative/home"),
       entryHome + ".local/state/Korvalen/"},
      {"nothing writable", file, file, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv xdg("XDG_STATE_HOME", c.xdg ? c.xdg->c_str() : nullptr);
    ScopedEnv homeEnv("HOME", c.home ? c.home->c_str() : nullptr);
    VekStateFolder::Set(nullptr);
    EXPECT_EQ(VekStateFolder::Get(), c.expected);
    if (!c.expected.empty()) continue;
    LogCapture log;
    // Starts non-empty to show that the failing call clears it.
    char path[256] = "x";
    EXPECT_FALSE(VekStateFolder::MakePath("finalscore.log", path, sizeof path, true));
    EXPECT_STREQ(path, "");
    EXPECT_TRUE(log.Contains("no state folder can be written"));
  }
  VekStateFolder::Set(nullptr);
}

TEST(CoreStateFolder, MakePathCreatesTheFolder) {
  TempFolder temp;
  ASSERT_TRUE(temp.Valid());
  VekStateFolder::Set(temp.File("a/b").c_str());
  EXPECT_STREQ(VekStateFolder::Get(), temp.File("a/b/").c_str());

  char path[256];
  // With false the path is only built; with true both missing levels, a and a/b, are created.
  ASSERT_TRUE(VekStateFolder::MakePath("x.dat", path, sizeof path, false));
  EXPECT_EQ(std::string(path), temp.File("a/b/x.dat"));
  EXPECT_FALSE(std::filesystem::exists(temp.File("a/b")));
  ASSERT_TRUE(VekStateFolder::MakePath("x.dat", path, sizeof path, true));
  EXPECT_TRUE(std::filesystem::is_directory(temp.File("a/b")));

  LogCapture log;
  // Too small for any result here, since "/a/b/x.dat" alone takes ten characters.
  char small[8];
  EXPECT_FALSE(VekStateFolder::MakePath("x.dat", small, sizeof small, false));
  EXPECT_STREQ(small, "");
  EXPECT_TRUE(log.Contains("path too long"));
  VekStateFolder::Set(nullptr);
}

}  // namespace
