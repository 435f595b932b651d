#include "core/VekStateFolder.h"

#include <gtest/gtest.h>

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
  const char* mName;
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
    VekStateFolder::Set(nullptr);
    EXPECT_STREQ(VekStateFolder::Get(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
  VekStateFolder::Set(nullptr);
}

TEST(CoreStateFolder, MakePathCreatesTheFolder) {
  TempFolder temp;
  ASSERT_TRUE(temp.Valid());
  VekStateFolder::Set(temp.File("a/b").c_str());
  EXPECT_STREQ(VekStateFolder::Get(), temp.File("a/b/").c_str());

  char path[256];
  ASSERT_TRUE(VekStateFolder::MakePath("x.dat", path, sizeof path, false));
  EXPECT_EQ(std::string(path), temp.File("a/b/x.dat"));
  EXPECT_FALSE(std::filesystem::exists(temp.File("a/b")));
  ASSERT_TRUE(VekStateFolder::MakePath("x.dat", path, sizeof path, true));
  EXPECT_TRUE(std::filesystem::is_directory(temp.File("a/b")));

  LogCapture log;
  char small[8];
  EXPECT_FALSE(VekStateFolder::MakePath("x.dat", small, sizeof small, false));
  EXPECT_STREQ(small, "");
  EXPECT_TRUE(log.Contains("path too long"));
  VekStateFolder::Set(nullptr);
}

}  // namespace
