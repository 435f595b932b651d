/*
 * Keeps contact normals in recording order and strips movement against them one by one, each from
 * the previous result, so the order can affect the outcome.
 */
#include "collision/Restrictor.h"

#include <algorithm>

Restrictor::Restrictor(int limit) : mLimit(std::clamp(limit, 0, kMaxNormals)) {
  for (VekVector3& n : mNormals) n.Reset();
}

void Restrictor::AddNormal(const VekVector3& normal) {
  if (mCount < mLimit) mNormals[mCount++] = normal;
}

void Restrictor::RestrictMovement(VekVector3& v) const {
  for (int i = 0; i < mCount; ++i) {
    const VekVector3& n = mNormals[i];
    const float d = DotProduct(v, n);
    if (d < 0.0f) v = v - n * d;
  }
}

VekVector3 Restrictor::RestrictMovement(const VekVector3& direction, float& speed) const {
  if (mCount == 0 || speed > 5.0f) return direction;
  VekVector3 v = direction;
  for (int i = 0; i < mCount; ++i) {
    const VekVector3& n = mNormals[i];
    const float d = DotProduct(v, n);
    if (d < 0.0f) {
      v = v - n * d;
      const float len = Length(v);
      if (len > 0.0f) {
        v = v / len;
        // Direction (1, 0, 0) against normal (-0.6, 0.8, 0) leaves (0.64, 0.48, 0), 0.8 long, so
        // speed 4 becomes 5.
        speed = speed / len;
      }
    }
  }
  return v;
}
