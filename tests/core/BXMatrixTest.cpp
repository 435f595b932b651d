/*
 * Holds the matrix and vector helpers to exact results: products against a scalar loop bit for
 * bit, inverses by multiplying back, and each in-place call against a call with separate output.
 * Vectors are rows multiplied from the left, so in a product the left matrix acts first and
 * translation sits in the fourth row. The inverse tests also fix what happens on refusal: the
 * result is false, the output becomes the identity, and the determinant is still handed out if a
 * pointer was given.
 */
#include "core/BXMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Fills the matrix row by row: value i goes to row i / 4, column i % 4, so the thirteenth value (i
// = 12) lands in m[3][0], where the translation starts. Elements without a value stay zero, which
// makes Make({}) the all-zero matrix. The list must not hold more than 16 values, because the
// index is not checked.
BXMatrix44 Make(std::initializer_list<float> values) {
  BXMatrix44 m{};
  int i = 0;
  for (float v : values) {
    m.m[i / 4][i % 4] = v;
    ++i;
  }
  return m;
}

BXMatrix44 Identity() { return Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); }

// Stricter than comparing floats: 0.0f and -0.0f count as different here, so a result must also
// have the right sign on its zeros.
bool SameBits(const BXMatrix44& a, const BXMatrix44& b) {
  return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

// The product written the plain way, with the additions in the order the four-wide code
// makes them: the vector code must give these exact bits.
BXMatrix44 ScalarProduct(const BXMatrix44& a, const BXMatrix44& b) {
  BXMatrix44 out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Float addition is not associative, so grouping the four terms differently could change the
      // last bit. Starting from 0.0f matters too: it turns a sum of negative zeros into +0.
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum = sum + a.m[r][k] * b.m[k][c];
      out.m[r][c] = sum;
    }
  }
  return out;
}

// Two general matrices with values that round in every product.
const BXMatrix44 kA = Make({0.3f, -1.7f, 2.2f, 0.1f,    //
                            1.1f, 0.9f, -0.4f, 0.0f,    //
                            -2.5f, 0.6f, 1.3f, 0.7f,    //
                            10.5f, -3.25f, 7.1f, 1.0f});
const BXMatrix44 kB = Make({1.9f, 0.2f, -0.8f, 0.5f,    //
                            -0.3f, 2.4f, 1.6f, -1.1f,   //
                            0.7f, -0.9f, 0.35f, 2.0f,   //
                            -4.0f, 5.5f, 0.25f, 1.5f});

TEST(PortMatrix, ProductMatchesScalarBitForBit) {
  BXMatrix44 out;
  bxMatrixMultiply44(&out, &kA, &kB);
  EXPECT_TRUE(SameBits(out, ScalarProduct(kA, kB)));

  BXMatrix44 d3dx;
  EXPECT_EQ(D3DXMatrixMultiply(&d3dx, &kA, &kB), &d3dx);
  EXPECT_TRUE(SameBits(d3dx, out));
}

TEST(PortMatrix, ProductMayWriteOverEitherInput) {
  BXMatrix44 expected;
  bxMatrixMultiply44(&expected, &kA, &kB);

  // Each result row needs only the same row of the left input, so an overwrite here would spoil
  // elements within one row.
  BXMatrix44 a = kA;
  bxMatrixMultiply44(&a, &a, &kB);
  EXPECT_TRUE(SameBits(a, expected));

  // The right input is harder: every result row needs all four rows of it, so storing row 0 early
  // would corrupt rows 1 to 3.
  BXMatrix44 b = kB;
  bxMatrixMultiply44(&b, &kA, &b);
  EXPECT_TRUE(SameBits(b, expected));

  // Squaring in place reads the whole matrix before writing.
  BXMatrix44 sq = kA;
  bxMatrixMultiply44(&sq, &sq, &sq);
  EXPECT_TRUE(SameBits(sq, ScalarProduct(kA, kA)));
}

TEST(PortMatrix, TranslationThenScaleAppliesInRowOrder) {
  const BXMatrix44 translate = Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
  const BXMatrix44 scale = Make({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
  BXMatrix44 both;
  bxMatrixMultiply44(&both, &translate, &scale);

  // The origin is first moved to (1, 2, 3) and then doubled to (2, 4, 6).
  BXVector4 p{0, 0, 0, 1};
  bxVectorMultiply4(&p, &p, &both);  // in place
  EXPECT_EQ(p.x, 2.0f);
  EXPECT_EQ(p.y, 4.0f);
  EXPECT_EQ(p.z, 6.0f);
  EXPECT_EQ(p.w, 1.0f);

  // The other order scales first, so the translation is not doubled.
  bxMatrixMultiply44(&both, &scale, &translate);
  p = {0, 0, 0, 1};
  bxVectorMultiply4(&p, &p, &both);
  EXPECT_EQ(p.x, 1.0f);
  EXPECT_EQ(p.y, 2.0f);
  EXPECT_EQ(p.z, 3.0f);
}

TEST(PortMatrix, VectorTimesMatrix) {
  const BXMatrix44 translate = Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, -6, 7, 1});
  const BXVector4 point{1, 0, 0, 1};
  BXVector4 out;
  bxVectorMultiply4(&out, &point, &translate);
  EXPECT_EQ(out.x, 6.0f);
  EXPECT_EQ(out.y, -6.0f);
  EXPECT_EQ(out.z, 7.0f);
  EXPECT_EQ(out.w, 1.0f);

  // A direction (w = 0) ignores the translation; a general matrix sums v[i] x M[i][j].
  const BXVector4 dir{1, 0, 0, 0};
  bxVectorMultiply4(&out, &dir, &translate);
  EXPECT_EQ(out.x, 1.0f);
  EXPECT_EQ(out.y, 0.0f);
  const BXVector4 v{1, 2, 3, 4};
  bxVectorMultiply4(&out, &v, &kA);
  // This is the first column of kA weighted by v: 0.3 + 2.2 - 7.5 + 42 = 37. The comparison allows
  // a few units in the last place, since the test may round its sum differently.
  EXPECT_FLOAT_EQ(out.x, 1 * 0.3f + 2 * 1.1f + 3 * -2.5f + 4 * 10.5f);
  EXPECT_FLOAT_EQ(out.w, 1 * 0.1f + 2 * 0.0f + 3 * 0.7f + 4 * 1.0f);
}

