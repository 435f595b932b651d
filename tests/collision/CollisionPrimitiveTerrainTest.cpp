// Primitives against the terrain, over small written terrains.

#include <gtest/gtest.h>

#include <cmath>

#include "CollisionTestSupport.h"
#include "collision/CollisionPrimitive.h"
#include "support/TerrainFile.h"

namespace {

using collision_test::At;
using collision_test::LyingAlongX;
using collision_test::VectorNear;

// Level ground at height 0 with a terrain hole over 10 <= x <= 12, on a 64 m grid at 1 m.
TerrainSource Flat() {
  TerrainSource s;
  s.holes.push_back(TerrainHoleSource::Box(10.0f, -30.0f, 12.0f, 30.0f));
  return s;
}

// A slope rising 0.5 per unit of x.
TerrainSource Slope() {
  TerrainSource s;
  s.height = [](float x, float) { return 0.5f * x; };
  return s;
}
VekVector3 SlopeNormal() { return Normalize(VekVector3(-0.5f, 1.0f, 0.0f)); }

class CollisionPrimitiveTerrain : public ::testing::Test {
 protected:
  void SetUp() override { LoadTerrain(Flat()); }

  LoadedTerrain mTerrain;  // ends the terrain after each test
};

TEST_F(CollisionPrimitiveTerrain, SphereDepthAndReach) {
  CollisionPrimitive sphere;
  sphere.SetSphere(1.0f);
  struct Case {
    float y;
    bool contact;
    float depth;
  };
  // 0.5 up: 0.5 deep. 2.5 up: above the ground. 1.5 down: 2.5 deep, beyond twice the reach.
  const Case cases[] = {{0.5f, true, 0.5f}, {2.5f, false, 0.0f}, {-1.5f, false, 0.0f},
                        {-1.0f, true, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    VekVector3 n, p;
    float depth = 0.0f;
    ASSERT_EQ(sphere.CollideTerrain(At(3.0f, c.y, 4.0f), n, depth, p), c.contact);
    if (!c.contact) continue;
    EXPECT_TRUE(VectorNear(n, gVectorUnitY));
    EXPECT_NEAR(depth, c.depth, 1e-6f);
    EXPECT_TRUE(VectorNear(p, {3.0f, c.y - 1.0f, 4.0f}));
  }
}

TEST_F(CollisionPrimitiveTerrain, NoContactOverATerrainHole) {
  CollisionPrimitive sphere;
  sphere.SetSphere(1.0f);
  CollisionPrimitive box;
  box.SetBox(1.0f, 1.0f, 1.0f, -1.0f);
  VekVector3 n, p;
  float depth = 0.0f;
  EXPECT_FALSE(sphere.CollideTerrain(At(11.0f, 0.5f, 0.0f), n, depth, p));
  EXPECT_FALSE(box.CollideTerrain(At(11.0f, 0.5f, 0.0f), n, depth, p));
}

TEST_F(CollisionPrimitiveTerrain, LevelBoxProbesTheMiddleOfItsBottomFace) {
  CollisionPrimitive box;
  box.SetBox(1.0f, 0.5f, 2.0f, -1.0f);
  VekVector3 n, p;
  float depth = 0.0f;
  ASSERT_TRUE(box.CollideTerrain(At(3.0f, 0.4f, 4.0f), n, depth, p));
  EXPECT_TRUE(VectorNear(p, {3.0f, -0.1f, 4.0f}));
  EXPECT_NEAR(depth, 0.1f, 1e-6f);
}

TEST_F(CollisionPrimitiveTerrain, BoxTiltedAboutTwoAxesProbesItsLowestCorner) {
  CollisionPrimitive box;
  box.SetBox(1.0f, 0.5f, 2.0f, -1.0f);
  VekMatrix m;
  m.SetRotateX(0.3f);
  m.RotateZ(0.4f);
  m.SetTranslation({3.0f, 1.0f, 4.0f});
  // The lowest of the eight corners, found by brute force.
  VekVector3 lowest = m.GetTranslation();
  for (int c = 0; c < 8; ++c) {
    const VekVector3 corner = m.ApplyTransform(
        {(c & 1) ? 1.0f : -1.0f, (c & 2) ? 0.5f : -0.5f, (c & 4) ? 2.0f : -2.0f});
    if (c == 0 || corner.y < lowest.y) lowest = corner;
  }
  ASSERT_LT(lowest.y, 0.0f);
  VekVector3 n, p;
  float depth = 0.0f;
  ASSERT_TRUE(box.CollideTerrain(m, n, depth, p));
  EXPECT_TRUE(VectorNear(p, lowest, 1e-5f));
  EXPECT_NEAR(depth, -lowest.y, 1e-5f);
}

TEST_F(CollisionPrimitiveTerrain, UprightCylindersReportTheCentreOfTheLowerCap) {
  CollisionPrimitive upright;
  upright.SetAACylinder(1.0f, 2.0f);
  CollisionPrimitive cylinder;
  cylinder.SetCylinder(1.0f, 2.0f);
  for (const CollisionPrimitive* c : {&upright, &cylinder}) {
    SCOPED_TRACE(c->GetKind());
    VekVector3 n, p;
    float depth = 0.0f;
    ASSERT_TRUE(c->CollideTerrain(At(3.0f, 0.9f, 4.0f), n, depth, p));
    EXPECT_TRUE(VectorNear(p, {3.0f, -0.1f, 4.0f}));
    EXPECT_TRUE(VectorNear(n, gVectorUnitY));
    EXPECT_NEAR(depth, 0.1f, 1e-6f);
  }
}

TEST_F(CollisionPrimitiveTerrain, LyingCylinderProbesTheLowestPointOfACapRim) {
  CollisionPrimitive cylinder;
  cylinder.SetCylinder(1.0f, 4.0f);
  VekVector3 n, p;
  float depth = 0.0f;
  ASSERT_TRUE(cylinder.CollideTerrain(LyingAlongX(0.0f, 0.8f, 0.0f), n, depth, p));
  EXPECT_TRUE(VectorNear(p, {2.0f, -0.2f, 0.0f}));
  EXPECT_NEAR(depth, 0.2f, 1e-6f);
}

TEST_F(CollisionPrimitiveTerrain, TiltedCylinderFallsBackToTheUpperCapRim) {
  // Axis tilted 45 degrees in the X-Y plane. Over solid ground the lowest point of the lower
  // cap's rim is probed.
  CollisionPrimitive cylinder;
  cylinder.SetCylinder(0.5f, 4.0f);
  const float s = std::sqrt(0.5f);
  const VekMatrix m(VekVector3(s, -s, 0.0f), VekVector3(s, s, 0.0f), gVectorUnitZ,
                    VekVector3(8.9f, 1.2f, 0.0f));
  VekVector3 n, p;
  float depth = 0.0f;
  ASSERT_TRUE(cylinder.CollideTerrain(m, n, depth, p));
  // Lower cap centre (8.9, 1.2) - Y * 2 = (7.49, -0.21); rim direction (s, -s).
  const VekVector3 lowerRim = VekVector3(8.9f, 1.2f, 0.0f) - m.GetYAxis() * 2.0f +
                              VekVector3(s, -s, 0.0f) * 0.5f;
  EXPECT_LT(lowerRim.x, 10.0f);
  EXPECT_TRUE(VectorNear(p, lowerRim, 1e-5f));

  // Move it so that the lower rim point is over the hole: the upper cap's point is taken.
  const VekMatrix over(m.GetXAxis(), m.GetYAxis(), m.GetZAxis(), VekVector3(11.5f, 1.2f, 0.0f));
  VekVector3 lowerOver = over.GetTranslation() - over.GetYAxis() * 2.0f + VekVector3(s, -s, 0.0f) * 0.5f;
  ASSERT_GE(lowerOver.x, 10.0f);
  const VekVector3 upperOver = lowerOver + over.GetYAxis() * 4.0f;
  ASSERT_GT(upperOver.x, 12.0f);
  const float reach = std::sqrt(0.5f * 0.5f * 0.5f + 2.0f * 2.0f * 0.5f);
  const float upperDepth = reach + (0.0f - 1.2f);
  ASSERT_GE(upperDepth, 0.0f);
  ASSERT_TRUE(cylinder.CollideTerrain(over, n, depth, p));
  EXPECT_TRUE(VectorNear(p, upperOver, 1e-5f));
  EXPECT_NEAR(depth, upperDepth, 1e-5f);
}

TEST_F(CollisionPrimitiveTerrain, SlopeDepthIsProjectedOnTheNormal) {
  LoadTerrain(Slope());
  CollisionPrimitive sphere;
  sphere.SetSphere(1.0f);
  VekVector3 n, p;
  float depth = 0.0f;
  // Ground at 1 below the centre at x = 2, centre 1.5 up: 0.5 vertically.
  ASSERT_TRUE(sphere.CollideTerrain(At(2.0f, 1.5f, 0.0f), n, depth, p));
  EXPECT_TRUE(VectorNear(n, SlopeNormal()));
  EXPECT_NEAR(depth, 0.5f / std::sqrt(1.25f), 1e-6f);
}

}  // namespace
