#include "render/VuvRegionFactory.h"

#include "core/VekNotBuilt.h"

VuvRegionFactory::~VuvRegionFactory() = default;

VuvRegionFactory* VuvRegionFactory::Find(const char*) { return nullptr; }

VuvRegionFactory& VuvRegionFactory::Default() {
  static VuvRegionFactory sDefault;
  return sDefault;
}

int VuvRegionFactory::Create(const VuvRegionDesc&, const char*) {
  VEK_NOT_BUILT("VuvRegionFactory::Create");
  return 0;
}
