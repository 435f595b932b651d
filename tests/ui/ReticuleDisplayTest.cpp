// The reticule display: its colours, hit indicator, lock diamond and tick redraws as tables,
// and its show condition in a battle whose local player's unit a view's chase camera follows.

#include "ui/ReticuleDisplay.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entity/MountedTurret.h"
#include "entity/MountedTurretClass.h"
#include "entity/PassengerSlot.h"
#include "entity/PassengerSlotClass.h"
#include "props/EntityBuilding.h"
#include "support/FollowedUnit.h"
#include "tests/rules/BattleFixture.h"
#include "ui/ToolTipsDisplay.h"
#include "ui/UIHooks.h"
#include "view/CameraManager.h"
#include "weapon/PowerupStation.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponDesc.h"
#include "weapon/WeaponRepair.h"

namespace {

void ExpectColour(const VuvColor& got, const VuvColor& want) {
  EXPECT_EQ(got.r, want.r);
  EXPECT_EQ(got.g, want.g);
  EXPECT_EQ(got.b, want.b);
  EXPECT_EQ(got.a, want.a);
}

}  // namespace

// Enemies red, nothing or neutral blue, friends green; reloading, overheated and empty weapons
// at alpha 63, firing ones rising from 63 by a quarter of the way per state (a duration of 0
// counts as done), the rest at full alpha.
TEST(UIReticule, TheColourFollowsTheAffiliationAndTheWeaponsState) {
  struct Case {
    const char* name;
    int affiliation, state;
    float timer, duration;
    VuvColor want;
  };
  const Case cases[] = {
      {"enemy, idle", -1, Weapon::kIdle, 0.0f, 1.0f, {223, 32, 32, 255}},
      {"nothing, idle", 0, Weapon::kIdle, 0.0f, 1.0f, {67, 167, 242, 255}},
      {"friend, charging", 1, Weapon::kCharge, 0.5f, 1.0f, {32, 223, 32, 255}},
      {"reloading", -1, Weapon::kReload, 0.1f, 1.0f, {223, 32, 32, 63}},
      {"overheated", 0, Weapon::kOverheated, 0.0f, 1.0f, {67, 167, 242, 63}},
      {"empty", 1, Weapon::kEmpty, 0.0f, 1.0f, {32, 223, 32, 63}},
      {"firing, half way", -1, Weapon::kFire1, 0.5f, 1.0f, {223, 32, 32, 95}},
      {"firing, done", -1, Weapon::kFire3, 0.2f, 0.2f, {223, 32, 32, 127}},
      {"firing, no duration", 0, Weapon::kFire2, 0.0f, 0.0f, {67, 167, 242, 127}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectColour(ReticuleDisplay::ChannelColour(c.affiliation, c.state, c.timer, c.duration), c.want);
  }
}

// The hit indicator flashes in the colour of what was hit, its alpha half the strongest hit
// value; without hits it is hidden.
TEST(UIReticule, TheHitIndicatorTakesTheColourOfWhatWasHit) {
  struct Case {
    float enemies, neutrals, friends;
    bool shown;
    VuvColor want;
  };
  const Case cases[] = {
      {0.5f, 0.0f, 0.0f, true, {224, 32, 32, 64}},
      {0.0f, 0.0f, 1.0f, true, {32, 224, 32, 128}},
      {0.0f, 0.25f, 0.0f, true, {32, 32, 224, 32}},
      {1.0f, 0.5f, 0.0f, true, {224, 32, 128, 128}},
      {0.0f, 0.0f, 0.0f, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.enemies << " " << c.neutrals << " " << c.friends);
    VuvColor got(0, 0, 0, 0);
    ASSERT_EQ(ReticuleDisplay::HitColour(c.enemies, c.neutrals, c.friends, got), c.shown);
    if (c.shown) ExpectColour(got, c.want);
  }
}

// The lock diamond closes from 32 pixels to 8 as the lock charges, fading in from alpha 15.
TEST(UIReticule, TheLockDiamondClosesAndBrightensWithTheCharge) {
  EXPECT_FLOAT_EQ(ReticuleDisplay::LockScale(0.0f), 32.0f);
  EXPECT_EQ(ReticuleDisplay::LockAlpha(0.0f), 15);
  EXPECT_FLOAT_EQ(ReticuleDisplay::LockScale(0.5f), 20.0f);
  EXPECT_EQ(ReticuleDisplay::LockAlpha(0.5f), 75);
  EXPECT_FLOAT_EQ(ReticuleDisplay::LockScale(1.0f), 8.0f);
  EXPECT_EQ(ReticuleDisplay::LockAlpha(1.0f), 255);
}

// The ticks are drawn anew only when a radius moves by more than a pixel; a change from the
// four-tick to the eight-tick kind keeps the ticks it has until then.
TEST(UIReticule, TheTicksAreRedrawnOnlyBeyondAPixelOfChange) {
  ReticuleDisplay display;
  display.Init();
  const VuvVectorElement& spread = display.mSpreads[0];
  ASSERT_TRUE(display.DrawTicks(0, 10.0f, 20.0f, 4));
  const std::vector<VuvVectorElement::Point> four = spread.GetPoints();
  ASSERT_FALSE(four.empty());
  EXPECT_FLOAT_EQ(four.front().x, 10.0f);  // the first tick starts at (rx, 0)
  EXPECT_FLOAT_EQ(four.front().y, 0.0f);
  EXPECT_FALSE(display.DrawTicks(0, 11.0f, 19.0f, 4));
  EXPECT_FALSE(display.DrawTicks(0, 10.5f, 20.5f, 8));
  EXPECT_EQ(spread.GetPoints().size(), four.size());
  EXPECT_TRUE(display.DrawTicks(0, 11.01f, 20.0f, 8));
  EXPECT_GT(spread.GetPoints().size(), four.size());
  EXPECT_FLOAT_EQ(display.mDrawnRadiusX[0], 11.01f);
  // The other channel has its own radii: its first drawing always happens.
  EXPECT_TRUE(display.DrawTicks(1, 11.01f, 20.0f, 8));
  // The lock diamond is a closed diamond of radius 1, drawn once.
  display.DrawLockDiamond(0);
  display.DrawLockDiamond(0);
  const std::vector<VuvVectorElement::Point>& diamond = display.mLockMarkers[0].GetPoints();
  ASSERT_EQ(diamond.size(), 5u);
  EXPECT_FLOAT_EQ(diamond.front().y, -1.0f);
  EXPECT_FLOAT_EQ(diamond.back().y, -1.0f);
}

class UIReticuleBattle : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    CameraManager::Instance().SetNumCameras(1);
    SpawnManager::sSession.localPlayers = 1;
    Side(1).AddClass(&trooper, 2);
    Side(1).SetUnitCount(2);
    Side(1).SetReinforcementCount(100);
    Side(2).AddClass(&trooper, 0);
    Side(2).SetUnitCount(0);
    Side(2).SetReinforcementCount(100);
    Post(1, 0.0f);
    Post(2, 50.0f);
    SpawnManager::InitialUpdate();
    player = Manager().FindPlayer(0);
    ASSERT_NE(player, nullptr);
    ReticuleDisplay::Create();
    ReticuleDisplay::InitBoth();
    ReticuleDisplay::Bind(0);
    display = ReticuleDisplay::Instance(0);
  }
  void TearDown() override {
    CameraManager& cameras = CameraManager::Instance();
    cameras.ChaseMode(0);
    if (followed) cameras.ForgetTrackable(followed.get());
    followed.reset();
    ReticuleDisplay::Destroy();
    cameras.SetNumCameras(0);
    UIHooks::Reset();
    BattleFixture::TearDown();
  }
  GameObject& Spawn() {
    player->SetReady(true);
    EXPECT_TRUE(player->Spawn());
    return *player->GetUnit()->GetGameObject();
  }
  void Follow(GameObject* object) {
    CameraManager& cameras = CameraManager::Instance();
    if (followed) cameras.ForgetTrackable(followed.get());
    followed = std::make_unique<FollowedUnit>(object);
    cameras.Chase(followed.get(), 0);
  }

  BattleUnitClass trooper{"trooper"};
  Character* player = nullptr;
  ReticuleDisplay* display = nullptr;
  std::unique_ptr<FollowedUnit> followed;
};

