/*
 * Brings health or ammo to a target with a repair tool or a dispenser of powerup items.
 * FindAidNeed chooses the kind of aid, and DoRepair, called repeatedly, uses mAidType to select
 * the weapon, close in, fire and test whether the need remains. It returns true while the job goes
 * on and false when it is finished or given up. Needs and abilities meet as bit masks with one bit
 * per target category. mFirstAidTime and mHealthAtFirstAid track the current aid cycle.
 */
#include "ai/helpers/RepairHelper.h"

#include <cfloat>

#include "ai/AIUtil.h"
#include "ai/CombatUtil.h"
#include "ai/ReserveManager.h"
#include "ai/agents/UnitAgent.h"
#include "ai/helpers/GotoHelper.h"
#include "collision/CollisionManager.h"
#include "entity/Controllable.h"
#include "entity/EntityClass.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "weapon/PowerupItem.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponDispenser.h"
#include "weapon/WeaponRepair.h"

namespace {

// Stored in mFirstAidTime to mean that no aid cycle is running.
constexpr float kNoCycle = FLT_MAX;
constexpr int32_t kItemTypes = 1;  // the collision manager's item bodies

// The amounts an aid weapon's definition gives, or null for any other weapon.
const weapon_detail::PowerupAmounts* AmountsOf(const WeaponClass* cls) {
  if (cls == nullptr) return nullptr;
  if (cls->IsRtti(WeaponRepairClass::rttiHashWeaponRepairClass)) {
    return &static_cast<const WeaponRepairClass*>(cls)->amounts;
  }
  if (cls->IsRtti(WeaponDispenserClass::rttiHashWeaponDispenserClass)) {
    const EntityClass* item = static_cast<const WeaponDispenserClass*>(cls)->itemClass;
    if (item != nullptr && item->IsRtti(PowerupItemClass::rttiHashPowerupItemClass)) {
      return &static_cast<const PowerupItemClass*>(item)->amounts;
    }
  }
  return nullptr;
}

// Bits are only added, so callers clear the masks first and can gather several weapons or pickups.
// A positive amount for category 1 adds the value 2.
void AddMasks(const weapon_detail::PowerupAmounts& amounts, uint32_t* health, uint32_t* ammo) {
  for (int c = 0; c < weapon_detail::PowerupAmounts::kCategories; ++c) {
    if (amounts.health[c] > 0.0f) *health |= 1u << c;
    if (amounts.ammo[c] > 0.0f) *ammo |= 1u << c;
  }
}

// A weapon of the target that lacks more than one clip of its reserve.
bool NeedsAmmo(const GameObject* target) {
  const Controllable* unit = target->GetControllable();
  if (unit == nullptr) return false;
  for (int i = 0; i < unit->GetWeaponCount(); ++i) {
    const Weapon* weapon = unit->GetWeaponPtr(i);
    if (weapon == nullptr || weapon->GetReserveClips() >= Weapon::kUnlimitedReserve) continue;
    // With a capacity of 5 clips, a reserve of 4 is not a need but 3.5 is. The margin avoids aid
    // for a unit that has barely used its reserve.
    if (weapon->GetClipCapacity() - weapon->GetReserveClips() > 1.0f) return true;
  }
  return false;
}

}  // namespace

RepairHelper::RepairHelper(UnitAgent* agent) : mAgent(agent), mFirstAidTime(kNoCycle) {}

Controllable* RepairHelper::Me() const { return mAgent != nullptr ? mAgent->GetMe() : nullptr; }

void RepairHelper::Init() {
  mFirstAidTime = kNoCycle;
  // The give-up clock starts now, so the unit has kGiveUpTime to reach the target before a missing
  // path or being stuck can end the job.
  mLastApplicationTime = GameHooks::MissionTime();
  mSlideActive = false;
  mSlideTime = -100.0f;
  if (mAgent != nullptr && mAgent->GetGotoHelper() != nullptr) mAgent->GetGotoHelper()->HELPERStop();
}

