#include "weapon/Aimer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/VekHash.h"
#include "support/LogCapture.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/WeaponTestSupport.h"

namespace {

constexpr uint32_t kAimerYawLimits = 0xa9c3675c;
constexpr uint32_t kAimerPitchLimits = 0x2d6487bd;
constexpr uint32_t kAimerNoFire = 0x407e801e;
constexpr uint32_t kAimerFireWhenClamped = 0x444f8958;
constexpr uint32_t kNextAimer = 0x665d96ea;
constexpr uint32_t kNextBarrel = 0xe98f377c;
constexpr uint32_t kBarrelNodeName = 0x1e534b12;
constexpr uint32_t kBarrelLength = 0xef095ea9;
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
