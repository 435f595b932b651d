#pragma once
// SoundStaticRegionFactory: the region factory of "soundstatic": the static ambient sound regions. Placeholder until sound is
// built: linked at every set-up, it makes no region.

#include "render/VuvRegionFactory.h"

class SoundStaticRegionFactory : public VuvRegionFactory {
 public:
  static SoundStaticRegionFactory& Instance();
  int Create(const VuvRegionDesc& desc, const char* type) override;

 private:
  SoundStaticRegionFactory() : VuvRegionFactory("soundstatic") {}
};
