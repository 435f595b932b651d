#include "sound/SoundSpaceRegionFactory.h"

#include "core/VekNotBuilt.h"

SoundSpaceRegionFactory& SoundSpaceRegionFactory::Instance() {
  static SoundSpaceRegionFactory factory;
  return factory;
}

int SoundSpaceRegionFactory::Create(const VuvRegionDesc&, const char*) {
  VEK_NOT_BUILT("SoundSpaceRegionFactory::Create");
  return 0;
}
