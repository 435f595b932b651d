#pragma once
// RumbleRegionManager: the rumble regions. Placeholder until the controls are built: nothing to
// set up or clear yet.

class RumbleRegionManager {
 public:
  static void Reset();
};
