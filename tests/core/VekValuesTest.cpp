#include "core/VekValues.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "core/VekReplayReport.h"
#include "core/VekStateFolder.h"
#include "core/VuvWarning.h"
#include "support/TempFolder.h"

namespace {

class CoreValues : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mFolder.Valid());
    VekStateFolder::Set(mFolder.Path().c_str());
    VekValues::Reset();
  }
  void TearDown() override {
    VekValues::Reset();
    VekStateFolder::Set(nullptr);
  }

  // The checkpoints of one frame: the state letters of an update and a position.
  static void Frame(int type, int frame, float x) {
    for (char letter : std::string("deabczx")) VekValues::Check(type, letter);
    VekValues::Check(type, frame);
    VekValues::Check(type, x);
  }
  static constexpr int kChecksPerFrame = 9;

  TempFolder mFolder;
};

// A stream that parts from its recording closes for the rest of its cycle: later
// differences of that state add nothing. The next cycle (the next game state) compares again,
// and its own departure is counted and reported too, each naming its file and state.
TEST_F(CoreValues, CompareClosesAtTheFirstMismatchOfACycleAndEveryCycleCounts) {
  for (int cycle = 0; cycle < 2; ++cycle) {
    VekValues::Begin(kValuesWrite, kValuesOff, kValuesOff);
    for (int f = 0; f < 20; ++f) Frame(kValuesFull, f, 0.5f * float(f));
    VekValues::End();
  }

  // The second run parts from the first at frame 12's position in the shell, at frame 3's in
  // the mission.
  VekValues::Reset();
  VekReplayReport::SetState("shell");
  VekValues::Begin(kValuesCompare, kValuesOff, kValuesOff);
  VekValues* full = VekValues::Get(kValuesFull);
  for (int f = 0; f < 12; ++f) Frame(kValuesFull, f, 0.5f * float(f));
  EXPECT_TRUE(full->IsActive());
  EXPECT_EQ(full->MismatchCount(), 0);

  Frame(kValuesFull, 12, 6.25f);
  EXPECT_FALSE(full->IsActive());
  EXPECT_EQ(full->MismatchCount(), 1);
  const int mismatchRecord = 12 * kChecksPerFrame + kChecksPerFrame - 1;  // frame 12's position
  EXPECT_EQ(full->MismatchRecord(), mismatchRecord);
  EXPECT_EQ(std::string(VekTraceLast()), "value check f: first mismatch at record " +
                                             std::to_string(mismatchRecord) + " of " +
                                             mFolder.File("values_f_0.dat") + " (in the shell)\n");

  // Later differences of the same cycle report nothing more.
  for (int f = 13; f < 20; ++f) Frame(kValuesFull, f, -1.0f);
  EXPECT_EQ(full->MismatchCount(), 1);
  VekValues::End();

  VekReplayReport::SetState("mission demo");
  VekValues::Begin(kValuesCompare, kValuesOff, kValuesOff);
  for (int f = 0; f < 3; ++f) Frame(kValuesFull, f, 0.5f * float(f));
  EXPECT_TRUE(full->IsActive());
  Frame(kValuesFull, 3, 99.0f);
  EXPECT_EQ(full->MismatchCount(), 2);
  EXPECT_EQ(full->MismatchRecord(), mismatchRecord) << "the run's first departure";

  const auto& entries = VekReplayReport::Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].kind, VekReplayReport::Kind::kMismatch);
  EXPECT_EQ(entries[0].file, mFolder.File("values_f_0.dat"));
  EXPECT_EQ(entries[0].state, "shell");
  EXPECT_EQ(entries[0].record, mismatchRecord);
  EXPECT_EQ(entries[1].file, mFolder.File("values_f_1.dat"));
  EXPECT_EQ(entries[1].state, "mission demo");
  EXPECT_EQ(entries[1].record, 3 * kChecksPerFrame + kChecksPerFrame - 1);
}

TEST_F(CoreValues, StreamsWriteTheirOwnFiles) {
  VekValues::Begin(kValuesWrite, kValuesWrite, kValuesWrite);
  VekValues::Check(kValuesFull, 'f');
  VekValues::Check(kValuesLow, 'l');
  VekValues::Check(kValuesHigh, 'h');
  VekValues::End();
  for (const char* name : {"values_f_0.dat", "values_l_0.dat", "values_h_0.dat"}) {
    EXPECT_TRUE(std::filesystem::exists(mFolder.File(name))) << name;
  }

  VekValues::Reset();
  VekValues::Begin(kValuesOff, kValuesCompare, kValuesCompare);
  VekValues::Check(kValuesLow, 'l');
  VekValues::Check(kValuesHigh, 'x');
  EXPECT_EQ(VekValues::Get(kValuesLow)->MismatchCount(), 0);
  EXPECT_EQ(VekValues::Get(kValuesHigh)->MismatchCount(), 1);
  EXPECT_FALSE(VekValues::Get(kValuesFull)->IsActive());
}

