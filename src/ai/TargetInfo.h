#pragma once
// TargetInfo: the targeting record of a controllable (where it aims from and at) and the rank
// of a target inside an aiming cone. The four-vector form below the cone rank is the stand-in
// the soldier's boarding choice still calls: every candidate ranks alike there, so the first
// wins.

#include <cstdint>

#include "core/VekVector3.h"

class TargetInfo {
 public:
  // The rank of a target point in the cone from origin along direction (unit length): the
  // distance along the axis plus 16 x the squared distance off it (horizontal only unless
  // full); -1 when the point lies behind, beyond range + radius, or outside the cone whose
  // allowance at distance a is a x slope + radius. A point on the cone's edge is inside.
  static float GetTargetPrio(const VekVector3& origin, const VekVector3& direction,
                             const VekVector3& point, float radius, float slope, float range,
                             bool full);

  void SetAimPoint(const VekVector3& point) { aimPoint = point; }

  VekVector3 aimOrigin{0.0f, 0.0f, 0.0f};
  VekVector3 aimPoint{0.0f, 0.0f, 0.0f};
  int32_t flag = 0;
};
