/*
 * Adds remote detonation to the dispenser: its update runs first, then a reload press takes
 * charges off the item list and kills them. The definition's detonateAll flag picks between the
 * whole list and its first entry.
 */
#include "weapon/WeaponDetonator.h"

#include <new>

#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/PropertyValue.h"

WeaponDetonatorClass::WeaponDetonatorClass(uint32_t typeId)
    : WeaponDispenserClass("WeaponDetonatorClass", typeId) {
  maxItems = kRootMaxItems;
}

WeaponDetonatorClass::WeaponDetonatorClass(WeaponDetonatorClass* base, uint32_t typeId)
    : WeaponDispenserClass(base, typeId), detonateAll(base->detonateAll) {}

WeaponClass* WeaponDetonatorClass::Derive(uint32_t typeId) {
  return new (std::nothrow) WeaponDetonatorClass(this, typeId);
}

Weapon* WeaponDetonatorClass::Build(const WeaponDesc& desc) {
  static_assert(sizeof(WeaponDetonator) <= Weapon::kPoolBlockSize, "a detonator fits a weapon block");
  if (Weapon::PoolFull()) return nullptr;
  return new WeaponDetonator(this, desc);
}

void WeaponDetonatorClass::SetProperty(uint32_t hash, const char* value) {
  if (hash == kDetonateAll) {
    entity_detail::SetFlag(value, detonateAll);
    return;
  }
  WeaponDispenserClass::SetProperty(hash, value);
}

bool WeaponDetonator::Update(float dt) {
  const bool result = WeaponDispenser::Update(dt);
  // Acts only while selected, and only on the value 1, the turn of the press, so holding the input
  // doesn't repeat it.
  if (!mSelected || mReload == nullptr || *mReload != 1 || mItemList == nullptr) return result;
  if (GameHooks::ClientWorld()) return result;
  if (static_cast<WeaponDetonatorClass*>(mFirstClass)->detonateAll) {
    const int count = *mItemCount;
    *mItemCount = 0;  // a charge's death may reach this list again: it is empty by then
    for (int i = 0; i < count; ++i) {
      GameObject* charge = mItemList[i].handle.Get();
      // The handle is resolved before it is cleared; null means the charge no longer exists.
      mItemList[i].handle.Clear();
      if (charge != nullptr) charge->Kill();
    }
  } else if (*mItemCount > 0) {
    GameObject* charge = mItemList[0].handle.Get();
    // Unlisted before the kill, so a death that reaches the list doesn't find this charge there.
    RemoveOldest();
    if (charge != nullptr) charge->Kill();
  }
  return result;
}
