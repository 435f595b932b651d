// The rule tasks of one host turn of a 32-against-32 battle: the spawn manager (wave clock and
// the seven teams' rules), the 64 characters and 16 command posts, each post counting the
// soldiers standing in its capture region, beside the collision step of the same turn over
// the same soldiers. One turn is 1/20 s of play.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "collision/CollisionManager.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "entity/EntityDesc.h"
#include "rules/Character.h"
#include "rules/CommandBuilding.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/SpawnManager.h"
#include "support/SoldierField.h"

namespace {

constexpr float kTurn = 0.05f;
constexpr int kPerSide = 32;
constexpr int kPosts = 16;

static bench::Ratio sRules("BM_RulesTurn", "BM_RulesCollisionStep");

// The field's floor with 16 posts in two rows (side 1 in front, side 2 behind), four spawn
// points 1.5 m around each inside its 5 m capture region, and 32 bots a side spawned there
// in a fast first wave.
struct Battle {
  Battle() {
    CommandPost::Create();
    CommandPostManager::sInstance = &posts;
    SpawnManager::SetSpawnDelay(0.5f, 0.05f);
    SpawnManager::Create();
    postClass.SetProperty(CommandPostClass::kSpawnPointCount, "4");
    for (const char* point : {"1.5 0 0 0", "-1.5 0 0 0", "0 0 1.5 0", "0 0 -1.5 0"}) {
      postClass.SetProperty(CommandPostClass::kSpawnPoint, point);
    }
    for (int i = 0; i < kPosts; ++i) {
      EntityDesc desc;
      desc.matrix.SetTranslation(VekVector3{-14.0f + 4.0f * (i % 8), 1.0f,
                                            i < 8 ? -12.0f : 12.0f});
      carriers.emplace_back(static_cast<CommandBuilding*>(postClass.Build(desc)));
      carriers.back()->SetProperty(GameObject::kTeam, i < 8 ? "1" : "2");
      carriers.back()->SetProperty(CommandPost::kRegionRadius, "5");
      carriers.back()->Init();
    }
    SpawnManager& manager = *SpawnManager::Instance();
    for (int team : {1, 2}) {
      Team& side = *manager.GetTeamPtr(team);
      side.AddClass(field.GetType(), kPerSide);
      side.SetUnitCount(kPerSide);
      side.SetReinforcementCount(1000);
    }
    SpawnManager::InitialUpdate();
    for (int turn = 0; turn < 200 && Live() < 2 * kPerSide; ++turn) {
      Thread::UpdateAll(kTurn, false, false);
    }
  }
  ~Battle() {
    SpawnManager::Destroy();
    for (EntitySoldier* s : SoldierField::Soldiers()) delete s;
    carriers.clear();
    CommandPost::Destroy();
    CommandPostManager::sInstance = nullptr;
    SpawnManager::SetSpawnDelay(SpawnManager::kDefaultWavePeriod, SpawnManager::kDefaultWaveStep);
  }
  static int Live() {
    SpawnManager& manager = *SpawnManager::Instance();
    return manager.GetTeamPtr(1)->GetLiveUnits() + manager.GetTeamPtr(2)->GetLiveUnits();
  }
  // The rule tasks of one turn, in the scheduler's order of priorities.
  void RulesTurn() {
    SpawnManager& manager = *SpawnManager::Instance();
    manager.Update(kTurn);
    for (int i = 0; i < manager.GetCharacterCount(); ++i) manager.GetCharacter(i)->Update(kTurn);
    for (int i = 0; i < kPosts; ++i) {
      if (CommandPost* post = CommandPost::GetActive(i)) post->Update(kTurn);
    }
  }

  SoldierField field{"trooper", 0, -1};
  CommandPostManager posts;
  CommandBuildingClass postClass{VekHash("commandpost").Get()};
  std::vector<std::unique_ptr<CommandBuilding>> carriers;
};

void BM_RulesTurn(benchmark::State& state) {
  Battle battle;
  for (auto _ : state) battle.RulesTurn();
  state.counters["units"] = Battle::Live();
  state.counters["posts"] = CommandPost::GetCount();
}
BENCHMARK(BM_RulesTurn)->Unit(benchmark::kMicrosecond);

void BM_RulesCollisionStep(benchmark::State& state) {
  Battle battle;
  CollisionManager* manager = CollisionManager::GetInstance();
  for (auto _ : state) manager->Update(kTurn);
  state.counters["units"] = Battle::Live();
}
BENCHMARK(BM_RulesCollisionStep)->Unit(benchmark::kMicrosecond);

}  // namespace
