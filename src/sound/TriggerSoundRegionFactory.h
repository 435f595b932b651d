#pragma once
// TriggerSoundRegionFactory: the region factory of "soundtrigger": a region "soundtrigger <set>"
// becomes a trigger sound region of that loaded property set; a set name of none (or one longer
// than a region word) makes no region, nor does a full region table.

#include "render/VuvRegionFactory.h"

class TriggerSoundRegionFactory : public VuvRegionFactory {
 public:
  static TriggerSoundRegionFactory& Instance();
  int Create(const VuvRegionDesc& desc, const char* type) override;

 private:
  TriggerSoundRegionFactory() : VuvRegionFactory("soundtrigger") {}
};
