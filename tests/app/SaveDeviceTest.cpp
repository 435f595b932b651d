#include "app/SaveDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "SaveTestFolder.h"
#include "app/detail/SaveName.h"
#include "support/LogCapture.h"

namespace {

namespace fs = std::filesystem;

class AppSaveDevice : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder.Saves()); }
  void Touch(const std::string& name, const std::vector<uint8_t>& bytes = {}) {
    SaveTestFolder::Write(folder.Saves() + name, bytes);
  }

  SaveTestFolder folder;
  std::unique_ptr<SaveDevice> device = std::make_unique<SaveDevice>();
};

TEST_F(AppSaveDevice, ListsFilesWithTheTypeOfTheirExtension) {
  Touch("x.profile");
  Touch("x.txt");
  Touch("y");
  Touch("m0bbd855e.gcs");
  Touch(".hidden.profile");
  Touch(".y.profile.tmp");
  fs::create_directories(folder.Saves() + "sub.profile");
  ASSERT_EQ(device->StartRefreshFileList(), 0);
  EXPECT_EQ(device->GetFileCount(), 4);

  SaveFile* profile = device->FindFileInList(W("x").data(), kSaveFileProfile);
  ASSERT_NE(profile, nullptr);
  SaveFile* plain = device->FindFileInList(W("x").data(), kSaveFileNone);
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(profile, plain) << "one name, two types: each type finds its own file";
  EXPECT_NE(device->FindFileInList(W("y").data(), kSaveFileNone), nullptr);
  EXPECT_NE(device->FindFileInList(W("m0bbd855e").data(), kSaveFileMetagameS), nullptr);
  EXPECT_EQ(device->FindFileInList(W("sub").data(), kSaveFileProfile), nullptr);
  EXPECT_EQ(device->FindFileInList(W("hidden").data(), kSaveFileProfile), nullptr);
}

TEST_F(AppSaveDevice, ListHoldsAtMost200Files) {
  for (int i = 0; i < 201; ++i) Touch("f" + std::to_string(i) + ".gc");
  device->StartRefreshFileList();
  EXPECT_EQ(device->GetFileCount(), SaveDevice::kMaxFiles);
  int seen = 0;
  device->ResetFileIterator();
  while (device->GetNextFile()) ++seen;
  EXPECT_EQ(seen, 200);
}

TEST_F(AppSaveDevice, MissingFolderListsNothing) {
  fs::remove_all(folder.Saves());
  EXPECT_EQ(device->StartRefreshFileList(), 0);
  EXPECT_EQ(device->GetFileCount(), 0);
}

TEST(AppSaveName, OnlyPlainNamesBecomeFileNames) {
  struct Case {
    std::vector<uint16_t> name;
    bool safe;
  } cases[] = {
      {W("Bob"), true},
      {W("Bob the 2nd"), true},
      {{0x00E9, 0xD83D, 0xDE00, 0}, true},  // e acute and an emoji (surrogate pair)
      {W("../x"), false},
      {W("a/b"), false},
      {W("a\\b"), false},
      {W(".x"), false},
      {W(".."), false},
      {W(""), false},
      {{'a', 0x0A, 'b', 0}, false},  // control character
      {{'a', 0x7F, 0}, false},
      {{'a', 0xD83D, 0}, false},     // lone high surrogate
      {{0xDE00, 'a', 0}, false},     // lone low surrogate
      {W(std::string(64, 'n')), true},
      {W(std::string(65, 'n')), false},  // over-long
  };
  for (const Case& c : cases) {
    EXPECT_EQ(save_name::IsSafe(c.name.data()), c.safe) << Narrow(c.name.data());
  }
  EXPECT_FALSE(save_name::IsSafe(nullptr));
}

TEST_F(AppSaveDevice, HostileNamesAreRefusedAndNothingIsWritten) {
  LogCapture log;
  for (const char* name : {"../x", "a/b", ".x", "/etc/passwd"}) {
    EXPECT_EQ(device->StartCreateFile(W(name).data(), kSaveFileProfile), SaveDevice::kResultFailed)
        << name;
    EXPECT_EQ(device->StartDeleteFile(W(name).data(), kSaveFileProfile), SaveDevice::kResultFailed)
        << name;
  }
  EXPECT_TRUE(log.Contains("refused"));
  EXPECT_FALSE(fs::exists(folder.Root() + "x.profile"));
  EXPECT_FALSE(fs::exists(folder.Saves() + "a"));
  EXPECT_TRUE(fs::is_empty(folder.Saves()));
}

