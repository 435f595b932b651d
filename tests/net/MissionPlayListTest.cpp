// The mission rotation: its capacity, eras, looping, the seeded shuffle and the team names.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/VekHash.h"
#include "net/transport/MissionPlayList.h"
#include "net/transport/NetSetup.h"

namespace {

// The hook lambdas capture nothing, so they record into these two globals: the mission names in
// the order they were announced, and the number of team name pushes.
std::vector<std::string> gNamed;
int gPushes = 0;

class MissionRotation : public ::testing::Test {
 protected:
  // The list, its loop flag and its hooks are static and outlive a test, so each test starts by
  // resetting them. The records are cleared last, which drops whatever the hooks noted during the
  // reset.
  void SetUp() override {
    MissionPlayList::ClearEntries();
    MissionPlayList::SetLoopForever(false);
    MissionPlayList::SetNextMissionHook([](const char* name) { gNamed.push_back(name); });
    MissionPlayList::SetPushHook([](uint32_t, uint32_t) { ++gPushes; });
    gNamed.clear();
    gPushes = 0;
  }
  // The hooks come off before the entries are cleared, so nothing the clearing does can reach the
  // recorders.
  void TearDown() override {
    MissionPlayList::SetNextMissionHook(nullptr);
    MissionPlayList::SetPushHook(nullptr);
    MissionPlayList::SetLoopForever(false);
    MissionPlayList::ClearEntries();
  }
  static void Add(const char* name, int index = -1) {
    MissionPlayList::AddEntry(name, 1, nullptr, nullptr, index);
  }
};

TEST_F(MissionRotation, TheSixtyFifthEntryIsRefused) {
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(MissionPlayList::AddEntry(("m" + std::to_string(i)).c_str(), 1, nullptr, nullptr, i));
  EXPECT_FALSE(MissionPlayList::AddEntry("extra", 1, nullptr, nullptr, 64));
  EXPECT_EQ(MissionPlayList::GetCount(), 64);
  // The refused add leaves the list as it was: the last entry is still the one added at index 63.
  EXPECT_STREQ(MissionPlayList::GetEntry(63)->name, "m63");
}

TEST_F(MissionRotation, ErasFollowTheFifthCharacter) {
  struct Case {
    std::vector<const char*> names;
    int era;
  };
  // The character at offset 4 decides: k together with t gives 2, v gives 0 and an upper-case V
  // beside it doesn't change that, d gives 1. An unknown letter and an empty list both give -1.
  for (const Case& c : {Case{{"abcdk1", "abcdt1"}, 2}, Case{{"abcdv", "abcdV2"}, 0}, Case{{"abcdd"}, 1},
                        Case{{"abcdx"}, -1}, Case{{}, -1}}) {
    MissionPlayList::ClearEntries();
    for (const char* n : c.names) Add(n);
    EXPECT_EQ(MissionPlayList::GetEras(), c.era) << (c.names.empty() ? "" : c.names[0]);
  }
}

TEST_F(MissionRotation, ALoopingListStartsAgainAndANonLoopingOneStops) {
  Add("a", 0);
  Add("b", 1);
  Add("c", 2);
  // The first select lands on entry 0, not 1, so three selects end on index 2.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(MissionPlayList::SelectNextEntry());
  EXPECT_EQ(MissionPlayList::GetIdxAutoNetMission(), 2);
  // A select past the end fails without calling the hook, so the recorded names stay at three.
  EXPECT_FALSE(MissionPlayList::SelectNextEntry());
  EXPECT_EQ(gNamed, (std::vector<std::string>{"a", "b", "c"}));
  // Looping may be turned on after the end was reached; the next select then wraps to index 0.
  MissionPlayList::SetLoopForever(true);
  EXPECT_TRUE(MissionPlayList::SelectNextEntry());
  EXPECT_EQ(gNamed.back(), "a");
  EXPECT_EQ(MissionPlayList::GetIdxAutoNetMission(), 0);
}

// The shuffle draws from the lobby's generator: a permutation of the entries, the same for the
// same seed, and a new one at each restart of a looping shuffled list.
TEST_F(MissionRotation, TheShuffleIsASeededPermutation) {
  auto order = [](uint32_t seed) {
    MissionPlayList::ClearEntries();
    for (int i = 0; i < 8; ++i) Add(("m" + std::to_string(i)).c_str(), i);
    // The seed is set right before the shuffle, so the draws depend on it alone and not on earlier
    // tests.
    NetSetup::RandomState() = seed;
    MissionPlayList::RandomizeOrder();
    std::vector<int> out;
    // Each entry keeps the index it was added with, so reading these by position gives the
    // shuffled order.
    for (int i = 0; i < 8; ++i) out.push_back(MissionPlayList::GetEntry(i)->autoNetIndex);
    return out;
  };
  const std::vector<int> first = order(1234);
  EXPECT_EQ(order(1234), first);
  std::vector<int> sorted = first;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

  MissionPlayList::SetLoopForever(true);
  // Eight selects use up the eight entries left by the last shuffle; the ninth is the restart, so
  // each half of the recording is one whole round.
  for (int i = 0; i < 8; ++i) MissionPlayList::SelectNextEntry();
  const std::vector<std::string> round1 = gNamed;
  gNamed.clear();
  for (int i = 0; i < 8; ++i) MissionPlayList::SelectNextEntry();
  std::vector<std::string> a = round1, b = gNamed;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);  // the same missions again, reshuffled at the restart
}

