#include "rules/Team.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "support/EntityClassPlaceholder.h"
#include "entity/GameHooks.h"
#include "rules/TeamManager.h"
#include "rules/VoiceOverManager.h"
#include "support/LogCapture.h"

namespace {

// A main side with the demo's bleed table {(0, 2.0), (100, 1.0)}, given out of order so that
// Init's sort shows, and 100 reinforcements.
Team BleedingSide() {
  Team team(1);
  team.AddBleedThreshold(100, 1.0f);
  team.AddBleedThreshold(0, 2.0f);
  team.Init();
  team.SetReinforcementCount(100);
  return team;
}

void RunFor(Team& team, float seconds, Team::PostTally posts) {
  for (float t = 0.0f; t < seconds; t += 0.5f) team.Update(0.5f, posts);
}

}  // namespace

TEST(RulesTeam, UpdateBleedsByPostScoreAndRunsTheNoPostCountdown) {
  // Posts weigh 100; a neutral post adds 1 to the score.
  struct Case {
    const char* what;
    Team::PostTally posts;
    float seconds;
    int lost;
    float countdown;
  };
  const Case cases[] = {
      {"no post, none neutral: one every 2 s", {0, 0}, 10.0f, 5, 10.0f},
      {"one post: one every 4 s", {100, 1}, 10.0f, 2, 20.0f},
      {"two posts: no bleeding", {200, 2}, 10.0f, 0, 20.0f},
      {"one post and one neutral (101): no bleeding", {101, 1}, 10.0f, 0, 20.0f},
      {"only a neutral post (1): one every 4 s, no countdown", {1, 0}, 10.0f, 2, 20.0f},
      {"no post for 20 s: the side has lost", {0, 0}, 20.0f, 100, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Team team = BleedingSide();
    RunFor(team, c.seconds, c.posts);
    int count = 0, start = 0;
    float countdown = 0.0f;
    team.GetReinforcements(&count, &start, &countdown);
    EXPECT_EQ(count, 100 - c.lost);
    EXPECT_EQ(start, count == 0 ? 0 : 100);
    EXPECT_FLOAT_EQ(countdown, c.countdown);
    EXPECT_EQ(team.IsCountdownRunning(), c.countdown < Team::kNoPostSeconds);
  }
}

TEST(RulesTeam, RecaptureBeforeTheCountdownEndsSetsItBack) {
  Team team = BleedingSide();
  RunFor(team, 19.0f, {0, 0});
  int count = 0;
  float countdown = 0.0f;
  team.GetReinforcements(&count, nullptr, &countdown);
  EXPECT_EQ(count, 91);  // 19 s at one every 2 s
  EXPECT_FLOAT_EQ(countdown, 1.0f);

  team.Update(0.5f, {100, 1});
  team.GetReinforcements(&count, nullptr, &countdown);
  EXPECT_EQ(count, 91);
  EXPECT_FLOAT_EQ(countdown, Team::kNoPostSeconds);
  EXPECT_FALSE(team.IsCountdownRunning());
  EXPECT_EQ(team.GetBleedIndex(), 1);  // the (100, 1.0) entry after sorting
}

TEST(RulesTeam, WithoutAFreeReinforcementBotsAreCulledFrom900sEvery15s) {
  Team team = BleedingSide();
  team.SetReinforcements(6, 6, Team::kNoPostSeconds, -1, false);
  int culls = 0;
  for (int turn = 0; turn < 1800; ++turn) culls += team.Update(0.5f, {0, 0}) ? 1 : 0;
  EXPECT_EQ(culls, 0);
  EXPECT_TRUE(team.IsCulling());
  EXPECT_EQ(team.GetBleedIndex(), -1);  // no bleeding in the end phase
  EXPECT_TRUE(team.Update(0.5f, {100, 1}));
  int next = 0;
  while (!team.Update(0.5f, {100, 1})) ++next;
  EXPECT_EQ(next, 30);  // 15 s of half-second turns, then the turn that culls
}

TEST(RulesTeam, LocalsAlliedToASideWithoutFreeReinforcementsLoseTheirs) {
  TeamManager::Init();
  Team* side = TeamManager::GetTeam(1);
  Team* locals = TeamManager::GetTeam(3);
  locals->SetAffiliation(1, 1);
  locals->SetReinforcementCount(Team::kTeamCount * 10);
  side->SetReinforcements(4, 3, Team::kNoPostSeconds, -1, false);
  locals->Update(0.5f, {});
  int count = 0;
  locals->GetReinforcements(&count, nullptr, nullptr);
  EXPECT_EQ(count, 80);  // team 1 still has a free reinforcement

  side->SetLiveUnits(4);
  locals->Update(0.5f, {});
  locals->GetReinforcements(&count, nullptr, nullptr);
  EXPECT_EQ(count, 0);

  // A further side allied to both main sides follows neither.
  Team* both = TeamManager::GetTeam(4);
  both->SetAffiliation(1, 1);
  both->SetAffiliation(2, 1);
  both->SetReinforcementCount(7);
  both->Update(0.5f, {});
  both->GetReinforcements(&count, nullptr, nullptr);
  EXPECT_EQ(count, 7);
  TeamManager::Init();
}

TEST(RulesTeam, AffiliationSideCodesAndTables) {
  const Team two(2);
  EXPECT_EQ(two.GetAffiliation(0), 0);
  EXPECT_EQ(two.GetAffiliation(2), 1);
  EXPECT_EQ(two.GetAffiliation(1), -1);
  EXPECT_EQ(two.GetAffiliation(7), -1);
  EXPECT_EQ(Team(0).GetAffiliation(1), 0);

  EXPECT_EQ(Team::TranslateTeamName("TAM"), Team::kTam);
  EXPECT_EQ(Team::TranslateTeamName("dru"), Team::kDru);
  EXPECT_EQ(Team::TranslateTeamName("Neutral"), Team::kNeutral);
  EXPECT_EQ(Team::TranslateTeamName("rebels"), Team::kLocals);

  Team side(1);
  {
    LogCapture log;
    side.SetReinforcementCount(1023);
    EXPECT_EQ(log.Count(), 0u);
    side.SetReinforcementCount(1024);  // kept, but the clients cannot be told
    EXPECT_TRUE(log.Contains("1024"));
    Team(3).SetReinforcementCount(5000);
    EXPECT_EQ(log.Count(), 1u);
  }
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(side.AddBleedThreshold(i, 1.0f));
  EXPECT_FALSE(side.AddBleedThreshold(9, 1.0f));  // teams 1 and 2 hold 4
  EXPECT_FALSE(Team(3).AddBleedThreshold(0, 1.0f));

  // A bleed index outside the table sets no rate.
  side.SetReinforcements(10, 0, 5.0f, 7, false);
  EXPECT_EQ(side.GetBleedIndex(), -1);
  EXPECT_TRUE(side.IsCountdownRunning());
}

// A further team scores for the side it alone is friends with, for nobody when it is friends
// with both, and keeps its own index otherwise; the two sides always score for themselves.
TEST(RulesTeam, AFurtherTeamScoresForItsOnlyFriend) {
  struct Case {
    int index;
    int8_t toOne, toTwo;
    int scoreSide;
  };
  const Case cases[] = {
      {3, 1, -1, 1}, {3, -1, 1, 2}, {4, 1, 1, 0}, {3, -1, -1, 3}, {5, 0, 0, 5}, {1, 1, 1, 1},
      {2, 1, 1, 2},
  };
  for (const Case& c : cases) {
    Team team(c.index);
    team.SetAffiliation(1, c.toOne);
    team.SetAffiliation(2, c.toTwo);
    team.UpdateScoreSide();
    EXPECT_EQ(team.GetScoreSide(), c.scoreSide)
        << "team " << c.index << " to 1: " << int(c.toOne) << ", to 2: " << int(c.toTwo);
  }
}

TEST(RulesTeam, ClassesAndSpareSlotsFromAFixedSeed) {
  EntityClassPlaceholder alpha("soldier", VekHash("team_test_alpha").Get());
  EntityClassPlaceholder beta("soldier", VekHash("team_test_beta").Get());
  Team team(1);
  EXPECT_TRUE(team.AddClass("team_test_alpha", 4));
  EXPECT_TRUE(team.AddClass(&beta, 2));
  {
    LogCapture log;
    EXPECT_FALSE(team.AddClass("team_test_missing", 3));
    EXPECT_TRUE(log.Contains("team_test_missing"));
  }
  EXPECT_FALSE(team.AddClass(static_cast<EntityClass*>(nullptr), 1));
  ASSERT_EQ(team.GetClassCount(), 2);
  EXPECT_EQ(team.GetClass(0), &alpha);

  // Each of the 4 spare slots goes to class 1 only when the draw is 7 modulo 8.
  VekRandom::_Sim.SetState(1234u);
  VekRandom copy(1234u);
  int toBeta = 0;
  for (int i = 0; i < 4; ++i) toBeta += copy.GetUInt32() % 8 == 7 ? 1 : 0;
  team.DistributeSpareSlots(10);
  EXPECT_EQ(team.GetSlotCount(0), 4 + 4 - toBeta);
  EXPECT_EQ(team.GetSlotCount(1), 2 + toBeta);
  EXPECT_EQ(VekRandom::_Sim.GetState(), copy.GetState());
}

TEST(RulesTeam, BotNamesComeFromTheTeamsOwnGenerator) {
  Team a(1), b(1);
  a.SetName("tam");
  b.SetName("tam");
  a.Init();
  b.Init();
  char first[64], second[64], small[4];
  a.GenerateRandomName(first, sizeof first);
  b.GenerateRandomName(second, sizeof second);
  EXPECT_STREQ(first, second);  // same side, same seed, same name
  ASSERT_EQ(std::strlen(first), 6u);
  EXPECT_TRUE(first[0] >= 'A' && first[0] <= 'Z' && first[2] == ' ' && first[5] >= '0');
  a.GenerateRandomName(small, sizeof small);
  EXPECT_EQ(std::strlen(small), 3u);  // cut to the buffer
}

namespace {

// The side's localized names: two first names and one last name of "tam".
const uint16_t kAna[] = {'A', 'n', 'a', 0};
const uint16_t kIvo[] = {'I', 'v', 'o', 0};
const uint16_t kBerg[] = {'B', 'e', 'r', 'g', 0};
const uint16_t* Names(uint32_t key) {
  if (key == VekHash("common.sides.tam.firstnames.01").Get()) return kAna;
  if (key == VekHash("common.sides.tam.firstnames.02").Get()) return kIvo;
  if (key == VekHash("common.sides.tam.lastnames.01").Get()) return kBerg;
  if (key == VekHash("common.sides.tam.name").Get()) return kIvo;
  return nullptr;
}

}  // namespace

TEST(RulesTeam, BotNamesComeFromTheSidesLocalizedLists) {
  GameHooks::localize = Names;
  Team tam(1), dru(2);
  tam.SetName("tam");
  dru.SetName("dru");
  tam.Init();
  dru.Init();
  tam.InitialUpdate();
  dru.InitialUpdate();
  GameHooks::Reset();
  EXPECT_EQ(tam.GetDisplayName(), kIvo);
  EXPECT_EQ(dru.GetDisplayName(), nullptr);  // no text
  EXPECT_EQ(tam.GetFirstNameCount(), 2);
  EXPECT_EQ(tam.GetLastNameCount(), 1);
  EXPECT_EQ(dru.GetFirstNameCount(), 0);
  char name[64];
  for (int i = 0; i < 4; ++i) {
    tam.GenerateRandomName(name, sizeof name);
    EXPECT_TRUE(std::strcmp(name, "Ana Berg") == 0 || std::strcmp(name, "Ivo Berg") == 0) << name;
  }
  char small[6];
  tam.GenerateRandomName(small, sizeof small);
  EXPECT_EQ(std::strlen(small), 5u);  // cut to the buffer
}

// A side the level names itself (not one of the four) takes its display name and every bot's
// name from the level's texts, keyed by the world file name; a missing text shows the text
// database's marker.
TEST(RulesTeam, LocalsTakeTheLevelsOwnNames) {
  static const uint16_t kVillagers[] = {'V', 'i', 'l', 'l', 'a', 'g', 'e', 'r', 's', 0};
  static const uint16_t kVillager[] = {'V', 'i', 'l', 'l', 'a', 'g', 'e', 'r', 0};
  static const uint16_t kMarker[] = {'[', 'N', 'U', 'L', 'L', ']', 0};
  GameHooks::worldFileName = [] { return "marsh"; };
  GameHooks::localize = [](uint32_t key) -> const uint16_t* {
    if (key == VekHash("level.marsh.locals").Get()) return kVillagers;
    if (key == VekHash("level.marsh.local").Get()) return kVillager;
    return nullptr;
  };
  GameHooks::localizeOrMarker = [](uint32_t) { return kMarker; };
  Team locals(3), dru(2);
  locals.SetName("villagers");
  dru.SetName("dru");
  ASSERT_EQ(locals.GetSideCode(), Team::kLocals);
  locals.Init();
  dru.Init();
  locals.InitialUpdate();
  dru.InitialUpdate();
  EXPECT_EQ(locals.GetDisplayName(), kVillagers);
  EXPECT_EQ(dru.GetDisplayName(), kMarker);  // "common.sides.dru.name" is missing
  char name[64], small[4];
  locals.GenerateRandomName(name, sizeof name);
  EXPECT_STREQ(name, "Villager");
  locals.GenerateRandomName(small, sizeof small);
  EXPECT_STREQ(small, "Vil");  // cut to the buffer
  GameHooks::worldFileName = [] { return "dunes"; };  // a level without the texts
  locals.GenerateRandomName(name, sizeof name);
  EXPECT_STREQ(name, "[NULL]");
  GameHooks::Reset();
}

// Alone, team 1 losing its last post starts the no-post countdown with the voice-over of its
// running short, once per loss (the countdown set back by a recapture allows the next); team 2,
// and team 1 in a network game, say nothing.
TEST(RulesTeam, LosingTheLastPostAnnouncesLowReinforcementsToTheFirstSide) {
  static std::vector<uint32_t> played;
  played.clear();
  VoiceOverManager::sVoiceOverPlayed = [](uint32_t id) { played.push_back(id); };
  VoiceOverManager::sLocalPlayerTeam = [](int which) { return which == 0 ? 1 : -1; };
  VoiceOverManager::Create();
  VoiceOverManager::Get()->Enable(true);
  VoiceOverManager::Get()->SetLowReinforcementsVoiceOver(0, 0, "low00", 20);
  const uint32_t low = VekHash("low00").Get();
  Team first = BleedingSide();
  RunFor(first, 2.0f, {0, 0});
  EXPECT_EQ(played, std::vector<uint32_t>{low});
  first.Update(0.5f, {100, 1});  // recaptured: the countdown is back at 20 s
  RunFor(first, 1.0f, {0, 0});
  EXPECT_EQ(played.size(), 2u);
  Team second(2);
  second.Init();
  second.SetReinforcementCount(100);
  RunFor(second, 2.0f, {0, 0});
  EXPECT_EQ(played.size(), 2u);
  GameHooks::isNetworkPlay = [] { return true; };
  Team networked = BleedingSide();
  RunFor(networked, 2.0f, {0, 0});
  EXPECT_EQ(played.size(), 2u);
  GameHooks::Reset();
  VoiceOverManager::Destroy();
  VoiceOverManager::sVoiceOverPlayed = nullptr;
  VoiceOverManager::sLocalPlayerTeam = nullptr;
}
