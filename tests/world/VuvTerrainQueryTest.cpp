// The terrain's ground queries against heightfields whose answers the tests know: planes, a single
// raised point, a hill; holes in both modes, the baked light, and segment hits.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "collision/CollisionManager.h"
#include "collision/TreeGridStack.h"
#include "support/TerrainFile.h"
#include "world/VuvTerrain.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A 32 x 32 grid at 1 m: column i at x = i - 16, row j at z = j - 15.
TerrainSource Grid32() {
  TerrainSource s;
  s.pointsPerDimension = 32;
  s.blockPoints = 4;
  s.patchPoints = 8;
  return s;
}
float X(int i) { return float(i) - 16.0f; }
float Z(int j) { return float(j) - 15.0f; }

bool VuvTerrainQuerySame(const VekVector3& a, const VekVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The hill of the ray and collision tests: 16 m high around (0, 0), on a plain at 0.
float Hill(float x, float z) { return 16.0f * std::exp(-(x * x + z * z) / 200.0f); }

TEST(WorldTerrainQuery, APlaneInWholeUnitsIsExactEverywhere) {
  TerrainSource s = Grid32();
  // 0.5 m per metre along x, -0.25 m along z: whole sixteenths at every grid point.
  s.height = [](float x, float z) { return 0.5f * x - 0.25f * z + 3.0f; };
  LoadedTerrain terrain(s);
  const VekVector3 up = Normalize(VekVector3(-0.5f, 1.0f, 0.25f));
  const float points[][2] = {{0.0f, 0.0f},   {0.25f, 0.5f},  {0.75f, 0.25f}, {-3.5f, 7.125f},
                             {5.5f, -2.5f},  {10.0f, 10.0f}, {-12.375f, 1.0f}, {3.0f, 0.5f}};
  for (const auto& p : points) {
    SCOPED_TRACE(::testing::Message() << p[0] << ", " << p[1]);
    EXPECT_EQ(VuvTerrain::GetInterpolatedHeight(p[0], p[1]), s.height(p[0], p[1]));
    EXPECT_TRUE(VuvTerrainQuerySame(VuvTerrain::GetInterpolatedNormal(p[0], p[1]), up));
  }
}

// One grid point raised by H: heights are H times the point's barycentric weight in the
// triangle of the cell's row kind, and the triangle's slope tells which triangle was taken.
TEST(WorldTerrainQuery, ARaisedPointGivesTheTrianglesWeights) {
  constexpr float kH = 4.0f;
  struct Case {
    const char* name;
    int row;           // the cell row j (parity picks the diagonal)
    int di, dj;        // the raised corner relative to the cell (4, j)
    float tx, tz;      // place in the cell
    float height;      // expected
    bool flat;         // the chosen triangle does not hold the raised corner
  };
  const Case cases[] = {
      {"even row, lower triangle", 10, 0, 0, 0.75f, 0.25f, 0.25f * kH, false},
      {"even row, upper triangle", 10, 0, 0, 0.25f, 0.75f, 0.25f * kH, false},
      {"even row, far corner", 10, 1, 1, 0.5f, 0.25f, 0.25f * kH, false},
      {"even row, tie takes the triangle holding (i+1, j)", 10, 1, 0, 0.5f, 0.5f, 0.0f, false},
      {"even row, above the diagonal misses (i+1, j)", 10, 1, 0, 0.25f, 0.5f, 0.0f, true},
      {"odd row, lower triangle", 11, 0, 0, 0.25f, 0.25f, 0.5f * kH, false},
      {"odd row, upper triangle misses (i, j)", 11, 0, 0, 0.75f, 0.5f, 0.0f, true},
      {"odd row, tie takes the triangle holding (i+1, j+1)", 11, 1, 1, 0.5f, 0.5f, 0.0f, false},
      {"odd row, (i, j) side of the tie misses (i+1, j+1)", 11, 1, 1, 0.25f, 0.5f, 0.0f, true},
      {"odd row, far corner", 11, 1, 1, 0.75f, 0.5f, 0.25f * kH, false},
      {"even row, on the grid point", 10, 0, 0, 0.0f, 0.0f, kH, false},
      {"odd row, on the grid point", 11, 0, 0, 0.0f, 0.0f, kH, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static int sRaisedI, sRaisedJ;
    sRaisedI = 4 + c.di;
    sRaisedJ = c.row + c.dj;
    TerrainSource s = Grid32();
    s.height = [](float x, float z) { return x == X(sRaisedI) && z == Z(sRaisedJ) ? kH : 0.0f; };
    LoadedTerrain terrain(s);
    const float x = X(4) + c.tx, z = Z(c.row) + c.tz;
    EXPECT_EQ(VuvTerrain::GetInterpolatedHeight(x, z), c.height);
    EXPECT_EQ(VuvTerrainQuerySame(VuvTerrain::GetInterpolatedNormal(x, z), gVectorUnitY), c.flat);
    // The raised point's own value on both row kinds.
    EXPECT_EQ(VuvTerrain::GetInterpolatedHeight(X(sRaisedI), Z(sRaisedJ)), kH);
  }
}

// Off the grid the edge's values hold: the last column beyond +X, the first for NaN and beyond -X.
TEST(WorldTerrainQuery, PointsOffTheGridTakeTheNearestEdge) {
  TerrainSource s = Grid32();
  s.height = [](float x, float) { return x + 16.0f; };  // the column index, in metres
  LoadedTerrain terrain(s);
  struct Case {
    float x, z, height;
  };
  const Case cases[] = {
      {1000.0f, 0.0f, 31.0f}, {X(31), 0.0f, 31.0f}, {kInf, 0.0f, 31.0f}, {-1000.0f, 0.0f, 0.0f},
      {kNaN, 0.0f, 0.0f},     {-kInf, 3.0f, 0.0f},  {2.5f, kNaN, 18.5f},  {2.5f, 1.0e9f, 18.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.z);
    EXPECT_EQ(VuvTerrain::GetInterpolatedHeight(c.x, c.z), c.height);
    const VekVector3 n = VuvTerrain::GetInterpolatedNormal(c.x, c.z);
    EXPECT_TRUE(std::isfinite(n.x) && n.y > 0.0f);
  }
}

TEST(WorldTerrainQuery, TerrainOffOrAbsentAnswersNoGround) {
  for (bool loaded : {true, false}) {
    SCOPED_TRACE(loaded ? "switched off" : "no terrain");
    LoadedTerrain terrain;
    TerrainSource s = Grid32();
    s.height = [](float x, float) { return x; };
    if (loaded) {
      LoadTerrain(s);
      VuvTerrain::_bEnable = false;
    }
    EXPECT_EQ(VuvTerrain::GetInterpolatedHeight(1.0f, 2.0f), -1000.0f);
    EXPECT_TRUE(VuvTerrainQuerySame(VuvTerrain::GetInterpolatedNormal(1.0f, 2.0f), gVectorUnitY));
    EXPECT_EQ(VuvTerrain::GetHoleHeight(1.0f, 2.0f), -1000.0f);
    EXPECT_EQ(VuvTerrain::RayHit(VekVector3(0, 10, 0), VekVector3(0, -2000, 0), 0.1f, 3.0f), 1.0f);
    EXPECT_EQ(VuvTerrain::RayHit(VekVector3(-5, 10, 0), VekVector3(5, -2000, 0), 0.1f, 3.0f), 1.0f);
    EXPECT_FALSE(VuvTerrain::PointInHole(VekVector3(1.0f, 0.0f, 2.0f)));
  }
}

// Holes: listed (up to ten) and filed in the collision grid (more) answer alike.
class WorldTerrainHoles : public ::testing::Test {
 protected:
  void SetUp() override {
    TreeGridStack::SizePool();
    ASSERT_TRUE(CollisionManager::Create(VekVector3(-64, 0, -64), VekVector3(64, 0, 64)));
  }
  void TearDown() override { CollisionManager::Destroy(); }

  // The holes of the table below, and far-away ones up to count.
  static TerrainSource WithHoles(size_t count) {
    TerrainSource s;
    s.pointsPerDimension = 64;
    s.height = [](float, float) { return 2.0f; };
    s.holes.push_back(TerrainHoleSource::Box(0.0f, 0.0f, 4.0f, 4.0f, 2.0f));
    // A triangle: x >= -10, z >= 5, x + z <= 0.
    TerrainHoleSource tri;
    tri.centre = VekVector3(-7.0f, 2.0f, 7.0f);
    tri.radius = 6.0f;
    const float r = 0.70710678f;
    tri.planes = {VekVector4(-1, 0, 0, -10.0f), VekVector4(0, 0, -1, 5.0f), VekVector4(r, 0, r, 0.0f)};
    s.holes.push_back(tri);
    while (s.holes.size() < count) {
      const float x = -30.0f + 2.0f * float(s.holes.size());
      s.holes.push_back(TerrainHoleSource::Box(x, -28.0f, x + 1.0f, -27.0f, 2.0f));
    }
    return s;
  }
};

TEST_F(WorldTerrainHoles, ListAndGridModesAgree) {
  struct Case {
    VekVector3 point;
    float radius;  // sphere query radius
    bool pointIn, sphereIn;
  };
  const Case cases[] = {
      {{2.0f, 2.0f, 2.0f}, 0.5f, true, true},
      {{3.9f, 2.0f, 0.1f}, 0.1f, true, true},
      {{4.5f, 2.0f, 2.0f}, 0.25f, false, false},  // beside the box
      {{4.5f, 2.0f, 2.0f}, 0.75f, false, true},   // reaches into it
      {{-8.0f, 2.0f, 6.0f}, 0.1f, true, true},    // in the triangle
      {{-4.0f, 2.0f, 6.0f}, 0.5f, false, false},  // beyond its slanted side
      {{-4.0f, 2.0f, 6.0f}, 2.0f, false, true},
      {{10.0f, 2.0f, 10.0f}, 1.0f, false, false},
  };
  for (size_t count : {size_t(10), size_t(11)}) {
    SCOPED_TRACE(count > 10 ? "grid" : "list");
    LoadedTerrain terrain(WithHoles(count));
    ASSERT_EQ(VuvTerrain::_bTreeHoles, count > 10);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.point.x << ", " << c.point.z << " r " << c.radius);
      EXPECT_EQ(VuvTerrain::PointInHole(c.point), c.pointIn);
      EXPECT_EQ(VuvTerrain::SphereIntersectHole(c.point, c.radius), c.sphereIn);
      EXPECT_EQ(VuvTerrain::GetHoleHeight(c.point.x, c.point.z), c.pointIn ? -300.0f : 2.0f);
    }
  }
}

