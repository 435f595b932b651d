#include "collision/CollisionManager.h"

#include <algorithm>

#include "collision/TreeGrid.h"

CollisionManager* CollisionManager::sInstance = nullptr;

CollisionManager::CollisionManager(const VekVector3& min, const VekVector3& max) {
  // The smallest cell is a 64th of the larger side, a hair less so that 64 cells fit.
  const float extent = std::max(max.x - min.x, max.z - min.z);
  mGrid = std::make_unique<TreeGrid>(min, max, extent / 64.0f * 0.999f);
}

CollisionManager::~CollisionManager() = default;

bool CollisionManager::Create(const VekVector3& min, const VekVector3& max) {
  if (sInstance) return false;
  sInstance = new CollisionManager(min, max);
  return true;
}

void CollisionManager::Destroy() {
  delete sInstance;
  sInstance = nullptr;
}
