#pragma once
// A fresh, empty folder under the system's temporary folder for one test; removed with
// everything in it when the TempFolder dies.

#include <cstdlib>
#include <filesystem>
#include <string>

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvalen_test_XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) mPath = made;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool Valid() const { return !mPath.empty(); }
  // The folder, ending with '/'.
  std::string Path() const { return mPath + "/"; }
  // The folder, without a trailing '/'.
  const std::string& Folder() const { return mPath; }
  std::string File(const std::string& name) const { return mPath + "/" + name; }

 private:
  std::string mPath;
};
