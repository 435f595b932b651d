#include "core/VekJournal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/VekClock.h"
#include "core/VekFileZ.h"
#include "core/VekReplayReport.h"
#include "core/VekStateFolder.h"
#include "core/VekTimeBase.h"
#include "core/VekValues.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

class CoreJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mFolder.Valid());
    VekStateFolder::Set(mFolder.Path().c_str());
    VekJournal::Reset();
    VekValues::Reset();
  }
  void TearDown() override {
    VekJournal::Reset();
    VekValues::Reset();
    VekStateFolder::Set(nullptr);
    VekClock::Install(nullptr);
  }

  // A new program run: streams off, cycle numbers back to 0.
  static void NewRun() {
    VekJournal::Reset();
    VekValues::Reset();
  }

  TempFolder mFolder;
};

// The frame loop's pattern: measure the frame on the clock, pass the measurement through
// the journal, advance the time base by it.
std::vector<uint64_t> RunFrames(VekManualClock& clock, const std::vector<uint64_t>& liveSteps,
                                VekTimeBase& time) {
  std::vector<uint64_t> used;
  uint64_t last = VekClock::Now();
  for (uint64_t step : liveSteps) {
    clock.Advance(step);
    uint64_t now = VekClock::Now();
    uint64_t delta = now - last;
    last = now;
    VekJournal::PassThrough(delta);
    time.AdvanceTicks(delta);
    used.push_back(delta);
  }
  return used;
}

TEST_F(CoreJournal, PlaybackRepeatsRecordedFrameTimes) {
  VekManualClock clock(5000);
  VekClock::Install(&clock);
  std::vector<uint64_t> recordedSteps;
  for (int i = 0; i < 300; ++i) recordedSteps.push_back(16000 + (i * 7919) % 5000);

  VekJournal::Begin(kJournalRecord, kJournalOff);
  ASSERT_EQ(VekJournal::Get(kJournalFrame)->Mode(), kJournalRecord);
  VekTimeBase recordedTime;
  std::vector<uint64_t> recorded = RunFrames(clock, recordedSteps, recordedTime);
  EXPECT_EQ(VekJournal::Get(kJournalFrame)->RecordCount(), 300);
  VekJournal::End();
  EXPECT_EQ(VekJournal::Cycle(), 1);
  EXPECT_TRUE(std::filesystem::exists(mFolder.File("journal_f_0.dat")));
  EXPECT_FALSE(std::filesystem::exists(mFolder.File("journal_m_0.dat")));

  // The second run measures other frame times; playback replaces them with the recorded
  // ones, and once the recording runs out the measured times are used again.
  NewRun();
  VekJournal::Begin(kJournalPlayback, kJournalOff);
  ASSERT_EQ(VekJournal::Get(kJournalFrame)->Mode(), kJournalPlayback);
  std::vector<uint64_t> liveSteps(302, 33333);
  VekTimeBase playedTime;
  std::vector<uint64_t> played = RunFrames(clock, liveSteps, playedTime);

  ASSERT_EQ(played.size(), 302u);
  EXPECT_EQ(std::vector<uint64_t>(played.begin(), played.begin() + 300), recorded);
  EXPECT_EQ(played[300], 33333u);
  EXPECT_EQ(played[301], 33333u);
  EXPECT_EQ(playedTime.Counter(), recordedTime.Counter() + 2 * 33333);
  EXPECT_FALSE(VekJournal::Get(kJournalFrame)->IsActive());
  EXPECT_STREQ(VekTraceLast(), "no more data in VekFileZ\n");
  // A replay reads exactly what was recorded: a journal that runs out was cut short, and the
  // replay report names it with the record where it ran out.
  ASSERT_EQ(VekReplayReport::Entries().size(), 1u);
  EXPECT_EQ(VekReplayReport::Entries()[0].kind, VekReplayReport::Kind::kCut);
  EXPECT_EQ(VekReplayReport::Entries()[0].file, mFolder.File("journal_f_0.dat"));
  EXPECT_EQ(VekReplayReport::Entries()[0].record, 300);
}

TEST_F(CoreJournal, StreamsAndCycleNumbersNameTheFiles) {
  VekJournal::Begin(kJournalRecord, kJournalRecord);
  uint32_t seed = 1234;
  VekJournal::Get(kJournalMoves)->RecordLow(&seed, sizeof seed);
  VekJournal::End();
  VekJournal::Begin(kJournalRecord, kJournalOff);
  VekJournal::End();
  for (const char* name : {"journal_f_0.dat", "journal_m_0.dat", "journal_f_1.dat"}) {
    EXPECT_TRUE(std::filesystem::exists(mFolder.File(name))) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(mFolder.File("journal_m_1.dat")));
  EXPECT_EQ(VekJournal::Cycle(), 2);

  // The moves stream plays back on its own.
  NewRun();
  VekJournal::Begin(kJournalOff, kJournalPlayback);
  EXPECT_FALSE(VekJournal::Get(kJournalFrame)->IsActive());
  uint32_t live = 0;
  VekJournal::Get(kJournalMoves)->RecordLow(&live, sizeof live);
  EXPECT_EQ(live, 1234u);
}

