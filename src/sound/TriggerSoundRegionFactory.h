#pragma once
// TriggerSoundRegionFactory: the region factory of "soundtrigger": the regions that start sounds when entered. Placeholder until sound is
// built: linked at every set-up, it makes no region.

#include "render/VuvRegionFactory.h"

class TriggerSoundRegionFactory : public VuvRegionFactory {
 public:
  static TriggerSoundRegionFactory& Instance();
  int Create(const VuvRegionDesc& desc, const char* type) override;

 private:
  TriggerSoundRegionFactory() : VuvRegionFactory("soundtrigger") {}
};
