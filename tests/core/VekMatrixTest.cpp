/*
 * Checks the 4x4 float matrix through gtest: construction, conversion to and from the D3DX type,
 * rotations, products and inverses. Vectors are rows multiplied from the left, so the translation
 * sits in row 3 and the left factor of a product acts first. One shared constant matrix with
 * uneven elements feeds many of the tests, because an identity or symmetric input would hide
 * swapped indices. Results that must round identically are compared by bits, and those that pass
 * through trigonometry or division by tolerance.
 */
#include "core/VekMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "core/VekQuaternion.h"

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

// The tolerance is absolute and applies to each component separately, not to the distance between
// the points.
void ExpectNear(const VekVector3& got, const VekVector3& want, float tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

void ExpectMatrixNear(const VekMatrix& got, const VekMatrix& want, float tolerance) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got(r, c), want(r, c), tolerance) << r << "," << c;
  }
}

// Stricter than comparing floats: 0.0f and -0.0f are equal as numbers but differ here, so a match
// means the same operations with the same rounding.
bool SameBits(const VekMatrix& a, const VekMatrix& b) {
  return std::memcmp(&a, &b, sizeof(VekMatrix)) == 0;
}

// Reset has to come first because a default matrix is all zeros; without it the rotation part
// would stay zero and each point would land on (x, y, z).
VekMatrix Translation(float x, float y, float z) {
  VekMatrix m;
  m.Reset();
  m.SetTranslation(VekVector3(x, y, z));
  return m;
}

// A general matrix: every element different and rounding in products.
const VekMatrix kGeneral(0.3f, -1.7f, 2.2f, 0.1f,   //
                         1.1f, 0.9f, -0.4f, 0.0f,   //
                         -2.5f, 0.6f, 1.3f, 0.7f,   //
                         10.5f, -3.25f, 7.1f, 1.0f);

TEST(CoreMatrix, DefaultIsZeroAndResetIsIdentity) {
  VekMatrix m;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m(r, c), 0.0f);
  }
  m.Reset();
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.GetElement(r, c), r == c ? 1.0f : 0.0f);
  }
  EXPECT_TRUE(SameBits(m, __IdentityMatrix));
  EXPECT_TRUE(SameBits(gMatrixIdentity, __IdentityMatrix));
}

TEST(CoreMatrix, AlignedEverywhere) {
  VekMatrix local[3];
  auto heap = std::make_unique<VekMatrix>();
  std::vector<VekMatrix> many(5);
  // Covers stack, single heap and vector storage. Neighbouring array elements are aligned only if
  // the size of the type is a multiple of 16 too.
  for (const VekMatrix* p : {&local[0], &local[1], &local[2], heap.get(), &many[3]}) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  }
}

TEST(CoreMatrix, RowsAndConversions) {
  // Three-component rows get their fourth element from the constructor: 0 for the axes and 1 for
  // the translation.
  const VekMatrix m(VekVector3(1, 2, 3), VekVector3(4, 5, 6), VekVector3(7, 8, 9), VekVector3(10, 11, 12));
  EXPECT_EQ(m[0], VekVector4(1, 2, 3, 0));
  EXPECT_EQ(m[2], VekVector4(7, 8, 9, 0));
  EXPECT_EQ(m[3], VekVector4(10, 11, 12, 1));
  EXPECT_EQ(m.GetYAxis(), VekVector3(4, 5, 6));
  EXPECT_EQ(m.GetTranslation(), VekVector3(10, 11, 12));
  EXPECT_EQ(m(3, 1), 11.0f);

  VekMatrix n = m;
  n.SetZAxis(1, 2, 3, 4);
  EXPECT_EQ(n[2], VekVector4(1, 2, 3, 4));
  n.SetXAxis(VekVector3(-1, -2, -3));
  EXPECT_EQ(n[0], VekVector4(-1, -2, -3, 0));
  // Translate adds to the existing row, (10, 11, 12) + (1, 1, 1), and leaves its w at 1.
  n.Translate(VekVector3(1, 1, 1));
  EXPECT_EQ(n[3], VekVector4(11, 12, 13, 1));

  // The 16 floats go to the port layer and back unchanged, row by row.
  const D3DXMATRIX d = kGeneral.ToD3DX();
  // Both probes lie off the diagonal, so a transposed copy fails: the mirrored elements are 0.7
  // and 1.1.
  EXPECT_EQ(d.m[3][2], 7.1f);
  EXPECT_EQ(d.m[0][1], -1.7f);
  EXPECT_TRUE(SameBits(VekMatrix(&d), kGeneral));
}

