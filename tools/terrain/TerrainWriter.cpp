/*
 * Builds the whole "tern" chunk from a TerrainSource. WriteTerrain samples the height function
 * once into unrounded height units, and the INFO range, the quantised height blocks and the
 * computed light all use that array. Optional parts such as layers, holes, foliage, render patches
 * and water are written only when the source has them. TerrainGridX and TerrainGridZ define where
 * a grid point lies in the world, and heights, hole masks and render patches all go through them.
 */
#include "tools/terrain/TerrainWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/terrain/PropWriter.h"
#include "world/TerrainFormat.h"

namespace tf = terrain_format;

namespace {

// The two axes are offset differently: with 256 points at 2 m, x runs from -256 to 254 and z from
// -254 to 256.
float CenterX(const TerrainSource& s) { return s.metersPerPoint * float(s.pointsPerDimension) * 0.5f; }
float CenterZ(const TerrainSource& s) { return CenterX(s) - s.metersPerPoint; }

// Heights in height units (not rounded), grid point (i, j) at [j * N + i], kept within what an
// s16 offset and a byte can reach.
std::vector<double> SampleUnits(const TerrainSource& s) {
  const int n = s.pointsPerDimension;
  std::vector<double> units(size_t(n) * size_t(n), 0.0);
  if (!s.height) return units;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const double metres = s.height(TerrainGridX(s, i), TerrainGridZ(s, j));
      // The clamp is what lets WriteHeights cast its block bounds to int16_t without overflow.
      units[size_t(j) * size_t(n) + size_t(i)] =
          std::clamp(metres / double(s.heightScale), -32768.0, 32767.0);
    }
  }
  return units;
}

// One HEXP record, 8 bytes when written. A stored byte stands for offset + (byte << shift) height
// units; min and max bound the block in whole units.
struct Block {
  uint8_t shift = 0;
  uint8_t holeMask = 0;
  int16_t offset = 0;
  int16_t min = 0;
  int16_t max = 0;
};

// The bit of quadrant q of block (bx, bz) is set when a hole's sphere comes within a grid
// spacing of the quadrant's square.
uint8_t HoleMask(const TerrainSource& s, int bx, int bz) {
  const int half = s.blockPoints / 2;
  uint8_t mask = 0;
  for (int q = 0; q < 4; ++q) {
    // Bit 0 of q picks the half along x, bit 1 the half along z.
    const int gx0 = bx * s.blockPoints + (q & 1) * half;
    const int gz0 = bz * s.blockPoints + (q >> 1) * half;
    const float x0 = TerrainGridX(s, gx0), x1 = TerrainGridX(s, gx0 + half);
    const float z0 = TerrainGridZ(s, gz0), z1 = TerrainGridZ(s, gz0 + half);
    for (const TerrainHoleSource& hole : s.holes) {
      // Distance from the hole's centre to the square along each axis, 0 when the centre is within
      // its span: for a square from 0 to 16 and a centre at 20, dx is 4. Height is ignored, so the
      // sphere counts as a circle on the map.
      const float dx = std::max({x0 - hole.centre.x, 0.0f, hole.centre.x - x1});
      const float dz = std::max({z0 - hole.centre.z, 0.0f, hole.centre.z - z1});
      const float reach = hole.radius + s.metersPerPoint;
      if (dx * dx + dz * dz <= reach * reach) mask |= uint8_t(1u << q);
    }
  }
  return mask;
}

// Light bytes, X major: the cosine between the ground's normal (central differences of the
// sampled heights) and the direction toward the sun.
std::vector<uint8_t> LightFromSun(const TerrainSource& s, const std::vector<double>& units,
                                  const VekVector3& toSun) {
  const int n = s.pointsPerDimension;
  const VekVector3 sun = Normalize(toSun);
  auto h = [&](int i, int j) {
    // Clamping keeps the border points' neighbours inside the array.
    i = std::clamp(i, 0, n - 1);
    j = std::clamp(j, 0, n - 1);
    return float(units[size_t(j) * size_t(n) + size_t(i)] * s.heightScale);
  };
  std::vector<uint8_t> light(size_t(n) * size_t(n));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const VekVector3 normal = Normalize(VekVector3(h(i - 1, j) - h(i + 1, j), 2.0f * s.metersPerPoint,
                                                     h(i, j - 1) - h(i, j + 1)));
      const float lit = std::clamp(DotProduct(normal, sun), 0.0f, 1.0f);
      // Here i selects the row, while units has j as the row; the two index formulas must not be
      // made alike.
      light[size_t(i) * size_t(n) + size_t(j)] = uint8_t(std::lround(lit * 255.0f));
    }
  }
  return light;
}