// The reticule shows while the view's chase camera follows the player's live unit; a free
// camera, a chase camera on something else and the unit's death take it away, and disabling
// the viewport hands the display to the next character that meets the condition.
TEST_F(UIReticuleBattle, TheReticuleShowsWhileTheChaseCameraFollowsThePlayersLiveUnit) {
  display->Update(0.05f);
  EXPECT_FALSE(display->IsActive());  // no unit yet
  GameObject& unit = Spawn();
  TestGameObject other;
  other.AddDriver();

  Follow(&other);
  display->Update(0.05f);
  EXPECT_FALSE(display->IsActive());
  EXPECT_FALSE(display->GetGroup().mVisible);

  Follow(&unit);
  display->Update(0.05f);
  ASSERT_TRUE(display->IsActive());
  EXPECT_EQ(display->GetOwner(), player);
  EXPECT_TRUE(display->GetGroup().mVisible);
  EXPECT_FLOAT_EQ(display->GetGroup().mScreenX, 0.5f);
  EXPECT_FALSE(display->mHitIndicator.mVisible);

  CameraManager::Instance().FreeLook(0);
  display->Update(0.05f);
  EXPECT_FALSE(display->IsActive());
  EXPECT_FALSE(display->GetGroup().mVisible);
  CameraManager::Instance().ChaseMode(0);
  display->Update(0.05f);
  EXPECT_TRUE(display->IsActive());

  ReticuleDisplay::EnableViewport(0, false);
  EXPECT_EQ(display->GetOwner(), nullptr);
  EXPECT_FALSE(display->GetGroup().mVisible);
  display->Update(0.05f);
  EXPECT_FALSE(display->GetGroup().mVisible);  // a disabled display does nothing
  ReticuleDisplay::EnableViewport(0, true);
  display->Update(0.05f);
  EXPECT_TRUE(display->IsActive());

  unit.InstantDeath(DamageOwner{}, false);
  display->Update(0.05f);
  EXPECT_FALSE(display->IsActive());
  EXPECT_FALSE(display->GetGroup().mVisible);
}

