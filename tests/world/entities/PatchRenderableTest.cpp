// The per-pass quads of grass and leaf types, byte for byte in both vertex forms: order, corner
// positions, colours in device order, texture corners, the ground clip and the index pattern.

#include "world/entities/PatchRenderable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include "core/Thread.h"
#include "core/VekRandom.h"
#include "view/CameraManager.h"
#include "world/entities/GrassPatchClass.h"
#include "world/entities/GrassPatchRenderable.h"
#include "world/entities/LeafPatchClass.h"
#include "world/entities/LeafPatchRenderable.h"

namespace {

using Blade = GrassPatchClass::GrassParticle;

// One vertex read back from either form.
struct Vertex {
  // The three floats stand in a row because ReadFloat copies twelve bytes over them from x on; u
  // and v are filled the same way with eight. Reordering the fields would break both copies.
  float x, y, z;
  // Device order: blue, green, red, alpha.
  uint8_t color[4];
  // 0 to 1 when read from the float form, 0 to 2047 when read from the compressed one.
  float u, v;
};

// Splits the bytes into 24-byte vertices: position at 0, colour at 12, texture corner at 16. A
// trailing partial vertex is dropped by the division, so callers that index the result rely on the
// buffer being sized in whole quads.
std::vector<Vertex> ReadFloat(const std::vector<uint8_t>& bytes) {
  std::vector<Vertex> out(bytes.size() / 24);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* p = bytes.data() + 24 * i;
    std::memcpy(&out[i].x, p, 12);
    std::memcpy(out[i].color, p + 12, 4);
    std::memcpy(&out[i].u, p + 16, 8);
  }
  return out;
}

// Compressed: positions and texture corners as the stored integers.
std::vector<Vertex> ReadCompressed(const std::vector<uint8_t>& bytes) {
  // A compressed vertex takes 16 bytes: three 16-bit coordinates, two bytes that are skipped, the
  // colour at 8 and two 16-bit texture coordinates at 12.
  std::vector<Vertex> out(bytes.size() / 16);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* p = bytes.data() + 16 * i;
    int16_t pos[3];
    int16_t uv[2];
    std::memcpy(pos, p, 6);
    std::memcpy(out[i].color, p + 8, 4);
    std::memcpy(uv, p + 12, 4);
    out[i] = {float(pos[0]), float(pos[1]), float(pos[2]), {}, float(uv[0]), float(uv[1])};
    // The aggregate assignment above clears color through its empty braces, so the colour has to
    // be copied after it.
    std::memcpy(out[i].color, p + 8, 4);
  }
  return out;
}

// A fully upright blade. Its four colour channels all differ, so a swapped channel shows up: 0.2,
// 0.4, 0.6, 0.8 times 255 gives 51, 102, 153, 204, stored as 153, 102, 51, 204.
Blade Standing(const VekVector3& at, float size, float height, uint8_t variant) {
  Blade b{};
  b.mPosition = at;
  b.mSize = size;
  b.mHeight = height;
  b.mVariant = variant;
  b.mUprightness = 1.0f;
  b.mColor = VuvColorValue{0.2f, 0.4f, 0.6f, 0.8f};
  return b;
}