// A repeated point is answered from the one-entry cache; a new read clears it.
TEST_F(WorldTerrainHoles, ARepeatedPointIsAnsweredFromTheCache) {
  LoadedTerrain terrain(WithHoles(2));
  const VekVector3 p(2.0f, 2.0f, 2.0f);
  ASSERT_TRUE(VuvTerrain::PointInHole(p));
  VuvTerrain::_HoleList[0]->mPlanes[0].w = 100.0f;  // the box now starts at x = 100
  EXPECT_TRUE(VuvTerrain::PointInHole(p));
  EXPECT_FALSE(VuvTerrain::PointInHole(VekVector3(2.0f, 2.0f, 2.5f)));
  EXPECT_FALSE(VuvTerrain::PointInHole(p));

  ASSERT_TRUE(VuvTerrain::PointInHole(VekVector3(-8.0f, 2.0f, 6.0f)));
  TerrainSource plain = WithHoles(0);
  plain.holes.clear();
  LoadTerrain(plain);
  EXPECT_FALSE(VuvTerrain::PointInHole(VekVector3(-8.0f, 2.0f, 6.0f)));
}

// One hole over the whole level: only points on the grid are in it.
TEST_F(WorldTerrainHoles, PointsOffTheGridAreInNoHole) {
  TerrainSource s;
  s.pointsPerDimension = 64;
  TerrainHoleSource everything;
  everything.radius = 1.0e6f;  // no planes: the sphere is the hole
  s.holes.push_back(everything);
  LoadedTerrain terrain(s);
  struct Case {
    float x, z;
    bool in;
  };
  const Case cases[] = {
      {0.0f, 0.0f, true},    {-32.0f, -31.0f, true}, {31.5f, 32.5f, true}, {-32.5f, 0.0f, false},
      {0.0f, -31.5f, false}, {32.0f, 0.0f, false},   {40.0f, -20.0f, false}, {0.0f, 33.0f, false},
      {kNaN, 0.0f, false},   {0.0f, kNaN, false},    {kInf, 0.0f, false},  {0.0f, -kInf, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.z);
    EXPECT_EQ(VuvTerrain::PointInHole(VekVector3(c.x, 0.0f, c.z)), c.in);
  }
}

