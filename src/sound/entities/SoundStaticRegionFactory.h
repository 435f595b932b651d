#pragma once
// SoundStaticRegionFactory: the region factory of "soundstatic": a region whose type text is
// "soundstatic <sound> [ratio]" becomes a static entity sound of that name at the region's
// placement, its max and mute distance the region's W and, with a ratio above 0, its min
// distance W / ratio.

#include "render/VuvRegionFactory.h"

class SoundStaticRegionFactory : public VuvRegionFactory {
 public:
  static SoundStaticRegionFactory& Instance();
  // 1 when the entity sound was made, 0 when refused (a bad name, a full pool).
  int Create(const VuvRegionDesc& desc, const char* type) override;

 private:
  SoundStaticRegionFactory() : VuvRegionFactory("soundstatic") {}
};
