// Host turns with 64 soldiers walking, turning and jumping on the ground-and-ramp mesh: the
// whole turn (soldier updates, the collision step, the post-collision tasks) beside the
// collision step alone over the same soldiers. One turn is 1/20 s of play, so turns per second
// / 20 is the speed against real time.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/Thread.h"
#include "entity/EntitySoldier.h"
#include "support/SoldierField.h"

namespace {

constexpr float kTurn = 0.05f;
constexpr int kSoldiers = 64;

// The field with 64 player soldiers, each walking a circle of 0.7 m radius (1.35 m/s at
// 2 rad/s) in its own cell of the floor; their jumps stay on the floor.
struct Scene {
  Scene() {
    for (EntitySoldier* s : SoldierField::Soldiers()) {
      s->SetAxis(EntitySoldier::kAxisForward, 0.15f);
      s->SetAxis(EntitySoldier::kAxisTurn, 1.0f);
    }
  }
  static std::vector<EntitySoldier*> Soldiers() { return SoldierField::Soldiers(); }
  // The controls of one turn: a jump every 40 turns, staggered over the soldiers.
  void Controls() {
    const std::vector<EntitySoldier*> soldiers = Soldiers();
    for (size_t i = 0; i < soldiers.size(); ++i) {
      soldiers[i]->GetButton(EntitySoldier::kButtonJump).Update((turn + i) % 40 == 0);
    }
    ++turn;
  }

  SoldierField field{"runner", kSoldiers, 0};
  size_t turn = 0;
};

void BM_SoldierHostTurn(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.Controls();
    Thread::UpdateAll(kTurn, false, false);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["soldiers"] = static_cast<double>(Scene::Soldiers().size());
  state.counters["turns/s / 20"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 20.0,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoldierHostTurn)->Unit(benchmark::kMicrosecond);

void BM_SoldierCollisionStepOnly(benchmark::State& state) {
  Scene scene;
  for (int i = 0; i < 20; ++i) {
    scene.Controls();
    Thread::UpdateAll(kTurn, false, false);  // walking and landed
  }
  CollisionManager* manager = CollisionManager::GetInstance();
  for (auto _ : state) manager->Update(kTurn);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SoldierCollisionStepOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