TEST_F(MissionRotation, TeamNamesArePushedOnlyWhenTheyChange) {
  MissionPlayList::AddEntry("kor1v", 2, "common.sides.vor.name", "common.sides.kel.name", 0);
  EXPECT_TRUE(MissionPlayList::SelectNextEntry());
  uint32_t t1 = 0, t2 = 0;
  MissionPlayList::GetCurrentTeamNames(&t1, &t2);
  EXPECT_EQ(t1, uint32_t(VekHash("common.sides.vor.name")));
  // Counted after the select, so a push made by the select itself doesn't matter. Setting the same
  // pair again adds none, while a change to just one of the two names adds one.
  const int pushes = gPushes;
  MissionPlayList::SetCurrentTeamNames(t1, t2);
  EXPECT_EQ(gPushes, pushes);
  MissionPlayList::SetCurrentTeamNames(42, t2);
  EXPECT_EQ(gPushes, pushes + 1);
}

TEST(NetSetupSides, FactionNamesAndTheirOpponents) {
  EXPECT_STREQ(NetSetup::GetFactionName('t', 2), "common.sides.dru.name");
  EXPECT_STREQ(NetSetup::GetFactionName('v', 1), "common.sides.vor.name");
  // An unknown faction letter gives null, not an empty string, so callers must check for it.
  EXPECT_EQ(NetSetup::GetFactionName('x', 1), nullptr);
}

TEST(NetSetupSides, AutoMissionsKeepSevenCharactersAndThirtyTwoEntries) {
  NetSetup::ClearAutoNetMissions();
  NetSetup::AddAutoNetMission("abcdefghij", 250, 0);
  EXPECT_STREQ(NetSetup::GetAutoNetMission(0), "abcdefg");
  // With the entry added above this makes 41 attempts, and the count stops at 32.
  for (int i = 0; i < 40; ++i) NetSetup::AddAutoNetMission("m", 0, 0);
  EXPECT_EQ(NetSetup::GetAutoNetMissionCount(), 32);
  NetSetup::ClearAutoNetMissions();
}

TEST(NetSetupErrors, JoinReasonsRaiseTheirErrorBoxes) {
  struct Case {
    uint32_t reason;
    const char* key;
    int code;
  };
  for (const Case& c : {Case{8, "ifs.mp.joinerrors.missingdc", 12}, Case{1, "ifs.mp.joinerrors.full", 6},
                        Case{6, nullptr, 0}, Case{9, nullptr, 0}}) {
    SCOPED_TRACE(c.reason);
    NetSetup::ClearGameError();
    // A value other than -1 is set first, so the final check shows that the call resets the result
    // even for reasons 6 and 9, which raise no error.
    NetSetup::SetJoinResult(1.0f);
    NetSetup::JRR_to_Errorbox(c.reason);
    const char* key = nullptr;
    int level = 0;
    EXPECT_EQ(NetSetup::GetGameError(key, level), c.key != nullptr);
    if (c.key) {
      EXPECT_STREQ(key, c.key);
      EXPECT_EQ(level, c.code);
    }
    EXPECT_EQ(NetSetup::GetJoinResult(), -1.0f);
  }
  NetSetup::ClearGameError();
}

}  // namespace
