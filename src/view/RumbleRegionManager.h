#pragma once
// RumbleRegionManager: the rumble regions, and the region factory of "rumble". Placeholder
// until the controls are built: linked at every set-up, it makes no region.

#include "render/VuvRegionFactory.h"

class RumbleRegionManager : public VuvRegionFactory {
 public:
  static RumbleRegionManager& Instance();
  int Create(const VuvRegionDesc& desc, const char* type) override;
  // End of a state: no rumble region is left.
  static void Reset();

 private:
  RumbleRegionManager() : VuvRegionFactory("rumble") {}
};
