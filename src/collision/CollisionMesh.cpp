/*
 * Answers ray, box and sphere queries against a mesh's polygons by descending its box tree. The
 * public queries decode the root record against the mesh box, then recurse, decoding child boxes
 * from the parent's decoded box, so a walk has to start at record 0. Box and sphere walks copy
 * leaf polygons into a TriList, while the ray walk keeps the nearest hit. GetTriHits may skip the
 * walk by replaying leaf numbers from a soldier's cache, which ClearAll invalidates by raising
 * sGeneration.
 */
#include "collision/CollisionMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "collision/CollisionMeshCache.h"
#include "collision/CollisionUtil.h"
#include "core/VuvCommandConsole.h"
#include "core/VuvConsoleOutput.h"

namespace {

// byte / 255 for every byte: the box decoding table.
struct ByteFractions {
  float value[256];
  constexpr ByteFractions() : value() {
    for (int i = 0; i < 256; ++i) value[i] = static_cast<float>(i) / 255.0f;
  }
};
constexpr ByteFractions kByteFraction;

// The two scales belong together: a query sphere of radius r whose centre moved at most 0.65 r
// still lies inside the 1.65 r sphere gathered with that same r. For r = 2 the leaves come from
// 3.3 units around, and the centre may move 1.3.
constexpr float kCacheReuseScale = 0.4225f;   // (0.65 r)^2 / r^2
constexpr float kCacheGatherScale = 2.7225f;  // (1.65 r)^2 / r^2

// Sums the squared overshoot per axis, so a point inside the box or on its surface gives 0.
float SquaredDistanceToBox(const VekVector3& p, const VekVector3& lo, const VekVector3& hi) {
  float sum = 0.0f;
  for (int a = 0; a < 3; ++a) {
    if (p[a] < lo[a]) {
      const float d = lo[a] - p[a];
      sum += d * d;
    } else if (p[a] > hi[a]) {
      const float d = p[a] - hi[a];
      sum += d * d;
    }
  }
  return sum;
}

// The comparisons include equality, so boxes that merely touch count as overlapping and flat boxes
// still work.
bool BoxesOverlap(const VekVector3& aLo, const VekVector3& aHi, const VekVector3& bLo,
                  const VekVector3& bHi) {
  return aLo.x <= bHi.x && aHi.x >= bLo.x && aLo.y <= bHi.y && aHi.y >= bLo.y &&
         aLo.z <= bHi.z && aHi.z >= bLo.z;
}

int ShowTop10Command(VuvConsoleOutput* console, uint32_t, const char*) {
  CollisionMesh::PrintTop10(console);
  return 1;
}

VuvCommandConsole gShowTop10Command("showtopcollision", &ShowTop10Command);

}  // namespace

constinit VekHashTable<1024> CollisionMesh::_HashTable;
std::vector<std::unique_ptr<CollisionMesh>> CollisionMesh::sMeshes;
constinit CollisionMesh::TopEntry CollisionMesh::mTopCollision[kTopCount] = {};
constinit char CollisionMesh::sCurrentCollision[kNameSize] = {};
// Starts at 1 because a default cache entry carries generation 0 and must not match.
constinit uint32_t CollisionMesh::sGeneration = 1;
constinit const CollisionTreeNode* CollisionMesh::sDrawThisLeaf = nullptr;
constinit VekVector3 CollisionMesh::sDrawThisAABB[2] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};

CollisionMesh* CollisionMesh::Find(uint32_t nameHash) {
  return _HashTable.FindAs<CollisionMesh>(nameHash);
}

void CollisionMesh::ClearAll() {
  // The table holds plain pointers to meshes owned by sMeshes, so it is emptied before they are
  // deleted. sDrawThisLeaf points into a mesh's records and is reset for the same reason.
  _HashTable.Clear();
  sMeshes.clear();
  std::memset(mTopCollision, 0, sizeof mTopCollision);
  std::memset(sCurrentCollision, 0, sizeof sCurrentCollision);
  sDrawThisLeaf = nullptr;
  ++sGeneration;
}

void CollisionMesh::PrintTop10(VuvConsoleOutput* console) {
  if (console == nullptr) return;
  for (int i = kTopCount - 1; i >= 0; --i) {
    console->Printf("%s %d\n", mTopCollision[i].name, mTopCollision[i].size);
  }
}

// Bytes 0 and 255 stand for the parent's two faces. With a parent from 0 to 510 on an axis, bytes
// 51 and 204 decode to 102 and 408.
void CollisionMesh::DecodeBox(const CollisionTreeNode& node, const VekVector3& parentMin,
                              const VekVector3& parentMax, VekVector3& outMin,
                              VekVector3& outMax) {
  for (int a = 0; a < 3; ++a) {
    const float extent = parentMax[a] - parentMin[a];
    outMin[a] = parentMin[a] + extent * kByteFraction.value[node.box[a]];
    outMax[a] = parentMin[a] + extent * kByteFraction.value[node.box[3 + a]];
  }
}

