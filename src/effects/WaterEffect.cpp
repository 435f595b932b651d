#include "effects/WaterEffect.h"

#include "core/VekNotBuilt.h"

void WaterEffect::AddDirectionalWaterEffect(uint32_t, const VekVector3&, const VekVector3&) {
  VEK_NOT_BUILT("WaterEffect::AddDirectionalWaterEffect");
}

void WaterEffect::AddWaterEffect(uint32_t, const VekVector3&) {
  VEK_NOT_BUILT("WaterEffect::AddWaterEffect");
}
