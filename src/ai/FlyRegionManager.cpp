#include "ai/FlyRegionManager.h"

#include "core/VekNotBuilt.h"

FlyRegionManager& FlyRegionManager::Instance() {
  static FlyRegionManager factory;
  return factory;
}

int FlyRegionManager::Create(const VuvRegionDesc&, const char*) {
  VEK_NOT_BUILT("FlyRegionManager::Create");
  return 0;
}

bool FlyRegionManager::RayTest(const VekVector3&, const VekVector3&, float) {
  VEK_NOT_BUILT("FlyRegionManager::RayTest");
  return false;
}
