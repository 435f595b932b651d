/*
 * Tests how pads are found, kept across scans, and calibrated from a file. Init scans the attached
 * devices and fills the connected list; LoadConfig reads fixed-size records into m_Config and
 * applies those whose key matches a connected pad; SaveConfig writes one record for each connected
 * pad. The manager's state is static, so the tests reach it directly, and a pad has to be attached
 * and scanned before a load can calibrate it. Files are built and inspected as raw bytes, which
 * checks the layout apart from the code that writes it.
 */
#include "port/BXGamePadManager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/PlatformPads.h"
#include "port/BXGamePad.h"
#include "tests/port/InputFixture.h"
#include "port/detail/GamePadConfigLayout.h"
#include "support/LogCapture.h"

namespace {

using Key = BXGamePadManager::GamePadKey;
using Config = BXGamePadManager::GamePadConfig;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folder first, since opening a stream does not. The temporary stream is closed
// at the end of its statement, so the bytes are on file when the function returns.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A record whose calibration words are base + slot, base + 100 + slot, base + 200 + slot.
Config MakeConfig(const Key& key, int32_t base) {
  // Each word tells its table and slot: with base 1000, max[30] is 1000 + 200 + 30 = 1230. Slots
  // stay below 100, so the three tables cannot overlap, and a word read from the wrong place
  // shows.
  Config config;
  config.key = key;
  for (int i = 0; i < BXGamePad::kCalibratedAxes; ++i) {
    config.min[i] = base + i;
    config.center[i] = base + 100 + i;
    config.max[i] = base + 200 + i;
  }
  return config;
}

void Append(std::vector<uint8_t>* file, const Config& config) {
  uint8_t image[gamepad_layout::kRecordSize];
  gamepad_layout::WriteRecord(config, image);
  file->insert(file->end(), image, image + sizeof image);
}

// The file's words, read independently: most significant byte first.
uint32_t WordAt(const std::vector<uint8_t>& file, size_t offset) {
  // The bytes are widened to unsigned before the shift, as a high byte moved up by 24 would not
  // fit a signed int. The offset needs four bytes after it in the file.
  return uint32_t(file[offset]) << 24 | uint32_t(file[offset + 1]) << 16 |
         uint32_t(file[offset + 2]) << 8 | file[offset + 3];
}

class GamePadManagerTest : public InputFixture {
 protected:
  std::string SaveFile() const { return mHome.Path() + "/Korvalen/gamepads.cfg"; }
  // The index must be below m_deviceCount, which is why the tests assert the count before they use
  // it.
  static BXGamePad& Connected(int i) { return *BXGamePadManager::m_ConnectedGamePads[i]; }
  static Key KeyOf(int i) { return BXGamePadManager::KeyOf(Connected(i)); }
};

TEST_F(GamePadManagerTest, AtMostFourPadsAreConnectedInScanOrder) {
  const char* names[] = {"Pad A", "Pad B", "Pad C", "Pad D", "Pad E"};
  for (uint16_t i = 0; i < 5; ++i) Attach(names[i], static_cast<uint16_t>(0x100 + i));
  BXGamePadManager::Init();
  ASSERT_EQ(BXGamePadManager::m_deviceCount, 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Connected(i).Device()->Name(), names[i]);
    EXPECT_EQ(KeyOf(i).productID, 0x100u + i);
    EXPECT_EQ(KeyOf(i).manufacturerID, 0x1234u);
    EXPECT_TRUE(Connected(i).m_Present);
  }
  EXPECT_EQ(BXGamePadManager::m_GamePads.size(), 4u);  // the fifth was never looked at
}

