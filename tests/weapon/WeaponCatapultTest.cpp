#include "weapon/WeaponCatapult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/VehicleManager.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "entity/GameHooks.h"
#include "entity/MountedTurret.h"
#include "entity/MountedTurretClass.h"
#include "props/EntityBuildingArmed.h"
#include "render/VuvModel.h"
#include "support/TestGameObject.h"
#include "view/Tracker.h"
#include "weapon/Aimer.h"
#include "weapon/Ordnance.h"
#include "weapon/OrdnanceBullet.h"
#include "weapon/WeaponCannon.h"

namespace {

constexpr float kDeg = 3.14159265358979f / 180.0f;
constexpr uint32_t kArmBoneName = 0x90491ed6;
constexpr uint32_t kArmRestAngle = 0x64a37d77;
constexpr uint32_t kCatapultVelocity = 0x32741C32;

int gPayloadDraws = 0;
VekVector3 gPayloadAt;

// The shots in the turn list.
int Shots() {
  int n = 0;
  const Thread::List& list = Thread::CurrentTurnList();
  for (const Thread::Node* node = list.GetFirstNode(); node != list.GetSentinel(); node = node->next) {
    if (dynamic_cast<Ordnance*>(node->object) != nullptr) ++n;
  }
  return n;
}

// A catapult on a turret of an armed building at the origin: the arm pivots 3 m up and its
// tip (the aimer's fire point) is 4 m above the pivot; the payload leaves at 40 m/s.
class Catapults : public ::testing::Test {
 protected:
  void SetUp() override {
    GameHooks::Reset();
    Tracker::Cleanup();
    VehicleManager::Reset();
    WeaponClass::UnlinkAll();
    OrdnanceClass::UnlinkAll();
    mStone = new OrdnanceBulletClass(VekHash("stone").Get());
    mStone->SetProperty(kCatapultVelocity, "40");
    mDefinition = new WeaponCatapultClass(VekHash("catapult").Get());
    mDefinition->SetProperty(kArmBoneName, "arm");
    mDefinition->SetProperty(kArmRestAngle, "-30");
    mDefinition->ordnance = mStone;
    mDefinition->reloadTime = 0.5f;
    mBuildingClass = std::make_unique<EntityBuildingArmedClass>(VekHash("armedbuilding").Get());
    mBuilding = std::make_unique<EntityBuildingArmed>(mBuildingClass.get(), EntityDesc());
    mBone.Reset();
    mBone.SetTranslation(VekVector3(0, 3, 0));
    mBuilding->GetPose().SetJointMatrix(VekTEMPHash("arm"), &mBone);
    mTurret = std::make_unique<MountedTurret>(mBuilding.get(), &mTurretClass, nullptr);
    mMount.Reset();
    mAimerClass.fireWhenClamped = true;
    mAimer = std::make_unique<Aimer>(&mAimerClass, nullptr, &mMount);
    mAimer->SetSoldierInfo(VekVector3(0, 7, 0), VekVector3(0, 0.6f, 0.8f));
    gPayloadDraws = 0;
    VuvModel::sRenderObserver = [](const VuvModel&, const VekMatrix& m, VuvColor, uint32_t) {
      ++gPayloadDraws;
      gPayloadAt = m.GetTranslation();
    };
  }
  void TearDown() override {
    mCatapult.reset();
    mAimer.reset();
    mTurret.reset();
    mBuilding.reset();
    VuvModel::sRenderObserver = nullptr;
    Thread::Reset();
    Tracker::Cleanup();
    VehicleManager::Reset();
    GameHooks::Reset();
    MemoryPool::DestroyAll();
    WeaponClass::UnlinkAll();
    OrdnanceClass::UnlinkAll();
  }
  // Builds the catapult with the turret at the pitch (degrees): the release angle is 90 more.
  WeaponCatapult& Build(float pitch) {
    mTurret->SetAngles(pitch * kDeg, 0.0f);
    WeaponDesc desc;
    desc.owner = mTurret.get();
    desc.trigger = &mTrigger;
    desc.aimer = mAimer.get();
    desc.ammunition = 10;
    mCatapult.reset(static_cast<WeaponCatapult*>(mDefinition->Build(desc)));
    mCatapult->Select();
    return *mCatapult;
  }
  // Pulls the trigger once and runs the weapon in steps of dt for the time given.
  void Run(float seconds, float dt = 0.01f) {
    for (float t = 0.0f; t < seconds - dt / 2.0f; t += dt) {
      mCatapult->Update(dt);
      if (mTrigger > 0) mTrigger = -1;
    }
  }

