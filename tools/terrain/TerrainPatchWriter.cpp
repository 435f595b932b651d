// The render patches of the terrain writer: PCHS with its shared strip, one PTCH per render patch
// and the far terrain's LOWR (layout in world/TerrainFormat.h).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "tools/terrain/TerrainWriter.h"
#include "world/TerrainFormat.h"

namespace tf = terrain_format;

namespace {

// A source without a height function is flat ground at 0.
float Height(const TerrainSource& s, float x, float z) { return s.height ? s.height(x, z) : 0.0f; }

// Central differences one grid spacing to each side. The height function is called directly, so
// border points also sample it beyond the grid. Ground rising 1 m per metre along x at 2 m spacing
// gives (-4, 4, 0), which normalises to about (-0.71, 0.71, 0).
VekVector3 Normal(const TerrainSource& s, float x, float z) {
  const float d = s.metersPerPoint;
  return Normalize(VekVector3(Height(s, x - d, z) - Height(s, x + d, z), 2.0f * d, Height(s, x, z - d) - Height(s, x, z + d)));
}

// Without a weight function layer 0 covers everything and any other layer nothing. The callback's
// third argument is steepness, 1 minus the normal's y: 0 on flat ground, about 0.29 at 45 degrees.
// Negative results become 0 so that sums over layers stay meaningful.
float RawWeight(const TerrainSource& s, int layer, float x, float z) {
  const TerrainLayerSource& l = s.layers[size_t(layer)];
  if (!l.weight) return layer == 0 ? 1.0f : 0.0f;
  return std::max(0.0f, l.weight(x, z, 1.0f - Normal(s, x, z).y));
}

// Collects vertex bytes before they go into a VBUF. Values are split by shifts, low byte first, so
// the result does not depend on the host's byte order.
struct Bytes {
  std::vector<uint8_t> data;
  void U8(uint8_t v) { data.push_back(v); }
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i)));
  }
  void Vec(const VekVector3& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
  }
  // A compressed position in a box: four signed 16-bit values, the fourth 0.
  void Compressed(const VekVector3& p, const VekVector3& lo, const VekVector3& hi) {
    for (int a = 0; a < 3; ++a) {
      const float range = hi[a] - lo[a];
      // A flat box has no range on that axis; the zero factor avoids the division and puts each
      // point at the low end.
      const float inv = range > 0.0f ? 65535.0f / range : 0.0f;
      // The box's low side maps to -32767, its middle to 0 and its high side to 32767. The clamp
      // trims the half step at both ends, so -32768 is not produced.
      U16(uint16_t(int16_t(std::clamp((p[a] - lo[a]) * inv - 32767.5f, -32767.0f, 32767.0f))));
    }
    U16(0);
  }
  // B, G, R, A as the device reads colours.
  void Colour(uint8_t grey, uint8_t alpha) {
    U8(grey);
    U8(grey);
    U8(grey);
    U8(alpha);
  }
};

uint8_t Byte(float f) { return uint8_t(std::clamp(std::lround(f * 255.0f), 0l, 255l)); }

// List layer k's share of the layers up to it, as a byte: how much of it one blend over the
// ones before it shows. 0 past the list or where none of them covers the ground.
uint8_t Share(const std::vector<float>& weights, size_t k) {
  // Weights 0.5, 0.3, 0.2 give layer 1 a share of 0.3 / 0.8 (byte 96) and layer 2 a share of 0.2 /
  // 1.0 (byte 51). Blending in list order with these shares restores the original weights.
  float upTo = 0.0f;
  for (size_t l = 0; l <= k && l < weights.size(); ++l) upTo += weights[l];
  return k < weights.size() && upTo > 0.0f ? Byte(weights[k] / upTo) : 0;
}

// The lighting colour's grey: the device doubles it, so full light is 128 (the texture as it is).
uint8_t Light(const TerrainSource& s, float x, float z) {
  const float lit = s.toSun ? std::clamp(DotProduct(Normal(s, x, z), Normalize(*s.toSun)), 0.0f, 1.0f) : 1.0f;
  // Without a sun direction lit is 1, and 127.5 rounds up to 128.
  return Byte(0.5f * lit);
}

