#include "sound/TriggerSoundRegionFactory.h"

#include "core/VekNotBuilt.h"

TriggerSoundRegionFactory& TriggerSoundRegionFactory::Instance() {
  static TriggerSoundRegionFactory factory;
  return factory;
}

int TriggerSoundRegionFactory::Create(const VuvRegionDesc&, const char*) {
  VEK_NOT_BUILT("TriggerSoundRegionFactory::Create");
  return 0;
}
