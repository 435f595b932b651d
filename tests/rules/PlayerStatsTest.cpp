#include "rules/PlayerStats.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "core/StateReset.h"
#include "core/VekHash.h"
#include "entity/GameHooks.h"
#include "net/transport/NetPktGroup.h"
#include "rules/CharacterRoster.h"
#include "support/LogCapture.h"
#include "support/TestGameObject.h"

namespace {

// The character slots the records see: team and whether a human holds the slot.
struct Slot {
  int team;
  bool human;
};
std::vector<Slot> gSlots;
float gNow = 0.0f;
int gDifficulty = 2;

class RulesPlayerStats : public ::testing::Test {
 protected:
  void SetUp() override {
    GameHooks::Reset();
    GameHooks::missionTime = [] { return gNow; };
    CharacterRoster::team = [](int i) { return gSlots[size_t(i)].team; };
    CharacterRoster::human = [](int i) { return gSlots[size_t(i)].human; };
    PlayerStats::sDifficulty = [] { return gDifficulty; };
    gNow = 0.0f;
    gDifficulty = 2;
    PlayerStats::StaticReset();
    StateReset::RunAll();  // each test starts as a state does, with its warnings untold
  }
  void TearDown() override {
    PlayerStats::DestroyAll();
    CharacterRoster::Reset();
    PlayerStats::sDifficulty = nullptr;
    GameHooks::Reset();
  }
  // Records for these slots.
  static void Battle(std::vector<Slot> slots) {
    gSlots = std::move(slots);
    PlayerStats::CreateAll(int(gSlots.size()));
  }
  static PlayerStats& At(int i) { return *PlayerStats::Get(i); }
};

TEST_F(RulesPlayerStats, MultiKillCountsKillsWithinFiveSeconds) {
  Battle({{1, true}, {2, false}});
  for (float t : {0.0f, 2.0f, 4.9f}) {
    gNow = t;
    At(0).AddKill(1);
  }
  EXPECT_EQ(At(0).GetBestMultiKill(0), 3);
  gNow = 5.0f;  // the first kill has left the window
  At(0).AddKill(1);
  EXPECT_EQ(At(0).GetBestMultiKill(0), 3);
  EXPECT_EQ(At(0).GetKillTableEntry(0, 1), 4);
  EXPECT_EQ(At(0).GetBestStreak(0), 4);
  At(0).AddDeath(1);
  At(0).AddKill(1);
  EXPECT_EQ(At(0).GetBestStreak(0), 4);  // a death restarts the run, the best stays
}

TEST_F(RulesPlayerStats, AllyKillCostsAKillAndCountsInTheTeamSlot) {
  Battle({{2, true}, {2, false}, {1, false}});
  At(0).AddKill(2);
  At(0).AddKill(2);
  At(0).AddAllyKill(1);
  EXPECT_EQ(At(0).GetKills(-1), 1);  // 3 - 2 x 1
  EXPECT_EQ(At(0).GetTeamKills(1), 1);
  EXPECT_EQ(At(0).GetEnemyKills(0), 0);  // team 2 counts in slot 1
  EXPECT_EQ(At(0).GetEnemyKills(-1), 3);
}

TEST_F(RulesPlayerStats, CountersStopAtTheirWidths) {
  Battle({{1, true}, {2, false}});
  for (int i = 0; i < 300; ++i) At(0).AddKill(1);
  for (int i = 0; i < 70000; ++i) At(0).AddShot();
  EXPECT_EQ(At(0).GetEnemyKills(0), 255);
  EXPECT_EQ(At(0).GetKillTableEntry(0, 1), 255);
  EXPECT_EQ(At(0).GetShots(0), 65535);
  At(0).AddCommandPostPoints(70000);
  EXPECT_EQ(At(0).GetCommandPostPoints(0), 65535);
}

TEST_F(RulesPlayerStats, NothingCountsOnceTheBattleIsOver) {
  Battle({{1, true}, {2, false}});
  GameHooks::isGameOver = [] { return true; };
  At(0).AddKill(1);
  At(0).AddShot();
  EXPECT_EQ(At(0).GetKills(-1), 0);
  EXPECT_EQ(At(0).GetShots(-1), 0);
}

TEST_F(RulesPlayerStats, ClassTableChargesTheLeastTimeEntryWhenFull) {
  Battle({{1, true}});
  std::vector<std::unique_ptr<TestObjectClass>> classes;
  for (int i = 0; i < 6; ++i) {
    classes.push_back(std::make_unique<TestObjectClass>(VekHash("stats_class").Get() + uint32_t(i)));
  }
  const float times[5] = {5.0f, 3.0f, 1.0f, 4.0f, 1.0f};
  for (int i = 0; i < 5; ++i) At(0).AddTimePlayedAsClass(classes[size_t(i)].get(), times[i]);
  At(0).AddTimePlayedAsClass(classes[0].get(), 1.0f);     // 6 s
  At(0).AddTimePlayedAsClass(classes[5].get(), 0.5f);     // takes entry 2, the first of the least
  At(0).AddTimePlayedAsClass(classes[5].get(), 6.0f);     // 6.5 s: now the favourite
  EXPECT_EQ(At(0).GetFavoriteSoldierClass(-1), classes[5].get());
  EXPECT_FLOAT_EQ(At(0).GetFavoriteSoldierTime(-1), 6.5f);
  At(0).AddTimePlayedAsClass(classes[2].get(), 0.25f);    // class 2 was dropped: takes entry 4
  At(0).AddTimePlayedAsClass(classes[4].get(), 7.0f);     // class 4 was dropped: takes entry 4
  EXPECT_EQ(At(0).GetFavoriteSoldierClass(-1), classes[4].get());
  EXPECT_FLOAT_EQ(At(0).GetTimePlayed(0), 5.0f + 3.0f + 1.0f + 4.0f + 1.0f + 1.0f + 6.5f + 7.25f);
}

TEST_F(RulesPlayerStats, CampingRestartsBeyondTenUnits) {
  Battle({{1, true}});
  At(0).AddCampingTime(VekVector3(100.0f, 0.0f, 0.0f), 1.0f);  // far from the start: new period
  At(0).AddCampingTime(VekVector3(109.0f, 0.0f, 0.0f), 2.0f);
  EXPECT_FLOAT_EQ(At(0).GetCurrentCamping(0), 2.0f);
  At(0).AddCampingTime(VekVector3(111.0f, 0.0f, 0.0f), 2.0f);  // 11 from where it began
  EXPECT_FLOAT_EQ(At(0).GetCurrentCamping(0), 0.0f);
  EXPECT_FLOAT_EQ(At(0).GetLongestCamping(0), 2.0f);
}

TEST_F(RulesPlayerStats, NarrowEscapeNeedsFullRecovery) {
  struct Case {
    float low, high;
    int escapes;
  };
  for (const Case c : {Case{0.05f, 1.0f, 1}, Case{0.05f, 0.99f, 0}, Case{0.1f, 1.0f, 0}}) {
    Battle({{1, true}});
    At(0).UpdateStatHealth(c.low);
    At(0).UpdateStatHealth(c.high);
    At(0).UpdateStatHealth(c.high);
    EXPECT_EQ(At(0).GetNarrowEscapes(-1), c.escapes) << c.low << " then " << c.high;
  }
}

TEST_F(RulesPlayerStats, SpawnScreenPausesTheTimeCounters) {
  Battle({{1, true}});
  TestObjectClass soldier(VekHash("stats_pause_soldier").Get());
  At(0).SetPause(1);
  At(0).AddTimePlayedAsClass(&soldier, 3.0f);
  At(0).AddCampingTime(VekVector3(0.0f, 0.0f, 0.0f), 3.0f);
  EXPECT_FLOAT_EQ(At(0).GetTimePlayed(-1), 0.0f);
  EXPECT_FLOAT_EQ(At(0).GetLongestLivingStreak(-1), 0.0f);
  EXPECT_FLOAT_EQ(At(0).GetLongestCamping(-1), 0.0f);
  At(0).SetPause(0);
  At(0).AddTimePlayedAsClass(&soldier, 3.0f);
  EXPECT_FLOAT_EQ(At(0).GetLongestLivingStreak(-1), 3.0f);
}

TEST_F(RulesPlayerStats, RecordRoundTripsBitExactWithPostPoints) {
  Battle({{1, true}, {2, false}, {2, true}});
  TestObjectClass soldier(VekHash("stats_wire_soldier").Get());
  At(0).AddKill(1);
  At(0).AddKill(1);
  At(0).AddAllyKill(2);
  At(0).AddCommandPostPoints(1234);
  At(0).AddShot();
  At(0).AddHeadShot();
  At(0).AddTimePlayedAsClass(&soldier, 75.5f);
  At(1).AddKill(0);
  NetPktGroup out;
  At(0).Write(out);
  EXPECT_EQ(out.BitsWritten(), size_t(32 + 2 * 272 + 3 * 48));

  PlayerStats copy;
  copy.Init(0, 3);
  NetPktGroup in(out.Bytes());
  ASSERT_TRUE(copy.Read(in));
  EXPECT_EQ(copy.GetCommandPostPoints(0), 1234);
  EXPECT_EQ(copy.GetKills(-1), 1);
  EXPECT_EQ(copy.GetKillTableEntry(0, 1), 2);  // the bait, from its index and value
  EXPECT_EQ(copy.GetFavoriteSoldierClass(-1), &soldier);
  EXPECT_FLOAT_EQ(copy.GetFavoriteSoldierTime(-1), 75.0f);
  EXPECT_EQ(At(1).GetKillTableEntry(0, 0), 1);  // the nemesis's own entry for this character
  NetPktGroup again;
  copy.Write(again);
  // Bait, kills and post points read back as they went out (experience, computed, differs).
  const std::vector<uint8_t>& a = out.Bytes();
  const std::vector<uint8_t>& b = again.Bytes();
  ASSERT_EQ(a.size(), b.size());
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 4 + 15, b.begin()));
}

