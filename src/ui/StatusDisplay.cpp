#include "ui/StatusDisplay.h"

#include "core/VekNotBuilt.h"
#include "ui/SquadCommandGroup.h"

namespace {
constexpr int kLocalViews = 4;
SquadCommandGroup gSquadGroups[kLocalViews];
}  // namespace

SquadCommandGroup* StatusDisplay::GetSquadGroup(int joystickIndex) {
  return joystickIndex >= 0 && joystickIndex < kLocalViews ? &gSquadGroups[joystickIndex] : nullptr;
}

void StatusDisplay::SetRepairTool(int, const Weapon*) { VEK_NOT_BUILT("StatusDisplay::SetRepairTool"); }
