/*
 * Checks a cubic curve segment built from two end points, two end tangents and a scale, through
 * the constructor or through Set. Zero tangents give a straight line; other tangents are checked
 * by position and slope at both ends for three scales.
 */
#include "core/VekHermiteVector3.h"

#include <gtest/gtest.h>

namespace {

void ExpectNear(const VekVector3& got, const VekVector3& want, float tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST(CoreHermite, StraightSegmentWithoutTangents) {
  const VekHermiteVector3 h(gVectorZero, VekVector3(1, 0, 0), gVectorZero, gVectorZero, 1.0f);
  // With zero tangents x is 3t² - 2t³, so 0.5 gives 0.75 - 0.25 = 0.5, exact in float.
  EXPECT_EQ(h.Evaluate(0.5f), VekVector3(0.5f, 0, 0));
  EXPECT_EQ(h.Evaluate(0.0f), gVectorZero);
  EXPECT_EQ(h.Evaluate(1.0f), VekVector3(1, 0, 0));
  // Flat at both ends.
  EXPECT_EQ(h.Derivative(0.0f), gVectorZero);
  EXPECT_EQ(h.Derivative(1.0f), gVectorZero);
}

TEST(CoreHermite, EndPointsAndScaledSlopes) {
  struct Case {
    const char* name;
    float scale;
  };
  const VekVector3 p0(1, 2, 3);
  const VekVector3 p1(-4, 0.5f, 8);
  const VekVector3 t0(0, 10, 0);
  const VekVector3 t1(3, -1, 2);
  for (const Case& c : {Case{"unit scale", 1.0f}, Case{"scale 2", 2.0f}, Case{"scale 0.25", 0.25f}}) {
    SCOPED_TRACE(c.name);
    VekHermiteVector3 h;
    h.Set(p0, p1, t0, t1, c.scale);
    EXPECT_EQ(h.d, p0);
    EXPECT_EQ(h.c, c.scale * t0);
    ExpectNear(h.Evaluate(0.0f), p0, 0.0f);
    // At 1 the coefficients add up, so rounding is tolerated; at 0 only d or c is left.
    ExpectNear(h.Evaluate(1.0f), p1, 1e-5f);
    ExpectNear(h.Derivative(0.0f), c.scale * t0, 0.0f);
    ExpectNear(h.Derivative(1.0f), c.scale * t1, 1e-5f);
  }
}

}  // namespace
