#include "weapon/OrdnanceMissile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/VekHash.h"
#include "tests/weapon/OrdnanceWorld.h"
#include "tests/weapon/WeaponTestSupport.h"

namespace {

using namespace collision_world_test;
using namespace ordnance_world_test;

constexpr uint32_t kHomingRampTime = 0x73E5A988;
constexpr uint32_t kTurnRate = 0x0F77C4E8;
constexpr uint32_t kHomingSound = 0x9371AECD;

// The angle between two velocities, radians.
float Angle(const VekVector3& a, const VekVector3& b) {
  const float c = DotProduct(a, b) / (Length(a) * Length(b));
  return std::acos(std::fmin(1.0f, std::fmax(-1.0f, c)));
}

class OrdnanceMissileWorld : public OrdnanceWorld {
 protected:
  void SetUp() override {
    OrdnanceWorld::SetUp();
    mMissile = new OrdnanceMissileClass(VekHash("missile").Get());
  }
  OrdnanceMissile* Launch(GameObject* target) {
    OrdnanceDesc d = Shot(VekVector3(0, 10, 0), VekVector3(0, 0, 1));
    d.target = target;
    d.targetBody = target ? 2 : -1;
    return static_cast<OrdnanceMissile*>(mMissile->Build(d));
  }
  OrdnanceMissileClass* mMissile = nullptr;
};

// Ramp 0.5 s and rate 2: the turn rate is 1 rad/s after 0.25 s and 2 rad/s after 0.5 s; a ramp
// time of 0 turns at the full rate at once, a negative one never ramps up and never turns.
// Turning keeps the speed.
TEST_F(OrdnanceMissileWorld, TheTurnRateRampsUpAfterLaunch) {
  EXPECT_EQ(mMissile->GetVelocity(), 3.0e8f);  // aiming leads no target for missiles
  mMissile->SetProperty(kTurnRate, "2");
  TestGameObject* side = Target(kCollisionSoft, Sphere(1.0f), VekVector3(1000, 10, 0), 1.0f);
  struct Case {
    const char* rampTime;
    float firstAngle, secondAngle;  // turned in the first and second update of 0.25 s
  };
  const Case cases[] = {{"0.5", 0.25f, 0.5f}, {"0", 0.5f, 0.5f}, {"-0.5", 0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rampTime);
    mMissile->SetProperty(kHomingRampTime, c.rampTime);
    OrdnanceMissile* m = Launch(side);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetTargetBody(), 2);
    VekVector3 before = m->GetVelocity();
    ASSERT_TRUE(m->Update(0.25f));
    EXPECT_NEAR(Angle(before, m->GetVelocity()), c.firstAngle, 1e-4f);
    before = m->GetVelocity();
    ASSERT_TRUE(m->Update(0.25f));
    EXPECT_NEAR(Angle(before, m->GetVelocity()), c.secondAngle, 1e-4f);
    EXPECT_NEAR(Length(m->GetVelocity()), 35.0f, 1e-3f);
    if (c.secondAngle > 0.0f) {
      EXPECT_GT(m->GetVelocity().x, 0.0f);  // toward the target
    }
    delete m;
  }
}

// A deleted target leaves the missile turning toward its last aim direction; only a missile
// fired at a target plays the homing sound.
TEST_F(OrdnanceMissileWorld, KeepsItsLastAimWhenTheTargetIsGone) {
  mMissile->SetProperty(kHomingSound, "missile_lock");
  mMissile->SetProperty(kHomingRampTime, "0");
  mMissile->SetProperty(kTurnRate, "0.5");
  auto target = std::make_unique<TestGameObject>();
  target->matrix.Reset();
  target->matrix.SetTranslation(VekVector3(100, 10, 0));
  OrdnanceMissile* m = Launch(target.get());
  EXPECT_TRUE(m->IsHomingSoundPlaying());
  m->Update(0.1f);
  const VekVector3 aim = m->GetAimDirection();
  EXPECT_GT(aim.x, 0.7f);
  target.reset();
  EXPECT_EQ(m->GetTarget(), nullptr);
  const VekVector3 before = m->GetVelocity();
  m->Update(0.1f);
  for (int a = 0; a < 3; ++a) EXPECT_EQ(m->GetAimDirection()[a], aim[a]);
  EXPECT_NEAR(Angle(before, m->GetVelocity()), 0.05f, 1e-4f);

  OrdnanceMissile* blind = Launch(nullptr);
  EXPECT_FALSE(blind->IsHomingSoundPlaying());
  const VekVector3 straight = blind->GetVelocity();
  blind->Update(0.1f);
  EXPECT_NEAR(Angle(straight, blind->GetVelocity()), 0.0f, 1e-6f);
}

}  // namespace