TEST_F(RulesPlayerStats, ShortRecordOrForeignIndexIsNotTaken) {
  Battle({{1, true}, {2, false}});
  At(0).AddKill(1);
  At(0).AddCommandPostPoints(7);
  NetPktGroup out;
  At(0).Write(out);

  std::vector<uint8_t> bytes = out.Bytes();
  bytes[0] = 200;  // a bait index beyond the 2 characters
  PlayerStats copy;
  copy.Init(0, 2);
  NetPktGroup foreign(bytes);
  ASSERT_TRUE(copy.Read(foreign));
  EXPECT_EQ(copy.GetBaitVal(-1), 0);
  EXPECT_EQ(copy.GetCommandPostPoints(0), 7);

  PlayerStats empty;
  empty.Init(0, 2);
  bytes.resize(bytes.size() - 3);
  NetPktGroup shortGroup(bytes);
  LogCapture log;
  EXPECT_FALSE(empty.Read(shortGroup));
  EXPECT_EQ(empty.GetCommandPostPoints(0), 0);
  EXPECT_TRUE(log.Contains("short"));
}

// A peer that sends records ending early on every packet is told of a few times in a state,
// then once that the rest go without a word; the next state tells again.
TEST_F(RulesPlayerStats, ShortRecordsFromAPeerAreToldOfAFewTimesAState) {
  Battle({{1, true}, {2, false}});
  NetPktGroup all;
  PlayerStats::WriteAll(all);
  std::vector<uint8_t> bytes = all.Bytes();
  bytes.resize(bytes.size() / 2);
  LogCapture log;
  for (int packet = 0; packet < 50; ++packet) {
    NetPktGroup in(bytes);
    EXPECT_FALSE(PlayerStats::ReadAll(in, false));
  }
  EXPECT_LE(log.Count(), 5u);
  EXPECT_TRUE(log.Contains("short"));
  EXPECT_EQ(log.CountOf("without a warning"), 1);
  log.Clear();
  StateReset::RunAll();
  NetPktGroup next(bytes);
  EXPECT_FALSE(PlayerStats::ReadAll(next, false));
  EXPECT_TRUE(log.Contains("short"));
}

