#include "rules/BoundaryManager.h"

#include "core/VekNotBuilt.h"

void BoundaryManager::Read(VekFileChunk&) { VEK_NOT_BUILT("BoundaryManager::Read"); }

void BoundaryManager::Create() {}
void BoundaryManager::Destroy() {}
bool BoundaryManager::IsOutOfBounds(const VekVector3&) { return false; }
