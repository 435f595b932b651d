// Host turns with 64 soldiers walking, turning and jumping on the ground-and-ramp mesh: the
// whole turn (soldier updates, the collision step, the post-collision tasks) beside the
// collision step alone over the same soldiers. One turn is 1/20 s of play, so turns per second
// / 20 is the speed against real time.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "chunk/ChunkWriter.h"
#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionMesh.h"
#include "collision/CollisionMeshWriter.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionObject.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "entity/EntityClass.h"
#include "entity/EntityDesc.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "entity/SoldierAnimatorClass.h"
#include "world/VuvTerrain.h"

namespace {

constexpr float kTurn = 0.05f;
constexpr int kSoldiers = 64;

class Ground : public CollisionObject {
 public:
  explicit Ground(CollisionModel* model) : CollisionObject(kCollisionStatic, model) {
    mMatrix.Reset();
    GetGridEntry().SetCollisionRadius(40.0f);
    GetGridEntry().SetCollisionCenter(mMatrix.GetTranslation());
    RecalculateAABB();
  }
  const VekVector3& GetPosition() const override { return mMatrix.GetTranslation(); }
  const VekMatrix& GetMatrix() const override { return mMatrix; }

 private:
  VekMatrix mMatrix;
};

// The ground, a soldier type and 64 soldiers on the floor.
struct Scene {
  Scene() {
    Thread::Reset();
    VuvTerrain::_bEnable = false;
    CollisionManager::Create(VekVector3(-1024.0f, 0.0f, -1024.0f),
                             VekVector3(1024.0f, 0.0f, 1024.0f));
    ChunkWriter w;
    WriteCollisionMesh(w, BuildCollisionMesh(GroundRampMeshSource("ground")));
    meshBytes = w.Data();
    VekMemChunk chunk(meshBytes.data(), meshBytes.size());
    CollisionMesh::Read(chunk);
    model.AddBody(new CollisionBodyMesh(CollisionMesh::Find(VekHash("ground").Get()), "ground",
                                        gMatrixIdentity, 0));
    ground = std::make_unique<Ground>(&model);
    ground->AddStaticToCollisionManager();
    root = std::make_unique<EntitySoldierClass>(VekHash("soldier").Get());
    type.reset(static_cast<EntitySoldierClass*>(root->Derive(VekHash("runner").Get())));
    type->PostReadSetup();
    for (int i = 0; i < kSoldiers; ++i) {
      EntityDesc desc;
      desc.playerIndex = 0;
      // Each walks a circle of 0.7 m radius (1.35 m/s at 2 rad/s) in its own 2 x 4 m cell of
      // the floor, off the ramp, and its jumps stay on the floor.
      desc.matrix.SetTranslation(VekVector3{-15.0f + 2.0f * (i % 8), 0.0f, -14.0f + 4.0f * (i / 8)});
      auto* s = static_cast<EntitySoldier*>(type->Build(desc));
      s->SetAxis(EntitySoldier::kAxisForward, 0.15f);
      s->SetAxis(EntitySoldier::kAxisTurn, 1.0f);
    }
  }
  // The soldiers still on the turn list (one that left the world has been deleted).
  static std::vector<EntitySoldier*> Soldiers() {
    std::vector<EntitySoldier*> out;
    for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode();
         n != Thread::HostTurnList().GetSentinel(); n = n->next) {
      if (auto* s = dynamic_cast<EntitySoldier*>(n->object)) out.push_back(s);
    }
    return out;
  }
  ~Scene() {
    for (EntitySoldier* s : Soldiers()) delete s;
    ground.reset();
    type.reset();
    root.reset();
    EntityClass::UnlinkAll();
    SoldierAnimatorClass::Destroy();
    CollisionManager::Destroy();
    CollisionMesh::ClearAll();
    Thread::Reset();
  }
  // The controls of one turn: a jump every 40 turns, staggered over the soldiers.
  void Controls() {
    const std::vector<EntitySoldier*> soldiers = Soldiers();
    for (size_t i = 0; i < soldiers.size(); ++i) {
      soldiers[i]->GetButton(EntitySoldier::kButtonJump).Update((turn + i) % 40 == 0);
    }
    ++turn;
  }

  std::vector<uint8_t> meshBytes;
  CollisionModel model;
  std::unique_ptr<Ground> ground;
  std::unique_ptr<EntitySoldierClass> root;
  std::unique_ptr<EntitySoldierClass> type;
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
