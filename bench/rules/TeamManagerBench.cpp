// Team-registry range queries beside the collision manager's range query with an affiliation
// filter, over the same objects: 8 teams of 128 soldiers-sized objects scattered over a field
// 600 m square, every one filed in both. Each iteration asks 64 queries of 40 m for the enemies
// of team 1 around points of the field; the counters give the objects found per query, which
// are the same for both (the collision query's cube is cut to the sphere test of the registry).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchRatios.h"
#include "collision/CollisionManager.h"
#include "core/VekRandom.h"
#include "rules/TeamManager.h"
#include "support/TestSphereBody.h"
#include "support/TestGameObject.h"

namespace {

constexpr int kPerTeam = TeamManager::kMaxObjects;
constexpr int kQueries = 64;
constexpr float kRadius = 40.0f;
constexpr float kHalfField = 300.0f;

struct Field {
  std::vector<std::unique_ptr<TestGameObject>> objects;
  std::vector<std::unique_ptr<TestSphereBody>> bodies;
  std::vector<VekVector3> centres;

  Field() {
    CollisionManager::Create(VekVector3(-1024.0f, 0.0f, -1024.0f),
                             VekVector3(1024.0f, 0.0f, 1024.0f));
    TeamManager::Init();
    VekRandom r(20261213);
    auto coord = [&r] { return (float(r.GetUInt32() % 60000) / 100.0f) - kHalfField; };
    for (int team = 0; team < TeamManager::kTeamCount; ++team) {
      for (int i = 0; i < kPerTeam; ++i) {
        const VekVector3 at(coord(), 0.0f, coord());
        objects.push_back(std::make_unique<TestGameObject>());
        TestGameObject& o = *objects.back();
        o.matrix.Reset();
        o.matrix.SetTranslation(at);
        bodies.push_back(std::make_unique<TestSphereBody>(&o, at, 1.0f));
        o.collision = bodies.back().get();
        o.SetTeam(team);
        o.SetPerceivedTeam(team);
        CollisionManager::AddSoftBody(bodies.back().get());
        TeamManager::AddObject(&o);
      }
    }
    for (int q = 0; q < kQueries; ++q) centres.emplace_back(coord(), 0.0f, coord());
  }
  // The registry and the collision world are left empty for the benchmarks that follow, in
  // whatever order they run.
  ~Field() {
    TeamManager::Clear();
    bodies.clear();
    objects.clear();
    CollisionManager::Destroy();
  }
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;
};

// Each benchmark files its own field: another benchmark of the program (the rules' battle)
// makes and destroys a collision world and registers soldiers of its own in between.
void BM_TeamRegistryRange(benchmark::State& state) {
  Field field;
  GameObject* out[TeamManager::kTeamCount * kPerTeam];
  long found = 0;
  for (auto _ : state) {
    TeamManager::UpdatePositions();  // one turn: every visited list refreshes once
    for (const VekVector3& c : field.centres) {
      found += TeamManager::GetObjectsInRange(c, kRadius, out, int(std::size(out)), 1,
                                              TeamManager::kMaskEnemy);
    }
    benchmark::DoNotOptimize(out);
  }
  state.counters["found/query"] = double(found) / double(state.iterations() * kQueries);
}
BENCHMARK(BM_TeamRegistryRange)->Unit(benchmark::kMicrosecond);

void BM_CollisionAffiliationRange(benchmark::State& state) {
  Field field;
  GameObject* out[TeamManager::kTeamCount * kPerTeam];
  const Team* asking = TeamManager::GetTeam(1);
  long found = 0;
  for (auto _ : state) {
    for (const VekVector3& c : field.centres) {
      const int n = CollisionManager::GetObjectsInRange(c, kRadius, out, int(std::size(out)),
                                                        nullptr, kCollisionSoft);
      for (int i = 0; i < n; ++i) {
        const VekVector4 s = out[i]->GetCollisionObject()->GetGridEntry().GetSphere();
        const float dx = s.x - c.x, dy = s.y - c.y, dz = s.z - c.z;
        const float reach = kRadius + s.w;
        if (asking->GetAffiliation(out[i]->GetPerceivedTeam()) < 0 &&
            dx * dx + dy * dy + dz * dz < reach * reach) {
          ++found;
        }
      }
    }
    benchmark::DoNotOptimize(out);
  }
  state.counters["found/query"] = double(found) / double(state.iterations() * kQueries);
}
BENCHMARK(BM_CollisionAffiliationRange)->Unit(benchmark::kMicrosecond);

bench::Ratio sRegistryRatio("BM_TeamRegistryRange", "BM_CollisionAffiliationRange");

}  // namespace
