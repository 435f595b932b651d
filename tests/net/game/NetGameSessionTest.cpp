// A session's life cycle as the journal sees it: the value checkpoints of Create and Reset in
// their order, and the start values that pass through the frame journal so that a replay
// starts from the recorded ones.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/VekJournal.h"
#include "core/VekStateFolder.h"
#include "core/VekTimeBase.h"
#include "core/VekValues.h"
#include "net/game/NetGame.h"
#include "net/transport/NetSetup.h"
#include "support/RecordFile.h"
#include "support/TempFolder.h"

namespace {

class NetGameSession : public ::testing::Test {
 protected:
  void SetUp() override {
    VekStateFolder::Set(temp.Path().c_str());
    VekJournal::Reset();
    VekValues::Reset();
    NetGame::Reset();
  }
  void TearDown() override {
    NetGame::Reset();
    journalMode = 0;
    netNumBots = 16;
    VekJournal::Reset();
    VekValues::Reset();
    VekStateFolder::Set(nullptr);
  }
  TempFolder temp;
};

TEST_F(NetGameSession, CreateAndResetLeaveTheirCheckpointsInOrder) {
  journalMode = 1;
  netInShell = false;
  netNumBots = 12;
  const int cycle = VekJournal::Cycle();
  NetGame::Create(true);
  NetGame::Update();
  NetGame::Reset();
  const std::string values = ReadRecordFile(temp.File("values_f_" + std::to_string(cycle) + ".dat"));
  // 'E', the time base's tick rate (8 bytes) and shift (4), the clock's start (8), 'A', the bot
  // count (4), 'C', the team setting (1), 'D', the transport's own start values, 'x', then '$'
  // from the update and 221 (4 bytes) from Reset.
  std::string shown;
  for (char c : values) shown += std::isprint(static_cast<unsigned char>(c)) ? c : '.';
  ASSERT_GE(values.size(), 38u) << shown;
  EXPECT_EQ(values[0], 'E') << shown;
  uint64_t rate = 0;
  uint32_t shift = 0;
  std::memcpy(&rate, values.data() + 1, 8);
  std::memcpy(&shift, values.data() + 9, 4);
  EXPECT_EQ(rate, VekTimeBase::TicksPerSecond());
  EXPECT_EQ(shift, VekTimeBase::TickShift());
  EXPECT_EQ(values[21], 'A') << shown;
  EXPECT_EQ(values[26], 'C') << shown;
  EXPECT_EQ(values[28], 'D') << shown;
  const size_t end = values.size();
  EXPECT_EQ(values[end - 6], 'x') << shown;
  EXPECT_EQ(values[end - 5], '$') << shown;
  uint32_t marker = 0;
  std::memcpy(&marker, values.data() + end - 4, 4);
  EXPECT_EQ(marker, 221u);
  int32_t bots = 0;
  std::memcpy(&bots, values.data() + 22, 4);
  EXPECT_EQ(bots, 12);

  // A replay takes the recorded bot count.
  journalMode = 2;
  netNumBots = 30;
  VekJournal::Reset();
  VekValues::Reset();
  NetGame::Create(true);
  EXPECT_EQ(netNumBots, 12);
  EXPECT_EQ(VekValues::Get(kValuesFull)->MismatchCount(), 0);
  NetGame::Reset();
}

// An automatic session ("/autonet") walks the shell into its first mission and ends there:
// entering a mission ends it (the shell's screens are driven no more), entering the shell keeps
// it.
TEST_F(NetGameSession, AMissionEndsTheAutomaticSessionAndTheShellKeepsIt) {
  for (const bool mission : {false, true}) {
    autoNetEnabled = true;
    std::strcpy(autoNetScript, "client");
    netInShell = !mission;
    NetGame::Create(mission);
    EXPECT_EQ(autoNetEnabled, !mission) << mission;
    EXPECT_STREQ(autoNetScript, mission ? "" : "client") << mission;
    NetGame::Reset();
  }
  autoNetEnabled = false;
  autoNetScript[0] = '\0';
  netScript = 3;
  useProfile = true;
  netInShell = true;
}

}  // namespace
