#pragma once
// WeaponLauncher: a cannon that locks on before it fires. When its ordnance is a missile, the
// charge state is the lock-on: while the owner's targeting names a lock target the weapon
// charges by itself, the lock completes when the timer reaches the lock time, any change of
// target starts it over, and a shot fired while locked hands the target and body to the missile.
// With other ordnance it is a cannon that always counts as locked. WeaponLauncherClass is its
// definition, made for the base name "launcher".

#include <cstdint>

#include "core/VekHash.h"
#include "weapon/WeaponCannon.h"

class GameObject;

class WeaponLauncherClass : public WeaponCannonClass {
 public:
  static constexpr uint32_t rttiHashWeaponLauncherClass = VekHash("WeaponLauncherClass").Get();

  explicit WeaponLauncherClass(uint32_t typeId) : WeaponCannonClass(typeId) {}
  WeaponLauncherClass(WeaponLauncherClass* base, uint32_t typeId);

  WeaponClass* Derive(uint32_t typeId) override;
  // Takes a block of the weapon pool without testing it, as the cannon does.
  Weapon* Build(const WeaponDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponLauncherClass || WeaponCannonClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponLauncherClass; }
  const char* GetDerivedRttiName() const override { return "WeaponLauncherClass"; }
  void SetProperty(uint32_t hash, const char* value) override;

  float lockTime = 0.0f;  // seconds; 0 or less: the charge time, and locking needs the trigger
  bool lockReset = true;  // every charge locks from 0
  bool homing = false;    // the ordnance is a missile
};

class WeaponLauncher : public WeaponCannon {
 public:
  static constexpr uint32_t rttiHashWeaponLauncher = VekHash("WeaponLauncher").Get();

  WeaponLauncher(WeaponLauncherClass* definition, const WeaponDesc& desc)
      : WeaponCannon(definition, desc), mLocked(!definition->homing) {}

  bool IsRtti(uint32_t hash) const override { return hash == rttiHashWeaponLauncher || WeaponCannon::IsRtti(hash); }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponLauncher; }
  const char* GetDerivedRttiName() const override { return "WeaponLauncher"; }
  bool IsLocked() const override { return mLocked; }

 protected:
  bool UpdateIdle(float dt) override;
  void ExitFire() override;
  void EnterCharge() override;
  bool UpdateCharge(float dt) override;
  void ExitCharge() override;
  void EnterEmpty() override;
  bool CheckCharge() override;
  // The lock tone plays only for a player with a local controller.
  bool PlaysChargeSound() const override;
  // The cannon's fields and the lock flag; while charging the lock time is the duration.
  void NetFields(NetFieldIo& io) override;

 private:
  const WeaponLauncherClass* Launcher() const { return static_cast<const WeaponLauncherClass*>(mCurClass); }
  // True when the owner's lock target or body differs from the last lock.
  bool LockChanged();
  // Starts the lock over on the current target.
  void Relock();

  GameObject* mLastLockTarget = nullptr;
  int mLastLockBody = -1;
  bool mLocked;
};