// Builds patch types by hand and captures what their render data writes into plain memory, so the
// vertices can be checked without drawing. A new fixture is made for each test, so the camera
// manager starts with one camera every time.
class WorldPatchQuads : public ::testing::Test {
 protected:
  WorldPatchQuads() { CameraManager::Create(1); }
  // The types the tests make are locals of the test bodies and are gone by now; what remains is
  // the state shared by the classes and the camera manager, which would otherwise carry over into
  // the next test.
  ~WorldPatchQuads() override {
    GrassPatchClass::Reset();
    LeafPatchClass::Reset();
    CameraManager::Instance().SetNumCameras(0);
    CameraManager::Create(0);
    Thread::Reset();  // the camera manager's own task too
  }
  // A grass type holding exactly these blades, with its render data.
  std::unique_ptr<GrassPatchClass> Grass(const std::vector<Blade>& blades, int patchType = 1) {
    auto type = std::make_unique<GrassPatchClass>(VekHash("quads").Get());
    type->mPatchType = patchType;
    type->mNumParticles = int32_t(blades.size());
    type->mParticles = new GrassPatchClass::GrassParticle[blades.size()];
    for (size_t i = 0; i < blades.size(); ++i) type->mParticles[i] = blades[i];
    // Comes last, when the patch type, the count and every blade are in place.
    type->CreateRenderData();
    return type;
  }
  // The count must equal the type's particle count: WriteSorted is given no buffer size, and each
  // particle takes four vertices, 64 bytes compressed or 96 as floats.
  static std::vector<uint8_t> Write(PatchRenderable& r, int count, bool compressed,
                                    const VekMatrix& camera = gMatrixIdentity) {
    // Filled with 0xEE so that a byte left unwritten does not pass for a zero, which several tests
    // expect as a real result.
    std::vector<uint8_t> bytes(size_t(count) * 4 * (compressed ? 16 : 24), 0xEE);
    r.WriteSorted(camera, compressed, bytes.data());
    return bytes;
  }
};

}  // namespace

