#pragma once
// WaterEffect: splashes and ripples on the water surface; the effect manager "Water". It brackets
// the level's water per game state (Init, Cleanup) and hands the water its configuration (the
// "Effect" scope naming "Water"). Until water effects are built nothing is drawn and adding one
// logs once that it is missing. The
// effects asked for are kept (name key, place, heading), so the callers' requests can be seen
// before a renderer takes them; the list is bounded and a full list refuses new effects.

#include <cstdint>
#include <span>

#include "core/VekVector3.h"
#include "effects/EffectManagers.h"

class WaterEffect final : public SKEffectManager<WaterEffect> {
 public:
  WaterEffect() : SKEffectManager(kManagerRows[kManagerWater]) {}

  // VuvWater::Init, VuvWater::Cleanup and VuvWater::ReadConfig.
  void Init() override;
  void Cleanup() override;
  void ReadConfig(VekConfig& config) override;

  // An effect asked for: its name key, the world position and the heading (zero for an
  // effect without one).
  struct Added {
    uint32_t effectKey = 0;
    VekVector3 position;
    VekVector3 direction;
  };
  static constexpr int kMaxAdded = 256;

  // The effect of the name key at the world position. A key of 0 adds nothing.
  static void AddWaterEffect(uint32_t effectKey, const VekVector3& position);
  // The effect of the name key at the world position, heading along the direction.
  static void AddDirectionalWaterEffect(uint32_t effectKey, const VekVector3& position,
                                        const VekVector3& direction);

  // The effects kept since the last ClearAdded, oldest first.
  static std::span<const Added> GetAdded();
  static void ClearAdded();
};
