#pragma once
// DamageOwner and DamageDesc: who caused damage and one damage event. Plain values, copied
// freely; they own nothing.

#include <cstdint>

class Character;
class EntityClass;
class WeaponClass;

// Who caused damage. A null character credits nobody; the team still decides team damage.
struct DamageOwner {
  Character* character = nullptr;        // the shooter's participant slot
  int team = 0;                          // the shooter's team
  EntityClass* objectClass = nullptr;    // definition of the shooting object
  WeaponClass* weaponClass = nullptr;    // definition of the weapon
};

// One damage event.
struct DamageDesc {
  // Target categories that index the scales; 5 and 6 only ordnance group keys select.
  enum Category { kPerson = 0, kAnimal = 1, kDroid = 2, kVehicle = 3, kBuilding = 4, kShield = 7 };
  static constexpr int kScaleCount = 8;

  DamageOwner owner;
  float damage = 0.0f;  // base amount
  // Multiplier per target category; index 7 scales damage against a shield.
  float scale[kScaleCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
};
