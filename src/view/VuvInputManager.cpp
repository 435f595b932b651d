#include "view/VuvInputManager.h"

VuvMouse* VuvInputManager::GetMouse(uint8_t) { return nullptr; }