  OrdnanceBulletClass* mStone = nullptr;
  WeaponCatapultClass* mDefinition = nullptr;
  std::unique_ptr<EntityBuildingArmedClass> mBuildingClass;
  std::unique_ptr<EntityBuildingArmed> mBuilding;
  VekMatrix mBone;
  MountedTurretClass mTurretClass{VekHash("catapult_building").Get()};
  std::unique_ptr<MountedTurret> mTurret;
  VekMatrix mMount;
  AimerClass mAimerClass;
  std::unique_ptr<Aimer> mAimer;
  std::unique_ptr<WeaponCatapult> mCatapult;
  int8_t mTrigger = 0;
};

TEST_F(Catapults, TheSwingReachesTheLaunchSpeedAtTheReleaseAngle) {
  WeaponCatapult& w = Build(-30.0f);  // release at 60 degrees
  EXPECT_NEAR(w.GetAngle(), -30.0f * kDeg, 1e-6f);
  mTrigger = 1;
  w.Update(0.01f);
  ASSERT_EQ(w.GetState(), Weapon::kFire1);
  // omega = 40 / 4 = 10 rad/s, T = 2 x 1.5708 / 10 = 0.314 s, acceleration omega / T.
  EXPECT_NEAR(w.GetEndAngle(), 60.0f * kDeg, 1e-5f);
  EXPECT_NEAR(w.GetAngularAccel(), 31.831f, 1e-2f);
  EXPECT_NEAR(w.GetStateTimeLimit(), 1.314159f, 1e-4f);
  EXPECT_EQ(Shots(), 0);
  mTrigger = -1;
  Run(0.29f);  // 30 turns: the arm is short of the release angle
  EXPECT_EQ(Shots(), 0);
  EXPECT_TRUE(w.IsLoaded());
  Run(0.01f);
  EXPECT_EQ(Shots(), 1);  // released about 0.314 s after the start, at about 10 rad/s
  EXPECT_FALSE(w.IsLoaded());
  EXPECT_NEAR(w.GetAngle(), 60.0f * kDeg, 1e-6f);
  EXPECT_NEAR(w.GetAngularVel(), 10.0f, 0.2f);
  // The building's arm bone turned 60 degrees about its X axis (its Y axis rises with the
  // arm); its place is kept. The matrix the pose held before (the model's) is left alone.
  const VekMatrix* arm = mBuilding->GetPose().FindJointMatrix(VekTEMPHash("arm"));
  ASSERT_NE(arm, nullptr);
  EXPECT_NE(arm, &mBone);
  EXPECT_NEAR(arm->GetYAxis().y, std::sin(60.0f * kDeg), 1e-3f);
  EXPECT_NEAR(arm->GetXAxis().x, 1.0f, 1e-5f);
  EXPECT_EQ(VekVector3(arm->GetTranslation()), VekVector3(0, 3, 0));
  EXPECT_EQ(VekVector3(mBone.GetYAxis()), VekVector3(0, 1, 0));
  // The arm waits at the release angle until the fire state ends, then swings back.
  Run(0.97f);  // 1.28 s
  EXPECT_EQ(w.GetState(), Weapon::kFire1);
  Run(0.05f);  // past 1.314 s
  EXPECT_EQ(w.GetState(), Weapon::kReload);
  Run(0.6f);
  EXPECT_EQ(w.GetState(), Weapon::kIdle);
  EXPECT_TRUE(w.IsLoaded());
  EXPECT_NEAR(w.GetAngle(), -30.0f * kDeg, 1e-6f);
  EXPECT_EQ(Shots(), 1);
}

TEST_F(Catapults, AReleaseAngleBelowTheRestAngleFiresNothing) {
  WeaponCatapult& w = Build(-150.0f);  // release at -60 degrees
  mTrigger = 1;
  w.Update(0.01f);
  EXPECT_NEAR(w.GetEndAngle(), -60.0f * kDeg, 1e-5f);
  EXPECT_NEAR(w.GetAngle(), -60.0f * kDeg, 1e-6f);  // clamped in the first turn
  Run(2.0f);
  EXPECT_EQ(Shots(), 0);
  EXPECT_EQ(w.GetState(), Weapon::kIdle);
}

TEST_F(Catapults, TheShortestReloadSnapsTheArmBackInOneTurn) {
  mDefinition->reloadTime = 0.01f;
  WeaponCatapult& w = Build(-30.0f);
  mTrigger = 1;
  for (int turn = 0; turn < 200 && w.GetState() != Weapon::kReload; ++turn) Run(0.01f);
  ASSERT_EQ(w.GetState(), Weapon::kReload);
  EXPECT_NEAR(w.GetAngle(), -30.0f * kDeg, 1e-6f);  // back in the turn the reload began
  Run(0.01f);
  EXPECT_EQ(w.GetState(), Weapon::kIdle);
  EXPECT_TRUE(w.IsLoaded());
}

TEST_F(Catapults, WithoutAPivotTheFireStateLastsOneSecondAndNothingLeaves) {
  mBuilding->GetPose().ClearJoints();  // the pose lacks the arm bone
  WeaponCatapult& w = Build(-30.0f);
  mTrigger = 1;
  w.Update(0.01f);
  EXPECT_EQ(w.GetStateTimeLimit(), 1.0f);
  EXPECT_EQ(w.GetAngularAccel(), 0.0f);
  Run(1.5f);
  EXPECT_EQ(Shots(), 0);
  EXPECT_NEAR(w.GetAngle(), -30.0f * kDeg, 1e-6f);
  VuvModel payload;
  mDefinition->payloadModel = &payload;
  w.Render(mBuilding->GetMatrix(), VuvColor::WHITE, 0, false);
  EXPECT_EQ(gPayloadDraws, 0);
}

TEST_F(Catapults, AClientWorldBuildsTheShotOnlyInItsPlayersOwnTurn) {
  struct Case {
    const char* what;
    bool client, localTurn;
    int shots, events;
  };
  const Case cases[] = {{"host", false, false, 1, 1},
                        {"client, another player's turn", true, false, 0, 0},
                        {"client, own predicted turn", true, true, 1, 0}};
  static bool sClient = false, sLocal = false;
  static int sEvents = 0;
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return sClient; };
  WeaponCannon::sIsLocalTurn = [] { return sLocal; };
  WeaponCannon::sCreateOrdnanceEvent = [](OrdnanceClass*, const OrdnanceDesc&) { ++sEvents; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sClient = c.client;
    sLocal = c.localTurn;
    sEvents = 0;
    Build(-30.0f);
    mTrigger = 1;
    Run(0.4f);
    EXPECT_EQ(Shots(), c.shots);
    EXPECT_EQ(sEvents, c.events);
    Thread::Reset();
  }
  WeaponCannon::sIsLocalTurn = nullptr;
  WeaponCannon::sCreateOrdnanceEvent = nullptr;
}

