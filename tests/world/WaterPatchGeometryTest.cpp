// The water's patch grids in both vertex layouts, byte for byte: the strip order, the flat grid
// over one patch, and the ocean grid taken every step-th point of the simulation's surface.

#include "world/WaterPatchGeometry.h"

#include <gtest/gtest.h>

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
