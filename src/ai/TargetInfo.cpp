/*
 * Splits the offset to a point into a part along the aim and a squared part across it, then scores
 * both in one number.
 */
#include "ai/TargetInfo.h"

float TargetInfo::GetTargetPrio(const VekVector3& origin, const VekVector3& direction,
                                const VekVector3& point, float radius, float slope, float range,
                                bool full) {
  const VekVector3 v = point - origin;
  const float a = DotProduct(v, direction);
  if (a < 0.0f || a > range + radius) return -1.0f;
  const VekVector3 s = v - direction * a;
  const float q = full ? SquaredLength(s) : s.x * s.x + s.z * s.z;
  const float allowance = a * slope + radius;
  if (q > allowance * allowance) return -1.0f;
  // A point 10 ahead and 0.5 aside gives 10 + 16 x 0.25 = 14.
  return a + 16.0f * q;
}
