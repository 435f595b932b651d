#include "sound/entities/SoundStaticRegionFactory.h"

#include "sound/entities/EntitySoundClass.h"

SoundStaticRegionFactory& SoundStaticRegionFactory::Instance() {
  static SoundStaticRegionFactory factory;
  return factory;
}

int SoundStaticRegionFactory::Create(const VuvRegionDesc& desc, const char* type) {
  // A class of its own for the region's sound, gone again once the sound is made.
  EntitySoundStaticClass temporary(EntitySoundStaticClass::kRegionClassId);
  return EntitySoundClass::CreateSoundFromRegion(desc, type, GetName(), temporary) != nullptr ? 1 : 0;
}
