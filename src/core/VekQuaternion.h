#pragma once
// VekQuaternion: a rotation as x, y, z, w (w last), the companion of VekMatrix. The default
// is the identity rotation (0, 0, 0, 1). Converting to a matrix uses the row-vector
// convention of VekMatrix, so the matrix of a x b is the matrix of b times the matrix of a
// (b acts first).

#include "core/VekVector3.h"

class VekMatrix;

struct VekQuaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  constexpr VekQuaternion() = default;
  constexpr VekQuaternion(float qx, float qy, float qz, float qw) : x(qx), y(qy), z(qz), w(qw) {}
  // The rotation of the matrix's 3 x 3 part, which must be a pure rotation.
  explicit VekQuaternion(const VekMatrix& m);

  // Rotates a vector through the equivalent matrix.
  VekVector3 RotateVector(const VekVector3& v) const;
};

static_assert(sizeof(VekQuaternion) == 4 * sizeof(float));

// The Hamilton product a x b.
inline VekQuaternion operator*(const VekQuaternion& a, const VekQuaternion& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,  //
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,  //
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,  //
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Spherical interpolation from q1 (t = 0) to q2 (t = 1) along the shorter arc; a linear blend
// when the two are nearly equal; renormalised when the result is off unit length by more
// than 0.0001. The sines come from the table (VekMath).
VekQuaternion Interpolate(const VekQuaternion& q1, const VekQuaternion& q2, float t);
