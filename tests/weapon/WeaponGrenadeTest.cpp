#include "weapon/WeaponGrenade.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/VekHash.h"
#include "weapon/OrdnanceGrenade.h"
#include "tests/weapon/OrdnanceWorld.h"
#include "tests/weapon/WeaponTestSupport.h"

namespace {

using namespace ordnance_world_test;

constexpr uint32_t kGrenadeOrdnance = 0x399BF05D;
constexpr uint32_t kGrenadeMaxPressedTime = 0x2819FFA0;
constexpr uint32_t kThrowVariant = 0x079C1D86;
constexpr uint32_t kGrenadeShotDelay = 0xD9356908;

class GrenadeThrows : public ArmedWorld {
 protected:
  void SetUp() override {
    ArmedWorld::SetUp();
    new OrdnanceShellClass(VekHash("shell").Get());
    new OrdnanceGrenadeClass(VekHash("grenade").Get());
    mRoot = new WeaponGrenadeClass(VekHash("grenade").Get());
    mRoot->SetProperty(kGrenadeOrdnance, "grenade");
  }
  WeaponGrenade* Arm(ArmedObject& unit) {
    unit.object.matrix.Reset();
    auto* w = static_cast<WeaponGrenade*>(unit.position.Arm(*mRoot, 3));
    w->Select();
    return w;
  }
  WeaponGrenadeClass* mRoot = nullptr;
};

// The charge picks the throw motion above 0.4 and 0.7 (strictly); ThrowVariant fixes it;
// without a charge time the charge is 1 and the motion the definition's own.
TEST_F(GrenadeThrows, TheChargePicksTheMotion) {
  struct Case {
    const char* maxPressed;
    const char* variant;
    float hold;
    Weapon::WeaponState state;
    float charge;
  };
  const Case cases[] = {
      {"1.0", "-1", 0.4f, Weapon::kFire1, 0.4f}, {"1.0", "-1", 0.7f, Weapon::kFire2, 0.7f},
      {"1.0", "-1", 0.75f, Weapon::kFire3, 0.75f}, {"1.0", "1", 0.9f, Weapon::kFire2, 0.9f},
      {"0", "-1", 0.0f, Weapon::kFire1, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maxPressed << " " << c.variant << " " << c.hold);
    mRoot->SetProperty(kGrenadeMaxPressedTime, c.maxPressed);
    mRoot->SetProperty(kThrowVariant, c.variant);
    ArmedObject unit;
    WeaponGrenade* w = Arm(unit);
    unit.position.trigger = 1;
    w->Update(c.hold);
    if (c.hold > 0.0f) {
      EXPECT_EQ(w->GetState(), Weapon::kCharge);
      unit.position.trigger = -1;
      w->Update(0.0f);
    }
    EXPECT_EQ(w->GetState(), c.state);
    EXPECT_FLOAT_EQ(w->GetThrowCharge(), c.charge);
  }
  mRoot->SetProperty(kGrenadeShotDelay, "0");
  EXPECT_EQ(mRoot->shotDelay, 0.01f);
}

// The grenade leaves the hand at the release time: an AI along its aim, a player raised by the
// upward bias. The model hides from the throw until the reload ends.
TEST_F(GrenadeThrows, ReleasedAfterTheWindUpAlongTheAim) {
  struct Case {
    int player;
    VekVector3 direction;
  };
  const float n = 1.0f / std::sqrt(1.09f);
  const Case cases[] = {{-1, {0, 0, 1}}, {0, {0, 0.3f * n, n}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.player);
    ArmedObject unit(c.player);
    WeaponGrenade* w = Arm(unit);
    unit.position.trigger = 1;
    w->Update(0.2f);
    EXPECT_EQ(w->GetState(), Weapon::kFire1);
    EXPECT_TRUE(w->IsHidden());
    EXPECT_TRUE(Flying<OrdnanceGrenade>().empty());
    unit.position.trigger = 2;
    w->Update(0.15f);
    const auto thrown = Flying<OrdnanceGrenade>();
    ASSERT_EQ(thrown.size(), 1u);
    const VekVector3 d = Normalize(thrown[0]->GetVelocity());
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(d[a], c.direction[a], 1e-5f) << a;
    EXPECT_EQ(thrown[0]->GetDamageOwner().weaponClass, mRoot);
    EXPECT_EQ(w->GetClipFill(), 0.0f);
    w->Update(0.1f);
    w->Update(0.0f);  // the shot delay has ended; the empty clip reloads
    EXPECT_EQ(w->GetState(), Weapon::kReload);
    EXPECT_TRUE(w->IsHidden());
    w->Update(1.0f);
    w->Update(0.0f);
    EXPECT_EQ(w->GetState(), Weapon::kIdle);
    EXPECT_FALSE(w->IsHidden());
    EXPECT_EQ(w->GetClipFill(), 1.0f);
    delete thrown[0];
  }
}

// Deselecting before the release abandons the throw: nothing leaves, nothing is spent.
TEST_F(GrenadeThrows, DeselectingAbandonsTheThrow) {
  ArmedObject unit;
  WeaponGrenade* w = Arm(unit);
  unit.position.trigger = 1;
  w->Update(0.1f);
  w->Deselect();
  w->Update(0.5f);
  EXPECT_TRUE(w->IsThrown());
  EXPECT_TRUE(Flying<OrdnanceGrenade>().empty());
  EXPECT_EQ(w->GetClipFill(), 1.0f);
}

}  // namespace
