/*
 * Drives the voice-over manager turn by turn with chosen reinforcement counts and bleeding states,
 * and compares the announcements and music calls it makes with the expected ones. Static hooks
 * link the manager to the test: some record what is played or stopped in gPlayed and gMusic,
 * another answers from gLocalTeams which team a local player is on. A test sets the sides with
 * SetTeam, runs an update so that the manager reacts, then reads the lists. Teams count from 1 in
 * TeamManager and gLocalTeams, but from 0 in the manager's own calls.
 */
#include "rules/VoiceOverManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VekHash.h"
#include "core/Thread.h"
#include "entity/GameHooks.h"
#include "rules/SpawnManager.h"
#include "rules/TeamManager.h"

namespace {

std::vector<uint32_t> gPlayed;
std::vector<std::string> gMusic;
// The team of each of the two local players, counted from 1; -1 means none.
int gLocalTeams[2] = {1, -1};

uint32_t Id(const char* name) { return VekHash(name).Get(); }

class RulesVoiceOver : public ::testing::Test {
 protected:
  void SetUp() override {
    TeamManager::Init();
    gPlayed.clear();
    gMusic.clear();
    gLocalTeams[0] = 1;
    gLocalTeams[1] = -1;
    VoiceOverManager::sVoiceOverPlayed = [](uint32_t id) { gPlayed.push_back(id); };
    VoiceOverManager::sLocalPlayerTeam = [](int which) { return gLocalTeams[which]; };
    VoiceOverManager::sMusicPlay = [](uint32_t id) { gMusic.push_back("play " + Name(id)); };
    VoiceOverManager::sMusicStop = [](uint32_t id) { gMusic.push_back("stop " + Name(id)); };
    VoiceOverManager::Create();
    vo = VoiceOverManager::Get();
    vo->Enable(true);
    for (int l = 0; l < 2; ++l) {
      for (int s = 0; s < 2; ++s) {
        const std::string suffix = std::to_string(l) + std::to_string(s);
        // The first index is the listening team and the second the team spoken of, both from 0:
        // "bleed01" is what team 1 hears when team 2 bleeds. The set given with true is for one
        // side bleeding, the set given with false for both.
        vo->SetBleedingVoiceOver(l, s, ("bleed" + suffix).c_str(), true);
        vo->SetBleedingVoiceOver(l, s, ("bleedboth" + suffix).c_str(), false);
        vo->SetLowReinforcementsVoiceOver(l, s, ("low" + suffix).c_str(), 20);
      }
    }
    SetTeam(1, 100, 0.0f);
    SetTeam(2, 100, 0.0f);
  }
  void TearDown() override {
    // The hooks are static and outlive the manager: left set, they would still act in later tests
    // that set none of their own.
    VoiceOverManager::Destroy();
    VoiceOverManager::sVoiceOverPlayed = nullptr;
    VoiceOverManager::sLocalPlayerTeam = nullptr;
    VoiceOverManager::sMusicPlay = nullptr;
    VoiceOverManager::sMusicStop = nullptr;
    TeamManager::Init();
    GameHooks::Reset();
    SpawnManager::sSession.attractMode = false;
  }
  static std::string Name(uint32_t id) {
    // A hash cannot be turned back into its name, so the known track names are hashed and
    // compared; an id that matches none gives "?".
    for (const char* n : {"calm1", "tense1", "final1", "calm2", "tense2", "final2"}) {
      if (Id(n) == id) return n;
    }
    return "?";
  }
  // A team's count and whether it bleeds.
  static void SetTeam(int team, int count, float rate) {
    Team* t = TeamManager::GetTeam(team);
    t->SetReinforcementCount(count);
    // The entry must be in the table before index 0 is chosen below, as an index outside the table
    // sets no rate. It is added once, so a later call with another positive rate keeps the first;
    // a rate of 0 chooses index -1, no bleeding.
    if (rate > 0.0f && t->GetBleedCount() == 0) t->AddBleedThreshold(0, rate);
    t->SetReinforcements(count, 0, 20.0f, rate > 0.0f ? 0 : -1, false);
  }
  int Count(const char* name) const {
    int n = 0;
    for (uint32_t id : gPlayed) n += id == Id(name);
    return n;
  }
  VoiceOverManager* vo = nullptr;
};

TEST_F(RulesVoiceOver, OwnTeamBleedingIsRepeatedEvery30Seconds) {
  SetTeam(1, 100, 1.0f);
  for (int second = 0; second < 65; ++second) vo->Update(1.0f);
  EXPECT_EQ(Count("bleed00"), 3);  // at the start, just after 30 and just after 60 s
  // Team 1 stops first, so that team 2 bleeds alone and the set for both sides stays out of play.
  SetTeam(1, 100, 0.0f);
  SetTeam(2, 100, 1.0f);
  for (int second = 0; second < 65; ++second) vo->Update(1.0f);
  EXPECT_EQ(Count("bleed01"), 1);  // the other team's repeats are not announced
}

TEST_F(RulesVoiceOver, BothBleedingUsesTheSetForABleedingListener) {
  SetTeam(1, 100, 1.0f);
  vo->Update(1.0f);
  // Team 1 already bleeds, so the news of team 2 comes from the set given with false: bleedboth01
  // in place of bleed01.
  SetTeam(2, 100, 1.0f);
  vo->Update(1.0f);
  EXPECT_EQ(Count("bleedboth01"), 1);
  EXPECT_EQ(Count("bleed01"), 0);
}

TEST_F(RulesVoiceOver, LowReinforcementsAreAnnouncedOnce) {
  SetTeam(1, 15, 0.0f);
  vo->Update(0.1f);
  vo->Update(0.1f);
  EXPECT_EQ(Count("low00"), 1);
  // Team 2 at 5 is under the limit of 20 as well, but after the announcement for team 1 nothing
  // more is said.
  SetTeam(2, 5, 0.0f);
  vo->Update(0.1f);
  EXPECT_EQ(Count("low01"), 0);
  EXPECT_EQ(gPlayed.size(), 1u);
}

TEST_F(RulesVoiceOver, MusicFollowsTheStagesAndStopsTheStageBelow) {
  const char* names[2][3] = {{"calm1", "tense1", "final1"}, {"calm2", "tense2", "final2"}};
  for (int t = 0; t < 2; ++t) {
    vo->SetAmbientMusic(t, 100, names[t][0], VoiceOverManager::kStage0);
    vo->SetAmbientMusic(t, 50, names[t][1], VoiceOverManager::kStage1);
    vo->SetAmbientMusic(t, 10, names[t][2], VoiceOverManager::kStage2);
  }
  SetTeam(2, 500, 0.0f);  // above every threshold of its own: team 1's stage stands
  vo->Update(0.1f);
  // 40 is under 50 but not under 10, so stage 1 begins. The stage below is stopped for both teams,
  // although calm2 was not played.
  SetTeam(1, 40, 0.0f);
  vo->Update(0.1f);
  SetTeam(1, 5, 0.0f);
  vo->Update(0.1f);
  EXPECT_EQ(gMusic, (std::vector<std::string>{"play calm1", "play tense1", "stop calm1",
                                              "stop calm2", "play final1", "stop tense1",
                                              "stop tense2"}));
  EXPECT_EQ(vo->GetAmbientMusic(), Id("final1"));
}

// The stage is worked out afresh every turn: reinforcements that climb back above every
// threshold bring the music back to the first stage.
TEST_F(RulesVoiceOver, MusicDropsBackWhenReinforcementsRise) {
  const char* names[2][3] = {{"calm1", "tense1", "final1"}, {"calm2", "tense2", "final2"}};
  for (int t = 0; t < 2; ++t) {
    vo->SetAmbientMusic(t, 100, names[t][0], VoiceOverManager::kStage0);
    vo->SetAmbientMusic(t, 50, names[t][1], VoiceOverManager::kStage1);
    vo->SetAmbientMusic(t, 10, names[t][2], VoiceOverManager::kStage2);
  }
  SetTeam(2, 500, 0.0f);
  SetTeam(1, 5, 0.0f);
  Thread::UpdateAll(0.1f, false, false);
  EXPECT_EQ(vo->GetAmbientMusic(), Id("final1"));
  SetTeam(1, 500, 0.0f);
  // Drops the calls made on the way to final1. Stage 0 has nothing below it to stop, so the return
  // to it is a single play call.
  gMusic.clear();
  Thread::UpdateAll(0.1f, false, false);
  EXPECT_EQ(vo->GetAmbientMusic(), Id("calm1"));
  EXPECT_EQ(gMusic, std::vector<std::string>{"play calm1"});
}

// An attract-mode demonstration listens as team 1, whoever stands where.
TEST_F(RulesVoiceOver, AttractModeListensAsTheFirstTeam) {
  struct Case {
    bool attract;
    int localTeam;  // of local player 0; -1 none
    int listener;
    const char* music;
  };
  const Case cases[] = {
      {true, -1, 0, "calm1"},
      {true, 2, 0, "calm1"},
      {false, -1, 1, "calm2"},
      {false, 2, 1, "calm2"},
  };
  vo->SetAmbientMusic(0, 100, "calm1", VoiceOverManager::kStage0);
  vo->SetAmbientMusic(1, 100, "calm2", VoiceOverManager::kStage0);
  // The first two cases both expect calm1 although the list is cleared in between, so an unchanged
  // track must still give a play call.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.attract << " " << c.localTeam);
    SpawnManager::sSession.attractMode = c.attract;
    gLocalTeams[0] = c.localTeam;
    gMusic.clear();
    Thread::UpdateAll(0.1f, false, false);
    EXPECT_EQ(vo->GetPlayerTeamNumber(), c.listener);
    ASSERT_FALSE(gMusic.empty());
    EXPECT_EQ(gMusic.front(), std::string("play ") + c.music);
  }
}

