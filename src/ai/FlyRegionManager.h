#pragma once
// FlyRegionManager: the region factory of "danger": the danger regions that flyers avoid. Placeholder until the AI is
// built: linked at every set-up, it makes no region.

#include "core/VekVector3.h"
#include "render/VuvRegionFactory.h"

class FlyRegionManager : public VuvRegionFactory {
 public:
  static FlyRegionManager& Instance();
  int Create(const VuvRegionDesc& desc, const char* type) override;
  // Whether the fat ray (radius) from start to end meets a danger region; none exist yet.
  static bool RayTest(const VekVector3& start, const VekVector3& end, float radius);

 private:
  FlyRegionManager() : VuvRegionFactory("danger") {}
};
