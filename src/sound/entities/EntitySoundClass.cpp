/*
 * Holds the sound and distances that entity sounds copy when they are built, and turns sound
 * regions into such objects. For a region, the type text is parsed first, then the class builds
 * the object, and only then are the region's sound and distances set on it. The static and stream
 * classes differ in which pool object their Build asks for.
 */
#include "sound/entities/EntitySoundClass.h"

#include <cstdio>
#include <new>

#include "core/VekError.h"
#include "core/VekNumberText.h"
#include "entity/EntityDesc.h"
#include "render/VuvRegionFactory.h"
#include "sound/detail/RegionWords.h"
#include "sound/entities/EntitySound.h"

void EntitySoundClass::SetProperty(uint32_t hash, const char* value) {
  float d = 0.0f;
  switch (hash) {
    case EntitySound::kKeySound:
    case EntitySound::kKeySoundStream: mSound = VekHash(value).Get(); return;
    case EntitySound::kKeyMinDistance:
      // Text that is not a number keeps the former distance, but the override flag is set either
      // way.
      if (vek_text::SetFloat(value, d)) mMinDistance = d;
      mOverride |= EntitySound::kMinDistance;
      return;
    case EntitySound::kKeyMaxDistance:
      if (vek_text::SetFloat(value, d)) mMaxDistance = mMuteDistance = d;
      mOverride |= EntitySound::kMaxDistance | EntitySound::kMuteDistance;
      return;
    default: EntityClass::SetProperty(hash, value); return;
  }
}

EntitySound* EntitySoundClass::CreateSoundFromRegion(const VuvRegionDesc& region, const char* type,
                                                     const char* factoryName, EntitySoundClass& cls) {
  const char* rest = sound_detail::AfterFactoryName(type, factoryName);
  char name[sound_detail::kRegionWord];
  // Checked before anything is built, so a refused region takes no pool block.
  if (rest == nullptr ||
      sound_detail::NextRegionWord(rest, name, sizeof name) != sound_detail::Word::kRead) {
    VEK_WARN("sound region \"%.80s\" refused: expected \"%s <sound> [ratio]\" with a name of at "
             "most %zu characters", type ? type : "", factoryName, sound_detail::kRegionWord - 1);
    return nullptr;
  }
  const float ratio = sound_detail::NextRegionNumber(rest);
  EntityDesc desc;
  desc.matrix = region.matrix;
  desc.nameHash = region.nameHash;
  Entity* built = cls.Build(desc);
  if (built == nullptr) return nullptr;
  // The cast needs a class whose Build returns an EntitySound, as both classes below do.
  auto* sound = static_cast<EntitySound*>(built);
  sound->SetSound(VekHash(name).Get());
  const float w = region.size.w;
  // With W 20 and ratio 4 the min distance is 5 and max and mute are 20. A missing ratio reads as
  // 0, which leaves the min distance without an override and avoids the division.
  if (ratio > 0.0f) sound->SetMinDistance(w / ratio);
  sound->SetMaxMuteDistance(w);
  return sound;
}

EntityClass* EntitySoundStaticClass::Derive(uint32_t typeId) {
  // Gives null when memory runs out instead of throwing.
  return new (std::nothrow) EntitySoundStaticClass(this, typeId);
}

Entity* EntitySoundStaticClass::Build(const EntityDesc& desc) {
  return EntitySoundStatic::Build(this, desc, GetSound());
}

EntityClass* EntitySoundStreamClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntitySoundStreamClass(this, typeId);
}

Entity* EntitySoundStreamClass::Build(const EntityDesc& desc) { return EntitySoundStream::Build(this, desc); }