TEST_F(CoreJournal, MissingRecordingSwitchesPlaybackOff) {
  VekJournal::Begin(kJournalPlayback, kJournalPlayback);
  EXPECT_FALSE(VekJournal::Get(kJournalFrame)->IsActive());
  EXPECT_FALSE(VekJournal::Get(kJournalMoves)->IsActive());
  uint64_t live = 42;
  VekJournal::PassThrough(live);
  EXPECT_EQ(live, 42u);
  // Both missing files are reported: a replay with nothing to play is no success.
  const auto& entries = VekReplayReport::Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].kind, VekReplayReport::Kind::kMissing);
  EXPECT_EQ(entries[0].file, mFolder.File("journal_f_0.dat"));
  EXPECT_EQ(entries[1].file, mFolder.File("journal_m_0.dat"));
}

TEST_F(CoreJournal, UnknownTypeHasNoStream) {
  EXPECT_EQ(VekJournal::Get(-1), nullptr);
  EXPECT_EQ(VekJournal::Get(2), nullptr);
  EXPECT_NE(VekJournal::Get(kJournalMoves), nullptr);
}

// A recording written before the journal had its format word (its records of another layout:
// the mouse's without the pointer) is refused whole: its stream is off, the replay report names
// it, and nothing of it is read out of step. An empty file is cut short at once.
TEST_F(CoreJournal, ARecordingOfAnotherLayoutIsRefusedWhole) {
  struct Case {
    const char* what;
    std::vector<uint32_t> words;  // the file's payload
    VekReplayReport::Kind kind;
  };
  const Case cases[] = {
      {"an older recording", {16667u, 16667u, 0u, 1u}, VekReplayReport::Kind::kOtherFormat},
      {"another layout's number", {0x00024A4Bu, 16667u}, VekReplayReport::Kind::kOtherFormat},
      {"an empty file", {}, VekReplayReport::Kind::kCut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewRun();
    {
      VekFileZ file;
      ASSERT_TRUE(file.Open(mFolder.File("journal_f_0.dat").c_str(), false));
      for (uint32_t w : c.words) file.WriteData(&w, sizeof w);
      file.Close();
    }
    VekJournal::Begin(kJournalPlayback, kJournalOff);
    EXPECT_FALSE(VekJournal::Get(kJournalFrame)->IsActive());
    uint32_t live = 42;
    VekJournal::PassThrough(live);
    EXPECT_EQ(live, 42u);
    ASSERT_EQ(VekReplayReport::Entries().size(), 1u);
    const VekReplayReport::Entry& entry = VekReplayReport::Entries()[0];
    EXPECT_EQ(entry.kind, c.kind);
    EXPECT_EQ(entry.file, mFolder.File("journal_f_0.dat"));
    VekJournal::End();
  }
  EXPECT_EQ(VekReplayReport::Describe({VekReplayReport::Kind::kOtherFormat, "/s/journal_f_1.dat", "shell", 0}),
            "the recording /s/journal_f_1.dat was written by another build of the program, in another layout: "
            "it is not replayed (in the shell)");
  // A recording of this build starts with the format word, and replays.
  NewRun();
  VekJournal::Begin(kJournalRecord, kJournalOff);
  uint32_t value = 7;
  VekJournal::PassThrough(value);
  VekJournal::End();
  {
    VekFileZ file;
    ASSERT_TRUE(file.Open(mFolder.File("journal_f_0.dat").c_str(), true));
    uint32_t first = 0;
    ASSERT_TRUE(file.ReadData(&first, sizeof first));
    EXPECT_EQ(first, VekJournal::kFormat);
  }
  NewRun();
  VekJournal::Begin(kJournalPlayback, kJournalOff);
  value = 0;
  VekJournal::PassThrough(value);
  EXPECT_EQ(value, 7u);
  EXPECT_TRUE(VekReplayReport::Entries().empty());
}

// A flag is journalled as one byte: a recording whose flag byte is neither 0 nor 1 (here 2, as
// a damaged or hostile file holds) is refused by its file's name, the flag keeps its live value
// and the rest of the recording is not read; the bytes 0 and 1 replay as false and true.
TEST_F(CoreJournal, AFlagByteOtherThanZeroOrOneIsRefusedByName) {
  struct Case {
    uint8_t byte;
    bool live;
    bool replayed;   // the flag after its pass
    bool refused;
  };
  const Case cases[] = {{0, true, false, false}, {1, false, true, false}, {2, false, false, true},
                        {2, true, true, true}, {255, false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.byte));
    NewRun();
    {
      VekFileZ file;
      ASSERT_TRUE(file.Open(mFolder.File("journal_f_0.dat").c_str(), false));
      const uint32_t format = VekJournal::kFormat;
      file.WriteData(&format, sizeof format);
      file.WriteData(&c.byte, 1);
      const uint32_t after = 1234;  // a value recorded after the flag
      file.WriteData(&after, sizeof after);
      file.Close();
    }
    LogCapture log;
    VekJournal::Begin(kJournalPlayback, kJournalOff);
    bool flag = c.live;
    VekJournal::PassThrough(flag);
    EXPECT_EQ(flag, c.replayed);
    uint32_t next = 42;
    VekJournal::PassThrough(next);
    EXPECT_EQ(next, c.refused ? 42u : 1234u);
    if (c.refused) {
      ASSERT_EQ(VekReplayReport::Entries().size(), 1u);
      const VekReplayReport::Entry& entry = VekReplayReport::Entries()[0];
      EXPECT_EQ(entry.kind, VekReplayReport::Kind::kBadFlag);
      EXPECT_EQ(entry.file, mFolder.File("journal_f_0.dat"));
      EXPECT_EQ(entry.record, 0);
      EXPECT_EQ(log.CountOf("journal: " + mFolder.File("journal_f_0.dat") + " holds the byte " +
                            std::to_string(c.byte) + " at record 0 where a flag is 0 or 1"),
                1);
    } else {
      EXPECT_TRUE(VekReplayReport::Entries().empty());
    }
    VekJournal::End();
  }
}

