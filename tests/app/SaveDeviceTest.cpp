/*
 * Runs the save device against a real folder on disk, covering listing, name checks, writing,
 * recovery after an interrupted write, journal playback and free space. Most tests put files there
 * directly or create a save through the device, look it up by name and type, then open, transfer
 * and close it in that order. The flag given to the close decides whether a write replaces the
 * save or is dropped, so the checks look at the folder before and after that call. Each test gets
 * its own device and folder object from the fixture.
 */
#include "app/SaveDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "SaveTestFolder.h"
#include "app/detail/SaveName.h"
#include "core/VekHash.h"
#include "core/VekJournal.h"
#include "core/VekStateFolder.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class AppSaveDevice : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder.Saves()); }
  // Writes straight to disk, past the device, so a test refreshes the file list or starts a fresh
  // device before it looks the file up.
  void Touch(const std::string& name, const std::vector<uint8_t>& bytes = {}) {
    SaveTestFolder::Write(folder.Saves() + name, bytes);
  }

  // Declared before the device, so it is constructed first and destroyed last: the device never
  // outlives its folder object.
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
  // A directory that carries a save's extension must not pass for a save.
  fs::create_directories(folder.Saves() + "sub.profile");
  ASSERT_EQ(device->StartRefreshFileList(), 0);
  // Seven entries exist and four count: x.profile, x.txt, y and m0bbd855e.gcs. The two names with
  // a leading dot and the directory are left out.
  EXPECT_EQ(device->GetFileCount(), 4);

  SaveFile* profile = device->FindFileInList(W("x").data(), kSaveFileProfile);
  ASSERT_NE(profile, nullptr);
  // The lookup name has no extension. An extension that is no save type, like .txt, and a missing
  // one both give kSaveFileNone.
  SaveFile* plain = device->FindFileInList(W("x").data(), kSaveFileNone);
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(profile, plain) << "one name, two types: each type finds its own file";
  EXPECT_NE(device->FindFileInList(W("y").data(), kSaveFileNone), nullptr);
  EXPECT_NE(device->FindFileInList(W("m0bbd855e").data(), kSaveFileMetagameS), nullptr);
  EXPECT_EQ(device->FindFileInList(W("sub").data(), kSaveFileProfile), nullptr);
  EXPECT_EQ(device->FindFileInList(W("hidden").data(), kSaveFileProfile), nullptr);
}

TEST_F(AppSaveDevice, ListHoldsAtMost200Files) {
  // One file more than the list holds, so the last one found has to be dropped.
  for (int i = 0; i < 201; ++i) Touch("f" + std::to_string(i) + ".gc");
  device->StartRefreshFileList();
  EXPECT_EQ(device->GetFileCount(), SaveDevice::kMaxFiles);
  int seen = 0;
  device->ResetFileIterator();
  while (device->GetNextFile()) ++seen;
  EXPECT_EQ(seen, 200);
}

TEST_F(AppSaveDevice, MissingFolderListsNothing) {
  // SetUp made the folder, so it has to go first. A missing folder counts as an empty list and not
  // as an error.
  fs::remove_all(folder.Saves());
  EXPECT_EQ(device->StartRefreshFileList(), 0);
  EXPECT_EQ(device->GetFileCount(), 0);
}