int CollisionMesh::LeafPolygon(const CollisionTreeNode& leaf, VekVector3* out) const {
  const int n = std::min<int>(leaf.count, kMaxPolygonVertices);
  const uint16_t* indices = GetLeafIndices(leaf);
  for (int k = 0; k < n; ++k) out[k] = mVertices[indices[k]];
  return n;
}

void CollisionMesh::AppendLeaf(int node, TriList& list) const {
  VekVector3 polygon[kMaxPolygonVertices];
  const int n = LeafPolygon(mNodes[node], polygon);
  list.AddPolygon(polygon, n);  // a full list refuses it: fewer candidates, no report
}

// For each axis on which the origin is outside the box, computes where the ray meets the nearer
// face. The largest of these distances is the entry candidate, since the ray must have passed the
// other planes too. With face distances 2 on x and 5 on y, the point at 5 is checked against x and
// z.
bool CollisionMesh::_RayTestAABB(const VekVector3& origin, const VekVector3& dir, float length,
                                 const VekVector3& boxMin, const VekVector3& boxMax,
                                 VekVector3* point) {
  bool inside = true;
  int axis = -1;
  float distance = 0.0f;
  for (int a = 0; a < 3; ++a) {
    float face;
    if (origin[a] < boxMin[a]) {
      face = boxMin[a];
    } else if (origin[a] > boxMax[a]) {
      face = boxMax[a];
    } else {
      continue;
    }
    inside = false;
    // A ray that runs along this axis's planes can't reach the box; skipping avoids a division by
    // zero, and the containment check below rejects it.
    if (dir[a] == 0.0f) continue;
    const float t = (face - origin[a]) / dir[a];
    if (axis < 0 || t > distance) {
      axis = a;
      distance = t;
    }
  }
  if (inside) {
    if (point != nullptr) *point = origin;
    return true;
  }
  if (axis < 0) return false;
  // A negative distance means the box lies behind the origin. The length bound here is loose; the
  // exact one is the squared comparison further down.
  if (distance < 0.0f || distance > std::fabs(length / dir[axis])) return false;
  const VekVector3 entry = origin + dir * distance;
  constexpr float kSlack = 0.00001f;
  for (int a = 0; a < 3; ++a) {
    // The entry point lies on this axis's face by construction, so rounding there must not reject
    // it.
    if (a == axis) continue;
    if (entry[a] < boxMin[a] - kSlack || entry[a] > boxMax[a] + kSlack) return false;
  }
  if (SquaredLength(entry - origin) > length * length) return false;
  if (point != nullptr) *point = entry;
  return true;
}

bool CollisionMesh::RayTest(const VekVector3& origin, const VekVector3& dir, float length) const {
  return _RayTestAABB(origin, dir, length, mBoxMin, mBoxMax, nullptr);
}

void CollisionMesh::RayWalk(int node, const VekVector3& boxMin, const VekVector3& boxMax,
                            const VekVector3& origin, const VekVector3& dir, float length,
                            float& best, int& bestLeaf) const {
  // Passes best, not length, so boxes that begin beyond the nearest hit so far are skipped with
  // their whole subtree.
  if (!_RayTestAABB(origin, dir, best, boxMin, boxMax, nullptr)) return;
  const CollisionTreeNode& record = mNodes[node];
  if (!record.IsLeaf()) {
    const int first = node + 1;
    const int second = static_cast<int>(record.link);
    VekVector3 firstMin, firstMax, secondMin, secondMax;
    DecodeBox(mNodes[first], boxMin, boxMax, firstMin, firstMax);
    DecodeBox(mNodes[second], boxMin, boxMax, secondMin, secondMax);
    const float d1 = SquaredLength((firstMin + firstMax) * 0.5f - origin);
    const float d2 = SquaredLength((secondMin + secondMax) * 0.5f - origin);
    // Visiting the child with the nearer centre first tends to shrink best early. This is just a
    // heuristic, so the other child is still walked.
    if (d1 < d2) {
      RayWalk(first, firstMin, firstMax, origin, dir, length, best, bestLeaf);
      RayWalk(second, secondMin, secondMax, origin, dir, length, best, bestLeaf);
    } else {
      RayWalk(second, secondMin, secondMax, origin, dir, length, best, bestLeaf);
      RayWalk(first, firstMin, firstMax, origin, dir, length, best, bestLeaf);
    }
    return;
  }

  VekVector3 polygon[kMaxPolygonVertices];
  const int n = LeafPolygon(record, polygon);
  const VekVector3 normal = Normalize(CrossProduct(polygon[1] - polygon[0], polygon[2] - polygon[0]));
  const float d = DotProduct(normal, dir);
  if (std::fabs(d) < 0.00001f) return;  // parallel to the plane
  const float t = (DotProduct(normal, polygon[0]) - DotProduct(normal, origin)) / d;
  if (t < 0.0f || t > length) return;
  // The tested point is pulled back along the ray by a thousandth of t, and the tolerance below
  // grows by the same amount. At t = 50 the point is at 49.95 and the tolerance is 0.05001.
  const VekVector3 p = origin + dir * (t * 0.999f);
  VekVector3 closest;
  if (!CollisionUtil::GetClosestPointInPolygon(p, n, polygon, closest, t * 0.001f + 0.00001f)) {
    return;
  }
  if (t < best) {
    best = t;
    bestLeaf = node;
    sDrawThisLeaf = &record;
    sDrawThisAABB[0] = boxMin;
    sDrawThisAABB[1] = boxMax;
  }
}

