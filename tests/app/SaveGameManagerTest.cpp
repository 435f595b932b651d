/*
 * Drives SaveGameManager against a temporary save folder and checks both the reported result and
 * the files left on disk. Profile saves and loads have their result as soon as the start call
 * returns, while metagame operations, deletes and the space check advance through Update; in both
 * cases the callback comes from a later Update. The manager, the profiles, the metagame record and
 * the clock are static state shared by the tests, so the fixture resets them before and after each
 * one. Success is read from GetSuccess, not from the return value of the start call.
 */
#include "app/SaveGameManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "SaveTestFolder.h"
#include "app/SaveFsm.h"
#include "app/detail/ProfileLayout.h"
#include "core/VekHash.h"
#include "core/VekUnicode.h"
#include "port/BXWin32.h"
#include "script/callbacks/MetagameCallbacks.h"
#include "support/LogCapture.h"

namespace {

namespace fs = std::filesystem;
using Image = std::array<uint8_t, PlayerProfile::kRecordSize>;

int sDoneCalls = 0;
void Done() { ++sDoneCalls; }

// The fixed clock makes save names predictable, and this second is the part a test may move: 22
// gives a stamp ending in 5e, 23 one ending in 5f.
int sSecond = 22;
void FixedClock(SYSTEMTIME* t) {
  *t = {};
  t->wYear = 2005;
  t->wMonth = 6;
  t->wDay = 7;
  t->wHour = 17;
  t->wMinute = 50;
  t->wSecond = static_cast<uint16_t>(sSecond);
}

// A file as long as a whole save of the type (check word and record); its bytes do not matter
// to the listing.
std::vector<uint8_t> SaveLength(int type) {
  // The 4 is the check word in front of the record. Every type other than a profile gets the
  // metagame length, which fits both .gc and .gcs files.
  return std::vector<uint8_t>(4 + (type == kSaveFileProfile ? PlayerProfile::kRecordSize
                                                            : MetagameCallbacks::kRecordSize));
}

// Profiles are compared through their serialized bytes, so padding in the struct cannot affect the
// result. The array starts uninitialised, so the comparison relies on WriteImage filling all
// kRecordSize bytes.
Image ImageOf(const PlayerProfile::tProfile& p) {
  Image image;
  profile_layout::WriteImage(p, image.data());
  return image;
}

// The folder and log members are built before SetUp and destroyed after TearDown, so the save
// folder is still there when TearDown delivers a late callback.
class AppSaveGameManager : public ::testing::Test {
 protected:
  void SetUp() override {
    SaveGameManager::Init(false);
    SaveGameManager::SetMemoryMode(false);
    PlayerProfile::ResetAllProfiles();
    SaveFile::SetLocalTimeSource(FixedClock);
    sSecond = 22;
    sDoneCalls = 0;
  }
  void TearDown() override {
    SaveGameManager::Update(0.0f);  // deliver any callback still due
    SaveGameManager::Init(false);
    SaveGameManager::SetMemoryMode(false);
    SaveFile::SetLocalTimeSource(nullptr);
    SaveDevice::SetFreeSpaceOverride(std::nullopt);
    MetagameCallbacks::Reset();
    PlayerProfile::ResetAllProfiles();
    PlayerProfile::mCurProfile = -1;
  }
  // Frame updates until the operation's callback came.
  void RunFrames() {
    // Stops at the first callback, or after 20 frames when the operation is waiting for an answer.
    // A test that runs a second operation must set sDoneCalls back to 0 first, or the loop ends
    // without a single update.
    for (int i = 0; i < 20 && sDoneCalls == 0; ++i) SaveGameManager::Update(0.016f);
  }
  int ListCount(int type) {
    // The listing keeps a position between calls, so it has to be rewound before counting; a null
    // name marks its end.
    SaveGameManager::ResetFileList();
    int n = 0;
    while (SaveGameManager::GetNextFileName(type)) ++n;
    return n;
  }
  // Returns the live record, not a copy, so changes made through it are what the next save writes.
  // A freshly initialised profile counts as dirty, which is why a save right after this call does
  // write a file.
  PlayerProfile::tProfile& MakeProfile(int i, const char* name) {
    PlayerProfile::tProfile& p = *PlayerProfile::GetProfile(i);
    p.InitProfile(W(name).data());
    return p;
  }

