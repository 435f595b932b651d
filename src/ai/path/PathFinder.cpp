/*
 * Searches for a way round the level's obstacles with a best-first search whose nodes are the
 * start, the destination and box corners. NewPathFind seeds the open heap, UpdatePathFind expands
 * nodes for as long as the time limit allows and may be called again to carry on, and
 * GetPathResult follows the parent links back from the destination. Everything sits in the single
 * state gS, so there is one search at a time, and its result must be fetched before the next
 * NewPathFind or Reset. The point and leg queries use only the obstacle grid and can run between
 * search steps.
 */
#include "ai/path/PathFinder.h"

#include <cmath>
#include <limits>
#include <memory>

#include "ai/path/AIPath.h"
#include "ai/path/Obstacle.h"
#include "ai/path/PathManager.h"
#include "collision/TreeGrid.h"
#include "core/MemoryPool.h"
#include "core/VekHeap.h"
#include "core/VekMatrix.h"
#include "core/VekVector4.h"

// Work counter raised by Obstacle::IntersectionNewer for each box that gets past its cheap tests;
// nothing here sets it back.
int32_t PathFinder::sCost = 0;
// True also while no search is running, which makes UpdatePathFind return at once. Complete
// without sFoundDest means that no path came out.
bool PathFinder::sComplete = true;
bool PathFinder::sFoundDest = false;

