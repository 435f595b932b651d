/*
 * Checks the game clock: a counter in scaled microseconds, read as ticks by shifting it right. The
 * counter and scale belong to each VekTimeBase, while the tick rate and shift are static and
 * shared by all of them. In the journal tests the order matters: the journal and value streams
 * begin first, then VekJournal_RecordInit handles the shared rate, then VekJournal_Record handles
 * each counter. Playback replaces both with the recorded values, and the value check compares them
 * between runs.
 */
#include "core/VekTimeBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/VekClock.h"
#include "core/VekFileZ.h"
#include "core/VekJournal.h"
#include "core/VekStateFolder.h"
#include "core/VekTime.h"
#include "core/VekValues.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// The numbers follow from a shift of 7: 1,000,000 >> 7 is 7,812 (7,812.5 truncated), 7,812 / 60
// gives 130 whole ticks a frame, and 130 << 7 is 16,640 microseconds.
TEST(CoreTimeBase, RateDerivedFromTheMicrosecondClock) {
  VekTimeBase time;
  EXPECT_EQ(VekTimeBase::TicksPerSecond(), 7812u);
  EXPECT_EQ(VekTimeBase::TickShift(), 7u);
  EXPECT_EQ(VekTimeBase::TicksPerFrame(), 130u);
  EXPECT_EQ(VekTimeBase::SecondsPerTick(), 1.0f / 7812.0f);
  EXPECT_EQ(time.FrameLength(), 16640u);
  EXPECT_EQ(time.Scale(), 1.0f);
  EXPECT_EQ(time.Counter(), 0u);
  EXPECT_EQ(VekTime{}.ticksPerSecond, 1000000u);
}

TEST(CoreTimeBase, AdvanceTicksThroughTheScale) {
  struct Case {
    float scale;
    uint64_t microseconds;
    uint64_t counter;
  };
  // The two large counts show where precision goes. At scale 1 even 2^53 + 1, which a double
  // cannot hold, arrives intact; at 0.5 the count 2^25 + 1 first rounds to 2^25 as a float, and
  // half of that is 2^24.
  const Case cases[] = {
      {1.0f, 1000000, 1000000},
      {0.5f, 1000, 500},
      {0.0f, 1000, 0},
      {2.0f, 3, 6},
      {0.3f, 10, 3},                                                     // 3.0000002 truncated
      {1.0f, (uint64_t(1) << 53) + 1, (uint64_t(1) << 53) + 1},          // exact at scale 1
      {0.5f, (uint64_t(1) << 25) + 1, uint64_t(1) << 24},                // scaled counts go through float
      {-1.0f, 1000, 0},                                                  // a negative scale stops time
      {std::numeric_limits<float>::quiet_NaN(), 1000, 0},
  };
  for (const Case& c : cases) {
    VekTimeBase time;
    time.SetScale(c.scale);
    time.AdvanceTicks(c.microseconds);
    EXPECT_EQ(time.Counter(), c.counter) << "scale " << c.scale << " microseconds " << c.microseconds;
  }
  VekTimeBase time;
  time.AdvanceTicks(1000000);
  EXPECT_EQ(time.Ticks(), 7812u);
  // The counter is 64 past 7,812 << 7, yet the result is 1.0, so seconds are counted from whole
  // ticks.
  EXPECT_FLOAT_EQ(time.Seconds(), 1.0f);
}

TEST(CoreTimeBase, AdvanceTimeInSeconds) {
  struct Case {
    float scale;
    float seconds;
    uint64_t counter;
  };
  // Seconds are converted through the truncated rate, so one second is 64 counts shorter here than
  // through AdvanceTicks. The result keeps parts of a tick: 999,936 / 60 is 16,665.6, stored as
  // 16,665, which is no multiple of 128.
  const Case cases[] = {
      {1.0f, 1.0f, 999936},  // 7,812 << 7, not 1,000,000
      {0.5f, 1.0f, 499968},
      {1.0f, 1.0f / 60.0f, 16665},
      {0.0f, 1.0f, 0},
      {1.0f, -1.0f, 0},  // time never runs backwards
  };
  for (const Case& c : cases) {
    VekTimeBase time;
    time.SetScale(c.scale);
    time.AdvanceTime(c.seconds);
    EXPECT_EQ(time.Counter(), c.counter) << "scale " << c.scale << " seconds " << c.seconds;
  }
}