void RepairHelper::CalcMyAidTypes(uint32_t* healthMask, uint32_t* ammoMask) const {
  *healthMask = 0;
  *ammoMask = 0;
  const Controllable* me = Me();
  if (me == nullptr) return;
  for (int i = 0; i < me->GetWeaponCount(); ++i) {
    const Weapon* weapon = me->GetWeaponPtr(i);
    // An empty weapon offers no aid. When the last round is spent its bits vanish, and DoRepair
    // then sees no need it can serve.
    if (weapon == nullptr || weapon->GetTotalNumBullets() <= 0) continue;
    if (const weapon_detail::PowerupAmounts* amounts = AmountsOf(weapon->GetClass())) {
      AddMasks(*amounts, healthMask, ammoMask);
    }
  }
}

void RepairHelper::FindAllAidNeeds(const GameObject* target, uint32_t healthMask,
                                   uint32_t ammoMask, bool considerPickups, bool* health,
                                   bool* ammo) const {
  *health = *ammo = false;
  if (target == nullptr) return;
  const uint32_t bit = 1u << target->GetTargetCategory();
  uint32_t servedHealth = 0, servedAmmo = 0;
  // Items already lying near the target cancel the need they would serve, so a unit does not drop
  // a second pack beside one not yet picked up.
  if (considerPickups) {
    GameObject* near[kPickupCount];
    const int count = CollisionManager::GetObjectsInRange(target->GetMatrix().GetTranslation(),
                                                          kPickupRadius, near, kPickupCount,
                                                          nullptr, kItemTypes);
    for (int i = 0; i < count; ++i) {
      const GameObject* item = near[i];
      if (item == nullptr || !item->IsRtti(PowerupItem::rttiHashPowerupItem)) continue;
      const EntityClass* cls = item->GetGameObjectClass();
      if (cls != nullptr && cls->IsRtti(PowerupItemClass::rttiHashPowerupItemClass)) {
        AddMasks(static_cast<const PowerupItemClass*>(cls)->amounts, &servedHealth, &servedAmmo);
      }
    }
  }
  *health = target->GetCurHealth() < target->GetMaxHealth() && (healthMask & bit) != 0 &&
            (servedHealth & bit) == 0;
  *ammo = (ammoMask & bit) != 0 && (servedAmmo & bit) == 0 && NeedsAmmo(target);
}

// Writes aid only when it returns true. If both needs exist, a coin toss decides between them.
bool RepairHelper::FindAidNeed(const GameObject* target, uint32_t healthMask, uint32_t ammoMask,
                               AidType* aid, bool considerPickups) const {
  bool health = false, ammo = false;
  FindAllAidNeeds(target, healthMask, ammoMask, considerPickups, &health, &ammo);
  if (!health && !ammo) return false;
  aid->category = target->GetTargetCategory();
  if (health && ammo) {
    aid->kind = AIUtil::GetRandomInt(0, 1) == 1 ? kAmmo : kHealth;
  } else {
    aid->kind = ammo ? kAmmo : kHealth;
  }
  return true;
}

// True means a weapon change was just requested. False covers both the right weapon already in
// hand and no weapon that gives this aid, so callers cannot tell these apart.
bool RepairHelper::SetAidWpn(bool) {
  Controllable* me = Me();
  if (me == nullptr) return false;
  const int c = mAidType.category;
  if (c < 0 || c >= weapon_detail::PowerupAmounts::kCategories) return false;
  for (int i = 0; i < me->GetWeaponCount(); ++i) {
    const Weapon* weapon = me->GetWeaponPtr(i);
    const weapon_detail::PowerupAmounts* amounts =
        weapon != nullptr ? AmountsOf(weapon->GetClass()) : nullptr;
    if (amounts == nullptr) continue;
    const float value = mAidType.kind == kHealth ? amounts->health[c] : amounts->ammo[c];
    if (!(value > 0.0f)) continue;
    if (i == me->GetWeaponIndex(me->GetWpnChannel())) return false;
    me->SetNextWeapon(i);
    return true;
  }
  return false;
}

