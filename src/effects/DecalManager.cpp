#include "effects/DecalManager.h"

#include "core/VekNotBuilt.h"

void DecalManager::AddDirectionalDecal(uint32_t, const VekVector3&, const VekVector3&, float) {
  VEK_NOT_BUILT("DecalManager::AddDirectionalDecal");
}