TEST(CoreMatrix, PointsAndDirections) {
  const VekMatrix m = Translation(10, 0, 0);
  EXPECT_EQ(m.ApplyTransform(VekVector3(1, 2, 3)), VekVector3(11, 2, 3));
  EXPECT_EQ(m.ApplyRotation(VekVector3(1, 2, 3)), VekVector3(1, 2, 3));
  EXPECT_EQ(m.ApplyTransform(VekVector4(1, 2, 3, 1)), VekVector4(11, 2, 3, 1));
  // With w = 0 the translation row is multiplied away, so the vector behaves as a direction.
  EXPECT_EQ(m.ApplyTransform(VekVector4(1, 2, 3, 0)), VekVector4(1, 2, 3, 0));
  // x row0 + y row1 + z row2 + w row3 on a general matrix.
  const VekVector4 v = kGeneral.ApplyTransform(VekVector4(1, 2, 3, 4));
  // The sum is 0.3 + 2.2 - 7.5 + 42 = 37. EXPECT_FLOAT_EQ allows a few units in the last place, as
  // the order of additions may differ.
  EXPECT_FLOAT_EQ(v.x, 0.3f + 2 * 1.1f + 3 * -2.5f + 4 * 10.5f);
  EXPECT_FLOAT_EQ(v.w, 0.1f + 0.0f + 3 * 0.7f + 4 * 1.0f);
}

