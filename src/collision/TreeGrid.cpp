#include "collision/TreeGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "collision/CollisionUtil.h"
#include "core/VekError.h"

namespace {

// Fat-ray walks refuse coordinates (in deepest cells) beyond this magnitude: they could not be
// turned into cell numbers, and a walk that long would not end in useful time.
constexpr float kMaxWalkCoordinate = float(1 << 20);
constexpr int kMaxMargin = 1 << 21;

// x + 0.0001 when x is a whole number, so that a walk never starts or ends on a cell border.
float OffWholeNumber(float x) { return x == std::floor(x) ? x + 0.0001f : x; }

// trunc(v) as an int, clamped to [-limit, limit] (NaN gives 0).
int TruncClamped(float v, int limit) {
  if (std::isnan(v)) return 0;
  if (!(v > -float(limit))) return -limit;
  if (!(v < float(limit))) return limit;
  return int(v);
}

}  // namespace

TreeGrid::TreeGrid(const VekVector3& min, const VekVector3& max, float minCellSize)
    : mMinCellSize(minCellSize) {
  mSize = std::max(max.x - min.x, max.z - min.z);
  mOrigin = std::min(min.x, min.z);
  bool oneCell = false;
  if (!(mSize > 0.0f) || !std::isfinite(mSize) || !std::isfinite(mOrigin)) {
    VEK_WARN("grid bounds (%g, %g)-(%g, %g) have no area: one cell of size 1", double(min.x),
             double(min.z), double(max.x), double(max.z));
    mSize = 1.0f;
    if (!std::isfinite(mOrigin)) mOrigin = 0.0f;
    oneCell = true;
  } else if (!(minCellSize > 0.0f)) {
    VEK_WARN("grid minimum cell size %g is not positive: one cell", double(minCellSize));
    oneCell = true;
  }
  mInvSize = 1.0f / mSize;

  int levels = 1;
  int side = 1;
  int cells = 1;
  if (!oneCell) {
    float h = mSize / 2.0f;
    while (h > minCellSize) {
      if (levels == kMaxLevels) {
        VEK_WARN("grid of size %g with cells of %g would be deeper than %d levels: capped",
                 double(mSize), double(minCellSize), kMaxLevels);
        break;
      }
      side *= 2;
      cells += side * side;
      ++levels;
      h /= 2.0f;
    }
  }
  mLevelCount = levels;
  mDeepestSide = side;
  mCellCount = cells;
  mCells.assign(size_t(cells), nullptr);
  mLevels.resize(size_t(levels));
  mLevelEntries.assign(size_t(levels), 0);
  mLevels[0] = {mSize, 1.0f / mSize, 0, 1};
  for (int l = 1; l < levels; ++l) {
    const Level& up = mLevels[size_t(l - 1)];
    const float cellSize = up.cellSize / 2.0f;
    mLevels[size_t(l)] = {cellSize, 1.0f / cellSize, up.firstCell + up.side * up.side,
                          up.side * 2};
  }
}

int TreeGrid::CellFor(const VekVector3& centre, float size) const {
  const float u = (centre.x - size / 2.0f - mOrigin) * mInvSize;
  const float v = (centre.z - size / 2.0f - mOrigin) * mInvSize;
  if (!(u > 0.0f && u < 1.0f && v > 0.0f && v < 1.0f)) return 0;
  int level = 0;
  float h = mSize / 2.0f;
  while (h > size && h > mMinCellSize && level + 1 < mLevelCount) {
    ++level;
    h /= 2.0f;
  }
  const Level& l = mLevels[size_t(level)];
  // u and v are below 1 and the side is a power of two, so the products stay below the side.
  return l.firstCell + int(v * float(l.side)) * l.side + int(u * float(l.side));
}

int TreeGrid::LevelOf(int cell) const {
  // From the deepest level up: most objects are filed there.
  int level = mLevelCount - 1;
  while (level > 0 && cell < mLevels[size_t(level)].firstCell) --level;
  return level;
}

