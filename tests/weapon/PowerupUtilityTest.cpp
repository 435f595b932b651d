/*
 * Runs a table of health and ammunition transfers through PowerupUtility, asking the check first
 * and then applying the same amount. Both calls must give the same answer, and the health or
 * reserve left afterwards must match the row. The fixture supplies the one weapon definition that
 * the ammunition rows arm.
 */
#include "weapon/PowerupUtility.h"

#include <gtest/gtest.h>

#include "core/VekHash.h"
#include "tests/weapon/WeaponTestSupport.h"

namespace {

class Transfer : public ::testing::Test {
 protected:
  void SetUp() override {
    WeaponClass::UnlinkAll();
    mRifle = new WeaponClass("WeaponCannonClass", VekHash("rifle").Get());
    mRifle->SetProperty(0x7BFF9EC9, "10");  // RoundsPerClip
  }
  void TearDown() override {
    Thread::Reset();
    MemoryPool::DestroyAll();
    WeaponClass::UnlinkAll();
  }
  WeaponClass* mRifle = nullptr;
};

TEST_F(Transfer, HealthAndAmmunitionCases) {
  struct Case {
    const char* name;
    bool ammo;                 // else health
    float health, regen;       // health of 100
    int clips;                 // capacity; WeaponDesc::kUnlimitedClips
    float reserve, fill;
    float amount;
    bool wantResult;
    float want;                // health or reserve after Apply
  };
  // Gains stop at the maximum and losses at zero: 90 + 25 ends at 100, 3 - 5 at 0. With 3 of 4
  // clips in reserve, a full loaded clip counts as the fourth, so another is refused.
  const Case cases[] = {
      {"25 at 90", false, 90, 0, 0, 0, 0, 25, true, 100},
      {"25 at full", false, 100, 0, 0, 0, 0, 25, false, 100},
      {"draining refuses", false, 50, -1, 0, 0, 0, 25, false, 50},
      {"-10 at full", false, 100, 0, 0, 0, 0, -10, true, 90},
      {"zero health", false, 50, 0, 0, 0, 0, 0, false, 50},
      {"rounds loaded: full", true, 0, 0, 4, 3, 1.0f, 1, false, 3},
      {"empty clip takes one more", true, 0, 0, 4, 3, 0.0f, 1, true, 4},
      {"-5 empties", true, 0, 0, 4, 3, 1.0f, -5, true, 0},
      {"unlimited never changes", true, 0, 0, WeaponDesc::kUnlimitedClips, Weapon::kUnlimitedReserve,
       1.0f, 5, false, Weapon::kUnlimitedReserve},
      {"unlimited, taking", true, 0, 0, WeaponDesc::kUnlimitedClips, Weapon::kUnlimitedReserve, 1.0f,
       -5, false, Weapon::kUnlimitedReserve},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row, so what one transfer leaves behind cannot reach the next.
    ArmedObject unit;
    if (c.ammo) {
      Weapon* w = unit.position.Arm(*mRifle, c.clips);
      w->SetReserveClips(c.reserve);
      w->SetClipFill(c.fill);
      // Has to come before the apply, which can change the answer: once 25 has raised 90 to 100,
      // another 25 is refused.
      EXPECT_EQ(PowerupUtility::CheckAmmo(&unit.object, c.amount, false), c.wantResult);
      EXPECT_EQ(w->GetReserveClips(), c.reserve);  // a check changes nothing
      EXPECT_EQ(PowerupUtility::ApplyAmmo(&unit.object, c.amount, false), c.wantResult);
      EXPECT_FLOAT_EQ(w->GetReserveClips(), c.want);
    } else {
      unit.object.SetMaxHealth(100.0f);
      unit.object.SetCurHealth(c.health, false, nullptr);
      // A negative rate alone causes a refusal: at -1, a unit at 50 of 100 turns down 25 it has
      // room for.
      unit.object.SetAddHealth(c.regen);
      EXPECT_EQ(PowerupUtility::CheckHealth(&unit.object, c.amount), c.wantResult);
      EXPECT_EQ(PowerupUtility::ApplyHealth(&unit.object, c.amount, nullptr), c.wantResult);
      EXPECT_FLOAT_EQ(unit.object.GetCurHealth(), c.want);
    }
  }
}

}  // namespace