// A height block's hole mask names the quadrants (x half in bit 0, z half in bit 1) that may
// hold a hole: a hole over the whole block counts only in the quadrants of the mask. The block
// of grid points 8..15 along both axes (8-point blocks of a 64-point grid at 1 m) is block 9.
TEST_F(WorldTerrainHoles, OnlyTheQuadrantsOfTheBlocksMaskHoldItsHoles) {
  TerrainSource s;
  s.pointsPerDimension = 64;
  TerrainHoleSource everything;
  everything.radius = 1.0e6f;
  s.holes.push_back(everything);
  LoadedTerrain terrain(s);
  ASSERT_EQ(VuvTerrain::_iHeightPatchPointsPerDimension, 8);
  // A point in the middle of quadrant q's cell: grid columns 9 and 13, rows 9 and 13.
  const auto point = [](int q) {
    const int gx = (q & 1) ? 13 : 9, gz = (q & 2) ? 13 : 9;
    return VekVector3(float(gx) - 32.0f + 0.5f, 0.0f, float(gz) - 31.0f + 0.5f);
  };
  for (int mask = 0; mask < 4; ++mask) {
    VuvTerrain::_pHeightExpand[9].holeMask = uint8_t(1u << mask);
    for (int q = 0; q < 4; ++q) {
      SCOPED_TRACE(::testing::Message() << "mask quadrant " << mask << ", point in quadrant " << q);
      EXPECT_FALSE(VuvTerrain::PointInHole(VekVector3(500.0f, 0.0f, 500.0f)));  // clears the cache
      EXPECT_EQ(VuvTerrain::PointInHole(point(q)), q == mask);
    }
  }
}

