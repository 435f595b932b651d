#pragma once
// FlyRegionManager: the region factory of "danger": the danger regions that flyers avoid. Placeholder until the AI is
// built: linked at every set-up, it makes no region.

#include "render/VuvRegionFactory.h"

class FlyRegionManager : public VuvRegionFactory {
 public:
  static FlyRegionManager& Instance();
  int Create(const VuvRegionDesc& desc, const char* type) override;

 private:
  FlyRegionManager() : VuvRegionFactory("danger") {}
};