bool TreeGrid::Add(TreeGridObject* object, const VekVector3& centre, float diameter, float size) {
  const VekVector3 c = centre;  // centre may be a view of the object's own entry
  if (object->IsFiled()) Remove(object);
  const int cell = CellFor(c, size);
  TreeGridStack* top = mCells[size_t(cell)];
  TreeGridStack* fresh = nullptr;
  if (!top) top = fresh = TreeGridStack::NewBlock();
  TreeGridStack* newTop = top ? top->AddObject(object, c, diameter) : nullptr;
  if (!newTop) {
    TreeGridStack::FreeBlock(fresh);
    object->mSphere = VekVector4(c, diameter * 0.5f);
    object->mCell = -1;
    VEK_WARN("grid cell %d has no room: no block can be had, object at (%g, %g, %g) not filed",
             cell, double(c.x), double(c.y), double(c.z));
    return false;
  }
  mCells[size_t(cell)] = newTop;
  object->mCell = cell;
  ++mLevelEntries[size_t(LevelOf(cell))];
  return true;
}

bool TreeGrid::Update(TreeGridObject* object, const VekVector3& centre, float diameter,
                      float size) {
  const VekVector3 c = centre;
  if (object->IsFiled() && CellFor(c, size) == object->mCell) {
    // The same cell: the entries end up where taking the object out and filing it again would
    // leave them (the top block's last entry fills its slot, the object goes last), without
    // giving a block back to the pool and taking one again.
    TreeGridStack* const top = mCells[size_t(object->mCell)];
    TreeGridStack* const block = object->mBlock;
    const int slot = object->mIndex;
    const int last = top->mCount - 1;
    object->mSphere = block->mSpheres[slot];
    object->mObjectData = block->mData[slot];
    if (block != top || slot != last) {
      TreeGridObject* const moved = top->mObjects[last];
      block->mObjects[slot] = moved;
      block->mSpheres[slot] = top->mSpheres[last];
      block->mData[slot] = top->mData[last];
      moved->mBlock = block;
      moved->mIndex = slot;
      top->mObjects[last] = object;
      top->mData[last] = object->mObjectData;
      object->mBlock = top;
      object->mIndex = last;
    }
    top->mSpheres[last] = VekVector4(c, diameter * 0.5f);
    return true;
  }
  Remove(object);
  return Add(object, c, diameter, size);
}

void TreeGrid::Remove(TreeGridObject* object) {
  if (!object->IsFiled()) return;
  const int cell = object->mCell;
  VEK_ASSERT(cell >= 0 && cell < mCellCount && mCells[size_t(cell)]);
  mCells[size_t(cell)] = mCells[size_t(cell)]->RemoveObject(object);
  object->mCell = -1;
  --mLevelEntries[size_t(LevelOf(cell))];
}

void TreeGrid::RemoveAll() {
  for (TreeGridStack*& top : mCells) {
    while (top != nullptr) {
      TreeGridObject* object = top->GetObject(top->GetCount() - 1);
      top = top->RemoveObject(object);
      object->mCell = -1;
    }
  }
  mLevelEntries.assign(mLevelEntries.size(), 0);
}

// ---------------------------------------------------------------------------------------------
// Sphere, box and lazy-ray queries
//
// Most cells a query visits are empty (a small query meets about 25, most of them in the deep
// levels): each query's visit passes an empty cell over before the call.

template <class Test>
bool TreeGrid::VisitGathered(int cell, const Test& test, TreeGridCallback callback,
                             TreeGridCallbackData* data, float& distance) {
  // One block's hits are gathered before any of its callbacks runs; the next block is read
  // after them.
  TreeGridObject* hits[TreeGridStack::kEntries];
  const uint32_t mask = data->mFilterMask;
  for (TreeGridStack* block = mCells[size_t(cell)]; block;) {
    int count = 0;
    for (int i = 0; i < block->mCount; ++i) {
      if (!(mask & block->mData[i])) continue;
      if (test(block->mSpheres[i])) hits[count++] = block->mObjects[i];
    }
    for (int i = 0; i < count; ++i) {
      if (!callback(hits[i], data, distance)) return false;
    }
    block = block->mNext;
  }
  return true;
}

