/*
 * Turns property keys into turret definitions and definitions into live turrets. TurretSections is
 * filled while a class reads its properties, with the caller's current section deciding where each
 * key goes; TurretSet::Build then makes one turret per filled slot and links it into the owner's
 * controllables. The other TurretSet methods walk the packed array, and Destroy must get the same
 * owner so that it unlinks from the right list.
 */
#include "props/detail/BuildingTurrets.h"

#include <new>

#include "core/VekHash.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/MountedTurret.h"
#include "entity/MountedTurretClass.h"
#include "view/Trackable.h"

namespace props_detail {

namespace {

struct Section {
  uint32_t hash;
  int section;
};
// The section values (by VekHash); two of them name section 0.
constexpr Section kSections[] = {
    {0xea20fef2, 0}, {0xfb2aa4b7, 0}, {0xe920fd5f, 1}, {0xe820fbcc, 2}, {0xe720fa39, 3},
    {0xe620f8a6, 4}, {0xe520f713, 5}, {0xe420f580, 6}, {0xf3210d1d, 7},
};

}  // namespace

int TurretSections::SectionOf(uint32_t valueHash) {
  for (const Section& s : kSections) {
    if (s.hash == valueHash) return s.section;
  }
  return -1;
}

void TurretSections::ShareFrom(const TurretSections& base) {
  for (int i = 0; i < kMax; ++i) {
    mTurrets[i] = base.mTurrets[i];
    mOwn[i] = false;
  }
}

// The caller keeps current between calls, so the order of keys matters: a turret key before the
// first valid section is refused. An unknown section name is still taken, but leaves current at
// -1, and the turret keys after it return false until a known section is selected.
bool TurretSections::SetProperty(uint32_t hash, const char* value, int& current, uint32_t typeId,
                                 const VuvModel* model) {
  if (hash == kSectionKey) {
    current = SectionOf(VekHash(value).Get());
    if (current < 0) return true;
    MountedTurretClass*& turret = mTurrets[current];
    if (!turret) {
      turret = new (std::nothrow) MountedTurretClass(typeId);
      mOwn[current] = turret != nullptr;
    } else if (!mOwn[current]) {
      // The base's definition: this class changes a copy of its own from now on.
      auto* copy = new (std::nothrow) MountedTurretClass(*turret, typeId);
      if (copy) turret = copy;
      // If the copy could not be allocated, the slot keeps the base's definition and stays marked
      // as shared, so the check below refuses later keys instead of changing the base.
      mOwn[current] = copy != nullptr;
    }
    return true;
  }
  return current >= 0 && current < kMax && mTurrets[current] && mOwn[current] &&
         mTurrets[current]->SetProperty(hash, value, model);
}

void TurretSet::Build(GameObject* owner, const TurretSections& sections, VuvPose* pose) {
  for (int i = 0; i < kMax; ++i) {
    MountedTurretClass* turretClass = sections.Get(i);
    if (!turretClass) continue;
    auto* turret = new MountedTurret(owner, turretClass, pose);
    // The index here counts turrets, not sections: with only sections 0 and 3 defined, section 3's
    // turret is at index 1.
    mTurrets[mCount++] = turret;
    owner->GetControllables().Add(&turret->mPositionLink, turret);
  }
}

void TurretSet::Destroy(GameObject* owner) {
  while (mCount > 0) {
    // The count drops and the slot is cleared before the delete, so the set never holds a pointer
    // to a deleted turret.
    MountedTurret* turret = mTurrets[--mCount];
    mTurrets[mCount] = nullptr;
    if (turret->mPositionLink.IsLinked()) owner->GetControllables().Remove(&turret->mPositionLink);
    delete turret;
  }
}

void TurretSet::Init() {
  for (int i = 0; i < mCount; ++i) mTurrets[i]->Init();
}

void TurretSet::Activate() {
  for (int i = 0; i < mCount; ++i) mTurrets[i]->ActivatePhysics();
}

void TurretSet::Deactivate() {
  for (int i = 0; i < mCount; ++i) mTurrets[i]->DeactivatePhysics();
}

void TurretSet::KillAndDeactivate() {
  for (int i = 0; i < mCount; ++i) {
    mTurrets[i]->Kill();
    mTurrets[i]->DeactivatePhysics();
  }
}

void TurretSet::Render(const VekMatrix& world, VuvPose& pose, uint32_t flags) const {
  if (mCount == 0) return;
  // Inverted once for the whole set; the early return above spares owners without turrets the
  // work.
  const VekMatrix toModel = world.GetInverseFast();
  for (int i = 0; i < mCount; ++i) mTurrets[i]->Render(world, toModel, pose, flags);
}

Controllable* TurretSet::GetPtr(int i) const { return Get(i); }

Trackable* TurretSet::GetTrackable() const {
  for (int i = 0; i < mCount; ++i) {
    const Controllable* pilot = mTurrets[i]->GetPilot();
    // A pilot counts as local only with a player index of 0 or more that also maps to a joystick.
    if (pilot && pilot->GetPlayerIndex() >= 0 &&
        GameHooks::JoystickIndex(pilot->GetPlayerIndex()) >= 0) {
      return mTurrets[i];
    }
  }
  return nullptr;
}

bool TurretSet::OwnerDrawnInView() const {
  const Trackable* trackable = GetTrackable();
  if (!trackable) return true;
  for (int i = 0; i < mCount; ++i) {
    const Controllable* turret = GetPtr(i);
    if (turret && !trackable->RenderTrackable(unsigned(turret->GetPlayerIndex()))) return false;
  }
  return true;
}

}  // namespace props_detail
