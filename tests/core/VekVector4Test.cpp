/*
 * Covers the four-component vector and the types tested beside it: planes, spheres and angles. The
 * main rule is which operations see w: functions taking the three-component base ignore it, while
 * the vector's own operators and equality include it. Planes are compared through their
 * four-component base, so the normal and w are checked together.
 */
#include "core/VekVector4.h"

#include <gtest/gtest.h>

#include "core/VekAngle.h"
#include "core/VekPlane.h"
#include "core/VekSphere.h"

namespace {

TEST(CoreVector4, ViewsItsFirstThreeComponents) {
  VekVector4 v(1, 2, 3, 4);
  // The base reference shares storage with v and starts at the same address, so a write through it
  // shows up in v.
  VekVector3& view = v;
  EXPECT_EQ(static_cast<void*>(&view), static_cast<void*>(&v));
  view.SetY(20);
  EXPECT_EQ(v.GetY(), 20.0f);
  EXPECT_EQ(Length(VekVector4(3, 0, 4, 100)), 5.0f);  // w plays no part in 3D algebra
  EXPECT_EQ(v[3], 4.0f);
  v(3) = 8;
  EXPECT_EQ(v.GetW(), 8.0f);
}

TEST(CoreVector4, OwnOperatorsUseAllFourComponents) {
  VekVector4 v(1, 2, 3, 4);
  v *= 2.0f;
  EXPECT_EQ(v, VekVector4(2, 4, 6, 8));
  v /= 4.0f;
  EXPECT_EQ(v, VekVector4(0.5f, 1, 1.5f, 2));
  EXPECT_EQ(VekVector4(1, 2, 3, 4) + VekVector4(1, 1, 1, 1), VekVector4(2, 3, 4, 5));
  EXPECT_EQ(-VekVector4(1, 2, 3, 4), VekVector4(-1, -2, -3, -4));
  // Equality looks at w too, where the three-component view would not.
  EXPECT_NE(VekVector4(1, 2, 3, 4), VekVector4(1, 2, 3, 5));

  const D3DXVECTOR4 d{1, 2, 3, 4};
  EXPECT_EQ(VekVector4(&d), VekVector4(1, 2, 3, 4));
  EXPECT_EQ(VekVector4(1, 2, 3, 4).ToD3DX().w, 4.0f);
}

TEST(CoreVector4, PlanesAndSpheres) {
  const VekPlane none;
  EXPECT_EQ(static_cast<const VekVector4&>(none), VekVector4(0, 0, 0, 0));

  // Normal (0, 2, 0) through (5, 3, 1): w = -(normal . point) = -6, normal not normalised.
  const VekPlane plane(VekVector3(0, 2, 0), VekVector3(5, 3, 1));
  EXPECT_EQ(static_cast<const VekVector4&>(plane), VekVector4(0, 2, 0, -6));
  // A point lies on the plane when normal . point + w is zero: here 2 * 3 - 6 = 0, whatever x and
  // z are.
  EXPECT_EQ(DotProduct(plane.GetNormal(), VekVector3(-7, 3, 9)) + plane.w, 0.0f);
  VekPlane copy;
  copy = plane;
  EXPECT_EQ(copy.w, -6.0f);

  const VekSphere sphere(VekVector3(1, 2, 3), 4.5f);
  EXPECT_EQ(sphere.GetCenter(), VekVector3(1, 2, 3));
  EXPECT_EQ(sphere.GetRadius(), 4.5f);
}

TEST(CoreVector4, AngleDoubles) {
  const VekAngle zero;
  EXPECT_EQ(zero.GetCos(), 1.0f);
  EXPECT_EQ(zero.GetSin(), 0.0f);
  // 30 degrees doubled is 60 degrees.
  const VekAngle a(0.8660254f, 0.5f);
  // By the double-angle identities, cos is 0.75 - 0.25 = 0.5 and sin is 2 * 0.8660254 * 0.5 =
  // 0.8660254.
  const VekAngle d = a.Double();
  EXPECT_NEAR(d.GetCos(), 0.5f, 1e-6f);
  EXPECT_NEAR(d.GetSin(), 0.8660254f, 1e-6f);
  // 90 degrees doubled is a half turn.
  const VekAngle right = VekAngle(0.0f, 1.0f).Double();
  EXPECT_EQ(right.GetCos(), -1.0f);
  EXPECT_EQ(right.GetSin(), 0.0f);
}

}  // namespace