// True means the target is lined up and an aid weapon is in hand, not that a shot was requested in
// this call.
bool RepairHelper::FireRepairWeapon(const GameObject* target) {
  Controllable* me = Me();
  const Weapon* weapon = me != nullptr ? me->GetCurWpn() : nullptr;
  if (weapon == nullptr || !CombatUtil::IsTargetLinedUpObj(me, target)) return false;
  const float now = GameHooks::MissionTime();
  if (weapon->IsRtti(WeaponRepair::rttiHashWeaponRepair)) {
    if (mFirstAidTime == kNoCycle) {
      mFirstAidTime = now;
      mHealthAtFirstAid = target->GetCurHealth();
    }
    // The tool needs a fresh request on every call to keep working, whereas the cycle's start time
    // and health are recorded once.
    me->SetFireRequest(true, false);
    return true;
  }
  if (weapon->IsRtti(WeaponDispenser::rttiHashWeaponDispenser)) {
    // One drop per aid cycle.
    if (mFirstAidTime == kNoCycle) {
      mFirstAidTime = now;
      mHealthAtFirstAid = target->GetCurHealth();
      me->SetFireRequest(true, false);
    }
    // Still true after the single drop: it keeps the cycle open in DoRepair, which would otherwise
    // reset it and cause another drop on the next call.
    return true;
  }
  return false;
}

bool RepairHelper::DoRepair(float, const GameObject* target) {
  Controllable* me = Me();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  if (self == nullptr || target == nullptr) return false;
  ReserveManager::Reserve(target, self, ReserveManager::kRepairTarget);
  // The call ends here after a weapon change, because the range, lock and fire steps below all
  // read the weapon in hand.
  if (SetAidWpn(false)) return true;
  me->SetTarget(target);
  // A repair tool gives to its lock target (else to its own carrier): aim it at the target.
  if (Weapon* tool = me->GetCurWpn(); tool != nullptr && tool->IsRtti(WeaponRepair::rttiHashWeaponRepair)) {
    tool->SetLockTarget(const_cast<GameObject*>(target), -1);
  }
  const VekVector3 position = self->GetMatrix().GetTranslation();
  const float d2 = SquaredLengthXZ(target->GetMatrix().GetTranslation() - position);
  // With no weapon the range is 0, so inRange is false and the unit cannot count as close.
  const float range = me->GetCurWpn() != nullptr ? CombatUtil::GetWeaponMaxRange(me) : 0.0f;
  const bool touching = me->GetCurrentCollision() == target;
  const bool inRange = d2 < range * range;
  // Contact stands in for the distance test because a large target's centre may be farther away
  // than kCloseEnough. The weapon's range must still reach that centre.
  const bool close = (touching || d2 < kCloseEnough * kCloseEnough) && inRange;
  GotoHelper* helper = mAgent->GetGotoHelper();
  const float now = GameHooks::MissionTime();
  bool linedUp = false;
  // The line test is made only when touching; a unit that is close without contact fires without
  // it.
  if (close && !(touching && !AIUtil::DirectLineToTarget(self, target->GetMatrix().GetTranslation()))) {
    if (helper != nullptr) helper->HELPERStop();
    mLastApplicationTime = now;
    linedUp = FireRepairWeapon(target);
    uint32_t healthMask = 0, ammoMask = 0;
    // Needs are read again after firing and with pickups counted, so a pack that now lies by the
    // target can end the job at once.
    CalcMyAidTypes(&healthMask, &ammoMask);
    bool health = false, ammo = false;
    FindAllAidNeeds(target, healthMask, ammoMask, true, &health, &ammo);
    if (!(mAidType.kind == kHealth ? health : ammo)) return false;  // done
    // Health must rise within each window. If it went from 200 to 260, 260 becomes the new
    // baseline and the clock restarts; if it is still 260 a window later, the job is given up.
    if (mFirstAidTime != kNoCycle && now - mFirstAidTime > kProgressWindow) {
      if (target->GetCurHealth() > mHealthAtFirstAid) {
        mHealthAtFirstAid = target->GetCurHealth();
        mFirstAidTime = now;
      } else {
        return false;
      }
    }
  } else if (!close) {
    // Time alone does not end the approach: a unit that has a path and is not stuck may take
    // longer than kGiveUpTime.
    if (now - mLastApplicationTime > kGiveUpTime && (!me->HasPath() || me->IsStuck())) {
      return false;
    }
    AIUtil::Slide(self, target, false, helper, &mSlideActive, &mSlideTime, kSlideInterval,
                  kSlideDistance);
  }
  // Losing the aim closes the cycle, so the progress window measures unbroken aid only, and a
  // dispenser may drop again once lined up.
  if (!linedUp) mFirstAidTime = kNoCycle;
  return true;
}
