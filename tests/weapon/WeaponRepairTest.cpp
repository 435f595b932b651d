#include "weapon/WeaponRepair.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/VekHash.h"
#include "tests/weapon/PowerupWorld.h"

namespace {

enum : uint32_t {
  kRepairShotDelay = 0xD9356908, kHealthPerson = 0xF51AD206, kHealthInfantry = 0xF33B41DF,
  kHealthCategory6 = 0x09CC7F53, kAmmoVehicle = 0xE728D955, kAmmoInfantry = 0xC3DA529F,
  kRepairRoundsPerClip = 0x7BFF9EC9, kRepairHeatPerShot = 0x67CFFD1A,
};

class Repair : public PowerupWorld {
 protected:
  void SetUp() override {
    PowerupWorld::SetUp();
    root = new WeaponRepairClass(VekHash("repair").Get());
    tool = static_cast<WeaponRepairClass*>(root->Derive(VekHash("fusion_cutter").Get()));
    tool->SetProperty(kRepairRoundsPerClip, "10");
  }
  // Holds the trigger through n updates of dt (1 on the first, then counting up).
  static void Hold(Unit& owner, Weapon* w, int n, float dt) {
    for (int i = 0; i < n; ++i) {
      owner.position().trigger = int8_t(i == 0 ? 1 : 2);
      w->Update(dt);
    }
    owner.position().trigger = 0;
    w->Update(dt);
  }
  Weapon* Arm(Unit& owner) {
    Weapon* w = owner.position().Arm(*tool, 4);
    w->Select();
    return w;
  }

