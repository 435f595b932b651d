// 300 bullets in flight among 64 standing soldiers over the ground-and-ramp mesh, one host turn
// of 1/20 s at a time: the bullets' update tasks and the collision manager's ordnance test
// beside the collision step of the same soldiers alone. Spent bullets are replaced between
// turns, outside the timing, so that 300 are always flying.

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
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "core/VekRandom.h"
#include "entity/EntityClass.h"
#include "entity/EntityDesc.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "entity/SoldierAnimatorClass.h"
#include "weapon/Ordnance.h"
#include "weapon/OrdnanceBullet.h"
#include "world/VuvTerrain.h"

namespace {

constexpr float kTurn = 0.05f;
constexpr int kSoldiers = 64;
constexpr int kBullets = 300;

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

struct Scene {
  Scene() {
    Thread::Reset();
    VuvTerrain::_bEnable = false;
    CollisionManager::Create(VekVector3(-1024.0f, 0.0f, -1024.0f), VekVector3(1024.0f, 0.0f, 1024.0f));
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
    type.reset(static_cast<EntitySoldierClass*>(root->Derive(VekHash("target").Get())));
    type->PostReadSetup();
    for (int i = 0; i < kSoldiers; ++i) {
      EntityDesc desc;
      desc.playerIndex = -1;
      desc.matrix.SetTranslation(VekVector3{-15.0f + 2.0f * (i % 8), 0.0f, -14.0f + 4.0f * (i / 8)});
      soldiers.push_back(static_cast<EntitySoldier*>(type->Build(desc)));
    }
    // Let them land, then keep only their bodies: the timed turns run bullets and collision.
    for (int i = 0; i < 20; ++i) Thread::UpdateAll(kTurn, false, false);
    for (EntitySoldier* s : soldiers) s->DeactivateThread();
    bullet = std::make_unique<OrdnanceBulletClass>(VekHash("bullet").Get());
    bullet->SetProperty(0x59E94C40, "0");  // Damage: the soldiers stay standing
    Ordnance::sMemoryPool.SetBlockSize(Ordnance::kPoolBlockSize);
    Ordnance::sMemoryPool.SetCount(kBullets + 16);
  }
  ~Scene() {
    for (Ordnance* b : Bullets()) delete b;
    for (EntitySoldier* s : soldiers) delete s;
    ground.reset();
    bullet.reset();
    type.reset();
    root.reset();
    OrdnanceClass::UnlinkAll();
    EntityClass::UnlinkAll();
    SoldierAnimatorClass::Destroy();
    CollisionManager::Destroy();
    CollisionMesh::ClearAll();
    MemoryPool::DestroyAll();
    Thread::Reset();
  }
  static std::vector<Ordnance*> Bullets() {
    std::vector<Ordnance*> out;
    for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode();
         n != Thread::HostTurnList().GetSentinel(); n = n->next) {
      if (auto* o = dynamic_cast<Ordnance*>(n->object)) out.push_back(o);
    }
    return out;
  }
  // Fires new bullets from the edge of the field across it until 300 fly.
  void Refill() {
    for (size_t n = Bullets().size(); n < kBullets; ++n) {
      OrdnanceDesc d;
      const float x = random.GetFloat(-20.0f, 20.0f);
      d.position = VekVector3(x, random.GetFloat(0.3f, 1.8f), -20.0f);
      VekVector3 to(random.GetFloat(-20.0f, 20.0f), random.GetFloat(0.3f, 1.8f), 20.0f);
      VekVector3 dir = to - d.position;
      d.direction = dir * (1.0f / Length(dir));
      bullet->Build(d);
    }
  }

  std::vector<uint8_t> meshBytes;
  CollisionModel model;
  std::unique_ptr<Ground> ground;
  std::unique_ptr<EntitySoldierClass> root;
  std::unique_ptr<EntitySoldierClass> type;
  std::unique_ptr<OrdnanceBulletClass> bullet;
  std::vector<EntitySoldier*> soldiers;
  VekRandom random{12345u};
};

// The bullets' update tasks (-40) and the ordnance test (-60) of one turn.
void BM_OrdnanceUpdateAndTest(benchmark::State& state) {
  Scene scene;
  CollisionManager* manager = CollisionManager::GetInstance();
  manager->DeactivateThread();  // the collision step is measured on its own below
  for (auto _ : state) {
    state.PauseTiming();
    scene.Refill();
    state.ResumeTiming();
    Thread::UpdateAll(kTurn, false, false);
  }
  state.SetItemsProcessed(state.iterations() * kBullets);
}
BENCHMARK(BM_OrdnanceUpdateAndTest)->Unit(benchmark::kMicrosecond);

// The collision step of the same soldiers, without bullets.
void BM_SoldierCollisionStep(benchmark::State& state) {
  Scene scene;
  CollisionManager* manager = CollisionManager::GetInstance();
  for (auto _ : state) manager->Update(kTurn);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SoldierCollisionStep)->Unit(benchmark::kMicrosecond);

}  // namespace
