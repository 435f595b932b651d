// The water's patch grids in both vertex layouts, byte for byte: the strip order, the flat grid
// over one patch, and the ocean grid taken every step-th point of the simulation's surface.

#include "world/WaterPatchGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using G = WaterPatchGeometry;

// Fields of a vertex read back at byte offsets.
float F32(const WaterPatchMesh& m, uint32_t vertex, uint32_t offset) {
  float v;
  std::memcpy(&v, m.vertices.data() + size_t(vertex) * m.stride + offset, 4);
  return v;
}
int16_t S16(const WaterPatchMesh& m, uint32_t vertex, uint32_t offset) {
  int16_t v;
  std::memcpy(&v, m.vertices.data() + size_t(vertex) * m.stride + offset, 2);
  return v;
}
uint8_t U8(const WaterPatchMesh& m, uint32_t vertex, uint32_t offset) {
  return m.vertices[size_t(vertex) * m.stride + offset];
}

TEST(WaterPatchGeometry, StripsJoinRowsWithTwoRepeatedIndices) {
  EXPECT_EQ(G::GridIndices(2, 2), (std::vector<uint16_t>{0, 2, 1, 3}));
  EXPECT_EQ(G::GridIndices(3, 3), (std::vector<uint16_t>{0, 3, 1, 4, 2, 5, 5, 3, 3, 6, 4, 7, 5, 8}));
  EXPECT_EQ(G::GridIndices(17, 17).size(), 2u * 17 * 16 + 2u * 15);
  // Grids that cannot be built: fewer than 2 points a side, more than 16-bit indices reach.
  EXPECT_TRUE(G::GridIndices(1, 5).empty());
  EXPECT_TRUE(G::GridIndices(257, 256).empty());
  EXPECT_EQ(G::GridIndices(256, 256).size(), 2u * 256 * 255 + 2u * 254);
  EXPECT_EQ(G::StaticPatch(1, 3, 8.0f, false).vertexCount, 0u);
}

TEST(WaterPatchGeometry, TheFlatGridSpansOnePatchInBothLayouts) {
  const WaterPatchMesh plain = G::StaticPatch(3, 3, 8.0f, false);
  ASSERT_EQ(plain.format, 0x222u);
  ASSERT_EQ(plain.stride, 32u);
  ASSERT_EQ(plain.vertexCount, 9u);
  ASSERT_EQ(plain.vertices.size(), 9u * 32);
  EXPECT_EQ(plain.box.min, VekVector3(0, 0, 0));
  EXPECT_EQ(plain.box.max, VekVector3(8.01f, 1.0f, 8.01f));
  // Vertex i x 3 + j: point (i, j), i along x.
  struct Case {
    uint32_t vertex;
    float x, z, u, v;
  } cases[] = {{0, 0, 0, 0, 0}, {1, 0, 4, 0, 0.5f}, {3, 4, 0, 0.5f, 0}, {8, 8, 8, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertex);
    EXPECT_EQ(F32(plain, c.vertex, 0), c.x);
    EXPECT_EQ(F32(plain, c.vertex, 4), 0.0f);
    EXPECT_EQ(F32(plain, c.vertex, 8), c.z);
    EXPECT_EQ(F32(plain, c.vertex, 12), 0.0f);  // normal up
    EXPECT_EQ(F32(plain, c.vertex, 16), 1.0f);
    EXPECT_EQ(F32(plain, c.vertex, 20), 0.0f);
    EXPECT_EQ(F32(plain, c.vertex, 24), c.u);
    EXPECT_EQ(F32(plain, c.vertex, 28), c.v);
  }

  const WaterPatchMesh packed = G::StaticPatch(3, 3, 8.0f, true);
  ASSERT_EQ(packed.format, 0xD222u);
  ASSERT_EQ(packed.stride, 16u);
  ASSERT_EQ(packed.vertices.size(), 9u * 16);
  EXPECT_EQ(packed.indices, plain.indices);
  // Corner 0 at the box's minimum, the far corner 8 m of the 8.01 m box; the normal's bytes z,
  // y, x; texture coordinates x 2048 (1 gives 2048).
  EXPECT_EQ(S16(packed, 0, 0), -32767);
  EXPECT_EQ(S16(packed, 0, 2), -32767);
  const float step = 8.01f / 65535.0f;
  EXPECT_EQ(S16(packed, 8, 0), int16_t(int32_t(8.0f * (1.0f / step) - 32767.5f)));
  EXPECT_EQ(U8(packed, 4, 8), 127);
  EXPECT_EQ(U8(packed, 4, 9), 255);
  EXPECT_EQ(U8(packed, 4, 10), 127);
  EXPECT_EQ(S16(packed, 8, 12), 2048);
  EXPECT_EQ(S16(packed, 8, 14), 2048);
  EXPECT_EQ(S16(packed, 1, 14), 1024);
}

