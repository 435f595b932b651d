#pragma once
// SoundStreamRegionFactory: the region factory of "soundstream": the streamed ambient sound regions. Placeholder until sound is
// built: linked at every set-up, it makes no region.

#include "render/VuvRegionFactory.h"

class SoundStreamRegionFactory : public VuvRegionFactory {
 public:
  static SoundStreamRegionFactory& Instance();
  int Create(const VuvRegionDesc& desc, const char* type) override;

 private:
  SoundStreamRegionFactory() : VuvRegionFactory("soundstream") {}
};
