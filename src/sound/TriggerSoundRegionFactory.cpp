/*
 * Parses a region's type text into a set name, looks the set up by hash and appends a box-shaped
 * region to the list TriggerSoundRegion::Update walks. The sets must be loaded first, since the
 * lookup happens once, here. The region keeps the set's pointer, and both last until
 * TriggerSoundRegion::DestroyAll.
 */
#include "sound/TriggerSoundRegionFactory.h"

#include "core/VekError.h"
#include "core/VekHash.h"
#include "sound/TriggerSoundRegion.h"
#include "sound/detail/RegionWords.h"

TriggerSoundRegionFactory& TriggerSoundRegionFactory::Instance() {
  static TriggerSoundRegionFactory factory;
  return factory;
}

int TriggerSoundRegionFactory::Create(const VuvRegionDesc& desc, const char* type) {
  const char* rest = sound_detail::AfterFactoryName(type, GetName());
  char name[sound_detail::kRegionWord] = "";
  if (rest == nullptr ||
      sound_detail::NextRegionWord(rest, name, sizeof name) == sound_detail::Word::kTooLong) {
    VEK_WARN("trigger sound region \"%.80s\" refused: a set name of at most %zu characters expected",
             type ? type : "", sound_detail::kRegionWord - 1);
    return 0;
  }
  const TriggerSoundRegion::Properties* properties = TriggerSoundRegion::Properties::FindByID(VekHash(name).Get());
  // An unknown set is refused without a warning, unlike malformed text or a full table.
  if (properties == nullptr) return 0;
  if (TriggerSoundRegion::sRegions.size() >= TriggerSoundRegion::kMaxRecords) {
    VEK_WARN("trigger sound region refused: the level has more than %u", TriggerSoundRegion::kMaxRecords);
    return 0;
  }
  TriggerSoundRegion::sRegions.push_back(new TriggerSoundRegion(sound_detail::BoxShaped(desc), properties));
  return 1;
}