TEST(CoreTimeBase, FrameLengthFollowsTheScale) {
  VekTimeBase time;
  time.SetScale(0.5f);
  EXPECT_EQ(time.FrameLength(), 65u << 7);
  time.SetScale(0.0f);
  EXPECT_EQ(time.FrameLength(), 0u);
  // Going from 0 back to 1 gives the full length again, so a scale applies to the unscaled frame
  // and not to the previous result.
  time.SetScale(1.0f);
  EXPECT_EQ(time.FrameLength(), 16640u);
}

// The frame code measures each frame on the injected clock and advances the time base by
// the measurement, so tests drive game time exactly.
TEST(CoreTimeBase, AdvancedByTheInjectedClock) {
  // The start value is arbitrary, as only differences between readings reach the time bases.
  VekManualClock clock(123456789);
  VekClock::Install(&clock);
  VekTimeBase game;
  VekTimeBase slow;
  slow.SetScale(0.5f);
  uint64_t last = VekClock::Now();
  for (int frame = 0; frame < 60; ++frame) {
    clock.Advance(16667);
    // Read once a frame, so both time bases advance by the same measurement.
    uint64_t now = VekClock::Now();
    game.AdvanceTicks(now - last);
    slow.AdvanceTicks(now - last);
    last = now;
  }
  // Uninstalled before the local clock goes out of scope, or the global pointer would dangle.
  VekClock::Install(nullptr);
  EXPECT_EQ(game.Counter(), 1000020u);
  EXPECT_EQ(game.Ticks(), 7812u);
  // The lost halves are not carried over: 60 frames give 499,980, not 500,010.
  EXPECT_EQ(slow.Counter(), 60u * 8333u);  // each 8,333.5 truncated
}

class CoreTimeBaseJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mFolder.Valid());
    // Set before any stream begins, so that journals and value files land in the temporary folder.
    VekStateFolder::Set(mFolder.Path().c_str());
    VekJournal::Reset();
    VekValues::Reset();
  }
  void TearDown() override {
    VekJournal::Reset();
    VekValues::Reset();
    VekStateFolder::Set(nullptr);
    // The rate is static, so a rate taken from a played-back journal would otherwise reach later
    // tests that expect 7,812.
    VekTimeBase::ResetRate();
  }

  // A frame journal as a run on another machine would have left it: the journal's format word,
  // rate, shift, counter.
  void WriteJournal(uint64_t ticksPerSecond, uint32_t tickShift, uint64_t counter) {
    VekFileZ file;
    // A failed assertion here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(file.Open(mFolder.File("journal_f_0.dat").c_str(), false));
    const uint32_t format = VekJournal::kFormat;
    file.WriteData(&format, sizeof format);
    file.WriteData(&ticksPerSecond, sizeof ticksPerSecond);
    file.WriteData(&tickShift, sizeof tickShift);
    file.WriteData(&counter, sizeof counter);
    file.Close();
  }

  TempFolder mFolder;
};