TEST_F(RulesPlayerStats, ReadAllReplacesClientRecordsAndStopsCounting) {
  Battle({{1, true}, {2, false}});
  At(1).AddKill(0);
  NetPktGroup all;
  PlayerStats::WriteAll(all);
  EXPECT_FALSE(PlayerStats::IsActive());
  Battle({{1, true}, {2, false}});
  At(0).AddKill(1);  // the client's own count is replaced
  NetPktGroup in(all.Bytes());
  EXPECT_TRUE(PlayerStats::ReadAll(in, false));
  EXPECT_TRUE(PlayerStats::IsReceived());
  EXPECT_EQ(At(0).GetKills(-1), 0);
  EXPECT_EQ(At(1).GetKills(-1), 1);
  At(1).AddKill(0);
  EXPECT_EQ(At(1).GetKills(-1), 1);
}

TEST_F(RulesPlayerStats, AwardsGoToTheFirstHighestAndNobodyHoldsAnUnearnedOne) {
  Battle({{1, true}, {2, false}, {2, false}});
  for (int i = 0; i < 5; ++i) {
    At(2).AddHeadShot();
    At(1).AddHeadShot();
  }
  EXPECT_EQ(PlayerStats::GetAwardChr(PlayerStats::kAwardHeadShots), 1);
  EXPECT_EQ(PlayerStats::GetAwardVal(PlayerStats::kAwardHeadShots), 5);
  // No vehicle destroyed: the screens show the award with no holder, while experience counts
  // every unearned award as character 0's: vehicles +5, multi-kill +5, camping 0, low-health
  // kills +5, team kills -5, streak +10, deaths -5, post points +10.
  EXPECT_EQ(PlayerStats::GetAwardChr(PlayerStats::kAwardVehicles), -1);
  EXPECT_EQ(PlayerStats::GetAwardVal(PlayerStats::kAwardVehicles), 0);
  EXPECT_EQ(At(0).GetExperiencePoints(-1), 5 + 5 + 0 + 5 - 5 + 10 - 5 + 10);
  EXPECT_EQ(At(1).GetExperiencePoints(-1), 5);  // the head-shot award only
  EXPECT_EQ(At(2).GetExperiencePoints(-1), 0);
}

