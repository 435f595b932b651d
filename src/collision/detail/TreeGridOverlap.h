#pragma once
// The three overlap tests the grid's queries apply to an entry's sphere, in single precision.
// Kept private to the grid so that its filtering does not depend on the shape routines' unit;
// the arithmetic is the collision code's shared definition of these tests.

#include <cmath>

#include "core/VekVector3.h"

namespace treegrid_detail {

// Two spheres overlap: the squared distance of the centres is below the squared sum of the radii
// (touching spheres are apart).
inline bool SpheresOverlap(const VekVector3& c1, float r1, const VekVector3& c2, float r2) {
  const VekVector3 d = c2 - c1;
  const float sum = r1 + r2;
  return DotProduct(d, d) < sum * sum;
}

// The segment from o along the unit direction dir for length touches the sphere.
inline bool SphereTouchesRay(const VekVector3& centre, float radius, const VekVector3& o,
                             const VekVector3& dir, float length) {
  const VekVector3 k = centre - o;
  const float b = DotProduct(k, dir);
  const float c = DotProduct(k, k);
  const float r2 = radius * radius;
  if (c < r2) return true;  // the origin is inside
  if (b < 0.0f && c > r2) return false;
  const float m2 = c - b * b;
  if (m2 > r2) return false;
  const float root = std::sqrt(r2 - m2);
  const float t = c == r2 ? b + root : b - root;
  if (t < 0.0f) return false;
  return t <= length;
}

// The sphere meets the axis-aligned box [lo, hi] (touching counts).
inline bool SphereTouchesBox(const VekVector3& centre, float radius, const VekVector3& lo,
                             const VekVector3& hi) {
  float d2 = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float c = centre[i];
    if (c < lo[i]) {
      const float e = c - lo[i];
      d2 += e * e;
    }
    if (c > hi[i]) {
      const float e = c - hi[i];
      d2 += e * e;
    }
  }
  return d2 <= radius * radius;
}

}  // namespace treegrid_detail
