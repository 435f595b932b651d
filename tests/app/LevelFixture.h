#pragma once
// Shared set-up of the level file tests: a temporary data folder made the working directory
// (as the program makes its data folder), reader tables that record the chunks they are
// given, and a clean add-on registry.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/DownloadableContent.h"
#include "app/LoadUtil.h"
#include "core/VekChunk.h"
#include "core/VekFileChunk.h"
#include "tools/level/LevelWriter.h"
#include "support/TempFolder.h"

namespace level_test {

// One chunk a recording reader was given: its tag, the string it holds, whether its file is
// trusted.
struct Call {
  uint32_t tag;
  std::string text;
  bool trusted;
};

inline std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}

inline void Record(VekFileChunk& chunk, const LoadUtil::ChunkContext& context) {
  char text[256] = {};
  // Script chunks hold children: record their name.
  if (chunk.GetId() == vek::chunk::MakeTag("scr_")) {
    while (chunk.HasNextChild()) {
      VekFileChunk child = chunk.ReadNextChild();
      if (child.GetId() == vek::chunk::MakeTag("NAME")) child.ReadString(text, sizeof text);
    }
  } else if (chunk.GetSize() > 0) {
    chunk.ReadString(text, sizeof text);
  }
  Calls().push_back({chunk.GetId(), text, context.trusted});
}

// The texts recorded, in call order.
inline std::vector<std::string> Texts() {
  std::vector<std::string> out;
  for (const Call& c : Calls()) out.push_back(c.text);
  return out;
}

inline std::vector<uint8_t> Text(const std::string& s) {
  std::vector<uint8_t> bytes(s.begin(), s.end());
  bytes.push_back(0);
  return bytes;
}

// A temporary data folder as the working directory, recording readers for the tags given,
// no add-on content; everything restored afterwards.
class DataFolder {
 public:
  explicit DataFolder(std::vector<LoadUtil::ChunkReader> readers) : mReaders(std::move(readers)) {
    mPrevious = std::filesystem::current_path();
    std::filesystem::current_path(mTemp.Path());
    LoadUtil::SetReaders(mReaders);
    DownloadableContent::Reset();
    Calls().clear();
  }
  ~DataFolder() {
    LoadUtil::SetReaders({});
    DownloadableContent::Reset();
    DownloadableContent::SetRegistrationRunner(nullptr);
    std::filesystem::current_path(mPrevious);
    Calls().clear();
  }
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

  // Writes a level file at a path relative to the data folder, making its folders.
  void Write(const std::string& relative, LevelWriter& writer) {
    const std::filesystem::path path = mTemp.File(relative);
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(writer.Save(path.string()));
  }
  void MakeFolder(const std::string& relative) {
    std::filesystem::create_directories(mTemp.File(relative));
  }
  std::string Root() const { return mTemp.Path(); }

 private:
  TempFolder mTemp;
  std::filesystem::path mPrevious;
  std::vector<LoadUtil::ChunkReader> mReaders;
};

inline LoadUtil::ChunkReader Recorder(const char (&tag)[5]) {
  return {vek::chunk::MakeTag(tag), &Record};
}

}  // namespace level_test
