#include "ui/StatusDisplay.h"

#include "core/VekNotBuilt.h"

void StatusDisplay::Destroy() {}

void StatusDisplay::SetRepairTool(int, const Weapon*) { VEK_NOT_BUILT("StatusDisplay::SetRepairTool"); }
