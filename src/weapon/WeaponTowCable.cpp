/*
 * Fires a tow cable as a cannon shot and holds the launcher back while that cable is out.
 * CreateOrdnance filters what the cannon made, SetOrdnance records or clears the held cable along
 * with its sound, and CheckFire reads that record. KillMyCable takes the cable away in a client
 * world and ends in SetOrdnance with null.
 */
#include "weapon/WeaponTowCable.h"

#include <new>

#include "collision/CollisionManager.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "vehicle/EntityFlyer.h"
#include "weapon/OrdnanceTowCable.h"

namespace {

enum : uint32_t { kCableFireSound = 0x96A1687E, kCableReleaseSound = 0x5EDE4703 };

}  // namespace

WeaponTowCableClass::WeaponTowCableClass(uint32_t typeId) : WeaponCannonClass(typeId) {}

// A derived definition starts with its base's sounds, so later properties need name only those
// that differ.
WeaponTowCableClass::WeaponTowCableClass(WeaponTowCableClass* base, uint32_t typeId)
    : WeaponCannonClass(base, typeId), fireSound(base->fireSound), releaseSound(base->releaseSound) {}

WeaponClass* WeaponTowCableClass::Derive(uint32_t typeId) {
  return new (std::nothrow) WeaponTowCableClass(this, typeId);
}

Weapon* WeaponTowCableClass::Build(const WeaponDesc& desc) {
  static_assert(sizeof(WeaponTowCable) <= Weapon::kPoolBlockSize, "a tow-cable launcher fits a weapon block");
  return new WeaponTowCable(this, desc);
}

void WeaponTowCableClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kCableFireSound: fireSound.SetID(value); return;
    case kCableReleaseSound: releaseSound.SetID(value); return;
    default: WeaponCannonClass::SetProperty(hash, value); return;
  }
}

WeaponTowCable::WeaponTowCable(WeaponTowCableClass* definition, const WeaponDesc& desc)
    : WeaponCannon(definition, desc) {}

bool WeaponTowCable::CheckFire() { return !mHasCable && WeaponCannon::CheckFire(); }

Ordnance* WeaponTowCable::CreateOrdnance(OrdnanceDesc& desc) {
  Ordnance* made = WeaponCannon::CreateOrdnance(desc);
  // Only a cable holds the launcher: anything else a definition has it fire flies on its own,
  // and a pointer kept to it would outlive it.
  if (made == nullptr || !made->IsRtti(OrdnanceTowCable::rttiHashOrdnanceTowCable)) return nullptr;
  static_cast<OrdnanceTowCable*>(made)->SetClientShot(GameHooks::ClientWorld());
  return made;
}

void WeaponTowCable::SetOrdnance(Ordnance* ordnance) {
  const bool has = ordnance != nullptr;
  if (has == mHasCable) return;
  const auto* definition = static_cast<const WeaponTowCableClass*>(GetFirstClass());
  // Both sounds share the main slot, so the old one is stopped first, even when there is no owner
  // object to play the new one at.
  mSlots[kSlotMain].Stop();
  if (GameObject* object = mOwner != nullptr ? mOwner->GetGameObject() : nullptr) {
    // mHasCable still holds the old state here: true means a cable is being lost, so the release
    // sound is picked. Updating it earlier would swap the two sounds.
    mSlots[kSlotMain].Play(mHasCable ? definition->releaseSound : definition->fireSound,
                           object->GetMatrix().GetTranslation(), object->GetVelocity());
  }
  mHasCable = has;
  mCable = ordnance;
}

void WeaponTowCable::KillMyCable() {
  if (!GameHooks::ClientWorld() || mCable == nullptr) return;
  Ordnance* cable = mCable;
  CollisionManager::RemoveOrdnance(cable);
  if (cable->IsRtti(OrdnanceTowCable::rttiHashOrdnanceTowCable)) {
    if (GameObject* owner = static_cast<OrdnanceTowCable*>(cable)->GetOwnerObject()) {
      if (owner->IsRtti(EntityFlyer::rttiHashEntityFlyer))
        static_cast<EntityFlyer*>(owner)->SetTowCableWalker(nullptr);
    }
  }
  cable->KillOrdnance();
  // If killing the cable has already cleared the launcher, this finds no change and plays no
  // second sound.
  SetOrdnance(nullptr);
}
