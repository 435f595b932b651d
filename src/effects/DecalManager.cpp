#include "effects/DecalManager.h"

#include "core/VekNotBuilt.h"

void DecalManager::AddDirectionalDecal(uint32_t typeKey, const VekVector3& position, const VekVector3& direction,
                                       float size) {
  if (sAddObserver) sAddObserver(typeKey, position, direction, size);
  VEK_NOT_BUILT("DecalManager::AddDirectionalDecal");
}