namespace {

using PathNode = PathFinder::PathNode;

// Squared, because it is compared with squared lengths: points less than 0.0001 apart count as
// one.
constexpr float kSamePoint = 0.0001f * 0.0001f;
constexpr float kKeyTop = 100000.0f;
constexpr int kMaxCollected = 300;
constexpr float kMaxFloat = std::numeric_limits<float>::max();

MemoryPool gPathNodePool("PathNode");
MemoryPool gObstaclePool("Obstacle");

struct State {
  std::unique_ptr<TreeGrid> grid;
  std::unique_ptr<VekHeap<PathNode*, float>> open;
  int obstacleCount = 0;
  // Each search node is either in the open heap or on this closed list, never in both, which lets
  // ClearSearch free each one once.
  PathNode* closedHead = nullptr;
  PathNode* closedTail = nullptr;
  // Targets already tried while expanding the current node; the count returns to 0 for each node
  // taken from the heap.
  VekVector3 searched[PathFinder::kSearchedCapacity];
  int searchedCount = 0;
  VekVector3 src{0, 0, 0}, dest{0, 0, 0}, perpVec{0, 0, 0};
  float radius = 0.0f, perpLength = 0.0f;
  PathFinder::ProhibitFlag prohibit = 0;
  const Obstacle* collected[kMaxCollected];
  int collectedCount = 0;
};
State gS;

bool Same(const VekVector3& a, const VekVector3& b) { return SquaredLengthXZ(a - b) < kSamePoint; }

// Turns a cost, where less is better, into a heap key, where more is better: 30 gives 99970 and 40
// gives 99960. Costs of 100000 and above share key 0, so a key does not go negative.
float Key(float f) { return f >= kKeyTop ? 0.0f : kKeyTop - f; }

const Obstacle* AsObstacle(const TreeGridObject* o) { return static_cast<const Obstacle*>(o); }

// Callback records: the grid's filter word first, then the query's own fields.
struct ClassQuery : TreeGridCallbackData {
  PathFinder::ProhibitFlag cls = 0;
  float radius = 0.0f;
};
struct PointQuery : ClassQuery {
  VekVector3 point{0, 0, 0};
  const Obstacle* found = nullptr;
};
struct LegQuery : ClassQuery {
  const ObstacleTest* test = nullptr;
  bool hit = false;
};
struct PushQuery : ClassQuery {
  ObstacleTest test{gVectorZero, gVectorZero};
  VekVector3 dir{0, 0, 0};
  VekVector3 normal{0, 0, 0};
  bool hit = false;
};

bool PointValidCallback(const TreeGridObject* o, TreeGridCallbackData* d, float&) {
  // The cast is unchecked, so each callback must be handed the record type it expects.
  auto* q = static_cast<PointQuery*>(d);
  const Obstacle* ob = AsObstacle(o);
  if ((ob->GetClassMask() & q->cls) && ob->InsideWidened(q->point, q->radius)) {
    q->found = ob;
    return false;
  }
  return true;
}

// Takes in obstacles of every class; FindClosestObstacleIntersection sorts them out later.
// Returning false at kMaxCollected ends the walk before the array would overflow.
bool GenerateObstacleListCallback(const TreeGridObject* o, TreeGridCallbackData*, float&) {
  gS.collected[gS.collectedCount++] = AsObstacle(o);
  return gS.collectedCount < kMaxCollected;
}

bool TrivialIntersectCallback(const TreeGridObject* o, TreeGridCallbackData* d, float&) {
  auto* q = static_cast<LegQuery*>(d);
  const Obstacle* ob = AsObstacle(o);
  float dist;
  VekVector3 normal;
  if ((ob->GetClassMask() & q->cls) && ob->IntersectionNewer(*q->test, q->radius, &dist, &normal)) {
    q->hit = true;
    return false;
  }
  return true;
}

bool PushValidPointCallback(const TreeGridObject* o, TreeGridCallbackData* d, float&) {
  auto* q = static_cast<PushQuery*>(d);
  const Obstacle* ob = AsObstacle(o);
  float dist;
  if ((ob->GetClassMask() & q->cls) && ob->IntersectionNewer(q->test, q->radius, &dist, &q->normal)) {
    // Cuts the leg back to the hit, so that later boxes count only if they are nearer and the last
    // normal stored belongs to the nearest hit. A leg of 10 cut at 6 and then at 4 ends at 4, and
    // a box at 8 no longer matters. The walk must go on after a hit for this to work.
    q->test = ObstacleTest(q->test.from, q->test.from + q->dir * std::sqrt(dist));
    q->hit = true;
  }
  return true;
}

// The grid box query around a leg or a point, Y unbounded.
void QueryBox(const VekVector3& a, const VekVector3& b, float r, TreeGridCallback cb,
              TreeGridCallbackData* data) {
  // Without a grid no callback runs, so every point counts as valid and every leg as free.
  if (!gS.grid) return;
  VekVector3 lo{std::fmin(a.x, b.x) - r, -kMaxFloat, std::fmin(a.z, b.z) - r};
  VekVector3 hi{std::fmax(a.x, b.x) + r, kMaxFloat, std::fmax(a.z, b.z) + r};
  gS.grid->CallbackOnRect(lo, hi, cb, data);
}

void FreeNode(PathNode* n) { gPathNodePool.Delete(n); }

}  // namespace

void PathFinder::Initialize() {
  if (!gPathNodePool.IsBuilt()) {
    gPathNodePool.SetBlockType<PathNode>();
    gPathNodePool.SetCount(kPathNodeBlocks);
    gPathNodePool.Create(kPathNodeBlocks, uint32_t(sizeof(PathNode)));
  }
  if (!gObstaclePool.IsBuilt()) {
    gObstaclePool.SetBlockType<Obstacle>();
    gObstaclePool.SetCount(kObstacleBlocks);
    gObstaclePool.Create(kObstacleBlocks, uint32_t(sizeof(Obstacle)));
  }
  // The heap and the grid are made together and dropped together, so callers need to test only one
  // of them before calling Initialize.
  gS.open = std::make_unique<VekHeap<PathNode*, float>>(kOpenCapacity, kKeyTop);
  gS.grid = std::make_unique<TreeGrid>(VekVector3{-1024.0f, 0.0f, -1024.0f},
                                       VekVector3{1024.0f, 0.0f, 1024.0f}, 16.0f);
  gS.searchedCount = 0;
  gS.closedHead = gS.closedTail = nullptr;
  sFoundDest = false;
  sComplete = true;
}

