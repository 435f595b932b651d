#pragma once
// FoleyFXRegionFactory: the region factory of "foleyfx": the regions that change footstep sounds. Placeholder until sound is
// built: linked at every set-up, it makes no region.

#include "render/VuvRegionFactory.h"

class FoleyFXRegionFactory : public VuvRegionFactory {
 public:
  static FoleyFXRegionFactory& Instance();
  int Create(const VuvRegionDesc& desc, const char* type) override;

 private:
  FoleyFXRegionFactory() : VuvRegionFactory("foleyfx") {}
};
