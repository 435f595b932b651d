#pragma once
// TargetInfo: the AI's targeting record of a controllable. Placeholder until the AI is built:
// every target has the same priority, so the first candidate wins.

#include "core/VekVector3.h"

class TargetInfo {
 public:
  // The priority of a bounding sphere seen from eye along direction (smaller is preferred;
  // below 0 never chosen), with the angle and distance factors.
  static float GetTargetPrio(const VekVector3& centre, float radius, const VekVector3& eye,
                             const VekVector3& direction, float angleFactor, float rangeFactor);
};