// The simulation's surface of 65 x 65 points: position x = i / 64, height fraction from a ramp,
// z = j / 64; normals tilted by i; foam = j.
struct Surface {
  std::vector<VekVector3> positions, normals;
  std::vector<uint8_t> foam;
  Surface() {
    for (int i = 0; i <= 64; ++i) {
      for (int j = 0; j <= 64; ++j) {
        positions.emplace_back(float(i) / 64.0f, float(j) / 64.0f, float(j) / 64.0f);
        normals.emplace_back(0.0f, 1.0f, float(i) / 100.0f);
        foam.push_back(uint8_t(j * 3));
      }
    }
  }
  G::OceanSurface Of() const {
    G::OceanSurface s;
    s.positions = positions.data();
    s.normals = normals.data();
    s.foam = foam.data();
    s.pointsZ = 65;
    s.metersPerPatch = 16.0f;
    s.floor = 2.0f;   // surface height + the lowest wave
    s.height = 4.0f;  // the wave range
    return s;
  }
};

TEST(WaterPatchGeometry, TheOceanGridTakesEveryStepthPoint) {
  const Surface surface;
  const WaterPatchMesh step4 = G::OceanPatch(surface.Of(), 65, 65, 4, false);
  ASSERT_EQ(step4.format, 0x2A2u);
  ASSERT_EQ(step4.stride, 36u);
  ASSERT_EQ(step4.vertexCount, 17u * 17);
  EXPECT_EQ(step4.box.min, VekVector3(0.0f, 2.0f, 0.0f));
  EXPECT_EQ(step4.box.max, VekVector3(16.001f, 6.0f, 16.001f));
  // Vertex (i, j) of the grid is source point (4 i, 4 j).
  const uint32_t v = 3 * 17 + 5;  // source (12, 20)
  EXPECT_FLOAT_EQ(F32(step4, v, 0), 16.0f * 12.0f / 64.0f);
  EXPECT_FLOAT_EQ(F32(step4, v, 4), 2.0f + (20.0f / 64.0f) * 4.0f);
  EXPECT_FLOAT_EQ(F32(step4, v, 8), 16.0f * 20.0f / 64.0f);
  EXPECT_FLOAT_EQ(F32(step4, v, 20), 0.12f);  // normal z
  EXPECT_EQ(U8(step4, v, 24), 255);
  EXPECT_EQ(U8(step4, v, 25), 255);
  EXPECT_EQ(U8(step4, v, 26), 255);
  EXPECT_EQ(U8(step4, v, 27), 60);  // foam of source row 20
  EXPECT_FLOAT_EQ(F32(step4, v, 28), 12.0f / 64.0f);
  EXPECT_FLOAT_EQ(F32(step4, v, 32), 20.0f / 64.0f);
  EXPECT_FLOAT_EQ(F32(step4, 17 * 17 - 1, 0), 16.0f);  // the last source column, 64
  EXPECT_EQ(G::OceanPatch(surface.Of(), 65, 65, 1, false).vertexCount, 65u * 65);

  // Compressed: heights 0 and 1 of the range on the box's floor and ceiling.
  const WaterPatchMesh packed = G::OceanPatch(surface.Of(), 65, 65, 4, true);
  ASSERT_EQ(packed.format, 0xD2A2u);
  ASSERT_EQ(packed.stride, 20u);
  EXPECT_EQ(S16(packed, 0, 2), -32767);       // source row 0: fraction 0
  EXPECT_EQ(S16(packed, 16, 2), 32767);       // source row 64: fraction 1
  EXPECT_EQ(U8(packed, 16, 15), 192);         // foam alpha
  EXPECT_EQ(S16(packed, 16, 18), 2048);       // v = 1
}

// --- Rings and wakes ----------------------------------------------------------------------------