TEST_F(GamePadManagerTest, ARescanKeepsPadsAndSetsUpOnlyNewOnes) {
  const int first = Attach("Pad A", 0x100, 2, 1, 4, /*rumble=*/true);
  BXGamePadManager::Init();
  BXGamePad* pad = &Connected(0);
  const PlatformPad* device = pad->Device();
  EXPECT_FALSE(pad->m_Calibrated);
  EXPECT_EQ(pad->m_CalibMin[0], 50);  // the default calibration of the axes it has
  EXPECT_EQ(pad->m_CalibCenter[1], 127);
  EXPECT_EQ(pad->m_CalibMax[1], 205);
  EXPECT_EQ(pad->m_CalibMax[2], 0);
  EXPECT_EQ(pad->m_Values[BXGamePad::kFirstHatSlot], BXGamePad::kHatCentred);
  // Differs from the default centre of 127, so a later scan that set the calibration up again
  // would be noticed.
  pad->m_CalibCenter[0] = 140;
  pad->m_Calibrated = true;

  Attach("Pad B", 0x200);
  BXGamePadManager::Init();
  ASSERT_EQ(BXGamePadManager::m_deviceCount, 2u);
  EXPECT_EQ(&Connected(0), pad);
  EXPECT_EQ(pad->Device(), device);  // seen again: not set up again
  EXPECT_TRUE(pad->HasVibration());
  EXPECT_EQ(pad->m_CalibCenter[0], 140);
  const PlatformPad* newDevice = Connected(1).Device();
  ASSERT_NE(newDevice, nullptr);
  BXGamePadManager::Init();
  EXPECT_EQ(Connected(1).Device(), newDevice);  // set up once

  // The pad object outlives its device: it leaves the connected list but stays allocated, so the
  // pointer taken at the start remains usable and the calibration is still there when the device
  // returns.
  Detach(first);  // gone at the next scan, back at the one after
  BXGamePadManager::Init();
  ASSERT_EQ(BXGamePadManager::m_deviceCount, 1u);
  EXPECT_FALSE(pad->m_Present);
  Attach("Pad A", 0x100, 2, 1, 4, /*rumble=*/true);
  BXGamePadManager::Init();
  ASSERT_EQ(BXGamePadManager::m_deviceCount, 2u);
  // The same object as before, now second in the list because Pad B was already attached when this
  // device came back.
  EXPECT_EQ(&Connected(1), pad);
  EXPECT_TRUE(pad->m_Present);
  EXPECT_TRUE(pad->m_Calibrated);
  EXPECT_EQ(pad->m_CalibCenter[0], 140);  // kept, not reset to the default
  EXPECT_TRUE(pad->HasVibration());       // force feedback set up anew on the new device
}

TEST_F(GamePadManagerTest, LoadReadsWholeRecordsAndCalibratesMatchingPads) {
  Attach("Pad A", 0x100);
  BXGamePadManager::Init();
  const Key mine = KeyOf(0);
  const Key other = {0xCAFE, 1, 2, 3};
  std::vector<uint8_t> file;
  Append(&file, MakeConfig(other, 1000));
  Append(&file, MakeConfig(mine, -500));
  // Two records of 388 bytes make 776, and filling up to 1000 leaves the 224 bytes that the log
  // message names.
  file.resize(1000, 0x5A);  // 224 bytes of a record cut short
  WriteFile(SaveFile(), file);

  LogCapture log;
  BXGamePadManager::LoadConfig("gamepads.cfg");
  EXPECT_TRUE(log.Contains("the last 224 bytes are no whole calibration record"));
  // The record of the pad that is not connected is kept too; it just calibrates nothing for now.
  ASSERT_EQ(BXGamePadManager::m_Config.size(), 2u);
  EXPECT_EQ(BXGamePadManager::m_Config.at(other).max[30], 1230);
  const BXGamePad& pad = Connected(0);
  EXPECT_TRUE(pad.m_Calibrated);
  EXPECT_EQ(pad.m_CalibMin[0], -500);
  // The slots check the arithmetic of MakeConfig at base -500: -500 + 100 + 5 = -395 for the
  // centre and -500 + 200 + 30 = -270 for the maximum.
  EXPECT_EQ(pad.m_CalibCenter[5], -395);
  EXPECT_EQ(pad.m_CalibMax[30], -270);
}

