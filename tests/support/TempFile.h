#pragma once
// A file path in the test temporary folder that is removed when the object dies. Names are
// unique per process and object, so test programs may run side by side.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

class TempFile {
 public:
  explicit TempFile(const char* stem = "korvalen") {
    static int sCounter = 0;
    mPath = testing::TempDir() + stem + "_" + std::to_string(::getpid()) + "_" +
            std::to_string(sCounter++) + ".tmp";
  }
  ~TempFile() { std::remove(mPath.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& Path() const { return mPath; }
  const char* c_str() const { return mPath.c_str(); }

 private:
  std::string mPath;
};