TEST_F(CoreTimeBaseJournal, PlaybackTakesTheRecordedRateAndCounter) {
  // A consistent pair other than the default: 15,625 << 6 is exactly 1,000,000, and 15,625 / 60
  // gives 260 ticks a frame.
  WriteJournal(15625, 6, 999999);
  VekJournal::Begin(kJournalPlayback, kJournalOff);
  VekTimeBase::VekJournal_RecordInit();
  EXPECT_EQ(VekTimeBase::TicksPerSecond(), 15625u);
  EXPECT_EQ(VekTimeBase::TickShift(), 6u);
  EXPECT_EQ(VekTimeBase::TicksPerFrame(), 260u);
  EXPECT_EQ(VekTimeBase::SecondsPerTick(), 1.0f / 15625.0f);

  VekTimeBase time;
  // This advance is lost on purpose: playback overwrites the counter instead of adding to it.
  time.AdvanceTicks(5);
  time.VekJournal_Record();
  EXPECT_EQ(time.Counter(), 999999u);
  EXPECT_EQ(time.Ticks(), 999999u >> 6);
}

TEST_F(CoreTimeBaseJournal, ImpossibleRecordedRateIsRefused) {
  struct Case {
    uint64_t ticksPerSecond;
    uint32_t tickShift;
  };
  // A zero rate, a shift as wide as the 64-bit counter, a shift of 32, and a pair whose parts
  // might pass alone but whose product, 2^70, overflows 64 bits.
  const Case cases[] = {{0, 7}, {7812, 64}, {7812, 32}, {uint64_t(1) << 40, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ticksPerSecond) + " << " + std::to_string(c.tickShift));
    VekJournal::Reset();
    WriteJournal(c.ticksPerSecond, c.tickShift, 0);
    VekJournal::Begin(kJournalPlayback, kJournalOff);
    LogCapture log;
    VekTimeBase::VekJournal_RecordInit();
    EXPECT_TRUE(log.Contains("recorded tick rate"));
    // A refusal leaves rate, shift and frame ticks all at their defaults, never a mix of old and
    // recorded values.
    EXPECT_EQ(VekTimeBase::TicksPerSecond(), 7812u);
    EXPECT_EQ(VekTimeBase::TickShift(), 7u);
    EXPECT_EQ(VekTimeBase::TicksPerFrame(), 130u);
  }
}

// Recording writes the rate and the counter; another run that differs in its counter is
// caught by the full value check.
TEST_F(CoreTimeBaseJournal, RecordedCounterIsValueChecked) {
  VekJournal::Begin(kJournalRecord, kJournalOff);
  VekValues::Begin(kValuesWrite, kValuesOff, kValuesOff);
  VekTimeBase::VekJournal_RecordInit();
  VekTimeBase recorded;
  recorded.AdvanceTicks(4000);
  recorded.VekJournal_Record();
  VekJournal::End();
  VekValues::End();

  VekJournal::Reset();
  VekValues::Reset();
  // Only the values are compared, with no journal begun, so the counter stays at 4,001 and differs
  // from the recorded 4,000.
  VekValues::Begin(kValuesCompare, kValuesOff, kValuesOff);
  VekTimeBase::VekJournal_RecordInit();
  VekTimeBase other;
  other.AdvanceTicks(4001);
  other.VekJournal_Record();
  VekValues* full = VekValues::Get(kValuesFull);
  EXPECT_EQ(full->MismatchCount(), 1);
  // Records count from 0, so the counter is record 2.
  EXPECT_EQ(full->MismatchRecord(), 2);  // rate, shift, then the counter

  // With the frame journal played back as well, the counter comes from the recording and
  // the runs agree.
  VekJournal::Reset();
  VekValues::Reset();
  VekJournal::Begin(kJournalPlayback, kJournalOff);
  VekValues::Begin(kValuesCompare, kValuesOff, kValuesOff);
  VekTimeBase::VekJournal_RecordInit();
  VekTimeBase replayed;
  replayed.AdvanceTicks(4001);
  replayed.VekJournal_Record();
  // The counter has to be replaced before it is value checked; checking 4,001 first would count a
  // mismatch.
  EXPECT_EQ(replayed.Counter(), 4000u);
  EXPECT_EQ(full->MismatchCount(), 0);
  // A count of 0 would also result if the compare file were missing, so this shows that the stream
  // was really open.
  EXPECT_TRUE(full->IsActive());
}

}  // namespace