// The light map: bilinear between grid values, the edge values off the grid, 0 where a short
// light map has none.
TEST(WorldTerrainQuery, LightIsBilinearAndClampedToTheGrid) {
  TerrainSource s = Grid32();
  s.light.assign(32 * 32, 0);
  auto at = [&](int i, int j) -> uint8_t& { return s.light[size_t(i) * 32 + size_t(j)]; };
  at(4, 10) = 255;
  at(5, 10) = 51;
  at(4, 11) = 102;
  at(5, 11) = 153;
  for (int j = 0; j < 32; ++j) at(31, j) = 204;
  LoadedTerrain terrain(s);
  struct Case {
    float x, z, light;
  };
  const float l00 = 1.0f, l10 = 0.2f, l01 = 0.4f, l11 = 0.6f;
  const Case cases[] = {
      {X(4), Z(10), l00},
      {X(5), Z(11), l11},
      {X(4) + 0.5f, Z(10), (l00 + l10) * 0.5f},
      {X(4) + 0.25f, Z(10) + 0.5f,
       (l00 + 0.5f * (l01 - l00)) + 0.25f * ((l10 + 0.5f * (l11 - l10)) - (l00 + 0.5f * (l01 - l00)))},
      {1000.0f, 0.0f, 0.8f},
      {X(31) + 0.5f, Z(3), 0.8f},
      {-1000.0f, -1000.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.z);
    EXPECT_NEAR(VuvTerrain::GetInterpolatedLight(c.x, c.z), c.light, 1e-6f);
  }
  for (float x : {kNaN, kInf, -kInf}) {
    const float light = VuvTerrain::GetInterpolatedLight(x, x);
    EXPECT_TRUE(light >= 0.0f && light <= 1.0f);
  }
  // A light map of half the grid: the missing half reads 0.
  s.light.resize(32 * 16);
  LoadTerrain(s);
  EXPECT_NEAR(VuvTerrain::GetInterpolatedLight(X(4), Z(10)), 1.0f, 1e-6f);
  EXPECT_EQ(VuvTerrain::GetInterpolatedLight(X(31), Z(10)), 0.0f);
}

TEST(WorldTerrainQuery, HillHeightsLieWithinHalfAStep) {
  TerrainSource s;
  s.pointsPerDimension = 128;
  s.height = Hill;
  LoadedTerrain terrain(s);
  for (int j = 0; j < 128; ++j) {
    for (int i = 0; i < 128; ++i) {
      const int block = (i >> 3) + ((j >> 3) << 4);
      const float half = std::ldexp(s.heightScale, VuvTerrain::_pHeightExpand[size_t(block)].shift) * 0.5f;
      ASSERT_LE(std::fabs(VuvTerrain::GridHeight(i, j) - Hill(TerrainGridX(s, i), TerrainGridZ(s, j))),
                half);
    }
  }
}

