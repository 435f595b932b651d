// The collision world's hot paths: one collision step over a crowd of soldiers among
// buildings, and ray hits across it.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchBody.h"

#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionObject.h"
#include "collision/CollisionPrimitive.h"
#include "net/game/NetGame.h"

namespace {

using Body = BenchBody;

// side x side soldiers (upright cylinders) 3 units apart, a building every 12 units.
struct Scene {
  // The manager is created before the loop, because each body is added to it as soon as it is
  // built.
  explicit Scene(int side) {
    netEnabled = true;  // a network host steps every object with its partners
    NetGame::InstallCollisionHooks();
    CollisionManager::Create(VekVector3(-1024.0f, 0.0f, -1024.0f),
                             VekVector3(1024.0f, 0.0f, 1024.0f));
    CollisionPrimitive cylinder;
    cylinder.SetCylinder(0.5f, 1.8f);
    CollisionPrimitive box;
    box.SetBox(2.0f, 4.0f, 2.0f, -1.0f);
    soldierModel.AddBody(new CollisionBodyPrimitive(cylinder, "soldier", gMatrixIdentity, 0));
    buildingModel.AddBody(new CollisionBodyPrimitive(box, "building", gMatrixIdentity, 0));
    for (int i = 0; i < side; ++i) {
      for (int j = 0; j < side; ++j) {
        const VekVector3 p(float(i) * 3.0f, 0.0f, float(j) * 3.0f);
        // The first building stands at (6, 6). With side 8, i and j each match at 2 and 6, giving
        // 4 buildings and 60 soldiers.
        if (i % 4 == 2 && j % 4 == 2) {
          objects.push_back(std::make_unique<Body>(&buildingModel, p, 3.5f));
          objects.back()->AddStaticToCollisionManager();
        } else {
          objects.push_back(std::make_unique<Body>(&soldierModel, p, 1.0f));
          objects.back()->AddSoftToCollisionManager();
        }
      }
    }
  }
  ~Scene() {
    // Bodies are destroyed while the manager they were added to still exists.
    objects.clear();
    CollisionManager::Destroy();
    netEnabled = false;
  }

  // Bodies are handed pointers to these models, so the models are declared first and destroyed
  // last.
  CollisionModel soldierModel;
  CollisionModel buildingModel;
  std::vector<std::unique_ptr<Body>> objects;
};

void BM_CollisionStep(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  float sign = 1.0f;
  for (auto _ : state) {
    // Every soldier walks half a unit diagonally, back and forth.
    for (auto& o : scene.objects) {
      if (o->GetCollisionType() == kCollisionSoft) {
        o->SetPosition(o->GetPosition() + VekVector3(0.5f, 0.0f, 0.5f) * sign);
      }
    }
    // Without the flip the crowd would drift: at side 32 the outermost soldiers start at 93 and
    // would reach the world's edge at 1024 after about 1,860 steps.
    sign = -sign;
    CollisionManager::GetInstance()->Update(1.0f / 30.0f);
  }
  // Buildings count as items too, so side 8 reports 64 per step.
  state.SetItemsProcessed(state.iterations() * int64_t(scene.objects.size()));
}
BENCHMARK(BM_CollisionStep)->Arg(8)->Arg(16)->Arg(32);

void BM_CollisionRayHit(benchmark::State& state) {
  Scene scene(32);
  int k = 0;
  for (auto _ : state) {
    // z cycles from 0.25 to 89.25 in unit steps, within the rows at 0 to 93. Every third ray
    // passes 0.25 from a row's centre line; the others run between the soldiers.
    const float z = float(k++ % 90) + 0.25f;
    CollisionObject* hit = nullptr;
    benchmark::DoNotOptimize(CollisionManager::RayHit(VekVector3(-10.0f, 0.5f, z),
                                                      VekVector3(100.0f, 0.5f, z), hit, nullptr,
                                                      nullptr, 0, 0, false));
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_CollisionRayHit);

}  // namespace
