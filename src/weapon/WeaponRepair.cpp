/*
 * Transfers health and ammunition to a target through the weapon state machine. CheckFire lets a
 * shot start while the target would take something, EnterFire sets up the shot timer, and
 * UpdateFire calls Fire at the pace of the shot delay, or once per update scaled by time when
 * there is no delay. Ammunition and heat are charged through SpendShot, after a transfer that gave
 * something.
 */
#include "weapon/WeaponRepair.h"

#include <algorithm>
#include <new>

#include "core/VekError.h"
#include "effects/SKEffectClass.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "entity/PropertyValue.h"
#include "weapon/Aimer.h"
#include "weapon/DamageDesc.h"

namespace {

constexpr uint32_t kShotDelay = 0xD9356908;

}  // namespace

WeaponRepairClass::WeaponRepairClass(uint32_t typeId) : WeaponClass("WeaponRepairClass", typeId) {
  mSingleShot = false;
  affiliationMask = 6;
  targetKindMask = 0;
}

WeaponRepairClass::WeaponRepairClass(WeaponRepairClass* base, uint32_t typeId)
    : WeaponClass(base, typeId), shotDelay(base->shotDelay), amounts(base->amounts) {}

WeaponClass* WeaponRepairClass::Derive(uint32_t typeId) {
  return new (std::nothrow) WeaponRepairClass(this, typeId);
}

Weapon* WeaponRepairClass::Build(const WeaponDesc& desc) {
  if (Weapon::PoolFull()) return nullptr;
  return new WeaponRepair(this, desc);
}

void WeaponRepairClass::SetProperty(uint32_t hash, const char* value) {
  if (hash == kShotDelay) return entity_detail::SetFloat(value, shotDelay);
  if (amounts.SetProperty(hash, value, true, &targetKindMask)) return;
  WeaponClass::SetProperty(hash, value);
}

WeaponRepair::WeaponRepair(WeaponRepairClass* definition, const WeaponDesc& desc) : Weapon(definition, desc) {}

WeaponRepair::~WeaponRepair() { ShowOnStatus(nullptr); }

GameObject* WeaponRepair::Target() const {
  if (GameObject* locked = mLockTarget.Get()) return locked;
  return mOwner != nullptr ? mOwner->GetGameObject() : nullptr;
}

bool WeaponRepair::IsLocked() const {
  GameObject* target = Target();
  return target != nullptr && Repair()->amounts.WouldTake(target);
}

void WeaponRepair::ShowOnStatus(const Weapon* tool) const {
  // The hook is optional, and a negative joystick index below means there is no display to tell.
  if (mOwner == nullptr || GameHooks::setStatusRepairTool == nullptr) return;
  const int joystick = GameHooks::JoystickIndex(mOwner->GetPlayerIndex());
  if (joystick >= 0) GameHooks::setStatusRepairTool(joystick, tool);
}

void WeaponRepair::Select() {
  ShowOnStatus(this);
  Weapon::Select();
}

void WeaponRepair::Deselect() {
  ShowOnStatus(nullptr);
  Weapon::Deselect();
}

bool WeaponRepair::Fire(float scale) {
  // Rumble and muzzle flash come before the target test, so they also play for a shot that gives
  // nothing.
  RecoilRumble();
  mLockTarget.Get();  // a stale lock is cleared
  GameObject* target = Target();
  VekVector3 muzzle, direction;
  GetFireFrame(muzzle, direction);
  mCurClass->CreateMuzzleFlash(muzzle, direction);
  if (target == nullptr) return false;
  DamageOwner owner;
  GameObject* object = mOwner != nullptr ? mOwner->GetGameObject() : nullptr;
  owner.character = mOwner != nullptr ? mOwner->GetCharacter() : nullptr;
  owner.team = object != nullptr ? object->GetTeam() : 0;
  owner.objectClass = object != nullptr ? object->GetGameObjectClass() : nullptr;
  owner.weaponClass = mCurClass;
  return Repair()->amounts.Give(target, scale, false, &owner);
}

void WeaponRepair::SpendShot(float scale) {
  // The cost follows the scale: at 2 per shot, a continuous update of 0.05 seconds takes 0.1 from
  // the clip.
  mClipFill -= scale * mCurClass->clipPerShot;
  mHeat += scale * mCurClass->heatPerShot;
  if (mAimer != nullptr) mAimer->UpdateFire(mAimer, true);
}

void WeaponRepair::EnterFire() {
  Weapon::EnterFire();
  mStateTimer = 0.0f;
  mStateTimeLimit = Repair()->shotDelay;
  // Left false so that the first pass of UpdateFire shoots at once, with the delay running after
  // the shot.
  mShotFired = false;
}

bool WeaponRepair::UpdateFire(float dt) {
  if (Repair()->shotDelay > 0.0f) {
    int shots = 0;
    // Spends dt in slices that end at shot boundaries, so the rate does not depend on the frame
    // length. With a delay of 0.125, a fresh shot and dt 0.3, shots fall at 0, 0.125 and 0.25, and
    // the timer stands at 0.05 for the next update.
    while (dt > 0.0f) {
      if (!mShotFired) {
        mShotFired = true;
        if (Fire(1.0f)) SpendShot(1.0f);
        continue;
      }
      const float step = std::min(dt, mStateTimeLimit - mStateTimer);
      dt -= step;
      mStateTimer += step;
      if (mStateTimer < mStateTimeLimit || FireMayEnd()) break;
      if (++shots > kMaxShotsPerUpdate) {
        // The next shot comes in the next update; the rest of this one is dropped.
        if (!mWarnedShots) {
          VEK_WARN("repair tool \"%s\": more than %d shots in one update; the rest wait",
                   mCurClass->weaponName, kMaxShotsPerUpdate);
          mWarnedShots = true;
        }
        break;
      }
      mStateTimer -= mStateTimeLimit;
      // The base versions mark the end of one shot and the start of the next. This class's own
      // EnterFire is not run, so mShotFired is cleared by hand.
      Weapon::ExitFire();
      Weapon::EnterFire();
      mShotFired = false;
    }
  } else {
    // Here the time limit is 0 or less, so a timer of 0 already meets it and FireDone waits just
    // for FireMayEnd.
    mShotFired = true;
    if (Fire(dt)) SpendShot(dt);
  }
  // The delayed branch has reduced dt, so the base receives the time left over: 0.175 if firing
  // may end after the first 0.125 of 0.3.
  return Weapon::UpdateFire(dt);
}

bool WeaponRepair::CheckFire() {
  if (mTrigger == nullptr || mOverheated || !IsLocked()) return false;
  return TriggerAsksFire();
}

bool WeaponRepair::FireDone() {
  return mShotFired && mStateTimer >= mStateTimeLimit && FireMayEnd();
}

static_assert(sizeof(WeaponRepair) <= Weapon::kPoolBlockSize, "a repair tool fits a weapon pool block");