TEST_F(RulesPlayerStats, ExperienceFromKillsAndDeathsByDifficulty) {
  gDifficulty = 3;
  Battle({{1, true}, {2, false}, {2, false}, {2, false}, {2, false}});
  for (int bot = 1; bot <= 4; ++bot) {
    gNow += 10.0f;
    At(0).AddKill(bot);
  }
  for (int i = 0; i < 2; ++i) {
    gNow += 10.0f;
    At(1).AddKill(0);
    At(0).AddDeath(1);
  }
  // Awards held by the player: multi-kill (1, tied with the bot's, slot 0 first) +5, streak (4) +10, deaths (2) -5.
  EXPECT_EQ(PlayerStats::GetAwardChr(PlayerStats::kAwardMultiKill), 0);
  EXPECT_EQ(PlayerStats::GetAwardChr(PlayerStats::kAwardStreak), 0);
  EXPECT_EQ(PlayerStats::GetAwardChr(PlayerStats::kAwardDeaths), 0);
  // And, as character 0, the unearned ones: vehicles +5, low-health kills +5, team kills -5,
  // head shots +5 and, until it earns it, post points +10.
  constexpr int kUnearned = 5 + 5 - 5 + 5;
  EXPECT_EQ(At(0).GetExperiencePoints(-1), 12 - 8 + 5 + 10 - 5 + kUnearned + 10);
  EXPECT_EQ(At(0).GetNemesis(-1), 1);
  EXPECT_EQ(At(0).GetNemesisVal(-1), 2);
  EXPECT_EQ(At(0).GetBaitVal(-1), 1);
  At(0).AddCommandPostPoints(2);
  EXPECT_EQ(At(0).GetExperiencePoints(-1), 12 - 8 + 5 + 10 - 5 + kUnearned + 30 + 10);  // post points award
  gDifficulty = 7;  // no difficulty: bots count nothing
  EXPECT_EQ(At(0).GetExperiencePoints(-1), 5 + 10 - 5 + kUnearned + 30 + 10);
}

TEST_F(RulesPlayerStats, ExperienceRowsAndTitles) {
  struct Case {
    int points;
    int level;
    const char* title;
  };
  const Case cases[] = {{0, 1, "ifs.stats.playertitle.private"},
                        {40, 1, "ifs.stats.playertitle.private"},
                        {41, 2, "ifs.stats.playertitle.private"},
                        {400, 10, "ifs.stats.playertitle.private"},
                        {401, 11, "ifs.stats.playertitle.privatefc"},
                        {3160, 31, "ifs.stats.playertitle.sergeant"},
                        {388760, 99, "ifs.stats.playertitle.sarnmaster"},
                        {388761, 100, "ifs.stats.playertitle.sarnmaster"},
                        {INT_MAX, 100, "ifs.stats.playertitle.sarnmaster"},
                        {-5, 1, "ifs.stats.playertitle.private"}};
  for (const Case& c : cases) {
    const PlayerStats::ExperienceRow& row = PlayerStats::FindExperienceRow(c.points);
    EXPECT_EQ(row.level, c.level) << c.points;
    EXPECT_EQ(row.title, VekHash(c.title).Get()) << c.points;
  }
}

TEST_F(RulesPlayerStats, AuthenticationChallengeEveryTenSecondsUntilComplete) {
  Battle({{1, true}});
  EXPECT_TRUE(At(0).ShouldSendAuthentication());
  gNow = 9.9f;
  EXPECT_FALSE(At(0).ShouldSendAuthentication());
  gNow = 10.0f;
  EXPECT_TRUE(At(0).ShouldSendAuthentication());
  At(0).SetAuthenticationComplete();
  gNow = 100.0f;
  EXPECT_FALSE(At(0).ShouldSendAuthentication());
}

}  // namespace
