#pragma once
// StatusDisplay: the status display. Placeholder until the interface is built: nothing to set up
// or clear yet, and a repair tool handed to it is not shown.

class SquadCommandGroup;
class Weapon;

class StatusDisplay {
 public:
  static void Destroy();
  // The repair tool a local controller's display shows (null: none).
  static void SetRepairTool(int joystickIndex, const Weapon* tool);
  // The squad-order group of a local controller's display; null outside the local views.
  static SquadCommandGroup* GetSquadGroup(int joystickIndex);
};
