// The health group: the person bar's length, flash and blink, the group's brighten, hold and
// dim cycle, regeneration that does not brighten, an empty maximum, the vehicle bar and seat
// markers, the repair tool's lock, and the spawn invincibility's countdown.

#include "ui/HealthGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/MemoryPool.h"
#include "core/VekHash.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "net/transport/NetComm.h"
#include "tests/ui/StatusDisplayFixture.h"
#include "weapon/WeaponDesc.h"
#include "weapon/WeaponRepair.h"

namespace {

float BarLength(const VuvBitmapElement& bar) {
  float x0, y0, x1, y1;
  bar.GetRect(x0, y0, x1, y1);
  return x1 - x0;
}

bool IsNormal(const VuvColor& c) {
  return c.r == HealthGroup::sBarColorNormal.r && c.g == HealthGroup::sBarColorNormal.g &&
         c.b == HealthGroup::sBarColorNormal.b;
}

}  // namespace

TEST_F(StatusDisplayFixture, UiHealthADamagedBarShrinksFlashesAndBlinks) {
  GameObject& unit = Spawn();
  Frames(1, 0.01f);
  HealthGroup& health = display->mHealth;
  EXPECT_FLOAT_EQ(BarLength(health.mPersonBar), 84.0f);
  for (int i = 0; i < 600; ++i) Frames(1, 0.01f);  // the first brighten has settled
  EXPECT_TRUE(IsNormal(health.mPersonBar.mColor));

  unit.SetCurHealth(40.0f, false, nullptr);
  Frames(1, 0.01f);
  EXPECT_NEAR(BarLength(health.mPersonBar), 33.6f, 1e-3f);
  float u0, v0, u1, v1;
  health.mPersonBar.GetTexCoords(u0, v0, u1, v1);
  // The texture is cut, not squeezed: the bar keeps its right end.
  EXPECT_NEAR(u0, 0.828125f + 0.4f * (0.171875f - 0.828125f), 1e-5f);
  EXPECT_GT(health.mPersonBar.mColor.r, 200);  // white at the flash's start
  // Brightened to full within 0.125 s.
  for (int i = 0; i < 12; ++i) Frames(1, 0.01f);
  EXPECT_EQ(health.mColor.a, 255);
  // The flash is gone after half a second; from then on the red pulses come every 0.89 s.
  for (int i = 0; i < 40; ++i) Frames(1, 0.01f);
  std::vector<int> pulseStarts;
  bool wasNormal = true;
  for (int i = 0; i < 300; ++i) {
    Frames(1, 0.01f);
    const bool normal = IsNormal(health.mPersonBar.mColor);
    if (wasNormal && !normal) pulseStarts.push_back(i);
    wasNormal = normal;
  }
  ASSERT_GE(pulseStarts.size(), 3u);
  EXPECT_NEAR((pulseStarts[2] - pulseStarts[1]) * 0.01f, 0.89f, 0.011f);
}

TEST_F(StatusDisplayFixture, UiHealthTheGroupHoldsThenDimsToFortyPercent) {
  GameObject& unit = Spawn();
  Frames(1, 0.01f);
  for (int i = 0; i < 800; ++i) Frames(1, 0.01f);
  HealthGroup& health = display->mHealth;
  EXPECT_EQ(health.mColor.a, 102);  // at rest at 40 %
  unit.SetCurHealth(50.0f, false, nullptr);
  for (int i = 0; i < 13; ++i) Frames(1, 0.01f);
  EXPECT_EQ(health.mColor.a, 255);
  for (int i = 0; i < 290; ++i) Frames(1, 0.01f);  // held 3 s
  EXPECT_EQ(health.mColor.a, 255);
  for (int i = 0; i < 220; ++i) Frames(1, 0.01f);  // half way down
  EXPECT_NEAR(health.mColor.a, 0.7f * 255, 3.0f);
  for (int i = 0; i < 230; ++i) Frames(1, 0.01f);
  EXPECT_EQ(health.mColor.a, 102);
}

TEST_F(StatusDisplayFixture, UiHealthRegenerationDoesNotBrighten) {
  GameObject& unit = Spawn();
  unit.SetCurHealth(50.0f, false, nullptr);
  for (int i = 0; i < 1000; ++i) Frames(1, 0.01f);
  HealthGroup& health = display->mHealth;
  ASSERT_EQ(health.mColor.a, 102);
  unit.SetAddHealth(10.0f);  // 10 health per second, as the object reports
  for (int i = 0; i < 100; ++i) {
    unit.SetCurHealth(unit.GetCurHealth() + 0.1f, false, nullptr);
    Frames(1, 0.01f);
  }
  EXPECT_EQ(health.mColor.a, 102);
  EXPECT_NEAR(BarLength(health.mPersonBar), 0.6f * 84.0f, 0.1f);
}

