#include "ai/ControllerManager.h"

#include "core/VekNotBuilt.h"

void ControllerManager::Reset() {}
void ControllerManager::Init() { VEK_NOT_BUILT("ControllerManager::Init"); }
