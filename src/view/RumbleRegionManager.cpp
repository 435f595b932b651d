/*
 * Create answers 0 for every request, and Reset has no state to clear because no region is stored.
 */
#include "view/RumbleRegionManager.h"

#include "core/VekNotBuilt.h"

RumbleRegionManager& RumbleRegionManager::Instance() {
  static RumbleRegionManager factory;
  return factory;
}

int RumbleRegionManager::Create(const VuvRegionDesc&, const char*) {
  VEK_NOT_BUILT("RumbleRegionManager::Create");
  return 0;
}

void RumbleRegionManager::Reset() {}
