#pragma once
// TriggerRegionManager: a mission's trigger regions. Placeholder until match rules are built: set-
// up logs once that it is missing.

class TriggerRegionManager {
 public:
  static void Create();
  static void Destroy();
};
