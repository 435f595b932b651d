/*
 * Checks a box transform against the tightest box around the moved corners. ExpectBox compares two
 * boxes axis by axis, and CornerBox finds the expected box by brute force. The identity and a
 * quarter turn have hand-written results; the remaining matrices are compared with CornerBox
 * within a small tolerance.
 */
#include "core/VekBox.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/VekMatrix.h"

namespace {

void ExpectBox(const VekBox& got, const VekBox& want, float tolerance) {
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(got.min[k], want.min[k], tolerance) << "min " << k;
    EXPECT_NEAR(got.max[k], want.max[k], tolerance) << "max " << k;
  }
}

// The box around the eight corners, each taken through the matrix.
VekBox CornerBox(const VekBox& box, const VekMatrix& m) {
  // Both ends start at a real transformed corner; starting at zero would pull the origin into a
  // box that lies away from it.
  VekBox out(m.ApplyTransform(box.min), m.ApplyTransform(box.min));
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of i pick max or min on X, Y and Z: i = 5 gives (max.x, min.y, max.z).
    const VekVector3 corner(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                            i & 4 ? box.max.z : box.min.z);
    const VekVector3 p = m.ApplyTransform(corner);
    for (int k = 0; k < 3; ++k) {
      out.min[k] = std::min(out.min[k], p[k]);
      out.max[k] = std::max(out.max[k], p[k]);
    }
  }
  return out;
}

TEST(CoreBox, TransformedBox) {
  const VekBox box(0, 0, 0, 1, 2, 3);
  EXPECT_EQ(box.GetTransformedBox(__IdentityMatrix).min, box.min);
  EXPECT_EQ(box.GetTransformedBox(__IdentityMatrix).max, box.max);

  // A quarter turn: X goes to -Z, Z to X.
  const VekMatrix turn(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1);
  // Corner (1, 2, 3) lands on (3, 2, -1), so the X range 0..1 becomes Z -1..0.
  ExpectBox(box.GetTransformedBox(turn), VekBox(0, 0, -1, 3, 2, 0), 0.0f);

  struct Case {
    const char* name;
    VekBox box;
    VekMatrix m;
  };
  VekMatrix rotated;
  rotated.SetRotateArbitraryAxis(0.7f, VekVector3(1, 2, -0.5f));
  rotated.SetTranslation(VekVector3(10, -4, 2));
  VekMatrix scaled = rotated;
  scaled.Scale(2.0f, -1.0f, 0.5f);
  const Case cases[] = {
      {"translated", VekBox(-1, -2, -3, 1, 2, 3), VekMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1)},
      {"rotated", VekBox(-1, 0, 2, 3, 1, 4), rotated},
      {"mirrored and scaled", VekBox(-1, 0, 2, 3, 1, 4), scaled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectBox(c.box.GetTransformedBox(c.m), CornerBox(c.box, c.m), 1e-5f);
  }
}

}  // namespace
