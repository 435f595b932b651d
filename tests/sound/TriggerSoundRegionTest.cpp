// Trigger sound regions: the group whose reinforcement threshold the viewer's side reaches plays
// that side's sound at the region while the point is inside; equal thresholds keep their order;
// sides 0 and 5 play nothing; bad region names and unknown sets make no region; all of it goes
// with the state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SoundFixture.h"
#include "core/VekHash.h"
#include "sound/GameSound.h"
#include "sound/GameSoundEngine.h"
#include "sound/TriggerSoundRegion.h"
#include "sound/TriggerSoundRegionFactory.h"
#include "support/LogCapture.h"
#include "tools/sound/TriggerSoundWriter.h"

namespace {

// Checks which sounds trigger regions start, by loading sound groups and region sets from a chunk
// built in memory and logging the ID of each game sound played. Each test creates regions through
// the factory from a "soundtrigger <set>" name, then calls the static Update with a side, a ratio
// and a point, and compares the log with the IDs expected. Sets have to be loaded before a region
// can name them, so SetUp does that, and TearDown destroys the sound state the tests share.
std::vector<uint32_t> gTriggerPlays;

class TriggerSoundRegionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gTriggerPlays.clear();
    // The lambda needs no capture because the log is at namespace scope; it stays installed until
    // TearDown clears it.
    GameSound::sPlayObserver = [](const GameSound& s, const VekVector3*, const VekVector3*,
                                  const Snd::VoiceVirtual*) { gTriggerPlays.push_back(s.GetID()); };
    // Thresholds 0.75, 0.5 and 0.25 named out of order, and two equal ones.
    ChunkWriter w;
    WriteTriggerSounds(w,
                       {{"high", 0.75f, {{1, "high_tam"}}},
                        {"mid", 0.5f, {{1, "mid_tam"}, {2, "mid_dru"}}},
                        {"low", 0.25f, {{1, "low_tam"}}},
                        {"first", 0.5f, {{1, "first_tam"}}},
                        {"second", 0.5f, {{1, "second_tam"}}}},
                       {{"battle", {"low", "high", "no_such_group", "mid"}}, {"tie", {"first", "second"}}});
    WithChunk(w, [](VekFileChunk& c) { TriggerSoundRegion::Properties::Load(c); });
    desc.size = {5.0f, 5.0f, 5.0f, 8.66f};
    // The region is centred at x = 100, so `inside` is 1 unit from the centre and `outside`, the
    // origin, is 100 away.
    desc.matrix.SetTranslation({100.0f, 0.0f, 0.0f});
  }
  void TearDown() override {
    GameSound::sPlayObserver = nullptr;
    // The groups and sets are static state; left loaded, they would add to the exact counts the
    // next test expects.
    GameSoundEngine::Destroy();
  }
  VuvRegionDesc desc;
  const VekVector3 inside{101.0f, 0.0f, 0.0f};
  const VekVector3 outside{0.0f, 0.0f, 0.0f};
};

}  // namespace