float CollisionMesh::RayHit(const VekVector3& origin, const VekVector3& dir, float length,
                            VekVector3* normal) const {
  // The negated comparison also turns away a NaN length, and it protects the division at the end.
  if (mNodes.empty() || !(length > 0.0f)) return 1.0f;
  // Hits must be strictly nearer than best, so one exactly at the full length counts as a miss.
  float best = length;
  int leaf = -1;
  VekVector3 rootMin, rootMax;
  DecodeBox(mNodes[0], mBoxMin, mBoxMax, rootMin, rootMax);
  RayWalk(0, rootMin, rootMax, origin, dir, length, best, leaf);
  if (leaf < 0) return 1.0f;
  if (normal != nullptr) {
    const uint16_t* indices = GetLeafIndices(mNodes[leaf]);
    const VekVector3& p0 = mVertices[indices[0]];
    *normal = Normalize(CrossProduct(mVertices[indices[1]] - p0, mVertices[indices[2]] - p0));
  }
  return best / length;
}

void CollisionMesh::BoxWalk(int node, const VekVector3& boxMin, const VekVector3& boxMax,
                            const VekVector3& queryMin, const VekVector3& queryMax,
                            TriList& list) const {
  if (!BoxesOverlap(boxMin, boxMax, queryMin, queryMax)) return;
  const CollisionTreeNode& record = mNodes[node];
  if (record.IsLeaf()) {
    AppendLeaf(node, list);
    return;
  }
  const int second = static_cast<int>(record.link);
  VekVector3 lo, hi;
  DecodeBox(mNodes[node + 1], boxMin, boxMax, lo, hi);
  BoxWalk(node + 1, lo, hi, queryMin, queryMax, list);
  // lo and hi can be reused because the first child's walk, which refers to them, has finished.
  DecodeBox(mNodes[second], boxMin, boxMax, lo, hi);
  BoxWalk(second, lo, hi, queryMin, queryMax, list);
}

template <class Visit>
void CollisionMesh::SphereWalk(int node, const VekVector3& boxMin, const VekVector3& boxMax,
                               const VekVector3& centre, float radiusSquared,
                               Visit& visit) const {
  if (SquaredDistanceToBox(centre, boxMin, boxMax) > radiusSquared) return;
  const CollisionTreeNode& record = mNodes[node];
  if (record.IsLeaf()) {
    visit(node);
    return;
  }
  const int second = static_cast<int>(record.link);
  VekVector3 lo, hi;
  DecodeBox(mNodes[node + 1], boxMin, boxMax, lo, hi);
  SphereWalk(node + 1, lo, hi, centre, radiusSquared, visit);
  DecodeBox(mNodes[second], boxMin, boxMax, lo, hi);
  SphereWalk(second, lo, hi, centre, radiusSquared, visit);
}

void CollisionMesh::GetTriHits(const VekVector3& centre, float radius, const VekVector3& boxMin,
                               const VekVector3& boxMax, TriList& list,
                               CollisionMeshCache* soldier) const {
  list.Clear();
  if (mNodes.empty()) return;
  VekVector3 rootMin, rootMax;
  DecodeBox(mNodes[0], mBoxMin, mBoxMax, rootMin, rootMax);

  if (soldier == nullptr) {
    BoxWalk(0, rootMin, rootMax, boxMin, boxMax, list);
    return;
  }

  const float r2 = radius * radius;
  for (CollisionMeshCache::Entry& e : soldier->mEntries) {
    if (e.mesh == this && e.generation == sGeneration &&
        SquaredLength(e.centre - centre) <= kCacheReuseScale * r2 &&
        e.count < CollisionMeshCache::kMaxLeaves) {
      for (int k = 0; k < e.count; ++k) AppendLeaf(static_cast<int>(e.leaves[k]), list);
      return;
    }
  }

  // Picks the entry with the fewest leaves, the first one on a tie: counts 40, 12, 12 give the
  // second. Unused entries hold 0 and so go first.
  CollisionMeshCache::Entry* refill = &soldier->mEntries[0];
  for (CollisionMeshCache::Entry& e : soldier->mEntries) {
    if (e.count < refill->count) refill = &e;
  }
  refill->centre = centre;
  refill->mesh = this;
  refill->generation = sGeneration;
  refill->count = 0;
  auto visit = [&](int node) {
    AppendLeaf(node, list);
    // Leaves beyond the limit still reach list; the entry just stops recording, and its full count
    // then bars it from reuse.
    if (refill->count < CollisionMeshCache::kMaxLeaves) {
      refill->leaves[refill->count++] = static_cast<uint32_t>(node);
    }
  };
  SphereWalk(0, rootMin, rootMax, centre, kCacheGatherScale * r2, visit);
}
