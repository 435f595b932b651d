// Costs that every turn pays: resolving handles (each asks the live-object registry before it
// reads the target's id) and one scheduler pass over a list of update objects.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/Thread.h"
#include "core/VekHandle.h"

namespace {

struct Target : VekHandled {
  int value = 1;
};

// Resolves handles to live objects among `range(0)` live objects, as a team list or a target
// scan does.
void BM_HandleResolve(benchmark::State& state) {
  const int live = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<Target>> objects;
  std::vector<VekHandle<Target>> handles;
  for (int i = 0; i < live; ++i) {
    objects.push_back(std::make_unique<Target>());
    handles.emplace_back(objects.back().get());
  }
  for (auto _ : state) {
    int sum = 0;
    for (VekHandle<Target>& h : handles) sum += h.Get()->value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * live);
}
BENCHMARK(BM_HandleResolve)->Arg(1000)->Arg(10000);

struct Idle : Thread {
  bool Update(float dt) override {
    benchmark::DoNotOptimize(dt);
    return true;
  }
};

// One turn pass over `range(0)` objects of mixed priorities.
void BM_ThreadTurnPass(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Thread::Reset();
  std::vector<std::unique_ptr<Idle>> tasks;
  for (int i = 0; i < count; ++i) {
    tasks.push_back(std::make_unique<Idle>());
    tasks.back()->ActivateThread(-(i % 4) * 10, kThreadTurnMain);
  }
  for (auto _ : state) Thread::UpdateAll(0.05f, false, false);
  state.SetItemsProcessed(state.iterations() * count);
  Thread::Reset();
}
BENCHMARK(BM_ThreadTurnPass)->Arg(1000);

}  // namespace
