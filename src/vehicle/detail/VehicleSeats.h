#pragma once
// VehicleSeats: what a drivable vehicle kind keeps besides its driver's seat: its mounted
// turrets (packed from the eight turret definitions), its passenger seats, and per weapon
// section an aimer and a weapon. The owner is the driver's seat (a Controllable) whose seat
// list holds the driver, then each turret, then each passenger seat. One block for every kind
// that has them (hovers, walkers), so building, selecting, cycling and tearing down follow one
// rule. Main thread only.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "vehicle/detail/VehicleWeaponSections.h"

class Aimer;
class Controllable;
class GameObject;
class MountedTurret;
class MountedTurretClass;
class PassengerSlot;
class PassengerSlotClass;
class VuvPose;
class Weapon;

class VehicleSeats {
 public:
  static constexpr int kMaxTurrets = 8;
  static constexpr int kMaxPassengerSlots = 4;
  static constexpr int kSections = VehicleWeaponSections::kSections;

  // The turrets of the set definitions, then count passenger seats of the seat definition (none
  // without one); each joins the owner's seat list after the driver.
  void BuildSeats(GameObject* owner, MountedTurretClass* const (&turrets)[kMaxTurrets],
                  PassengerSlotClass* passengerClass, int count, VuvPose* pose);
  // An aimer on the mount and a weapon per section with a weapon class; the first built
  // weapon on each fire channel is its selected one (-1 none).
  void BuildWeapons(Controllable& driver, VehicleWeaponSections& sections, const VekMatrix* mount,
                    VuvPose* pose);
  // Turrets from the last to the first, then the passenger seats (each unlinked from the seat
  // list first), then each weapon before its aimer.
  void Destroy(GameObject& owner);

  // Initialises the weapons (below count) and turrets; a vehicle with seats selects every pilot
  // weapon, one without only the two channels' weapons.
  void Init(int count, bool withSeats);
  // The turn task order: aimers, turrets, passenger seats; and back.
  void ActivatePhysics(int count);
  void DeactivatePhysics();
  void KillSeats();
  // Drawing at the drawn matrix m (inverse: its inverse): each aimer poses its joints in the
  // vehicle's pose, then each turret draws.
  void Render(const VekMatrix& m, const VekMatrix& inverse, VuvPose& pose, uint32_t flags) const;
  // The two weapon-cycle switches step each channel's selection through the sections with a
  // weapon on that channel; with nothing else on the channel the asking local player hears
  // the refusal at `at` (with quietInHostWorld, not from the host world of a network game; a
  // streamed refusal waits for its slot with fireAndForget, else takes a free one at once).
  // Clears the driver's zoom on a change.
  void CycleWeapons(Controllable& driver, const VehicleWeaponSections& sections, const VekVector3& at,
                    bool quietInHostWorld = false, bool fireAndForget = false);

  int GetWeaponIndex(int channel) const { return channel >= 0 && channel < 2 ? weaponIndex[channel] : -1; }
  void SetWeaponIndex(int section, int channel) {
    if (channel >= 0 && channel < 2) weaponIndex[channel] = section;
  }
  Weapon* GetWeapon(int section) const { return section >= 0 && section < kSections ? weapons[section] : nullptr; }
  Aimer* GetAimer(int section) const { return section >= 0 && section < kSections ? aimers[section] : nullptr; }
  MountedTurret* GetTurret(int i) const { return i >= 0 && i < turretCount ? turrets[i] : nullptr; }
  PassengerSlot* GetPassengerSlot(int i) const {
    return i >= 0 && i < kMaxPassengerSlots ? passengers[i] : nullptr;
  }

  PassengerSlot* passengers[kMaxPassengerSlots] = {};
  MountedTurret* turrets[kMaxTurrets] = {};
  int turretCount = 0;
  Aimer* aimers[kSections] = {};
  Weapon* weapons[kSections] = {};
  int32_t weaponIndex[2] = {-1, -1};
};