void PathFinder::ClearSearch() {
  if (gS.open) {
    while (!gS.open->IsEmpty()) {
      FreeNode(gS.open->Get(0));
      gS.open->Pop();
    }
  }
  while (gS.closedHead) {
    PathNode* n = gS.closedHead;
    // The link is read before the node goes back to the pool.
    gS.closedHead = n->closedNext;
    FreeNode(n);
  }
  gS.closedTail = nullptr;
}

void PathFinder::Reset() {
  // Obstacles and search nodes live in pool blocks of the state's heaps, which go with the
  // state: they are forgotten, not freed (the heaps may already be gone).
  if (gS.open) gS.open->Clear();
  gS.closedHead = gS.closedTail = nullptr;
  gS.obstacleCount = 0;
  gS.open.reset();
  gS.grid.reset();
  gS.searchedCount = 0;
  gS.collectedCount = 0;
  sComplete = true;
  sFoundDest = false;
  gPathNodePool.Reset();
  gObstaclePool.Reset();
}

TreeGrid* PathFinder::GetObstacleGrid() { return gS.grid.get(); }
int PathFinder::GetObstacleCount() { return gS.obstacleCount; }

void PathFinder::AddObstacle(const VekMatrix& matrix, const VekVector4& size, ProhibitFlag mask) {
  if (!gS.grid) Initialize();
  Obstacle* o = gObstaclePool.New<Obstacle>(matrix, size, mask);
  // With no block to be had the obstacle is left out and the count stays as it was.
  if (!o) return;
  ++gS.obstacleCount;
  o->SetCollisionCenter(matrix.GetTranslation());
  o->SetCollisionRadius(size.w);
  gS.grid->Add(o, matrix.GetTranslation(), 2.0f * size.w);
}

bool PathFinder::FindClosestObstacleIntersection(const VekVector3& from, const VekVector3& to,
                                                 float radius, ProhibitFlag cls,
                                                 const Obstacle** obstacle,
                                                 float* squaredDistance) {
  // The collected list is shared scratch space, valid only until the next call. When nothing is
  // hit, the obstacle output is left untouched and the distance is kMaxFloat.
  gS.collectedCount = 0;
  TreeGridCallbackData all;
  QueryBox(from, to, radius, &GenerateObstacleListCallback, &all);
  const ObstacleTest test(from, to);
  *squaredDistance = kMaxFloat;
  bool result = false;
  for (int i = 0; i < gS.collectedCount; ++i) {
    const Obstacle* o = gS.collected[i];
    if (!(o->GetClassMask() & cls)) continue;
    float dist;
    VekVector3 normal;
    if (o->IntersectionNewer(test, radius, &dist, &normal)) {
      result = true;
      if (dist < *squaredDistance) {
        *squaredDistance = dist;
        *obstacle = o;
      }
    }
  }
  return result;
}

bool PathFinder::TestTrivialStraightLineHit(const VekVector3& from, const VekVector3& to,
                                            float radius, ProhibitFlag cls) {
  // A leg shorter than 0.01 (0.0001 squared) counts as free, even inside an obstacle.
  if (SquaredLength(to - from) < 0.0001f) return false;
  const ObstacleTest test(from, to);
  LegQuery q;
  q.cls = cls;
  q.radius = radius;
  q.test = &test;
  QueryBox(from, to, radius, &TrivialIntersectCallback, &q);
  return q.hit;
}

bool PathFinder::IsPointValid(const VekVector3& point, float radius, ProhibitFlag cls,
                              const Obstacle** obstacle) {
  PointQuery q;
  q.cls = cls;
  q.radius = radius;
  q.point = point;
  QueryBox(point, point, radius, &PointValidCallback, &q);
  // Set to null for a valid point, so the caller may read it either way.
  if (obstacle) *obstacle = q.found;
  return q.found == nullptr;
}

