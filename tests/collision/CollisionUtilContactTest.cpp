#include <gtest/gtest.h>

#include <cmath>

#include "CollisionTestSupport.h"
#include "collision/CollisionUtil.h"

namespace {

using collision_test::At;
using collision_test::Frame;
using collision_test::LyingAlongX;
using collision_test::VectorNear;

const VekVector3 kNoMotion(0, 0, 0);
const VekVector3 kMinusX(-1.0f, 0.0f, 0.0f);
const VekVector3 kMinusY(0.0f, -1.0f, 0.0f);
const VekVector3 kMinusZ(0.0f, 0.0f, -1.0f);
const float kSqrt2 = std::sqrt(2.0f);

VekMatrix Rotated(void (VekMatrix::*rotate)(float), float angle, const VekVector3& at) {
  VekMatrix m;
  (m.*rotate)(angle);
  m.SetTranslation(at);
  return m;
}

TEST(CollisionContact, SpheresDepthAndNormal) {
  struct Case {
    const char* name;
    VekVector3 c1;
    float r1;
    VekVector3 c2;
    float r2;
    bool hit;
    float depth;
    VekVector3 normal;
  };
  const Case cases[] = {
      {"touching is apart", {0, 0, 0}, 1.0f, {2, 0, 0}, 1.0f, false, 0, {}},
      {"1.5 apart", {0, 0, 0}, 1.0f, {1.5f, 0, 0}, 1.0f, true, 0.5f, gVectorUnitX},
      {"normal from the first to the second", {3, 4, 0}, 1.0f, {3, 2.5f, 0}, 1.0f, true, 0.5f, kMinusY},
      {"unequal radii", {0, 0, 0}, 2.0f, {0, 0, 2}, 0.5f, true, 0.5f, gVectorUnitZ},
      {"same centre", {1, 1, 1}, 1.0f, {1, 1, 1}, 1.0f, true, 2.0f, gVectorUnitZ},
  };
  for (const Case& c : cases) {
    VekVector3 normal;
    float depth = -1.0f;
    ASSERT_EQ(CollisionUtil::CollideSpheres(c.c1, c.r1, c.c2, c.r2, normal, depth), c.hit) << c.name;
    if (c.hit) {
      EXPECT_FLOAT_EQ(depth, c.depth) << c.name;
      EXPECT_TRUE(VectorNear(normal, c.normal)) << c.name;
    }
  }
}

TEST(CollisionContact, CylinderSphereRegions) {
  // Upright cylinder, radius 1, half height 1, at (0, 10, 0); the sphere has radius 0.5.
  const VekMatrix m = At(0, 10, 0);
  struct Case {
    const char* name;
    VekVector3 centre;
    bool hit;
    float depth;
    VekVector3 normal;
  };
  const Case cases[] = {
      {"beside", {1.25f, 10.5f, 0}, true, 0.25f, gVectorUnitX},
      {"beside, apart", {1.5f, 10, 0}, false, 0, {}},
      {"on the axis", {0, 10.2f, 0}, true, 1.0f, gVectorUnitZ},
      {"over the top cap", {0.5f, 11.25f, 0}, true, 0.25f, gVectorUnitY},
      {"under the bottom cap", {0, 8.75f, 0.5f}, true, 0.25f, kMinusY},
      {"over the cap, apart", {0, 11.5f, 0}, false, 0, {}},
      // Beyond the rim: the nearest point is the cap's edge (1, 11, 0), 0.4 away.
      {"beyond the rim", {1.24f, 11.32f, 0}, true, 0.1f, {0.6f, 0.8f, 0}},
      {"beyond the rim, apart", {1.4f, 11.4f, 0}, false, 0, {}},
  };
  for (const Case& c : cases) {
    VekVector3 normal;
    float depth = -1.0f;
    ASSERT_EQ(CollisionUtil::CollideCylinderSphere(m, 1.0f, 1.0f, c.centre, 0.5f, normal, depth), c.hit)
        << c.name;
    if (!c.hit) continue;
    EXPECT_NEAR(depth, c.depth, 1e-5f) << c.name;
    EXPECT_TRUE(VectorNear(normal, c.normal)) << c.name;
  }
}

TEST(CollisionContact, CylinderSphereInTheCylindersFrame) {
  // Lying along X: its side faces are along world Y and Z, its caps at x = +-2.
  const VekMatrix m = LyingAlongX(0, 0, 0);
  VekVector3 normal;
  float depth;
  ASSERT_TRUE(CollisionUtil::CollideCylinderSphere(m, 1.0f, 2.0f, {1, -1.25f, 0}, 0.5f, normal, depth));
  EXPECT_NEAR(depth, 0.25f, 1e-6f);
  EXPECT_TRUE(VectorNear(normal, kMinusY));
  ASSERT_TRUE(CollisionUtil::CollideCylinderSphere(m, 1.0f, 2.0f, {-2.25f, 0, 0}, 0.5f, normal, depth));
  EXPECT_NEAR(depth, 0.25f, 1e-6f);
  EXPECT_TRUE(VectorNear(normal, kMinusX));
}

TEST(CollisionContact, CylinderWithoutRadiusGivesNoContactOffItsCaps) {
  // A cylinder of radius 0 has no rim direction to push along: no contact rather than a
  // division by zero. Beside it (within the caps) the sphere still meets its axis.
  const VekMatrix m = At(0, 0, 0);
  VekVector3 normal;
  float depth;
  EXPECT_FALSE(CollisionUtil::CollideCylinderSphere(m, 0.0f, 1.0f, {0, 1.2f, 0}, 0.5f, normal, depth));
  EXPECT_FALSE(CollisionUtil::CollideSphereCylinder({0, -1.2f, 0}, 0.5f, m, 0.0f, 1.0f, normal, depth));
  ASSERT_TRUE(CollisionUtil::CollideCylinderSphere(m, 0.0f, 1.0f, {0.25f, 0, 0}, 0.5f, normal, depth));
  EXPECT_FLOAT_EQ(depth, 0.25f);
}

TEST(CollisionContact, SphereCylinderIsTheMirror) {
  const VekMatrix m = Rotated(&VekMatrix::SetRotateZ, 0.3f, VekVector3(1, 2, 3));
  const VekVector3 centres[] = {{2.2f, 2.5f, 3}, {1, 3.4f, 3.2f}, {0.2f, 1, 2.5f}};
  for (const VekVector3& c : centres) {
    VekVector3 n1;
    VekVector3 n2;
    float d1;
    float d2;
    ASSERT_TRUE(CollisionUtil::CollideCylinderSphere(m, 1.0f, 1.0f, c, 0.8f, n1, d1));
    ASSERT_TRUE(CollisionUtil::CollideSphereCylinder(c, 0.8f, m, 1.0f, 1.0f, n2, d2));
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(n1, -n2);
  }
}

TEST(CollisionContact, BoxSphereTakesExtentsXZY) {
  // Half extents X 1, Y 2, Z 3 passed as X, Z, Y; the sphere has radius 1. With Y and Z
  // exchanged the Y and Z contacts below would change or vanish.
  const VekMatrix m = At(0, 0, 0);
  struct Case {
    const char* name;
    VekVector3 centre;
    bool hit;
    float depth;
    VekVector3 normal;
  };
  const Case cases[] = {
      {"X face", {-1.5f, 0, 0}, true, 0.5f, kMinusX},
      {"Y face", {0, 2.5f, 0}, true, 0.5f, gVectorUnitY},
      {"Z face", {0, 0, 3.5f}, true, 0.5f, gVectorUnitZ},
      {"Z face, apart", {0, 0, 4.0f}, false, 0, {}},
      {"edge", {1.3f, 2.4f, 0}, true, 0.5f, {0.6f, 0.8f, 0}},
      // A centre that has entered the box gets no contact, faces included.
      {"centre inside", {0.5f, 1.5f, 2.5f}, false, 0, {}},
      {"centre on a face", {1.0f, 0, 0}, false, 0, {}},
  };
  for (const Case& c : cases) {
    VekVector3 normal;
    float depth = -1.0f;
    ASSERT_EQ(CollisionUtil::CollideBoxSphere(m, 1.0f, 3.0f, 2.0f, c.centre, 1.0f, normal, depth), c.hit)
        << c.name;
    if (!c.hit) continue;
    EXPECT_NEAR(depth, c.depth, 1e-6f) << c.name;
    EXPECT_TRUE(VectorNear(normal, c.normal)) << c.name;
    // The sphere-first form mirrors it.
    VekVector3 mirrored;
    float mirroredDepth;
    ASSERT_TRUE(CollisionUtil::CollideSphereBox(c.centre, 1.0f, m, 1.0f, 3.0f, 2.0f, mirrored,
                                                mirroredDepth));
    EXPECT_EQ(mirroredDepth, depth) << c.name;
    EXPECT_EQ(mirrored, -normal) << c.name;
  }
}

TEST(CollisionContact, BoxSphereInTheBoxFrame) {
  // Turned a quarter about Y: the frame's X axis is world -Z.
  const VekMatrix m = Frame(kMinusZ, gVectorUnitY, gVectorUnitX, VekVector3(5, 0, 0));
  VekVector3 normal;
  float depth;
  ASSERT_TRUE(CollisionUtil::CollideBoxSphere(m, 1.0f, 3.0f, 2.0f, {5, 0, 1.5f}, 1.0f, normal, depth));
  EXPECT_FLOAT_EQ(depth, 0.5f);
  EXPECT_TRUE(VectorNear(normal, gVectorUnitZ));
  ASSERT_TRUE(CollisionUtil::CollideBoxSphere(m, 1.0f, 3.0f, 2.0f, {8.5f, 0, 0}, 1.0f, normal, depth));
  EXPECT_FLOAT_EQ(depth, 0.5f);
  EXPECT_TRUE(VectorNear(normal, gVectorUnitX));
}

TEST(CollisionContact, UprightCylinders) {
  struct Case {
    const char* name;
    VekVector3 offset;
    float rA, rB, hA, hB;
    bool hit;
    float depth;
    VekVector3 normal;
  };
  const Case cases[] = {
      // Full heights: (2 + 1) / 2 = 1.5 is exactly the vertical gap.
      {"touching exactly, vertically", {0, 1.5f, 0}, 1.0f, 1.0f, 2.0f, 1.0f, false, 0, {}},
      {"touching exactly, sideways", {2, 0, 0}, 1.0f, 1.0f, 2.0f, 2.0f, false, 0, {}},
      {"stacked, overlapping", {0.5f, -1.25f, 0}, 1.0f, 1.0f, 2.0f, 1.0f, true, 0.25f, kMinusY},
      {"side by side", {0, 0.5f, -1.8f}, 1.0f, 1.0f, 2.0f, 2.0f, true, 0.2f, kMinusZ},
      {"same centre, tall", {0, 0, 0}, 1.0f, 1.0f, 6.0f, 6.0f, true, 2.0f, kMinusZ},
      {"same centre, flat", {0, 0, 0}, 1.0f, 1.0f, 1.0f, 1.0f, true, 1.0f, gVectorUnitY},
  };
  for (const Case& c : cases) {
    VekVector3 v = c.offset;
    float depth = -1.0f;
    ASSERT_EQ(CollisionUtil::CollideAxisAlignedCylinders(v, c.rA, c.rB, c.hA, c.hB, depth), c.hit)
        << c.name;
    if (!c.hit) continue;
    EXPECT_NEAR(depth, c.depth, 1e-6f) << c.name;
    EXPECT_TRUE(VectorNear(v, c.normal)) << c.name;
  }
}

TEST(CollisionContact, CylindersCollideAsCapsules) {
  struct Case {
    const char* name;
    VekMatrix m1;
    float r1, h1;
    VekMatrix m2;
    float r2, h2;
    bool hit;
    float depth;
    VekVector3 normal;
  };
  const Case cases[] = {
      // Axes crossing at one point: the larger radius, across the first axis.
      {"crossing", At(0, 0, 0), 0.5f, 2.0f, LyingAlongX(0, 0, 0), 0.75f, 2.0f, true, 0.75f,
       gVectorUnitX},
      {"crossing, first along X", LyingAlongX(0, 0, 0), 0.5f, 2.0f, At(0, 0, 0), 0.25f, 2.0f, true,
       0.5f, gVectorUnitZ},
      {"parallel side by side", At(0, 0, 0), 1.0f, 1.0f, At(1.5f, 0.5f, 0), 1.0f, 1.0f, true, 0.5f,
       gVectorUnitX},
      {"parallel, apart", At(0, 0, 0), 1.0f, 1.0f, At(2.5f, 0, 0), 1.0f, 1.0f, false, 0, {}},
      // Flat cylinders would be 0.5 apart; the rounded ends overlap by 1.5.
      {"end to end", At(0, 0, 0), 1.0f, 1.0f, At(0, 2.5f, 0), 1.0f, 1.0f, true, 1.5f, gVectorUnitY},
      {"crossing at a distance", At(0, 0, 0), 1.0f, 2.0f, LyingAlongX(0, 0, -1.5f), 1.0f, 2.0f, true,
       0.5f, kMinusZ},
  };
  for (const Case& c : cases) {
    VekVector3 normal;
    float depth = -1.0f;
    ASSERT_EQ(CollisionUtil::CollideCylinders(c.m1, c.r1, c.h1, c.m2, c.r2, c.h2, normal, depth), c.hit)
        << c.name;
    if (!c.hit) continue;
    EXPECT_NEAR(depth, c.depth, 1e-6f) << c.name;
    EXPECT_TRUE(VectorNear(normal, c.normal)) << c.name;
  }
}

TEST(CollisionContact, IdenticalBoxesPushAlongTheFirstBoxsSmallestExtent) {
  struct Case {
    const char* name;
    VekMatrix m;
    float e0, e1, e2;
    float depth;
    int axis;  // row of the matrix that the normal equals
  };
  const VekMatrix turned = Rotated(&VekMatrix::SetRotateY, 0.7f, VekVector3(3, -2, 1));
  const Case cases[] = {
      {"equal extents", At(0, 0, 0), 1.0f, 1.0f, 1.0f, 2.0f, 0},
      {"smallest along Y", At(4, 5, 6), 3.0f, 1.0f, 2.0f, 2.0f, 1},
      {"smallest along Z, turned", turned, 3.0f, 2.0f, 0.5f, 1.0f, 2},
  };
  for (const Case& c : cases) {
    VekVector3 normal;
    float depth = -1.0f;
    ASSERT_TRUE(CollisionUtil::CollideBoxes(kNoMotion, c.m, c.e0, c.e1, c.e2, kNoMotion, c.m, c.e0,
                                            c.e1, c.e2, normal, depth))
        << c.name;
    EXPECT_NEAR(depth, c.depth, 1e-5f) << c.name;
    EXPECT_TRUE(VectorNear(normal, c.m[c.axis])) << c.name;  // not negated
  }
}

TEST(CollisionContact, BoxesFaceAxes) {
  const VekMatrix a = At(0, 0, 0);
  VekVector3 normal;
  float depth;
  // Half extents X, Y, Z here: 1, 2, 3.
  ASSERT_TRUE(CollisionUtil::CollideBoxes(kNoMotion, a, 1, 2, 3, kNoMotion, At(0, 3.5f, 0), 1, 2, 3,
                                          normal, depth));
  EXPECT_FLOAT_EQ(depth, 0.5f);
  EXPECT_TRUE(VectorNear(normal, gVectorUnitY));
  ASSERT_TRUE(CollisionUtil::CollideBoxes(kNoMotion, a, 1, 2, 3, kNoMotion, At(-1.75f, 0, 0), 1, 2, 3,
                                          normal, depth));
  EXPECT_FLOAT_EQ(depth, 0.25f);
  EXPECT_TRUE(VectorNear(normal, kMinusX));
  EXPECT_FALSE(CollisionUtil::CollideBoxes(kNoMotion, a, 1, 2, 3, kNoMotion, At(0, 0, 6.5f), 1, 2, 3,
                                           normal, depth));
  // The second box's face axis: a small box turned 45 degrees about Y points a corner at
  // the face of a larger box; that face gives the least overlap.
  const VekMatrix small = Rotated(&VekMatrix::SetRotateY, 0.785398163f, VekVector3(0, 0, 0));
  ASSERT_TRUE(CollisionUtil::CollideBoxes(kNoMotion, small, 1, 1, 1, kNoMotion, At(3.2f, 0, 0), 2, 2, 2,
                                          normal, depth));
  EXPECT_NEAR(depth, kSqrt2 + 2.0f - 3.2f, 1e-5f);
  EXPECT_TRUE(VectorNear(normal, gVectorUnitX));
}

TEST(CollisionContact, BoxesSeparatedOnlyByAnEdgeAxis) {
  // Two unit cubes turned so that their ridges cross: the first's top ridge runs along Z at
  // height sqrt 2, the second's bottom ridge along X. Every face axis overlaps; only the
  // cross product of the two ridges (world Y) tells them apart.
  const VekMatrix a = Rotated(&VekMatrix::SetRotateZ, 0.785398163f, VekVector3(0, 0, 0));
  VekVector3 normal;
  float depth;
  const VekMatrix apart = Rotated(&VekMatrix::SetRotateX, 0.785398163f, VekVector3(0, 2 * kSqrt2 + 0.1f, 0));
  EXPECT_FALSE(CollisionUtil::CollideBoxes(kNoMotion, a, 1, 1, 1, kNoMotion, apart, 1, 1, 1, normal, depth));
  const VekMatrix meeting =
      Rotated(&VekMatrix::SetRotateX, 0.785398163f, VekVector3(0, 2 * kSqrt2 - 0.1f, 0));
  EXPECT_TRUE(CollisionUtil::CollideBoxes(kNoMotion, a, 1, 1, 1, kNoMotion, meeting, 1, 1, 1, normal, depth));
}

TEST(CollisionContact, BoxCylinderTakesBoxExtentsXZY) {
  // Box half extents X 1, Y 2, Z 3 passed as X, Z, Y; an upright cylinder of radius 1 and
  // half height 1 above it. Exchanging Y and Z would give depth 1.5 instead of 0.5.
  const VekMatrix box = At(0, 0, 0);
  const VekMatrix cyl = At(0, 2.5f, 0);
  VekVector3 normal;
  float depth;
  ASSERT_TRUE(CollisionUtil::CollideBoxCylinder(kNoMotion, box, 1.0f, 3.0f, 2.0f, kNoMotion, cyl, 1.0f,
                                                1.0f, normal, depth));
  EXPECT_FLOAT_EQ(depth, 0.5f);
  EXPECT_TRUE(VectorNear(normal, gVectorUnitY));
  ASSERT_TRUE(CollisionUtil::CollideCylinderBox(kNoMotion, cyl, 1.0f, 1.0f, kNoMotion, box, 1.0f, 3.0f,
                                                2.0f, normal, depth));
  EXPECT_FLOAT_EQ(depth, 0.5f);
  EXPECT_TRUE(VectorNear(normal, kMinusY));
  // The cylinder meets boxes as a box: its corner region counts.
  EXPECT_TRUE(CollisionUtil::CollideBoxCylinder(kNoMotion, box, 1.0f, 3.0f, 2.0f, kNoMotion,
                                                At(1.9f, 0, 3.9f), 1.0f, 1.0f, normal, depth));
}

}  // namespace
