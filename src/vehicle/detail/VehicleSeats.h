#pragma once
// What the vehicle kinds share of their seats and weapons: the turret and passenger seats a
// definition asks for, the aimer and weapon of each weapon section with a weapon class, the
// selected weapon of each fire channel, weapon cycling and the tear-down. The arrays belong
// to the vehicle; these routines fill and empty them.

#include <cstdint>

class Aimer;
class Controllable;
class GameObject;
class MountedTurret;
class MountedTurretClass;
class PassengerSlot;
class PassengerSlotClass;
class VehicleWeaponSections;
class VekMatrix;
class VuvPose;
class Weapon;

namespace vehicle_detail {

constexpr int kMaxTurrets = 8;
constexpr int kMaxPassengerSlots = 4;
constexpr int kSections = 4;

// One turret per set turret definition, packed from index 0, then slotCount passenger seats of
// the seat definition (when there is one); each seat joins the owner's seat list in that order.
void BuildSeats(GameObject& owner, MountedTurretClass* const (&turretClasses)[kMaxTurrets],
                PassengerSlotClass* slotClass, int slotCount, VuvPose* pose,
                MountedTurret* (&turrets)[kMaxTurrets], uint8_t& turretCount,
                PassengerSlot* (&slots)[kMaxPassengerSlots]);

// An aimer on the mount and a weapon for each section below the weapon count that has a
// weapon class, triggered by its channel's button; then per channel 0 and 1 the lowest section
// on that channel with a weapon (-1: none).
void BuildWeapons(Controllable& owner, VehicleWeaponSections& sections, const VekMatrix* mount,
                  VuvPose* pose, Aimer* (&aimers)[kSections], Weapon* (&weapons)[kSections],
                  int32_t (&weaponIndex)[2]);

// Initialises the built weapons; a vehicle with seats selects all of them, one without only
// the two channels' weapons.
void InitWeapons(const Controllable& owner, const VehicleWeaponSections& sections,
                 Weapon* const (&weapons)[kSections], const int32_t (&weaponIndex)[2]);

// Each channel whose switch is set steps to the next (or previous) section on that channel
// that has a weapon: the old one is deselected, the new one selected, the zoom ends; a local
// player who finds none hears the refusal.
void CycleWeapons(Controllable& owner, const VehicleWeaponSections& sections,
                  Weapon* const (&weapons)[kSections], int32_t (&weaponIndex)[2]);

// Turrets from the last to the first, then the passenger seats, leave the seat list and are
// deleted; the owner leaves the map; each weapon is deleted before its aimer.
void DestroySeatsAndWeapons(GameObject& owner, MountedTurret* (&turrets)[kMaxTurrets],
                            uint8_t& turretCount, PassengerSlot* (&slots)[kMaxPassengerSlots],
                            Aimer* (&aimers)[kSections], Weapon* (&weapons)[kSections]);

}  // namespace vehicle_detail