// A replay reads exactly what its recording wrote, so compare data that runs out was cut
// short: the comparison stops, counts no mismatch, and the report names the file and the
// record where it ran out. A file cut to its first block runs out the same way.
TEST_F(CoreValues, CompareDataRunningOutIsReportedCutShort) {
  VekValues::Begin(kValuesWrite, kValuesOff, kValuesOff);
  Frame(kValuesFull, 0, 1.0f);
  VekValues::End();
  VekValues::Reset();
  VekValues::Begin(kValuesCompare, kValuesOff, kValuesOff);
  Frame(kValuesFull, 0, 1.0f);
  VekValues::Check(kValuesFull, std::numeric_limits<float>::quiet_NaN());  // runs out here
  Frame(kValuesFull, 1, 2.0f);
  VekValues* full = VekValues::Get(kValuesFull);
  EXPECT_FALSE(full->IsActive());
  EXPECT_EQ(full->MismatchCount(), 0);
  ASSERT_EQ(VekReplayReport::Entries().size(), 1u);
  const VekReplayReport::Entry cut = VekReplayReport::Entries()[0];
  EXPECT_EQ(cut.kind, VekReplayReport::Kind::kCut);
  EXPECT_EQ(cut.file, mFolder.File("values_f_0.dat"));
  EXPECT_EQ(cut.record, kChecksPerFrame);
  EXPECT_NE(VekReplayReport::Describe(cut).find("values_f_0.dat ends at record 9"), std::string::npos)
      << VekReplayReport::Describe(cut);

  // Thousands of values over several blocks; the file is cut after its first block.
  VekValues::Reset();
  VekValues::Begin(kValuesWrite, kValuesOff, kValuesOff);
  for (int f = 0; f < 3000; ++f) Frame(kValuesFull, f, float(f) * 0.37f);
  VekValues::End();
  ASSERT_GT(std::filesystem::file_size(mFolder.File("values_f_0.dat")), 2048u);
  std::filesystem::resize_file(mFolder.File("values_f_0.dat"), 2048);
  VekValues::Reset();
  VekValues::Begin(kValuesCompare, kValuesOff, kValuesOff);
  for (int f = 0; f < 3000; ++f) Frame(kValuesFull, f, float(f) * 0.37f);
  EXPECT_EQ(full->MismatchCount(), 0);
  ASSERT_EQ(VekReplayReport::Entries().size(), 1u);
  EXPECT_EQ(VekReplayReport::Entries()[0].kind, VekReplayReport::Kind::kCut);
  EXPECT_GT(VekReplayReport::Entries()[0].record, 0);
  EXPECT_LT(VekReplayReport::Entries()[0].record, 3000 * kChecksPerFrame);
}

// HandleError flushes a write stream before closing it, so everything written survives.
TEST_F(CoreValues, HandleErrorFlushesAndSwitchesOff) {
  VekValues::Begin(kValuesOff, kValuesWrite, kValuesOff);
  for (int i = 0; i < 1000; ++i) VekValues::Check(kValuesLow, i);
  EXPECT_TRUE(VekValues::HandleError(kValuesLow));
  EXPECT_FALSE(VekValues::Get(kValuesLow)->IsActive());
  EXPECT_TRUE(VekValues::HandleError(kValuesLow));  // already off
  EXPECT_FALSE(VekValues::HandleError(3));
  EXPECT_FALSE(VekValues::HandleError(-1));
  EXPECT_EQ(VekValues::Get(3), nullptr);

  VekValues::Reset();
  VekValues::Begin(kValuesOff, kValuesCompare, kValuesOff);
  for (int i = 0; i < 1000; ++i) VekValues::Check(kValuesLow, i);
  EXPECT_TRUE(VekValues::Get(kValuesLow)->IsActive());
  EXPECT_EQ(VekValues::Get(kValuesLow)->MismatchCount(), 0);
  EXPECT_EQ(VekValues::Get(kValuesLow)->RecordCount(), 1000);
}