TEST(AppSaveName, OnlyPlainNamesBecomeFileNames) {
  struct Case {
    // UTF-16 units up to a terminating 0, which the cases spelled out unit by unit carry
    // themselves.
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
  // "../x" climbs out of the save folder, so looking inside that folder alone would not show a
  // file written for it.
  EXPECT_FALSE(fs::exists(folder.Root() + "x.profile"));
  EXPECT_FALSE(fs::exists(folder.Saves() + "a"));
  EXPECT_TRUE(fs::is_empty(folder.Saves()));
}

TEST_F(AppSaveDevice, WideNamesRoundTripThroughUtf8) {
  const uint16_t name[] = {'J', 0x00E9, 0xD83D, 0xDE00, 0};
  ASSERT_EQ(device->StartCreateFile(name, kSaveFileProfile), 0);
  SaveFile* file = device->FindFileInList(name, kSaveFileProfile);
  ASSERT_NE(file, nullptr);
  uint8_t data[4] = {};
  ASSERT_EQ(device->StartOpenFile(*file, true), 0);
  ASSERT_EQ(device->StartWriteFile(*file, data, 4), 0);
  ASSERT_EQ(device->StartCloseFile(*file, true), 0);
  // The unit 0x00E9 becomes the two bytes C3 A9. The surrogate pair D83D DE00 is the one code
  // point U+1F600 and becomes the four bytes F0 9F 98 80, not two sequences of three.
  EXPECT_TRUE(fs::exists(folder.Saves() + "J\xC3\xA9\xF0\x9F\x98\x80.profile"));
  // Listing again takes the name from disk, which tests the way back from UTF-8 to UTF-16.
  device->StartRefreshFileList();
  EXPECT_NE(device->FindFileInList(name, kSaveFileProfile), nullptr);
  // owner_all is mode 0700 and the comparison is exact, so a single group or other bit left on the
  // folder fails it.
  EXPECT_TRUE(fs::status(folder.Saves()).permissions() == fs::perms::owner_all);
}

TEST_F(AppSaveDevice, WritesReplaceTheOldFileWhole) {
  // The old file is longer than the four new bytes, so writing over it in place without truncating
  // would leave 100 bytes and show up below.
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
  // The count belongs to the transfer under way: 4 after the write, back to 0 once the file is
  // closed.
  EXPECT_EQ(device->GetLastTransfer(), 0u);
  EXPECT_EQ(SaveTestFolder::Read(folder.Saves() + "w.gc"), std::vector<uint8_t>({1, 2, 3, 4}));

  // A write abandoned half-way leaves the saved file as it was and no temporary file.
  ASSERT_EQ(device->StartOpenFile(*file, true), 0);
  ASSERT_EQ(device->StartWriteFile(*file, data, 2), 0);
  ASSERT_EQ(device->StartCloseFile(*file, false), 0);
  EXPECT_EQ(SaveTestFolder::Read(folder.Saves() + "w.gc"), std::vector<uint8_t>({1, 2, 3, 4}));
  int entries = 0;
  // The directory iterator also yields names with a leading dot, so a leftover temporary would
  // make the count 2.
  for ([[maybe_unused]] auto& e : fs::directory_iterator(folder.Saves())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(AppSaveDevice, AbandonedFirstWriteLeavesNoEmptySave) {
  ASSERT_EQ(device->StartCreateFile(W("n").data(), kSaveFileMetagame), 0);
  SaveFile* file = device->FindFileInList(W("n").data(), kSaveFileMetagame);
  ASSERT_NE(file, nullptr);
  // A created save is listed, but nothing is on disk until a whole write of it commits.
  EXPECT_FALSE(fs::exists(folder.Saves() + "n.gc"));
  EXPECT_TRUE(fs::is_empty(folder.Saves()));
  ASSERT_EQ(device->StartOpenFile(*file, true), 0);
  ASSERT_EQ(device->StartCloseFile(*file, false), 0);
  EXPECT_FALSE(fs::exists(folder.Saves() + "n.gc"));
  // Dropping the first write also takes the save off the list, since no file stands behind the
  // entry.
  EXPECT_EQ(device->FindFileInList(W("n").data(), kSaveFileMetagame), nullptr);
}

TEST_F(AppSaveDevice, ShortReadFails) {
  Touch("r.profile", {1, 2, 3});
  device->StartRefreshFileList();
  SaveFile* file = device->FindFileInList(W("r").data(), kSaveFileProfile);
  ASSERT_NE(file, nullptr);
  uint8_t buffer[4] = {};
  ASSERT_EQ(device->StartOpenFile(*file, false), 0);
  // Four bytes are asked of a three-byte file. The short read has its own result code, and the
  // file stays open until the close below.
  EXPECT_EQ(device->StartReadFile(*file, buffer, 4), SaveDevice::kResultShortRead);
  EXPECT_EQ(device->StartCloseFile(*file, false), 0);
}

using Bytes = std::vector<uint8_t>;

// A typed save as the save state machine writes it: the CRC of the data, then the data.
std::vector<uint8_t> WholeSave(const std::vector<uint8_t>& data) {
  // The CRC starts from 0 and is stored low byte first, so six data bytes make a ten-byte file.
  const uint32_t crc = CalcCRC(data.data(), unsigned(data.size()), 0);
  std::vector<uint8_t> file = {uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16),
                               uint8_t(crc >> 24)};
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

// What a save killed at each point of its write leaves beside the save, and what the next
// start makes of it: a whole temporary becomes the save, a cut or empty one is removed and
// the save stays as it was.
TEST_F(AppSaveDevice, TheNextStartTakesUpAWholeTemporaryAndRemovesACutOne) {
  const Bytes whole = WholeSave({1, 2, 3, 4, 5, 6});
  // Eight of the ten bytes remain: the CRC is complete but was taken over six data bytes, and only
  // four are left to match it.
  const Bytes cut(whole.begin(), whole.end() - 2);
  const Bytes older = WholeSave({9, 9});
  struct Case {
    const char* title;
    std::optional<Bytes> save;  // "p.profile" before the start; none: no such file
    Bytes temp;                 // ".p.profile.tmp"
    std::optional<Bytes> after;
  } cases[] = {
      {"first save, killed before its rename", std::nullopt, whole, whole},
      {"first save beside an empty file an older build left", Bytes{}, whole, whole},
      {"over an older save, killed before the rename", older, whole, whole},
      {"over an older save, killed while writing", older, cut, older},
      {"first save, killed right after the temporary was made", std::nullopt, Bytes{}, std::nullopt},
  };
  for (const Case& c : cases) {
    // All cases share the fixture's folder, so each starts from an empty one.
    fs::remove_all(folder.Saves());
    fs::create_directories(folder.Saves());
    if (c.save) Touch("p.profile", *c.save);
    Touch(".p.profile.tmp", c.temp);
    LogCapture log;
    SaveDevice fresh;
    // Recovery belongs to the start of the save system, so both files must be on disk before this
    // call.
    fresh.InitSaveSystem();
    // The temporary is gone either way, renamed over the save or removed.
    EXPECT_FALSE(fs::exists(folder.Saves() + ".p.profile.tmp")) << c.title;
    if (c.after) {
      EXPECT_EQ(SaveTestFolder::Read(folder.Saves() + "p.profile"), *c.after) << c.title;
    } else {
      EXPECT_FALSE(fs::exists(folder.Saves() + "p.profile")) << c.title;
    }
  }
}

// What a recorded run read of the save folder comes back on its playback from the journal:
// the playback lists and loads what the recording saw although the folder has changed since
// (the save the recording wrote is there, the one it loaded is gone), and it writes nothing.
TEST_F(AppSaveDevice, APlaybackTakesTheFolderFromTheJournal) {
  TempFolder state;
  VekStateFolder::Set(state.Path().c_str());
  VekJournal::Reset();
  Touch("a.profile", WholeSave({7, 8, 9}));
  struct Seen {
    int listed = -1;
    Bytes read;
    int written = -1;
    bool operator==(const Seen&) const = default;
  };
  // Recording and playback run this same sequence of calls, so what the two saw can be compared
  // field by field.
  auto session = [](SaveDevice& d) {
    Seen seen;
    d.StartRefreshFileList();
    seen.listed = d.GetFileCount();
    if (SaveFile* file = d.FindFileInList(W("a").data(), kSaveFileProfile)) {
      // Seven bytes are the four of the CRC and the three of data. A failed open or read clears
      // them, so a failure cannot look like a save of zeros.
      seen.read.assign(7, 0);
      if (d.StartOpenFile(*file, false) < 0 || d.StartReadFile(*file, seen.read.data(), 7) < 0) {
        seen.read.clear();
      }
      d.StartCloseFile(*file, false);
    }
    uint8_t data[5] = {1, 2, 3, 4, 5};
    d.StartCreateFile(W("b").data(), kSaveFileProfile);
    if (SaveFile* file = d.FindFileInList(W("b").data(), kSaveFileProfile)) {
      seen.written = d.StartOpenFile(*file, true) == 0 && d.StartWriteFile(*file, data, 5) == 0 &&
                     d.StartCloseFile(*file, true) == 0;
    }
    return seen;
  };
  // Taken before the recording starts, because the recording's file is named by this number. The
  // playback is the next cycle and looks for that number plus one, hence the rename below.
  const int cycle = VekJournal::Cycle();
  VekJournal::Begin(kJournalRecord, kJournalOff);
  const Seen recorded = session(*device);
  VekJournal::End();
  // Without these checks a recording that failed throughout could equal a playback that failed the
  // same way.
  ASSERT_EQ(recorded.listed, 1);
  ASSERT_EQ(recorded.read, WholeSave({7, 8, 9}));
  ASSERT_EQ(recorded.written, 1);
  ASSERT_TRUE(fs::exists(folder.Saves() + "b.profile"));

  fs::rename(state.File("journal_f_" + std::to_string(cycle) + ".dat"),
             state.File("journal_f_" + std::to_string(cycle + 1) + ".dat"));
  fs::remove(folder.Saves() + "a.profile");
  fs::remove(folder.Saves() + "b.profile");
  VekJournal::Begin(kJournalPlayback, kJournalOff);
  SaveDevice replay;
  const Seen played = session(replay);
  VekJournal::End();
  VekJournal::Reset();
  // The state folder setting is global and has to be undone before the temporary folder goes away.
  VekStateFolder::Set(nullptr);
  EXPECT_EQ(played, recorded);
  EXPECT_TRUE(fs::is_empty(folder.Saves())) << "a playback writes no save";
}

TEST_F(AppSaveDevice, FreeSpaceIsCappedAt32Bits) {
  // 5 GiB is 5368709120 bytes, above the 32-bit maximum of 4294967295. Plain truncation would
  // report 1 GiB, so the cap must give all ones.
  SaveDevice::SetFreeSpaceOverride(5ull << 30);
  EXPECT_EQ(device->GetFreeSpace(), 0xFFFFFFFFu);
  SaveDevice::SetFreeSpaceOverride(1234);
  EXPECT_EQ(device->GetFreeSpace(), 1234u);
  // The override is static and would otherwise carry over into later tests.
  SaveDevice::SetFreeSpaceOverride(std::nullopt);
}

}  // namespace
