/*
 * Checks how a shell's velocity changes in the air and under water. The fixture registers a class
 * named "shell"; definition chunks derive further classes from it, and shots are built from
 * whichever class a test names. The tests then advance the world in fixed turns and compare the
 * shot's velocity with worked values.
 */
#include "weapon/OrdnanceShell.h"

#include <gtest/gtest.h>

#include "core/VekHash.h"
#include "tests/weapon/OrdnanceWorld.h"
#include "tests/weapon/WeaponTestSupport.h"
#include "support/WaterFile.h"
#include "world/VuvWater.h"

namespace {

using namespace collision_world_test;
using namespace ordnance_world_test;

constexpr uint32_t kGravity = 0xD209FF45;

class OrdnanceShellWorld : public OrdnanceWorld {
 protected:
  void SetUp() override {
    OrdnanceWorld::SetUp();
    mShell = new OrdnanceShellClass(VekHash("shell").Get());
  }
  // The static cast holds only for names derived from the shell class. An unknown name fails the
  // test and returns null, so callers assert on the result.
  OrdnanceShell* Fire(const char* type, const VekVector3& from, const VekVector3& direction) {
    auto* c = static_cast<OrdnanceShellClass*>(OrdnanceClass::Find(VekHash(type).Get()));
    EXPECT_NE(c, nullptr);
    return c ? static_cast<OrdnanceShell*>(c->Build(Shot(from, direction))) : nullptr;
  }
  OrdnanceShellClass* mShell = nullptr;
};

TEST_F(OrdnanceShellWorld, GravityInUnitsOfNormalGravity) {
  EXPECT_FLOAT_EQ(mShell->GetGravity(), -9.8f);
  EXPECT_FLOAT_EQ(mShell->GetLifeSpan(), 3.0f);
  EXPECT_FLOAT_EQ(mShell->GetVelocity(), 35.0f);
  ReadClassChunk<OrdnanceClass>("ordc", {Base("shell"), Type("mortar"), Prop(kGravity, "2")});
  // Sets no gravity of its own, so its 2 x -9.8 = -19.6 has to be inherited from "mortar".
  ReadClassChunk<OrdnanceClass>("ordc", {Base("mortar"), Type("mortar2")});
  for (const char* name : {"mortar", "mortar2"}) {
    SCOPED_TRACE(name);
    const OrdnanceClass* mortar = OrdnanceClass::Find(VekHash(name).Get());
    ASSERT_NE(mortar, nullptr);
    EXPECT_STREQ(mortar->GetDerivedRttiName(), "OrdnanceShellClass");
    EXPECT_FLOAT_EQ(mortar->GetGravity(), -19.6f);
  }

  // In the air it falls at -19.6 m/s²; it predicts no static hit.
  OrdnanceShell* shot = Fire("mortar", VekVector3(0, 100, 0), VekVector3(1, 0, 0));
  ASSERT_NE(shot, nullptr);
  Turn(0.1f);
  EXPECT_NEAR(shot->GetVelocity().y, -1.96f, 1e-5f);
  EXPECT_NEAR(shot->GetVelocity().x, 35.0f, 1e-5f);
  EXPECT_EQ(shot->GetStaticHit(), nullptr);
}

TEST_F(OrdnanceShellWorld, WaterSlowsItTowardSinking) {
  LoadWater(WaterPlane(10.0f));
  OrdnanceShell* shot = Fire("shell", VekVector3(0, 5, 0), VekVector3(0.6f, 0.8f, 0));
  ASSERT_NE(shot, nullptr);
  VekVector3 v = shot->GetVelocity();
  // Three turns climb about 4 m from y = 5, so the shot stays below the surface at 10.
  for (int turn = 0; turn < 3; ++turn) {
    const float dt = 0.05f;
    const float k = 0.7f * dt / (1.0f + 0.7f * dt);
    // Velocity closes on (0, -0.5, 0) by the share k = 0.035 / 1.035 = 0.0338: the first turn
    // takes x from 21 to 20.29 and y from 28 to 27.04.
    v = v - VekVector3(v.x, v.y + 0.5f, v.z) * k;  // no gravity under water
    Turn(dt);
    EXPECT_NEAR(shot->GetVelocity().x, v.x, 1e-4f);
    EXPECT_NEAR(shot->GetVelocity().y, v.y, 1e-4f);
  }
}

}  // namespace