TEST_F(StatusDisplayFixture, UiHealthAZeroMaximumIsAnEmptyBar) {
  GameObject& unit = Spawn();
  unit.SetMaxHealth(0.0f);
  Frames(1, 0.01f);
  EXPECT_EQ(BarLength(display->mHealth.mPersonBar), 0.0f);
  float u0, v0, u1, v1;
  display->mHealth.mPersonBar.GetTexCoords(u0, v0, u1, v1);
  EXPECT_FALSE(std::isnan(u0));
  EXPECT_FALSE(display->mHealth.mVehicleBar.mVisible);  // no jet pack, no shield
}

TEST_F(StatusDisplayFixture, UiHealthAShieldFillsTheVehicleBar) {
  GameObject& unit = Spawn();
  unit.SetMaxShield(200.0f);
  unit.SetCurShield(50.0f);
  Frames(1, 0.01f);
  HealthGroup& health = display->mHealth;
  EXPECT_EQ(health.mIconMode, HealthGroup::kShield);
  EXPECT_TRUE(health.mVehicleBar.mVisible);
  EXPECT_NEAR(BarLength(health.mVehicleBar), 12.0f, 1e-4f);
  EXPECT_EQ(health.mVehicleIcon.GetTextureHash(), VekHash("hud_shield_icon").Get());
}

// A soldier whose class has a jet pack: the vehicle bar shows his fuel under the jet-pack icon,
// steady blue above what a jet jump needs and steady red below it; without a jet pack (nor a
// shield) neither icon nor bar shows.
TEST_F(StatusDisplayFixture, UiHealthTheJetPackIconShowsTheFuel) {
  EntitySoldierClass root(VekHash("soldier").Get());
  std::unique_ptr<EntitySoldierClass> jumper(
      static_cast<EntitySoldierClass*>(root.Derive(VekHash("jumper").Get())));
  jumper->SetProperty(GameObjectClass::kMaxHealth, "100");
  jumper->SetProperty(0x0825C1BF, "0.1");  // jet-fuel recharge: the class has a jet pack
  jumper->SetProperty(0xF8A37C8A, "0.3");  // the fuel a jet jump needs
  jumper->PostReadSetup();
  ASSERT_GT(jumper->mJetFuelRechargeRate, 0.0f);
  ASSERT_TRUE(Side(1).AddClass(jumper.get(), 1));
  HealthGroup& health = display->mHealth;
  player->SelectSpawn(1, 1, player->GetSpawnPost());
  GameObject& unit = Spawn();
  ASSERT_TRUE(unit.IsRtti(EntitySoldier::rttiHashEntitySoldier));
  auto& soldier = static_cast<EntitySoldier&>(unit);

  struct Case {
    float recharge;  // 0: no jet pack
    float fuel;
    bool normal;  // blue, else the low colour
  };
  const Case cases[] = {{0.1f, 1.0f, true}, {0.1f, 0.5f, true}, {0.1f, 0.2f, false}, {0.0f, 1.0f, true},
                        {0.1f, 0.6f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.recharge << " " << c.fuel);
    jumper->mJetFuelRechargeRate = c.recharge;
    soldier.SetJetFuel(c.fuel);
    Frames(1, 0.01f);
    const bool jetPack = c.recharge > 0.0f;
    EXPECT_EQ(health.mVehicleIcon.mVisible, jetPack);
    EXPECT_EQ(health.mVehicleBar.mVisible, jetPack);
    if (!jetPack) continue;
    EXPECT_EQ(health.mIconMode, HealthGroup::kJetpack);
    EXPECT_EQ(health.mVehicleIcon.GetTextureHash(), VekHash("hud_jetpack_icon").Get());
    EXPECT_NEAR(BarLength(health.mVehicleBar), 48.0f * c.fuel, 1e-3f);
    const VuvColor& colour = health.mVehicleBar.mColor;
    const VuvColor& expected = c.normal ? HealthGroup::sBarColorNormal : HealthGroup::sBarColorLow;
    EXPECT_TRUE(colour.r == expected.r && colour.g == expected.g && colour.b == expected.b);
  }
}

