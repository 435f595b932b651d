// Path requests served to completion by the path manager, beside a plain A* over the same field
// as a lattice. The field is 1,000 m square in 10 m cells, a fifth of them blocked (each a
// barrier box filling its cell); trips run 10 to 50 m between free cell centres. Both runs serve
// the same 64 trips per iteration; counters give the share solved and the mean path length, and
// the ratio line compares their times for the same trips.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <queue>
#include <vector>

#include "BenchRatios.h"
#include "ai/UnitController.h"
#include "ai/path/AIPath.h"
#include "ai/path/PathFinder.h"
#include "ai/path/PathManager.h"
#include "collision/TreeGridStack.h"
#include "core/VekMatrix.h"
#include "core/VekRandom.h"
#include "core/VekVector4.h"
#include "support/ArenaHeap.h"

namespace {

constexpr int kSide = 100;         // cells per side
constexpr float kCell = 10.0f;     // metres
constexpr float kOrigin = -500.0f;
constexpr int kTrips = 64;

struct Trip {
  int from, to;  // cell indices
};

VekVector3 Centre(int cell) {
  return {kOrigin + kCell * (float(cell % kSide) + 0.5f), 0.0f,
          kOrigin + kCell * (float(cell / kSide) + 0.5f)};
}

struct Field {
  std::vector<uint8_t> blocked;
  std::vector<Trip> trips;

  Field() {
    VekRandom r(20261212);
    blocked.assign(kSide * kSide, 0);
    for (auto& b : blocked) b = r.GetUInt32() % 5 == 0;
    while (int(trips.size()) < kTrips) {
      int a = int(r.GetUInt32() % (kSide * kSide)), b = int(r.GetUInt32() % (kSide * kSide));
      float d = LengthXZ(Centre(a) - Centre(b));
      if (!blocked[a] && !blocked[b] && d >= 10.0f && d <= 50.0f) trips.push_back({a, b});
    }
  }
};

const Field& TheField() {
  static Field field;
  return field;
}

// The AI's pools over one heap, and the field's barriers in the path finder.
class World {
 public:
  World() : mArena(16u << 20) {
    TreeGridStack::SizePool();
    PathFinder::Initialize();
    PathManager::Initialize();
    const Field& f = TheField();
    for (int c = 0; c < kSide * kSide; ++c) {
      if (!f.blocked[c]) continue;
      VekMatrix m(VekVector3{1, 0, 0}, VekVector3{0, 1, 0}, VekVector3{0, 0, 1}, Centre(c));
      VekVector3 half{kCell / 2, 1.0f, kCell / 2};
      PathFinder::AddObstacle(m, VekVector4(half, Length(half)), 1);
    }
  }
  ~World() {
    PathManager::Reset();
    PathFinder::Reset();
  }

 private:
  ArenaHeap mArena;
};

float PathLength(const AIPath* p) {
  float len = 0;
  for (const AIPathNode* n = p->First(); n && n->next; n = n->next)
    len += LengthXZ(n->next->position - n->position);
  return len;
}

void BM_PathManagerTrips(benchmark::State& state) {
  World world;
  const Field& f = TheField();
  std::vector<UnitController*> units;
  for (int i = 0; i < kTrips; ++i) units.push_back(new UnitController);
  int64_t solved = 0, served = 0;
  double length = 0;
  for (auto _ : state) {
    for (int i = 0; i < kTrips; ++i)
      PathManager::RequestPath(units[size_t(i)], Centre(f.trips[size_t(i)].from),
                               Centre(f.trips[size_t(i)].to), 0.5f, 1, 0);
    while (!PathManager::IsDone()) PathManager::Update(1.0f);
    for (UnitController* u : units) {
      ++served;
      if (const AIPath* p = u->GetPathResult()) {
        ++solved;
        length += PathLength(p);
      }
    }
  }
  for (UnitController* u : units) delete u;
  state.SetItemsProcessed(served);
  state.counters["solved_share"] = double(solved) / double(served ? served : 1);
  state.counters["mean_length_m"] = solved ? length / double(solved) : 0.0;
}
BENCHMARK(BM_PathManagerTrips)->Unit(benchmark::kMillisecond);

// A* over the cell centres: 8 neighbours (a diagonal only past two free cells), binary heap.
float LatticeAStar(const Field& f, int from, int to) {
  const int n = kSide * kSide;
  static std::vector<float> g;
  static std::vector<uint8_t> closed;
  g.assign(size_t(n), INFINITY);
  closed.assign(size_t(n), 0);
  using Entry = std::pair<float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  auto h = [&](int c) { return LengthXZ(Centre(c) - Centre(to)); };
  g[size_t(from)] = 0;
  open.push({h(from), from});
  while (!open.empty()) {
    auto [fv, c] = open.top();
    open.pop();
    if (c == to) return g[size_t(c)];
    if (closed[size_t(c)]) continue;
    closed[size_t(c)] = 1;
    const int x = c % kSide, z = c / kSide;
    for (int dz = -1; dz <= 1; ++dz)
      for (int dx = -1; dx <= 1; ++dx) {
        if (!dx && !dz) continue;
        const int nx = x + dx, nz = z + dz;
        if (nx < 0 || nz < 0 || nx >= kSide || nz >= kSide) continue;
        const int nc = nz * kSide + nx;
        if (f.blocked[size_t(nc)]) continue;
        if (dx && dz && (f.blocked[size_t(z * kSide + nx)] || f.blocked[size_t(nz * kSide + x)]))
          continue;
        const float ng = g[size_t(c)] + (dx && dz ? kCell * 1.41421356f : kCell);
        if (ng < g[size_t(nc)]) {
          g[size_t(nc)] = ng;
          open.push({ng + h(nc), nc});
        }
      }
  }
  return -1.0f;
}

void BM_LatticeAStarTrips(benchmark::State& state) {
  const Field& f = TheField();
  int64_t solved = 0, served = 0;
  double length = 0;
  for (auto _ : state) {
    for (const Trip& t : f.trips) {
      float len = LatticeAStar(f, t.from, t.to);
      ++served;
      if (len >= 0) {
        ++solved;
        length += len;
      }
    }
  }
  state.SetItemsProcessed(served);
  state.counters["solved_share"] = double(solved) / double(served ? served : 1);
  state.counters["mean_length_m"] = solved ? length / double(solved) : 0.0;
}
BENCHMARK(BM_LatticeAStarTrips)->Unit(benchmark::kMillisecond);

bench::Ratio sPathRatio("BM_PathManager", "BM_LatticeAStar");

}  // namespace