// A gunner at a turret and a passenger in a seat: the view follows the position he mans, and
// that position is the character's current controllable, so the reticule shows; back on foot
// with the view still on the position, it does not.
TEST_F(UIReticuleBattle, TheReticuleShowsForAPlayerManningATurretOrASeat) {
  Spawn();
  TestGameObject vehicle;
  vehicle.SetAlive(true);
  MountedTurretClass turretClass{VekHash("ui_reticule_turret_owner").Get()};
  PassengerSlotClass seatClass{VekHash("ui_reticule_seat_owner").Get()};
  std::unique_ptr<MountedTurret> turret(new MountedTurret(&vehicle, &turretClass, nullptr));
  std::unique_ptr<PassengerSlot> seat(new PassengerSlot(&vehicle, &seatClass, nullptr));
  struct Case {
    const char* name;
    Controllable* position;
    Trackable* followed;
  };
  const Case cases[] = {{"a turret", turret.get(), turret.get()}, {"a passenger seat", seat.get(), seat.get()}};
  CameraManager& cameras = CameraManager::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player->SetVehicle(c.position);
    cameras.Chase(c.followed, 0);
    display->Update(0.05f);
    EXPECT_TRUE(display->IsActive());
    player->SetVehicle(nullptr);
    display->Update(0.05f);
    EXPECT_FALSE(display->IsActive());
  }
  cameras.Chase(nullptr, 0);
}

namespace {

// A seat of a vehicle that carries the player's repair tool on channel 0, and a view that
// follows the vehicle with that seat as its controllable.
class ToolSeat : public TestPosition {
 public:
  explicit ToolSeat(GameObject* owner) : TestPosition(owner, &TestGameObject::DefaultClass().controls, 0) {}
  ~ToolSeat() override { delete tool; }
  int GetWeaponCount() const override { return tool ? 1 : 0; }
  Weapon* GetWeaponPtr(int) const override { return tool; }
  int GetWeaponIndex(int channel) const override { return channel == 0 && tool ? 0 : -1; }
  Weapon* tool = nullptr;
};

struct FollowedSeat : Trackable {
  FollowedSeat(GameObject* object, Controllable* seat) : object(object), seat(seat) {}
  GameObject* GetGameObject() override { return object; }
  const GameObject* GetGameObject() const override { return object; }
  Controllable* GetControllable() override { return seat; }
  const Controllable* GetControllable() const override { return seat; }
  GameObject* object;
  Controllable* seat;
};

}  // namespace