  SaveTestFolder folder;
  LogCapture log;
};

TEST_F(AppSaveGameManager, ProfileSaveAndLoadRoundTrip) {
  PlayerProfile::tProfile& p = MakeProfile(0, "Ada");
  p.game.progress[3] = 2;
  p.SetUnlockableState(5, true);
  p.pc.screenWidth = 1920;
  p.UpdateProfCRC();  // as every option change ends
  // Taken before the save, because saving clears the dirty byte in the live record.
  const Image saved = ImageOf(p);

  ASSERT_TRUE(SaveGameManager::StartSaveProfile(Done, 0));
  EXPECT_TRUE(SaveGameManager::GetSuccess());
  EXPECT_EQ(p.dirty, 0) << "written: clean";
  EXPECT_EQ(sDoneCalls, 0) << "the callback waits for the next frame";
  // The first update delivers the callback; the second shows that it is not delivered again.
  SaveGameManager::Update(0.016f);
  SaveGameManager::Update(0.016f);
  EXPECT_EQ(sDoneCalls, 1);

  // The file: check word, then the image with the dirty byte at 0.
  std::vector<uint8_t> file = SaveTestFolder::Read(folder.Saves() + "Ada.profile");
  ASSERT_EQ(file.size(), 4 + PlayerProfile::kRecordSize);
  Image clean = saved;
  clean[profile_layout::kDirtyOffset] = 0;
  EXPECT_TRUE(std::equal(clean.begin(), clean.end(), file.begin() + 4));
  uint32_t crc = CalcCRC(file.data() + 4, PlayerProfile::kRecordSize, 0);
  // The check word is stored low byte first. The top byte is widened to unsigned before the shift,
  // since as a promoted int a value of 0x80 or more would be shifted into the sign bit.
  EXPECT_EQ(file[0] | file[1] << 8 | file[2] << 16 | uint32_t(file[3]) << 24, crc);

  // Saving a clean profile writes nothing and succeeds.
  fs::remove(folder.Saves() + "Ada.profile");
  sDoneCalls = 0;
  ASSERT_TRUE(SaveGameManager::StartSaveProfile(Done, 0));
  EXPECT_TRUE(SaveGameManager::GetSuccess());
  EXPECT_FALSE(fs::exists(folder.Saves() + "Ada.profile"));

  // Load into profile 1 only: profile 0 stays as it is.
  p.dirty = 1;
  // The file was removed above and a clean profile is not written, so the dirty flag had to be set
  // by hand to get the file back before the load.
  SaveGameManager::StartSaveProfile(Done, 0);
  PlayerProfile::GetProfile(0)->ResetProfile();
  const Image before0 = ImageOf(*PlayerProfile::GetProfile(0));
  // The two names belong to profiles 0 and 1 in that order, and a null name leaves that profile
  // out of the load.
  ASSERT_TRUE(SaveGameManager::StartLoadProfile(Done, nullptr, W("Ada").data()));
  ASSERT_TRUE(SaveGameManager::GetSuccess());
  EXPECT_EQ(ImageOf(*PlayerProfile::GetProfile(0)), before0);
  PlayerProfile::tProfile& loaded = *PlayerProfile::GetProfile(1);
  EXPECT_EQ(loaded.game.progress[3], 2);
  EXPECT_TRUE(loaded.GetUnlockableState(5));
  EXPECT_EQ(loaded.pc.screenWidth, 1920);
  EXPECT_EQ(loaded.crc, loaded.ComputeCRC()) << "the record is intact";
}

TEST_F(AppSaveGameManager, DamagedProfileFileLeavesTheLiveRecordUnchanged) {
  MakeProfile(0, "Bea");
  ASSERT_TRUE(SaveGameManager::StartSaveProfile(Done, 0));
  const std::string path = folder.Saves() + "Bea.profile";
  const std::vector<uint8_t> good = SaveTestFolder::Read(path);

  // Offsets 0 and 3 are the first and last bytes of the check word; 4 + 100 is byte 100 of the
  // record behind it. Each round starts from the good bytes, so exactly one bit is wrong at a
  // time.
  for (size_t flip : {size_t(0), size_t(3), size_t(4 + 100)}) {  // check word, then data
    std::vector<uint8_t> bad = good;
    bad[flip] ^= 0x40;
    SaveTestFolder::Write(path, bad);
    PlayerProfile::tProfile& live = MakeProfile(0, "Live");
    live.sound.volumeA = 1;
    const Image before = ImageOf(live);
    // The start call returns true even though the load fails. The check word has to be compared
    // before anything is copied into the live record, or the image check below would see a change.
    ASSERT_TRUE(SaveGameManager::StartLoadProfile(Done, W("Bea").data(), nullptr));
    EXPECT_FALSE(SaveGameManager::GetSuccess()) << flip;
    EXPECT_EQ(ImageOf(*PlayerProfile::GetProfile(0)), before) << flip;
  }
}

TEST_F(AppSaveGameManager, MemoryOnlyModeWritesNothing) {
  SaveGameManager::SetMemoryMode(true);
  EXPECT_TRUE(SaveGameManager::InMemoryMode());
  MakeProfile(0, "Mem");
  ASSERT_TRUE(SaveGameManager::StartSaveProfile(Done, 0));
  // Saving in memory mode reports success without touching the disk, so the dirty flag is the sign
  // that the data has not been stored.
  EXPECT_TRUE(SaveGameManager::GetSuccess());
  EXPECT_FALSE(fs::exists(folder.Saves() + "Mem.profile"));
  EXPECT_EQ(PlayerProfile::GetProfile(0)->dirty, 1) << "still unsaved";
  EXPECT_TRUE(SaveGameManager::CheckIfOkToExitMemoryMode());

  // The requested memory mode is switched off first, so that the mode seen below comes from the
  // missing device alone. That one cannot be left, unlike the requested one.
  SaveGameManager::SetMemoryMode(false);
  SaveGameManager::Init(true);  // no save device at all
  EXPECT_TRUE(SaveGameManager::InMemoryMode());
  EXPECT_FALSE(SaveGameManager::CheckIfOkToExitMemoryMode());
}

TEST_F(AppSaveGameManager, UniqueNamesBelow1000) {
  fs::create_directories(folder.Saves());
  for (const char* name : {"Save1.gc", "Save2.gc", "Save998.gc", "Save999.gc"}) {
    // The files need their full length: shorter ones are not listed and would not occupy their
    // names.
    SaveTestFolder::Write(folder.Saves() + name, SaveLength(kSaveFileMetagame));
  }
  SaveTestFolder::Write(folder.Saves() + "Save3.profile", SaveLength(kSaveFileProfile));
  SaveGameManager::ResetFileList();
  uint16_t name[SaveFile::kNameUnits];
  auto setTemplate = [&](const char* text) { VekUnicode::ustrncnv(name, text, SaveFile::kNameUnits - 1); };

  setTemplate("Save%d");
  // Numbers 1 and 2 are taken, so 3 is the first free one. Save3.profile does not block it,
  // because names are unique per save type.
  EXPECT_EQ(SaveGameManager::GetUniqueFilename(name, kSaveFileMetagame, 1), 3);
  EXPECT_EQ(Narrow(name), "Save3");

  setTemplate("Save%d");
  // 998 and 999 are both taken and the search stops below 1000, so 1000 is returned to mean that
  // nothing was found.
  EXPECT_EQ(SaveGameManager::GetUniqueFilename(name, kSaveFileMetagame, 998), 1000);
  EXPECT_EQ(Narrow(name), "Save%d") << "no free number: the template stays";

  setTemplate("Save%s");  // a pattern from a script that would read a missing argument
  EXPECT_EQ(SaveGameManager::GetUniqueFilename(name, kSaveFileMetagame, 1), 1000);
  EXPECT_EQ(Narrow(name), "Save%s");

  EXPECT_FALSE(SaveGameManager::IsUniqueFilename(W("Save2").data(), kSaveFileMetagame));
  EXPECT_TRUE(SaveGameManager::IsUniqueFilename(W("Save2").data(), kSaveFileProfile));
}

TEST_F(AppSaveGameManager, DiskFullAsksThenFails) {
  SaveDevice::SetFreeSpaceOverride(100);
  // 5000 bytes are asked for and 100 are free. With the quiet option off, this leads to a question
  // instead of an immediate failure.
  SaveGameManager::StartPreOp(Done, false, 5000, 1, W("slot").data(), false, false, false);
  RunFrames();
  EXPECT_EQ(sDoneCalls, 0) << "waiting for the player";
  EXPECT_EQ(std::string(SaveGameManager::GetSaveFsm().GetMessageKey()), "ifs.loadsave_pc.save06");
  SaveGameManager::Input_Accept(0);
  RunFrames();
  EXPECT_EQ(sDoneCalls, 1);
  EXPECT_FALSE(SaveGameManager::GetSuccess());
}

TEST_F(AppSaveGameManager, MetagameSaveListLoadDelete) {
  MakeProfile(0, "Bob");
  auto* record = static_cast<uint8_t*>(MetagameCallbacks::GetCurrentMetagameData());
  const unsigned size = MetagameCallbacks::GetCurrentMetagameSize();
  // The pattern wraps at 256, for example i = 37 gives 259, stored as 3. Since 7 is odd, 256
  // neighbouring bytes all differ, so shifted or cut data would show up.
  for (unsigned i = 0; i < size; ++i) record[i] = uint8_t(i * 7);

  // The null name says there is no earlier save to replace. The new name is the profile name
  // followed by the time stamp.
  SaveGameManager::StartSaveMetagame(Done, nullptr, kSaveFileMetagame);
  RunFrames();
  ASSERT_TRUE(SaveGameManager::GetSuccess());
  EXPECT_TRUE(fs::exists(folder.Saves() + "Bob0bbd855e.gc"));
  // Copied after the save, so that it includes anything the save itself put into the record.
  const std::vector<uint8_t> original(record, record + size);  // as saved
  EXPECT_EQ(Narrow(MetagameCallbacks::GetLastMetagameFilename()), "Bob0bbd855e");

  SaveGameManager::ResetFileList();
  const uint16_t* listed = SaveGameManager::GetNextFileName(kSaveFileMetagame);
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(Narrow(listed), "Bob0bbd855e");
  EXPECT_EQ(SaveGameManager::GetNextFileName(kSaveFileMetagame), nullptr);

  // Saving again a second later writes the new file, then deletes the old one.
  sSecond = 23;
  sDoneCalls = 0;
  SaveGameManager::StartSaveMetagame(Done, W("Bob0bbd855e").data(), kSaveFileMetagame);
  RunFrames();
  ASSERT_TRUE(SaveGameManager::GetSuccess());
  EXPECT_FALSE(fs::exists(folder.Saves() + "Bob0bbd855e.gc"));
  EXPECT_TRUE(fs::exists(folder.Saves() + "Bob0bbd855f.gc"));

  // Within the same second the new name is the old one: nothing is deleted.
  sDoneCalls = 0;
  // Here the old name equals the one just written, so deleting the old save would remove the new
  // one.
  SaveGameManager::StartSaveMetagame(Done, W("Bob0bbd855f").data(), kSaveFileMetagame);
  RunFrames();
  ASSERT_TRUE(SaveGameManager::GetSuccess());
  EXPECT_TRUE(fs::exists(folder.Saves() + "Bob0bbd855f.gc"));

  // Overwrites the record so that a load which copies nothing cannot pass the comparison below.
  std::fill(record, record + size, uint8_t(0xEE));
  sDoneCalls = 0;
  SaveGameManager::StartLoadMetagame(Done, W("Bob0bbd855f").data(), kSaveFileMetagame);
  RunFrames();
  ASSERT_TRUE(SaveGameManager::GetSuccess());
  EXPECT_EQ(std::vector<uint8_t>(record, record + size), original);

  sDoneCalls = 0;
  SaveGameManager::StartDeleteMetagame(Done, W("Bob0bbd855f").data(), kSaveFileMetagame);
  RunFrames();
  ASSERT_TRUE(SaveGameManager::GetSuccess());
  EXPECT_EQ(ListCount(kSaveFileMetagame), 0);
}

TEST_F(AppSaveGameManager, FailedMetagameWriteKeepsTheOldSave) {
  fs::create_directories(folder.Saves());
  SaveTestFolder::Write(folder.Saves() + "Old.gc", {1, 2, 3});
  MakeProfile(0, "a/b");  // the new name cannot become a file name
  SaveGameManager::StartSaveMetagame(Done, W("Old").data(), kSaveFileMetagame);
  for (int i = 0; i < 5; ++i) SaveGameManager::Update(0.016f);
  EXPECT_EQ(std::string(SaveGameManager::GetSaveFsm().GetMessageKey()), "ifs.loadsave_pc.save16");
  // Answer 2 declines the retry, which ends the operation as failed. The old file is deleted only
  // after a successful write, so it must still be there.
  SaveGameManager::Input_Accept(2);
  RunFrames();
  EXPECT_FALSE(SaveGameManager::GetSuccess());
  EXPECT_TRUE(fs::exists(folder.Saves() + "Old.gc")) << "the old save survives a failed write";
}

TEST_F(AppSaveGameManager, ListsAtMost200Files) {
  fs::create_directories(folder.Saves());
  for (int i = 0; i < 201; ++i) {
    // Full-length files are needed here too; otherwise the length check, not the limit of 200,
    // would decide the count.
    SaveTestFolder::Write(folder.Saves() + "m" + std::to_string(i) + ".gc", SaveLength(kSaveFileMetagame));
  }
  EXPECT_EQ(ListCount(kSaveFileMetagame), 200);
}

// The lists the shell shows (the login list, the conquest saves) offer only files long enough
// to be a whole save of their type: an empty or cut file an older build left is passed over,
// said once, and does not keep its name from a new save, which replaces it whole.
TEST_F(AppSaveGameManager, AFileTooShortForItsSaveIsNotOfferedAndANewSaveReplacesIt) {
  fs::create_directories(folder.Saves());
  const size_t profile = SaveLength(kSaveFileProfile).size(), metagame = SaveLength(kSaveFileMetagame).size();
  struct Case {
    const char* name;
    int type;
    size_t bytes;
    bool offered;
  } cases[] = {
      {"Empty", kSaveFileProfile, 0, false},
      {"Cut", kSaveFileProfile, profile - 1, false},
      {"Whole", kSaveFileProfile, profile, true},
      {"Longer", kSaveFileProfile, profile + 8, true},  // loads its record, as it always did
      {"EmptyGame", kSaveFileMetagame, 0, false},
      {"CutGame", kSaveFileMetagameS, 4 + 100, false},
      {"WholeGame", kSaveFileMetagameS, metagame, true},
      {"Plain", kSaveFileNone, 0, true},  // no record to measure
  };
  for (const Case& c : cases) {
    // A save without a type has no extension, so the dot is left out as well.
    std::string file = std::string(c.name) + (c.type ? "." : "") + SaveFile::kSFTPrefix[c.type];
    SaveTestFolder::Write(folder.Saves() + file, std::vector<uint8_t>(c.bytes, 0x5A));
  }
  for (int pass = 0; pass < 2; ++pass) {  // the shell lists the folder again and again
    for (const Case& c : cases) {
      SaveGameManager::ResetFileList();
      bool listed = false;
      while (const uint16_t* name = SaveGameManager::GetNextFileName(c.type)) listed |= Narrow(name) == c.name;
      EXPECT_EQ(listed, c.offered) << c.name;
      // A file that is not offered also does not reserve its name, so the two answers are always
      // opposite here.
      EXPECT_EQ(SaveGameManager::IsUniqueFilename(W(c.name).data(), c.type), !c.offered) << c.name;
    }
  }
  // The file was passed over in many listings across both passes, yet it is logged once. 1116 is
  // the 4-byte check word plus a record of 1112 bytes, which makes the cut file 1115.
  EXPECT_EQ(log.CountOf("save \"Empty.profile\" holds 0 bytes, too few for a whole save (1116): not offered"), 1);
  EXPECT_EQ(log.CountOf("save \"Cut.profile\" holds 1115 bytes"), 1);
  EXPECT_EQ(log.CountOf("save \"CutGame.gcs\" holds 104 bytes"), 1);
  EXPECT_FALSE(log.Contains("Whole"));

  // A profile saved under the empty file's name replaces it whole, and is offered and loads.
  PlayerProfile::tProfile& saved = MakeProfile(0, "Empty");
  saved.sound.volumeA = 3;
  saved.UpdateProfCRC();
  ASSERT_TRUE(SaveGameManager::StartSaveProfile(Done, 0));
  ASSERT_TRUE(SaveGameManager::GetSuccess());
  EXPECT_EQ(SaveTestFolder::Read(folder.Saves() + "Empty.profile").size(), profile);
  EXPECT_FALSE(SaveGameManager::IsUniqueFilename(W("Empty").data(), kSaveFileProfile));
  // Clears the live record, so the volume of 3 checked below can only come from the file.
  PlayerProfile::ResetAllProfiles();
  ASSERT_TRUE(SaveGameManager::StartLoadProfile(Done, W("Empty").data(), nullptr));
  ASSERT_TRUE(SaveGameManager::GetSuccess());
  EXPECT_EQ(PlayerProfile::GetProfile(0)->sound.volumeA, 3);
}

TEST_F(AppSaveGameManager, HostileNamesAreRefused) {
  for (const char* name : {"../x", "a/b"}) {
    MakeProfile(0, name);
    // Starting is accepted even for a name with a path separator; the refusal appears in
    // GetSuccess. Saves and loads show it at once, while the delete below needs frames to reach
    // its result.
    ASSERT_TRUE(SaveGameManager::StartSaveProfile(Done, 0));
    EXPECT_FALSE(SaveGameManager::GetSuccess()) << name;
    ASSERT_TRUE(SaveGameManager::StartLoadProfile(Done, W(name).data(), nullptr));
    EXPECT_FALSE(SaveGameManager::GetSuccess()) << name;
    sDoneCalls = 0;
    SaveGameManager::StartDeleteProfile(Done, W(name).data());
    RunFrames();
    EXPECT_FALSE(SaveGameManager::GetSuccess()) << name;
  }
  // These are the places the names would lead to if used as paths: "../x" one level above the save
  // folder, and "a/b" in a subfolder named a.
  EXPECT_FALSE(fs::exists(folder.Root() + "x.profile"));
  EXPECT_FALSE(fs::exists(folder.Saves() + "a"));
  EXPECT_TRUE(log.Contains("refused"));
}

}  // namespace
