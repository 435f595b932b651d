#include "ai/ControllerManager.h"

#include "core/VekNotBuilt.h"

void ControllerManager::Update(float) {}
void ControllerManager::Reset() {}
void ControllerManager::Init() { VEK_NOT_BUILT("ControllerManager::Init"); }

void ControllerManager::AddController(Controller*) {}
void ControllerManager::RemoveController(Controller*) {}
