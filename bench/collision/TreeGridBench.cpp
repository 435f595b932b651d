// Queries of the spatial grid next to a brute-force scan of the same objects.
//
// 10,000 objects (mostly soldier- and prop-sized, some building-sized) are filed in a grid over a
// 2,048-unit world with the collision manager's cell size (a sixty-fourth of the extent). Each
// item is one query with a callback that counts its hits; the brute-force scan applies the same
// mask and overlap test to every object. Both report the same hits (checked once before timing).
// Run from a Release build.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "collision/TreeGrid.h"
#include "core/MemoryPool.h"
#include "core/VuvMemory.h"

namespace {

constexpr int kObjects = 10000;
constexpr float kWorld = 2048.0f;
constexpr int kQueries = 1024;  // distinct queries cycled through
constexpr float kSphereRadius = 10.0f;
constexpr float kRayLength = 100.0f;
constexpr uint32_t kMask = 2 | 4 | 8;  // soft, rigid and static bodies

// A small deterministic generator, so every run files and queries the same world.
class Draws {
 public:
  float Unit() {
    mState ^= mState << 13;
    mState ^= mState >> 7;
    mState ^= mState << 17;
    return float(mState >> 40) * (1.0f / float(1 << 24));
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }

 private:
  uint64_t mState = 0x9E3779B97F4A7C15ull;
};

struct Query {
  VekVector3 a;  // sphere centre, or ray start
  VekVector3 b;  // ray end
};

struct Counter : TreeGridCallbackData {
  uint64_t hits = 0;
};

bool Count(const TreeGridObject*, TreeGridCallbackData* data, float&) {
  ++static_cast<Counter*>(data)->hits;
  return true;
}

// The world, filed once for the whole program.
class World {
 public:
  World() {
    mArena = static_cast<char*>(::operator new(kArenaBytes, std::align_val_t{64}));
    VuvInitHeap(mArena, mArena + kArenaBytes, 8);
    mHeap = VuvCreateHeap(mArena + 0x1000, mArena + kArenaBytes, 16, "Bench");
    VuvSetCurrentHeap(mHeap);
    TreeGridStack::sMemoryPool.Create(8192, sizeof(TreeGridStack));

    const float extent = kWorld;
    mGrid = std::make_unique<TreeGrid>(VekVector3(0.0f, -100.0f, 0.0f),
                                       VekVector3(kWorld, 100.0f, kWorld), extent / 64.0f * 0.999f);
    Draws d;
    mObjects.reserve(kObjects);
    for (int i = 0; i < kObjects; ++i) {
      const float kind = d.Unit();
      const float r = kind < 0.7f ? d.Range(0.5f, 2.0f) : kind < 0.97f ? d.Range(2.0f, 8.0f)
                                                                        : d.Range(10.0f, 40.0f);
      const uint32_t type = kind < 0.6f ? 2u : kind < 0.7f ? 1u : kind < 0.8f ? 4u : 8u;
      const VekVector3 c(d.Range(0.0f, kWorld), d.Range(-5.0f, 30.0f), d.Range(0.0f, kWorld));
      mObjects.push_back(std::make_unique<TreeGridObject>(int(type)));
      mGrid->Add(mObjects.back().get(), c, 2.0f * r);
      mSpheres.push_back(VekVector4(c, r));
      mTypes.push_back(type);
    }
    for (int i = 0; i < kQueries; ++i) {
      const VekVector3 from(d.Range(0.0f, kWorld), d.Range(0.0f, 20.0f), d.Range(0.0f, kWorld));
      const float angle = d.Range(0.0f, 6.2831853f);
      const VekVector3 dir(std::cos(angle), d.Range(-0.1f, 0.1f), std::sin(angle));
      mQueries.push_back({from, from + Normalize(dir) * kRayLength});
    }
  }
  ~World() {
    mGrid.reset();
    mObjects.clear();
    MemoryPool::DestroyAll();
    VuvForgetHeapTable();
    ::operator delete(mArena, std::align_val_t{64});
  }

  TreeGrid& Grid() { return *mGrid; }
  const std::vector<Query>& Queries() const { return mQueries; }

  uint64_t BruteSphere(const VekVector3& c, float r) const {
    uint64_t hits = 0;
    for (size_t i = 0; i < mSpheres.size(); ++i) {
      if (!(mTypes[i] & kMask)) continue;
      const VekVector3 d = c - mSpheres[i];
      const float sum = r + mSpheres[i].w;
      if (DotProduct(d, d) < sum * sum) ++hits;
    }
    return hits;
  }

