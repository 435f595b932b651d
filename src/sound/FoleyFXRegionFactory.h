#pragma once
// FoleyFXRegion and its factory "foleyfx": a level region naming a foley group ("foleyfx
// <group>"). The regions are kept for the state and deleted with the other foley data at its
// end (GameSoundEngine::Destroy); nothing else reads their groups yet.

#include <vector>

#include "render/VuvRegion.h"
#include "render/VuvRegionFactory.h"

class FoleyFXGroup;

class FoleyFXRegion : public VuvRegion {
 public:
  FoleyFXRegion(const VuvRegionDesc& desc, const FoleyFXGroup* group) : VuvRegion(desc), mGroup(group) {}
  const FoleyFXGroup* GetGroup() const { return mGroup; }

  static const std::vector<FoleyFXRegion*>& List() { return smList; }
  static void DestroyAll();

 private:
  friend class FoleyFXRegionFactory;
  const FoleyFXGroup* mGroup;  // may be null: a group name of none
  static std::vector<FoleyFXRegion*> smList;
};

class FoleyFXRegionFactory : public VuvRegionFactory {
 public:
  static FoleyFXRegionFactory& Instance();
  // Makes a region for "foleyfx <group>"; 0 when the group word is missing or too long.
  int Create(const VuvRegionDesc& desc, const char* type) override;

 private:
  FoleyFXRegionFactory() : VuvRegionFactory("foleyfx") {}
};
