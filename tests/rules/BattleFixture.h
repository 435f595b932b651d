#pragma once
// A battle for the rule tests: a spawn manager, the post array and its lookups, unit classes
// whose units are test objects with a driver position (each class holds at most `capacity`
// live units, as a full pool would), and posts on test carriers with two spawn points.
// Units die as soldiers do: a unit brought to 0 health kills its driver, which tells the
// character. Everything left is deleted by the fixture.

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <set>
#include <vector>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "entity/ControllableClass.h"
#include "entity/GameHooks.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/SpawnManager.h"
#include "rules/TeamManager.h"
#include "support/TestGameObject.h"

class BattleUnit : public TestGameObject {
 public:
  BattleUnit(TestObjectClass* definition, const EntityDesc& desc)
      : TestGameObject(definition, desc) {
    AddDriver(desc.playerIndex);
    Live().insert(this);
  }
  ~BattleUnit() override { Live().erase(this); }
  void HealthChangeCallback(bool instantDeath, float healthLost) override {
    TestGameObject::HealthChangeCallback(instantDeath, healthLost);
    if (!IsAlive() && !mKilled) {
      mKilled = true;
      driver->Kill();
    }
  }
  static std::set<BattleUnit*>& Live() {
    static std::set<BattleUnit*> live;
    return live;
  }

 private:
  bool mKilled = false;
};

class BattleUnitClass : public TestObjectClass {
 public:
  explicit BattleUnitClass(const char* name, int capacity = 64)
      : TestObjectClass(VekHash(name).Get()), capacity(capacity) {
    controls.pilotType = ControllableClass::kPilotSelf;
  }
  Entity* Build(const EntityDesc& desc) override {
    int live = 0;
    for (BattleUnit* unit : BattleUnit::Live()) live += unit->GetGameObjectClass() == this ? 1 : 0;
    if (live >= capacity) return nullptr;
    return new BattleUnit(this, desc);
  }
  int capacity;
};

// The battle itself, for fixtures that stand on another base (a network session's):
// StartBattle builds it, StopBattle deletes what is left.
class BattleWorld {
 public:
  static constexpr int kMissionReinforcements = 100;
  void StartBattle() {
    Thread::Reset();
    TeamManager::Init();
    CommandPost::Create();
    CommandPostManager::sInstance = &posts;
    SpawnManager::sSession = SpawnManager::Session{};
    SpawnManager::SetSpawnDelay(SpawnManager::kDefaultWavePeriod, SpawnManager::kDefaultWaveStep);
    SpawnManager::Create();
    // The main sides' reinforcements as a mission gives them (a side starts with none).
    for (int team = 1; team <= 2; ++team) Side(team).SetReinforcementCount(kMissionReinforcements);
    Character::sMessageHook = nullptr;
    def.SetProperty(CommandPostClass::kSpawnPointCount, "2");
    def.SetProperty(CommandPostClass::kSpawnPoint, "0 0 4 0");
    def.SetProperty(CommandPostClass::kSpawnPoint, "0 0 -4 180");
  }
  void StopBattle() {
    SpawnManager::Destroy();
    std::vector<BattleUnit*> left(BattleUnit::Live().begin(), BattleUnit::Live().end());
    for (BattleUnit* unit : left) delete unit;
    CommandPost::Destroy();
    CommandPostManager::sInstance = nullptr;
    SpawnManager::sSession = SpawnManager::Session{};
    Character::sMessageHook = nullptr;
    GameHooks::Reset();
    Thread::Reset();
    TeamManager::Init();
  }

  SpawnManager& Manager() { return *SpawnManager::Instance(); }
  Team& Side(int team) { return *Manager().GetTeamPtr(team); }

  // An active post on a carrier of the team at x along the X axis.
  CommandPost& Post(int team, float x = 0.0f) {
    carriers.push_back(std::make_unique<TestGameObject>());
    TestGameObject& carrier = *carriers.back();
    carrier.matrix.GetTranslation() = VekVector3{x, 0.0f, 0.0f};
    carrier.SetTeam(team);
    carrier.SetPerceivedTeam(team);
    CommandPost* post = CommandPost::BuildPost(&carrier, &def);
    EXPECT_NE(post, nullptr);
    post->Respawn();
    return *post;
  }

  // Turns of dt seconds through the scheduler, as the mission runs them.
  static void Run(float seconds, float dt = 0.05f) {
    const int turns = static_cast<int>(seconds / dt + 0.5f);
    for (int i = 0; i < turns; ++i) Thread::UpdateAll(dt, false, false);
  }

  CommandPostManager posts;
  CommandPostClass def;
  std::vector<std::unique_ptr<TestGameObject>> carriers;
};

class BattleFixture : public ::testing::Test, public BattleWorld {
 protected:
  using BattleWorld::Run;  // not the test's own Run
  void SetUp() override { StartBattle(); }
  void TearDown() override { StopBattle(); }
};
