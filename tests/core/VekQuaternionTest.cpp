#include "core/VekQuaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "core/VekMatrix.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The unit quaternion of a rotation by angle about an axis (normalised here).
VekQuaternion AxisAngle(VekVector3 axis, float angle) {
  axis = Normalize(axis);
  const float s = std::sin(0.5f * angle);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * angle)};
}

float Dot(const VekQuaternion& a, const VekQuaternion& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

bool SameBits(const VekQuaternion& a, const VekQuaternion& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectSameRotation(const VekQuaternion& got, const VekQuaternion& want, float tolerance) {
  // q and -q are the same rotation.
  EXPECT_NEAR(std::fabs(Dot(got, want)), 1.0f, tolerance)
      << got.x << " " << got.y << " " << got.z << " " << got.w;
}

void ExpectMatrixNear(const VekMatrix& got, const VekMatrix& want, float tolerance) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got(r, c), want(r, c), tolerance) << r << "," << c;
  }
}

TEST(CoreQuaternion, DefaultIsTheIdentityRotation) {
  const VekQuaternion q;
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_EQ(q.w, 1.0f);
  const VekMatrix m(q, VekVector3(1, 2, 3));
  VekMatrix want = __IdentityMatrix;
  want.SetTranslation(VekVector3(1, 2, 3));
  EXPECT_EQ(std::memcmp(&m, &want, sizeof m), 0);
}