G::RingShape Shape(float radius, float duration, float age, bool compressed = false, bool distortion = false) {
  G::RingShape r;
  r.box = VekBox(-100.0f, -1.0f, -100.0f, 100.0f, 20.0f, 100.0f);
  r.centre = VekVector3(10.0f, 0.0f, -5.0f);
  r.radius = radius;
  r.duration = duration;
  r.age = age;
  r.compressed = compressed;
  r.distortion = distortion;
  return r;
}

TEST(WaterPatchGeometry, RingsFadeInAndOutAndClipAtTheCentre) {
  struct Case {
    const char* name;
    float duration, age;
    int alphaByte;  // -1: nothing drawn
  } cases[] = {
      {"age 0", 3.0f, 0.0f, 0},
      {"t = 0.15", 3.0f, 0.45f, 191},  // fade 1, alpha 0.75 x 3 / 3
      {"duration 4 at fade 1", 4.0f, 0.6f, 191},  // 1.0 capped at 0.75
      {"half way", 3.0f, 1.5f, int(255.0f * ((1.0f - 0.5f) * (1.0f / 0.85f) * 0.75f))},
      {"past its duration", 3.0f, 3.1f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool compressed : {false, true}) {
      const WaterPatchMesh m = G::Ring(Shape(2.0f, c.duration, c.age, compressed));
      if (c.alphaByte < 0) {
        EXPECT_EQ(m.vertexCount, 0u);
        continue;
      }
      ASSERT_EQ(m.vertexCount, 82u);
      EXPECT_EQ(m.format, compressed ? 0x9282u : 0x282u);
      EXPECT_EQ(m.stride, compressed ? 16u : 24u);
      const uint32_t colour = compressed ? 8 : 12;
      for (uint32_t v = 0; v < 82; ++v) {
        ASSERT_EQ(U8(m, v, colour), 255);
        ASSERT_EQ(U8(m, v, colour + 3), c.alphaByte) << v;
      }
    }
  }
  // The plain layout: sample k's inner vertex at radius - 0.35, outer at + 0.35, 1 cm up.
  const WaterPatchMesh m = G::Ring(Shape(2.0f, 3.0f, 1.0f));
  EXPECT_FLOAT_EQ(F32(m, 0, 0), 10.0f + 1.65f);
  EXPECT_FLOAT_EQ(F32(m, 0, 4), 0.01f);
  EXPECT_FLOAT_EQ(F32(m, 1, 0), 10.0f + 2.35f);
  EXPECT_EQ(F32(m, 1, 16), 0.0f);  // u of sample 0
  EXPECT_EQ(F32(m, 1, 20), 0.0f);  // outer v
  EXPECT_EQ(F32(m, 0, 20), 1.0f);  // inner v
  EXPECT_EQ(F32(m, 81, 16), 10.0f);  // u of sample 40
  EXPECT_NEAR(F32(m, 80, 0), F32(m, 0, 0), 1e-4f);  // the ring closes

  // Radius 0.2 clips the inner edge at the centre: cut 0.15 / 0.7.
  const WaterPatchMesh clipped = G::Ring(Shape(0.2f, 3.0f, 1.0f));
  EXPECT_FLOAT_EQ(F32(clipped, 0, 0), 10.0f);
  EXPECT_FLOAT_EQ(F32(clipped, 0, 20), 1.0f - 0.15f / 0.7f);
  // A distortion ring of radius 0.5: inner radius 0, v = 1 - 0.5 / 1.5; its frame at sample 0.
  const WaterPatchMesh distortion = G::Ring(Shape(0.5f, 3.0f, 1.0f, false, true));
  ASSERT_EQ(distortion.format, 0x2E2u);
  ASSERT_EQ(distortion.stride, 60u);
  EXPECT_FLOAT_EQ(F32(distortion, 0, 56), 1.0f - 0.5f / 1.5f);
  EXPECT_FLOAT_EQ(F32(distortion, 1, 0), 11.0f);  // outer radius 0.5 + 0.5
  EXPECT_EQ(F32(distortion, 0, 16), 1.0f);   // normal up
  EXPECT_EQ(F32(distortion, 0, 32), 1.0f);   // tangent (0, 0, 1) at angle 0
  EXPECT_EQ(F32(distortion, 0, 36), -1.0f);  // binormal (-1, 0, 0) toward the centre
  const WaterPatchMesh packedDistortion = G::Ring(Shape(0.5f, 3.0f, 1.0f, true, true));
  EXPECT_EQ(packedDistortion.stride, 28u);
  EXPECT_EQ(U8(packedDistortion, 0, 9), 255);  // normal y
  EXPECT_EQ(U8(packedDistortion, 0, 12), 255);  // tangent z
  EXPECT_EQ(U8(packedDistortion, 0, 18), 0);    // binormal x
}

