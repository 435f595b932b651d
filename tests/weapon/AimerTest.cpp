#include "weapon/Aimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/Controller.h"
#include "ai/ControllerManager.h"
#include "core/PerformanceTimer.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "entity/ControllableClass.h"
#include "render/VuvModel.h"
#include "render/VuvPose.h"
#include "rules/Character.h"
#include "support/TestGameObject.h"
#include "support/LogCapture.h"
#include "support/ModelBone.h"
#include "weapon/OrdnanceClass.h"
#include "tests/weapon/WeaponTestSupport.h"

namespace {

constexpr uint32_t kAimerYawLimits = 0xa9c3675c;
constexpr uint32_t kAimerPitchLimits = 0x2d6487bd;
constexpr uint32_t kAimerNoFire = 0x407e801e;
constexpr uint32_t kAimerFireWhenClamped = 0x444f8958;
constexpr uint32_t kNextAimer = 0x665d96ea;
constexpr uint32_t kNextBarrel = 0xe98f377c;
constexpr uint32_t kBarrelNodeName = 0x1e534b12;
constexpr uint32_t kBarrelLength = 0xef095ea9;
constexpr uint32_t kAimerNodeName = 0xc182abc2;
constexpr uint32_t kBarrelRecoil = 0x5a29d1cb;
constexpr float kPi = 3.14159265f;

class Aimers : public ::testing::Test {
 protected:
  void SetUp() override { mMount.Reset(); }
  void TearDown() override {
    Thread::Reset();
    MemoryPool::DestroyAll();
  }
  VekMatrix mMount;
};

TEST_F(Aimers, LimitsAndWrap) {
  struct Case {
    const char* name;
    const char* yawLimits;   // null: defaults
    float yaw;               // set before the clamp
    float wantYaw;
    bool wantOnTarget;
  };
  const Case cases[] = {
      {"default inside", nullptr, 0.3f, 0.3f, true},
      {"default held at 30 degrees", nullptr, 1.0f, 0.523598776f, false},
      {"around the back: -170 is 190", "90 270", -170.0f * 0.017453292f, 190.0f * 0.017453292f, true},
      {"around the back, held", "90 270", 0.2f, 90.0f * 0.017453292f, false},
      {"equal limits fix it", "45 45", 0.0f, 45.0f * 0.017453292f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AimerClass definition;
    if (c.yawLimits) definition.SetProperty(kAimerYawLimits, c.yawLimits);
    Aimer aimer(&definition, nullptr, &mMount);
    aimer.SetAngles(0.0f, c.yaw);
    EXPECT_EQ(aimer.ClampDirection(mMount), c.wantOnTarget);
    EXPECT_NEAR(aimer.GetYaw(), c.wantYaw, 1e-5f);
    EXPECT_NEAR(aimer.GetDir().x, std::sin(c.wantYaw), 1e-5f);
  }
  AimerClass back;
  back.SetProperty(kAimerYawLimits, "90 270");
  EXPECT_TRUE(back.yawWraps);
  Aimer starts(&back, nullptr, &mMount);
  EXPECT_NEAR(starts.GetYaw(), kPi, 1e-5f);  // the middle, since 0 lies outside

  // Aiming far above a 10-degree pitch limit holds the aim: no fire unless clamped fire is on.
  for (const char* whenClamped : {"0", "1"}) {
    AimerClass clamped;
    clamped.SetProperty(kAimerPitchLimits, "-10 10");
    clamped.SetProperty(kAimerFireWhenClamped, whenClamped);
    Aimer held(&clamped, nullptr, &mMount);
    held.SetAimPoint(VekVector3(0.0f, 100.0f, 1.0f));
    EXPECT_TRUE(held.WeaponShouldFire());
    held.Update(1.0f);
    EXPECT_NEAR(held.GetPitch(), 10.0f * 0.017453292f, 1e-5f);
    EXPECT_EQ(held.WeaponShouldFire(), whenClamped[0] == '1');
  }
}

TEST_F(Aimers, ChainedAimersOfThreeBarrelsWithANoFireMember) {
  LogCapture log;
  AimerClass definition;  // first: three barrels
  for (int b = 0; b < 3; ++b) {
    if (b > 0) definition.SetProperty(kNextBarrel, "");
    definition.SetProperty(kBarrelNodeName, "barrel");
    definition.SetProperty(kBarrelLength, "1");
  }
  definition.SetProperty(kNextAimer, "");  // second: never fires
  definition.SetProperty(kAimerNoFire, "1");
  definition.SetProperty(kNextAimer, "");  // third: three barrels
  for (int b = 0; b < 3; ++b) {
    if (b > 0) definition.SetProperty(kNextBarrel, "");
    definition.SetProperty(kBarrelNodeName, "barrel");
  }
  EXPECT_EQ(definition.numBarrels, 3);
  ASSERT_NE(definition.next, nullptr);
  EXPECT_TRUE(definition.next->noFire);
  EXPECT_EQ(definition.next->next->numBarrels, 3);

  Aimer first(&definition, nullptr, &mMount);
  Aimer* third = first.GetNext()->GetNext();
  EXPECT_EQ(third->GetNext(), &first);
  Aimer* current = &first;
  struct Shot {
    Aimer* aimer;
    int barrel;
  };
  const Shot want[] = {{&first, 0}, {&first, 1}, {&first, 2}, {third, 0}, {third, 1}, {third, 2}, {&first, 0}};
  for (const Shot& s : want) {
    EXPECT_EQ(current, s.aimer);
    EXPECT_EQ(current->GetCurBarrel(), s.barrel);
    current->UpdateFire(current, true);
  }

  // Barrel keys past record 15 are ignored with a warning.
  AimerClass many;
  for (int i = 0; i < 16; ++i) many.SetProperty(kNextBarrel, "");
  many.SetProperty(kBarrelLength, "1");
  EXPECT_EQ(many.numBarrels, 0);
  EXPECT_TRUE(log.Contains("barrel"));

  // An aimer alone keeps the fire.
  AimerClass alone;
  Aimer single(&alone, nullptr, &mMount);
  Aimer* keeps = &single;
  EXPECT_TRUE(single.UpdateFire(keeps, false));
  EXPECT_EQ(keeps, &single);
}

// Damaged data that chains aimer after aimer gets a chain of kMaxChain: the NextAimer keys
// beyond it are ignored with one warning and the keys after them go to the last aimer. The ring
// built from it is whole, and the fire goes round it.
TEST_F(Aimers, AChainStopsAtItsLongest) {
  LogCapture log;
  AimerClass definition;
  for (int i = 0; i < 100000; ++i) definition.SetProperty(kNextAimer, "");
  definition.SetProperty(kAimerNoFire, "1");
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_TRUE(log.Contains("NextAimer"));
  int length = 1;
  const AimerClass* last = &definition;
  for (; last->next != nullptr; last = last->next) ++length;
  EXPECT_EQ(length, AimerClass::kMaxChain);
  EXPECT_TRUE(last->noFire);

  auto first = std::make_unique<Aimer>(&definition, nullptr, &mMount);
  Aimer* current = first.get();
  for (int i = 0; i < AimerClass::kMaxChain - 2; ++i) current->UpdateFire(current, false);
  // The last aimer never fires: the fire passes it by, back to the first.
  EXPECT_FALSE(current->GetClass()->noFire);
  current->UpdateFire(current, false);
  EXPECT_EQ(current, first.get());
}

// A gun on a body on a root, its barrel a metre ahead of it.
VuvModel::Info GunModel() {
  VuvModel::Info info;
  info.bones = {ModelBone("root", {0.0f, 0.0f, 0.0f}, ""), ModelBone("body", {0.0f, 1.0f, 0.0f}, "root"),
                ModelBone("gun", {0.0f, 2.0f, 0.5f}, "body"), ModelBone("barrel", {0.0f, 2.0f, 1.5f}, "gun")};
  return info;
}

void ExpectNear(const VekVector3& got, const VekVector3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// Node names resolve through the owner's model; the aimer lends the pose a matrix for a joint
// it lacks, turns that joint onto its aim in model space and slides its barrel back by the
// recoil, which returns within a quarter of a second.
TEST_F(Aimers, JointAndBarrelsGoIntoTheOwnersPose) {
  const VuvModel model(GunModel());
  AimerClass definition;
  definition.SetProperty(kAimerYawLimits, "-180 180", &model);
  EXPECT_TRUE(definition.SetProperty(kAimerNodeName, "gun", &model));
  EXPECT_TRUE(definition.SetProperty(kBarrelNodeName, "barrel", &model));
  EXPECT_TRUE(definition.SetProperty(kBarrelRecoil, "0.4", &model));
  EXPECT_EQ(definition.parentHash, VekTEMPHash("body"));
  ExpectNear(definition.offset, {0.0f, 1.0f, 0.5f}, "pivot from the body");
  EXPECT_EQ(definition.depth, 3);  // gun, body, root
  EXPECT_EQ(definition.barrels[0].parentHash, VekTEMPHash("gun"));
  ExpectNear(definition.barrels[0].barrelOffset, {0.0f, 0.0f, 1.0f}, "barrel from the gun");

  // Without the model only the names are kept.
  AimerClass bare;
  bare.SetProperty(kAimerNodeName, "gun");
  EXPECT_EQ(bare.nodeHash, VekTEMPHash("gun"));
  EXPECT_EQ(bare.parentHash, 0u);
  EXPECT_EQ(bare.depth, 0);

  // The owner turned a quarter right: its Z axis is the world's X axis.
  const VekMatrix owner(VekVector3{0.0f, 0.0f, -1.0f}, VekVector3{0.0f, 1.0f, 0.0f},
                        VekVector3{1.0f, 0.0f, 0.0f}, VekVector3{5.0f, 0.0f, 0.0f});
  VekMatrix body, barrel;
  body.Reset();
  body.SetTranslation(VekVector3{0.0f, 1.0f, 0.0f});
  barrel.Reset();
  VuvPose pose;
  pose.SetJointMatrix(VekTEMPHash("body"), &body);
  pose.SetJointMatrix(VekTEMPHash("barrel"), &barrel);
  {
    Aimer aimer(&definition, nullptr, &owner, &pose);
    VekMatrix* gun = pose.FindJointMatrix(VekTEMPHash("gun"));
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(pose.GetCount(), 3u);

    // Aimed along the owner's own Z: straight ahead in model space.
    aimer.SetAngles(0.0f, 0.0f);
    aimer.ClampDirection(owner);
    aimer.SetupPose(owner.GetInverseFast(), pose, false);
    ExpectNear(gun->GetZAxis(), {0.0f, 0.0f, 1.0f}, "gun looks ahead");
    ExpectNear(gun->GetTranslation(), {0.0f, 2.0f, 0.5f}, "gun on the body");
    ExpectNear(barrel.GetTranslation(), {0.0f, 2.0f, 1.5f}, "barrel at rest");

    // A quarter turn to the left: the gun's Z is the model's -X, its Y stays up.
    aimer.SetAngles(0.0f, -0.5f * kPi);
    aimer.ClampDirection(owner);
    aimer.SetupPose(owner.GetInverseFast(), pose, false);
    ExpectNear(gun->GetZAxis(), {-1.0f, 0.0f, 0.0f}, "gun turned");
    ExpectNear(gun->GetYAxis(), {0.0f, 1.0f, 0.0f}, "gun upright");
    ExpectNear(barrel.GetZAxis(), {-1.0f, 0.0f, 0.0f}, "barrel turns with the gun");
    ExpectNear(barrel.GetTranslation(), {-1.0f, 2.0f, 0.5f}, "barrel a metre out");

    // Recoil: the barrel slides back 0.4 and returns at 4 per second.
    Aimer* current = &aimer;
    aimer.UpdateFire(current, true);
    aimer.SetupPose(owner.GetInverseFast(), pose, false);
    ExpectNear(barrel.GetTranslation(), {-0.6f, 2.0f, 0.5f}, "full recoil");
    aimer.SetAimPoint(owner.ApplyTransform(VekVector3{-10.0f, 2.0f, 0.5f}));
    aimer.Update(0.125f);
    aimer.SetupPose(owner.GetInverseFast(), pose, false);
    ExpectNear(barrel.GetTranslation(), gun->ApplyTransform(VekVector3{0.0f, 0.0f, 0.8f}), "half back");
    aimer.Update(0.2f);
    aimer.SetupPose(owner.GetInverseFast(), pose, false);
    ExpectNear(barrel.GetTranslation(), gun->ApplyTransform(VekVector3{0.0f, 0.0f, 1.0f}), "returned");
  }
  // The lent matrix leaves the pose with its aimer.
  EXPECT_EQ(pose.FindJointMatrix(VekTEMPHash("gun")), nullptr);

  // A joint the pose animates itself keeps its entry; a full table gets none.
  VekMatrix animated;
  pose.SetJointMatrix(VekTEMPHash("gun"), &animated);
  {
    Aimer aimer(&definition, nullptr, &owner, &pose);
    EXPECT_EQ(pose.FindJointMatrix(VekTEMPHash("gun")), &animated);
  }
  EXPECT_EQ(pose.FindJointMatrix(VekTEMPHash("gun")), &animated);
  VuvPose full;
  std::vector<VekMatrix> others(VuvPose::kJointSlots);
  for (int i = 0; i < VuvPose::kJointSlots; ++i) full.SetJointMatrix(1000u + i, &others[i]);
  Aimer unposed(&definition, nullptr, &owner, &full);
  EXPECT_EQ(full.FindJointMatrix(VekTEMPHash("gun")), nullptr);
  unposed.SetupPose(owner.GetInverseFast(), full, true);  // nothing to write
}

// With chain, a whole ring writes its joints; without, only the aimer asked.
TEST_F(Aimers, AChainedRingWritesAllItsJoints) {
  const VuvModel model(GunModel());
  AimerClass definition;
  definition.SetProperty(kAimerNodeName, "gun", &model);
  definition.SetProperty(kNextAimer, "", &model);
  definition.SetProperty(kAimerNodeName, "barrel", &model);  // the second joint hangs on the first
  ASSERT_NE(definition.next, nullptr);
  EXPECT_EQ(definition.next->parentHash, VekTEMPHash("gun"));
  VekMatrix body;
  body.Reset();
  VuvPose pose;
  pose.SetJointMatrix(VekTEMPHash("body"), &body);
  Aimer first(&definition, nullptr, &mMount, &pose);
  VekMatrix* gun = pose.FindJointMatrix(VekTEMPHash("gun"));
  VekMatrix* second = pose.FindJointMatrix(VekTEMPHash("barrel"));
  ASSERT_TRUE(gun && second);
  first.SetupPose(mMount, pose, false);
  EXPECT_EQ(second->GetTranslation(), (VekVector3{0.0f, 0.0f, 0.0f}));  // untouched
  first.SetupPose(mMount, pose, true);
  ExpectNear(second->GetTranslation(), gun->ApplyTransform(VekVector3{0.0f, 0.0f, 1.0f}), "second joint");
}

// A vehicle seat that lets its occupant aim, within its own limits when the flag is set.
class AimSeat : public TestPosition {
 public:
  AimSeat(GameObject* owner, bool occupantAim) : TestPosition(owner, nullptr, -1) {
    mSettings.occupantAim[0] = occupantAim;
  }
  const ControllableClass* GetControllableClass() const override { return &mSettings; }
  ControllableClass* GetControllableClass() override { return &mSettings; }
  void GetPitchYawLimits(float& pitchMin, float& pitchMax, float& yawMin, float& yawMax) const override {
    pitchMin = -0.1f;
    pitchMax = 0.1f;
    yawMin = -1.5f;
    yawMax = 1.5f;
  }

 private:
  ControllableClass mSettings;
};

// An aimer whose owner's character rides in such a seat takes the seat's limits; a player's aim
// there is left as it is.
TEST_F(Aimers, ASeatForAimingOccupantsLendsItsLimits) {
  struct Case {
    const char* name;
    bool occupantAim;
    int player;
    float pitch, yaw;          // set before the clamp
    float wantPitch, wantYaw;  // after it
    bool wantOnTarget;
  };
  const Case cases[] = {
      {"a bot within the seat's yaw, above its pitch", true, -1, 0.5f, 1.0f, 0.1f, 1.0f, false},
      {"a bot inside both", true, -1, 0.05f, -1.2f, 0.05f, -1.2f, true},
      {"a player: untouched", true, 0, 0.5f, 2.0f, 0.5f, 2.0f, true},
      {"a seat without the flag: the aimer's own limits", false, -1, 0.0f, 1.0f, 0.0f, 0.523598776f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestGameObject vehicle;
    AimSeat seat(&vehicle, c.occupantAim);
    TestGameObject body;
    TestPosition rider(&body, nullptr, c.player);
    Character character;
    character.SetVehicle(&seat);
    rider.SetCharacter(&character);
    AimerClass definition;
    Aimer aimer(&definition, &rider, &mMount);
    aimer.SetAngles(c.pitch, c.yaw);
    EXPECT_EQ(aimer.ClampDirection(mMount), c.wantOnTarget);
    EXPECT_NEAR(aimer.GetPitch(), c.wantPitch, 1e-6f);
    EXPECT_NEAR(aimer.GetYaw(), c.wantYaw, 1e-6f);
    rider.SetCharacter(nullptr);
  }
}

// In the turn's task pass an AI-driven aimer (no player, a controller) swings toward its target
// with the AI's lag, keeping its angular velocity; a player's, or one without a controller, turns
// straight at it. Each pass counts once in the "Aimer Update" timer.
TEST_F(Aimers, AnAIDrivenAimerLagsBehindItsTarget) {
  const PerformanceTimer* timer = PerformanceTimer::Find("Aimer Update");
  ASSERT_NE(timer, nullptr);
  ControllerManager::Init();
  struct Case {
    const char* name;
    int player;
    bool controller;
    bool lags;
  };
  const Case cases[] = {
      {"a bot with a controller", -1, true, true},
      {"a bot without one", -1, false, false},
      {"a player with one", 0, true, false},
  };
  float yaws[3] = {};
  for (int i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    TestGameObject body;
    TestPosition seat(&body, nullptr, c.player);
    Controller mind(&seat);
    if (c.controller) seat.AddController(&mind, false);
    AimerClass definition;
    Aimer aimer(&definition, &seat, &mMount);
    aimer.SetAimPoint(VekVector3(3.0f, 0.0f, 10.0f));  // about 17 degrees to the right
    aimer.ActivatePhysics();
    const int before = timer->CallCount();
    for (int turn = 0; turn < 3; ++turn) Thread::UpdateAll(0.1f, false, false);
    EXPECT_EQ(timer->CallCount() - before, 3);
    const VekVector3 spin = aimer.GetAngVel();
    EXPECT_EQ(DotProduct(spin, spin) > 0.0f, c.lags);
    EXPECT_NE(aimer.GetYaw(), 0.0f);
    yaws[i] = aimer.GetYaw();
    aimer.DeactivateThread();
    if (c.controller) {
      ControllerManager::RemoveController(&mind);
      seat.AddController(nullptr, false);
    }
  }
  EXPECT_GT(yaws[1], 0.0f);
  EXPECT_EQ(yaws[1], yaws[2]);
  EXPECT_NE(yaws[0], yaws[1]);
}

// A weapon whose ordnance flies at a set speed under a set gravity.
class Ballistic : public Weapon {
 public:
  float speed = 0.0f, gravity = 0.0f;
  float GetOrdnanceVelocity() const override { return speed; }
  float GetOrdnanceGravity() const override { return gravity; }
};

TEST_F(Aimers, LeadPosition) {
  AimerClass definition;
  Aimer aimer(&definition, nullptr, &mMount);
  Ballistic weapon;
  aimer.SetWeapon(&weapon);
  struct Case {
    const char* name;
    float speed, gravity;
    VekVector3 target, velocity;
    bool wantOk;
    VekVector3 want;
  };
  const Case cases[] = {
      {"no speed", 0.0f, 0.0f, {0, 0, 10}, {1, 0, 0}, true, {0, 0, 10}},
      // |(t, 0, 10)| = 10.0499 t gives t = 1.0.
      {"straight lead", 10.0498756f, 0.0f, {0, 0, 10}, {1, 0, 0}, true, {1, 0, 10}},
      // b = 0: the target itself.
      {"b = 0", 1.0f, 0.0f, {0, 0, 0}, {1, 0, 0}, true, {0, 0, 0}},
      // Out of reach with k > 0: false, but raised and led.
      {"beyond reach", 10.0f, -10.0f, {0, 0, 100}, {0, 0, 0}, false, {0, 10.0f, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    weapon.speed = c.speed;
    weapon.gravity = c.gravity;
    VekVector3 aim;
    EXPECT_EQ(aimer.GetLeadPos(c.target, c.velocity, &aim), c.wantOk);
    EXPECT_NEAR(aim.x, c.want.x, 1e-3f);
    EXPECT_NEAR(aim.y, c.want.y, 1e-3f);
    EXPECT_NEAR(aim.z, c.want.z, 1e-3f);
  }
}

}  // namespace
