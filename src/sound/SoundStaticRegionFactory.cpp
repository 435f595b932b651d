/*
 * Hands out one factory, built on first use, whose Create reports itself as unbuilt and returns 0.
 */
#include "sound/SoundStaticRegionFactory.h"

#include "core/VekNotBuilt.h"

SoundStaticRegionFactory& SoundStaticRegionFactory::Instance() {
  static SoundStaticRegionFactory factory;
  return factory;
}

int SoundStaticRegionFactory::Create(const VuvRegionDesc&, const char*) {
  VEK_NOT_BUILT("SoundStaticRegionFactory::Create");
  return 0;
}
