/*
 * Exercises the three-component vector with hand-computed results. Where the inputs and results
 * fit a float exactly, the checks use the vector's own equality, so even a one-bit change fails;
 * rounded results from normalizing and rotating go through a tolerance helper instead. Exact
 * equality is itself pinned by the comparison test, on which the other tests lean. The tests share
 * no mutable state and can run in any order.
 */
#include "core/VekVector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// The tolerance is absolute and applies to each component separately, so a failure names the axis
// that is off. A NaN component fails.
void ExpectVectorNear(const VekVector3& got, const VekVector3& want, float tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST(CoreVector, ComparisonIsExact) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    VekVector3 a;
    VekVector3 b;
    bool equal;
  };
  // The nextafter row differs by a single float step, which rules out a hidden epsilon. NaN
  // differs even from itself, so identical NaN vectors must compare unequal.
  const Case cases[] = {
      {"same", {1, 2, 3}, {1, 2, 3}, true},
      {"signed zeros", {0.0f, -0.0f, 0.0f}, {-0.0f, 0.0f, -0.0f}, true},
      {"last component", {1, 2, 3}, {1, 2, std::nextafter(3.0f, 4.0f)}, false},
      {"NaN", {nan, 0, 0}, {nan, 0, 0}, false},
      {"NaN in z", {1, 2, nan}, {1, 2, 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

TEST(CoreVector, Algebra) {
  const VekVector3 a(1, 2, 3);
  const VekVector3 b(-4, 5, 0.5f);
  EXPECT_EQ(a + b, VekVector3(-3, 7, 3.5f));
  EXPECT_EQ(a - b, VekVector3(5, -3, 2.5f));
  EXPECT_EQ(-a, VekVector3(-1, -2, -3));
  EXPECT_EQ(a * b, VekVector3(-4, 10, 1.5f));
  EXPECT_EQ(a * 2.0f, VekVector3(2, 4, 6));
  EXPECT_EQ(2.0f * a, VekVector3(2, 4, 6));
  EXPECT_EQ(DotProduct(a, b), -4.0f + 10.0f + 1.5f);

  // Division multiplies by the reciprocal: the bits of v * (1/3), not of v / 3.
  const VekVector3 v(1, 10, 100);
  const float third = 1.0f / 3.0f;
  EXPECT_EQ(v / 3.0f, VekVector3(1 * third, 10 * third, 100 * third));
  VekVector3 w = v;
  w /= 3.0f;
  EXPECT_EQ(w, v / 3.0f);

  // Traces to (2, 3, 4), then (1, 2, 3), then (3, 6, 9).
  VekVector3 acc(1, 1, 1);
  acc += a;
  acc -= VekVector3(1, 1, 1);
  acc *= 3.0f;
  EXPECT_EQ(acc, VekVector3(3, 6, 9));
}

TEST(CoreVector, CrossProductIsLeftToRightHanded) {
  struct Case {
    VekVector3 a;
    VekVector3 b;
    VekVector3 cross;
  };
  const Case cases[] = {
      {gVectorUnitX, gVectorUnitY, gVectorUnitZ},
      {gVectorUnitY, gVectorUnitZ, gVectorUnitX},
      {gVectorUnitZ, gVectorUnitX, gVectorUnitY},
      {gVectorUnitY, gVectorUnitX, -gVectorUnitZ},
      {{1, 2, 3}, {4, 5, 6}, {2 * 6 - 3 * 5, 3 * 4 - 1 * 6, 1 * 5 - 2 * 4}},
      {{1, 2, 3}, {2, 4, 6}, {0, 0, 0}},
  };
  // Exact equality still works for the negated unit vector because zeros of either sign compare
  // equal.
  for (const Case& c : cases) EXPECT_EQ(CrossProduct(c.a, c.b), c.cross);
}

TEST(CoreVector, LengthsAndNormalize) {
  const VekVector3 v(3, 12, 4);
  EXPECT_EQ(SquaredLength(v), 169.0f);
  EXPECT_EQ(Length(v), 13.0f);
  EXPECT_EQ(SquaredLengthXZ(v), 25.0f);
  EXPECT_EQ(LengthXZ(v), 5.0f);

  ExpectVectorNear(Normalize(VekVector3(3, 0, 4)), VekVector3(0.6f, 0, 0.8f), 1e-7f);
  // Squaring 1e-18 gives 1e-36, still above the smallest normal float of about 1.18e-38, so the
  // direction survives.
  ExpectVectorNear(Normalize(VekVector3(0, -1e-18f, 0)), VekVector3(0, -1, 0), 1e-7f);  // tiny but normal
  // A zero vector, or one whose squared length underflows, gives the zero vector.
  EXPECT_EQ(Normalize(VekVector3(0, 0, 0)), gVectorZero);
  // Here the squares are about 1e-60, which a float rounds to zero.
  EXPECT_EQ(Normalize(VekVector3(1e-30f, 0, -1e-30f)), gVectorZero);
}

TEST(CoreVector, InterpolateAndRotateY) {
  const VekVector3 a(0, 10, -2);
  const VekVector3 b(4, 20, 2);
  EXPECT_EQ(Interpolate(a, b, 0.0f), a);
  EXPECT_EQ(Interpolate(a, b, 0.25f), VekVector3(1, 12.5f, -1));
  EXPECT_EQ(Interpolate(a, b, 1.0f), b);

  const float halfPi = std::numbers::pi_v<float> / 2.0f;
  // A positive quarter turn takes +X to +Z and +Z to -X, leaving y alone. The tolerance is needed
  // because halfPi is itself rounded.
  ExpectVectorNear(RotateY(VekVector3(1, 0, 0), halfPi), VekVector3(0, 0, 1), 1e-6f);
  ExpectVectorNear(RotateY(VekVector3(0, 5, 1), halfPi), VekVector3(-1, 5, 0), 1e-6f);
  ExpectVectorNear(RotateY(VekVector3(2, 0, 0), -halfPi), VekVector3(0, 0, -2), 2e-5f);
}

TEST(CoreVector, AccessAndConversion) {
  VekVector3 v(1, 2, 3);
  v[1] = 7;
  // Both index forms count from zero and return writable references: [1] is y and (2) is z.
  v(2) += 1;
  EXPECT_EQ(v, VekVector3(1, 7, 4));
  v.AddX(1);
  v.MulY(2);
  v.SetZ(-1);
  EXPECT_EQ(v.GetX(), 2.0f);
  EXPECT_EQ(v.GetY(), 14.0f);
  EXPECT_EQ(v.GetZ(), -1.0f);
  v.SetAll(5);
  EXPECT_EQ(v, VekVector3(5, 5, 5));
  v.Reset();
  EXPECT_EQ(v, gVectorZero);

  const D3DXVECTOR3 d{4, 5, 6};
  const VekVector3 fromD3D(&d);
  EXPECT_EQ(fromD3D, VekVector3(4, 5, 6));
  const D3DXVECTOR3 back = fromD3D.ToD3DX();
  EXPECT_EQ(back.y, 5.0f);
}

}  // namespace
