#pragma once
// SoundStreamRegionFactory: the region factory of "soundstream": a region whose type text is
// "soundstream <sound> [ratio]" becomes a streamed entity sound of that name at the region's
// placement, its max and mute distance the region's W and, with a ratio above 0, its min
// distance W / ratio.

#include "render/VuvRegionFactory.h"

class SoundStreamRegionFactory : public VuvRegionFactory {
 public:
  static SoundStreamRegionFactory& Instance();
  // 1 when the entity sound was made, 0 when refused (a bad name, a full pool).
  int Create(const VuvRegionDesc& desc, const char* type) override;

 private:
  SoundStreamRegionFactory() : VuvRegionFactory("soundstream") {}
};
