#include <gtest/gtest.h>

#include <cmath>

#include "render/ReflectionRegion.h"
#include "render/VuvRegion.h"
#include "Placement.h"

namespace {

constexpr float kR = 2.5f;  // the radius the light system asks with

VuvRegionDesc Desc(uint32_t type, const VekVector4& size, const VekMatrix& m) {
  VuvRegionDesc desc;
  desc.matrix = m;
  desc.size = size;
  desc.typeHash = type;
  return desc;
}

const VekVector3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);
const float kS = std::sqrt(0.5f);

// Shapes placed away from the origin so that a lost translation shows.
const VekVector3 kT(10, 20, 30);
VuvRegionDesc Sphere(float radius) { return Desc(VuvRegion::kSphereHash, {0, 0, 0, radius}, Placed(kX, kY, kZ, kT)); }
VuvRegionDesc AxisBox() { return Desc(VuvRegion::kBoxHash, {1, 1, 1, 0}, Placed(kX, kY, kZ, kT)); }
// Half extents (2, 1, 1), turned 45 degrees about Y.
VuvRegionDesc TurnedBox() {
  return Desc(VuvRegion::kBoxHash, {2, 1, 1, 0}, Placed({kS, 0, -kS}, kY, {kS, 0, kS}, kT));
}
// Radius 5 (x; z adds to it), half height 10 along the row-1 axis.
VuvRegionDesc Cylinder(const VekVector3& x, const VekVector3& axis, const VekVector3& z) {
  return Desc(VuvRegion::kCylinderHash, {5, 10, 0, 0}, Placed(x, axis, z, kT));
}
VuvRegionDesc CylinderY() { return Cylinder(kX, kY, kZ); }
VuvRegionDesc CylinderX() { return Cylinder(kY, kX, kZ); }
VuvRegionDesc CylinderZ() { return Cylinder(kX, kZ, kY); }
// The axis tilted 45 degrees in the XY plane.
VuvRegionDesc CylinderTilted() { return Cylinder({kS, -kS, 0}, {kS, kS, 0}, kZ); }
// Normal +Y through y = 5: the region is everything below.
VuvRegionDesc Floor() { return Desc(VuvRegion::kPlaneHash, {0, 0, 0, 0}, Placed(kX, kZ, kY, {3, 5, 7})); }

}  // namespace

