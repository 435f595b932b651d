#pragma once
// StatusDisplay: the status display. Placeholder until its display is built: a task in the
// common display frame that shows nothing; a repair tool handed to it is not shown.

#include "ui/HudDisplay.h"

class SquadCommandGroup;
class Weapon;

class StatusDisplay : public PerViewportDisplay<StatusDisplay, HudTask::kStatus> {
 public:
  // The repair tool a local controller's display shows (null: none).
  static void SetRepairTool(int joystickIndex, const Weapon* tool);
  // The squad-order group of a local controller's display; null outside the local views.
  static SquadCommandGroup* GetSquadGroup(int joystickIndex);
};