// Its owner draws it as any weapon, through the weapon's own drawing call.
TEST_F(Catapults, ThePayloadIsDrawnAtTheArmsTipOnlyWhileLoaded) {
  VuvModel payload;
  mDefinition->payloadModel = &payload;
  WeaponCatapult& w = Build(-30.0f);
  Weapon& weapon = w;
  weapon.Render(mBuilding->GetMatrix(), VuvColor::WHITE, 0, false);
  EXPECT_EQ(gPayloadDraws, 1);
  // At rest (-30 degrees) the tip is 4 m from the pivot along the arm bone's Y axis.
  EXPECT_NEAR(Length(gPayloadAt - VekVector3(0, 3, 0)), 4.0f, 1e-4f);
  EXPECT_NEAR(gPayloadAt.y, 3.0f + 4.0f * std::sin(-30.0f * kDeg), 1e-3f);
  mTrigger = 1;
  Run(0.4f);
  ASSERT_FALSE(w.IsLoaded());
  weapon.Render(mBuilding->GetMatrix(), VuvColor::WHITE, 0, false);
  EXPECT_EQ(gPayloadDraws, 1);
}

// With the weapon pool full no catapult is built, as for the other weapons that test their
// pool.
TEST_F(Catapults, AFullWeaponPoolBuildsNoCatapult) {
  Weapon::sMemoryPool.SetCount(1);
  Build(0.0f);
  ASSERT_TRUE(Weapon::PoolFull());
  WeaponDesc desc;
  desc.owner = mTurret.get();
  desc.trigger = &mTrigger;
  desc.aimer = mAimer.get();
  EXPECT_EQ(mDefinition->Build(desc), nullptr);
}

}  // namespace
