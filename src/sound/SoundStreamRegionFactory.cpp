/*
 * Hands out one factory, built on first use, whose Create reports itself as unbuilt and returns 0.
 */
#include "sound/SoundStreamRegionFactory.h"

#include "core/VekNotBuilt.h"

SoundStreamRegionFactory& SoundStreamRegionFactory::Instance() {
  static SoundStreamRegionFactory factory;
  return factory;
}

int SoundStreamRegionFactory::Create(const VuvRegionDesc&, const char*) {
  VEK_NOT_BUILT("SoundStreamRegionFactory::Create");
  return 0;
}
