#include "rules/SpawnManager.h"

#include <gtest/gtest.h>

#include "BattleFixture.h"
#include "rules/CommandPost.h"
#include "support/LogCapture.h"
#include "rules/TeamManager.h"
#include "support/TestGameObject.h"

namespace {

class RulesSpawnManager : public ::testing::Test {
 protected:
  void SetUp() override {
    TeamManager::Init();
    CommandPost::Create();
    SpawnManager::Create();
  }
  void TearDown() override {
    SpawnManager::Destroy();
    SpawnManager::SetSpawnDelay(SpawnManager::kDefaultWavePeriod, SpawnManager::kDefaultWaveStep);
    CommandPost::Destroy();
    TeamManager::Init();
  }
};

}  // namespace

TEST_F(RulesSpawnManager, SpawnDelaySetsTheWaveClock) {
  SpawnManager::SetSpawnDelay(10.0f, 0.25f);
  EXPECT_EQ(SpawnManager::GetStepsPerWave(), 40);
  SpawnManager::SetSpawnDelay(10.0f, 0.0f);  // no sub-interval: no division
  EXPECT_EQ(SpawnManager::GetStepsPerWave(), 0);

  SpawnManager::SetSpawnDelay(2.0f, 0.5f);
  SpawnManager::InitialUpdate();
  SpawnManager& manager = *SpawnManager::Get();
  EXPECT_TRUE(manager.IsThreadActive());
  manager.Update(0.25f);
  EXPECT_EQ(manager.GetWaveNumber(), 0);
  EXPECT_EQ(manager.GetStepNumber(), 1);  // the sub-interval clock starts at once
  for (int i = 0; i < 7; ++i) manager.Update(0.25f);
  EXPECT_EQ(manager.GetWaveNumber(), 1);  // 2 s: the first wave
  EXPECT_EQ(manager.GetStepNumber(), 1);  // its first sub-interval at once
  manager.Update(0.25f);
  manager.Update(0.25f);
  EXPECT_EQ(manager.GetStepNumber(), 2);
}

// The next battle starts on the default clock, not on the spawn delay or the historical rules
// the last one's script set.
TEST_F(RulesSpawnManager, EachBattleStartsOnTheDefaultClock) {
  SpawnManager::SetSpawnDelay(10.0f, 0.25f);  // the first mission's script
  SpawnManager::SetHistorical();
  SpawnManager::Destroy();  // its state ends
  SpawnManager::Create();   // the next state begins
  EXPECT_EQ(SpawnManager::GetWavePeriod(), 15.0f);
  EXPECT_EQ(SpawnManager::GetWaveStep(), 0.5f);
  EXPECT_EQ(SpawnManager::GetStepsPerWave(), 30);
  EXPECT_FALSE(SpawnManager::IsHistorical());
  SpawnManager::InitialUpdate();
  SpawnManager& manager = *SpawnManager::Get();
  for (int i = 0; i < 58; ++i) manager.Update(0.25f);  // 14.5 s: still no wave
  EXPECT_EQ(manager.GetWaveNumber(), 0);
  manager.Update(0.25f);
  manager.Update(0.25f);  // 15 s
  EXPECT_EQ(manager.GetWaveNumber(), 1);
}

TEST_F(RulesSpawnManager, TeamsBleedByThePostsTheyHold) {
  Team* one = TeamManager::GetTeam(1);
  Team* two = TeamManager::GetTeam(2);
  for (Team* team : {one, two}) {
    team->AddBleedThreshold(0, 2.0f);
    team->AddBleedThreshold(100, 1.0f);
    team->SetReinforcementCount(50);
  }
  CommandPostClass def;
  TestGameObject held, neutral;
  held.SetTeam(1);
  CommandPost::BuildPost(&held, &def)->Respawn();
  CommandPost::BuildPost(&neutral, &def)->Respawn();
  SpawnManager::InitialUpdate();
  for (int i = 0; i < 16; ++i) SpawnManager::Get()->Update(0.5f);  // 8 s
  int count = 0;
  one->GetReinforcements(&count, nullptr, nullptr);
  EXPECT_EQ(count, 50);  // one post and one neutral: 101, no bleeding
  two->GetReinforcements(&count, nullptr, nullptr);
  EXPECT_EQ(count, 48);  // only the neutral post: 1, one every 4 s
  EXPECT_EQ(SpawnManager::GetTeamsAtZero(), 0);

  two->SetReinforcementCount(0);
  EXPECT_EQ(SpawnManager::GetTeamsAtZero(), SpawnManager::kTeam2AtZero);
}

