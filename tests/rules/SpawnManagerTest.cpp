#include "rules/SpawnManager.h"

#include <gtest/gtest.h>

#include "rules/CommandPost.h"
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
  CommandPost::BuildPost(&held, &def);
  CommandPost::BuildPost(&neutral, &def);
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

TEST_F(RulesSpawnManager, AWorldWithoutPostsRunsNoCountdown) {
  TeamManager::GetTeam(1)->SetReinforcementCount(10);
  SpawnManager::InitialUpdate();
  for (int i = 0; i < 60; ++i) SpawnManager::Get()->Update(0.5f);  // 30 s
  EXPECT_EQ(SpawnManager::GetTeamsAtZero(), 0);
}
