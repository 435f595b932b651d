/*
 * Turns a level region's text into a box attached to a named sound space. Create parses the name,
 * finds the space and takes a block from the pool; the constructor adds the box to the space, and
 * smList keeps the region until DestroyAll. The space must therefore exist before its regions are
 * created.
 */
#include "sound/SoundSpaceRegionFactory.h"

#include "core/VekError.h"
#include "core/VekHash.h"
#include "sound/detail/RegionWords.h"

MemoryPool SoundSpaceRegion::sMemoryPool("SoundSpaceRegion");
std::vector<SoundSpaceRegion*> SoundSpaceRegion::smList;

// The box is set before it is handed over, so the space receives it complete.
SoundSpaceRegion::SoundSpaceRegion(const VuvRegionDesc& desc, Snd::Space& space) {
  mBox.transform = desc.matrix;
  mBox.halfExtents = desc.size;
  space.AddBox(mBox);
}

void SoundSpaceRegion::DestroyAll() {
  // Each box leaves its space's list as it is destroyed.
  for (SoundSpaceRegion* region : smList) sMemoryPool.Delete(region);
  smList.clear();
}

SoundSpaceRegionFactory& SoundSpaceRegionFactory::Instance() {
  static SoundSpaceRegionFactory factory;
  return factory;
}

int SoundSpaceRegionFactory::Create(const VuvRegionDesc& desc, const char* type) {
  const char* rest = sound_detail::AfterFactoryName(type, GetName());
  char name[sound_detail::kRegionWord];
  // The null test comes first, since a text for another factory leaves nothing to parse.
  if (rest == nullptr || sound_detail::NextRegionWord(rest, name, sizeof name) != sound_detail::Word::kRead) {
    VEK_WARN("sound space region \"%.80s\" refused: expected \"soundspace <space>\" with a name of at "
             "most %zu characters", type ? type : "", sound_detail::kRegionWord - 1);
    return 0;
  }
  Snd::Space* space = Snd::Space::Find(VekHash(name).Get());
  if (space == nullptr) {
    VEK_WARN("sound space region refused: no sound space \"%s\"", name);
    return 0;
  }
  MemoryPool& pool = SoundSpaceRegion::sMemoryPool;
  // The pool learns its block type on first use, before any block is taken.
  if (!pool.IsBuilt()) pool.SetBlockType<SoundSpaceRegion>();
  // A count of 0 skips this limit and leaves the outcome to New.
  if (pool.GetCount() != 0 && pool.GetInUse() >= pool.GetCount()) {
    VEK_WARN("SoundSpaceRegion: the pool's %u blocks are in use; the region is not made", pool.GetCount());
    return 0;
  }
  SoundSpaceRegion* region = pool.New<SoundSpaceRegion>(desc, *space);
  if (region == nullptr) return 0;
  SoundSpaceRegion::smList.push_back(region);
  return 1;
}
