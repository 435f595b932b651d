// Client prediction: one Predict call that runs 10 turns (an update half a second old at 20 turns
// a second) over a client world of 64 moving objects on the turn list, beside one host turn of
// the same objects in the same run. The closing note gives prediction call / host turn.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchRatios.h"
#include "core/Thread.h"
#include "core/VekMatrix.h"
#include "net/game/NetGame.h"
#include "net/game/NetPredict.h"

namespace {

bench::Ratio sPredict("BM_NetPredict", "BM_NetHostTurn");

constexpr int kObjects = 64;

// A moving object: integrates its velocity each turn, turns a little, and feeds its smoothing
// record in the last local turn as the replicated kinds do.
class Mover : public Thread {
 public:
  explicit Mover(int slot) : mSlot(slot) {
    mMatrix.SetTranslation({float(slot % 8) * 5.0f, 0.0f, float(slot / 8) * 5.0f});
    mVelocity = VekVector3{1.0f + 0.01f * float(slot), 0.0f, 0.5f};
    NetPredict::GetSmoothInfo(slot).ResetMat(mMatrix);
    ActivateThread(0, kThreadTurnMain);
  }
  bool Update(float dt) override {
    mMatrix.SetTranslation(mMatrix.GetTranslation() + mVelocity * dt);
    mVelocity = VekVector3{mVelocity.z, 0.0f, -mVelocity.x} * 0.01f + mVelocity * 0.99f;
    if (netIsLastLocalTurn) NetPredict::GetSmoothInfo(mSlot).SetMat(mMatrix, 10.0f, 200.0f);
    return true;
  }

 private:
  int mSlot;
  VekMatrix mMatrix;
  VekVector3 mVelocity{0.0f, 0.0f, 0.0f};
};

struct World {
  World() {
    Thread::Reset();
    netTurnsPerSecond = 20;
    netSecondsPerTurn = 0.05f;
    MAX_PREDICT_STEPS = 10;
    netCurMaxPlayers = 1;
    clientPlayingMask = hostPlayingMask = 1;
    for (int i = 0; i < kObjects; ++i) movers.push_back(std::make_unique<Mover>(i));
  }
  ~World() {
    movers.clear();
    netEnabled = false;
    netOnClient = false;
    NetGame::Reset();
    Thread::Reset();
  }
  std::vector<std::unique_ptr<Mover>> movers;
};

void BM_NetPredict(benchmark::State& state) {
  World world;
  netEnabled = true;
  netOnClient = true;
  uint32_t turn = 100;
  for (auto _ : state) {
    // A newer update arrived for the turn half a second behind the client's: 10 turns again,
    // the newest of them local.
    NetTurns().updateTurnNumber = turn;
    NetTurns().clientTurnNumber = turn + 10;
    benchmark::DoNotOptimize(NetGame::Predict());
    ++turn;
  }
}
BENCHMARK(BM_NetPredict);

void BM_NetHostTurn(benchmark::State& state) {
  World world;
  for (auto _ : state) Thread::UpdateAll(0.05f, false, true);
}
BENCHMARK(BM_NetHostTurn);

}  // namespace