template <class Test>
bool TreeGrid::VisitDirect(int cell, const Test& test, TreeGridCallback callback,
                           TreeGridCallbackData* data, float& distance) {
  const uint32_t mask = data->mFilterMask;
  // A copy of its own, which no callback can reach: the test's values stay in registers
  // across the entries.
  const Test own = test;
  for (TreeGridStack* block = mCells[size_t(cell)]; block; block = block->mNext) {
    for (int i = 0; i < block->mCount; ++i) {
      if (!(mask & block->mData[i])) continue;
      if (!own(block->mSpheres[i])) continue;
      if (!callback(block->mObjects[i], data, distance)) return false;
    }
  }
  return true;
}

template <class Visit>
bool TreeGrid::VisitTopThenFindDeepest(float loX, float loZ, float hiX, float hiZ,
                                       const Visit& visit, CellBox& box) {
  const int top = std::min(5, mCellCount);
  for (int cell = 0; cell < top; ++cell) {
    if (mLevelEntries[size_t(cell == 0 ? 0 : 1)] == 0) continue;
    if (!visit(cell)) return false;
  }
  if (!(hiX >= 0.0f) || !(hiZ >= 0.0f) || !(loX < 1.0f) || !(loZ < 1.0f)) return false;
  const int s = mDeepestSide;
  box.x0 = loX <= 0.0f ? 0 : int(loX * float(s));
  box.z0 = loZ <= 0.0f ? 0 : int(loZ * float(s));
  box.x1 = hiX >= 1.0f ? s - 1 : int(hiX * float(s));
  box.z1 = hiZ >= 1.0f ? s - 1 : int(hiZ * float(s));
  return true;
}

template <class Visit>
void TreeGrid::VisitRange(const VekVector3& boxMin, const VekVector3& boxMax, const Visit& visit) {
  CellBox box;
  if (!VisitTopThenFindDeepest((boxMin.x - mOrigin) * mInvSize, (boxMin.z - mOrigin) * mInvSize,
                               (boxMax.x - mOrigin) * mInvSize, (boxMax.z - mOrigin) * mInvSize,
                               visit, box)) {
    return;
  }
  int s = mDeepestSide;
  int x0 = box.x0, z0 = box.z0, x1 = box.x1, z1 = box.z1;
  int level = mLevelCount - 1;

  // Deepest level first, up to level 2. The cell below each low bound is included: objects
  // filed there reach up into the range.
  while (s > 2) {
    if (mLevelEntries[size_t(level)] != 0) {
      const int first = mLevels[size_t(level)].firstCell;
      for (int z = std::max(z0 - 1, 0); z <= z1; ++z) {
        for (int x = std::max(x0 - 1, 0); x <= x1; ++x) {
          if (!visit(first + z * s + x)) return;
        }
      }
    }
    x0 >>= 1;
    z0 >>= 1;
    x1 >>= 1;
    z1 >>= 1;
    s >>= 1;
    --level;
  }
}

namespace {

// Narrows [t0, t1] to the part of the line p + d t that lies within [lo, hi]; false when none.
bool ClipSlab(float p, float d, float lo, float hi, float& t0, float& t1) {
  if (d == 0.0f) return p >= lo && p <= hi;
  float a = (lo - p) / d;
  float b = (hi - p) / d;
  if (a > b) std::swap(a, b);
  t0 = std::max(t0, a);
  t1 = std::min(t1, b);
  return t0 <= t1;
}

}  // namespace

