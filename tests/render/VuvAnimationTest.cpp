/*
 * Builds zaf_ and zaa_ wrappers in memory with ChunkWriter, has ReadAnimationWrappers read them,
 * and checks what lands in the static table of VuvAnimation. A zaf_ wrapper brings a skin, and a
 * zaa_ wrapper brings a clip bank with optional events. Both are filed in a record found by the
 * hash of the wrapper's name, so the tests look up VekHash of that name after reading. Malformed
 * wrappers are judged by the captured log and by what the record still lacks.
 */
#include "render/VuvAnimation.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/anim/AnimChunkWriter.h"
#include "tools/anim/AnimFixtures.h"
#include "tools/chunk/ChunkWriter.h"
#include "core/VekHash.h"
#include "anim/ZephyrAnimBank.h"
#include "anim/ZephyrEventBank.h"
#include "anim/ZephyrSkeletonShared.h"
#include "support/AnimationWrappers.h"
#include "support/LogCapture.h"

namespace {

// A bank of clips "walk" (30 frames) and "run" (10 frames) over a small skin, filed under
// their animation-name keys as every bank is.
std::vector<uint8_t> WalkRunBank(const SkinDesc& skin) {
  BankFile bank;
  const ClipSamples walk = MakeSwingClip("walk", skin, 30);
  // The length differs from walk's, so a frame count of 10 shows that a lookup found this clip and
  // not the other.
  const ClipSamples run = MakeSwingClip("run", skin, 10);
  AddClip(bank, walk);
  AddClip(bank, run);
  return WriteBank(bank);
}

// The record table is static and outlives each test, so it is emptied on both sides: a leftover
// "trooper" would spoil the counts and the checks for null parts.
class VuvAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override { VuvAnimation::ClearTable(); }
  void TearDown() override { VuvAnimation::ClearTable(); }

  const SkinDesc mSkin = MakeTreeSkin(5);
};

TEST_F(VuvAnimationTest, SkinAndBankOfOneNameFillOneRecord) {
  ChunkWriter w;
  WriteZaf(w, "trooper", WriteSkin(mSkin));
  WriteZaa(w, "trooper", WalkRunBank(mSkin), nullptr);
  WriteZaf(w, "walker", WriteSkin(MakeTreeSkin(3)));
  ReadAnimationWrappers(w);

  // Three wrappers give two records, because the skin and the bank named "trooper" share one.
  EXPECT_EQ(VuvAnimation::GetCount(), 2u);
  const VuvAnimation* trooper = VuvAnimation::Find(VekHash("trooper"));
  ASSERT_NE(trooper, nullptr);
  ASSERT_NE(trooper->GetSkeleton(), nullptr);
  EXPECT_EQ(trooper->GetSkeleton()->GetJointCount(), 5);
  ASSERT_NE(trooper->GetBank(), nullptr);
  EXPECT_EQ(trooper->GetBank()->Find(VekTEMPHash("run"))->GetFrameCount(), 10);
  EXPECT_EQ(trooper->GetEventBank(), nullptr);
  const VuvAnimation* walker = VuvAnimation::Find(VekHash("walker"));
  ASSERT_NE(walker, nullptr);
  // Only a skin was written under this name, so the bank half stays null; a record need not be
  // complete.
  EXPECT_EQ(walker->GetBank(), nullptr);

  VuvAnimation::ClearTable();
  EXPECT_EQ(VuvAnimation::Find(VekHash("trooper")), nullptr);
}

TEST_F(VuvAnimationTest, EventsTakeTheirTimeAsAFractionOfTheClip) {
  // Frames are divided by the clip's own length: 15 of walk's 30 gives 0.5, and so does 5 of run's
  // 10. Walk's events are deliberately out of time order.
  const std::vector<ClipEvents> events = {
      {"walk", {{15, "step"}, {0, "start"}, {30, "end"}}},
      {"run", {{5, "step"}}},
  };
  ChunkWriter w;
  WriteZaa(w, "trooper", WalkRunBank(mSkin), &events);
  ReadAnimationWrappers(w);

  const ZephyrEventBank* bank = VuvAnimation::Find(VekHash("trooper"))->GetEventBank();
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->GetUsed(), 2);
  const ZephyrEventList* walk = bank->Find(VekTEMPHash("walk"));
  ASSERT_NE(walk, nullptr);
  ASSERT_EQ(walk->GetCapacity(), 3);
  // Index 0 is still "step" at 0.5, ahead of "start" at 0, so the list keeps the written order and
  // is not sorted by time.
  EXPECT_EQ(walk->GetTime(0), 0.5f);
  EXPECT_EQ(walk->GetId(0), VekHash("step").Get());
  EXPECT_EQ(walk->GetTime(1), 0.0f);
  EXPECT_EQ(walk->GetTime(2), 1.0f);
  EXPECT_EQ(bank->Find(VekTEMPHash("run"))->GetTime(0), 0.5f);
}

TEST_F(VuvAnimationTest, NoEventsLeaveNoEventBank) {
  const std::vector<ClipEvents> none;
  ChunkWriter w;
  // The event list here is empty, not a null pointer as in the first test; both must leave the
  // event bank null.
  WriteZaa(w, "trooper", WalkRunBank(mSkin), &none);
  ReadAnimationWrappers(w);
  const VuvAnimation* record = VuvAnimation::Find(VekHash("trooper"));
  ASSERT_NE(record, nullptr);
  EXPECT_NE(record->GetBank(), nullptr);
  EXPECT_EQ(record->GetEventBank(), nullptr);
}

