#include "effects/WaterEffect.h"

#include "core/FixedLog.h"
#include "core/VekNotBuilt.h"
#include "world/VuvWater.h"

namespace {

constinit FixedLog<WaterEffect::Added, WaterEffect::kMaxAdded> sAdded;

void Keep(uint32_t effectKey, const VekVector3& position, const VekVector3& direction) {
  if (effectKey != 0) sAdded.Add(WaterEffect::Added{effectKey, position, direction});
}

}  // namespace

void WaterEffect::Init() { VuvWater::Init(); }

void WaterEffect::Cleanup() { VuvWater::Cleanup(); }

void WaterEffect::ReadConfig(VekConfig& config) { VuvWater::ReadConfig(config); }

void WaterEffect::AddDirectionalWaterEffect(uint32_t effectKey, const VekVector3& position,
                                            const VekVector3& direction) {
  VEK_NOT_BUILT("WaterEffect::AddDirectionalWaterEffect");
  Keep(effectKey, position, direction);
}

void WaterEffect::AddWaterEffect(uint32_t effectKey, const VekVector3& position) {
  VEK_NOT_BUILT("WaterEffect::AddWaterEffect");
  Keep(effectKey, position, VekVector3(0.0f, 0.0f, 0.0f));
}

std::span<const WaterEffect::Added> WaterEffect::GetAdded() { return sAdded.Items(); }

void WaterEffect::ClearAdded() { sAdded.Clear(); }
