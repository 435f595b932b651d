/*
 * Checks which vertex layouts a format word and a read mask produce, and how compressed vertices
 * pack their values. The same pair yields the same shared object, whose elements are compared with
 * a table of expected layouts, while the stride follows from the format word alone. Compressed
 * positions are scaled by a bounding box kept outside the vertex, so it must be set before a
 * position is written. Primitive counts are tested without the fixture, as they use no format
 * objects.
 */
#include "render/pcVuvVertexFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/pcVuvPrimitive.h"

namespace {

// Copied into a vector so that one comparison catches a missing, extra or misplaced element.
std::vector<pcVuvVertexElement> Elements(const pcVuvVertexFormat* f) {
  std::vector<pcVuvVertexElement> out;
  for (uint32_t i = 0; i < f->GetNumElements(); ++i) out.push_back(f->GetElement(i));
  return out;
}

class RenderVertexFormat : public ::testing::Test {
 protected:
  void TearDown() override { pcVuvVertexFormat::Cleanup(); }
};

}  // namespace

TEST_F(RenderVertexFormat, SharedObjectsPerPair) {
  EXPECT_EQ(pcVuvVertexFormat::Create(0, 0x7FF), nullptr);
  pcVuvVertexFormat* a = pcVuvVertexFormat::Create(0x2A2, 0x2A2);
  EXPECT_EQ(pcVuvVertexFormat::Create(0x2A2, 0x2A2), a);
  EXPECT_EQ(pcVuvVertexFormat::Create(0x2A2 | RVF_SKINNED, 0x2A2), a);  // marker only
  EXPECT_EQ(pcVuvVertexFormat::Create(0x2A2, 0x2A2 | 0x10000), a);      // above bit 10
  EXPECT_NE(pcVuvVertexFormat::Create(0x2A2, 0x22), a);
  // A mask that selects no element still yields an object, only without a declaration; the skinned
  // marker alone counts as selecting nothing.
  EXPECT_FALSE(pcVuvVertexFormat::Create(0x2A2, 0)->HasDeclaration());
  EXPECT_FALSE(pcVuvVertexFormat::Create(0x2A2, RVF_SKINNED)->HasDeclaration());
}

TEST_F(RenderVertexFormat, DeclarationTable) {
  struct Case {
    const char* what;
    uint32_t format;
    uint32_t mask;
    std::vector<pcVuvVertexElement> elements;
    // Taken from the format and not the mask: 0x2A2 stores 12 + 12 + 4 + 8 = 36 bytes, also when
    // the normal is not read.
    uint32_t stride;
  };
  const Case cases[] = {
      {"position, normal, colour, one set", 0x2A2, 0x2A2,
       {{0, 2, 0, 0}, {12, 2, 3, 0}, {24, 4, 10, 0}, {28, 1, 5, 0}}, 36},
      // The normal left out still leaves its 12 bytes.
      {"read mask leaves room", 0x2A2, 0x282, {{0, 2, 0, 0}, {24, 4, 10, 0}, {28, 1, 5, 0}}, 36},
      {"lighting colour after the colour", 0x182, 0x182, {{0, 2, 0, 0}, {12, 4, 10, 0}, {16, 4, 10, 1}}, 20},
      {"lighting colour alone", 0x182, 0x102, {{0, 2, 0, 0}, {16, 4, 10, 0}}, 20},
      // A pre-transformed position read as three floats: later elements start 16 bytes in.
      {"position kind 3 read as 2", 0x083, 0x082, {{0, 2, 0, 0}, {16, 4, 10, 0}}, 20},
      {"position kind 3 read as 3", 0x083, 0x083, {{0, 3, 9, 0}, {16, 4, 10, 0}}, 20},
      {"compressed", 0x9282, 0x282, {{0, 7, 0, 0}, {8, 4, 10, 0}, {12, 6, 5, 0}}, 16},
      {"skinned: 3 weights, read 2", 0x0E, 0x0A,
       {{0, 2, 0, 0}, {12, 0, 1, 0}, {20, 4, 2, 0}}, 24},
      {"compressed normals and tangents", 0x4062, 0x62,
       {{0, 2, 0, 0}, {12, 4, 3, 0}, {16, 4, 6, 0}, {20, 4, 7, 0}}, 24},
      {"two sets read, three stored", 0x602, 0x402, {{0, 2, 0, 0}, {12, 1, 5, 0}, {20, 1, 5, 1}}, 36},
  };
  for (const Case& c : cases) {
    const pcVuvVertexFormat* f = pcVuvVertexFormat::Create(c.format, c.mask);
    EXPECT_EQ(Elements(f), c.elements) << c.what;
    EXPECT_EQ(pcVuvVertexFormat::GetStride(c.format), c.stride) << c.what;
  }
}

TEST_F(RenderVertexFormat, CompressedValues) {
  // Each axis maps its own range onto -32767 to 32767, so the box's lowest corner gives -32767
  // three times although its coordinates differ.
  CompressedPos::SetBoundingBox(VekBox(-10, 0, 5, 10, 100, 6));
  VertexC v{};
  v.SetPos(VekVector3(-10, 0, 5));
  EXPECT_EQ(v.x, -32767);
  EXPECT_EQ(v.y, -32767);
  EXPECT_EQ(v.z, -32767);
  v.SetPos(VekVector3(10, 100, 6));
  EXPECT_EQ(v.x, 32767);
  EXPECT_EQ(v.z, 32767);
  v.SetUV(1.0f, -0.5f);
  EXPECT_EQ(v.u, 2048);
  EXPECT_EQ(v.v, -1024);
  v.SetUV(16.0f, 0.0f);
  EXPECT_EQ(v.u, -32768);  // 32768 does not fit and wraps
  // Far beyond what an int holds, or no number: 0.
  v.SetPos(VekVector3(1e12f, -1e12f, std::nanf("")));
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.y, 0);
  EXPECT_EQ(v.z, 0);
  v.SetUV(1e30f, 2047.9f);
  EXPECT_EQ(v.u, 0);
  // The product is about 4194099, which fits an int but not 16 bits; its low bits are 0xFF33, so v
  // becomes -205.
  EXPECT_EQ(v.v, int16_t(uint16_t(int32_t(2047.9f * 2048.0f))));  // low bits

  // Colours land in the device's order, as file data holds them: B, G, R, A.
  v.SetColor(VuvColor{0x11, 0x22, 0x33, 0x44});
  const uint8_t expected[4] = {0x33, 0x22, 0x11, 0x44};
  EXPECT_EQ(std::memcmp(v.color, expected, 4), 0);
}

TEST(RenderPrimitive, PrimitiveCounts) {
  struct Case {
    uint32_t type, n, count;
  };
  // Leftover vertices are dropped (type 4: 7 / 3 = 2), types 5 and 6 give n - 2 and type 3 gives n
  // - 1. Too few vertices must give 0 and not wrap below it, and so must the unknown type 9.
  const Case cases[] = {{4, 7, 2}, {5, 2, 0}, {5, 1, 0}, {6, 5, 3}, {1, 4, 4},
                        {2, 5, 2}, {3, 4, 3}, {3, 0, 0}, {9, 9, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(pcVuvPrimitive::PrimitiveCount(c.type, c.n), c.count) << c.type << " " << c.n;
  }
}