  WeaponRepairClass* root = nullptr;
  WeaponRepairClass* tool = nullptr;
};

TEST_F(Repair, KeysFillTheTablesAndTheTargetKinds) {
  EXPECT_FALSE(root->IsSingleShot());
  EXPECT_EQ(root->affiliationMask, 6u);
  EXPECT_EQ(root->targetKindMask, 0u);
  EXPECT_EQ(root->shotDelay, 0.125f);
  struct Case {
    uint32_t key;
    const char* value;
    uint32_t mask;
    int category;
    bool health;
  };
  const Case cases[] = {
      {kHealthInfantry, "5", 0x05, 2, true},
      {kHealthCategory6, "1", 0x40, 6, true},
      {kAmmoVehicle, "0", 0x00, 3, false},  // a zero amount names no kind
      {kAmmoInfantry, "0.5", 0x05, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto* d = static_cast<WeaponRepairClass*>(root->Derive(VekHash("probe").Get()));
    d->SetProperty(c.key, c.value);
    EXPECT_EQ(d->targetKindMask, c.mask);
    EXPECT_EQ((c.health ? d->amounts.health : d->amounts.ammo)[c.category], std::strtof(c.value, nullptr));
  }
  tool->SetProperty(kRepairShotDelay, "-1");
  EXPECT_EQ(static_cast<WeaponRepairClass*>(tool->Derive(VekHash("copy").Get()))->shotDelay, -1.0f);
}

// With only HealthPerson 10, a vehicle target is not locked and the trigger does nothing; a
// wounded person is healed 10 a shot until full, and the last shot spends nothing.
TEST_F(Repair, ItFiresOnlyWhileTheTargetTakesSomething) {
  tool->SetProperty(kHealthPerson, "10");
  tool->SetProperty(kRepairHeatPerShot, "0.1");
  Unit& mechanic = MakeUnit(VekVector3(0, 0, 0));
  Unit& tank = MakeUnit(VekVector3(3, 0, 0), 1, 3);
  Unit& trooper = MakeUnit(VekVector3(0, 0, 3));
  Weapon* w = Arm(mechanic);
  tank.object().SetCurHealth(50.0f, false, nullptr);
  w->SetLockTarget(&tank.object(), -1);
  EXPECT_FALSE(w->IsLocked());
  Hold(mechanic, w, 10, 0.05f);
  EXPECT_EQ(tank.health(), 50.0f);
  EXPECT_EQ(w->GetClipFill(), 1.0f);
  EXPECT_EQ(w->GetHeat(), 0.0f);

  trooper.object().SetCurHealth(75.0f, false, nullptr);
  w->SetLockTarget(&trooper.object(), -1);
  EXPECT_TRUE(w->IsLocked());
  Hold(mechanic, w, 40, 0.05f);
  EXPECT_EQ(trooper.health(), 100.0f);
  // Three shots gave something (75, 85, 95, full): three shots' clip and heat, no more.
  EXPECT_NEAR(w->GetClipFill(), 1.0f - 3.0f * tool->clipPerShot, 1e-5f);
  EXPECT_FALSE(w->IsLocked());
  EXPECT_EQ(w->GetState(), Weapon::kIdle);
  EXPECT_EQ(trooper.object().GetLastDamageOwner().weaponClass, tool);

  // A draining target refuses health: not locked, nothing spent.
  trooper.object().SetCurHealth(50.0f, false, nullptr);
  trooper.object().SetAddHealth(-1.0f);
  const float fill = w->GetClipFill();
  EXPECT_FALSE(w->IsLocked());
  Hold(mechanic, w, 10, 0.05f);
  EXPECT_EQ(trooper.health(), 50.0f);
  EXPECT_EQ(w->GetClipFill(), fill);
}

// ShotDelay 0 makes the tool continuous: health per second of holding. Without a lock it works
// on its owner.
TEST_F(Repair, ContinuousToolsGivePerSecond) {
  tool->SetProperty(kRepairShotDelay, "0");
  tool->SetProperty(kHealthPerson, "10");
  Unit& mechanic = MakeUnit(VekVector3(0, 0, 0));
  Weapon* w = Arm(mechanic);
  mechanic.object().SetCurHealth(50.0f, false, nullptr);
  Hold(mechanic, w, 40, 0.05f);  // two seconds
  EXPECT_NEAR(mechanic.health(), 70.0f, 0.5f + 1e-3f);  // the release update may give one more
}

// The eighth category word has no amounts: such a target takes nothing and is not locked.
TEST_F(Repair, CategorySevenTakesNothing) {
  tool->SetProperty(kHealthPerson, "10");
  Unit& mechanic = MakeUnit(VekVector3(0, 0, 0));
  Unit& odd = MakeUnit(VekVector3(3, 0, 0), 1, 7);
  odd.object().SetCurHealth(50.0f, false, nullptr);
  auto* w = static_cast<WeaponRepair*>(Arm(mechanic));
  w->SetLockTarget(&odd.object(), -1);
  EXPECT_FALSE(w->IsLocked());
  EXPECT_FALSE(w->Fire(1.0f));
  EXPECT_EQ(odd.health(), 50.0f);
}

// The status display of a local player shows the selected tool.
TEST_F(Repair, TheLocalPlayersStatusDisplay) {
  static const Weapon* sShown = nullptr;
  sShown = nullptr;
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  GameHooks::setStatusRepairTool = [](int joystick, const Weapon* tool) {
    if (joystick == 0) sShown = tool;
  };
  Unit& bot = MakeUnit(VekVector3(0, 0, 0));
  Arm(bot);
  EXPECT_EQ(sShown, nullptr);
  ArmedObject player(0);
  Weapon* w = player.position.Arm(*tool, 4);
  w->Select();
  EXPECT_EQ(sShown, w);
  w->Deselect();
  EXPECT_EQ(sShown, nullptr);
}

// A shot delay far shorter than a turn makes at most the first shot and kMaxShotsPerUpdate more
// in one update, not shot after shot until the target is full.
TEST_F(Repair, AnUpdateMakesABoundedNumberOfShots) {
  tool->SetProperty(kRepairShotDelay, "1e-9");
  tool->SetProperty(kHealthPerson, "0.01");
  tool->SetProperty(kRepairRoundsPerClip, "100000");
  Unit& mechanic = MakeUnit(VekVector3(0, 0, 0));
  Weapon* w = Arm(mechanic);
  mechanic.object().SetCurHealth(50.0f, false, nullptr);
  mechanic.position().trigger = 1;
  w->Update(0.05f);
  ASSERT_EQ(w->GetState(), Weapon::kFire1);
  const float healed = mechanic.health() - 50.0f;
  EXPECT_GT(healed, 0.0f);
  EXPECT_LE(healed, 0.01f * float(WeaponRepair::kMaxShotsPerUpdate + 1) + 1e-3f);
  mechanic.position().trigger = 2;
  w->Update(0.05f);
  EXPECT_LE(mechanic.health() - 50.0f, 2.0f * 0.01f * float(WeaponRepair::kMaxShotsPerUpdate + 1) + 1e-3f);
  EXPECT_LT(mechanic.health(), 100.0f);
}

}  // namespace
