#pragma once
// WaterEffect: splashes and ripples on the water surface. Placeholder until water effects are
// built: adding one logs once that it is missing.

#include <cstdint>

#include "core/VekVector3.h"

class WaterEffect {
 public:
  // The effect of the name key at the world position.
  static void AddWaterEffect(uint32_t effectKey, const VekVector3& position);
  // The effect of the name key at the world position, heading along the direction.
  static void AddDirectionalWaterEffect(uint32_t effectKey, const VekVector3& position,
                                        const VekVector3& direction);
};
