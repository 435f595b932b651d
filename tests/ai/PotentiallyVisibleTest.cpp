// The vision manager's perception step: which enemies around a unit become its potentially
// visible candidates, with no ray cast.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <string>

#include "ArmedAIUnit.h"
#include "PathTestWorld.h"
#include "ai/VehicleManager.h"
#include "ai/VisionManager.h"
#include "ai/helpers/AttackHelper.h"
#include "entity/GameHooks.h"
#include "entity/MountedTurret.h"
#include "entity/MountedTurretClass.h"
#include "rules/TeamManager.h"
#include "support/TestSphereBody.h"
#include "weapon/OrdnanceBullet.h"
#include "weapon/WeaponCannon.h"

namespace {

class AiPotentiallyVisible : public PathTestWorld {
 protected:
  void SetUp() override {
    PathTestWorld::SetUp();
    TeamManager::Init();
    VisionManager::Initialize();
    GameHooks::missionTime = [] { return 10.0f; };
  }
  void TearDown() override {
    VisionManager::Reset();
    GameHooks::Reset();
    TeamManager::Clear();
    TeamManager::Init();
    store.Clear();
    PathTestWorld::TearDown();
  }
  WeaponStore store;
};

// Enemies within the unit's combat range of its eye (at most 350 m), in its view, within their
// visible distance (radius x 20 + 30 m) and that it would fight; a pilot riding in a vehicle (an
// attached body) is passed over. The key is 20000 - the visual priority.
TEST_F(AiPotentiallyVisible, ThePerceptionStepKeepsEnemiesInViewReachAndRange) {
  struct Case {
    const char* name;
    float gunRange;
    VekVector3 at;
    float radius;  // 0: no body
    CollisionObjectType type;
    bool kept;
  };
  const Case cases[] = {
      {"20 m ahead", 400, {0, 0, 20}, 0, kCollisionSoft, true},
      {"40 m ahead with no size: seen only to 30 m", 400, {0, 0, 40}, 0, kCollisionSoft, false},
      {"40 m ahead, radius 1: seen to 50 m", 400, {0, 0, 40}, 1, kCollisionSoft, true},
      {"20 m behind", 400, {0, 0, -20}, 0, kCollisionSoft, false},
      {"a pilot's attached body", 400, {0, 0, 20}, 1, kCollisionAttached, false},
      {"a stuck body that is not attached", 400, {0, 0, 20}, 1, kCollisionStatic, true},
      {"out of every weapon's reach", 10, {0, 0, 25}, 1, kCollisionSoft, false},
      {"365 m, radius 20: within 350 m of its sphere", 400, {0, 0, 365}, 20, kCollisionSoft, true},
      {"375 m, radius 20: beyond 350 m of its sphere", 400, {0, 0, 375}, 20, kCollisionSoft,
       false},
  };
  int made = 0;
  for (const Case& c : cases) {
    auto& bullet = store.Make<OrdnanceBulletClass>(("pv_bullet" + std::to_string(++made)).c_str());
    bullet.velocity = 500.0f;
    bullet.SetProperty(0x59E94C40, "30");  // damage
    auto& gun = store.Make<WeaponCannonClass>(("pv_gun" + std::to_string(made)).c_str());
    gun.ordnance = &bullet;
    gun.maxRange = c.gunRange;
    gun.maxRangeDefaulted = false;
    ArmedAIUnit me;
    me.maxSpeed = 2.0f;
    me.SetTeam(1);
    me.SetPerceivedTeam(1);
    me.Stand(VekVector3{0, 0, 0});
    me.Seat().Arm(gun);
    AIUnit enemy;
    enemy.Place(c.at);
    enemy.SetTeam(2);
    enemy.SetPerceivedTeam(2);
    enemy.SetMaxHealth(100.0f);
    enemy.SetCurHealth(100.0f, false, nullptr);
    TestSphereBody body(&enemy, c.at, c.radius, c.type);
    if (c.radius > 0.0f) enemy.collision = &body;
    TeamManager::AddObject(&me);
    TeamManager::AddObject(&enemy);
    TeamManager::UpdatePositions();
    VisionManager::UpdatePotentiallyVisible(me.controller.get());
    ASSERT_EQ(me.controller->GetPVCount(), c.kept ? 1 : 0) << c.name;
    if (c.kept) {
      EXPECT_EQ(me.controller->GetPVEnemy(1), &enemy) << c.name;
      const int p = std::max(1, VisionHelper::GetVisualPriority(&me.Unit(), &enemy));
      EXPECT_EQ(me.controller->GetPVKey(1), UnitController::kPVSentinel - p) << c.name;
    }
    TeamManager::RemoveObject(&enemy);
    TeamManager::RemoveObject(&me);
  }
  EXPECT_EQ(VisionManager::GetRequestCount(), 0);  // no ray was asked for
}

// A human drives the walker: its AI gunner fights only what the driver aims at on weapon
// channel 0 (when the turret can face it), with no view test and no reach limit. With an AI
// driver, or a target the turret cannot face, the gunner looks for itself.
TEST_F(AiPotentiallyVisible, AHumanDriversTargetIsTheGunnersOnlyCandidate) {
  auto& bullet = store.Make<OrdnanceBulletClass>("gunner_bullet");
  bullet.velocity = 500.0f;
  bullet.SetProperty(0x59E94C40, "30");  // damage
  auto& gun = store.Make<WeaponCannonClass>("gunner_gun");
  gun.ordnance = &bullet;
  gun.maxRange = 400.0f;
  gun.maxRangeDefaulted = false;
  struct Case {
    const char* name;
    int driverPlayer;
    bool narrowTurret;  // yaw limited to 0.5 rad each side: the target behind is out of reach
    bool driversTarget;  // the gunner's only candidate is the driver's target
  };
  const Case cases[] = {
      {"a human driver", 0, false, true},
      {"an AI driver", -1, false, false},
      {"a human driver's target the turret cannot face", 0, true, false},
  };
  for (const Case& c : cases) {
    MountedTurretClass turretClass(VekHash("test_gunner_turret").Get());
    ASSERT_TRUE(turretClass.SetProperty(MountedTurretClass::kWeaponSection, "1", nullptr));
    ASSERT_TRUE(turretClass.SetProperty(MountedTurretClass::kWeaponName, "gunner_gun", nullptr));
    ASSERT_TRUE(turretClass.SetProperty(MountedTurretClass::kWeaponAmmo, "10", nullptr));
    if (c.narrowTurret) {
      turretClass.yawLimits[0] = -0.5f;
      turretClass.yawLimits[1] = 0.5f;
    }
    AIUnit walker("EntityWalker");
    walker.Place(VekVector3{0, 0, 0});
    TestGameObject body;
    body.SetTeam(1);
    TestPosition pilot(&body, &TestGameObject::DefaultClass().controls, c.driverPlayer);
    walker.Unit().SetPilot(&pilot);  // the walker takes the pilot's side
    std::unique_ptr<MountedTurret> turret(new MountedTurret(&walker, &turretClass, nullptr));
    turret->aimOrigin = VekVector3{0, 2, 0};
    turret->aimDirection = VekVector3{0, 0, 1};
    UnitController gunner(turret.get());
    // The driver's target far behind (out of view and reach), another enemy close ahead.
    AIUnit behind, ahead;
    for (auto [enemy, at] : {std::pair{&behind, VekVector3{0, 0, -200}},
                             std::pair{&ahead, VekVector3{0, 0, 20}}}) {
      enemy->Place(at);
      enemy->SetTeam(2);
      enemy->SetPerceivedTeam(2);
      enemy->SetMaxHealth(100.0f);
      enemy->SetCurHealth(100.0f, false, nullptr);
      TeamManager::AddObject(enemy);
    }
    TeamManager::UpdatePositions();
    // What the driver's targeting picked on weapon channel 0 (a human's controller keeps it
    // there; the unit's own AI target stays empty).
    walker.Unit().SetChannelTarget(0, &behind, -1);
    VisionManager::UpdatePotentiallyVisible(&gunner);
    ASSERT_EQ(gunner.GetPVCount(), 1) << c.name;
    EXPECT_EQ(gunner.GetPVEnemy(1), c.driversTarget ? static_cast<GameObject*>(&behind)
                                                    : static_cast<GameObject*>(&ahead))
        << c.name;
    TeamManager::RemoveObject(&behind);
    TeamManager::RemoveObject(&ahead);
    walker.Unit().SetPilot(nullptr);
  }
  VehicleManager::Reset();
}

}  // namespace
