#include "world/SkyObjectManager.h"

#include "core/VekConfig.h"
#include "core/VekNotBuilt.h"

void SkyObjectManager::Load(VekConfig& scope) {
  VEK_NOT_BUILT("SkyObjectManager::Load");
  while (scope.ReadNextItem()) {
  }
}

void SkyObjectManager::Clear() {}
