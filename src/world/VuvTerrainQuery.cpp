// The ground queries of VuvTerrain: triangle-interpolated heights and normals, the baked light,
// holes and segment hits. Single precision throughout, in the order the results are specified
// in, so that every machine answers alike.
//
// A cell (i, j) is split by a diagonal that alternates by row: on even rows from (i, j) to
// (i+1, j+1), on odd rows from (i, j+1) to (i+1, j). A point on the diagonal takes the triangle
// holding (i+1, j) on even rows and (i+1, j+1) on odd ones.

#include <cfloat>
#include <cmath>

#include "collision/CollisionManager.h"
#include "collision/TreeGrid.h"
#include "world/TerrainFormat.h"
#include "world/VuvTerrain.h"

namespace {

// The one-entry point-in-hole cache.
VekVector3 sLastPoint(FLT_MAX, FLT_MAX, FLT_MAX);
bool sLastResult = false;

// Halvings of a segment walk: 65536 pieces of a segment, whatever step is asked for.
constexpr int kMaxWalkDepth = 16;
// Halvings of a bisection: a float parameter has no more bits to refine.
constexpr int kMaxHalvings = 40;

struct HoleQuery : TreeGridCallbackData {
  VekVector3 point;
  float radius = 0.0f;
  bool* result = nullptr;
};

// The cell of a world point and the point's place in it, clamped to the grid (a value that is
// not at least 0, NaN included, takes the first column or row).
struct Cell {
  int i, j;
  float tx, tz;
};

Cell CellOf(float x, float z) {
  const float limit = float(VuvTerrain::_iPointsPerDimension - 1) * VuvTerrain::_fMetersPerPoint;
  float fx = x + VuvTerrain::_fTerrainCenterX;
  float fz = z + VuvTerrain::_fTerrainCenterZ;
  fx = fx >= 0.0f ? (fx > limit ? limit : fx) : 0.0f;
  fz = fz >= 0.0f ? (fz > limit ? limit : fz) : 0.0f;
  const float gx = fx * VuvTerrain::_fPointsPerMeter;
  const float gz = fz * VuvTerrain::_fPointsPerMeter;
  Cell c;
  c.i = int(gx);
  c.j = int(gz);
  c.tx = gx - float(c.i);
  c.tz = gz - float(c.j);
  return c;
}

// The three corner heights of the chosen triangle and their gradients per grid step.
struct Triangle {
  float height;
  float dx, dz;
};

// The triangle of the point at (tx, tz) in cell (i, j) from the corner heights h(di, dj).
template <class Corner>
Triangle Interpolate(int j, float tx, float tz, const Corner& h) {
  Triangle t;
  if ((j & 1) == 0) {
    if (tz <= tx) {
      const float h00 = h(0, 0), h10 = h(1, 0), h11 = h(1, 1);
      t.height = tz * (h11 - h10) + (1.0f - tx) * (h00 - h10) + h10;
      t.dx = h10 - h00;
      t.dz = h11 - h10;
    } else {
      const float h00 = h(0, 0), h01 = h(0, 1), h11 = h(1, 1);
      t.height = (1.0f - tz) * (h00 - h01) + tx * (h11 - h01) + h01;
      t.dx = h11 - h01;
      t.dz = h01 - h00;
    }
  } else {
    if (1.0f - tz <= tx) {
      const float h10 = h(1, 0), h01 = h(0, 1), h11 = h(1, 1);
      t.height = (1.0f - tz) * (h10 - h11) + (1.0f - tx) * (h01 - h11) + h11;
      t.dx = h11 - h01;
      t.dz = h11 - h10;
    } else {
      const float h00 = h(0, 0), h10 = h(1, 0), h01 = h(0, 1);
      t.height = tz * (h01 - h00) + tx * (h10 - h00) + h00;
      t.dx = h10 - h00;
      t.dz = h01 - h00;
    }
  }
  return t;
}

Triangle TriangleAt(float x, float z) {
  const Cell c = CellOf(x, z);
  // A cell inside one height block (most of them) reads its corners from that block directly,
  // next to each other, with the block's one scale; one on a block's far edge asks for each
  // corner on its own.
  const uint32_t mi = uint32_t(c.i) & uint32_t(VuvTerrain::_iPointsPerDimensionMask);
  const uint32_t mj = uint32_t(c.j) & uint32_t(VuvTerrain::_iPointsPerDimensionMask);
  const int blockLog2 = VuvTerrain::_iHeightPatchPointsPerDimensionLog2;
  const uint32_t blockMask = (1u << blockLog2) - 1u;
  if ((mi & blockMask) == blockMask || (mj & blockMask) == blockMask) {
    return Interpolate(c.j, c.tx, c.tz,
                       [&](int di, int dj) { return VuvTerrain::GridHeight(c.i + di, c.j + dj); });
  }
  const int blocksLog2 = VuvTerrain::_iHeightPatchesPerDimensionLog2;
  const uint32_t block = (mi >> blockLog2) + ((mj >> blockLog2) << blocksLog2);
  const uint8_t* const first =
      &VuvTerrain::_puiHeight[terrain_format::HeightIndex(mi, mj, blockLog2, blocksLog2)];
  const VuvTerrain::HeightExpand e = VuvTerrain::_pHeightExpand[block];
  const float scale = VuvTerrain::_fHeightScale;
  return Interpolate(c.j, c.tx, c.tz, [&](int di, int dj) {
    const uint8_t byte = first[uint32_t(di) + (uint32_t(dj) << blockLog2)];
    return scale * float(terrain_format::ExpandHeight(byte, e.shift, e.offset));
  });
}

bool Usable() { return VuvTerrain::_bEnable && VuvTerrain::HasGrid(); }

// The light byte of point (i, j) clamped to the grid, 0 where a short light map has none.
float LightAt(int i, int j) {
  const int last = VuvTerrain::_iPointsPerDimension - 1;
  i = i < 0 ? 0 : (i > last ? last : i);
  j = j < 0 ? 0 : (j > last ? last : j);
  const size_t index = size_t(i) * size_t(VuvTerrain::_iPointsPerDimension) + size_t(j);
  if (index >= VuvTerrain::_puiLuminosity.size()) return 0.0f;
  return float(VuvTerrain::_puiLuminosity[index]) / 255.0f;
}

// The integer part of v as a grid index, or -1 when v is not on the grid (negative, beyond the
// last point, not a number).
int GridIndex(float v) {
  if (!(v >= 0.0f) || !(v < float(VuvTerrain::_iPointsPerDimension))) return -1;
  return int(v);
}

float Bisect(VekVector3 a, VekVector3 b, float tolerance) {
  float t = 0.0f;
  float s = 0.5f;
  for (int halving = 0; halving < kMaxHalvings && SquaredLength(a - b) > tolerance * tolerance;
       ++halving) {
    const VekVector3 m = (a + b) * 0.5f;
    const float d = VuvTerrain::GetInterpolatedHeight(m.x, m.z) - m.y;
    if (d > tolerance) {
      b = m;
    } else if (d < -tolerance) {
      a = m;
      t = t + s;
    } else {
      return t + s;
    }
    s = s * 0.5f;
  }
  return t + s;
}

// The segment walk: pieces of at most step metres horizontally, examined from the start; above
// says whether the previous piece ended above ground.
float Walk(const VekVector3& from, const VekVector3& to, float tolerance, float step, bool& above,
           int depth) {
  if (depth < kMaxWalkDepth && LengthXZ(to - from) > step) {
    const VekVector3 m = (from + to) * 0.5f;
    const float t1 = Walk(from, m, tolerance, step, above, depth + 1);
    if (t1 < 1.0f) return t1 / 2.0f;
    return Walk(m, to, tolerance, step, above, depth + 1) / 2.0f + 0.5f;
  }
  const float h = VuvTerrain::GetInterpolatedHeight(to.x, to.z);
  if (h <= to.y) {
    above = true;
    return 1.0f;
  }
  if (!above) return 1.0f;
  const float t = Bisect(from, to, tolerance);
  if (VuvTerrain::PointInHole(from + (to - from) * t)) {
    above = false;
    return 1.0f;
  }
  return t;
}

}  // namespace

