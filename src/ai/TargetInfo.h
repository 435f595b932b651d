#pragma once
// TargetInfo: the targeting record of a controllable (where it aims from and at, and whether its
// pilot looks through the weapon's zoom) and the rank of a target inside an aiming cone. Every
// controllable carries one; a soldier and a droid answer GameObject::GetTargetInfo with it.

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

  // Aim origin (world), where rays and targeting start from; written every turn by the kind.
  VekVector3 aimOrigin{0.0f, 0.0f, 0.0f};
  VekVector3 aimPoint{0.0f, 0.0f, 0.0f};  // world
  // The pilot looks through his weapon's zoom (seats and turrets keep it; a weapon change
  // clears it). It slows the pad's target tracking and hides the first-person hands.
  bool zoomed = false;
};