// Floats compare as floats: a zero of the other sign is equal, a NaN never is. Raw bytes
// compare as bytes.
TEST_F(CoreValues, FloatsCompareByValue) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  VekValues::Begin(kValuesWrite, kValuesWrite, kValuesWrite);
  VekValues::Check(kValuesFull, 0.0f);
  VekValues::Check(kValuesFull, nan);
  VekValues::Check(kValuesLow, 0.0f);
  const float zero = 0.0f;
  VekValues::Check(kValuesHigh, &zero, int(sizeof zero));
  VekValues::End();

  VekValues::Reset();
  VekValues::Begin(kValuesCompare, kValuesCompare, kValuesCompare);
  const float negativeZero = -0.0f;
  VekValues::Check(kValuesFull, negativeZero);
  EXPECT_EQ(VekValues::Get(kValuesFull)->MismatchCount(), 0);
  VekValues::Check(kValuesFull, nan);
  EXPECT_EQ(VekValues::Get(kValuesFull)->MismatchCount(), 1);
  VekValues::Check(kValuesLow, 0.0f);
  EXPECT_EQ(VekValues::Get(kValuesLow)->MismatchCount(), 0);
  VekValues::Check(kValuesHigh, &negativeZero, int(sizeof negativeZero));
  EXPECT_EQ(VekValues::Get(kValuesHigh)->MismatchCount(), 1);
}

// A compare stream without its file is off, and the report names each missing file: a
// replay with nothing to compare is never taken for a success.
TEST_F(CoreValues, MissingFileSwitchesCompareOffAndIsReported) {
  VekValues::Begin(kValuesCompare, kValuesCompare, kValuesCompare);
  for (int t = 0; t < VekValues::kTypeCount; ++t) EXPECT_FALSE(VekValues::Get(t)->IsActive());
  VekValues::Check(kValuesFull, 1);
  EXPECT_EQ(VekValues::Get(kValuesFull)->RecordCount(), 0);
  const auto& entries = VekReplayReport::Entries();
  ASSERT_EQ(entries.size(), 3u);
  for (const VekReplayReport::Entry& entry : entries) {
    EXPECT_EQ(entry.kind, VekReplayReport::Kind::kMissing);
  }
  EXPECT_EQ(entries[0].file, mFolder.File("values_f_0.dat"));
  EXPECT_NE(VekReplayReport::Describe(entries[0]).find("values_f_0.dat is missing"), std::string::npos);
  // Writing never reports.
  VekValues::End();
  VekValues::Reset();
  VekValues::Begin(kValuesWrite, kValuesOff, kValuesOff);
  EXPECT_TRUE(VekReplayReport::Entries().empty());
}

// A suspended stream neither records nor compares until every suspension is resumed; the other
// streams go on.
TEST_F(CoreValues, ASuspendedStreamRecordsAndComparesNothing) {
  VekValues::Begin(kValuesWrite, kValuesWrite, kValuesOff);
  VekValues::Get(kValuesLow)->Suspend();
  VekValues::Get(kValuesLow)->Suspend();
  Frame(kValuesLow, 1, 1.0f);
  Frame(kValuesFull, 1, 1.0f);
  VekValues::Get(kValuesLow)->Resume();
  Frame(kValuesLow, 2, 2.0f);
  EXPECT_EQ(VekValues::Get(kValuesLow)->RecordCount(), 0);
  VekValues::Get(kValuesLow)->Resume();
  VekValues::Get(kValuesLow)->Resume();  // one more than suspended: no effect
  EXPECT_EQ(VekValues::Get(kValuesLow)->SuspendCount(), 0);
  Frame(kValuesLow, 3, 3.0f);
  EXPECT_EQ(VekValues::Get(kValuesLow)->RecordCount(), kChecksPerFrame);
  EXPECT_EQ(VekValues::Get(kValuesFull)->RecordCount(), kChecksPerFrame);
  VekValues::End();

  // Compared: what a suspended stream is given differs from the recording and goes unseen.
  VekValues::Reset();
  VekValues::Begin(kValuesOff, kValuesCompare, kValuesOff);
  VekValues::Get(kValuesLow)->Suspend();
  Frame(kValuesLow, 99, 99.0f);
  VekValues::Get(kValuesLow)->Resume();
  Frame(kValuesLow, 3, 3.0f);
  EXPECT_EQ(VekValues::Get(kValuesLow)->MismatchCount(), 0);
  EXPECT_EQ(VekValues::Get(kValuesLow)->RecordCount(), kChecksPerFrame);
  VekValues::End();
}

}  // namespace
