// Host turns with 8 walkers walking and turning over a flat collision-mesh floor: the whole turn
// (their update tasks with the state machine and clip blends, the collision step, their
// post-collision tasks with the ground probes and joint matrices) beside the collision step
// alone over the same walkers in the same run. One turn is 1/20 s of play.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "anim/WalkerRig.h"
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
#include "render/VuvAnimation.h"
#include "support/StaticFloor.h"
#include "vehicle/EntityWalker.h"
#include "vehicle/EntityWalkerClass.h"
#include "vehicle/VehiclePools.h"
#include "world/VuvTerrain.h"

namespace {

constexpr float kTurn = 0.05f;
constexpr int kWalkers = 8;

// The floor (a flat 1000 m square at height 0), the walker rig's banks and 8 walkers of a
// two-pair type on it, four to a row 60 m apart, each walking forward with a steady steer.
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
    ReadRig();
    mRoot = std::make_unique<EntityWalkerClass>(VekHash("walker").Get());
    mType.reset(static_cast<EntityWalkerClass*>(mRoot->Derive(VekHash("strider").Get())));
    Define(*mType);
    VehiclePools::Walker().SetCount(kWalkers);
    for (int i = 0; i < kWalkers; ++i) {
      EntityDesc desc;
      desc.matrix = gMatrixIdentity;
      desc.matrix.SetTranslation(VekVector3{-90.0f + 60.0f * (i % 4), 0.0f, -30.0f + 60.0f * (i / 4)});
      mStart.push_back(desc.matrix);
      auto* walker = static_cast<EntityWalker*>(mType->Build(desc));
      walker->Init();
      walker->SetAxis(EntityWalker::kAxisThrust, 1.0f);
      walker->SetAxis(EntityWalker::kAxisStrafe, 0.15f);  // steering: walks and turns
    }
  }
  ~WalkerField() {
    for (EntityWalker* w : Walkers()) delete w;
    mFloor.reset();
    mType.reset();
    mRoot.reset();
    EntityClass::UnlinkAll();
    VuvAnimation::ClearTable();
    CollisionManager::Destroy();
    CollisionMesh::ClearAll();
    MemoryPool::DestroyAll();
    Thread::Reset();
  }
  WalkerField(const WalkerField&) = delete;
  WalkerField& operator=(const WalkerField&) = delete;

  // Every kReplaceTurns turns the walkers go back to their starting places.
  static constexpr int kReplaceTurns = 2000;
  void Replace() {
    std::vector<EntityWalker*> walkers = Walkers();
    for (size_t i = 0; i < walkers.size(); ++i) walkers[i]->SetMatrix(mStart[i]);
  }

  static std::vector<EntityWalker*> Walkers() {
    std::vector<EntityWalker*> out;
    for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode(); n != Thread::HostTurnList().GetSentinel();
         n = n->next) {
      if (auto* w = dynamic_cast<EntityWalker*>(n->object)) out.push_back(w);
    }
    return out;
  }

 private:
  // The rig's "zaf_" and "zaa_" wrappers into the animation table (which points into them).
  void ReadRig() {
    ChunkWriter w;
    WriteWalkerRig(w, "rig");
    mRigBytes = w.Data();
    size_t at = 0;
    while (at < mRigBytes.size()) {
      VekMemChunk chunk(mRigBytes.data() + at, mRigBytes.size() - at);
      if (!chunk.IsValid()) break;
      if (chunk.GetId() == vek::chunk::MakeTag("zaf_")) VuvAnimation::ReadZaf(chunk);
      if (chunk.GetId() == vek::chunk::MakeTag("zaa_")) VuvAnimation::ReadZaa(chunk);
      at = vek::chunk::AlignUp(at + vek::chunk::kHeaderSize + chunk.GetSize());
    }
  }
  // Two leg pairs on the rig, a foot sphere standing on each foot joint, a hull sphere.
  static void Define(EntityWalkerClass& d) {
    d.SetProperty(EntityWalkerClass::kAnimationName, "rig");
    d.SetProperty(EntityGeometryClass::kRigidCollisionPrim, "hull sphere none 0 3 0 1 0 0");
    const char* feet[2][2] = {{"foot_fl", "foot_fr"}, {"foot_rl", "foot_rr"}};
    const char* hips[2][2] = {{"hip_fl", "hip_fr"}, {"hip_rl", "hip_rr"}};
    const char* lifts[2][2] = {{"lift_fl", "lift_fr"}, {"lift_rl", "lift_rr"}};
    for (auto& pair : feet) {
      for (const char* f : pair) {
        d.SetProperty(EntityGeometryClass::kRigidCollisionPrim, (std::string(f) + " sphere " + f + " 0 0.3 0 0.3 0 0").c_str());
        d.SetProperty(0xafe693ce, f);  // a foot body
      }
    }
    d.SetProperty(EntityWalkerClass::kLegPairCount, "2");
    for (int p = 0; p < 2; ++p) {
      d.SetProperty(EntityWalkerClass::kWalkerLegPair, "");
      d.SetProperty(0x03fd0638, hips[p][0]);
      d.SetProperty(0xc42be48d, hips[p][1]);
      d.SetProperty(0x580f4d75, lifts[p][0]);
      d.SetProperty(0x9eb9fc8e, lifts[p][1]);
      d.SetProperty(0x21322adb, feet[p][0]);
      d.SetProperty(0xb62deb24, feet[p][1]);
    }
  }

  std::vector<uint8_t> mMeshBytes;
  std::vector<uint8_t> mRigBytes;
  CollisionModel mModel;
  std::unique_ptr<StaticFloor> mFloor;
  std::unique_ptr<EntityWalkerClass> mRoot;
  std::unique_ptr<EntityWalkerClass> mType;
  std::vector<VekMatrix> mStart;
};

void BM_WalkerHostTurn(benchmark::State& state) {
  WalkerField field;
  int turn = 0;
  for (auto _ : state) {
    Thread::UpdateAll(kTurn, false, false);
    if (++turn % WalkerField::kReplaceTurns == 0) field.Replace();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["walkers"] = static_cast<double>(WalkerField::Walkers().size());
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
