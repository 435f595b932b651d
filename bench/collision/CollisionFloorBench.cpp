// One collision step of a crowd on a mesh floor: 500 soft objects walking over a floor of
// 100 x 100 unit quads held by one static mesh body. The counter "per_object" is the cost of
// the step divided by the objects in it.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchBody.h"

#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionMesh.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionObject.h"
#include "collision/CollisionPrimitive.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "net/game/NetGame.h"

namespace {

constexpr int kFloorSide = 100;  // quads per side, one unit each
constexpr int kObjects = 500;

using Body = BenchBody;

// The floor over x, z in [-50, 50], facing up, vertices shared between quads.
CollisionMeshSource Floor() {
  CollisionMeshSource s{"benchfloor", {}, {}};
  const int n = kFloorSide + 1;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) s.vertices.emplace_back(float(i - 50), 0.0f, float(j - 50));
  }
  for (int i = 0; i < kFloorSide; ++i) {
    for (int j = 0; j < kFloorSide; ++j) {
      const auto at = [n](int x, int z) { return static_cast<uint16_t>(x * n + z); };
      s.polygons.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
    }
  }
  return s;
}

struct FloorScene {
  FloorScene() {
    netEnabled = true;  // a network host steps every object with its partners
    NetGame::InstallCollisionHooks();
    CollisionManager::Create(VekVector3(-1024.0f, 0.0f, -1024.0f),
                             VekVector3(1024.0f, 0.0f, 1024.0f));
    CollisionMesh::ClearAll();
    ChunkWriter w;
    WriteCollisionMesh(w, BuildCollisionMesh(Floor()));
    bytes = w.Data();
    VekMemChunk chunk(bytes.data(), bytes.size());
    CollisionMesh::Read(chunk);
    const CollisionMesh* mesh = CollisionMesh::Find(VekHash("benchfloor").Get());
    floorModel.AddBody(new CollisionBodyMesh(mesh, "floor", gMatrixIdentity, 0));
    floor = std::make_unique<Body>(&floorModel, gVectorZero, 71.0f);
    floor->AddStaticToCollisionManager();

    CollisionPrimitive sphere;
    sphere.SetSphere(0.5f);
    softModel.AddBody(new CollisionBodyPrimitive(sphere, "soldier", gMatrixIdentity, 0));
    // 25 x 20 objects 4 units apart, sunk 0.05 into the floor.
    for (int k = 0; k < kObjects; ++k) {
      const VekVector3 p(-48.0f + 4.0f * float(k % 25), 0.45f, -48.0f + 4.0f * float(k / 25));
      soft.push_back(std::make_unique<Body>(&softModel, p, 0.5f));
      soft.back()->AddSoftToCollisionManager();
    }
  }
  ~FloorScene() {
    soft.clear();
    floor.reset();
    CollisionManager::Destroy();
    CollisionMesh::ClearAll();
    netEnabled = false;
  }

  std::vector<uint8_t> bytes;
  CollisionModel floorModel;
  CollisionModel softModel;
  std::unique_ptr<Body> floor;
  std::vector<std::unique_ptr<Body>> soft;
};

void BM_CollisionStepOnMeshFloor(benchmark::State& state) {
  FloorScene scene;
  float sign = 1.0f;
  for (auto _ : state) {
    // Every object walks half a unit and sinks back into the floor, back and forth.
    for (auto& o : scene.soft) {
      const VekVector3 p = o->GetPosition();
      o->SetPosition(VekVector3(p.x + 0.5f * sign, 0.45f, p.z + 0.5f * sign));
    }
    sign = -sign;
    CollisionManager::GetInstance()->Update(1.0f / 30.0f);
  }
  // Every step must have met the floor: the objects stand on it, not sunk into it.
  for (auto& o : scene.soft) {
    if (o->GetPosition().y < 0.499f) {
      state.SkipWithError("an object did not meet the floor");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
  state.counters["per_object"] =
      benchmark::Counter(double(kObjects), benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_CollisionStepOnMeshFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
