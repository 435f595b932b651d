#include "sound/entities/SoundStreamRegionFactory.h"

#include "sound/entities/EntitySoundClass.h"

SoundStreamRegionFactory& SoundStreamRegionFactory::Instance() {
  static SoundStreamRegionFactory factory;
  return factory;
}

int SoundStreamRegionFactory::Create(const VuvRegionDesc& desc, const char* type) {
  // A class of its own for the region's sound, gone again once the sound is made.
  EntitySoundStreamClass temporary(EntitySoundStreamClass::kRegionClassId);
  return EntitySoundClass::CreateSoundFromRegion(desc, type, GetName(), temporary) != nullptr ? 1 : 0;
}