TEST_F(WorldPatchQuads, StandingBladeInBothForms) {
  auto type = Grass({Standing(VekVector3(0, 0, 0), 1.0f, 2.0f, 1)});
  // A blade is 1.1 times its size wide, so size 1 reaches 0.55 to either side of its root.
  const float half = 1.1f * 0.5f;
  const std::vector<Vertex> flat = ReadFloat(Write(*type->mRenderData, 1, false));
  ASSERT_EQ(flat.size(), 4u);
  // A (top left) with c2, A + E with c3, B + E with c1's u, B with c0's u (layout 0, variant 1).
  const Vertex expected[4] = {{-half, 2, 0, {153, 102, 51, 204}, 1, 0},
                              {half, 2, 0, {153, 102, 51, 204}, 0, 0},
                              {half, 0, 0, {153, 102, 51, 204}, 0, 1},
                              {-half, 0, 0, {153, 102, 51, 204}, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(flat[i].x, expected[i].x);
    EXPECT_FLOAT_EQ(flat[i].y, expected[i].y);
    EXPECT_FLOAT_EQ(flat[i].z, expected[i].z);
    EXPECT_EQ(0, std::memcmp(flat[i].color, expected[i].color, 4));  // B, G, R, A
    EXPECT_EQ(flat[i].u, expected[i].u);
    EXPECT_EQ(flat[i].v, expected[i].v);
  }
  // Compressed: positions x 327.675 truncated, texture corners of the 16-bit table.
  const std::vector<Vertex> packed = ReadCompressed(Write(*type->mRenderData, 1, true));
  // 0.55 x 327.675 = 180.2 gives 180 and 2 x 327.675 = 655.35 gives 655. These are whole numbers
  // that a float holds exactly, so the checks below can compare for equality.
  const Vertex stored[4] = {{-180, 655, 0, {153, 102, 51, 204}, 2047, 0},
                            {180, 655, 0, {153, 102, 51, 204}, 0, 0},
                            {180, 0, 0, {153, 102, 51, 204}, 0, 2047},
                            {-180, 0, 0, {153, 102, 51, 204}, 2047, 2047}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(packed[i].x, stored[i].x);
    EXPECT_EQ(packed[i].y, stored[i].y);
    EXPECT_EQ(packed[i].z, stored[i].z);
    EXPECT_EQ(0, std::memcmp(packed[i].color, stored[i].color, 4));
    EXPECT_EQ(packed[i].u, stored[i].u);
    EXPECT_EQ(packed[i].v, stored[i].v);
  }
}

TEST_F(WorldPatchQuads, QuadsRunFarToNear) {
  // Heights tell the blades apart; the camera looks along -Z from the origin.
  auto type = Grass({Standing(VekVector3(0, 0, -1), 1, 1, 0), Standing(VekVector3(0, 0, -5), 1, 5, 0),
                     Standing(VekVector3(0, 0, -3), 1, 3, 0)});
  // The blades are given with heights 1, 5, 3, so neither the input order nor its reverse gives
  // the expected 5, 3, 1. Vertices 0, 4 and 8 are the top left corners of the three quads, and
  // with roots at height 0 their y is the blade's height: 5, 3, 1 as floats, 1638, 983, 327
  // compressed.
  for (bool compressed : {false, true}) {
    const std::vector<uint8_t> bytes = Write(*type->mRenderData, 3, compressed);
    const std::vector<Vertex> v = compressed ? ReadCompressed(bytes) : ReadFloat(bytes);
    const float s = compressed ? 327.675f : 1.0f;
    EXPECT_EQ(v[0].y, compressed ? float(int(5 * s)) : 5.0f);
    EXPECT_EQ(v[4].y, compressed ? float(int(3 * s)) : 3.0f);
    EXPECT_EQ(v[8].y, compressed ? float(int(1 * s)) : 1.0f);
  }
}

TEST_F(WorldPatchQuads, BladeRootedBelowTheGroundIsClipped) {
  auto type = Grass({Standing(VekVector3(0, -0.2f, 0), 1.0f, 2.0f, 0)});
  const std::vector<Vertex> flat = ReadFloat(Write(*type->mRenderData, 1, false));
  // The bottom edge rises 20 % of the way to the top edge, and its v with it.
  EXPECT_FLOAT_EQ(flat[3].y, -0.2f + 0.2f * 2.0f);
  // Both bottom corners move from -0.2 to 0.2, above zero rather than onto it, and v goes from 1
  // to 0.8. The top edge keeps its place at -0.2 + 2 = 1.8.
  EXPECT_FLOAT_EQ(flat[2].y, -0.2f + 0.2f * 2.0f);
  EXPECT_FLOAT_EQ(flat[3].v, 0.8f);
  EXPECT_FLOAT_EQ(flat[0].y, 1.8f);
  const std::vector<Vertex> packed = ReadCompressed(Write(*type->mRenderData, 1, true));
  EXPECT_EQ(packed[3].v, 1637);  // 2047 + 0.2 x (0 - 2047), truncated
  EXPECT_EQ(packed[2].v, 1637);
  EXPECT_EQ(packed[0].v, 0);
}

TEST_F(WorldPatchQuads, BladesTenApartShareASide) {
  std::vector<Blade> blades;
  for (int i = 0; i < 14; ++i) blades.push_back(Standing(VekVector3(0, 0, -1.0f - float(i)), 1, 1, 0));
  auto type = Grass(blades);
  // A turned camera gives the ten sides different lengths along X and Z.
  VekMatrix camera;
  camera.SetRotateY(0.4f);
  const std::vector<Vertex> v = ReadFloat(Write(*type->mRenderData, 14, false, camera));
  // Returns the vector along a blade's top edge, from the quad's first corner to its second. The
  // blades are equal in size, so two of these vectors differ only by the direction the blade was
  // given.
  auto side = [&](int blade) {
    // Written far to near: blade i is quad 13 - i along this camera's depth order.
    const float depth = -DotProduct(blades[size_t(blade)].mPosition, camera.GetZAxis());
    // The number of blades lying deeper than this one is its quad's index, since deeper ones are
    // written first. Blade 13 has none behind it and is quad 0; blade 3 has ten and is quad 10.
    int quad = 0;
    for (const Blade& b : blades) quad += -DotProduct(b.mPosition, camera.GetZAxis()) > depth;
    const Vertex& a = v[size_t(4 * quad)];
    const Vertex& ae = v[size_t(4 * quad + 1)];
    return VekVector3(ae.x - a.x, ae.y - a.y, ae.z - a.z);
  };
  const VekVector3 s3 = side(3);
  const VekVector3 s13 = side(13);
  const VekVector3 s4 = side(4);
  // Blades 3 and 13 are ten apart and must match up to the rounding left by subtracting corner
  // positions; the neighbouring blade 4 must clearly differ, or one side shared by all would pass
  // too.
  EXPECT_NEAR(s3.x, s13.x, 1e-5f);
  EXPECT_NEAR(s3.z, s13.z, 1e-5f);
  EXPECT_GT(std::fabs(s3.x - s4.x) + std::fabs(s3.z - s4.z), 1e-3f);
}

TEST_F(WorldPatchQuads, LayoutsByPatchType) {
  struct Case {
    int patchType;
    int layout;
  };
  for (const Case c : {Case{4, 1}, Case{6, 2}, Case{5, 0}, Case{7, 0}, Case{1, 0}}) {
    auto type = std::make_unique<GrassPatchClass>(VekHash("layout").Get());
    // Goes through the properties and Init instead of the Grass helper, so the class makes its own
    // particles and picks their variants, which the bent blade check below depends on.
    type->SetProperty(GrassPatchClass::kPatchType, std::to_string(c.patchType).c_str());
    type->SetProperty(GrassPatchClass::kOuterRadius, "2");
    type->SetProperty(GrassPatchClass::kParticleCount, "20");
    type->Init();
    SCOPED_TRACE(c.patchType);
    EXPECT_EQ(type->mRenderData->GetLayout(), c.layout);
    if (c.patchType == 5 || c.patchType == 7) {
      // Bent variants 4 and 5 of layout 0 have every coordinate 0.
      for (bool compressed : {false, true}) {
        const std::vector<uint8_t> bytes = Write(*type->mRenderData, 20, compressed);
        const std::vector<Vertex> v = compressed ? ReadCompressed(bytes) : ReadFloat(bytes);
        // Quads are sorted by depth while mParticles is not, so quad q need not belong to particle
        // q. Only the totals are compared: quads with all four corners at 0 against particles with
        // a variant above 3.
        int zeroQuads = 0;
        int bent = 0;
        for (int q = 0; q < 20; ++q) {
          bool zero = true;
          for (int k = 0; k < 4; ++k) zero &= v[size_t(4 * q + k)].u == 0 && v[size_t(4 * q + k)].v == 0;
          zeroQuads += zero;
          bent += type->mParticles[q].mVariant > 3;
        }
        // Without at least one bent blade the equality below could hold as 0 == 0 and prove
        // nothing.
        EXPECT_GT(bent, 0);
        EXPECT_EQ(zeroQuads, bent);
      }
    }
    GrassPatchClass::Reset();
  }
}

TEST_F(WorldPatchQuads, QuadIndices) {
  uint16_t up[12];
  uint16_t down[12];
  PatchRenderable::WriteQuadIndices(up, 2, false);
  PatchRenderable::WriteQuadIndices(down, 2, true);
  // Each quad k uses its vertices 4k to 4k + 3 as two triangles, 0 1 2 and 0 2 3. The descending
  // form reverses the order of the quads only; the corners within a quad keep theirs, so the
  // winding stays the same.
  const uint16_t ascending[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  const uint16_t descending[12] = {4, 5, 6, 4, 6, 7, 0, 1, 2, 0, 2, 3};
  EXPECT_EQ(0, std::memcmp(up, ascending, sizeof up));
  EXPECT_EQ(0, std::memcmp(down, descending, sizeof down));
}

TEST_F(WorldPatchQuads, LeafQuadFacesTheCameraAndIsPulledTowardIt) {
  auto type = std::make_unique<LeafPatchClass>(VekHash("leafquad").Get());
  type->mPatchType = 1;
  type->mNumParticles = 1;
  type->mParticles = new LeafPatchClass::LeafParticle[1];
  type->mParticles[0] = LeafPatchClass::LeafParticle{VekVector3(0, 0, 0), 0.0f, 2.0f, 0.0f, 0,
                                                     VuvColorValue{1.0f, 0.5f, 0.0f, 1.0f}};
  type->CreateRenderData();
  std::vector<uint8_t> bytes(4 * 24);
  type->mRenderData->WriteSorted(gMatrixIdentity, false, bytes.data());
  const std::vector<Vertex> v = ReadFloat(bytes);
  // A leaf of size 2 reaches 1 to each side of its centre. The camera looks along -Z, so the pull
  // toward it is +0.1 in z. Green 0.5 x 255 = 127.5 is truncated to 127.
  const Vertex expected[4] = {{-1, 1, 0.1f, {0, 127, 255, 255}, 0, 0},
                              {1, 1, 0.1f, {0, 127, 255, 255}, 1, 0},
                              {1, -1, 0.1f, {0, 127, 255, 255}, 1, 1},
                              {-1, -1, 0.1f, {0, 127, 255, 255}, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(v[i].x, expected[i].x);
    EXPECT_FLOAT_EQ(v[i].y, expected[i].y);
    EXPECT_FLOAT_EQ(v[i].z, expected[i].z);
    EXPECT_EQ(0, std::memcmp(v[i].color, expected[i].color, 4));
    EXPECT_EQ(v[i].u, expected[i].u);
    EXPECT_EQ(v[i].v, expected[i].v);
  }
}

// Class data that makes a colour or a compressed coordinate beyond what an int holds (a
// brightness or an alpha of 1e30, an area of a million kilometres, blades rooted 1e30 below the
// ground) writes 0 there, in both forms, without an undefined conversion on the way.
TEST_F(WorldPatchQuads, ValuesBeyondAnIntWriteZero) {
  // A fixed state makes the global generator's draws the same on every run. The position checks
  // need that: a compressed coordinate leaves the int range only beyond about 6.55 million (2^31 /
  // 327.675), and a draw close to the centre would stay inside it.
  VekRandom::_Global.SetState(0x5eed);
  auto grass = std::make_unique<GrassPatchClass>(VekHash("outsized_grass").Get());
  auto leaves = std::make_unique<LeafPatchClass>(VekHash("outsized_leaves").Get());
  const std::pair<uint32_t, const char*> grassProps[] = {
      {GrassPatchClass::kParticleCount, "6"},    {GrassPatchClass::kPatchType, "1"},
      {GrassPatchClass::kArea, "1e12 1e12"},     {GrassPatchClass::kGroundOffset, "-1e30"},
      {GrassPatchClass::kMinBrightness, "1e30"}, {GrassPatchClass::kMaxBrightness, "1e30"},
      {GrassPatchClass::kAlpha, "1e30"}};
  for (const auto& [key, text] : grassProps) grass->SetProperty(key, text);
  const std::pair<uint32_t, const char*> leafProps[] = {
      {LeafPatchClass::kParticleCount, "6"},    {LeafPatchClass::kArea, "1e12 1e12 1e12"},
      {LeafPatchClass::kMinBrightness, "1e30"}, {LeafPatchClass::kMaxBrightness, "1e30"},
      {LeafPatchClass::kAlpha, "1e30"}};
  for (const auto& [key, text] : leafProps) leaves->SetProperty(key, text);
  grass->Init();
  leaves->Init();
  // Checked before anything is written, because Write sizes its buffer for six particles and a
  // larger count would run past its end.
  ASSERT_EQ(grass->mNumParticles, 6);
  ASSERT_EQ(leaves->mNumParticles, 6);
  PatchRenderable* renderables[] = {grass->mRenderData, leaves->mRenderData};
  for (PatchRenderable* r : renderables) {
    ASSERT_NE(r, nullptr);
    for (bool compressed : {false, true}) {
      SCOPED_TRACE(compressed ? "compressed" : "float");
      const std::vector<uint8_t> bytes = Write(*r, 6, compressed);
      const std::vector<Vertex> v = compressed ? ReadCompressed(bytes) : ReadFloat(bytes);
      ASSERT_EQ(v.size(), 24u);
      for (const Vertex& vertex : v) {
        const uint8_t black[4] = {0, 0, 0, 0};
        EXPECT_EQ(0, std::memcmp(vertex.color, black, 4));
        // Positions are checked in the compressed form only; the float form stores them without
        // converting to an integer. The colours are bytes in both forms, so they must be 0 in
        // both, alpha included.
        if (compressed) {
          EXPECT_EQ(VekVector3(vertex.x, vertex.y, vertex.z), VekVector3(0, 0, 0));
        }
      }
    }
  }
}
