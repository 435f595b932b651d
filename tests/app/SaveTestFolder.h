#pragma once
// A temporary user data folder for the save tests: $XDG_DATA_HOME points into a fresh folder
// for the life of the object, so the save folder is <temp>/Korvalen/.

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/TempFolder.h"

class SaveTestFolder {
 public:
  SaveTestFolder() {
    if (const char* old = std::getenv("XDG_DATA_HOME")) mOld = old;
    setenv("XDG_DATA_HOME", mTemp.Path().c_str(), 1);
  }
  ~SaveTestFolder() {
    if (mOld) {
      setenv("XDG_DATA_HOME", mOld->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
  SaveTestFolder(const SaveTestFolder&) = delete;
  SaveTestFolder& operator=(const SaveTestFolder&) = delete;

  std::string Root() const { return mTemp.Path(); }
  std::string Saves() const { return mTemp.Path() + "Korvalen/"; }

  static std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  TempFolder mTemp;
  std::optional<std::string> mOld;
};

// UTF-16 text of 7-bit text, terminated.
inline std::vector<uint16_t> W(const std::string& text) {
  std::vector<uint16_t> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}
inline std::string Narrow(const uint16_t* text) {
  std::string out;
  for (; text && *text; ++text) out += static_cast<char>(*text);
  return out;
}
