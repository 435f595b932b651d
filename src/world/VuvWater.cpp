#include "world/VuvWater.h"

#include "core/VekNotBuilt.h"

namespace {

constinit bool sHasPlane = false;
constinit float sPlaneHeight = 0.0f;

}  // namespace

bool VuvWater::GetWaterHeight(const VekVector3&, float& height) {
  if (!sHasPlane) {
    VEK_NOT_BUILT("VuvWater::GetWaterHeight");
    return false;
  }
  height = sPlaneHeight;
  return true;
}

void VuvWater::SetWaterPlane(float height) {
  sHasPlane = true;
  sPlaneHeight = height;
}

void VuvWater::ClearWaterPlane() { sHasPlane = false; }