// Quantises the heights block by block: find the range, choose the finest shift that fits it in a
// byte, then store each point as steps above the block's floor. Records are gathered along the way
// because HEXP goes out in full before the encoded HGT8.
void WriteHeights(ChunkWriter& w, const TerrainSource& s, const std::vector<double>& units) {
  const int n = s.pointsPerDimension, bp = s.blockPoints;
  const int blocks = n / bp;
  const int blockLog2 = tf::Log2(bp), blocksLog2 = tf::Log2(blocks);
  std::vector<uint8_t> stored(size_t(n) * size_t(n));
  std::vector<Block> records(size_t(blocks) * size_t(blocks));
  for (int bz = 0; bz < blocks; ++bz) {
    for (int bx = 0; bx < blocks; ++bx) {
      double low = std::numeric_limits<double>::max(), high = -low;
      for (int j = bz * bp; j < (bz + 1) * bp; ++j) {
        for (int i = bx * bp; i < (bx + 1) * bp; ++i) {
          low = std::min(low, units[size_t(j) * size_t(n) + size_t(i)]);
          high = std::max(high, units[size_t(j) * size_t(n) + size_t(i)]);
        }
      }
      // Rounding outward keeps each height at or above lo, so no step is negative.
      const int32_t lo = int32_t(std::floor(low)), hi = int32_t(std::ceil(high));
      Block& b = records[size_t(bz) * size_t(blocks) + size_t(bx)];
      while (hi - lo > (255 << b.shift)) ++b.shift;
      // The shift is now the smallest whose 255 steps span the block: a range of 1000 units needs
      // shift 2, since 255 * 4 = 1020, and is stored in steps of 4 units.
      b.offset = int16_t(lo);
      b.min = int16_t(lo);
      b.max = int16_t(hi);
      b.holeMask = HoleMask(s, bx, bz);
      for (int j = bz * bp; j < (bz + 1) * bp; ++j) {
        for (int i = bx * bp; i < (bx + 1) * bp; ++i) {
          // The nearest step of the block's shift: within half a step of the height.
          const double above = units[size_t(j) * size_t(n) + size_t(i)] - double(lo);
          // With shift 2, a point 11 units above lo is 2.75 steps, stored as 3, which stands for
          // 12 units.
          const double step = std::nearbyint(std::ldexp(above, -b.shift));
          // The slot comes from HeightIndex and not from j * n + i, so the bytes follow the
          // format's order.
          stored[tf::HeightIndex(uint32_t(i), uint32_t(j), blockLog2, blocksLog2)] =
              uint8_t(std::clamp(step, 0.0, 255.0));
        }
      }
    }
  }
  w.Begin("HEXP");
  for (const Block& b : records) {
    w.U8(b.shift);
    w.U8(b.holeMask);
    w.S16(b.offset);
    w.S16(b.min);
    w.S16(b.max);
  }
  w.End();
  w.Chunk("HGT8", EncodeTerrainRuns(stored));
}

}  // namespace

// Makes a vertical shaft over a rectangle; y only places the sphere's centre, as no plane limits
// the height. The normals point outward, so a point inside gives a negative value for all four
// planes. This needs x0 < x1 and z0 < z1.
TerrainHoleSource TerrainHoleSource::Box(float x0, float z0, float x1, float z1, float y) {
  TerrainHoleSource hole;
  hole.centre = VekVector3((x0 + x1) * 0.5f, y, (z0 + z1) * 0.5f);
  const float hx = (x1 - x0) * 0.5f, hz = (z1 - z0) * 0.5f;
  // Half the diagonal, so the circle reaches the corners: a 6 x 8 m box gets radius 5.
  hole.radius = std::sqrt(hx * hx + hz * hz);
  hole.planes = {VekVector4(-1.0f, 0.0f, 0.0f, x0), VekVector4(1.0f, 0.0f, 0.0f, -x1),
                 VekVector4(0.0f, 0.0f, -1.0f, z0), VekVector4(0.0f, 0.0f, 1.0f, -z1)};
  return hole;
}

float TerrainGridX(const TerrainSource& s, int i) { return float(i) * s.metersPerPoint - CenterX(s); }
float TerrainGridZ(const TerrainSource& s, int j) { return float(j) * s.metersPerPoint - CenterZ(s); }

