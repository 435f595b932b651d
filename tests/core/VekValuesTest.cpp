#include "core/VekValues.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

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

TEST_F(CoreValues, CompareClosesAtTheFirstMismatchAndCountsItOnce) {
  VekValues::Begin(kValuesWrite, kValuesOff, kValuesOff);
  for (int f = 0; f < 20; ++f) Frame(kValuesFull, f, 0.5f * float(f));
  VekValues::End();

  // The second run parts from the first at frame 12's position.
  VekValues::Reset();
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
  EXPECT_EQ(std::string(VekTraceLast()), "value check f: first mismatch at record " + std::to_string(mismatchRecord) + "\n");

  // Later differences, and later cycles, report nothing more.
  for (int f = 13; f < 20; ++f) Frame(kValuesFull, f, -1.0f);
  VekValues::End();
  VekValues::Begin(kValuesCompare, kValuesOff, kValuesOff);
  Frame(kValuesFull, 0, -1.0f);
  EXPECT_EQ(full->MismatchCount(), 1);
  EXPECT_EQ(full->MismatchRecord(), mismatchRecord);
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

// The recorded run ended earlier: the comparison stops, which is no mismatch.
TEST_F(CoreValues, CompareDataRunningOutIsNoMismatch) {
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

TEST_F(CoreValues, MissingFileSwitchesCompareOff) {
  VekValues::Begin(kValuesCompare, kValuesCompare, kValuesCompare);
  for (int t = 0; t < VekValues::kTypeCount; ++t) EXPECT_FALSE(VekValues::Get(t)->IsActive());
  VekValues::Check(kValuesFull, 1);
  EXPECT_EQ(VekValues::Get(kValuesFull)->RecordCount(), 0);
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