TEST_F(TriggerSoundRegionTest, TriggerSoundRegionTheGroupTheSidesShareReachesPlays) {
  ASSERT_EQ(TriggerSoundRegion::GetGroupCount(), 5u);
  ASSERT_EQ(TriggerSoundRegion::GetPropertiesCount(), 2u);
  ASSERT_EQ(TriggerSoundRegionFactory::Instance().Create(desc, "soundtrigger battle"), 1);
  const TriggerSoundRegion::Properties* battle = TriggerSoundRegion::Properties::FindByID(VekHash("battle"));
  ASSERT_NE(battle, nullptr);
  // The set lists four names, but "no_such_group" matches no group and is skipped. The other three
  // are held by falling threshold: 0.75, 0.5, 0.25.
  ASSERT_EQ(battle->GetGroups().size(), 3u);
  EXPECT_EQ(battle->GetGroups()[0]->GetName(), VekHash("high").Get());
  EXPECT_EQ(battle->GetGroups()[2]->GetName(), VekHash("low").Get());

  struct Case {
    int side;
    float ratio;
    bool inside;
    const char* heard;  // null: nothing
  };
  // Only the highest threshold reached counts, and reaching it exactly is enough: 0.6 passes over
  // "high" and picks "mid", 0.75 picks "high", 0.1 reaches none. Side 2 at 0.8 is silent because
  // "high" is picked and has no sound for that side; there is no fall back to "mid". Sides outside
  // the range, 6 and -1, are silent too.
  const Case cases[] = {
      {1, 0.6f, true, "mid_tam"},  {1, 0.1f, true, nullptr},     {1, 0.75f, true, "high_tam"},
      {1, 1.0f, true, "high_tam"}, {2, 0.6f, true, "mid_dru"},   {2, 0.8f, true, nullptr},
      {0, 0.6f, true, nullptr},    {5, 0.6f, true, nullptr},     {1, 0.6f, false, nullptr},
      {6, 0.6f, true, nullptr},    {-1, 0.6f, true, nullptr},
  };
  for (const Case& c : cases) {
    gTriggerPlays.clear();
    TriggerSoundRegion::Update(c.side, c.ratio, c.inside ? &inside : &outside);
    const std::vector<uint32_t> expected =
        c.heard ? std::vector<uint32_t>{VekHash(c.heard).Get()} : std::vector<uint32_t>{};
    EXPECT_EQ(gTriggerPlays, expected) << "side " << c.side << " ratio " << c.ratio;
  }
  // A sample sound plays again at every update while the point stays inside.
  gTriggerPlays.clear();
  TriggerSoundRegion::Update(1, 0.6f, &inside);
  TriggerSoundRegion::Update(1, 0.6f, &inside);
  EXPECT_EQ(gTriggerPlays.size(), 2u);
}

TEST_F(TriggerSoundRegionTest, TriggerSoundRegionEqualThresholdsKeepTheirOrder) {
  ASSERT_EQ(TriggerSoundRegionFactory::Instance().Create(desc, "soundtrigger tie"), 1);
  // A ratio of 0.5 reaches both groups, so only their order in the set decides, and just one of
  // them plays.
  TriggerSoundRegion::Update(1, 0.5f, &inside);
  EXPECT_EQ(gTriggerPlays, std::vector<uint32_t>{VekHash("first_tam").Get()});
}

TEST_F(TriggerSoundRegionTest, TriggerSoundRegionBadNamesMakeNoRegionAndTheStatesEndRemovesAll) {
  LogCapture log;
  // Three names that fail: an unknown set, no set at all, and an 80-character set name.
  EXPECT_EQ(TriggerSoundRegionFactory::Instance().Create(desc, "soundtrigger nothing"), 0);
  EXPECT_EQ(TriggerSoundRegionFactory::Instance().Create(desc, "soundtrigger"), 0);
  EXPECT_EQ(TriggerSoundRegionFactory::Instance().Create(desc, ("soundtrigger " + std::string(80, 'b')).c_str()), 0);
  EXPECT_TRUE(log.Contains("refused"));
  EXPECT_EQ(TriggerSoundRegion::GetCount(), 0u);
  // Many regions may share one set; creation fails only once kMaxRecords of them exist.
  for (uint32_t i = 0; i < TriggerSoundRegion::kMaxRecords; ++i) {
    ASSERT_EQ(TriggerSoundRegionFactory::Instance().Create(desc, "soundtrigger battle"), 1);
  }
  EXPECT_EQ(TriggerSoundRegionFactory::Instance().Create(desc, "soundtrigger battle"), 0);
  // Taken while the table is full, so the drop after Destroy shows that every trigger region's
  // VuvRegion went too, whatever else the list holds.
  const size_t regions = VuvRegion::List().size();
  GameSoundEngine::Destroy();
  EXPECT_EQ(TriggerSoundRegion::GetCount(), 0u);
  EXPECT_EQ(TriggerSoundRegion::GetGroupCount(), 0u);
  EXPECT_EQ(TriggerSoundRegion::GetPropertiesCount(), 0u);
  EXPECT_EQ(VuvRegion::List().size(), regions - TriggerSoundRegion::kMaxRecords);
  gTriggerPlays.clear();
  // The same call plays "mid_tam" while a "battle" region exists; with the state gone it must
  // still be callable and play nothing.
  TriggerSoundRegion::Update(1, 0.6f, &inside);
  EXPECT_TRUE(gTriggerPlays.empty());
}
