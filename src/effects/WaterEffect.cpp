#include "effects/WaterEffect.h"

#include "core/VekNotBuilt.h"

namespace {

constinit WaterEffect::Added sAdded[WaterEffect::kMaxAdded] = {};
constinit int sAddedCount = 0;

void Keep(uint32_t effectKey, const VekVector3& position, const VekVector3& direction) {
  if (effectKey == 0 || sAddedCount >= WaterEffect::kMaxAdded) return;
  sAdded[sAddedCount++] = WaterEffect::Added{effectKey, position, direction};
}

}  // namespace

void WaterEffect::AddDirectionalWaterEffect(uint32_t effectKey, const VekVector3& position,
                                            const VekVector3& direction) {
  VEK_NOT_BUILT("WaterEffect::AddDirectionalWaterEffect");
  Keep(effectKey, position, direction);
}

void WaterEffect::AddWaterEffect(uint32_t effectKey, const VekVector3& position) {
  VEK_NOT_BUILT("WaterEffect::AddWaterEffect");
  Keep(effectKey, position, VekVector3(0.0f, 0.0f, 0.0f));
}

std::span<const WaterEffect::Added> WaterEffect::GetAdded() {
  return {sAdded, static_cast<size_t>(sAddedCount)};
}

void WaterEffect::ClearAdded() { sAddedCount = 0; }
