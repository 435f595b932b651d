#pragma once
// SoundSpaceRegionFactory: the region factory of "soundspace": the sound space regions. Placeholder until sound is
// built: linked at every set-up, it makes no region.

#include "render/VuvRegionFactory.h"

class SoundSpaceRegionFactory : public VuvRegionFactory {
 public:
  static SoundSpaceRegionFactory& Instance();
  int Create(const VuvRegionDesc& desc, const char* type) override;

 private:
  SoundSpaceRegionFactory() : VuvRegionFactory("soundspace") {}
};
