/*
 * Saves process-wide settings before a test changes them and restores them in the destructor.
 * Neither class can be copied, since a copy would restore a second time.
 */
#pragma once
// Test helpers: environment variables set for one scope, and a temporary folder removed
// with everything in it at the end of its scope.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/TempFolder.h"

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment() {
    // Newest first, so a variable changed twice ends at its first value: "a" set to "b" then "c"
    // saves "a" and "b", and goes back through "b" to "a".
    for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void Set(const char* name, const std::string& value) {
    Save(name);
    setenv(name, value.c_str(), 1);
  }
  void Unset(const char* name) {
    Save(name);
    unsetenv(name);
  }

 private:
  void Save(const char* name) {
    const char* old = getenv(name);
    // The text is copied because a later setenv may invalidate getenv's pointer. No value means
    // the variable was unset, which differs from empty.
    mSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

// Changes the working directory for one scope.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& path)
      : mOld(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~ScopedWorkingDirectory() {
    // The overload with an error code doesn't throw on a failed change, which in a destructor
    // would end the program.
    std::error_code ignored;
    std::filesystem::current_path(mOld, ignored);
  }
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::filesystem::path mOld;
};
