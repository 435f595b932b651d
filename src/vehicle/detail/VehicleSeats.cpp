/*
 * Builds, runs and tears down the seats and weapons of one vehicle. Weapons and aimers share the
 * index of their weapon section, with null where nothing was built, whereas turrets are packed
 * without gaps up to turretCount. BuildWeapons picks the first selection for each channel, Init
 * then selects weapons, and CycleWeapons moves the selection later. This object owns what it
 * builds, and Destroy both unlinks and deletes it.
 */
#include "vehicle/detail/VehicleSeats.h"

#include <algorithm>

#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/MountedTurret.h"
#include "entity/PassengerSlot.h"
#include "entity/PositionRules.h"
#include "weapon/Aimer.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"
#include "weapon/WeaponDesc.h"

// Appends from the current turretCount, so it expects an empty block, as after construction or
// Destroy. The order of the Add calls fixes the order of the seat list.
void VehicleSeats::BuildSeats(GameObject* owner, MountedTurretClass* const (&turretClasses)[kMaxTurrets],
                              PassengerSlotClass* passengerClass, int count, VuvPose* pose) {
  for (MountedTurretClass* turretClass : turretClasses) {
    if (!turretClass) continue;
    auto* turret = new MountedTurret(owner, turretClass, pose);
    // The index here is not the definition's index: definitions in places 0 and 3 become turrets 0
    // and 1.
    turrets[turretCount++] = turret;
    owner->GetControllables().Add(&turret->mPositionLink, turret);
  }
  if (!passengerClass) return;
  // A count above 4 is cut to the array's size, and zero or a negative count builds none.
  for (int i = 0; i < std::min(count, kMaxPassengerSlots); ++i) {
    auto* slot = new PassengerSlot(owner, passengerClass, pose);
    passengers[i] = slot;
    owner->GetControllables().Add(&slot->mPositionLink, slot);
  }
}