float VuvTerrain::GridHeight(int i, int j) {
  const uint32_t mi = uint32_t(i) & uint32_t(_iPointsPerDimensionMask);
  const uint32_t mj = uint32_t(j) & uint32_t(_iPointsPerDimensionMask);
  const int blockLog2 = _iHeightPatchPointsPerDimensionLog2;
  const uint32_t block = (mi >> blockLog2) + ((mj >> blockLog2) << _iHeightPatchesPerDimensionLog2);
  const HeightExpand& e = _pHeightExpand[block];
  const uint8_t byte = _puiHeight[terrain_format::HeightIndex(mi, mj, blockLog2,
                                                              _iHeightPatchesPerDimensionLog2)];
  return _fHeightScale * float(terrain_format::ExpandHeight(byte, e.shift, e.offset));
}

float VuvTerrain::GetInterpolatedHeight(float x, float z) {
  if (!Usable()) return kOffHeight;
  return TriangleAt(x, z).height;
}

VekVector3 VuvTerrain::GetInterpolatedNormal(float x, float z) {
  if (!Usable()) return gVectorUnitY;
  const Triangle t = TriangleAt(x, z);
  const float mpp = _fMetersPerPoint;
  return Normalize(VekVector3(-mpp * t.dx, mpp * mpp, -mpp * t.dz));
}