TEST(PortMatrix, TransposeSwapsRowsAndColumns) {
  BXMatrix44 t;
  bxMatrixTransposeSafe44(&t, &kA);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(t(i, j), kA(j, i)) << i << "," << j;
  }
}

TEST(PortMatrix, InverseOfInvertibleMatrices) {
  struct Case {
    const char* name;
    BXMatrix44 m;
    // NaN means that no determinant is given for the case, and the check on it is skipped.
    float det;
  };
  // The determinants can be worked by hand: 2 x 4 x 0.5 = 4 for the scale, and 1.5 x 2 x (1.001 x
  // 0 + 0.1001) = 0.3003 for the projection.
  const Case cases[] = {
      {"identity", Identity(), 1.0f},
      {"scale and translation", Make({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 3, -2, 1, 1}), 4.0f},
      // Rotation by 90 degrees about Z, determinant 1.
      {"rotation", Make({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 1.0f},
      // A perspective projection: the fourth column is not (0, 0, 0, 1).
      {"projection", Make({1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.001f, 1, 0, 0, -0.1001f, 0}),
       0.3003f},
      {"general", kA, std::numeric_limits<float>::quiet_NaN()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BXMatrix44 inv;
    float det = 0.0f;
    ASSERT_TRUE(bxMatrixInverse(&inv, &det, &c.m));
    if (!std::isnan(c.det)) {
      EXPECT_NEAR(det, c.det, 1e-5f);
    }
    BXMatrix44 product;
    bxMatrixMultiply44(&product, &c.m, &inv);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(product(i, j), i == j ? 1.0f : 0.0f, 1e-5f);
    }
  }
  BXMatrix44 inv;
  // The determinant pointer is optional. The comparison is by bits, so no element off the diagonal
  // may come out as -0.0.
  ASSERT_TRUE(bxMatrixInverse(&inv, nullptr, &cases[0].m));
  EXPECT_TRUE(SameBits(inv, Identity()));
}

TEST(PortMatrix, InverseMayWriteOverItsInput) {
  BXMatrix44 separate;
  ASSERT_TRUE(bxMatrixInverse(&separate, nullptr, &kB));
  BXMatrix44 m = kB;
  ASSERT_TRUE(bxMatrixInverse(&m, nullptr, &m));
  EXPECT_TRUE(SameBits(m, separate));
}

TEST(PortMatrix, SingularInputGivesIdentityAndReportsDeterminant) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    BXMatrix44 m;
    // When false, the determinant is only required to have been written, as its value may be NaN
    // or merely tiny.
    bool detIsZero;
  };
  const Case cases[] = {
      {"zero row", Make({1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3}), true},
      {"zero column", Make({0, 2, 3, 4, 0, 1, 0, 0, 0, 6, 7, 8, 0, 1, 2, 3}), true},
      {"two equal rows", Make({1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 1, 1}), true},
      {"all zero", Make({}), true},
      {"NaN element", Make({1, 0, 0, 0, 0, nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), false},
      {"infinite element", Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, inf, 0, 0, 1}), false},
      // Determinant 1e-40 (below the smallest normal float): 1/det overflows.
      {"vanishing scale",
       Make({1e-10f, 0, 0, 0, 0, 1e-10f, 0, 0, 0, 0, 1e-10f, 0, 0, 0, 0, 1e-10f}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from kA proves that a refusal really writes the identity instead of leaving the
    // output alone.
    BXMatrix44 out = kA;
    // A marker that none of the cases produces. A NaN determinant passes the later inequality as
    // well, because NaN is unequal to every number.
    float det = 123.0f;
    EXPECT_FALSE(bxMatrixInverse(&out, &det, &c.m));
    EXPECT_TRUE(SameBits(out, Identity()));
    if (c.detIsZero) {
      EXPECT_EQ(det, 0.0f);
    }
    EXPECT_NE(det, 123.0f);  // the determinant is reported even when refused

    // In place as well, and without a determinant pointer.
    BXMatrix44 inPlace = c.m;
    EXPECT_FALSE(bxMatrixInverse(&inPlace, nullptr, &inPlace));
    EXPECT_TRUE(SameBits(inPlace, Identity()));
  }
}

TEST(PortMatrix, LayoutMatchesDirect3D) {
  EXPECT_EQ(sizeof(D3DXMATRIX), 16 * sizeof(float));
  EXPECT_EQ(alignof(BXMatrix44), 16u);
  D3DXVECTOR3 a{1, 2, 3};
  D3DXVECTOR3 b{0, 0, 0};
  // Assignment has to return its left side by reference, as it does for built-in types, or chained
  // assignments would work on a copy.
  D3DXVECTOR3& r = (b = a);
  EXPECT_EQ(&r, &b);
  EXPECT_EQ(b.x, 1.0f);
  EXPECT_EQ(b.z, 3.0f);
}

}  // namespace
