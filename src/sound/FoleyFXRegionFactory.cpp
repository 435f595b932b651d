#include "sound/FoleyFXRegionFactory.h"

#include "core/VekNotBuilt.h"

FoleyFXRegionFactory& FoleyFXRegionFactory::Instance() {
  static FoleyFXRegionFactory factory;
  return factory;
}

int FoleyFXRegionFactory::Create(const VuvRegionDesc&, const char*) {
  VEK_NOT_BUILT("FoleyFXRegionFactory::Create");
  return 0;
}