float VuvTerrain::GetHoleHeight(float x, float z) {
  const float h = GetInterpolatedHeight(x, z);
  return PointInHole(VekVector3(x, h, z)) ? kHoleHeight : h;
}

float VuvTerrain::GetInterpolatedLight(float x, float z) {
  if (!HasGrid()) return 1.0f;
  const float ppm = _fPointsPerMeter, half = _fMetersPerPoint * 0.5f;
  // Integer parts of values that may be off the grid or not numbers: clamped before converting.
  auto index = [](float v) {
    v += 0.5f;
    if (!(v > -1.0f)) return -1;
    return v < 1.0e6f ? int(v) : 1000000;
  };
  const int i0 = index(ppm * (x - half + _fTerrainCenterX));
  const int i1 = index(ppm * (x + half + _fTerrainCenterX));
  const int j0 = index(ppm * (z - half + _fTerrainCenterZ));
  const int j1 = index(ppm * (z + half + _fTerrainCenterZ));
  const float tx = ppm * (x - (float(i0) * _fMetersPerPoint - _fTerrainCenterX));
  const float tz = ppm * (z - (float(j0) * _fMetersPerPoint - _fTerrainCenterZ));
  const float a = LightAt(i0, j0) + tz * (LightAt(i0, j1) - LightAt(i0, j0));
  const float b = LightAt(i1, j0) + tz * (LightAt(i1, j1) - LightAt(i1, j0));
  const float light = a + tx * (b - a);
  // Off the grid the weights leave 0..1; the edge value holds there.
  return light >= 0.0f ? (light <= 1.0f ? light : 1.0f) : 0.0f;
}