  uint64_t BruteRay(const VekVector3& from, const VekVector3& to) const {
    const VekVector3 delta = to - from;
    const float length = Length(delta);
    const VekVector3 dir = Normalize(delta);
    uint64_t hits = 0;
    for (size_t i = 0; i < mSpheres.size(); ++i) {
      if (!(mTypes[i] & kMask)) continue;
      const VekVector3 k = VekVector3(mSpheres[i]) - from;
      const float r2 = mSpheres[i].w * mSpheres[i].w;
      const float b = DotProduct(k, dir);
      const float c = DotProduct(k, k);
      if (c < r2) {
        ++hits;
        continue;
      }
      if (b < 0.0f && c > r2) continue;
      const float m2 = c - b * b;
      if (m2 > r2) continue;
      const float root = std::sqrt(r2 - m2);
      const float t = c == r2 ? b + root : b - root;
      if (t >= 0.0f && t <= length) ++hits;
    }
    return hits;
  }

  uint64_t GridSphere(const VekVector3& c, float r) {
    Counter counter;
    counter.mFilterMask = kMask;
    mGrid->CallbackOnSphere(c, r, Count, &counter);
    return counter.hits;
  }

  uint64_t GridRay(const VekVector3& from, const VekVector3& to) {
    Counter counter;
    counter.mFilterMask = kMask;
    mGrid->CallbackOnLazyRay(from, to, Count, &counter);
    return counter.hits;
  }

 private:
  static constexpr size_t kArenaBytes = 16u << 20;
  char* mArena = nullptr;
  uint32_t mHeap = kVuvNoHeap;
  std::unique_ptr<TreeGrid> mGrid;
  std::vector<std::unique_ptr<TreeGridObject>> mObjects;
  std::vector<VekVector4> mSpheres;
  std::vector<uint32_t> mTypes;
  std::vector<Query> mQueries;
};

World& TheWorld() {
  static World* world = [] {
    auto* w = new World();
    // The grid must report exactly what the scan finds.
    for (const Query& q : w->Queries()) {
      if (w->GridSphere(q.a, kSphereRadius) != w->BruteSphere(q.a, kSphereRadius) ||
          w->GridRay(q.a, q.b) != w->BruteRay(q.a, q.b)) {
        std::fprintf(stderr, "grid and scan disagree\n");
        std::abort();
      }
    }
    return w;
  }();
  return *world;
}

template <class Run>
void Loop(benchmark::State& state, Run run) {
  World& w = TheWorld();
  const std::vector<Query>& queries = w.Queries();
  size_t i = 0;
  uint64_t hits = 0;
  for (auto _ : state) {
    hits += run(w, queries[i]);
    i = (i + 1) % queries.size();
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
  state.counters["hits/query"] = double(hits) / double(state.iterations());
}

void BM_GridSphere(benchmark::State& state) {
  Loop(state, [](World& w, const Query& q) { return w.GridSphere(q.a, kSphereRadius); });
}
void BM_BruteSphere(benchmark::State& state) {
  Loop(state, [](World& w, const Query& q) { return w.BruteSphere(q.a, kSphereRadius); });
}
void BM_GridLazyRay(benchmark::State& state) {
  Loop(state, [](World& w, const Query& q) { return w.GridRay(q.a, q.b); });
}
void BM_BruteRay(benchmark::State& state) {
  Loop(state, [](World& w, const Query& q) { return w.BruteRay(q.a, q.b); });
}
// The thick ray reports every object of the cells it walks; its callbacks do the testing.
void BM_GridFatRay(benchmark::State& state) {
  Loop(state, [](World& w, const Query& q) {
    Counter counter;
    w.Grid().CallbackOnFatRay(q.a, q.b, 2.0f, Count, &counter);
    return counter.hits;
  });
}
// Filing cost: one object taken out and filed again elsewhere.
void BM_GridUpdate(benchmark::State& state) {
  World& w = TheWorld();
  TreeGridObject mover(2);
  w.Grid().Add(&mover, {1024.0f, 0.0f, 1024.0f}, 2.0f);
  Draws d;
  for (auto _ : state) {
    w.Grid().Update(&mover, {d.Range(0.0f, kWorld), 0.0f, d.Range(0.0f, kWorld)}, 2.0f);
  }
  w.Grid().Remove(&mover);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_GridSphere);
BENCHMARK(BM_BruteSphere);
BENCHMARK(BM_GridLazyRay);
BENCHMARK(BM_BruteRay);
BENCHMARK(BM_GridFatRay);
BENCHMARK(BM_GridUpdate);

}  // namespace
