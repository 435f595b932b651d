// Collision mesh queries over a 40 x 40 floor of quads (1,600 leaves): gathering candidate
// polygons with a box, with a soldier cache while moving, and rays from above.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionMesh.h"
#include "collision/CollisionMeshCache.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"

namespace {

// The floor's mesh in the registry, read again when another benchmark of the program has
// emptied the registry since (the mesh-floor benchmark clears it as it ends).
const CollisionMesh* Floor() {
  static const std::vector<uint8_t> bytes = [] {
    CollisionMeshSource s{"benchfloor", {}, {}};
    for (int z = 0; z < 40; ++z) {
      for (int x = 0; x < 40; ++x) {
        const uint16_t b = static_cast<uint16_t>(s.vertices.size());
        const float h = 0.1f * float((x * 7 + z * 3) % 5);  // a slightly uneven floor
        s.vertices.emplace_back(float(x), h, float(z));
        s.vertices.emplace_back(float(x), h, float(z + 1));
        s.vertices.emplace_back(float(x + 1), h, float(z + 1));
        s.vertices.emplace_back(float(x + 1), h, float(z));
        s.polygons.push_back({b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)});
      }
    }
    ChunkWriter w;
    WriteCollisionMesh(w, BuildCollisionMesh(s));
    return w.Data();
  }();
  const uint32_t name = VekHash("benchfloor").Get();
  if (const CollisionMesh* mesh = CollisionMesh::Find(name)) return mesh;
  VekMemChunk chunk(bytes.data(), bytes.size());
  CollisionMesh::Read(chunk);
  return CollisionMesh::Find(name);
}

void BM_MeshTriHitsBox(benchmark::State& state) {
  const CollisionMesh* mesh = Floor();
  auto list = std::make_unique<CollisionMesh::TriList>();
  float x = 1.0f;
  for (auto _ : state) {
    mesh->GetTriHits({x, 0.5f, 20.0f}, 1.0f, {x - 1.0f, -0.5f, 19.0f}, {x + 1.0f, 1.5f, 21.0f},
                     *list, nullptr);
    benchmark::DoNotOptimize(list->GetPolygonCount());
    x = x > 38.0f ? 1.0f : x + 0.05f;
  }
}
BENCHMARK(BM_MeshTriHitsBox);

void BM_MeshTriHitsSoldierCache(benchmark::State& state) {
  const CollisionMesh* mesh = Floor();
  auto list = std::make_unique<CollisionMesh::TriList>();
  auto cache = std::make_unique<CollisionMeshCache>();
  float x = 1.0f;
  for (auto _ : state) {
    mesh->GetTriHits({x, 0.5f, 20.0f}, 1.0f, {}, {}, *list, cache.get());
    benchmark::DoNotOptimize(list->GetPolygonCount());
    x = x > 38.0f ? 1.0f : x + 0.05f;  // a soldier's walk: the cache serves most turns
  }
}
BENCHMARK(BM_MeshTriHitsSoldierCache);

void BM_MeshRayHit(benchmark::State& state) {
  const CollisionMesh* mesh = Floor();
  float x = 0.3f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mesh->RayHit({x, 5.0f, 17.7f}, {0.0f, -1.0f, 0.0f}, 10.0f));
    x = x > 39.0f ? 0.3f : x + 0.37f;
  }
}
BENCHMARK(BM_MeshRayHit);

}  // namespace
