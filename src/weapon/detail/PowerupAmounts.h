#pragma once
// The health and ammunition amounts that pickups, supply stations and repair tools give, one
// per target category, with the property keys they share and the transfer they all make
// through PowerupUtility. Categories 5 and 6 have no name; a category outside the tables (7)
// gets nothing.

#include <cstdint>

struct DamageOwner;
class GameObject;

namespace weapon_detail {

struct PowerupAmounts {
  static constexpr int kCategories = 7;

  float health[kCategories] = {};  // health points
  float ammo[kCategories] = {};    // clips

  // Sets the amounts of a key from "%f"; false when the key is not one of them. withUnnamed
  // also takes the two health keys of categories 5 and 6 (the repair tool's). When the value
  // is not 0, the bits of the categories it set are added to *categoryBits (may be null).
  bool SetProperty(uint32_t hash, const char* value, bool withUnnamed, uint32_t* categoryBits);

  // The amounts for the object's category, scaled; false for a category outside the tables.
  bool For(const GameObject* object, float scale, float& healthOut, float& ammoOut) const;

  // Ammunition first (PowerupUtility::ApplyAmmo with the dispenser flag), then health
  // (ApplyHealth with the owner); true when either gave something.
  bool Give(GameObject* object, float scale, bool dispenser, DamageOwner* owner) const;
  // Whether the object would take either amount (the dispenser flag clear).
  bool WouldTake(GameObject* object) const;
};

}  // namespace weapon_detail
