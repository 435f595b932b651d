#include "core/VekQuaternion.h"

#include <cmath>

#include "core/VekMath.h"
#include "core/VekMatrix.h"

VekQuaternion::VekQuaternion(const VekMatrix& m) {
  float q[3];
  const float trace = m(0, 0) + m(1, 1) + m(2, 2);
  if (trace > 0.0f) {
    const float r = std::sqrt(trace + 1.0f);
    w = r * 0.5f;
    const float f = 0.5f / r;
    q[0] = f * (m(2, 1) - m(1, 2));
    q[1] = f * (m(0, 2) - m(2, 0));
    q[2] = f * (m(1, 0) - m(0, 1));
  } else {
    // Start from the largest diagonal element, so the square root is of a value >= 1.
    int i = m(0, 0) < m(1, 1) ? 1 : 0;
    if (m(i, i) < m(2, 2)) i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const float r = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1.0f);
    q[i] = r * 0.5f;
    const float f = 0.5f / r;
    w = f * (m(k, j) - m(j, k));
    q[j] = f * (m(j, i) + m(i, j));
    q[k] = f * (m(k, i) + m(i, k));
  }
  // The formulas above are those of a column-vector matrix; ours is its transpose, which
  // is the conjugate rotation.
  x = -q[0];
  y = -q[1];
  z = -q[2];
}

VekVector3 VekQuaternion::RotateVector(const VekVector3& v) const {
  return VekMatrix(*this, gVectorZero).ApplyRotation(v);
}

VekQuaternion Interpolate(const VekQuaternion& q1, const VekQuaternion& q2, float t) {
  float d = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
  float sign = 1.0f;
  if (d < 0.0f) {
    d = -d;
    sign = -1.0f;
  }
  float w1;
  float w2;
  if (1.0f - d >= 0.0001f) {
    // Divided, not multiplied by a reciprocal: at t = 0 and t = 1 the weights are then
    // exactly 1 and 0, and the end points come back unchanged.
    const float theta = std::acos(d);
    const float sinTheta = VekMath::Sin(theta);
    w1 = VekMath::Sin((1.0f - t) * theta) / sinTheta;
    w2 = VekMath::Sin(t * theta) / sinTheta;
  } else {
    w1 = 1.0f - t;
    w2 = t;
  }
  w2 *= sign;
  VekQuaternion q{w1 * q1.x + w2 * q2.x, w1 * q1.y + w2 * q2.y, w1 * q1.z + w2 * q2.z,
                  w1 * q1.w + w2 * q2.w};
  const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (std::fabs(n - 1.0f) > 0.0001f && n > 0.0f) {
    const float inv = 1.0f / std::sqrt(n);
    q.x *= inv;
    q.y *= inv;
    q.z *= inv;
    q.w *= inv;
  }
  return q;
}