bool PathFinder::GetClosestValidPoint(const VekVector3&, VekVector3& point, float radius,
                                      ProhibitFlag cls) {
  const Obstacle* o = nullptr;
  if (IsPointValid(point, radius, cls, &o)) return true;
  float dist[4];
  VekVector3 candidate[4];
  // Only the first obstacle found offers ways out: one candidate just beyond each of its four
  // sides.
  for (int i = 0; i < 4; ++i) dist[i] = o->GetDistFromSideXZ(point, radius, i, candidate[i]);
  for (int round = 0; round < 4; ++round) {
    int best = 0;
    for (int i = 1; i < 4; ++i)
      if (dist[i] < dist[best]) best = i;
    if (IsPointValid(candidate[best], radius, cls)) {
      point.x = candidate[best].x;
      point.z = candidate[best].z;
      return true;
    }
    // Takes this side out of the running. Squared distances 9, 1, 4 and 16 are tried in the order
    // 1, 4, 9, 16. If all four candidates are blocked, the point keeps its old value.
    dist[best] = kMaxFloat;
  }
  return false;
}

bool PathFinder::PushValidPoint(const VekVector3& from, VekVector3& to, VekVector3& normal,
                                float radius, ProhibitFlag cls) {
  PushQuery q;
  q.cls = cls;
  q.radius = radius;
  q.test = ObstacleTest(from, to);
  const VekVector3 d = to - from;
  const float len = Length(d);
  q.dir = len > 0.0f ? d * (1.0f / len) : gVectorUnitX;
  // The fat ray's width is the unit's diameter: the band reaches r to either side of the leg.
  if (gS.grid) gS.grid->CallbackOnFatRay(from, to, 2.0f * radius, &PushValidPointCallback, &q);
  // Without a hit this is still the old end, and the normal is left untouched.
  to = q.test.to;
  if (q.hit) normal = q.normal;
  return q.hit;
}

void PathFinder::NewPathFind(const VekVector3& start, const VekVector3& destination,
                             float radius, ProhibitFlag cls) {
  if (!gS.open) Initialize();
  // A blocked destination ends the search before it starts, sparing the effort of trying every way
  // round.
  if (!IsPointValid(destination, radius, cls)) {
    sComplete = true;
    sFoundDest = false;
    return;
  }
  ClearSearch();
  gS.src = start;
  gS.dest = destination;
  gS.radius = radius;
  gS.prohibit = cls;
  sComplete = false;
  sFoundDest = false;
  VekVector3 d{destination.x - start.x, 0.0f, destination.z - start.z};
  float len = Length(d);
  d = len > 0.0f ? d * (1.0f / len) : gVectorUnitX;  // start = destination: any direction
  // The level unit vector across the line from start to destination. With perpLength it bounds the
  // search to a band on either side of that line: 25 for a trip of 10, 60 for a trip of 60.
  gS.perpVec = {d.z, 0.0f, -d.x};
  gS.perpLength = std::fmax(25.0f, len);
  // If a pool is too low the heap stays empty, and the next UpdatePathFind ends the search without
  // a path.
  if (AIPath::FreeBlocks(AIPath::PathPool()) > 0 && AIPath::FreeBlocks(AIPath::NodePool()) >= 32 &&
      AIPath::FreeBlocks(gPathNodePool) > 0) {
    PathNode* n = gPathNodePool.New<PathNode>();
    if (!n) return;
    n->position = start;
    gS.open->Push(n, Key(LengthXZ(destination - start) + 0.01f));
  }
}

void PathFinder::UpdatePathFind() {
  if (sComplete || !gS.open) return;
  // When time runs out the heap keeps its nodes and sComplete stays false, so the next call goes
  // on from the same point.
  while (!gS.open->IsEmpty() && PathManager::IsWithinTimeConstraint()) {
    gS.searchedCount = 0;
    PathNode* n = gS.open->Get(0);
    // The destination node is left at the front of the heap, because GetPathResult starts from
    // there.
    if (Same(n->position, gS.dest)) {
      sComplete = true;
      sFoundDest = true;
      return;
    }
    gS.open->Pop();
    // The node joins the closed list before it is expanded, so a target that falls back on the
    // node itself is found there and dropped.
    n->closedNext = nullptr;
    (gS.closedTail ? gS.closedTail->closedNext : gS.closedHead) = n;
    gS.closedTail = n;
    int depth = 0;
    // Counts the nodes back to the start, the start itself being 1. The corner recursion adds to
    // this number, so kMaxDepth limits the chain and the nesting together.
    for (PathNode* p = n; p; p = p->parent) ++depth;
    sExpandNode(n, gS.dest, depth);
  }
  if (gS.open->IsEmpty()) sComplete = true;
}