template <class Reach, class Visit>
void TreeGrid::VisitSegment(const VekVector3& from, const VekVector3& to, const Reach& reach,
                            const Visit& visit) {
  const float ax = (from.x - mOrigin) * mInvSize;
  const float az = (from.z - mOrigin) * mInvSize;
  const float bx = (to.x - mOrigin) * mInvSize;
  const float bz = (to.z - mOrigin) * mInvSize;
  CellBox box;
  if (!VisitTopThenFindDeepest(std::min(ax, bx), std::min(az, bz), std::max(ax, bx),
                               std::max(az, bz), visit, box)) {
    return;
  }
  int s = mDeepestSide;
  int x0 = box.x0, z0 = box.z0, x1 = box.x1, z1 = box.z1;
  int level = mLevelCount - 1;

  // An object's sphere lies within its cell and the next one up in X and Z when it was filed;
  // the slack (in cells) also keeps one that moved a little since then.
  constexpr float kSlack = 0.5f;
  for (; s > 2; x0 >>= 1, z0 >>= 1, x1 >>= 1, z1 >>= 1, s >>= 1, --level) {
    if (mLevelEntries[size_t(level)] == 0) continue;
    const int first = mLevels[size_t(level)].firstCell;
    // A box under three cells wide along an axis: the segment crosses about all of it.
    const bool clip = x1 - x0 >= 2 && z1 - z0 >= 2;
    const float side = float(s);
    const float sx = ax * side;
    const float sz = az * side;
    const float dx = (bx - ax) * side;
    const float dz = (bz - az) * side;
    for (int z = std::max(z0 - 1, 0); z <= z1; ++z) {
      int xs = std::max(x0 - 1, 0);
      int xe = x1;
      if (clip) {
        float t0 = 0.0f;
        float t1 = std::min(1.0f, reach());
        if (!ClipSlab(sz, dz, float(z) - kSlack, float(z) + 2.0f + kSlack, t0, t1)) continue;
        const float xa = sx + dx * t0;
        const float xb = sx + dx * t1;
        // Clamped before the conversion: a segment may reach far outside the square.
        const float lo = std::clamp(std::min(xa, xb) - 2.0f - kSlack, -2.0f, side + 1.0f);
        const float hi = std::clamp(std::max(xa, xb) + kSlack, -2.0f, side + 1.0f);
        xs = std::max(xs, int(std::ceil(lo)));
        xe = std::min(xe, int(std::floor(hi)));
      }
      for (int x = xs; x <= xe; ++x) {
        if (!visit(first + z * s + x)) return;
      }
    }
  }
}

void TreeGrid::CallbackOnSphere(const VekVector3& centre, float radius, TreeGridCallback callback,
                                TreeGridCallbackData* data) {
  float distance = kFarDistance;
  const VekVector3 c = centre;
  const auto test = [&](const VekVector4& s) {
    return CollisionUtil::CollideSpheres2(s, s.w, c, radius);
  };
  const VekVector3 r(radius, radius, radius);
  // The cell array is never resized after the grid is made; each cell's top is read afresh.
  TreeGridStack* const* const cells = mCells.data();
  VisitRange(c - r, c + r, [&](int cell) {
    return cells[cell] == nullptr || VisitGathered(cell, test, callback, data, distance);
  });
}

void TreeGrid::CallbackOnRect(const VekVector3& min, const VekVector3& max,
                              TreeGridCallback callback, TreeGridCallbackData* data) {
  float distance = kFarDistance;
  const VekVector3 lo = min;
  const VekVector3 hi = max;
  const auto test = [&](const VekVector4& s) {
    return CollisionUtil::CollideSphereAABB2(s, s.w, lo, hi);
  };
  TreeGridStack* const* const cells = mCells.data();
  VisitRange(lo, hi, [&](int cell) {
    return cells[cell] == nullptr || VisitGathered(cell, test, callback, data, distance);
  });
}