void WriteTerrainInfo(ChunkWriter& w, float metersPerPoint, float heightScale, float heightMin,
                      float heightMax, int16_t points, int16_t patchPoints, int16_t blockPoints,
                      int16_t layers, int16_t decalTextures, int16_t decalTiles) {
  w.Begin("INFO");
  w.F32(metersPerPoint);
  w.F32(heightScale);
  w.F32(heightMin);
  w.F32(heightMax);
  w.S16(points);
  w.S16(patchPoints);
  w.S16(blockPoints);
  w.S16(layers);
  w.S16(decalTextures);
  w.S16(decalTiles);
  w.End();
}

// Run-length coding with a control byte before each piece: n - 1 before n literal bytes, or n +
// 127 before one byte repeated n times. 7 7 7 5 6 becomes 130 7 1 5 6. Both forms fit a byte only
// while kMaxRun is at most 128.
std::vector<uint8_t> EncodeTerrainRuns(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out;
  size_t at = 0;
  std::vector<uint8_t> literals;
  auto flush = [&] {
    if (literals.empty()) return;
    out.push_back(uint8_t(literals.size() - 1));
    out.insert(out.end(), literals.begin(), literals.end());
    literals.clear();
  };
  while (at < bytes.size()) {
    size_t run = 1;
    while (at + run < bytes.size() && bytes[at + run] == bytes[at] && run < size_t(tf::kMaxRun)) ++run;
    if (run >= 2) {
      // Pending literals come before the run in the input, so they must go out first.
      flush();
      out.push_back(uint8_t(run + 127));
      out.push_back(bytes[at]);
      at += run;
    } else {
      literals.push_back(bytes[at++]);
      if (literals.size() == size_t(tf::kMaxRun)) flush();
    }
  }
  flush();
  return out;
}

void WriteTerrainHole(ChunkWriter& w, const TerrainHoleSource& hole) {
  w.Begin("CUTR");
  w.Begin("INFO");
  w.U32(uint32_t(hole.planes.size()));
  w.F32(hole.radius);
  w.F32(hole.centre.x);
  w.F32(hole.centre.y);
  w.F32(hole.centre.z);
  w.End();
  w.Begin("PLNS");
  for (const VekVector4& p : hole.planes) {
    w.F32(p.x);
    w.F32(p.y);
    w.F32(p.z);
    w.F32(p.w);
  }
  w.End();
  w.End();
}

void WriteTerrain(ChunkWriter& w, const TerrainSource& s) {
  const std::vector<double> units = SampleUnits(s);
  // Dereferenced below, so the terrain needs at least one point.
  const auto [lo, hi] = std::minmax_element(units.begin(), units.end());
  w.Begin("tern");
  WriteTerrainInfo(w, s.metersPerPoint, s.heightScale, float(*lo * s.heightScale),
                   float(*hi * s.heightScale), int16_t(s.pointsPerDimension),
                   int16_t(s.patchPoints), int16_t(s.blockPoints), int16_t(s.layers.size()));
  // Three parallel lists in layer order: entry k of each belongs to layer k.
  if (!s.layers.empty()) {
    w.Begin("SCAL");
    for (const TerrainLayerSource& l : s.layers) w.F32(l.metersPerTexture);
    w.End();
    w.Begin("LTEX");
    for (const TerrainLayerSource& l : s.layers) w.String(l.texture);
    w.End();
    w.Begin("AXIS");
    for (const TerrainLayerSource& l : s.layers) w.U8(l.axis);
    w.End();
  }
  if (!s.detailTexture.empty()) w.Chunk("DTLX", s.detailTexture);
  WriteHeights(w, s, units);
  // Light given by the source wins over light computed from the sun; with neither, no LUMI is
  // written.
  if (!s.light.empty()) {
    w.Chunk("LUMI", s.light);
  } else if (s.toSun) {
    w.Chunk("LUMI", LightFromSun(s, units, *s.toSun));
  }
  if (!s.holes.empty()) {
    w.Begin("CUTS");
    w.Begin("INFO");
    w.U32(uint32_t(s.holes.size()));
    w.End();
    for (const TerrainHoleSource& hole : s.holes) WriteTerrainHole(w, hole);
    w.End();
  }
  // A ready-made map wins over the layer callback; with neither, the map stays empty and FOLG is
  // left out.
  const std::vector<uint8_t> foliage =
      !s.foliage.empty() || !s.foliageLayers ? s.foliage : MakeFoliageMap(s.foliageLayers);
  if (!foliage.empty()) {
    w.Begin("FOLG");
    w.U32(uint32_t(foliage.size()));
    w.Bytes(foliage);
    w.End();
  }
  if (s.renderPatches) WriteTerrainPatches(w, s);
  if (s.water) WriteWater(w, *s.water);
  w.End();
}