// Tries the straight leg from node to target. If it is blocked, the corners of the nearest blocker
// become the targets instead, and the blocked target is not stored; a corner that can be reached
// becomes a search node, and when its turn comes it tries for the destination again.
void PathFinder::sExpandNode(PathNode* node, const VekVector3& target, int depth) {
  if (depth >= kMaxDepth) return;
  if (std::fabs(DotProduct(gS.perpVec, target - gS.dest)) > gS.perpLength) return;
  // Without this check two boxes whose corners lead to each other would send the recursion back
  // and forth until the depth limit.
  for (int i = 0; i < gS.searchedCount; ++i)
    if (Same(gS.searched[i], target)) return;
  if (gS.searchedCount >= kSearchedCapacity) return;  // the expansion has tried enough targets
  gS.searched[gS.searchedCount++] = target;

  const Obstacle* blocker = nullptr;
  float dist;
  if (FindClosestObstacleIntersection(node->position, target, gS.radius, gS.prohibit, &blocker,
                                      &dist)) {
    VekVector3 first = target, second = target;
    int found = blocker->FindCorners(node->position, target, gS.radius, &first, &second);
    if (found & 1) sExpandNode(node, first, depth + 1);
    if (found & 2) sExpandNode(node, second, depth + 1);
    return;
  }
  const float g = LengthXZ(node->position - target) + node->cost;
  for (int i = 0; i < gS.open->GetCount(); ++i) {
    PathNode* o = gS.open->Get(i);
    if (!Same(o->position, target)) continue;
    if (g < o->cost) {
      o->position = target;
      o->cost = g;
      o->parent = node;
      // A cheaper way to a waiting node gives it a higher key, so it has to move in the heap. The
      // slot is passed counted from 1, while Get counts from 0.
      gS.open->SortDown(i + 1, o, Key(g + LengthXZ(gS.dest - target) + 0.01f));
    }
    return;
  }
  for (PathNode* c = gS.closedHead; c; c = c->closedNext) {
    if (!Same(c->position, target)) continue;
    // The node gets the cheaper cost and parent but does not return to the heap, so nodes already
    // reached through it keep their stored cost.
    if (g < c->cost) {
      c->position = target;
      c->cost = g;
      c->parent = node;
    }
    return;
  }
  if (gS.open->GetCount() >= gS.open->GetCapacity()) return;  // open list full: target dropped
  if (AIPath::FreeBlocks(gPathNodePool) == 0) return;
  PathNode* n = gPathNodePool.New<PathNode>();
  if (!n) return;
  n->position = target;
  n->cost = g;
  n->parent = node;
  // The key rates the whole trip: a cost of 12 so far and 30 left in a straight line make 42.01,
  // which gives key 99957.99.
  gS.open->Push(n, Key(g + LengthXZ(gS.dest - target) + 0.01f));
}

AIPath* PathFinder::GetPathResult() {
  if (!sFoundDest || !gS.open || gS.open->IsEmpty()) return nullptr;
  AIPath* path = AIPath::Create();
  if (!path) return nullptr;
  float lastY = 0.0f;
  // The walk runs from the destination back to the start, and Prepend turns the points into
  // walking order.
  for (const PathNode* n = gS.open->Get(0); n; n = n->parent) {
    VekVector3 p = n->position;
    // A point with no height takes that of the point after it on the path: with the destination at
    // 5, a corner at 0 before it also becomes 5.
    if (std::fabs(p.y) < 0.0001f)
      p.y = lastY;
    else
      lastY = p.y;
    path->Prepend(p);
  }
  return path;
}