TEST_F(AppSaveDevice, WideNamesRoundTripThroughUtf8) {
  const uint16_t name[] = {'J', 0x00E9, 0xD83D, 0xDE00, 0};
  ASSERT_EQ(device->StartCreateFile(name, kSaveFileProfile), 0);
  EXPECT_TRUE(fs::exists(folder.Saves() + "J\xC3\xA9\xF0\x9F\x98\x80.profile"));
  EXPECT_NE(device->FindFileInList(name, kSaveFileProfile), nullptr);
  EXPECT_TRUE(fs::status(folder.Saves()).permissions() == fs::perms::owner_all);
}

TEST_F(AppSaveDevice, WritesReplaceTheOldFileWhole) {
  Touch("w.gc", std::vector<uint8_t>(100, 0xAA));
  device->StartRefreshFileList();
  SaveFile* file = device->FindFileInList(W("w").data(), kSaveFileMetagame);
  ASSERT_NE(file, nullptr);

  uint8_t data[4] = {1, 2, 3, 4};
  ASSERT_EQ(device->StartOpenFile(*file, true), 0);
  ASSERT_EQ(device->StartWriteFile(*file, data, 4), 0);
  EXPECT_EQ(device->GetLastTransfer(), 4u);
  EXPECT_EQ(SaveTestFolder::Read(folder.Saves() + "w.gc").size(), 100u) << "old file intact while writing";
  ASSERT_EQ(device->StartCloseFile(*file, true), 0);
  EXPECT_EQ(device->GetLastTransfer(), 0u);
  EXPECT_EQ(SaveTestFolder::Read(folder.Saves() + "w.gc"), std::vector<uint8_t>({1, 2, 3, 4}));

  // A write abandoned half-way leaves the saved file as it was and no temporary file.
  ASSERT_EQ(device->StartOpenFile(*file, true), 0);
  ASSERT_EQ(device->StartWriteFile(*file, data, 2), 0);
  ASSERT_EQ(device->StartCloseFile(*file, false), 0);
  EXPECT_EQ(SaveTestFolder::Read(folder.Saves() + "w.gc"), std::vector<uint8_t>({1, 2, 3, 4}));
  int entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(folder.Saves())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(AppSaveDevice, AbandonedFirstWriteLeavesNoEmptySave) {
  ASSERT_EQ(device->StartCreateFile(W("n").data(), kSaveFileMetagame), 0);
  SaveFile* file = device->FindFileInList(W("n").data(), kSaveFileMetagame);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(device->StartOpenFile(*file, true), 0);
  ASSERT_EQ(device->StartCloseFile(*file, false), 0);
  EXPECT_FALSE(fs::exists(folder.Saves() + "n.gc"));
  EXPECT_EQ(device->FindFileInList(W("n").data(), kSaveFileMetagame), nullptr);
}

TEST_F(AppSaveDevice, ShortReadFails) {
  Touch("r.profile", {1, 2, 3});
  device->StartRefreshFileList();
  SaveFile* file = device->FindFileInList(W("r").data(), kSaveFileProfile);
  ASSERT_NE(file, nullptr);
  uint8_t buffer[4] = {};
  ASSERT_EQ(device->StartOpenFile(*file, false), 0);
  EXPECT_EQ(device->StartReadFile(*file, buffer, 4), SaveDevice::kResultShortRead);
  EXPECT_EQ(device->StartCloseFile(*file, false), 0);
}

TEST_F(AppSaveDevice, FreeSpaceIsCappedAt32Bits) {
  SaveDevice::SetFreeSpaceOverride(5ull << 30);
  EXPECT_EQ(device->GetFreeSpace(), 0xFFFFFFFFu);
  SaveDevice::SetFreeSpaceOverride(1234);
  EXPECT_EQ(device->GetFreeSpace(), 1234u);
  SaveDevice::SetFreeSpaceOverride(std::nullopt);
}

}  // namespace