TEST_F(StatusDisplayFixture, UiHealthSeatsShowWhoSitsWhere) {
  Spawn();
  Frames(1, 0.01f);
  // A vehicle of three seats: the player's own unit drives, a bot rides, one is empty.
  TestGameObject vehicle;
  TestPosition own(&vehicle, &TestGameObject::DefaultClass().controls, 0);
  TestPosition bot(&vehicle, &TestGameObject::DefaultClass().controls, -1);
  TestPosition empty(&vehicle, &TestGameObject::DefaultClass().controls, -1);
  for (TestPosition* seat : {&own, &bot, &empty}) vehicle.GetControllables().Add(&seat->mPositionLink, seat);
  own.SetPilot(player->GetUnit());
  bot.SetPilot(&bot);
  empty.SetPilot(nullptr);
  vehicle.SetMaxHealth(200.0f);
  vehicle.SetCurHealth(50.0f, false, nullptr);
  player->SetVehicle(&own);
  Frames(1, 0.01f);
  HealthGroup& health = display->mHealth;
  EXPECT_EQ(health.mIconMode, HealthGroup::kVehicle);
  // The vehicle bar shows the vehicle's health, the person bar still the player's own.
  EXPECT_TRUE(health.mVehicleBar.mVisible);
  EXPECT_NEAR(BarLength(health.mVehicleBar), 0.25f * 48.0f, 1e-4f);
  EXPECT_NEAR(BarLength(health.mPersonBar), 84.0f, 1e-4f);
  EXPECT_EQ(health.mVehicleIcon.GetTextureHash(), VekHash("hud_vehiclehealth").Get());
  const int32_t states[5] = {2, 4, 1, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(health.mSeatStates[i], states[i]) << i;
  EXPECT_TRUE(health.mSeatMarkers[0].mVisible);
  EXPECT_EQ(health.mSeatMarkers[0].mColor.r, 255);  // his own seat is white
  EXPECT_EQ(health.mSeatMarkers[1].mColor.g, HealthGroup::sAIColor.g);
  EXPECT_TRUE(health.mSeatFrames[2].mVisible);
  EXPECT_FALSE(health.mSeatMarkers[2].mVisible);
  EXPECT_FALSE(health.mSeatFrames[3].mVisible);
  player->SetVehicle(nullptr);
  Frames(1, 0.01f);
}

// While the player's repair tool holds a lock, the vehicle bar shows what it repairs under the
// repair icon; without the lock it goes back to what he drives (here nothing).
TEST_F(StatusDisplayFixture, UiHealthTheRepairToolsLockShowsItsTarget) {
  Spawn();
  Frames(1, 0.01f);
  auto* tool = new WeaponRepairClass(VekHash("ui_repair_tool").Get());
  tool->SetProperty(0xF51AD206, "10");  // health for persons
  TestGameObject wounded;
  wounded.SetTeam(1);
  wounded.SetTargetCategory(0);  // a person
  wounded.SetMaxHealth(100.0f);
  wounded.SetCurHealth(60.0f, false, nullptr);
  WeaponDesc desc;
  desc.owner = player->GetUnit();
  desc.ammunition = 4;
  Weapon* repair = tool->Build(desc);
  ASSERT_NE(repair, nullptr);
  repair->SetLockTarget(&wounded, -1);
  ASSERT_TRUE(repair->IsLocked());
  StatusDisplay::SetRepairTool(0, repair);
  Frames(1, 0.01f);
  HealthGroup& health = display->mHealth;
  EXPECT_EQ(health.mIconMode, HealthGroup::kRepair);
  EXPECT_TRUE(health.mVehicleBar.mVisible);
  EXPECT_NEAR(BarLength(health.mVehicleBar), 0.6f * 48.0f, 1e-4f);
  EXPECT_EQ(health.mVehicleIcon.GetTextureHash(), VekHash("hud_active_repair_icon").Get());
  wounded.SetCurHealth(100.0f, false, nullptr);  // healed: nothing more to take, no lock
  Frames(1, 0.01f);
  EXPECT_FALSE(health.mVehicleBar.mVisible);
  EXPECT_FALSE(health.mVehicleIcon.mVisible);
  StatusDisplay::SetRepairTool(0, nullptr);
  delete repair;
  WeaponClass::UnlinkAll();
  MemoryPool::DestroyAll();
}

// In a network game the seconds of spawn invincibility left count down beside the bars, and
// the count goes once the player fires; offline it never shows.
TEST_F(StatusDisplayFixture, UiHealthTheInvincibilityCountsDownUntilThePlayerFires) {
  Spawn();
  GameHooks::spawnInvincibility = [] { return 4; };
  player->SetSpawnTime(9);
  netTime = 10.0f;  // one second after the spawn: 3 left
  Frames(1, 0.01f);
  HealthGroup& health = display->mHealth;
  EXPECT_FALSE(health.mCountdown.mVisible);  // offline
  const bool inShell = netInShell;
  netInShell = false;
  netEnabled = true;
  NetCommP::GetLocalIndex(0) = 0;  // the session's slot of view 0: the player
  Frames(1, 0.01f);
  EXPECT_TRUE(health.mCountdown.mVisible);
  EXPECT_EQ(health.mCountdown.GetText(), u"3");
  netTime = 11.5f;
  Frames(1, 0.01f);
  EXPECT_EQ(health.mCountdown.GetText(), u"2");
  static_cast<TestPosition*>(player->GetUnit())->fired = true;
  Frames(1, 0.01f);
  EXPECT_FALSE(health.mCountdown.mVisible);
  netEnabled = false;
  netInShell = inShell;
  NetCommP::GetLocalIndex(0) = -1;
  netTime = 0.0f;
  GameHooks::spawnInvincibility = nullptr;
}
