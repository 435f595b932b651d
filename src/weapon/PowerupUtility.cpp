/*
 * Decides whether a game object would take an amount of health or ammunition, and hands it over.
 * Each check shares its test with the matching apply call, TakesHealth for health and DoAmmo for
 * ammunition, so the two cannot disagree about the same object in the same condition. Nothing is
 * remembered between calls.
 */
#include "weapon/PowerupUtility.h"

#include <algorithm>
#include <cmath>

#include "core/VekHash.h"
#include "entity/Controllable.h"
#include "entity/EntityClass.h"
#include "entity/EntitySoldier.h"
#include "entity/GameObject.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponDispenser.h"

namespace {

constexpr uint32_t kPowerupItemClass = VekHash("PowerupItemClass").Get();

// A dispenser whose dropped definition is a pickup item.
bool DropsPickups(const Weapon* weapon) {
  const WeaponClass* c = weapon->GetClass();
  if (c == nullptr || !c->IsRtti(WeaponDispenserClass::rttiHashWeaponDispenserClass)) return false;
  const EntityClass* item = static_cast<const WeaponDispenserClass*>(c)->itemClass;
  return item != nullptr && item->IsRtti(kPowerupItemClass);
}

bool TakesHealth(const GameObject* object, float amount) {
  // Healing needs missing health and an add-health value that is not negative. A negative amount
  // is accepted whatever the current health; zero and a null object are refused.
  if (object == nullptr || amount == 0.0f) return false;
  if (amount < 0.0f) return true;
  return object->GetCurHealth() < object->GetMaxHealth() && !(object->GetAddHealth() < 0.0f);
}

}  // namespace

bool PowerupUtility::CheckHealth(GameObject* object, float amount) {
  return TakesHealth(object, amount);
}

bool PowerupUtility::ApplyHealth(GameObject* object, float amount, DamageOwner* owner) {
  if (!TakesHealth(object, amount)) return false;
  object->SetCurHealth(std::min(object->GetCurHealth() + amount, object->GetMaxHealth()), true, owner);
  return true;
}

bool PowerupUtility::CheckAmmo(GameObject* object, float amount, bool dispenser) {
  return DoAmmo(object, amount, dispenser, false);
}

bool PowerupUtility::ApplyAmmo(GameObject* object, float amount, bool dispenser) {
  if (!DoAmmo(object, amount, dispenser, true)) return false;
  // Only a gain shows the soldier's effect: a negative amount takes ammunition away.
  if (amount > 0.0f && object->IsRtti(EntitySoldier::rttiHashEntitySoldier)) {
    static_cast<EntitySoldier*>(object)->TriggerAmmoGainEffect();
  }
  return true;
}

bool PowerupUtility::DoAmmo(GameObject* object, float amount, bool dispenser, bool apply) {
  if (object == nullptr || amount == 0.0f) return false;
  bool changed = false;
  for (Controllable* unit : object->GetControllables()) {
    for (int i = 0; i < unit->GetWeaponCount(); ++i) {
      Weapon* weapon = unit->GetWeaponPtr(i);
      if (weapon == nullptr) continue;
      // A unit that drops pickups cannot refill that weapon from a pickup.
      if (dispenser && DropsPickups(weapon)) continue;
      // Rounds already in the clip use up one clip of the capacity: with a capacity of 5 and a
      // loaded clip, a reserve of 3.5 plus 1 is held at 4. A negative amount stops at 0.
      const float capacity = weapon->GetClipCapacity() - (weapon->GetNumBullets() >= 1 ? 1.0f : 0.0f);
      const float old = weapon->GetReserveClips();
      const float reserve = std::clamp(old + amount, 0.0f, capacity);
      if (apply) weapon->SetReserveClips(reserve);
      if (std::fabs(reserve - old) > 0.0001f) changed = true;
    }
  }
  return changed;
}
