#pragma once
// SoundSpaceRegion and its factory "soundspace": a region whose type text is "soundspace
// <space>" adds its box (the region's matrix and half sizes) to that reverb space of the sound
// configuration, so a listener inside takes the space's reverb. A space name the configuration
// does not hold, or one longer than a region word, makes no region. The records come from the
// pool "SoundSpaceRegion" (a full pool makes none) and are removed from their spaces and freed
// by GameSoundEngine::Destroy (SoundSpaceRegion::DestroyAll). Main thread only.

#include <vector>

#include "core/MemoryPool.h"
#include "render/VuvRegionFactory.h"
#include "sound/snd/SndSpace.h"

class SoundSpaceRegion {
 public:
  static MemoryPool sMemoryPool;
  SoundSpaceRegion(const VuvRegionDesc& desc, Snd::Space& space);
  static void DestroyAll();
  static uint32_t GetCount() { return uint32_t(smList.size()); }
  const Snd::Space::BoundingBox& GetBox() const { return mBox; }

 private:
  friend class SoundSpaceRegionFactory;
  Snd::Space::BoundingBox mBox;  // linked into the space's boxes while the record lives
  static std::vector<SoundSpaceRegion*> smList;
};

class SoundSpaceRegionFactory : public VuvRegionFactory {
 public:
  static SoundSpaceRegionFactory& Instance();
  // 1 when the box joined its space, 0 when refused.
  int Create(const VuvRegionDesc& desc, const char* type) override;

 private:
  SoundSpaceRegionFactory() : VuvRegionFactory("soundspace") {}
};