namespace {

// Whether the sphere reaches the box of middle mid and half extents half.
bool NearBox(const VekVector4& s, const VekVector3& mid, const VekVector3& half) {
  return !(std::fabs(s.x - mid.x) > s.w + half.x || std::fabs(s.z - mid.z) > s.w + half.z ||
           std::fabs(s.y - mid.y) > s.w + half.y);
}

VekVector3 MinOf(const VekVector3& a, const VekVector3& b) {
  return VekVector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}

VekVector3 MaxOf(const VekVector3& a, const VekVector3& b) {
  return VekVector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

}  // namespace

TreeGrid::LazyRay TreeGrid::MakeLazyRay(const VekVector3& from, const VekVector3& to) {
  // Most entries of a cell lie nowhere near the segment: the segment's box (with a hair of
  // margin for the rounding of the exact test, and a part in 10^5 of the coordinate for that of
  // the box's middle) turns them away before the exact test, one comparison per axis against
  // the box's middle and half extents.
  LazyRay ray;
  ray.origin = from;
  const VekVector3 d = to - from;
  ray.length = Length(d);
  ray.dir = Normalize(d);
  ray.mid = (from + to) * 0.5f;
  const auto halfOf = [](float a, float b, float m) {
    return std::fabs(a - b) * 0.5f + 0.001f + std::fabs(m) * 1e-5f;
  };
  ray.half = VekVector3(halfOf(from.x, to.x, ray.mid.x), halfOf(from.y, to.y, ray.mid.y),
                        halfOf(from.z, to.z, ray.mid.z));
  return ray;
}

void TreeGrid::CallbackOnLazyRay(const VekVector3& from, const VekVector3& to,
                                 TreeGridCallback callback, TreeGridCallbackData* data) {
  float distance = kFarDistance;
  const LazyRay ray = MakeLazyRay(from, to);
  const VekVector3 o = ray.origin;
  const float length = ray.length;
  const VekVector3 dir = ray.dir;
  const VekVector3 mid = ray.mid;
  const VekVector3 half = ray.half;
  // A callback that found a hit lowers the distance to it: farther spheres and cells no longer
  // matter. The test works on its own copies, so that they stay in registers.
  const auto test = [o, dir, length, mid, half, &distance](const VekVector4& s) {
    if (!NearBox(s, mid, half)) return false;
    return CollisionUtil::CollideSphereRay(s, s.w, o, dir, std::min(length, distance));
  };

  const auto reach = [&]() { return length > 0.0f ? distance / length : 1.0f; };
  TreeGridStack* const* const cells = mCells.data();
  VisitSegment(from, to, reach, [&](int cell) {
    return cells[cell] == nullptr || VisitDirect(cell, test, callback, data, distance);
  });
}

bool TreeGrid::DeepestBox(const VekVector3& from, const VekVector3& to, int box[4]) const {
  const float ax = (from.x - mOrigin) * mInvSize;
  const float az = (from.z - mOrigin) * mInvSize;
  const float bx = (to.x - mOrigin) * mInvSize;
  const float bz = (to.z - mOrigin) * mInvSize;
  const float loX = std::min(ax, bx);
  const float loZ = std::min(az, bz);
  const float hiX = std::max(ax, bx);
  const float hiZ = std::max(az, bz);
  // As VisitTopThenFindDeepest finds them.
  if (!(hiX >= 0.0f) || !(hiZ >= 0.0f) || !(loX < 1.0f) || !(loZ < 1.0f)) return false;
  const int s = mDeepestSide;
  box[0] = loX <= 0.0f ? 0 : int(loX * float(s));
  box[1] = loZ <= 0.0f ? 0 : int(loZ * float(s));
  box[2] = hiX >= 1.0f ? s - 1 : int(hiX * float(s));
  box[3] = hiZ >= 1.0f ? s - 1 : int(hiZ * float(s));
  return true;
}

void TreeGrid::VisitPair(int cell, const bool in[2], RayPair& pair) {
  bool take[2] = {in[0] && pair.live[0], in[1] && pair.live[1]};
  if (!take[0] && !take[1]) return;
  // The entries near each ray are found first, block after block, in a loop without calls
  // (nothing a callback changes is read); then each ray's are tested exactly and called back
  // in the cell's order, as its own walk would. The lists are emptied that way whenever
  // another block might not fit.
  constexpr int kCapacity = 4 * TreeGridStack::kEntries;
  const TreeGridStack* blocks[2][kCapacity];
  int8_t slots[2][kCapacity];
  int count[2] = {0, 0};
  const auto flush = [&]() {
    for (int i = 0; i < 2; ++i) {
      const LazyRay& ray = pair.ray[i];
      for (int k = 0; k < count[i] && take[i]; ++k) {
        const TreeGridStack* block = blocks[i][k];
        const VekVector4& s = block->mSpheres[slots[i][k]];
        if (!CollisionUtil::CollideSphereRay(s, s.w, ray.origin, ray.dir,
                                             std::min(ray.length, pair.distance[i]))) {
          continue;
        }
        if (!pair.callback(block->mObjects[slots[i][k]], pair.data[i], pair.distance[i])) {
          take[i] = pair.live[i] = false;
        }
      }
      count[i] = 0;
    }
  };
  for (const TreeGridStack* block = mCells[size_t(cell)]; block; block = block->mNext) {
    if (count[0] > kCapacity - TreeGridStack::kEntries ||
        count[1] > kCapacity - TreeGridStack::kEntries) {
      flush();
      if (!take[0] && !take[1]) return;
    }
    for (int j = 0; j < block->mCount; ++j) {
      const VekVector4& s = block->mSpheres[j];
      if (!NearBox(s, pair.mid, pair.half)) continue;
      const uint32_t word = block->mData[j];
      for (int i = 0; i < 2; ++i) {
        if (take[i] && (pair.mask[i] & word) != 0 &&
            NearBox(s, pair.ray[i].mid, pair.ray[i].half)) {
          blocks[i][count[i]] = block;
          slots[i][count[i]++] = int8_t(j);
        }
      }
    }
  }
  flush();
}

void TreeGrid::CallbackOnLazyRayPair(const VekVector3 from[2], const VekVector3 to[2],
                                     TreeGridCallback callback,
                                     TreeGridCallbackData* const data[2]) {
  // The shared walk covers the cells of both boxes at every level: it serves rays whose boxes
  // lie within one cell of each other and that no clipping narrows (a box under three cells
  // wide along an axis); any other pair is walked ray by ray.
  int box[2][4];
  bool shared = DeepestBox(from[0], to[0], box[0]) && DeepestBox(from[1], to[1], box[1]);
  for (int i = 0; shared && i < 2; ++i) {
    shared = !(box[i][2] - box[i][0] >= 2 && box[i][3] - box[i][1] >= 2);
  }
  if (shared) {
    shared = std::abs(box[0][0] - box[1][0]) <= 1 && std::abs(box[0][1] - box[1][1]) <= 1 &&
             std::abs(box[0][2] - box[1][2]) <= 1 && std::abs(box[0][3] - box[1][3]) <= 1;
  }
  if (!shared) {
    CallbackOnLazyRay(from[0], to[0], callback, data[0]);
    CallbackOnLazyRay(from[1], to[1], callback, data[1]);
    return;
  }
  RayPair pair;
  for (int i = 0; i < 2; ++i) {
    pair.ray[i] = MakeLazyRay(from[i], to[i]);
    pair.mask[i] = data[i]->mFilterMask;
    pair.distance[i] = kFarDistance;
    pair.live[i] = true;
    pair.data[i] = data[i];
  }
  pair.callback = callback;
  // Both rays' boxes in one, with a margin past any rounding: an entry outside it is near
  // neither.
  const LazyRay* const ray = pair.ray;
  const VekVector3 lo = MinOf(ray[0].mid - ray[0].half, ray[1].mid - ray[1].half);
  const VekVector3 hi = MaxOf(ray[0].mid + ray[0].half, ray[1].mid + ray[1].half);
  pair.mid = (lo + hi) * 0.5f;
  const auto slack = [](float m) { return 0.01f + std::fabs(m) * 1e-5f; };
  pair.half = (hi - lo) * 0.5f +
              VekVector3(slack(pair.mid.x), slack(pair.mid.y), slack(pair.mid.z));

  const bool both[2] = {true, true};
  const int top = std::min(5, mCellCount);
  for (int cell = 0; cell < top; ++cell) {
    if (mLevelEntries[size_t(cell == 0 ? 0 : 1)] == 0 || mCells[size_t(cell)] == nullptr) {
      continue;
    }
    VisitPair(cell, both, pair);
    if (!pair.live[0] && !pair.live[1]) return;
  }
  int s = mDeepestSide;
  int level = mLevelCount - 1;
  for (; s > 2; s >>= 1, --level) {
    if (mLevelEntries[size_t(level)] != 0) {
      const int first = mLevels[size_t(level)].firstCell;
      int x0[2], z0[2], x1[2], z1[2];
      for (int i = 0; i < 2; ++i) {
        // The cell below each low bound too: objects filed there reach up into the box.
        x0[i] = std::max(box[i][0] - 1, 0);
        z0[i] = std::max(box[i][1] - 1, 0);
        x1[i] = box[i][2];
        z1[i] = box[i][3];
      }
      for (int z = std::min(z0[0], z0[1]); z <= std::max(z1[0], z1[1]); ++z) {
        for (int x = std::min(x0[0], x0[1]); x <= std::max(x1[0], x1[1]); ++x) {
          const int cell = first + z * s + x;
          if (mCells[size_t(cell)] == nullptr) continue;
          bool in[2];
          for (int i = 0; i < 2; ++i) in[i] = z >= z0[i] && z <= z1[i] && x >= x0[i] && x <= x1[i];
          VisitPair(cell, in, pair);
          if (!pair.live[0] && !pair.live[1]) return;
        }
      }
    }
    for (int i = 0; i < 2; ++i) {
      for (int& b : box[i]) b >>= 1;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Fat ray

bool TreeGrid::VisitAll(int cell, TreeGridCallback callback, TreeGridCallbackData* data,
                        float* distance) {
  for (TreeGridStack* block = mCells[size_t(cell)]; block; block = block->mNext) {
    for (int i = 0; i < block->mCount; ++i) {
      if (!callback(block->mObjects[i], data, *distance)) return false;
    }
  }
  return true;
}

void TreeGrid::CallbackOnFatRay(const VekVector3& from, const VekVector3& to, float radius,
                                TreeGridCallback callback, TreeGridCallbackData* data) {
  const VekVector3 n = Normalize(to - from);
  const VekVector3 a = n * radius / 2.0f;
  const VekVector3 p(a.z, 0.0f, -a.x);  // the horizontal perpendicular
  const VekVector3 start = from - a - p;
  const VekVector3 end = to + a - p;

  // The walked segment is shifted by -p; the margins widen the band by 2p toward the other side.
  const float c = mSize / float(mDeepestSide);
  const int mx = TruncClamped(2.0f * p.x / c, kMaxMargin);
  const int mz = TruncClamped(2.0f * p.z / c, kMaxMargin);
  int margins[4] = {0, 0, 0, 0};
  margins[mx < 0 ? kLowX : kHighX] = mx;
  margins[mz < 0 ? kLowZ : kHighZ] = mz;
  _CallbackOnRay(start, end, margins, callback, data);
}

void TreeGrid::_CallbackOnRay(const VekVector3& start, const VekVector3& end, int margins[4],
                              TreeGridCallback callback, TreeGridCallbackData* data) {
  float distance = kFarDistance;
  if (!VisitAll(0, callback, data, &distance)) return;

  const float side = float(mDeepestSide);
  float x0 = (OffWholeNumber(start.x) - mOrigin) * mInvSize * side;
  float z0 = (OffWholeNumber(start.z) - mOrigin) * mInvSize * side;
  float x1 = (OffWholeNumber(end.x) - mOrigin) * mInvSize * side;
  float z1 = (OffWholeNumber(end.z) - mOrigin) * mInvSize * side;
  for (float v : {x0, z0, x1, z1}) {
    if (!(std::fabs(v) <= kMaxWalkCoordinate)) {
      VEK_WARN("fat ray from (%g, %g) to (%g, %g) lies too far outside the grid: not walked",
               double(start.x), double(start.z), double(end.x), double(end.z));
      return;
    }
  }
  int ix0 = int(std::floor(x0));
  int iz0 = int(std::floor(z0));
  int ix1 = int(std::floor(x1));
  int iz1 = int(std::floor(z1));

  int stepX = 1;
  int stepZ = 1;
  float tDeltaX = 0.0f;
  float tDeltaZ = 0.0f;
  float cellSize = 1.0f;
  if (ix0 != ix1 || iz0 != iz1) {
    stepX = x1 <= x0 ? -1 : 1;
    stepZ = z1 <= z0 ? -1 : 1;
    const float dx = x1 - x0;
    const float dz = z1 - z0;
    const float len = std::sqrt(dx * dx + dz * dz);
    cellSize = mSize / side;
    distance = std::min(distance, len * cellSize);
    // An axis without movement never reaches its next border; such a walk goes along a row or
    // a column and does not use the deltas.
    constexpr float kNever = std::numeric_limits<float>::infinity();
    tDeltaX = dx != 0.0f ? len / std::fabs(dx) : kNever;
    tDeltaZ = dz != 0.0f ? len / std::fabs(dz) : kNever;
  }

  int s = mDeepestSide;
  int level = mLevelCount - 1;
  while (s > 1) {
    const int first = mLevels[size_t(level)].firstCell;
    WalkCell last{ix0, iz0};
    if (!ProcessNeighborhood(ix0, iz0, s, first, margins, callback, data, &distance, true, &last))
      return;
    if (ix0 == ix1) {
      for (int iz = iz0; iz != iz1;) {
        iz += stepZ;
        if (!ProcessNeighborhood(ix0, iz, s, first, margins, callback, data, &distance, false,
                                 &last))
          return;
      }
    } else if (iz0 == iz1) {
      for (int ix = ix0; ix != ix1;) {
        ix += stepX;
        if (!ProcessNeighborhood(ix, iz0, s, first, margins, callback, data, &distance, false,
                                 &last))
          return;
      }
    } else {
      // A 2D digital differential analyser from the start cell toward the end cell.
      const float bx = stepX < 0 ? std::floor(x0) : std::ceil(x0);
      const float bz = stepZ < 0 ? std::floor(z0) : std::ceil(z0);
      float tMaxX = tDeltaX * std::fabs(bx - x0);
      float tMaxZ = tDeltaZ * std::fabs(bz - z0);
      int ix = ix0;
      int iz = iz0;
      // The walk ends at the end cell or once both borders lie past the distance; the step
      // bound only guards against rounding that would carry it past both.
      int stepsLeft = 2 * (std::abs(ix1 - ix0) + std::abs(iz1 - iz0)) + 8;
      while (!(ix == ix1 && iz == iz1) && stepsLeft-- > 0) {
        if (distance <= cellSize * (tMaxX - tDeltaX) && distance <= cellSize * (tMaxZ - tDeltaZ))
          break;
        if (tMaxX >= tMaxZ) {
          tMaxZ += tDeltaZ;
          iz += stepZ;
        } else {
          tMaxX += tDeltaX;
          ix += stepX;
        }
        if (!ProcessNeighborhood(ix, iz, s, first, margins, callback, data, &distance, false,
                                 &last))
          return;
      }
    }

    // One level up.
    s >>= 1;
    --level;
    x0 *= 0.5f;
    z0 *= 0.5f;
    x1 *= 0.5f;
    z1 *= 0.5f;
    ix0 >>= 1;
    iz0 >>= 1;
    ix1 >>= 1;
    iz1 >>= 1;
    cellSize *= 2.0f;
    // Margins shrink rounding away from zero.
    if (margins[kHighX]) margins[kHighX] = (margins[kHighX] + 1) / 2;
    if (margins[kHighZ]) margins[kHighZ] = (margins[kHighZ] + 1) / 2;
    if (margins[kLowX]) margins[kLowX] = (margins[kLowX] - 1) / 2;
    if (margins[kLowZ]) margins[kLowZ] = (margins[kLowZ] - 1) / 2;
  }
}

bool TreeGrid::ProcessNeighborhood(int x, int z, int side, int firstCell, const int* margins,
                                   TreeGridCallback callback, TreeGridCallbackData* data,
                                   float* distance, bool first, WalkCell* last) {
  const int colLo = std::max(x + margins[kLowX] - 1, 0);
  const int colHi = std::min(x + margins[kHighX], side - 1);
  const int rowLo = std::max(z + margins[kLowZ] - 1, 0);
  const int rowHi = std::min(z + margins[kHighZ], side - 1);
  const WalkCell previous = *last;
  *last = {x, z};

  if (first) {
    for (int row = rowLo; row <= rowHi; ++row) {
      for (int col = colLo; col <= colHi; ++col) {
        if (!VisitAll(firstCell + row * side + col, callback, data, distance)) return false;
      }
    }
    return true;
  }
  if (z != previous.z) {
    // A step in Z adds one row across the neighbourhood's columns.
    const int row = z > previous.z ? z + margins[kHighZ] : z + margins[kLowZ] - 1;
    if (row < 0 || row >= side) return true;
    for (int col = colLo; col <= colHi; ++col) {
      if (!VisitAll(firstCell + row * side + col, callback, data, distance)) return false;
    }
  } else if (x != previous.x) {
    // A step in X adds one column across the neighbourhood's rows.
    const int col = x > previous.x ? x + margins[kHighX] : x + margins[kLowX] - 1;
    if (col < 0 || col >= side) return true;
    for (int row = rowLo; row <= rowHi; ++row) {
      if (!VisitAll(firstCell + row * side + col, callback, data, distance)) return false;
    }
  }
  return true;
}
