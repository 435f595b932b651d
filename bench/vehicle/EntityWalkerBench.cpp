// Host turns with 8 walkers walking and turning over a flat collision-mesh floor: the whole turn
// (their update tasks with the state machine and clip blends, the collision step, their
// post-collision tasks with the ground probes and joint matrices) beside the collision step
// alone over the same walkers in the same run. One turn is 1/20 s of play.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "chunk/ChunkWriter.h"
#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionMesh.h"
#include "collision/CollisionMeshWriter.h"
#include "collision/CollisionModel.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "entity/EntityClass.h"
#include "entity/EntityDesc.h"
#include "support/StaticFloor.h"
#include "support/WalkerHerd.h"
#include "world/VuvTerrain.h"

namespace {

constexpr float kTurn = 0.05f;
constexpr int kWalkers = 8;

// The floor (a flat 1000 m square at height 0) and 8 walkers on it, four to a row 60 m apart.
class WalkerField {
 public:
  WalkerField() {
    Thread::Reset();
    VuvTerrain::_bEnable = false;
    CollisionManager::Create(VekVector3(-1024.0f, 0.0f, -1024.0f), VekVector3(1024.0f, 0.0f, 1024.0f));
    ChunkWriter mesh;
    WriteCollisionMesh(mesh, BuildCollisionMesh(TwoLeafMeshSource("floor", 0.0f, 0.0f, 500.0f)));
    mMeshBytes = mesh.Data();
    VekMemChunk chunk(mMeshBytes.data(), mMeshBytes.size());
    CollisionMesh::Read(chunk);
    mModel.AddBody(new CollisionBodyMesh(CollisionMesh::Find(VekHash("floor").Get()), "floor", gMatrixIdentity, 0));
    mFloor = std::make_unique<StaticFloor>(&mModel, 720.0f);
    mFloor->AddStaticToCollisionManager();
    mHerd = std::make_unique<WalkerHerd>(kWalkers, VekVector3{-90.0f, 0.0f, -30.0f}, 60.0f);
  }
  ~WalkerField() {
    mHerd.reset();
    mFloor.reset();
    EntityClass::UnlinkAll();
    CollisionManager::Destroy();
    CollisionMesh::ClearAll();
    MemoryPool::DestroyAll();
    Thread::Reset();
  }
  WalkerField(const WalkerField&) = delete;
  WalkerField& operator=(const WalkerField&) = delete;

  // Every kReplaceTurns turns the walkers go back to their starting places.
  static constexpr int kReplaceTurns = 2000;
  void Replace() { mHerd->Replace(); }
  size_t Count() const { return mHerd->Walkers().size(); }

 private:
  std::vector<uint8_t> mMeshBytes;
  CollisionModel mModel;
  std::unique_ptr<StaticFloor> mFloor;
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
