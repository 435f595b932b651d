/*
 * Turns a level region of type "foleyfx <group>" into a FoleyFXRegion, held in a static list until
 * DestroyAll deletes it.
 */
#include "sound/FoleyFXRegionFactory.h"

#include "core/VekError.h"
#include "core/VekHash.h"
#include "sound/FoleyFX.h"
#include "sound/detail/RegionWords.h"

std::vector<FoleyFXRegion*> FoleyFXRegion::smList;

void FoleyFXRegion::DestroyAll() {
  for (FoleyFXRegion* region : smList) delete region;
  smList.clear();
}

FoleyFXRegionFactory& FoleyFXRegionFactory::Instance() {
  static FoleyFXRegionFactory factory;
  return factory;
}

int FoleyFXRegionFactory::Create(const VuvRegionDesc& desc, const char* type) {
  const char* rest = sound_detail::AfterFactoryName(type, GetName());
  char group[sound_detail::kRegionWord];
  if (rest == nullptr || sound_detail::NextRegionWord(rest, group, sizeof group) != sound_detail::Word::kRead) {
    VEK_WARN("foley region \"%.80s\" refused: expected \"foleyfx <group>\" with a name of at most "
             "%zu characters", type ? type : "", sound_detail::kRegionWord - 1);
    return 0;
  }
  // The group is looked up once, here: a name not loaded by now leaves the region with a null
  // group for good. The list owns the region.
  FoleyFXRegion::smList.push_back(new FoleyFXRegion(sound_detail::BoxShaped(desc), FoleyFXGroup::FindByID(VekHash(group).Get())));
  return 1;
}