TEST(CoreQuaternion, MatrixRoundTrip) {
  // Each case exercises one branch of the matrix-to-quaternion conversion: a positive trace,
  // or the largest diagonal element on X, Y or Z (half turns and near-half turns).
  struct Case {
    const char* name;
    VekQuaternion q;
  };
  const Case cases[] = {
      {"identity", {0, 0, 0, 1}},
      {"small turn", AxisAngle({1, 2, 3}, 0.4f)},
      {"general", AxisAngle({-0.3f, 0.8f, 0.5f}, 2.0f)},
      {"half turn about X", AxisAngle({1, 0, 0}, kPi)},
      {"half turn about Y", AxisAngle({0, 1, 0}, kPi)},
      {"half turn about Z", AxisAngle({0, 0, 1}, kPi)},
      {"near half turn, mostly X", AxisAngle({1, 0.2f, -0.1f}, 3.0f)},
      {"near half turn, mostly Y", AxisAngle({0.1f, -1, 0.3f}, 3.1f)},
      {"near half turn, mostly Z", AxisAngle({-0.2f, 0.1f, 1}, 2.9f)},
      {"negative w", {0.2f, 0.3f, -0.1f, -0.927362f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VekMatrix m(c.q, VekVector3(5, 6, 7));
    const VekQuaternion back(m);
    ExpectSameRotation(back, c.q, 1e-5f);
    ExpectMatrixNear(VekMatrix(back, VekVector3(5, 6, 7)), m, 1e-5f);
  }
}

TEST(CoreQuaternion, MatrixMatchesTheAxisRotations) {
  struct Case {
    const char* name;
    VekVector3 axis;
    void (VekMatrix::*set)(float);
  };
  const Case cases[] = {
      {"X", {1, 0, 0}, &VekMatrix::SetRotateX},
      {"Y", {0, 1, 0}, &VekMatrix::SetRotateY},
      {"Z", {0, 0, 1}, &VekMatrix::SetRotateZ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VekMatrix want;
    (want.*c.set)(0.9f);
    ExpectMatrixNear(VekMatrix(AxisAngle(c.axis, 0.9f), gVectorZero), want, 1e-6f);
    ExpectSameRotation(VekQuaternion(want), AxisAngle(c.axis, 0.9f), 1e-6f);
  }
}

TEST(CoreQuaternion, MatrixNormalisesTheQuaternionFirst) {
  const VekQuaternion unit = AxisAngle({1, -1, 2}, 1.2f);
  const VekQuaternion doubled{unit.x * 2, unit.y * 2, unit.z * 2, unit.w * 2};
  ExpectMatrixNear(VekMatrix(doubled, gVectorZero), VekMatrix(unit, gVectorZero), 1e-6f);
  // A zero quaternion is not divided by its length: its rotation terms are the identity's.
  const VekMatrix zero(VekQuaternion(0, 0, 0, 0), gVectorZero);
  ExpectMatrixNear(zero, __IdentityMatrix, 0.0f);
}

TEST(CoreQuaternion, ProductComposesRotations) {
  const VekQuaternion a = AxisAngle({1, 0, 0}, 0.7f);
  const VekQuaternion b = AxisAngle({0.3f, 1, -0.2f}, -1.3f);
  // The matrix of a x b is the matrix of b times that of a: b acts first.
  ExpectMatrixNear(VekMatrix(a * b, gVectorZero),
                   VekMatrix(b, gVectorZero) * VekMatrix(a, gVectorZero), 1e-6f);
  // Hamilton's i j = k.
  const VekQuaternion k = VekQuaternion(1, 0, 0, 0) * VekQuaternion(0, 1, 0, 0);
  EXPECT_TRUE(SameBits(k, VekQuaternion(0, 0, 1, 0)));

  const VekVector3 v(1, 2, 3);
  const VekVector3 rotated = a.RotateVector(v);
  const VekVector3 want = VekMatrix(a, gVectorZero).ApplyRotation(v);
  EXPECT_EQ(rotated, want);
}

TEST(CoreQuaternion, InterpolationEndPoints) {
  struct Case {
    const char* name;
    VekQuaternion q1;
    VekQuaternion q2;
    bool flipped;  // dot product below zero: the shorter arc runs to -q2
  };
  const VekQuaternion a = AxisAngle({0, 1, 0}, 0.3f);
  const VekQuaternion b = AxisAngle({1, 1, 0}, 2.0f);
  const VekQuaternion minusB{-b.x, -b.y, -b.z, -b.w};
  const Case cases[] = {
      {"same side", a, b, false},
      {"opposite side", a, minusB, true},
      {"nearly equal", a, AxisAngle({0, 1, 0}, 0.3001f), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(SameBits(Interpolate(c.q1, c.q2, 0.0f), c.q1));
    const VekQuaternion end = Interpolate(c.q1, c.q2, 1.0f);
    const VekQuaternion want =
        c.flipped ? VekQuaternion{-c.q2.x, -c.q2.y, -c.q2.z, -c.q2.w} : c.q2;
    EXPECT_TRUE(SameBits(end, want)) << end.x << " " << end.y << " " << end.z << " " << end.w;
  }
}

TEST(CoreQuaternion, InterpolationFollowsTheShorterArc) {
  // Halfway between turns of 0.2 and 1.4 radians about one axis is a turn of 0.8.
  const VekVector3 axis(1, -2, 0.5f);
  const VekQuaternion q1 = AxisAngle(axis, 0.2f);
  const VekQuaternion q2 = AxisAngle(axis, 1.4f);
  ExpectSameRotation(Interpolate(q1, q2, 0.5f), AxisAngle(axis, 0.8f), 1e-6f);
  ExpectSameRotation(Interpolate(q1, q2, 0.25f), AxisAngle(axis, 0.5f), 1e-6f);

  // Given as -q2 the same rotation is reached the short way, not around the long arc.
  const VekQuaternion minus{-q2.x, -q2.y, -q2.z, -q2.w};
  ExpectSameRotation(Interpolate(q1, minus, 0.5f), AxisAngle(axis, 0.8f), 1e-6f);

  // Results are unit length.
  const VekQuaternion mid = Interpolate(q1, AxisAngle({0, 0, 1}, 2.5f), 0.37f);
  EXPECT_NEAR(Dot(mid, mid), 1.0f, 1e-5f);
}

TEST(CoreQuaternion, NearlyEqualQuaternionsBlendLinearly) {
  const VekQuaternion q1 = AxisAngle({0, 1, 0}, 0.5f);
  const VekQuaternion q2 = AxisAngle({0, 1, 0}, 0.5001f);
  const float t = 0.3f;
  const VekQuaternion got = Interpolate(q1, q2, t);
  const float w1 = 1.0f - t;
  const VekQuaternion want{w1 * q1.x + t * q2.x, w1 * q1.y + t * q2.y, w1 * q1.z + t * q2.z,
                           w1 * q1.w + t * q2.w};
  EXPECT_TRUE(SameBits(got, want));

  // Two equal quaternions, and two zero ones, give no division by zero.
  const VekQuaternion same = Interpolate(q1, q1, 0.6f);
  EXPECT_NEAR(Dot(same, q1), 1.0f, 1e-6f);
  const VekQuaternion zero = Interpolate(VekQuaternion(0, 0, 0, 0), VekQuaternion(0, 0, 0, 0), 0.5f);
  EXPECT_TRUE(SameBits(zero, VekQuaternion(0, 0, 0, 0)));
}

}  // namespace
