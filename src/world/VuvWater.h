#pragma once
// VuvWater: the water surfaces of the level.
// Placeholder until water is built: one level water plane that tools and tests may install
// (SetWaterPlane); with none installed no point is covered by water.

#include "core/VekVector3.h"

class VuvWater {
 public:
  // True when water covers the point's cell, with the surface height in height.
  static bool GetWaterHeight(const VekVector3& point, float& height);

  // The stand-in water: a level plane at height everywhere. ClearWaterPlane removes it.
  static void SetWaterPlane(float height);
  static void ClearWaterPlane();
};