TEST_F(VuvAnimationTest, BadEntriesAreSkippedWithAWarning) {
  const std::string longName(100, 'x');  // one byte beyond the 99 characters allowed
  const std::vector<ClipEvents> events = {
      {"jump", {{3, "land"}}},      // a clip the bank lacks
      {longName, {{3, "land"}}},    // a clip name too long
      {"walk", {{3, longName}, {6, "step"}}},  // an event name too long, then a good one
  };
  // The capture has to exist before the wrappers are read, since the warnings are logged during
  // reading.
  LogCapture log;
  ChunkWriter w;
  WriteZaa(w, "trooper", WalkRunBank(mSkin), &events);
  ReadAnimationWrappers(w);
  const ZephyrEventBank* bank = VuvAnimation::Find(VekHash("trooper"))->GetEventBank();
  ASSERT_NE(bank, nullptr);
  // Only walk counts; the entries for "jump" and the overlong clip name take no place in the bank.
  EXPECT_EQ(bank->GetUsed(), 1);
  EXPECT_EQ(bank->Find(VekTEMPHash("jump")), nullptr);
  const ZephyrEventList* walk = bank->Find(VekTEMPHash("walk"));
  ASSERT_NE(walk, nullptr);
  // The skipped event leaves no gap: "step" was written second but sits at index 0, with time 6 /
  // 30 = 0.2.
  EXPECT_EQ(walk->GetId(0), VekHash("step").Get());
  EXPECT_EQ(walk->GetTime(0), 0.2f);
  EXPECT_TRUE(log.Contains("which the bank lacks"));
  EXPECT_TRUE(log.Contains("clip name longer than 99"));
  EXPECT_TRUE(log.Contains("event name longer than 99"));
}

TEST_F(VuvAnimationTest, WrappersOutOfOrderOrRefusedAreSkipped) {
  // One malformed wrapper: how to write it, the warning expected, and whether a record named
  // "trooper" must exist afterwards.
  struct Case {
    const char* name;
    void (*write)(ChunkWriter&, const std::vector<uint8_t>& skin, const std::vector<uint8_t>& bank);
    const char* warning;
    bool recordMade;
  };
  const Case cases[] = {
      {"BIN_ before NAME",
       [](ChunkWriter& w, const std::vector<uint8_t>& skin, const std::vector<uint8_t>&) {
         // The skin comes before the name, so it is dropped, yet the NAME chunk that follows still
         // creates the record.
         w.Begin("zaf_");
         w.Chunk("BIN_", skin);
         w.Chunk("NAME", std::string("trooper"));
         w.End();
       },
       "\"BIN_\" without a name", true},
      {"EVNT before NAME",
       [](ChunkWriter& w, const std::vector<uint8_t>&, const std::vector<uint8_t>&) {
         w.Begin("zaa_");
         w.Begin("EVNT");
         WriteEvents(w, {{"walk", {{1, "step"}}}});
         w.End();
         w.Chunk("NAME", std::string("trooper"));
         w.End();
       },
       "\"EVNT\" without a name", true},
      {"a name of 48 characters",
       [](ChunkWriter& w, const std::vector<uint8_t>& skin, const std::vector<uint8_t>&) {
         // One character over the limit of 47, so no record is made.
         WriteZaf(w, std::string(48, 'n'), skin);
       },
       "longer than 47 characters", false},
      {"a refused skin",
       [](ChunkWriter& w, const std::vector<uint8_t>&, const std::vector<uint8_t>&) {
         SkinDesc bad = MakeTreeSkin(3);
         bad.minor = 1;
         WriteZaf(w, "trooper", WriteSkin(bad));
       },
       "skin refused", true},
      {"a refused bank",
       [](ChunkWriter& w, const std::vector<uint8_t>&, const std::vector<uint8_t>& bank) {
         // Keeps just the first 40 bytes, so the bank is cut short and refused although the
         // wrapper around it is well formed.
         std::vector<uint8_t> cut(bank.begin(), bank.begin() + 40);
         WriteZaa(w, "trooper", cut, nullptr);
       },
       "animation bank refused", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Most cases use the name "trooper", so a record from the previous case would otherwise be
    // found here.
    VuvAnimation::ClearTable();
    LogCapture log;
    ChunkWriter w;
    c.write(w, WriteSkin(mSkin), WalkRunBank(mSkin));
    ReadAnimationWrappers(w);
    EXPECT_TRUE(log.Contains(c.warning));
    const VuvAnimation* record = VuvAnimation::Find(VekHash("trooper"));
    EXPECT_EQ(record != nullptr, c.recordMade);
    // Where a record was made, the rejected part must not have left anything in it.
    if (record) {
      EXPECT_EQ(record->GetSkeleton(), nullptr);
      EXPECT_EQ(record->GetBank(), nullptr);
      EXPECT_EQ(record->GetEventBank(), nullptr);
    }
  }
}

TEST_F(VuvAnimationTest, ALaterWrapperReplacesTheSkinAndKeepsTheOldOneAlive) {
  ChunkWriter w;
  WriteZaf(w, "trooper", WriteSkin(MakeTreeSkin(3)));
  ReadAnimationWrappers(w);
  const ZephyrSkeletonShared* first = VuvAnimation::Find(VekHash("trooper"))->GetSkeleton();
  ASSERT_NE(first, nullptr);
  // A second writer holds the new wrapper alone, so the first skin is not read again.
  ChunkWriter again;
  WriteZaf(again, "trooper", WriteSkin(MakeTreeSkin(7)));
  ReadAnimationWrappers(again);
  // Replacing the skin reuses the record: the count stays 1 while the joint count goes from 3 to
  // 7.
  EXPECT_EQ(VuvAnimation::GetCount(), 1u);
  EXPECT_EQ(VuvAnimation::Find(VekHash("trooper"))->GetSkeleton()->GetJointCount(), 7);
  EXPECT_EQ(first->GetJointCount(), 3);  // still readable by whoever held it
}

}  // namespace