// A main side has no reinforcements until its mission gives it some: one whose count was never
// set is at zero from the start, and so is one given a count below 0; the further sides have
// the largest count.
TEST_F(RulesSpawnManager, ASideNeverGivenReinforcementsStartsWithNone) {
  for (int team = 1; team < Team::kTeamCount; ++team) {
    int count = -7, start = -7;
    TeamManager::GetTeam(team)->GetReinforcements(&count, &start, nullptr);
    const int expected = team <= 2 ? 0 : SpawnManager::kUnlimited;
    EXPECT_EQ(count, expected) << team;
    EXPECT_EQ(start, expected) << team;
  }
  EXPECT_EQ(SpawnManager::GetTeamsAtZero(), SpawnManager::kTeam1AtZero | SpawnManager::kTeam2AtZero);

  TeamManager::GetTeam(1)->SetReinforcementCount(1);
  EXPECT_EQ(SpawnManager::GetTeamsAtZero(), SpawnManager::kTeam2AtZero);
  TeamManager::GetTeam(2)->SetReinforcementCount(1);
  EXPECT_EQ(SpawnManager::GetTeamsAtZero(), 0);
  LogCapture log;
  TeamManager::GetTeam(2)->SetReinforcementCount(-1);
  EXPECT_TRUE(log.Contains("read as none"));
  int count = -7;
  TeamManager::GetTeam(2)->GetReinforcements(&count, nullptr, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(SpawnManager::GetTeamsAtZero(), SpawnManager::kTeam2AtZero);
}

TEST_F(RulesSpawnManager, AWorldWithoutPostsRunsNoCountdown) {
  TeamManager::GetTeam(1)->SetReinforcementCount(10);
  TeamManager::GetTeam(2)->SetReinforcementCount(10);
  SpawnManager::InitialUpdate();
  for (int i = 0; i < 60; ++i) SpawnManager::Get()->Update(0.5f);  // 30 s
  EXPECT_EQ(SpawnManager::GetTeamsAtZero(), 0);
}

// Without a post the sides still run their turn: a bleed table drains them (score 0), and a
// further side allied to exactly one main side loses its reinforcements once that side has no
// free one; a friend of both main sides or of neither keeps its own.
TEST_F(RulesSpawnManager, AWorldWithoutPostsStillBleedsAndEndsAllies) {
  Team& one = *TeamManager::GetTeam(1);
  Team& two = *TeamManager::GetTeam(2);
  one.AddBleedThreshold(0, 2.0f);  // one reinforcement every 2 s at score 0
  one.SetReinforcementCount(10);
  two.SetReinforcementCount(0);
  struct Further {
    int team;
    bool friendOfOne, friendOfTwo;
    int count;
  };
  const Further further[] = {
      {3, false, true, 0},                         // the ally of the side at zero
      {4, true, false, SpawnManager::kUnlimited},  // the ally of the side with reinforcements
      {5, true, true, SpawnManager::kUnlimited},   // a friend of both
      {6, false, false, SpawnManager::kUnlimited}, // a friend of neither
  };
  for (const Further& f : further) {
    TeamManager::GetTeam(f.team)->SetAffiliation(1, f.friendOfOne ? 1 : -1);
    TeamManager::GetTeam(f.team)->SetAffiliation(2, f.friendOfTwo ? 1 : -1);
  }
  SpawnManager::InitialUpdate();
  for (int i = 0; i < 16; ++i) SpawnManager::Get()->Update(0.5f);  // 8 s
  int count = 0;
  one.GetReinforcements(&count, nullptr, nullptr);
  EXPECT_EQ(count, 6);
  for (const Further& f : further) {
    TeamManager::GetTeam(f.team)->GetReinforcements(&count, nullptr, nullptr);
    EXPECT_EQ(count, f.count) << f.team;
  }
  // Team 1 keeps what it has left: no countdown without posts.
  EXPECT_EQ(SpawnManager::GetTeamsAtZero(), SpawnManager::kTeam2AtZero);
}

// ---- slots ----

namespace {

class RulesSpawnSlots : public BattleFixture {
 protected:
  static bool Networked() { return true; }
  static bool Playing(int player) { return player == 0 || player == 3 || player == 4; }
  static int StartTeam(int player) { return player == 4 ? 2 : 1; }
};

}  // namespace

// A network game of 16 + 16: 50 player slots plus the other teams' counts; the three network
// players keep their slots, every empty slot becomes a bot of the smaller main side.
TEST_F(RulesSpawnSlots, NetworkGameOf16And16HasFiftySlotsWithBotsAlternating) {
  GameHooks::isNetworkPlay = Networked;
  SpawnManager::sSession.isPlaying = Playing;
  SpawnManager::sSession.startTeam = StartTeam;
  BattleUnitClass trooper("trooper");
  for (int team : {1, 2}) {
    Side(team).AddClass(&trooper, 16);
    Side(team).SetUnitCount(16);
  }
  Side(3).SetUnitCount(2);
  SpawnManager::InitialUpdate();

  EXPECT_EQ(Manager().GetCharacterCapacity(), 52);
  EXPECT_EQ(Manager().GetCharacterCount(), 52);
  const int expected[] = {1, 2, 2, 1, 2, 1, 2, 1, 2};  // slots 0 to 8
  for (int slot = 0; slot < 9; ++slot) {
    const Character* c = Manager().GetCharacter(slot);
    EXPECT_EQ(c->GetTeamIndex(), expected[slot]) << slot;
    EXPECT_EQ(c->GetPlayerIndex(), Playing(slot) ? slot : -1) << slot;
  }
  // 3 players and 47 bots fill 16 + 16 and more: the last slots overflow into the full sides'
  // partners, never past the array; teams 1 and 2 share the 50.
  EXPECT_EQ(Side(1).GetCharacterCount() + Side(2).GetCharacterCount(), 50);
  EXPECT_EQ(Side(3).GetCharacterCount(), 2);
  EXPECT_EQ(Manager().FindPlayer(3), Manager().GetCharacter(3));
  EXPECT_EQ(Manager().FindPlayer(1), nullptr);  // a bot's slot
  EXPECT_EQ(Manager().FindPlayer(-1), nullptr);
  EXPECT_EQ(Manager().FindPlayer(Manager().GetCharacterCount()), nullptr);

  // A player who leaves turns its slot back into a bot: odd slots go to team 1.
  Manager().RemovePlayer(3);
  EXPECT_EQ(Manager().FindPlayer(3), nullptr);
  EXPECT_TRUE(Manager().GetCharacter(3)->IsBot());
  Manager().AddPlayer(3);
  EXPECT_EQ(Manager().FindPlayer(3), Manager().GetCharacter(3));
}

// The array holds exactly its total: slots beyond it are refused with a warning, totals above
// 255 are cut, and a player whose start team is full joins the other main side.
TEST_F(RulesSpawnSlots, SlotsBeyondTheArrayAreRefusedAndTotalsCut) {
  BattleUnitClass trooper("trooper");
  Side(1).SetUnitCount(200);
  Side(2).SetUnitCount(100);
  {
    LogCapture log;
    SpawnManager::InitialUpdate();
    EXPECT_TRUE(log.Contains("cut to 255"));
  }
  EXPECT_EQ(Manager().GetCharacterCapacity(), 255);
  EXPECT_EQ(Side(1).GetCharacterCount(), 200);
  EXPECT_EQ(Side(2).GetCharacterCount(), 55);
  LogCapture log;
  EXPECT_EQ(Side(2).CreateCharacter("late", -1), nullptr);
  EXPECT_TRUE(log.Contains("refused"));
}

// The client world's copy of the battle takes the host's sides as the mission script set them:
// classes, name and side, icon, relations, the script's reinforcements and the bleed table.
TEST_F(RulesSpawnSlots, TheClientCopyTakesTheHostsSides) {
  BattleUnitClass trooper("trooper");
  const uint32_t icon = VekHash("hud_icon_tam").Get();
  Side(1).SetName("tam");
  Side(1).SetIcon(icon);
  Side(1).AddClass(&trooper, 2);
  Side(1).SetUnitCount(2);
  Side(1).SetReinforcementCount(40);
  Side(1).AddBleedThreshold(100, 1.0f);
  Side(1).SetAffiliation(3, 1);
  SpawnManager::InitialUpdate();
  SpawnManager::CreateClient();
  Thread::EnterClient();
  SpawnManager::EnterClient();
  SpawnManager::InitialUpdate();
  const Team& copy = *SpawnManager::Instance()->GetTeamPtr(1);
  SpawnManager::LeaveClient();
  Thread::LeaveClient();
  ASSERT_NE(&copy, &Side(1));
  EXPECT_EQ(copy.GetSideCode(), Team::kTam);
  EXPECT_EQ(copy.GetIcon(), icon);
  EXPECT_EQ(copy.GetClassCount(), 1);
  EXPECT_EQ(copy.GetUnitCount(), 2);
  EXPECT_EQ(copy.GetAffiliation(3), 1);
  int count = 0, start = 0;
  copy.GetReinforcements(&count, &start, nullptr);
  EXPECT_EQ(count, 40);
  EXPECT_EQ(start, 40);
  EXPECT_EQ(copy.GetBleedCount(), 1);
}

TEST_F(RulesSpawnSlots, APlayerWhoseStartTeamIsFullJoinsTheOtherSide) {
  SpawnManager::sSession.localPlayers = 2;
  Side(1).SetUnitCount(1);
  Side(2).SetUnitCount(1);
  SpawnManager::InitialUpdate();
  EXPECT_EQ(Manager().FindPlayer(0)->GetTeamIndex(), 1);
  EXPECT_EQ(Manager().FindPlayer(1)->GetTeamIndex(), 2);
  EXPECT_EQ(Manager().GetCharacterCount(), 2);
}

TEST_F(RulesSpawnSlots, TeamsAtZeroAndPostRequests) {
  Side(1).SetReinforcementCount(0);
  Side(2).SetReinforcementCount(0);
  EXPECT_EQ(SpawnManager::GetTeamsAtZero(), 6);

  CommandPost& near = Post(1, 0.0f);
  CommandPost& far = Post(1, 40.0f);
  CommandPost& enemy = Post(2, 100.0f);
  CommandPost& neutral = Post(0, 5.0f);
  // A usable post is kept even when a nearer one exists; without one, the post nearest the
  // enemy; a post the team may not use gives the allowed post nearest to it.
  EXPECT_EQ(Manager().Request(&near, 1), &near);
  EXPECT_EQ(Manager().Request(nullptr, 1), &far);
  EXPECT_EQ(Manager().Request(&neutral, 1), &near);
  EXPECT_EQ(Manager().Request(&enemy, 1), &far);
  EXPECT_EQ(Manager().Request(&neutral, 3), nullptr);
}

// Colours: friends green, enemies red, neutrals light grey, a locals side yellow to everyone.
TEST_F(RulesSpawnSlots, TeamsShowEachOtherInTheirColours) {
  Side(3).SetName("rebels");
  Side(4).SetName("kel");
  SpawnManager::InitialUpdate();
  EXPECT_EQ(Side(1).GetColor(1), VuvColor::GREEN);
  EXPECT_EQ(Side(1).GetColor(2), VuvColor::VUV);
  EXPECT_EQ(Side(1).GetColor(0), VuvColor::LTGREY);
  EXPECT_EQ(Side(1).GetColor(3), VuvColor::YELLOW);
  EXPECT_EQ(Side(2).GetColor(3), VuvColor::YELLOW);
  EXPECT_EQ(Side(2).GetColor(4), VuvColor::VUV);
  EXPECT_EQ(Side(1).GetRandomLiveCharacter(), nullptr);
}
