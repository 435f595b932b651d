#include "weapon/OrdnanceGrenade.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/AIUtil.h"
#include "core/VekHash.h"
#include "effects/WaterEffect.h"
#include "props/EntityWater.h"
#include "tests/weapon/OrdnanceWorld.h"
#include "tests/weapon/WeaponTestSupport.h"
#include "support/WaterFile.h"
#include "world/VuvWater.h"

namespace {

using namespace collision_world_test;
using namespace ordnance_world_test;

constexpr uint32_t kGrenadeDamage = 0x59E94C40;
constexpr uint32_t kGrenadeLifeSpan = 0x7C7C544B;
constexpr uint32_t kExplosionExpire = 0x2E51081F;
constexpr uint32_t kGrenadeDamageRadius = 0xB68798A6;
constexpr uint32_t kFuseStartsOnImpact = 0x0D0CDE2B;

float gNow = 0.0f;

class OrdnanceGrenadeWorld : public OrdnanceWorld {
 protected:
  void SetUp() override {
    OrdnanceWorld::SetUp();
    new OrdnanceShellClass(VekHash("shell").Get());
    mGrenade = new OrdnanceGrenadeClass(VekHash("grenade").Get());
    gNow = 0.0f;
    GameHooks::missionTime = [] { return gNow; };
    floor = Target(kCollisionStatic, Box(50.0f, 0.5f, 50.0f), VekVector3(0, -0.5f, 0), 50.0f);
  }
  // A grenade launched with that velocity.
  OrdnanceGrenade* Throw(const VekVector3& from, const VekVector3& velocity) {
    const float speed = Length(velocity);
    mGrenade->velocity = speed;
    auto* g = static_cast<OrdnanceGrenade*>(mGrenade->Build(Shot(from, velocity * (1.0f / speed))));
    EXPECT_NE(g, nullptr);
    return g;
  }
  OrdnanceGrenadeClass* mGrenade = nullptr;
  TestGameObject* floor = nullptr;
};

// One bounce on flat ground (normal up), restitution 0.5, friction 0.2.
TEST_F(OrdnanceGrenadeWorld, BouncesWithRestitutionAndFriction) {
  struct Case {
    const char* name;
    VekVector3 in, out;
    int slowBounces;
  };
  const Case cases[] = {
      {"straight down keeps e x |vn| up", {0, -10, 0}, {0, 5, 0}, 0},
      {"a slow drop counts", {0, -1, 0}, {0, 0.5f, 0}, 1},
      {"friction takes 1.5 x 1 x 0.2 / 3 of the slide", {3, -1, 0}, {2.7f, 0.5f, 0}, 0},
      {"a slow slide counts", {0.2f, -0.5f, 0}, {0.05f, 0.25f, 0}, 1},
      {"moving away from the surface rests at once", {0, 1, 0}, {0, 0, 0}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrdnanceGrenade* g = Throw(VekVector3(0, 1, 0), c.in);
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->IsFuseRunning());
    EXPECT_FALSE(g->Collide(floor->collision, VekVector3(0, 0, 0), VekVector3(0, 1, 0), 0));
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(g->GetVelocity()[a], c.out[a], 1e-5f) << a;
    EXPECT_EQ(g->GetSlowBounces(), c.slowBounces);
    EXPECT_TRUE(g->IsFuseRunning());
    EXPECT_NEAR(g->GetPosition().y, c.slowBounces == 4 ? 1.0f : 0.01f, 1e-6f);
    delete g;
  }
}

// Dropped from 2 m it falls, bounces lower each time and rests after four slow bounces; then its
// fuse of 1 s ends it with its expiry explosion, which hurts a soldier 2 m away.
TEST_F(OrdnanceGrenadeWorld, BouncesToRestAndExplodesOnItsFuse) {
  ReadClassChunk<ExplosionClass>("expc", {Base("explosion"), Type("frag"), Prop(kGrenadeDamage, "40"),
                                          Prop(kGrenadeDamageRadius, "5")});
  mGrenade->SetProperty(kExplosionExpire, "frag");
  mGrenade->SetProperty(kGrenadeLifeSpan, "1.0");
  TestGameObject* soldier = Target(kCollisionSoft, Sphere(0.5f), VekVector3(2, 0.5f, 0), 0.5f);
  OrdnanceGrenade* g = Throw(VekVector3(0, 2, 0), VekVector3(0, -0.1f, 0));
  int turns = 0;
  while (g->GetSlowBounces() < 4 && turns < 200) {
    Turn(0.02f);
    ++turns;
    EXPECT_GE(g->GetPosition().y, -0.1f);
  }
  ASSERT_EQ(g->GetSlowBounces(), 4);
  EXPECT_EQ(g->GetGravity(), 0.0f);
  EXPECT_EQ(SquaredLength(g->GetVelocity()), 0.0f);
  const VekVector3 rest = g->GetPosition();
  EXPECT_NEAR(rest.y, 0.0f, 0.2f);
  EXPECT_EQ(soldier->GetCurHealth(), 100.0f);
  while (!Flying<OrdnanceGrenade>().empty() && turns < 400) {
    Turn(0.02f);
    ++turns;
    if (!Flying<OrdnanceGrenade>().empty()) {
      EXPECT_EQ(g->GetPosition().y, rest.y);
    }
  }
  EXPECT_TRUE(Flying<OrdnanceGrenade>().empty());
  EXPECT_LT(soldier->GetCurHealth(), 100.0f);
}

// A grenade that hits a soldier first damages him once and bounces off; later impacts never
// damage, and the AI is warned on the update after an impact.
TEST_F(OrdnanceGrenadeWorld, OnlyTheFirstImpactDamages) {
  mGrenade->SetProperty(kGrenadeDamage, "30");
  TestGameObject* soldier = Target(kCollisionSoft, Sphere(0.5f), VekVector3(0, 0.5f, 5), 0.5f);
  OrdnanceGrenade* g = Throw(VekVector3(0, 0.5f, 0), VekVector3(0, 0, 20));
  const int alerts = AIUtil::GrenadeAlertCount();
  gNow = 1.0f;
  EXPECT_FALSE(g->Collide(soldier->collision, VekVector3(0, 0.5f, 4.5f), VekVector3(0, 0, -1), 0));
  EXPECT_EQ(soldier->GetCurHealth(), 70.0f);
  EXPECT_LT(g->GetVelocity().z, 0.0f);  // bounced back, fast: no slow bounce
  EXPECT_EQ(g->GetSlowBounces(), 0);
  EXPECT_EQ(AIUtil::GrenadeAlertCount(), alerts);
  gNow = 1.05f;
  Turn(0.05f);
  EXPECT_EQ(AIUtil::GrenadeAlertCount(), alerts + 1);
  EXPECT_FALSE(g->Collide(soldier->collision, VekVector3(0, 0.5f, 4.5f), VekVector3(0, 0, 1), 0));
  EXPECT_EQ(soldier->GetCurHealth(), 70.0f);
}

// Water stops the bouncing: the grenade sinks at 0.2 m/s with its fuse running and stays in the
// collision test.
TEST_F(OrdnanceGrenadeWorld, WaterStopsItAndStartsTheFuse) {
  LoadWater(WaterPlane(0.5f));
  EntityWater water;
  mGrenade->SetProperty(kFuseStartsOnImpact, "1");
  mGrenade->SetProperty(0xECAAA59D, "splash");  // ImpactEffectWater
  OrdnanceGrenade* g = Throw(VekVector3(0, 3, 0), VekVector3(4, -10, 0));
  for (int turn = 0; turn < 10 && g->GetSlowBounces() == 0; ++turn) Turn(0.05f);
  ASSERT_EQ(g->GetSlowBounces(), 4);
  EXPECT_TRUE(g->IsFuseRunning());
  EXPECT_EQ(g->GetVelocity().x, 0.0f);
  EXPECT_EQ(g->GetVelocity().y, -0.2f);
  EXPECT_EQ(g->GetGravity(), 0.0f);
  EXPECT_NE(g->mCollisionLink.GetOwner(), nullptr);
  // A small ring spreads where it went in, with the splash.
  const auto rings = VuvWater::GetWaterEvents();
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_FLOAT_EQ(rings[0].m_endTime - rings[0].m_startTime, 1.5f);
  EXPECT_FLOAT_EQ(rings[0].m_size, 0.01f);
  EXPECT_EQ(rings[0].m_position.y, 0.5f);
  ASSERT_EQ(WaterAdds().size(), 1u);
  EXPECT_EQ(WaterAdds()[0].effectKey, VekHash("splash").Get());
}

}  // namespace
