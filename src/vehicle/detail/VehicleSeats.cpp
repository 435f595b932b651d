#include "vehicle/detail/VehicleSeats.h"

#include <algorithm>

#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/MountedTurret.h"
#include "entity/PassengerSlot.h"
#include "ui/MapDisplay.h"
#include "vehicle/detail/VehicleWeaponSections.h"
#include "weapon/Aimer.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"
#include "weapon/WeaponDesc.h"

namespace vehicle_detail {

static_assert(kSections == VehicleWeaponSections::kSections);

void BuildSeats(GameObject& owner, MountedTurretClass* const (&turretClasses)[kMaxTurrets],
                PassengerSlotClass* slotClass, int slotCount, VuvPose* pose,
                MountedTurret* (&turrets)[kMaxTurrets], uint8_t& turretCount,
                PassengerSlot* (&slots)[kMaxPassengerSlots]) {
  for (MountedTurretClass* turretClass : turretClasses) {
    if (!turretClass) continue;
    auto* turret = new MountedTurret(&owner, turretClass, pose);
    turrets[turretCount++] = turret;
    owner.GetControllables().Add(&turret->mPositionLink, turret);
  }
  if (!slotClass) return;
  for (int i = 0; i < std::min(slotCount, kMaxPassengerSlots); ++i) {
    auto* slot = new PassengerSlot(&owner, slotClass, pose);
    slots[i] = slot;
    owner.GetControllables().Add(&slot->mPositionLink, slot);
  }
}

void BuildWeapons(Controllable& owner, VehicleWeaponSections& sections, const VekMatrix* mount,
                  VuvPose* pose, Aimer* (&aimers)[kSections], Weapon* (&weapons)[kSections],
                  int32_t (&weaponIndex)[2]) {
  const int count = std::min(sections.numWeapons, kSections);
  for (int i = 0; i < count; ++i) {
    WeaponClass* weaponClass = sections.weaponClass[i];
    if (!weaponClass) continue;
    aimers[i] = new Aimer(&sections.aimers[i], &owner, mount, pose);
    const int channel = sections.weaponChannel[i];
    WeaponDesc desc;
    desc.owner = &owner;
    desc.aimer = aimers[i];
    desc.trigger = channel >= 0 && channel < Controllable::kButtonCount
                       ? &owner.GetButton(channel).counter
                       : nullptr;
    desc.ammunition = sections.weaponAmmo[i];
    weapons[i] = weaponClass->Build(desc);
  }
  for (int channel = 0; channel < 2; ++channel) {
    weaponIndex[channel] = -1;
    for (int i = 0; i < count; ++i) {
      if (weapons[i] && sections.weaponChannel[i] == channel) {
        weaponIndex[channel] = i;
        break;
      }
    }
  }
}

void InitWeapons(const Controllable& owner, const VehicleWeaponSections& sections,
                 Weapon* const (&weapons)[kSections], const int32_t (&weaponIndex)[2]) {
  const int count = std::min(sections.numWeapons, kSections);
  for (int i = 0; i < count; ++i) {
    if (weapons[i]) weapons[i]->Init();
  }
  const GameObject* object = owner.GetGameObject();
  if (object && object->GetControllables().GetCount() > 1) {
    for (int i = 0; i < count; ++i) {
      if (weapons[i]) weapons[i]->Select();
    }
    return;
  }
  for (int index : weaponIndex) {
    if (index >= 0 && weapons[index]) weapons[index]->Select();
  }
}

void CycleWeapons(Controllable& owner, const VehicleWeaponSections& sections,
                  Weapon* const (&weapons)[kSections], int32_t (&weaponIndex)[2]) {
  const int count = std::min(sections.numWeapons, kSections);
  for (int channel = 0; channel < Controllable::kChannelCount; ++channel) {
    const int start = weaponIndex[channel];
    const float value = owner.GetSwitch(channel);
    if (start < 0 || value == 0.0f) continue;
    GameHooks::WeaponToolTip(channel);
    const int found = Controllable::NextChannelSlot(start, value, count, [&](int i) {
      return sections.weaponChannel[i] == channel && weapons[i] != nullptr;
    });
    if (found >= 0) {
      if (weapons[start]) weapons[start]->Deselect();
      weaponIndex[channel] = found;
      weapons[found]->Select();
      owner.zoomed = false;
    } else if (GameHooks::JoystickIndex(owner.GetPlayerIndex()) >= 0) {
      // Only the local player who asked hears the refusal.
      const VekVector3 at = owner.GetMatrix().GetTranslation();
      WeaponClass::sWeaponChangeUnableSound.Play(&at, nullptr, false, false);
    }
  }
}

void DestroySeatsAndWeapons(GameObject& owner, MountedTurret* (&turrets)[kMaxTurrets],
                            uint8_t& turretCount, PassengerSlot* (&slots)[kMaxPassengerSlots],
                            Aimer* (&aimers)[kSections], Weapon* (&weapons)[kSections]) {
  for (int i = turretCount - 1; i >= 0; --i) {
    if (turrets[i]->mPositionLink.IsLinked()) {
      owner.GetControllables().Remove(&turrets[i]->mPositionLink);
    }
    delete turrets[i];
    turrets[i] = nullptr;
  }
  turretCount = 0;
  for (PassengerSlot*& slot : slots) {
    if (!slot) continue;
    if (slot->mPositionLink.IsLinked()) owner.GetControllables().Remove(&slot->mPositionLink);
    delete slot;
    slot = nullptr;
  }
  MapDisplay::RemoveTargetAll(&owner);
  for (int i = 0; i < kSections; ++i) {
    delete weapons[i];
    weapons[i] = nullptr;
    delete aimers[i];
    aimers[i] = nullptr;
  }
}

}  // namespace vehicle_detail