void VehicleSeats::BuildWeapons(Controllable& driver, VehicleWeaponSections& sections,
                                const VekMatrix* mount, VuvPose* pose) {
  const int count = std::min(sections.numWeapons, kSections);
  for (int i = 0; i < count; ++i) {
    WeaponClass* weaponClass = sections.weaponClass[i];
    if (!weaponClass) continue;
    aimers[i] = new Aimer(&sections.aimers[i], &driver, mount, pose);
    const int channel = sections.weaponChannel[i];
    WeaponDesc desc;
    desc.owner = &driver;
    desc.aimer = aimers[i];
    // A section whose channel has no button gets a null trigger instead of an address outside the
    // button array. Trigger and reload are addresses of the driver's counters, not copies of their
    // values.
    desc.trigger = channel >= 0 && channel < Controllable::kButtonCount ? &driver.GetButton(channel).counter : nullptr;
    desc.reload = &driver.GetButton(entity_detail::kReloadButton).counter;  // the driver's reload key
    desc.ammunition = sections.weaponAmmo[i];
    weapons[i] = weaponClass->Build(desc);
  }
  // Needs the finished weapons array, since a section without a built weapon must not be selected.
  // Sections on channels 0, 1 and 0 give the indices 0 and 1; the third is reached only by
  // cycling.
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

void VehicleSeats::Destroy(GameObject& owner) {
  for (int i = turretCount - 1; i >= 0; --i) {
    // The link is a member of the turret, so deleting the turret while linked would leave the list
    // pointing into freed memory. The same holds for the passenger seats below.
    if (turrets[i]->mPositionLink.IsLinked()) owner.GetControllables().Remove(&turrets[i]->mPositionLink);
    delete turrets[i];
    turrets[i] = nullptr;
  }
  turretCount = 0;
  for (PassengerSlot*& slot : passengers) {
    if (!slot) continue;
    if (slot->mPositionLink.IsLinked()) owner.GetControllables().Remove(&slot->mPositionLink);
    delete slot;
    slot = nullptr;
  }
  for (int i = 0; i < kSections; ++i) {
    // The weapon goes first because it was built with a pointer to this aimer. Deleting null does
    // nothing, so empty sections need no test.
    delete weapons[i];
    weapons[i] = nullptr;
    delete aimers[i];
    aimers[i] = nullptr;
  }
}

// All weapons and turrets are initialised before any weapon is selected. The count is cut to the
// array's size, and sections without a weapon are skipped.
void VehicleSeats::Init(int count, bool withSeats) {
  count = std::min(count, kSections);
  for (int i = 0; i < count; ++i) {
    if (weapons[i]) weapons[i]->Init();
  }
  for (int i = 0; i < turretCount; ++i) turrets[i]->Init();
  // Passenger seats have nothing to initialise.
  if (withSeats) {
    for (int i = 0; i < count; ++i) {
      if (weapons[i]) weapons[i]->Select();
    }
    return;
  }
  for (int index : weaponIndex) {
    // SetWeaponIndex stores a section without checking it, so the range is tested before the array
    // is read.
    if (index >= 0 && index < kSections && weapons[index]) weapons[index]->Select();
  }
}

void VehicleSeats::ActivatePhysics(int count) {
  count = std::min(count, kSections);
  for (int i = 0; i < count; ++i) {
    if (aimers[i]) aimers[i]->ActivatePhysics();
  }
  for (int i = 0; i < turretCount; ++i) turrets[i]->ActivatePhysics();
  for (PassengerSlot* slot : passengers) {
    if (slot) slot->ActivatePhysics();
  }
}

// Takes the kinds in the reverse of ActivatePhysics. It needs no count, because unused places in
// the aimer array are null.
void VehicleSeats::DeactivatePhysics() {
  for (PassengerSlot* slot : passengers) {
    if (slot) slot->DeactivatePhysics();
  }
  for (int i = 0; i < turretCount; ++i) turrets[i]->DeactivatePhysics();
  for (Aimer* aimer : aimers) {
    if (aimer) aimer->DeactivatePhysics();
  }
}

void VehicleSeats::KillSeats() {
  for (int i = 0; i < turretCount; ++i) turrets[i]->Kill();
  for (PassengerSlot* slot : passengers) {
    if (slot) slot->Kill();
  }
}

void VehicleSeats::Render(const VekMatrix& m, const VekMatrix& inverse, VuvPose& pose,
                          uint32_t flags) const {
  for (Aimer* aimer : aimers) {
    if (aimer) aimer->SetupPose(inverse, pose, true);
  }
  for (int i = 0; i < turretCount; ++i) turrets[i]->Render(m, inverse, pose, flags);
}

void VehicleSeats::CycleWeapons(Controllable& driver, const VehicleWeaponSections& sections,
                                const VekVector3& at, bool quietInHostWorld, bool fireAndForget) {
  const int count = std::min(sections.numWeapons, kSections);
  for (int channel = 0; channel < Controllable::kChannelCount; ++channel) {
    const int start = weaponIndex[channel];
    const float value = driver.GetSwitch(channel);
    // Skips a channel with no selected weapon or with its switch at rest.
    if (start < 0 || value == 0.0f) continue;
    GameHooks::WeaponToolTip(channel);
    // With sections on channels 0, 1 and 0, the test accepts sections 0 and 2 for channel 0, so
    // the selection can go from 0 to 2 but not to 1.
    const int found = Controllable::NextChannelSlot(start, value, count, [&](int i) {
      return sections.weaponChannel[i] == channel && weapons[i] != nullptr;
    });
    if (found >= 0) {
      // The old weapon is deselected while its index is still known. Zoom is cleared as well,
      // since the camera would otherwise take up the new weapon's zoom at once.
      if (weapons[start]) weapons[start]->Deselect();
      weaponIndex[channel] = found;
      weapons[found]->Select();
      driver.zoomed = false;
    } else if (GameHooks::JoystickIndex(driver.GetPlayerIndex()) >= 0 &&
               !(quietInHostWorld && GameHooks::NetworkPlay() && !GameHooks::ClientWorld())) {
      // Only the local player who asked hears the refusal (some kinds only from the world
      // his own view shows: the client world's copy of the vehicle).
      WeaponClass::sWeaponChangeUnableSound.Play(&at, nullptr, false, fireAndForget);
    }
  }
}
