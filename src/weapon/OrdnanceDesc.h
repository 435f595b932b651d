#pragma once
// OrdnanceDesc: the construction descriptor of one shot, filled by a weapon and handed to its
// ordnance definition's Build (and, in the host world, to the create-ordnance event).

#include "core/VekVector3.h"
#include "weapon/DamageDesc.h"

class Character;
class EntityClass;
class GameObject;
class Weapon;
class WeaponClass;

struct OrdnanceDesc {
  VekVector3 position{0.0f, 0.0f, 0.0f};
  VekVector3 direction{0.0f, 0.0f, 1.0f};  // unit length
  float charge = 1.0f;                      // 0..1; chooses the charge level
  GameObject* ownerObject = nullptr;
  Character* character = nullptr;
  int team = 0;
  EntityClass* ownerClass = nullptr;
  WeaponClass* weaponClass = nullptr;
  GameObject* target = nullptr;  // for homing kinds
  int targetBody = -1;           // -1: none
  Weapon* weapon = nullptr;

  // The shot's damage owner: its character, team, owner class and weapon class.
  DamageOwner GetDamageOwner() const { return {character, team, ownerClass, weaponClass}; }
};
