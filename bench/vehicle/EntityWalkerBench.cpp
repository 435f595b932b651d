// Host turns with 8 walkers walking and turning over a flat collision-mesh floor: the whole turn
// (their update tasks with the state machine and clip blends, the collision step, their
// post-collision tasks with the ground probes and joint matrices) beside the collision step
// alone over the same walkers in the same run. One turn is 1/20 s of play.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "entity/EntityClass.h"
#include "entity/EntityDesc.h"
#include "support/MeshFloorWorld.h"
#include "support/WalkerHerd.h"

namespace {

constexpr float kTurn = 0.05f;
constexpr int kWalkers = 8;

// The floor (a flat 1000 m square at height 0) and 8 walkers on it, four to a row 60 m apart.
class WalkerField {
 public:
  WalkerField() {
    mHerd = std::make_unique<WalkerHerd>(kWalkers, VekVector3{-90.0f, 0.0f, -30.0f}, 60.0f);
  }
  ~WalkerField() {
    mHerd.reset();
    EntityClass::UnlinkAll();
  }
  WalkerField(const WalkerField&) = delete;
  WalkerField& operator=(const WalkerField&) = delete;

  // Every kReplaceTurns turns the walkers go back to their starting places.
  static constexpr int kReplaceTurns = 2000;
  void Replace() { mHerd->Replace(); }
  size_t Count() const { return mHerd->Walkers().size(); }

 private:
  MeshFloorWorld mWorld;
  std::unique_ptr<WalkerHerd> mHerd;
};

void BM_WalkerHostTurn(benchmark::State& state) {
  WalkerField field;
  int turn = 0;
  for (auto _ : state) {
    Thread::UpdateAll(kTurn, false, false);
    if (++turn % WalkerField::kReplaceTurns == 0) field.Replace();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["walkers"] = static_cast<double>(field.Count());
  state.counters["turns/s / 20"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 20.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkerHostTurn)->Unit(benchmark::kMicrosecond);

void BM_WalkerCollisionStepOnly(benchmark::State& state) {
  WalkerField field;
  for (int i = 0; i < 200; ++i) Thread::UpdateAll(kTurn, false, false);  // walking
  CollisionManager* manager = CollisionManager::GetInstance();
  for (auto _ : state) manager->Update(kTurn);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WalkerCollisionStepOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
