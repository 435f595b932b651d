#include "rules/BoundaryManager.h"

void BoundaryManager::Create() {}
void BoundaryManager::Destroy() {}
