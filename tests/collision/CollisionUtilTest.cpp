/*
 * Checks the closest-point, ray and overlap functions of CollisionUtil against answers worked out
 * by hand. Most tests walk a table of named cases, pass each row to one function and compare the
 * result with the row's expected value, so a failure prints the case's name. The ray tests read
 * the returned number as a fraction of the segment's length and look at the normal where the case
 * calls for one. Inputs sit on simple coordinates so that each expected number can be redone by
 * hand, and many probe a boundary: touching, zero length, or starting inside. No state passes
 * between tests.
 */
#include "collision/CollisionUtil.h"

#include <gtest/gtest.h>

#include <cmath>

#include "CollisionTestSupport.h"

namespace {

using collision_test::At;
using collision_test::Frame;
using collision_test::LyingAlongX;
using collision_test::VectorNear;

// These serve both as ray directions and as expected normals. They have length 1, which is what
// lets an expected fraction be written as distance travelled divided by segment length.
const VekVector3 kPlusX = gVectorUnitX;
const VekVector3 kUtilMinusX(-1.0f, 0.0f, 0.0f);
const VekVector3 kPlusY = gVectorUnitY;
const VekVector3 kUtilMinusY(0.0f, -1.0f, 0.0f);
const VekVector3 kPlusZ = gVectorUnitZ;
const VekVector3 kUtilMinusZ(0.0f, 0.0f, -1.0f);
// A hit within the segment gives a fraction below 1, so 1 means the whole segment is free. The
// tables also use it as a switch: a row that wants less than this has its normal checked, and
// other rows leave wantNormal empty.
constexpr float kNoHit = 1.0f;

// --- Closest points -----------------------------------------------------------------------

TEST(CollisionUtil, ClosestPointOnSegmentClampsToItsEnds) {
  struct Case {
    const char* name;
    VekVector3 a, b, p, want;
  };
  // For the inside case, p projects to 1/4 of the way along a segment of length 4, giving x = 1;
  // the offsets of 3 and 2 across it drop out. The zero-length case has no direction to project
  // on, so its start point must come back.
  const Case cases[] = {
      {"before a", {0, 0, 0}, {4, 0, 0}, {-2, 1, 0}, {0, 0, 0}},
      {"beyond b", {0, 0, 0}, {4, 0, 0}, {6, -1, 0}, {4, 0, 0}},
      {"within", {0, 0, 0}, {4, 0, 0}, {1, 3, 2}, {1, 0, 0}},
      {"zero-length segment", {1, 1, 1}, {1, 1, 1}, {5, 5, 5}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    VekVector3 out;
    CollisionUtil::GetClosestPoint_SegmentPoint(c.a, c.b, c.p, out);
    EXPECT_TRUE(VectorNear(out, c.want)) << c.name;
  }
}

TEST(CollisionUtil, ClosestPointsOfTwoSegments) {
  struct Case {
    const char* name;
    VekVector3 p0, p1, q0, q1, wantP, wantQ;
  };
  // In the second case the two lines cross at x = 3, past the end of the first segment. That point
  // is clamped to x = 1, and the nearest point on the other segment is still (3, 0, 0). In the
  // parallel case every point of the first segment is 1 away from the second, so the expected pair
  // fixes which of many equal answers is returned.
  const Case cases[] = {
      {"skew, crossing above", {-1, 0, 0}, {1, 0, 0}, {0, 2, -1}, {0, 2, 1}, {0, 0, 0}, {0, 2, 0}},
      {"end of one against the middle of the other",
       {0, 0, 0}, {1, 0, 0}, {3, -1, 0}, {3, 1, 0}, {1, 0, 0}, {3, 0, 0}},
      // Parallel: the first segment's start, and its nearest point on the second.
      {"parallel", {0, 0, 0}, {2, 0, 0}, {-1, 1, 0}, {3, 1, 0}, {0, 0, 0}, {0, 1, 0}},
      {"both zero length", {1, 0, 0}, {1, 0, 0}, {0, 3, 0}, {0, 3, 0}, {1, 0, 0}, {0, 3, 0}},
      {"first zero length", {0, 1, 0}, {0, 1, 0}, {-2, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    VekVector3 onP;
    VekVector3 onQ;
    CollisionUtil::GetClosestPoints_SegmentSegment(c.p0, c.p1, c.q0, c.q1, onP, onQ);
    EXPECT_TRUE(VectorNear(onP, c.wantP)) << c.name;
    EXPECT_TRUE(VectorNear(onQ, c.wantQ)) << c.name;
    // Zero-length and parallel segments can turn a denominator into 0, so a NaN or an infinity is
    // looked for explicitly.
    EXPECT_TRUE(std::isfinite(onP.x) && std::isfinite(onQ.x)) << c.name;
  }
}

TEST(CollisionUtil, ClosestPointInPolygonFrontSideOnly) {
  // Wound so that the front side faces +Y.
  const VekVector3 tri[3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  struct Case {
    const char* name;
    VekVector3 p;
    float maxDistance;
    bool hit;
    VekVector3 want;
  };
  // The distance limit applies to the nearest point as well as to the plane. The point (-0.5, 0.1,
  // 0.5) is 0.1 above the plane, but its nearest point (0, 0, 0.5) is sqrt(0.25 + 0.01), about
  // 0.51, away: a limit of 1 accepts it and a limit of 0.5 refuses it.
  const Case cases[] = {
      {"above the inside", {0.2f, 0.5f, 0.2f}, 1.0f, true, {0.2f, 0.0f, 0.2f}},
      {"behind, even when near", {0.2f, -0.01f, 0.2f}, 1.0f, false, {}},
      {"farther than allowed from the plane", {0.2f, 2.0f, 0.2f}, 1.0f, false, {}},
      {"outside the first edge", {-0.5f, 0.1f, 0.5f}, 1.0f, true, {0.0f, 0.0f, 0.5f}},
      {"outside the first edge, too far", {-0.5f, 0.1f, 0.5f}, 0.5f, false, {}},
      {"outside the last edge", {0.5f, 0.1f, -0.5f}, 1.0f, true, {0.5f, 0.0f, 0.0f}},
      {"outside the hypotenuse", {1.0f, 0.1f, 1.0f}, 1.0f, true, {0.5f, 0.0f, 0.5f}},
      {"beyond the first vertex", {-0.5f, 0.1f, -0.5f}, 1.0f, true, {0.0f, 0.0f, 0.0f}},
      {"beyond the second vertex", {-0.3f, 0.1f, 1.5f}, 1.0f, true, {0.0f, 0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    // The starting value matches no expected point, so a function that reports a hit without
    // writing its output fails the comparison below.
    VekVector3 out(9, 9, 9);
    EXPECT_EQ(CollisionUtil::GetClosestPointInPolygon(c.p, 3, tri, out, c.maxDistance), c.hit)
        << c.name;
    // After a refusal the output is not looked at, so callers should not count on what it holds
    // then.
    if (c.hit) {
      EXPECT_TRUE(VectorNear(out, c.want)) << c.name;
    }
  }
}

TEST(CollisionUtil, ClosestPointInPolygonRefusesDegeneratePolygons) {
  const VekVector3 line[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  VekVector3 out;
  // Points on one line span no plane and so give no normal. The query point is 1 away from them
  // with 10 allowed, so the refusal comes from the shape and not from the distance.
  EXPECT_FALSE(CollisionUtil::GetClosestPointInPolygon({1, 1, 0}, 3, line, out, 10.0f));
  const VekVector3 tri[3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  // This triangle and point would give a hit with a count of 3; passing 2 is what makes it fail.
  EXPECT_FALSE(CollisionUtil::GetClosestPointInPolygon({0.2f, 0.5f, 0.2f}, 2, tri, out, 10.0f));
}

TEST(CollisionUtil, ClosestPointInQuad) {
  // Wound like the triangles above, so the front faces +Y. The three queries land in the inside,
  // on the corner (2, 0, 2) at distance 1.5, and on the edge x = 2 at about 0.71, all within the
  // limit of 2.
  const VekVector3 quad[4] = {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}};
  VekVector3 out;
  ASSERT_TRUE(CollisionUtil::GetClosestPointInPolygon({1, 1, 1}, 4, quad, out, 2.0f));
  EXPECT_TRUE(VectorNear(out, {1, 0, 1}));
  ASSERT_TRUE(CollisionUtil::GetClosestPointInPolygon({3, 0.5f, 3}, 4, quad, out, 2.0f));
  EXPECT_TRUE(VectorNear(out, {2, 0, 2}));
  ASSERT_TRUE(CollisionUtil::GetClosestPointInPolygon({2.5f, 0.5f, 1}, 4, quad, out, 2.0f));
  EXPECT_TRUE(VectorNear(out, {2, 0, 1}));
}

// --- Rays ---------------------------------------------------------------------------------

TEST(CollisionUtil, RayHitSphere) {
  const VekVector3 centre(0, 0, 0);
  struct Case {
    const char* name;
    VekVector3 origin, dir;
    float length, radius, want;
    VekVector3 wantNormal;
  };
  // Head on, the ray meets the surface at x = -1 after 4 of 10 units, hence 0.4. At height 0.6 the
  // half chord is sqrt(1 - 0.36) = 0.8, so it enters at x = -0.8 after 4.2 units, and the normal
  // is that entry point itself because the radius is 1. From the centre there is no direction
  // towards the centre to return, yet a unit vector is still expected.
  const Case cases[] = {
      {"from outside", {-5, 0, 0}, kPlusX, 10.0f, 1.0f, 0.4f, kUtilMinusX},
      {"glancing off-centre", {-5, 0.6f, 0}, kPlusX, 10.0f, 1.0f, 0.42f, {-0.8f, 0.6f, 0}},
      {"ends short of it", {-5, 0, 0}, kPlusX, 3.0f, 1.0f, kNoHit, {}},
      {"passes beside", {-5, 1.5f, 0}, kPlusX, 10.0f, 1.0f, kNoHit, {}},
      {"behind the origin", {5, 0, 0}, kPlusX, 10.0f, 1.0f, kNoHit, {}},
      // From inside: 0, and the normal points from the origin towards the centre.
      {"from inside", {0.5f, 0, 0}, kPlusY, 10.0f, 1.0f, 0.0f, kUtilMinusX},
      {"from the centre", {0, 0, 0}, kPlusZ, 10.0f, 1.0f, 0.0f, kPlusZ},
      {"radius 0", {-5, 0, 0}, kPlusX, 10.0f, 0.0f, kNoHit, {}},
      // A segment of no length that starts on the surface would divide 0 by 0.
      {"length 0 on the surface", {-1, 0, 0}, kPlusX, 0.0f, 1.0f, kNoHit, {}},
  };
  for (const Case& c : cases) {
    VekVector3 normal(9, 9, 9);
    const float f = CollisionUtil::RayHitSphere(c.origin, c.dir, c.length, centre, c.radius, &normal);
    EXPECT_NEAR(f, c.want, 1e-5f) << c.name;
    if (c.want < kNoHit) {
      EXPECT_TRUE(VectorNear(normal, c.wantNormal)) << c.name;
    }
    // The normal is optional, and leaving it out must not change the fraction by even a rounding
    // step.
    EXPECT_EQ(CollisionUtil::RayHitSphere(c.origin, c.dir, c.length, centre, c.radius, nullptr), f)
        << c.name;
  }
}

TEST(CollisionUtil, RayHitBubble) {
  // Radius 2 along the frame's X, 1 along Y and Z. The rotated frame lays its X along world Z.
  const VekVector3 radii(2, 1, 1);
  const VekMatrix upright = At(0, 0, 0);
  // The arguments are the frame's X, Y and Z axes in world space, then its position. The long
  // radius of 2 therefore lies along world Z: a ray from z = 5 meets the surface at z = 2 after 3
  // of 10 units. Ignoring the frame would give 0.4 instead of 0.3.
  const VekMatrix turned = Frame(kUtilMinusZ, kPlusY, kPlusX, VekVector3(0, 0, 0));
  struct Case {
    const char* name;
    const VekMatrix* m;
    VekVector3 origin, dir;
    float length;
    VekVector3 radii;
    float want;
    VekVector3 wantNormal;
  };
  // A start inside counts as no hit here, while RayHitSphere returns 0 for it. A bubble with a
  // zero radius is never hit, even by a ray that runs straight through its flat disc.
  const Case cases[] = {
      {"along the long axis", &upright, {-5, 0, 0}, kPlusX, 10.0f, radii, 0.3f, kUtilMinusX},
      {"along a short axis", &upright, {0, -5, 0}, kPlusY, 10.0f, radii, 0.4f, kUtilMinusY},
      {"turned frame", &turned, {0, 0, 5}, kUtilMinusZ, 10.0f, radii, 0.3f, kPlusZ},
      {"ends short", &upright, {-5, 0, 0}, kPlusX, 2.5f, radii, kNoHit, {}},
      {"from inside", &upright, {1, 0, 0}, kPlusX, 10.0f, radii, kNoHit, {}},
      {"moving away", &upright, {-5, 0, 0}, kUtilMinusX, 10.0f, radii, kNoHit, {}},
      {"flat bubble", &upright, {0, -5, 0}, kPlusY, 10.0f, {2, 0, 1}, kNoHit, {}},
  };
  for (const Case& c : cases) {
    VekVector3 normal(9, 9, 9);
    const float f = CollisionUtil::RayHitBubble(c.origin, c.dir, c.length, *c.m, c.radii, &normal);
    EXPECT_NEAR(f, c.want, 1e-5f) << c.name;
    if (c.want < kNoHit) {
      EXPECT_TRUE(VectorNear(normal, c.wantNormal)) << c.name;
    }
  }
}

TEST(CollisionUtil, RayHitBoxTakesExtentsXZY) {
  // Half extents X 1, Y 2, Z 3 passed as X, Z, Y. With Y and Z exchanged every case but the
  // first changes: the Y and Z faces would lie at 3 and 2.
  const VekMatrix m = At(0, 0, 0);
  struct Case {
    const char* name;
    VekVector3 origin, dir;
    float want;
    VekVector3 wantNormal;
  };
  // The fractions are (10 - 1) / 20, (10 - 2) / 20 and (10 - 3) / 20, so each face has its own
  // answer and a mixed-up extent shows at once.
  const Case cases[] = {
      {"X face", {-10, 0, 0}, kPlusX, 0.45f, kUtilMinusX},
      {"Y face", {0, -10, 0}, kPlusY, 0.4f, kUtilMinusY},
      {"Z face", {0, 0, 10}, kUtilMinusZ, 0.35f, kPlusZ},
      // z = 2.5 lies inside the Z slab of 3, outside one of 2.
      {"Y face near its Z edge", {0, -10, 2.5f}, kPlusY, 0.4f, kUtilMinusY},
  };
  for (const Case& c : cases) {
    VekVector3 normal(9, 9, 9);
    // The order X, Z, Y differs from CollisionUtil::RenderBox, which takes X, Y, Z. Code that
    // draws and tests the same box must swap the last two.
    EXPECT_NEAR(CollisionUtil::RayHitBox(c.origin, c.dir, 20.0f, m, 1.0f, 3.0f, 2.0f, &normal),
                c.want, 1e-6f)
        << c.name;
    EXPECT_EQ(normal, c.wantNormal) << c.name;
  }
}

// A miss returns exactly 1, but a box past the segment's end returns more: its face is 9 units
// away on a segment of 5, giving 1.8. A caller must therefore test for a fraction below 1, not for
// a value different from 1.
TEST(CollisionUtil, RayHitBoxEdgeCases) {
  const VekMatrix m = At(0, 0, 0);
  VekVector3 normal;
  // From inside, faces included: no hit.
  EXPECT_EQ(CollisionUtil::RayHitBox({0.5f, 0, 0}, kPlusX, 10.0f, m, 1, 1, 1, &normal), kNoHit);
  // The origin lies exactly on the +X face and the ray leaves the box; the face counts as inside.
  EXPECT_EQ(CollisionUtil::RayHitBox({1, 0, 0}, kPlusX, 10.0f, m, 1, 1, 1, &normal), kNoHit);
  // A box beyond the segment's end gives a fraction above 1.
  EXPECT_NEAR(CollisionUtil::RayHitBox({-10, 0, 0}, kPlusX, 5.0f, m, 1, 1, 1, &normal), 1.8f, 1e-6f);
  // Passing beside the box, and heading away from it.
  EXPECT_EQ(CollisionUtil::RayHitBox({-10, 1.5f, 0}, kPlusX, 20.0f, m, 1, 1, 1, &normal), kNoHit);
  EXPECT_EQ(CollisionUtil::RayHitBox({-10, 0, 0}, kUtilMinusX, 20.0f, m, 1, 1, 1, &normal), kNoHit);
  // Parallel to a face plane while outside that slab: no hit through the other faces.
  EXPECT_EQ(CollisionUtil::RayHitBox({-10, 2, 0}, kPlusX, 20.0f, m, 1, 1, 1, &normal), kNoHit);
}

TEST(CollisionUtil, RayHitBoxNormalIsTheFramesAxis) {
  // Turned a quarter about Y and moved: the frame's X axis is world -Z.
  const VekMatrix m = Frame(kUtilMinusZ, kPlusY, kPlusX, VekVector3(10, 0, 0));
  VekVector3 normal;
  // Along world X the ray meets the frame's Z faces (half extent 3).
  EXPECT_NEAR(CollisionUtil::RayHitBox({0, 0, 0}, kPlusX, 10.0f, m, 1.0f, 3.0f, 2.0f, &normal), 0.7f,
              1e-6f);
  // The face met is the frame's -Z one, at x = 10 - 3 = 7, and the frame's Z axis is world +X, so
  // the normal turns back into world space as -X.
  EXPECT_TRUE(VectorNear(normal, kUtilMinusX));
  // Along world Z it meets the frame's X faces (half extent 1): the -X face is world +Z.
  EXPECT_NEAR(CollisionUtil::RayHitBox({10, 0, 5}, kUtilMinusZ, 10.0f, m, 1.0f, 3.0f, 2.0f, &normal),
              0.4f, 1e-6f);
  // The face stands at z = 1, so the ray covers 4 of its 10 units from z = 5.
  EXPECT_TRUE(VectorNear(normal, kPlusZ));
}

TEST(CollisionUtil, RayHitAxisAlignedCylinder) {
  const VekVector3 centre(0, 0, 0);  // radius 1, half height 1
  // Falls 1 for every 2 it moves across. From (-3.5, 2) it crosses the top plane y = 1 at x =
  // -1.5, outside the radius, and reaches x = -1 after dropping 1.25. The path is 1.25 * sqrt(5)
  // long, which the case divides by the length of 10.
  const VekVector3 slant = Normalize(VekVector3(2, -1, 0));
  struct Case {
    const char* name;
    VekVector3 origin, dir;
    float length, want;
    VekVector3 wantNormal;
  };
  // Vertical rays have no sideways motion to solve against the side, and level rays never cross a
  // cap plane, so each kind needs its own cases. The level ones depend on the origin's height
  // lying within the slab from -1 to 1.
  const Case cases[] = {
      {"straight down onto the top cap", {0.5f, 5, 0}, kUtilMinusY, 10.0f, 0.4f, kPlusY},
      {"straight up onto the bottom cap", {0, -5, 0.5f}, kPlusY, 10.0f, 0.4f, kUtilMinusY},
      {"level, onto the side", {-5, 0, 0}, kPlusX, 10.0f, 0.4f, kUtilMinusX},
      {"level, onto the side, along Z", {0, 0.5f, 5}, kUtilMinusZ, 10.0f, 0.4f, kPlusZ},
      // Crosses the top plane outside the radius, then meets the side at (-1, 0.75).
      {"down past the rim onto the side", {-3.5f, 2, 0}, slant, 10.0f, 1.25f * std::sqrt(5.0f) / 10.0f,
       kUtilMinusX},
      {"ends above the cap", {0, 5, 0}, kUtilMinusY, 3.0f, kNoHit, {}},
      {"above, rising", {0, 5, 0}, kPlusY, 10.0f, kNoHit, {}},
      {"level, passing beside", {-5, 0, 1.5f}, kPlusX, 10.0f, kNoHit, {}},
      {"level, ends short", {-5, 0, 0}, kPlusX, 3.0f, kNoHit, {}},
      {"below the slab, passing under", {-5, -2, 0}, kPlusX, 10.0f, kNoHit, {}},
  };
  for (const Case& c : cases) {
    VekVector3 normal(9, 9, 9);
    const float f = CollisionUtil::RayHitAxisAlignedCylinder(c.origin, c.dir, c.length, centre, 1.0f,
                                                             1.0f, &normal);
    EXPECT_NEAR(f, c.want, 1e-4f) << c.name;
    if (c.want < kNoHit) {
      EXPECT_TRUE(VectorNear(normal, c.wantNormal, 1e-4f)) << c.name;
    }
  }
}

TEST(CollisionUtil, RayHitAxisAlignedCylinderFromInside) {
  // No hit, and the normal says which half the origin is in.
  const VekVector3 centre(3, 10, 3);
  VekVector3 normal;
  EXPECT_EQ(CollisionUtil::RayHitAxisAlignedCylinder({3.2f, 10.5f, 3}, kPlusX, 10.0f, centre, 1.0f,
                                                     1.0f, &normal),
            kNoHit);
  // The normal is written although the result says no hit, so a changed normal is no sign of a
  // hit.
  EXPECT_EQ(normal, kPlusY);
  EXPECT_EQ(CollisionUtil::RayHitAxisAlignedCylinder({3, 9.5f, 3.2f}, kPlusX, 10.0f, centre, 1.0f,
                                                     1.0f, &normal),
            kNoHit);
  // The height 9.5 is above the world's origin but below the centre at 10: the half is judged from
  // the centre.
  EXPECT_EQ(normal, kUtilMinusY);
}

TEST(CollisionUtil, RayHitCylinderUsesTheFramesYAxis) {
  // Lying along world X, radius 1, half height 2: caps at x = +-2.
  const VekMatrix m = LyingAlongX(0, 0, 0);
  VekVector3 normal;
  EXPECT_NEAR(CollisionUtil::RayHitCylinder({-5, 0, 0}, kPlusX, 10.0f, m, 1.0f, 2.0f, &normal), 0.3f,
              1e-5f);
  EXPECT_TRUE(VectorNear(normal, kUtilMinusX));
  // At x = 1.5 this ray would pass beside an upright cylinder of radius 1; it hits because the
  // axis runs along x out to 2.
  EXPECT_NEAR(CollisionUtil::RayHitCylinder({1.5f, -5, 0}, kPlusY, 10.0f, m, 1.0f, 2.0f, &normal), 0.4f,
              1e-5f);
  EXPECT_TRUE(VectorNear(normal, kUtilMinusY));
  EXPECT_NEAR(CollisionUtil::RayHitCylinder({0, 0, 5}, kUtilMinusZ, 10.0f, m, 1.0f, 2.0f, &normal), 0.4f,
              1e-5f);
  EXPECT_TRUE(VectorNear(normal, kPlusZ));
  // Beyond the caps, and from inside.
  EXPECT_EQ(CollisionUtil::RayHitCylinder({2.5f, -5, 0}, kPlusY, 10.0f, m, 1.0f, 2.0f, &normal), kNoHit);
  EXPECT_EQ(CollisionUtil::RayHitCylinder({1.5f, 0, 0}, kPlusY, 10.0f, m, 1.0f, 2.0f, &normal), kNoHit);
  EXPECT_EQ(CollisionUtil::RayHitCylinder({-5, 0, 0}, kPlusX, 10.0f, m, 1.0f, 2.0f, nullptr), 0.3f);
}

// --- Overlaps -----------------------------------------------------------------------------

TEST(CollisionUtil, OverlapTests) {
  // Touching spheres are apart; a touching sphere and box overlap.
  EXPECT_FALSE(CollisionUtil::CollideSpheres2({0, 0, 0}, 1.0f, {2, 0, 0}, 1.0f));
  // The centres are 1.5 apart and the radii add up to 2. At exactly 2, as above, the comparison is
  // strict and the spheres stay apart.
  EXPECT_TRUE(CollisionUtil::CollideSpheres2({0, 0, 0}, 1.0f, {1.5f, 0, 0}, 1.0f));
  EXPECT_FALSE(CollisionUtil::CollideSpheres2({0, 0, 0}, 1.0f, {0, 3, 0}, 1.0f));

  const VekVector3 lo(0, 0, 0);
  const VekVector3 hi(2, 2, 2);
  EXPECT_TRUE(CollisionUtil::CollideSphereAABB2({3, 1, 1}, 1.0f, lo, hi));   // touching
  // The sphere is 1 away from the box on both X and Y, but the nearest point (2, 2, 1) is sqrt(2),
  // about 1.41, from the centre, more than the radius.
  EXPECT_FALSE(CollisionUtil::CollideSphereAABB2({3, 3, 1}, 1.0f, lo, hi));  // near a corner
  EXPECT_TRUE(CollisionUtil::CollideSphereAABB2({1, 1, 1}, 0.1f, lo, hi));   // inside
  // The nearest point is (0, 2, 1), about 0.707 away, just within 0.75.
  EXPECT_TRUE(CollisionUtil::CollideSphereAABB2({-0.5f, 2.5f, 1}, 0.75f, lo, hi));
}

TEST(CollisionUtil, CollideSphereRay) {
  const VekVector3 c(0, 0, 0);
  struct Case {
    const char* name;
    VekVector3 origin, dir;
    float length;
    bool want;
  };
  // Reaching the surface exactly at the segment's end counts, as does grazing it. An origin on the
  // surface does not count as inside, nor does the entry at distance 0; such a ray collides once
  // it is long enough to reach the far side, 2 units on.
  const Case cases[] = {
      {"origin inside", {0.5f, 0, 0}, kPlusX, 0.1f, true},
      {"reaches it", {-5, 0, 0}, kPlusX, 4.0f, true},
      {"ends short", {-5, 0, 0}, kPlusX, 3.9f, false},
      {"heading away", {-5, 0, 0}, kUtilMinusX, 10.0f, false},
      {"passes beside", {-5, 1.1f, 0}, kPlusX, 10.0f, false},
      {"grazes", {-5, 1.0f, 0}, kPlusX, 10.0f, true},
      {"origin on the surface, heading in", {-1, 0, 0}, kPlusX, 0.5f, false},
      {"origin on the surface, reaching the far side", {-1, 0, 0}, kPlusX, 2.0f, true},
  };
  for (const Case& c2 : cases) {
    EXPECT_EQ(CollisionUtil::CollideSphereRay(c, 1.0f, c2.origin, c2.dir, c2.length), c2.want)
        << c2.name;
  }
}

}  // namespace