TEST_F(GamePadManagerTest, ALaterRecordOfTheSameKeyWins) {
  Attach("Pad A", 0x100);
  BXGamePadManager::Init();
  std::vector<uint8_t> file;
  Append(&file, MakeConfig(KeyOf(0), 10));
  Append(&file, MakeConfig(KeyOf(0), 20));
  WriteFile(SaveFile(), file);
  BXGamePadManager::LoadConfig("gamepads.cfg");
  ASSERT_EQ(BXGamePadManager::m_Config.size(), 1u);
  EXPECT_EQ(BXGamePadManager::m_Config.at(KeyOf(0)).min[0], 20);
  // The second record has base 20, so slot 3 of the maximum is 20 + 200 + 3 = 223. Both the stored
  // record and the pad must show it.
  EXPECT_EQ(Connected(0).m_CalibMin[0], 20);
  EXPECT_EQ(Connected(0).m_CalibMax[3], 223);
}

TEST_F(GamePadManagerTest, AMissingFileLoadsNothingAndTheDataFolderCopyIsTheFallback) {
  Attach("Pad A", 0x100);
  BXGamePadManager::Init();
  TempFolder data;
  // The fallback copy is looked up in the working directory, so the test moves into an empty
  // folder, where the first load finds no file in either place.
  ScopedWorkingDirectory cwd(data.Path());
  BXGamePadManager::LoadConfig("gamepads.cfg");
  EXPECT_TRUE(BXGamePadManager::m_Config.empty());
  EXPECT_FALSE(Connected(0).m_Calibrated);

  std::vector<uint8_t> shipped;
  Append(&shipped, MakeConfig(KeyOf(0), 7));
  WriteFile(data.Path() + "/gamepads.cfg", shipped);
  BXGamePadManager::LoadConfig("gamepads.cfg");
  EXPECT_EQ(Connected(0).m_CalibMin[0], 7);

  std::vector<uint8_t> saved;  // the save folder's file comes first
  Append(&saved, MakeConfig(KeyOf(0), 9));
  WriteFile(SaveFile(), saved);
  BXGamePadManager::LoadConfig("gamepads.cfg");
  // The pad was already calibrated with 7, so this also shows that a later load replaces an
  // earlier calibration.
  EXPECT_EQ(Connected(0).m_CalibMin[0], 9);
}

TEST_F(GamePadManagerTest, SaveWritesOneBigEndianRecordPerConnectedPad) {
  Attach("Pad A", 0x100);
  Attach("Pad B", 0x200);
  BXGamePadManager::Init();
  ASSERT_EQ(BXGamePadManager::m_deviceCount, 2u);
  // An entry in m_Config without a pad. The file size of 776, two records of 388, proves that it
  // is not written.
  BXGamePadManager::m_Config[{1, 2, 3, 4}] = MakeConfig({1, 2, 3, 4}, 0);  // not connected
  for (int p = 0; p < 2; ++p) {
    BXGamePad& pad = Connected(p);
    for (int i = 0; i < BXGamePad::kCalibratedAxes; ++i) {
      // The values are chosen to need all four bytes: negative ones beyond 16 bits, a centre whose
      // bytes all differ, and a maximum near the top of the range that still does not overflow
      // with the slot added.
      pad.m_CalibMin[i] = -70000 * (p + 1) - i;
      pad.m_CalibCenter[i] = 0x01020304 + i;
      pad.m_CalibMax[i] = 0x7FFFFF00 + i;
    }
  }
  BXGamePadManager::SaveConfig("gamepads.cfg");

  const std::vector<uint8_t> file = ReadFile(SaveFile());
  ASSERT_EQ(file.size(), 776u);
  for (int p = 0; p < 2; ++p) {
    const size_t base = 388u * p;
    const Key key = KeyOf(p);
    EXPECT_EQ(WordAt(file, base + 0), key.locationID);
    EXPECT_EQ(WordAt(file, base + 4), key.manufacturerID);
    EXPECT_EQ(WordAt(file, base + 8), key.productID);
    EXPECT_EQ(WordAt(file, base + 12), key.version);
    // The key takes 16 bytes and each table 31 words, or 124 bytes, so the tables start at 16, 140
    // and 264 and the record ends at 388.
    for (int i = 0; i < BXGamePad::kCalibratedAxes; ++i) {
      EXPECT_EQ(static_cast<int32_t>(WordAt(file, base + 16 + 4 * i)), -70000 * (p + 1) - i);
      EXPECT_EQ(WordAt(file, base + 140 + 4 * i), 0x01020304u + i);
      EXPECT_EQ(WordAt(file, base + 264 + 4 * i), 0x7FFFFF00u + i);
    }
  }
  EXPECT_EQ(file[140], 0x01);  // most significant byte first
  EXPECT_EQ(file[143], 0x04);
  // Saving also updates the entry in memory, not only the file.
  EXPECT_EQ(BXGamePadManager::m_Config.at(KeyOf(1)).center[0], 0x01020304);

  // Read back by a fresh run: the same calibration.
  BXGamePadManager::Close();
  BXGamePadManager::Forget();
  BXGamePadManager::Init();
  BXGamePadManager::LoadConfig("gamepads.cfg");
  EXPECT_TRUE(Connected(1).m_Calibrated);
  // Slot 30 of the second pad: -70000 * 2 - 30.
  EXPECT_EQ(Connected(1).m_CalibMin[30], -140030);
}