// Counts of a wake's strip and the u of its first and last pairs.
TEST(WaterPatchGeometry, WakesDrawTheirVisibleArcs) {
  // No gaps: a wake moving slowly across the surface (k = 0.2) keeps every sample.
  const WaterPatchMesh whole = G::WakeRing(Shape(2.0f, 3.0f, 1.0f), VekVector3(0.3f, 1.5f, 0.0f));
  ASSERT_EQ(whole.vertexCount, 82u);
  EXPECT_EQ(F32(whole, 0, 16), 4.75f);   // starts at sample 39
  EXPECT_EQ(F32(whole, 81, 16), 14.75f);
  // A zero velocity draws nothing.
  EXPECT_EQ(G::WakeRing(Shape(2.0f, 3.0f, 1.0f), VekVector3(0, 0, 0)).vertexCount, 0u);
  // Velocity (1.5, 0, 0): k = 1, weights 1 - (1 - d)^2: the rear half is cut off, in one run of
  // gaps that the walk starts at, so the strip has no bridge: the start, 19 visible samples
  // (d > 0: -90 to +90 degrees, not inclusive), and the first gap after them.
  const WaterPatchMesh ahead = G::WakeRing(Shape(2.0f, 3.0f, 1.0f), VekVector3(1.5f, 0.0f, 0.0f));
  ASSERT_EQ(ahead.vertexCount, 2u + 2u * 19 + 2u);
  // Every alpha is the ring's x 0.4 / 1.4 at most.
  for (uint32_t v = 0; v < ahead.vertexCount; ++v) {
    EXPECT_LE(U8(ahead, v, 15), int(255.0f * 0.75f * 0.4f / 1.4f) + 1);
  }
}

// A slow wake at its fullest (fade 1 at t = 0.15) weighs the sample along its travel by
// (2 - k) x alpha, above 1 for k = 0.2: that sample is opaque (byte 255), and the weights fall
// off from it to the rear (d = -1: 1.8 x 0.84 x alpha).
TEST(WaterPatchGeometry, ASlowWakesHeaviestSamplesAreOpaque) {
  const float alpha = 0.75f * (2.96f / 3.96f);
  for (bool distortion : {false, true}) {
    SCOPED_TRACE(distortion);
    const WaterPatchMesh m =
        G::WakeRing(Shape(2.0f, 3.0f, 0.45f, false, distortion), VekVector3(0.3f, 1.5f, 0.0f));
    ASSERT_EQ(m.vertexCount, 82u);
    const uint32_t alphaAt = distortion ? 51 : 15;
    int opaque = 0, least = 255;
    for (uint32_t v = 0; v < m.vertexCount; ++v) {
      opaque += U8(m, v, alphaAt) == 255 ? 1 : 0;
      least = std::min(least, int(U8(m, v, alphaAt)));
    }
    EXPECT_GT(opaque, 0);
    EXPECT_NEAR(least, 255.0f * 1.8f * 0.84f * alpha, 2.0f);
  }
}

TEST(WaterPatchGeometry, CompressedPositionsOutsideTheBoxAreClamped) {
  EXPECT_EQ(G::CompressPosition(-5.0f, 0.0f, 10.0f), -32767);
  EXPECT_EQ(G::CompressPosition(15.0f, 0.0f, 10.0f), 32767);
  EXPECT_EQ(G::CompressPosition(5.0f, 0.0f, 10.0f), 0);
  EXPECT_EQ(G::CompressPosition(5.0f, 3.0f, 3.0f), 0);  // an empty axis
  EXPECT_EQ(G::CompressNormal(-1.0f), 0);
  EXPECT_EQ(G::CompressNormal(0.0f), 127);
  EXPECT_EQ(G::CompressNormal(1.0f), 255);
}

}  // namespace
