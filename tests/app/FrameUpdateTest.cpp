#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/FrameUpdate.h"
#include "core/VekClock.h"
#include "core/VekJournal.h"
#include "core/VekStateFolder.h"
#include "net/game/NetGame.h"
#include "support/TempFolder.h"

namespace {

std::vector<float> gChatTimes;
int gNetUpdates = 0;
void CountNet() { ++gNetUpdates; }
void CountChat(float dt) { gChatTimes.push_back(dt); }

class AppFrameUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    VekClock::Install(&clock);
    netEnabled = netEnabledNext = netInShell = false;
    FrameUpdate::SetHooks(CountNet, CountChat);
    FrameUpdate::Reset();
    FrameUpdate::Create();
    gNetUpdates = 0;
    gChatTimes.clear();
    VekStateFolder::Set(folder.c_str());
    VekJournal::Reset();
  }
  void TearDown() override {
    VekJournal::End();
    VekJournal::Reset();
    VekStateFolder::Set(nullptr);
    FrameUpdate::SetHooks(nullptr, nullptr);
    FrameUpdate::Reset();
    VekClock::Install(nullptr);
  }

  // Runs n frames of 1/60 s (16,667 microseconds, rounded as a real clock would) and
  // returns the frames, 1-based, in which the network update ran.
  std::vector<int> RunAt60(int n) {
    std::vector<int> frames;
    for (int i = 1; i <= n; ++i) {
      clock.Set(start + static_cast<uint64_t>(i) * 1000000 / 60);
      const int before = gNetUpdates;
      FrameUpdate::Update();
      if (gNetUpdates != before) frames.push_back(i);
    }
    return frames;
  }

  const uint64_t start = 5000000;
  VekManualClock clock{start};
  TempFolder temp;
  std::filesystem::path folder{temp.Path()};
};

TEST_F(AppFrameUpdate, PeriodsFollowNetworking) {
  EXPECT_EQ(FrameUpdate::tickFramePeriod, 33333u);
  EXPECT_EQ(FrameUpdate::tickFramePeriodReal, 33333u);
  netEnabled = true;
  FrameUpdate::Create();
  EXPECT_EQ(FrameUpdate::tickFramePeriod, 66666u);
  netInShell = true;  // the shell asks the next session's value
  FrameUpdate::Create();
  EXPECT_EQ(FrameUpdate::tickFramePeriod, 33333u);
}

TEST_F(AppFrameUpdate, FirstCallRunsBothUpdates) {
  FrameUpdate::Update();
  EXPECT_EQ(gNetUpdates, 1);
  EXPECT_EQ(gChatTimes.size(), 1u);
}

TEST_F(AppFrameUpdate, At60FramesPerSecondTheNetworkRunsEverySecondOrThirdFrame) {
  FrameUpdate::Update();  // the first call runs both and sets the previous counts
  const std::vector<int> frames = RunAt60(60);
  ASSERT_FALSE(frames.empty());
  for (size_t i = 1; i < frames.size(); ++i) {
    const int gap = frames[i] - frames[i - 1];
    EXPECT_TRUE(gap == 2 || gap == 3) << "gap " << gap << " at frame " << frames[i];
  }
  // More than 33,333 microseconds must pass: two frames of 1/60 s are 33,333 or 33,334.
  EXPECT_GE(frames.size(), 20u);
  EXPECT_LE(frames.size(), 30u);
  EXPECT_EQ(gChatTimes.size(), frames.size() + 1);
}

// Two readings in the same microsecond are no time at all: neither update runs again, and
// the next real step is measured from the earlier reading.
TEST_F(AppFrameUpdate, EqualReadingsAreAZeroStep) {
  FrameUpdate::Update();
  ASSERT_EQ(gNetUpdates, 1);
  ASSERT_EQ(gChatTimes.size(), 1u);
  FrameUpdate::Update();  // the clock has not moved
  EXPECT_EQ(gNetUpdates, 1);
  EXPECT_EQ(gChatTimes.size(), 1u);
  clock.Advance(40000);
  FrameUpdate::Update();
  EXPECT_EQ(gNetUpdates, 2);
  ASSERT_EQ(gChatTimes.size(), 2u);
  EXPECT_FLOAT_EQ(gChatTimes[1], 0.04f);
}

TEST_F(AppFrameUpdate, PlaybackTakesTheRecordedDecisions) {
  const int cycle = VekJournal::Cycle();
  VekJournal::Begin(kJournalRecord, kJournalOff);
  FrameUpdate::Update();
  const std::vector<int> recordedFrames = RunAt60(40);
  const std::vector<float> recordedChat = gChatTimes;
  VekJournal::End();

  std::filesystem::rename(folder / ("journal_f_" + std::to_string(cycle) + ".dat"),
                          folder / ("journal_f_" + std::to_string(cycle + 1) + ".dat"));
  FrameUpdate::Reset();
  gNetUpdates = 0;
  gChatTimes.clear();
  VekJournal::Begin(kJournalPlayback, kJournalOff);
  // A machine ten times faster: live decisions would almost never run the updates.
  std::vector<int> playedFrames;
  FrameUpdate::Update();
  for (int i = 1; i <= 40; ++i) {
    clock.Advance(1667);
    const int before = gNetUpdates;
    FrameUpdate::Update();
    if (gNetUpdates != before) playedFrames.push_back(i);
  }
  EXPECT_EQ(playedFrames, recordedFrames);
  EXPECT_EQ(gChatTimes, recordedChat);
}

}  // namespace