TEST_F(RulesVoiceOver, TheMusicPlaysFromTheStartAndTheAnnouncementsWaitForTheFirstSpawn) {
  // A single-machine game enables the manager at the local player's first spawn; a run where
  // nobody spawns (no input) hears its side's music all the same, and no announcement.
  vo->Enable(false);
  vo->SetAmbientMusic(0, 100, "calm1", VoiceOverManager::kStage0);
  vo->SetAmbientMusic(1, 100, "calm2", VoiceOverManager::kStage0);
  SetTeam(1, 15, 1.0f);  // bleeding and low: both would be announced
  vo->Update(0.1f);
  EXPECT_EQ(gMusic, std::vector<std::string>{"play calm1"});
  EXPECT_TRUE(gPlayed.empty());
  // The announcements were held back, not dropped: both come on the first enabled turn.
  vo->Enable(true);
  vo->Update(0.1f);
  EXPECT_EQ(Count("bleed00"), 1);
  EXPECT_EQ(Count("low00"), 1);
  // After the match nothing plays or changes.
  GameHooks::isGameOver = [] { return true; };
  gMusic.clear();
  vo->Update(0.1f);
  EXPECT_TRUE(gMusic.empty());
}

TEST_F(RulesVoiceOver, ListenersAndTheirTeams) {
  int which = -1;
  EXPECT_EQ(vo->GetPlayerTeamNumber(), 0);
  EXPECT_TRUE(vo->DoesTeamHaveLocalPlayer(0, &which));
  EXPECT_EQ(which, 0);
  gLocalTeams[1] = 2;  // split screen on both sides: the attacking team listens
  EXPECT_EQ(vo->GetPlayerTeamNumber(), 0);
  vo->SetAttackingTeam(1);
  EXPECT_EQ(vo->GetPlayerTeamNumber(), 1);
  EXPECT_TRUE(vo->DoesTeamHaveLocalPlayer(1, &which));
  EXPECT_EQ(which, 1);
  gLocalTeams[0] = 3;  // a third side has no voice-overs
  gLocalTeams[1] = -1;
  // Bleeding and low at once, which would bring a player on team 1 two announcements.
  SetTeam(1, 5, 1.0f);
  vo->Update(1.0f);
  EXPECT_TRUE(gPlayed.empty());
  gLocalTeams[0] = -1;
  // With no local player the listener is 1, as in the cases outside attract mode.
  EXPECT_EQ(vo->GetPlayerTeamNumber(), 1);
  EXPECT_FALSE(vo->DoesTeamHaveLocalPlayer(0, &which));
}

}  // namespace