TEST(WorldTerrainQuery, VerticalRays) {
  TerrainSource s = Grid32();
  s.height = [](float, float) { return 4.0f; };
  s.holes.push_back(TerrainHoleSource::Box(5.0f, 5.0f, 7.0f, 7.0f, 4.0f));
  LoadedTerrain terrain(s);
  struct Case {
    const char* name;
    VekVector3 from, to;
    float t;
  };
  const Case cases[] = {
      {"down from 10 to 0 over ground at 4", {1, 10, 1}, {1, 0, 1}, 0.6f},
      {"pointing up", {1, 5, 1}, {1, 10, 1}, 1.0f},
      {"starting under the ground", {1, 3, 1}, {1, -10, 1}, 1.0f},
      {"ending above the ground", {1, 10, 1}, {1, 5, 1}, 1.0f},
      {"over a hole", {6, 10, 6}, {6, 0, 6}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(VuvTerrain::RayHit(c.from, c.to, 0.1f, 3.0f), c.t);
  }
}

// The crossing of a straight segment with the ground, found by the test itself: fine steps to the
// first point under the ground, then halving between the last point above and it.
float Crossing(const VekVector3& from, const VekVector3& to) {
  auto under = [&](double t) {
    const VekVector3 p = from + (to - from) * float(t);
    return p.y < VuvTerrain::GetInterpolatedHeight(p.x, p.z);
  };
  double a = 0.0;
  double b = -1.0;
  for (int k = 1; k <= 100000; ++k) {
    if (under(k / 100000.0)) {
      b = k / 100000.0;
      break;
    }
    a = k / 100000.0;
  }
  if (b < 0.0) return 1.0f;
  for (int k = 0; k < 40; ++k) (under((a + b) / 2) ? b : a) = (a + b) / 2;
  return float(a);
}

TEST(WorldTerrainQuery, ObliqueRaysHitTheHillWithinTheTolerance) {
  TerrainSource s;
  s.pointsPerDimension = 128;
  s.height = Hill;
  s.holes.push_back(TerrainHoleSource::Box(20.0f, -5.0f, 30.0f, 5.0f, 0.0f));
  LoadedTerrain terrain(s);
  struct Case {
    const char* name;
    VekVector3 from, to;
    bool hits;
  };
  const Case cases[] = {
      {"down the slope", {-50, 20, 3}, {10, 0, 3}, true},
      {"low over the plain into the hill", {-60, 2, -1}, {0, 2, -1}, true},
      {"steep, short pieces", {5, 30, 5}, {6, -5, 4}, true},
      {"clearing the top", {-60, 18, 0}, {60, 17, 0}, false},
      {"crossing only inside a hole", {25, 5, 0}, {26, -5, 1}, false},
      {"starting under the ground", {-2, 10, 0}, {40, 20, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float t = VuvTerrain::RayHit(c.from, c.to, 0.05f, 3.0f);
    if (!c.hits) {
      EXPECT_EQ(t, 1.0f);
      continue;
    }
    ASSERT_LT(t, 1.0f);
    // On the ground within the tolerance, and beside the crossing.
    const VekVector3 hit = c.from + (c.to - c.from) * t;
    EXPECT_LE(std::fabs(hit.y - VuvTerrain::GetInterpolatedHeight(hit.x, hit.z)), 0.05f + 1e-4f);
    const float length = Length(c.to - c.from);
    EXPECT_NEAR(t * length, Crossing(c.from, c.to) * length, 0.2f);
  }
}

// Bad tolerances and steps still end.
TEST(WorldTerrainQuery, RaysEndWhateverTheirToleranceAndStep) {
  TerrainSource s = Grid32();
  s.height = [](float x, float) { return 0.25f * x; };
  LoadedTerrain terrain(s);
  const VekVector3 from(-10.0f, 5.0f, 0.0f), to(10.0f, -5.0f, 0.0f);
  for (float tolerance : {0.0f, -1.0f, kNaN}) {
    for (float step : {0.0f, -3.0f, kNaN, 3.0f}) {
      const float t = VuvTerrain::RayHit(from, to, tolerance, step);
      EXPECT_TRUE(t >= 0.0f && t <= 1.0f) << tolerance << " " << step;
    }
  }
}

}  // namespace