// The repair tool locked on an unbuilt building brings up the building tip (7); locked on a
// destroyed supply station, the tips of what the station gives once built: ammunition (8) and
// health (9). Each higher tip replaces the one before.
TEST_F(UIReticuleBattle, TheRepairToolsLockOnABuildingFeedsItsToolTips) {
  ToolTipsDisplay::Create();
  ToolTipsDisplay::Init();  // one view, no profile: every tip may show
  ToolTipsDisplay& tips = *ToolTipsDisplay::Instance();
  ASSERT_FALSE(tips.IsDisabled());
  Spawn();
  auto* repairClass = new WeaponRepairClass(VekHash("ui_reticule_repair").Get());
  repairClass->SetProperty(0xA6C59E9F, "10");  // health for buildings
  TestGameObject vehicle;
  vehicle.SetMaxHealth(100.0f);
  vehicle.SetCurHealth(100.0f, false, nullptr);
  ToolSeat seat(&vehicle);
  WeaponDesc desc;
  desc.owner = &seat;
  desc.ammunition = 4;
  seat.tool = repairClass->Build(desc);
  ASSERT_NE(seat.tool, nullptr);
  seat.tool->Select();
  player->SetVehicle(&seat);
  FollowedSeat view(&vehicle, &seat);
  CameraManager& cameras = CameraManager::Instance();
  cameras.Chase(&view, 0);

  const auto wounded = [](EntityBuilding& building, int state) {
    building.SetTargetCategory(4);  // a building
    building.SetMaxHealth(100.0f);
    building.SetCurHealth(40.0f, false, nullptr);
    building.SetBuildingState(state);
  };
  EntityBuildingClass siteClass(VekHash("ui_reticule_site").Get());
  EntityBuilding site(&siteClass, EntityDesc());
  wounded(site, EntityBuilding::kUnbuilt);
  PowerupStationClass stationRoot(VekHash("ui_reticule_station").Get());
  std::vector<std::unique_ptr<PowerupStation>> stations;
  constexpr uint32_t kSoldierAmmo = 0xC3DA529F, kSoldierHealth = 0xF33B41DF;
  const auto station = [&](const char* name, uint32_t amountKey) {
    auto* derived = static_cast<PowerupStationClass*>(stationRoot.Derive(VekHash(name).Get()));
    derived->SetProperty(amountKey, "5");
    stations.emplace_back(static_cast<PowerupStation*>(derived->Build(EntityDesc())));
    wounded(*stations.back(), EntityBuilding::kDestroyed);
    return stations.back().get();
  };
  struct Case {
    const char* name;
    GameObject* target;
    int tip;
  };
  const Case cases[] = {
      {"an unbuilt building", &site, 7},
      {"a destroyed ammunition station", station("ui_ammo_station", kSoldierAmmo), 8},
      {"a destroyed health station", station("ui_health_station", kSoldierHealth), 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seat.tool->SetLockTarget(c.target, -1);
    ASSERT_TRUE(seat.tool->IsLocked());
    display->Update(0.05f);
    ASSERT_TRUE(display->IsActive());
    EXPECT_EQ(tips.GetCurrentTip(), c.tip);
  }
  // A building standing whole feeds no tip.
  ToolTipsDisplay::CloseCurrentTipNow();
  site.SetBuildingState(EntityBuilding::kAlive);
  seat.tool->SetLockTarget(&site, -1);
  display->Update(0.05f);
  EXPECT_EQ(tips.GetCurrentTip(), 0);

  cameras.ChaseMode(0);
  cameras.ForgetTrackable(&view);
  player->SetVehicle(nullptr);
  stations.clear();
  delete seat.tool;
  seat.tool = nullptr;
  ToolTipsDisplay::Destroy();
  WeaponClass::UnlinkAll();
}
