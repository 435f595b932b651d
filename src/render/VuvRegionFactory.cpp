/*
 * Chains region factories through their own mNext pointers, so linking allocates nothing, and
 * picks one by matching its name against the start of a type text. Plain regions made by the base
 * Create are owned by a separate store, which unlinking the factories does not touch.
 */
#include "render/VuvRegionFactory.h"

#include <cstring>

#include <memory>
#include <vector>

#include "render/VuvRegion.h"
#include "render/detail/RegionStore.h"

VuvRegionFactory* VuvRegionFactory::sList = nullptr;

VuvRegionFactory::~VuvRegionFactory() {
  // A factory that goes away leaves the list.
  for (VuvRegionFactory** link = &sList; *link; link = &(*link)->mNext) {
    if (*link == this) {
      *link = mNext;
      break;
    }
  }
}

void VuvRegionFactory::Register() {
  for (VuvRegionFactory* f = sList; f; f = f->mNext) {
    // Linking a factory twice would clear its mNext and cut off those behind it.
    if (f == this) return;
  }
  mNext = nullptr;
  VuvRegionFactory** link = &sList;
  while (*link) link = &(*link)->mNext;
  *link = this;
}

void VuvRegionFactory::UnlinkAll() {
  for (VuvRegionFactory* f = sList; f;) {
    VuvRegionFactory* next = f->mNext;
    f->mNext = nullptr;
    f = next;
  }
  sList = nullptr;
}

VuvRegionFactory* VuvRegionFactory::Find(const char* type) {
  if (!type) return nullptr;
  for (VuvRegionFactory* f = sList; f; f = f->mNext) {
    const size_t n = std::strlen(f->mName);
    // An empty name would be a prefix of every type, so it is passed over. Where several names
    // fit, the one linked first wins.
    if (n > 0 && std::strncmp(f->mName, type, n) == 0) return f;
  }
  return nullptr;
}

VuvRegionFactory& VuvRegionFactory::Default() {
  static VuvRegionFactory sDefault;
  return sDefault;
}

namespace vuv::detail {
std::vector<std::unique_ptr<VuvRegion>>& CreatedRegions() {
  static std::vector<std::unique_ptr<VuvRegion>> sRegions;
  return sRegions;
}
}  // namespace vuv::detail

int VuvRegionFactory::Create(const VuvRegionDesc& desc, const char*) {
  vuv::detail::CreatedRegions().push_back(std::make_unique<VuvRegion>(desc));
  return 1;
}

void VuvRegionFactory::DeleteCreatedRegions() {
  // Newest first, so that the region list empties from its tail.
  auto& regions = vuv::detail::CreatedRegions();
  while (!regions.empty()) regions.pop_back();
}