TEST_F(GamePadManagerTest, AnInterruptedSaveLeavesTheOldFileWhole) {
  Attach("Pad A", 0x100);
  Attach("Pad B", 0x200);
  BXGamePadManager::Init();
  std::vector<uint8_t> old;
  // A key that belongs to neither attached pad, so the old contents cannot be mistaken for a newly
  // saved record.
  Append(&old, MakeConfig({5, 6, 7, 8}, 3));
  WriteFile(SaveFile(), old);

  // Files may not grow past 500 bytes: the second record cannot be written.
  struct sigaction ignore {}, previous {};
  // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. Once it is
  // ignored, the write fails with an error that SaveConfig can handle.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again without privileges. At 500 bytes one
  // record of 388 fits and two do not.
  small.rlim_cur = 500;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  {
    LogCapture log;
    BXGamePadManager::SaveConfig("gamepads.cfg");
    // Lifted before the signal's old handling returns; the other way round, an oversized write in
    // between could end the test run.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_TRUE(log.Contains("the old file is kept"));
  }
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_EQ(ReadFile(SaveFile()), old);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(SaveFile()).parent_path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);  // no temporary file left behind
}

TEST_F(GamePadManagerTest, AnOversizedFileIsReadOnlyUpToItsLimit) {
  std::vector<uint8_t> file;
  // Runs one past the limit on purpose. Each record gets its own locationID, as equal keys would
  // merge into one entry and hide the excess.
  for (uint32_t i = 0; i <= BXGamePadManager::kMaxConfigRecords; ++i) {
    Append(&file, MakeConfig({i, 0, 0, 0}, 0));
  }
  WriteFile(SaveFile(), file);
  LogCapture log;
  BXGamePadManager::LoadConfig("gamepads.cfg");
  EXPECT_EQ(BXGamePadManager::m_Config.size(),
            static_cast<size_t>(BXGamePadManager::kMaxConfigRecords));
  EXPECT_TRUE(log.Contains("calibration records"));
}

TEST(GamePadConfigLayout, FieldsTileTheRecordInFileOrder) {
  const auto fields = gamepad_layout::Fields();
  size_t next = 0;
  for (const gamepad_layout::Field& field : fields) {
    // Each field must begin where the one before it ended, which rules out gaps and overlaps and
    // fixes the order as well.
    EXPECT_EQ(field.offset, next) << field.name;
    next += 4u * field.count;
  }
  EXPECT_EQ(next, 388u);
  uint8_t image[388];
  Config config = MakeConfig({0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00}, -1);
  gamepad_layout::WriteRecord(config, image);
  EXPECT_EQ(image[0], 0x11);
  EXPECT_EQ(image[15], 0x00);
  EXPECT_EQ(image[16], 0xFF);  // -1, two's complement
  Config back;
  // One byte short of a record is refused, while the whole image is accepted on the next line.
  EXPECT_FALSE(gamepad_layout::ReadRecord(std::span<const uint8_t>(image, 387), &back));
  ASSERT_TRUE(gamepad_layout::ReadRecord(image, &back));
  EXPECT_EQ(back.key, config.key);
  EXPECT_EQ(back.min[0], -1);
  // From base -1: -1 + 200 + 30 = 229.
  EXPECT_EQ(back.max[30], 229);
}

}  // namespace