// A number is journalled by its bytes: a recording whose number is not finite (a damaged or
// hostile file) is refused by its file's name, the number keeps its live value and the rest of
// the recording is not read; finite numbers replay as recorded, in both widths.
TEST_F(CoreJournal, ANumberThatIsNotFiniteIsRefusedByName) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float recorded;
    bool wide;  // journalled as a double
    bool refused;
  };
  const Case cases[] = {{0.25f, false, false}, {-3.0f, true, false}, {nan, false, true},
                        {inf, false, true},     {-inf, true, true},   {nan, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.recorded) + (c.wide ? " wide" : ""));
    NewRun();
    {
      VekFileZ file;
      ASSERT_TRUE(file.Open(mFolder.File("journal_f_0.dat").c_str(), false));
      const uint32_t format = VekJournal::kFormat;
      file.WriteData(&format, sizeof format);
      const double wide = c.recorded;
      if (c.wide) {
        file.WriteData(&wide, sizeof wide);
      } else {
        file.WriteData(&c.recorded, sizeof c.recorded);
      }
      const uint32_t after = 1234;  // a value recorded after the number
      file.WriteData(&after, sizeof after);
      file.Close();
    }
    LogCapture log;
    VekJournal::Begin(kJournalPlayback, kJournalOff);
    const double live = 7.5;
    double replayed = live;
    if (c.wide) {
      VekJournal::PassThrough(replayed);
    } else {
      float narrow = float(live);
      VekJournal::PassThrough(narrow);
      replayed = narrow;
    }
    uint32_t next = 42;
    VekJournal::PassThrough(next);
    if (c.refused) {
      EXPECT_EQ(replayed, live);
      EXPECT_EQ(next, 42u);
      ASSERT_EQ(VekReplayReport::Entries().size(), 1u);
      const VekReplayReport::Entry& entry = VekReplayReport::Entries()[0];
      EXPECT_EQ(entry.kind, VekReplayReport::Kind::kBadNumber);
      EXPECT_EQ(entry.file, mFolder.File("journal_f_0.dat"));
      EXPECT_EQ(entry.record, 0);
      EXPECT_EQ(log.CountOf("journal: " + mFolder.File("journal_f_0.dat") +
                            " holds a number at record 0 that is not finite"),
                1);
    } else {
      EXPECT_EQ(replayed, double(c.recorded));
      EXPECT_EQ(next, 1234u);
      EXPECT_TRUE(VekReplayReport::Entries().empty());
    }
    VekJournal::End();
  }
}

// A recording folder that cannot be made (a file stands in its way) leaves the stream off.
TEST_F(CoreJournal, UnwritableFolderSwitchesRecordingOff) {
  std::string blocker = mFolder.File("blocker");
  std::FILE* f = std::fopen(blocker.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  VekStateFolder::Set((blocker + "/Korvalen").c_str());
  LogCapture log;
  VekJournal::Begin(kJournalRecord, kJournalOff);
  EXPECT_FALSE(VekJournal::Get(kJournalFrame)->IsActive());
  EXPECT_TRUE(log.Contains("cannot create the folder"));
}

}  // namespace