TEST(RenderShadowRegion, IntersectionFactorsOfEveryKind) {
  const struct Case {
    const char* what;
    VuvRegionDesc (*desc)();
    uint32_t kind;
    VekVector3 offset;  // from kT (from the origin for the plane)
    float factor;
  } cases[] = {
      {"sphere 10, D 5", [] { return Sphere(10); }, 1, {0, 5, 0}, 1.0f},
      {"sphere 10, D 10", [] { return Sphere(10); }, 1, {6, 0, 8}, 0.5f},
      {"sphere 10, D 12.5", [] { return Sphere(10); }, 1, {0, 0, -12.5f}, 0.0f},
      {"sphere 2 never reaches 1", [] { return Sphere(2); }, 1, {0, 0, 0}, 0.9f},
      {"box centre", AxisBox, 5, {0, 0, 0}, 0.7f},
      {"box face", AxisBox, 5, {0, -1, 0}, 0.5f},
      {"box 1.25 outside", AxisBox, 5, {0, 0, 2.25f}, 0.25f},
      {"box 2.5 outside", AxisBox, 5, {3.5f, 0, 0}, 0.0f},
      // Local (1.5, 0, 0): 0.5 from the nearest face.
      {"turned box inside", TurnedBox, 2, {1.5f * kS, 0, -1.5f * kS}, 0.6f},
      // World (1.5, 0, 0) is local (1.06, 0, 1.06): outside its z faces.
      {"turned box, axis-aligned point", TurnedBox, 2, {1.5f, 0, 0}, 0.5f * (2.5f - 0.0606602f) / 2.5f},
      {"plane e 0", Floor, 4, {0, 5, 0}, 0.5f},
      {"plane e -2.5", Floor, 4, {100, 2.5f, -40}, 1.0f},
      {"plane e 1.25", Floor, 4, {0, 6.25f, 0}, 0.25f},
      {"plane e 2.5", Floor, 4, {0, 7.5f, 0}, 0.0f},
      {"cylinder centre", CylinderY, 7, {0, 0, 0}, 1.0f},
      {"cylinder cap", CylinderY, 7, {0, 10, 0}, 0.5f},
      {"cylinder over the cap", CylinderY, 7, {0, -11, 0}, 0.3f},
      {"cylinder side", CylinderY, 7, {3, 0, 4}, 0.5f},
      {"cylinder near cap and side", CylinderY, 7, {0, 8, 4}, 0.5f * (2.5f + 1) / 2.5f},
      {"cylinder outside the side, by the cap", CylinderY, 7, {6, 9, 0}, 0.5f * (2.5f - 1) / 2.5f},
      {"cylinder beyond the rim dips below 0", CylinderY, 7, {7, 12, 0}, 0.5f * (2.5f - std::sqrt(8.0f)) / 2.5f},
      {"cylinder 12.5 along the axis", CylinderY, 7, {0, 12.5f, 0}, 0.0f},
      {"cylinder 7.5 from the axis", CylinderY, 7, {0, 0, 7.5f}, 0.0f},
      {"x cylinder over the cap", CylinderX, 6, {11, 0, 0}, 0.3f},
      {"z cylinder over the cap", CylinderZ, 8, {0, 0, -11}, 0.3f},
      {"tilted cylinder over the cap", CylinderTilted, 3, {11 * kS, 11 * kS, 0}, 0.3f},
      {"tilted cylinder side", CylinderTilted, 3, {5 * kS, -5 * kS, 0}, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ShadowRegion region(c.desc(), "shadow");
    ASSERT_EQ(region.GetShape(), c.kind);
    const VekVector3 p = (c.kind == VuvRegion::REGION_PLANE ? gVectorZero : kT) + c.offset;
    EXPECT_NEAR(region._GetIntersectionFactor(p, kR), c.factor, 1e-5f);
  }
}

TEST(RenderShadowRegion, CylindersAlongEachWorldAxisAgree) {
  const ShadowRegion x(CylinderX(), "shadow");
  const ShadowRegion y(CylinderY(), "shadow");
  const ShadowRegion z(CylinderZ(), "shadow");
  // The same local point (a across, b along the axis, c across) for each axis.
  for (const VekVector3& q : {VekVector3(3, 9, 2), VekVector3(1, 11.5f, 0), VekVector3(5.5f, 2, 1)}) {
    const float along = y._GetIntersectionFactor(kT + q, kR);
    EXPECT_GT(along, 0.0f);
    EXPECT_FLOAT_EQ(x._GetIntersectionFactor(kT + VekVector3(q.y, q.z, q.x), kR), along);
    EXPECT_FLOAT_EQ(z._GetIntersectionFactor(kT + VekVector3(q.z, q.x, q.y), kR), along);
  }
}

TEST(RenderShadowRegion, ShapelessKindsGiveZero) {
  // An unknown type hash makes a region of kind 0.
  const ShadowRegion none(Desc(0x12345678, {1, 1, 1, 1}, Placed(kX, kY, kZ, gVectorZero)), "shadow");
  ASSERT_EQ(none.GetShape(), VuvRegion::REGION_NONE);
  EXPECT_EQ(none._GetIntersectionFactor(gVectorZero, kR), 0.0f);

  // A kind beyond the known ones, set on a sphere that would otherwise contain the point.
  struct Beyond : ShadowRegion {
    Beyond() : ShadowRegion(Sphere(10), "shadow") { m_eShape = 9; }
  } beyond;
  EXPECT_EQ(beyond._GetIntersectionFactor(kT, kR), 0.0f);
}
