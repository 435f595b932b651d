#include "world/VuvTerrain.h"

#include "core/VekNotBuilt.h"

namespace {

constinit VuvTerrain::HeightFunction sHeight = nullptr;
constinit VuvTerrain::NormalFunction sNormal = nullptr;

}  // namespace

bool VuvTerrain::_bEnable = true;

void VuvTerrain::Read(VekFileChunk&) { VEK_NOT_BUILT("VuvTerrain::Read"); }

float VuvTerrain::GetHoleHeight(float x, float z) {
  if (sHeight == nullptr) {
    VEK_NOT_BUILT("VuvTerrain::GetHoleHeight");
    return kHoleHeight;
  }
  return sHeight(x, z);
}

VekVector3 VuvTerrain::GetInterpolatedNormal(float x, float z) {
  if (sNormal == nullptr) {
    VEK_NOT_BUILT("VuvTerrain::GetInterpolatedNormal");
    return gVectorUnitY;
  }
  return sNormal(x, z);
}

void VuvTerrain::SetHeightField(HeightFunction height, NormalFunction normal) {
  sHeight = height;
  sNormal = normal;
}

void VuvTerrain::Activate() {}
void VuvTerrain::Deactivate() {}
