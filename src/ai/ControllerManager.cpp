#include "ai/ControllerManager.h"

void ControllerManager::Update(float) {}
