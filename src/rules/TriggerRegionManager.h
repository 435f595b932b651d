#pragma once
// TriggerRegionManager: the level's trigger regions that scripts watch. Placeholder until the
// match rules are built: no regions exist.

class TriggerRegionManager {
 public:
  // The first look at what stands in each region, once the level is loaded.
  static void InitialUpdate();
  // Per mission: made at set-up, gone at tear-down.
  static void Create();
  static void Destroy();
};
