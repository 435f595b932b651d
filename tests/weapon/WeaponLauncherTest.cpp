#include "weapon/WeaponLauncher.h"

#include <gtest/gtest.h>

#include "core/VekHash.h"
#include "weapon/OrdnanceMissile.h"
#include "tests/weapon/OrdnanceWorld.h"
#include "tests/weapon/WeaponTestSupport.h"

namespace {

using namespace ordnance_world_test;

constexpr uint32_t kOrdnance = 0x399BF05D;
constexpr uint32_t kLockTime = 0x448FBCE3;
constexpr uint32_t kLockReset = 0xC61C7CCC;
constexpr uint32_t kChargeSound = 0x4EE58508;
constexpr uint32_t kLauncherRoundsPerClip = 0x7BFF9EC9;
constexpr uint32_t kLauncherTriggerSingle = 0xED9D56DB;

class Launchers : public ArmedWorld {
 protected:
  void SetUp() override {
    ArmedWorld::SetUp();
    new OrdnanceMissileClass(VekHash("missile").Get());
    mLauncher = new WeaponLauncherClass(VekHash("launcher").Get());
    mLauncher->SetProperty(kOrdnance, "missile");
    mLauncher->SetProperty(kLockTime, "2.0");
    mLauncher->SetProperty(kLauncherRoundsPerClip, "4");
    mLauncher->SetProperty(kChargeSound, "lock_tone");
    mLauncher->SetProperty(kLauncherTriggerSingle, "1");
    first.matrix.Reset();
    first.matrix.SetTranslation(VekVector3(0, 0, 50));
    second.matrix = first.matrix;
  }
  WeaponLauncher* Arm(ArmedObject& unit) {
    unit.object.matrix.Reset();
    auto* w = static_cast<WeaponLauncher*>(unit.position.Arm(*mLauncher, 3));
    w->Select();
    return w;
  }
  WeaponLauncherClass* mLauncher = nullptr;
  TestGameObject first, second;
};

// Lock time 2: held 1.5 s the target is not locked, at 2 s it is; a switch to another target
// at 2.5 s starts over and clears the lock in that update.
TEST_F(Launchers, LocksOnOverTheLockTime) {
  EXPECT_TRUE(mLauncher->homing);
  ArmedObject unit;
  WeaponLauncher* w = Arm(unit);
  EXPECT_FALSE(w->IsLocked());
  w->SetLockTarget(&first, 0);
  const bool locked[4] = {false, false, false, true};
  for (int i = 0; i < 4; ++i) {
    w->Update(0.5f);
    EXPECT_EQ(w->GetState(), Weapon::kCharge);
    EXPECT_EQ(w->IsLocked(), locked[i]) << i;
  }
  w->SetLockTarget(&second, 0);
  w->Update(0.5f);
  EXPECT_FALSE(w->IsLocked());
  EXPECT_EQ(w->GetStateTimer(), 0.0f);
  w->SetLockTarget(nullptr, -1);
  w->Update(0.5f);
  EXPECT_EQ(w->GetState(), Weapon::kIdle);
}

// A shot before the lock carries no target; a locked shot carries the target and body. After
// the shot, lock reset makes the next lock take the full time; without it the launcher
// relocks at once on the same target and body.
TEST_F(Launchers, LockedShotsCarryTheTarget) {
  for (const char* reset : {"1", "0"}) {
    SCOPED_TRACE(reset);
    mLauncher->SetProperty(kLockReset, reset);
    ArmedObject unit;
    WeaponLauncher* w = Arm(unit);
    w->SetLockTarget(&first, 3);
    w->Update(0.5f);
    unit.position.trigger = 1;
    w->Update(0.05f);
    auto shots = Flying<OrdnanceMissile>();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0]->GetTarget(), nullptr);
    EXPECT_EQ(shots[0]->GetTargetBody(), -1);
    delete shots[0];

    unit.position.trigger = 0;
    for (int i = 0; i < 5 && !w->IsLocked(); ++i) w->Update(0.5f);
    ASSERT_TRUE(w->IsLocked());
    unit.position.trigger = 1;
    w->Update(0.05f);
    shots = Flying<OrdnanceMissile>();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0]->GetTarget(), &first);
    EXPECT_EQ(shots[0]->GetTargetBody(), 3);
    delete shots[0];

    unit.position.trigger = 0;
    w->Update(1.0f);  // the shot delay ends; back to the lock
    w->Update(0.0f);
    EXPECT_EQ(w->GetState(), Weapon::kCharge);
    EXPECT_EQ(w->IsLocked(), reset[0] == '0');
  }
}

// With ordnance that is not a missile the launcher is a cannon that counts as locked and never
// charges on its own.
TEST_F(Launchers, ANonMissileLauncherIsAlwaysLocked) {
  mLauncher->SetProperty(kOrdnance, "bullet");
  EXPECT_FALSE(mLauncher->homing);
  mLauncher->SetProperty(kOrdnance, "not loaded");
  EXPECT_FALSE(mLauncher->homing);
  ArmedObject unit;
  WeaponLauncher* w = Arm(unit);
  w->SetLockTarget(&first, 0);
  w->Update(0.5f);
  EXPECT_EQ(w->GetState(), Weapon::kIdle);
  EXPECT_TRUE(w->IsLocked());
}

// The lock tone plays only for a player whose controller is on this machine.
TEST_F(Launchers, ARemotePlayersLauncherLocksSilently) {
  struct Case {
    int joystick;
    bool tone;
  };
  for (const Case& c : {Case{-1, false}, Case{0, true}}) {
    static int joystick;
    joystick = c.joystick;
    GameHooks::joystickIndex = [](int) { return joystick; };
    ArmedObject unit(0);
    WeaponLauncher* w = Arm(unit);
    w->SetLockTarget(&first, 0);
    w->Update(0.5f);
    EXPECT_EQ(w->GetState(), Weapon::kCharge);
    EXPECT_EQ(w->GetSoundSlot(Weapon::kSlotMain).IsPlaying(), c.tone) << c.joystick;
  }
}

}  // namespace