// Writes one PTCH: height bounds first, because INFO and the compression box depend on them, then
// for each blend pass the same vertices twice, plain and compressed. Patches are numbered along x
// first. Each has patchPoints + 1 vertices per side, so neighbours repeat their common edge and no
// gap opens between them.
void WritePatch(ChunkWriter& w, const TerrainSource& s, int index) {
  const int p = s.patchPoints, per = s.pointsPerDimension / p;
  const int px = index % per, pz = index / per;
  const int side = p + 1;
  const float x0 = TerrainGridX(s, px * p), z0 = TerrainGridZ(s, pz * p);
  const std::vector<uint8_t> layers = TerrainPatchLayers(s, index);

  float lo = 1e30f, hi = -1e30f;
  for (int j = 0; j < side; ++j) {
    for (int i = 0; i < side; ++i) {
      const float h = Height(s, x0 + float(i) * s.metersPerPoint, z0 + float(j) * s.metersPerPoint);
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
  }
  // Rounded outward to whole height units, so the s16 bounds still enclose the patch, unless the
  // clamp cuts them.
  const int16_t minUnits = int16_t(std::clamp(std::floor(lo / s.heightScale), -32768.0f, 32767.0f));
  const int16_t maxUnits = int16_t(std::clamp(std::ceil(hi / s.heightScale), -32768.0f, 32767.0f));
  // The largest exponent whose box (65535 / 2^e units tall) still holds the patch.
  int16_t exponent = 0;
  while (exponent < 15 && std::ldexp(65535.0f, -(exponent + 1)) >= float(maxUnits - minUnits)) ++exponent;
  const float side_m = float(p) * s.metersPerPoint;
  const VekVector3 boxLo(x0, s.heightScale * float(minUnits), z0);
  // The box top comes from the exponent, not from maxUnits, so its height follows from the values
  // in INFO. A patch 1000 units tall gets exponent 6, a box of about 1024 units; exponent 7 would
  // hold only 512.
  const VekVector3 boxHi(x0 + side_m, s.heightScale * (float(minUnits) + std::ldexp(65535.0f, -exponent)), z0 + side_m);

  w.Begin("PTCH");
  WriteTerrainPatchInfo(w, layers, minUnits, maxUnits, exponent);
  // The first pass covers list layers 0 and 1, and each further layer needs its own pass: one or
  // two layers take 1 pass, four take 3.
  const size_t passes = layers.size() <= 2 ? 1 : layers.size() - 1;
  for (size_t pass = 0; pass < passes; ++pass) {
    Bytes plain, packed;
    for (int j = 0; j < side; ++j) {
      for (int i = 0; i < side; ++i) {
        const float lx = float(i) * s.metersPerPoint, lz = float(j) * s.metersPerPoint;
        const float x = x0 + lx, z = z0 + lz;
        const VekVector3 world(x, Height(s, x, z), z);
        const std::vector<float> weights = TerrainLayerWeights(s, layers, x, z);
        const size_t k = pass == 0 ? 1 : pass + 1;  // the list layer this pass blends in
        // With a single layer, k = 1 lies past the list and the share is 0, so nothing is blended
        // over the base.
        const uint8_t alpha = Share(weights, k);
        // Plain positions are relative to the patch corner in x and z but keep the world height;
        // the compressed ones are placed in the world-space box.
        plain.Vec(VekVector3(lx, world.y, lz));
        packed.Compressed(world, boxLo, boxHi);
        if (pass == 0) {
          const VekVector3 n = Normal(s, x, z);
          plain.Vec(n);
          // Each component maps from -1..1 to 0..255, stored z, y, x and then a zero byte.
          for (float c : {n.z, n.y, n.x}) packed.U8(uint8_t(std::clamp(127.5f * (1.0f + c), 0.0f, 255.0f)));
          packed.U8(0);
          // The shares of list layers 1, 2, 3 in red, green, blue (stored B, G, R, A).
          for (Bytes* b : {&plain, &packed}) {
            b->U8(Share(weights, 3));
            b->U8(Share(weights, 2));
            b->U8(Share(weights, 1));
            b->U8(255);
            b->Colour(Light(s, x, z), alpha);
          }
        } else {
          // Extra passes carry no normal or layer shares, only white with this layer's share as
          // alpha.
          plain.Colour(255, alpha);
          packed.Colour(255, alpha);
        }
      }
    }
    const uint32_t count = uint32_t(side * side);
    const uint32_t format = pass == 0 ? tf::kFormatNearWeighted : tf::kFormatExtraLayer;
    const uint32_t packedFormat = pass == 0 ? format | tf::kCompressedPosition | tf::kCompressedNormal
                                            : format | tf::kCompressedPosition;
    // The stride is taken from the bytes collected, so it follows the fields pushed above: 32
    // plain and 20 compressed in the first pass, 16 and 12 in the others. The format flags have to
    // be kept in step by hand.
    WriteTerrainVertices(w, count, uint32_t(plain.data.size() / count), format, plain.data);
    WriteTerrainVertices(w, count, uint32_t(packed.data.size() / count), packedFormat, packed.data);
  }
  w.End();
}

// Writes the far terrain as lowResPerSide squared patches of lowResSegments squared cells,
// resampled from the height function and not from the grid. It spans the full pointsPerDimension
// spacings, one more than lies between the first and last grid points.
void WriteLowRes(ChunkWriter& w, const TerrainSource& s) {
  const int l = s.lowResPerSide, m = s.lowResSegments;
  const float size = float(s.pointsPerDimension) * s.metersPerPoint;
  const float x0 = TerrainGridX(s, 0), z0 = TerrainGridZ(s, 0);
  const float step = size / float(l * m);
  float lo = 1e30f, hi = -1e30f;
  for (int j = 0; j <= l * m; ++j) {
    for (int i = 0; i <= l * m; ++i) {
      const float h = Height(s, x0 + float(i) * step, z0 + float(j) * step);
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
  }
  // One box serves all far patches, so a vertex on a common edge compresses to the same values in
  // both neighbours.
  const VekVector3 boxLo(x0, lo, z0), boxHi(x0 + size, hi, z0 + size);
  w.Begin("LOWR");
  w.Begin("INFO");
  w.U32(uint32_t(l));
  w.U32(uint32_t(m));
  w.F32(size);
  w.F32(lo);
  w.F32(hi);
  w.End();
  w.Begin("PCHS");
  w.Begin("COMN");
  // All far patches have the same segment count and vertex order, so one strip serves them all.
  WriteTerrainIndices(w, TerrainStripIndices(m));
  w.End();
  for (int pz = 0; pz < l; ++pz) {
    for (int px = 0; px < l; ++px) {
      Bytes plain, packed;
      float plo = 1e30f, phi = -1e30f;
      for (int j = 0; j <= m; ++j) {
        for (int i = 0; i <= m; ++i) {
          const float x = x0 + float(px * m + i) * step, z = z0 + float(pz * m + j) * step;
          const VekVector3 p(x, Height(s, x, z), z);
          plo = std::min(plo, p.y);
          phi = std::max(phi, p.y);
          plain.Vec(p);
          packed.Compressed(p, boxLo, boxHi);
        }
      }
      const uint32_t count = uint32_t((m + 1) * (m + 1));
      w.Begin("LPTC");
      // A low-res patch takes its first VBUF unless plain ones are asked for: compressed first.
      WriteTerrainVertices(w, count, 8, tf::kFormatFar | tf::kCompressedPosition, packed.data);
      // The strides are literal here: 8 bytes for four 16-bit values, 12 for three floats.
      WriteTerrainVertices(w, count, 12, tf::kFormatFar, plain.data);
      w.Begin("INFO");
      // The patch's bounds go in pairs: x, then height, then z, low before high.
      for (float f : {x0 + float(px * m) * step, x0 + float((px + 1) * m) * step, plo, phi, z0 + float(pz * m) * step,
                      z0 + float((pz + 1) * m) * step}) {
        w.F32(f);
      }
      w.End();
      w.End();
    }
  }
  w.End();
  w.End();
}

}  // namespace

// Builds one triangle strip for side x side cells over (side + 1) squared row-major vertices. For
// side 2 it is 3 0 4 1 5 2, the join 2 6, then 6 3 7 4 8 5. Indices are 16-bit, so side can be at
// most 255.
std::vector<uint16_t> TerrainStripIndices(int side) {
  std::vector<uint16_t> out;
  const int row = side + 1;
  for (int r = 0; r < side; ++r) {
    if (r > 0) {
      // Repeating the last index and the next row's first gives triangles without area that link
      // the rows. Two extra indices keep the count even, so the facing does not flip.
      out.push_back(out.back());
      out.push_back(uint16_t((r + 1) * row));
    }
    // Row r + 1 first: the strip's first triangle then faces up, as seen from above.
    for (int c = 0; c <= side; ++c) {
      out.push_back(uint16_t((r + 1) * row + c));
      out.push_back(uint16_t(r * row + c));
    }
  }
  return out;
}

// Picks the layers a patch uses by summing their raw weights over all its points, shared edges
// included. The result is never empty, and WritePatch relies on its order for the blend passes.
std::vector<uint8_t> TerrainPatchLayers(const TerrainSource& s, int index) {
  const int p = s.patchPoints, per = s.pointsPerDimension / p;
  const float x0 = TerrainGridX(s, (index % per) * p), z0 = TerrainGridZ(s, (index / per) * p);
  std::vector<float> total(s.layers.size(), 0.0f);
  for (int j = 0; j <= p; ++j) {
    for (int i = 0; i <= p; ++i) {
      for (size_t l = 0; l < s.layers.size(); ++l) {
        total[l] += RawWeight(s, int(l), x0 + float(i) * s.metersPerPoint, z0 + float(j) * s.metersPerPoint);
      }
    }
  }
  std::vector<uint8_t> order(s.layers.size());
  std::iota(order.begin(), order.end(), uint8_t(0));
  // A stable sort lets the lower layer index win a tie when the list is cut to kMaxPatchLayers.
  std::stable_sort(order.begin(), order.end(), [&](uint8_t a, uint8_t b) { return total[a] > total[b]; });
  std::vector<uint8_t> kept;
  for (uint8_t l : order) {
    if (total[l] > 0.0f && kept.size() < size_t(tf::kMaxPatchLayers)) kept.push_back(l);
  }
  if (kept.empty()) kept.push_back(0);
  // Back to index order, so layers blend in the source's order whatever their coverage.
  std::sort(kept.begin(), kept.end());
  return kept;
}

// Scales the listed layers' weights to a sum of 1, which also makes up for layers the patch
// dropped: raw 1 and 3 become 0.25 and 0.75. Where none has weight, the first listed layer takes
// it all.
std::vector<float> TerrainLayerWeights(const TerrainSource& s, const std::vector<uint8_t>& layers, float x, float z) {
  std::vector<float> weights;
  float sum = 0.0f;
  for (uint8_t l : layers) {
    weights.push_back(l < s.layers.size() ? RawWeight(s, l, x, z) : 0.0f);
    sum += weights.back();
  }
  for (float& f : weights) f = sum > 0.0f ? f / sum : (&f == &weights[0] ? 1.0f : 0.0f);
  return weights;
}

void WriteTerrainVertices(ChunkWriter& w, uint32_t count, uint32_t stride, uint32_t format,
                          const std::vector<uint8_t>& bytes) {
  w.Begin("VBUF");
  w.U32(count);
  w.U32(stride);
  w.U32(format);
  w.Bytes(bytes);
  w.End();
}

void WriteTerrainIndices(ChunkWriter& w, const std::vector<uint16_t>& indices) {
  w.Begin("IBUF");
  w.U32(uint32_t(indices.size()));
  for (uint16_t i : indices) w.U16(i);
  w.End();
}

void WriteTerrainPatchInfo(ChunkWriter& w, const std::vector<uint8_t>& layers, int16_t minHeight, int16_t maxHeight,
                           int16_t exponent) {
  w.Begin("INFO");
  w.U8(uint8_t(layers.size()));
  for (uint8_t l : layers) w.U8(l);
  w.S16(minHeight);
  w.S16(maxHeight);
  w.S16(exponent);
  w.End();
}

// The shared strip comes first, then the patches in index order, and the far terrain nests inside
// the same PCHS. 256 points with 32-point patches would give 8 per side, 64 PTCH chunks.
void WriteTerrainPatches(ChunkWriter& w, const TerrainSource& s) {
  w.Begin("PCHS");
  w.Begin("COMN");
  WriteTerrainIndices(w, TerrainStripIndices(s.patchPoints));
  w.End();
  const int per = s.pointsPerDimension / s.patchPoints;
  for (int i = 0; i < per * per; ++i) WritePatch(w, s, i);
  if (s.lowResPerSide > 0) WriteLowRes(w, s);
  w.End();
}