TEST(CoreMatrix, RotationsFollowTheLeftHandedConvention) {
  struct Case {
    const char* name;
    void (VekMatrix::*set)(float);
    VekVector3 in;
    VekVector3 out;
  };
  const Case cases[] = {
      {"Y turns X to -Z", &VekMatrix::SetRotateY, {1, 0, 0}, {0, 0, -1}},
      {"Y turns Z to X", &VekMatrix::SetRotateY, {0, 0, 1}, {1, 0, 0}},
      {"Z turns X to Y", &VekMatrix::SetRotateZ, {1, 0, 0}, {0, 1, 0}},
      {"X turns Y to Z", &VekMatrix::SetRotateX, {0, 1, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VekMatrix m(kGeneral);  // every element is overwritten
    (m.*c.set)(kHalfPi);
    // A tolerance is needed because kHalfPi is rounded, so its cosine is tiny but not exactly
    // zero.
    ExpectNear(m.ApplyTransform(c.in), c.out, 1e-6f);
    EXPECT_EQ(m[3], VekVector4(0, 0, 0, 1));
  }

  // With angle -p the Z row of an X rotation is (0, sin p, cos p).
  VekMatrix x;
  x.SetRotateX(-0.3f);
  EXPECT_EQ(x[2], VekVector4(0, std::sin(0.3f), std::cos(0.3f), 0));
}

TEST(CoreMatrix, RotateAndScaleMultiplyOnTheRight) {
  const VekMatrix base = kGeneral;
  // Pairs each in-place rotation with the setter that builds the same rotation alone, so one loop
  // can compare them.
  struct Case {
    const char* name;
    void (VekMatrix::*apply)(float);
    void (VekMatrix::*set)(float);
  };
  const Case cases[] = {
      {"X", &VekMatrix::RotateX, &VekMatrix::SetRotateX},
      {"Y", &VekMatrix::RotateY, &VekMatrix::SetRotateY},
      {"Z", &VekMatrix::RotateZ, &VekMatrix::SetRotateZ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VekMatrix m = base;
    (m.*c.apply)(0.8f);
    VekMatrix r;
    (r.*c.set)(0.8f);
    // The in-place form must round exactly like the full product with the rotation as right
    // factor, which makes the rotation act after base.
    EXPECT_TRUE(SameBits(m, base * r));
  }

  VekMatrix s = base;
  s.Scale(2.0f, -3.0f, 0.5f);
  for (int r = 0; r < 4; ++r) {
    // Scaling on the right multiplies columns, so the translation row is scaled as well: 10.5
    // becomes 21. Column 3 is untouched.
    EXPECT_EQ(s[r], VekVector4(base(r, 0) * 2.0f, base(r, 1) * -3.0f, base(r, 2) * 0.5f, base(r, 3)));
  }
}

TEST(CoreMatrix, ProductMatchesThePortLayerBitForBit) {
  VekMatrix b;
  b.SetRotateArbitraryAxis(1.3f, VekVector3(0.2f, -1, 0.7f));
  // The translation must follow the rotation setter, which overwrites the whole matrix, row 3
  // included.
  b.SetTranslation(VekVector3(-2, 3.5f, 8));
  const VekMatrix product = kGeneral * b;

  const D3DXMATRIX da = kGeneral.ToD3DX();
  const D3DXMATRIX db = b.ToD3DX();
  D3DXMATRIX dp;
  bxMatrixMultiply44(&dp, &da, &db);
  EXPECT_TRUE(SameBits(product, VekMatrix(&dp)));

  // A x B applies A first: a point through A then B.
  const VekVector3 p(1, -2, 0.5f);
  const VekMatrix ta = Translation(1, 2, 3);
  VekMatrix rz;
  rz.SetRotateZ(kHalfPi);
  // Here p moves to (2, 0, 3.5) and then turns to (0, 2, 3.5). The opposite order would give (3,
  // 3, 3.5), so a swapped product cannot pass.
  ExpectNear((ta * rz).ApplyTransform(p), rz.ApplyTransform(ta.ApplyTransform(p)), 1e-6f);

  VekMatrix m = kGeneral;
  m *= b;
  EXPECT_TRUE(SameBits(m, product));
}

TEST(CoreMatrix, ArbitraryAxisMatchesTheAxisRotations) {
  struct Case {
    const char* name;
    VekVector3 axis;
    void (VekMatrix::*set)(float);
  };
  // The axes have lengths 3, 0.5 and 1, so the results agree only if the setter normalises its
  // axis.
  const Case cases[] = {
      {"X", {3, 0, 0}, &VekMatrix::SetRotateX},
      {"Y", {0, 0.5f, 0}, &VekMatrix::SetRotateY},
      {"Z", {0, 0, 1}, &VekMatrix::SetRotateZ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VekMatrix arbitrary(kGeneral);
    arbitrary.SetRotateArbitraryAxis(0.6f, c.axis);
    VekMatrix axis;
    (axis.*c.set)(0.6f);
    ExpectMatrixNear(arbitrary, axis, 1e-6f);
  }
  // A tilted axis stays fixed, and the rotation keeps lengths.
  VekMatrix m;
  m.SetRotateArbitraryAxis(2.0f, VekVector3(1, 1, 1));
  // (2, 2, 2) lies on the rotation axis, so no angle may move it.
  ExpectNear(m.ApplyRotation(VekVector3(2, 2, 2)), VekVector3(2, 2, 2), 1e-5f);
  EXPECT_NEAR(Length(m.ApplyRotation(VekVector3(1, 0, 0))), 1.0f, 1e-6f);
}

TEST(CoreMatrix, TransposeAllSixteen) {
  VekMatrix t = kGeneral;
  t.Transpose4x4();
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t(r, c), kGeneral(c, r));
  }
  t.Transpose4x4();
  EXPECT_TRUE(SameBits(t, kGeneral));
}

TEST(CoreMatrix, FastInverseOfRigidMatrices) {
  struct Case {
    const char* name;
    VekMatrix m;
  };
  VekMatrix tilted;
  tilted.SetRotateArbitraryAxis(2.4f, VekVector3(-0.3f, 0.8f, 0.5f));
  tilted.SetTranslation(VekVector3(120.5f, -3, 44));
  VekMatrix composed;
  composed.SetRotateY(-1.1f);
  composed.RotateX(0.4f);
  composed.RotateZ(3.0f);
  // Set after the rotations on purpose: RotateX and RotateZ multiply on the right and would turn a
  // translation already in row 3.
  composed.SetTranslation(VekVector3(-7, 2, 0.25f));
  // The quaternion in the last case has a squared length of 0.9996, so that matrix is rigid only
  // because the constructor normalises it.
  const Case cases[] = {
      {"identity", __IdentityMatrix},
      {"translation only", Translation(10, -20, 30)},
      {"tilted axis", tilted},
      {"three rotations", composed},
      {"from a quaternion", VekMatrix(VekQuaternion(0.1f, -0.7f, 0.3f, 0.64f), VekVector3(1, 2, 3))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VekMatrix inv = c.m.GetInverseFast();
    // Both orders are checked, with the fourth column and the translation row included in the
    // comparison.
    ExpectMatrixNear(c.m * inv, __IdentityMatrix, 1e-5f);
    ExpectMatrixNear(inv * c.m, __IdentityMatrix, 1e-5f);
    const VekVector3 p(3, -1, 2);
    ExpectNear(inv.ApplyTransform(c.m.ApplyTransform(p)), p, 1e-4f);
    // The general inverse agrees on rigid matrices.
    ExpectMatrixNear(c.m.GetInverse(), inv, 1e-5f);
  }

  // Only element (3, 3) of the fourth column is set; the rest is kept as it was.
  VekMatrix odd = Translation(1, 2, 3);
  odd.SetXAxis(1, 0, 0, 0.5f);
  // 7 is neither 0 nor 1, so the 1 expected below shows that the element is written and not
  // copied, while the 0.5 in row 0 is carried over.
  odd(3, 3) = 7.0f;
  const VekMatrix inv = odd.GetInverseFast();
  EXPECT_EQ(inv(0, 3), 0.5f);
  EXPECT_EQ(inv(3, 3), 1.0f);
  EXPECT_EQ(inv.GetTranslation(), VekVector3(-1, -2, -3));
}

TEST(CoreMatrix, GeneralInverse) {
  VekMatrix scaled;
  scaled.SetRotateZ(0.5f);
  scaled.Scale(2.0f, 3.0f, 0.25f);
  scaled.SetTranslation(VekVector3(4, 5, 6));
  // Neither matrix is rigid: kGeneral has a fourth column other than (0, 0, 0, 1), and scaled has
  // uneven column scales, so transposing the rotation part would not invert them.
  for (const VekMatrix& m : {kGeneral, scaled}) {
    ExpectMatrixNear(m * m.GetInverse(), __IdentityMatrix, 1e-5f);
  }
  // A singular matrix has no inverse: the identity comes back instead of infinities.
  VekMatrix flat = __IdentityMatrix;
  // A zero row makes the determinant 0.
  flat.SetYAxis(VekVector3(0, 0, 0));
  EXPECT_TRUE(SameBits(flat.GetInverse(), __IdentityMatrix));
}

TEST(CoreMatrix, DirectionMatrixIsAnOrthonormalFrame) {
  // Forward and up have lengths 5 and 2, yet the axes must come out with length 1. The third
  // argument becomes the translation row.
  const VekMatrix m = DirectionMatrix(VekVector3(0, 0, 5), VekVector3(0, 2, 0), VekVector3(1, 2, 3));
  ExpectNear(m.GetXAxis(), VekVector3(1, 0, 0), 1e-7f);
  ExpectNear(m.GetYAxis(), VekVector3(0, 1, 0), 1e-7f);
  ExpectNear(m.GetZAxis(), VekVector3(0, 0, 1), 1e-7f);
  EXPECT_EQ(m[3], VekVector4(1, 2, 3, 1));
  EXPECT_EQ(m(0, 3), 0.0f);

  // An up vector not square to the forward one is made square.
  const VekMatrix t = DirectionMatrix(VekVector3(1, 0, 1), VekVector3(0.3f, 1, 0), gVectorZero);
  // Forward keeps its direction and up gives way: the two inputs have a dot product of 0.3, so
  // both cannot be kept.
  ExpectNear(t.GetZAxis(), Normalize(VekVector3(1, 0, 1)), 1e-6f);
  EXPECT_NEAR(DotProduct(t.GetXAxis(), t.GetYAxis()), 0.0f, 1e-6f);
  EXPECT_NEAR(DotProduct(t.GetYAxis(), t.GetZAxis()), 0.0f, 1e-6f);
  EXPECT_NEAR(Length(t.GetYAxis()), 1.0f, 1e-6f);
  // Fixes the handedness, since a mirrored frame would pass the length and right-angle checks
  // above.
  ExpectNear(CrossProduct(t.GetXAxis(), t.GetYAxis()), t.GetZAxis(), 1e-6f);
}

}  // namespace
