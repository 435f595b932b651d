#pragma once
// WeaponDesc: what an owner hands to a weapon definition's Build. Placeholder until weapons
// are built: the owner only.

class GameObject;

struct WeaponDesc {
  GameObject* owner = nullptr;
};
