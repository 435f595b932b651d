/*
 * Adds a lock-on to the cannon by giving the charge state a second meaning. For a homing
 * definition the charge timer measures time on one target and body, and mLocked records that it
 * reached the limit; other definitions pass straight through to the cannon. Entering, updating and
 * leaving the charge each compare the current target with the last one, so a lock does not carry
 * over to a different target. An idle update forgets the last target altogether.
 */
#include "weapon/WeaponLauncher.h"

#include <algorithm>
#include <new>

#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/PropertyValue.h"
#include "net/transport/NetFieldIo.h"
#include "weapon/OrdnanceMissile.h"

namespace {

enum : uint32_t {
  kLockTime = 0x448FBCE3, kLockReset = 0xC61C7CCC, kLauncherReserved = 0xE8345A43, kOrdnance = 0x399BF05D,
  kOrdnanceName = 0xF8899C5E,
};

}  // namespace

WeaponLauncherClass::WeaponLauncherClass(WeaponLauncherClass* base, uint32_t typeId)
    : WeaponCannonClass(base, typeId), lockTime(base->lockTime), lockReset(base->lockReset), homing(base->homing) {}

WeaponClass* WeaponLauncherClass::Derive(uint32_t typeId) {
  return new (std::nothrow) WeaponLauncherClass(this, typeId);
}

Weapon* WeaponLauncherClass::Build(const WeaponDesc& desc) {
  static_assert(sizeof(WeaponLauncher) <= Weapon::kPoolBlockSize, "a launcher fits a weapon block");
  return new WeaponLauncher(this, desc);
}

void WeaponLauncherClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kLockTime: entity_detail::SetFloat(value, lockTime); return;
    case kLockReset: entity_detail::SetFlag(value, lockReset); return;
    case kLauncherReserved: return;
    case kOrdnance:
    case kOrdnanceName:
      WeaponCannonClass::SetProperty(hash, value);
      // Must follow the cannon's handling, which sets the ordnance this line looks at. Without
      // ordnance the launcher does not home.
      homing = ordnance != nullptr && ordnance->IsRtti(OrdnanceMissileClass::rttiHashOrdnanceMissileClass);
      return;
    default: WeaponCannonClass::SetProperty(hash, value); return;
  }
}

bool WeaponLauncher::PlaysChargeSound() const {
  return mOwner != nullptr && GameHooks::JoystickIndex(mOwner->GetPlayerIndex()) >= 0;
}

bool WeaponLauncher::LockChanged() {
  // The last target is only compared and never dereferenced, so the stored pointer does no harm
  // once the object is gone.
  return mLockTarget.Get() != mLastLockTarget || mLockBody != mLastLockBody;
}

void WeaponLauncher::Relock() {
  mStateTimer = 0.0f;
  mLastLockTarget = mLockTarget.Get();
  mLastLockBody = mLockBody;
  mLocked = false;
}

bool WeaponLauncher::CheckCharge() {
  if (!Launcher()->homing) return WeaponCannon::CheckCharge();
  if (mLockTarget.Get() == nullptr) return false;
  return Launcher()->lockTime > 0.0f || WeaponCannon::CheckCharge();
}

void WeaponLauncher::EnterCharge() {
  if (!Launcher()->homing) {
    WeaponCannon::EnterCharge();
    return;
  }
  Weapon::EnterCharge();
  const WeaponLauncherClass* c = Launcher();
  // A lock time of 0 or less falls back to the charge time: lockTime 0 with chargeTime 1.5 locks
  // after 1.5 s.
  mStateTimeLimit = c->lockTime > 0.0f ? c->lockTime : c->chargeTime;
  // Without lock reset, a charge on the same target and body resumes at full lock.
  GameObject* target = mLockTarget.Get();
  // This can hold only if no idle update came since the last lock, because UpdateIdle sets the
  // last target to null and the body to -1.
  if (!c->lockReset && target == mLastLockTarget && mLockBody == mLastLockBody) {
    mStateTimer = mStateTimeLimit;
    mLocked = true;
  } else {
    mStateTimer = 0.0f;
    mLocked = false;
  }
  mLastLockTarget = target;
  mLastLockBody = mLockBody;
}

bool WeaponLauncher::UpdateCharge(float dt) {
  if (!Launcher()->homing) return WeaponCannon::UpdateCharge(dt);
  mStateTimer += dt;
  if (mStateTimer >= mStateTimeLimit) {
    mStateTimer = mStateTimeLimit;
    mLocked = true;
  }
  // Tested after the timer so that a change of target wins over a lock completed in the same
  // update. With a lock time of 2 s, 1.9 s plus 0.2 s is cut to 2 s and locks, but a new target
  // puts it back to 0 and unlocked.
  if (LockChanged()) Relock();
  return Weapon::UpdateCharge(dt);
}

void WeaponLauncher::ExitCharge() {
  // The target may have changed since the last update, so the lock is tested once more before the
  // cannon's exit code runs.
  if (Launcher()->homing && LockChanged()) Relock();
  WeaponCannon::ExitCharge();
}

void WeaponLauncher::ExitFire() {
  if (Launcher()->homing && Launcher()->lockReset) mLocked = false;
  WeaponCannon::ExitFire();
}

bool WeaponLauncher::UpdateIdle(float dt) {
  mStateTimer = 0.0f;
  // Without homing there is nothing to wait for, so the weapon counts as locked.
  mLocked = !Launcher()->homing;
  mLastLockTarget = nullptr;
  mLastLockBody = -1;
  return WeaponCannon::UpdateIdle(dt);
}

void WeaponLauncher::EnterEmpty() {
  WeaponCannon::EnterEmpty();
  mStateTimeLimit = Launcher()->shotDelay;
}


void WeaponLauncher::NetFields(NetFieldIo& io) {
  WeaponCannon::NetFields(io);
  // One function both writes and reads, so the flag keeps its place after the cannon's fields on
  // both sides.
  io.Flag(mLocked);
  if (io.Reading() && mState == kCharge) mStateTimeLimit = Launcher()->lockTime;
}
