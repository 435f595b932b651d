#include "view/VuvInputManager.h"

#include "core/VekNotBuilt.h"

VuvMouse* VuvInputManager::GetMouse(uint8_t) { return nullptr; }
void VuvInputManager::Init() { VEK_NOT_BUILT("VuvInputManager::Init"); }
