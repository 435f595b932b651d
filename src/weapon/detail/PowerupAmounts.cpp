#include "weapon/detail/PowerupAmounts.h"

#include "entity/GameObject.h"
#include "entity/PropertyValue.h"
#include "weapon/PowerupUtility.h"

namespace weapon_detail {

namespace {

// A key and the categories it sets (bit n: category n) in one of the two tables.
struct AmountKey {
  uint32_t key;
  bool health;       // else ammunition
  uint32_t categories;
  bool unnamed;      // the repair tool's keys of categories 5 and 6
};

const AmountKey kAmountKeys[] = {
    {0xF51AD206, true, 0x01, false},   // PersonHealth, HealthPerson
    {0x60D746D7, true, 0x02, false},   // AnimalHealth, HealthAnimal
    {0x9622C73B, true, 0x04, false},   // DroidHealth, HealthDroid
    {0x14E381C9, true, 0x08, false},   // VehicleHealth, HealthVehicle
    {0xA6C59E9F, true, 0x10, false},   // BuildingHealth, HealthBuilding
    {0xF33B41DF, true, 0x05, false},   // SoldierHealth, HealthInfantry
    {0x03EC6220, true, 0x20, true},    // HealthCategory5
    {0x09CC7F53, true, 0x40, true},    // HealthCategory6
    {0x738F412E, false, 0x01, false},  // PersonAmmo, AmmoPerson
    {0xBFE8E397, false, 0x02, false},  // AnimalAmmo, AmmoAnimal
    {0x0FDA4DBB, false, 0x04, false},  // DroidAmmo, AmmoDroid
    {0xE728D955, false, 0x08, false},  // VehicleAmmo, AmmoVehicle
    {0xA25F865F, false, 0x10, false},  // BuildingAmmo, AmmoBuilding
    {0xC3DA529F, false, 0x05, false},  // SoldierAmmo, AmmoInfantry
};

}  // namespace

bool PowerupAmounts::SetProperty(uint32_t hash, const char* value, bool withUnnamed,
                                 uint32_t* categoryBits) {
  for (const AmountKey& k : kAmountKeys) {
    if (k.key != hash || (k.unnamed && !withUnnamed)) continue;
    float amount = 0.0f;
    entity_detail::SetFloat(value, amount);
    float* table = k.health ? health : ammo;
    for (int c = 0; c < kCategories; ++c) {
      if (k.categories & (1u << c)) table[c] = amount;
    }
    if (amount != 0.0f && categoryBits != nullptr) *categoryBits |= k.categories;
    return true;
  }
  return false;
}

bool PowerupAmounts::For(const GameObject* object, float scale, float& healthOut, float& ammoOut) const {
  const int c = object != nullptr ? object->GetTargetCategory() : -1;
  // The category word has eight values and the tables seven: the last one gets nothing.
  if (c < 0 || c >= kCategories) return false;
  healthOut = scale * health[c];
  ammoOut = scale * ammo[c];
  return true;
}

bool PowerupAmounts::Give(GameObject* object, float scale, bool dispenser, DamageOwner* owner) const {
  float h = 0.0f, a = 0.0f;
  if (!For(object, scale, h, a)) return false;
  const bool gaveAmmo = PowerupUtility::ApplyAmmo(object, a, dispenser);
  const bool gaveHealth = PowerupUtility::ApplyHealth(object, h, owner);
  return gaveAmmo || gaveHealth;
}

bool PowerupAmounts::WouldTake(GameObject* object) const {
  float h = 0.0f, a = 0.0f;
  if (!For(object, 1.0f, h, a)) return false;
  return PowerupUtility::CheckAmmo(object, a, false) || PowerupUtility::CheckHealth(object, h);
}

}  // namespace weapon_detail