bool VuvTerrain::PointInHole(const VekVector3& p) {
  if (p.x == sLastPoint.x && p.y == sLastPoint.y && p.z == sLastPoint.z) return sLastResult;
  sLastPoint = p;
  sLastResult = false;
  if (!HasGrid()) return false;
  const int gx = GridIndex(_fPointsPerMeter * (_fTerrainCenterX + p.x));
  const int gz = GridIndex(_fPointsPerMeter * (_fTerrainCenterZ + p.z));
  if (gx < 0 || gz < 0) return false;
  const int blockLog2 = _iHeightPatchPointsPerDimensionLog2;
  const int b = (gx >> blockLog2) + ((gz >> blockLog2) << _iHeightPatchesPerDimensionLog2);
  if (b >= _iNumHeightPatches) return false;
  const int mask = _pHeightExpand[size_t(b)].holeMask & 0xF;
  if (mask == 0) return false;
  const int q = ((gx >> (blockLog2 - 1)) & 1) | ((gz >> (blockLog2 - 2)) & 2);
  if ((mask & (1 << q)) == 0) return false;

  bool result = false;
  if (!_bTreeHoles) {
    for (const std::unique_ptr<Hole>& hole : _HoleList) {
      const VekVector4 s = hole->GetSphere();
      if (SquaredLength(p - VekVector3(s)) < s.w * s.w && hole->Holds(p, 0.0f)) {
        result = true;
        break;
      }
    }
  } else if (CollisionManager* m = CollisionManager::GetInstance(); m && m->GetGrid()) {
    HoleQuery query;
    query.mFilterMask = kHoleFilter;
    query.point = p;
    query.radius = 0.01f;
    query.result = &result;
    m->GetGrid()->CallbackOnSphere(p, 0.01f, &PointInHoleCallback, &query);
  }
  sLastResult = result;
  return result;
}

bool VuvTerrain::SphereIntersectHole(const VekVector3& c, float r) {
  bool result = false;
  if (!_bTreeHoles) {
    for (const std::unique_ptr<Hole>& hole : _HoleList) {
      const VekVector4 s = hole->GetSphere();
      const float reach = r + s.w;
      if (SquaredLength(c - VekVector3(s)) < reach * reach && hole->Holds(c, r)) return true;
    }
    return false;
  }
  if (CollisionManager* m = CollisionManager::GetInstance(); m && m->GetGrid()) {
    HoleQuery query;
    query.mFilterMask = kHoleFilter;
    query.point = c;
    query.radius = r;
    query.result = &result;
    m->GetGrid()->CallbackOnSphere(c, r, &SphereInHoleCallback, &query);
  }
  return result;
}

bool VuvTerrain::PointInHoleCallback(const TreeGridObject* object, TreeGridCallbackData* data,
                                     float&) {
  auto* query = static_cast<HoleQuery*>(data);
  if (!static_cast<const Hole*>(object)->Holds(query->point, 0.0f)) return true;
  *query->result = true;
  return false;
}

bool VuvTerrain::SphereInHoleCallback(const TreeGridObject* object, TreeGridCallbackData* data,
                                      float&) {
  auto* query = static_cast<HoleQuery*>(data);
  if (!static_cast<const Hole*>(object)->Holds(query->point, query->radius)) return true;
  *query->result = true;
  return false;
}

float VuvTerrain::RayHit(const VekVector3& from, const VekVector3& to, float tolerance,
                         float step) {
  if (!Usable()) return 1.0f;
  if (std::fabs(from.x - to.x) < 0.001f && std::fabs(from.z - to.z) < 0.001f) {
    if (from.y <= to.y) return 1.0f;
    const float h = GetInterpolatedHeight(from.x, from.z);
    if (from.y < h) return 1.0f;
    const float t = (h - from.y) / (to.y - from.y);
    if (t > 1.0f) return 1.0f;
    if (PointInHole(VekVector3(from.x, h, from.z))) return 1.0f;
    return t;
  }
  bool above = !(GetInterpolatedHeight(from.x, from.z) > from.y);
  return Walk(from, to, tolerance, step, above, 0);
}

void VuvTerrain::ClearPointCache() {
  sLastPoint = VekVector3(FLT_MAX, FLT_MAX, FLT_MAX);
  sLastResult = false;
}
