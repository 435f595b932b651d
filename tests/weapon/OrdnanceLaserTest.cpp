#include "weapon/OrdnanceLaser.h"

#include <gtest/gtest.h>

#include "core/VekHash.h"
#include "render/VuvParticleRenderer.h"
#include "tests/weapon/OrdnanceWorld.h"
#include "tests/weapon/SubmittedParticles.h"
#include "tests/weapon/WeaponTestSupport.h"

namespace {

using namespace collision_world_test;
using namespace ordnance_world_test;

constexpr uint32_t kLaserLength = 0xBA858240;
constexpr uint32_t kFadeOutTime = 0x798DC484;
constexpr uint32_t kGlowLength = 0xC3A8B510;

class OrdnanceLaserWorld : public OrdnanceWorld {
 protected:
  void SetUp() override {
    OrdnanceWorld::SetUp();
    mLaser = new OrdnanceLaserClass(VekHash("laser").Get());
    mLaser->SetProperty(kLaserLength, "12");
  }
  OrdnanceLaser* Fire() {
    return static_cast<OrdnanceLaser*>(mLaser->Build(Shot(VekVector3(0, 0, 0), VekVector3(0, 0, 1))));
  }
  OrdnanceLaserClass* mLaser = nullptr;
};

// LaserLength 12 sets the glow to 36 and the cull length to the limit of 128.
TEST_F(OrdnanceLaserWorld, LengthsFollowTheCoreLength) {
  EXPECT_EQ(mLaser->glowLength, 36.0f);
  EXPECT_EQ(mLaser->cullLength, 128.0f);
  mLaser->SetProperty(kGlowLength, "500");
  EXPECT_EQ(mLaser->glowLength, 128.0f);
  mLaser->SetProperty(kLaserLength, "200");
  EXPECT_EQ(mLaser->laserLength, 128.0f);
  mLaser->SetProperty(kFadeOutTime, "0");
  EXPECT_EQ(mLaser->fadeRate, 0.0f);
  mLaser->SetProperty(kFadeOutTime, "0.25");
  EXPECT_EQ(mLaser->fadeRate, 4.0f);
}

// At speed 150 and 20 turns a second the core grows 7.5 a turn up to 12, the glow up to 36.
TEST_F(OrdnanceLaserWorld, TheBoltGrowsFromTheMuzzle) {
  OrdnanceLaser* bolt = Fire();
  ASSERT_NE(bolt, nullptr);
  const float core[] = {7.5f, 12.0f, 12.0f, 12.0f, 12.0f, 12.0f};
  const float glow[] = {7.5f, 15.0f, 22.5f, 30.0f, 36.0f, 36.0f};
  for (int turn = 0; turn < 6; ++turn) {
    SCOPED_TRACE(turn);
    Turn(0.05f);
    EXPECT_FLOAT_EQ(bolt->GetCoreLength(), core[turn]);
    EXPECT_FLOAT_EQ(bolt->GetGlowLength(), glow[turn]);
  }
}

// A bolt that hits a wall 5 units from the muzzle is drawn at most 5 long while it fades out,
// out of the collision test; without a fade-out time it is gone the turn after its hit.
TEST_F(OrdnanceLaserWorld, AfterAHitItFadesOut) {
  Target(kCollisionStatic, Box(10.0f, 10.0f, 1.0f), VekVector3(0, 0, 6), 10.0f);
  struct Case {
    const char* fadeOut;
    int fadingTurns;
  };
  const Case cases[] = {{"0.2", 3}, {"0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fadeOut);
    mLaser->SetProperty(kFadeOutTime, c.fadeOut);
    OrdnanceLaser* bolt = Fire();
    int turns = 0;
    while (!bolt->IsKilled() && turns < 10) {
      Turn(0.05f);
      ++turns;
    }
    ASSERT_TRUE(bolt->IsKilled());
    EXPECT_EQ(bolt->mCollisionLink.GetOwner(), nullptr);
    EXPECT_NEAR(bolt->GetDrawnLength(), 5.0f, 1e-3f);
    int fading = 0;
    while (!Flying<OrdnanceLaser>().empty() && fading < 10) {
      Turn(0.05f);
      if (!Flying<OrdnanceLaser>().empty()) {
        ++fading;
        EXPECT_LT(bolt->GetFade(), 1.0f);
        EXPECT_LE(bolt->GetCoreLength(), 5.0f + 1e-4f);
      }
    }
    EXPECT_EQ(fading, c.fadingTurns);
  }
}

// Fading, the bolt's streaks thin and lose alpha with the fade: at fade 0.5 the core is white
// of alpha 127 and width x 0.55, the glow's four channels are halved.
TEST_F(OrdnanceLaserWorld, TheFadeThinsAndDimsItsStreaks) {
  constexpr uint32_t kLaserWidth = 0x6F179AB8;
  constexpr uint32_t kLaserGlowColor = 0x30580110;
  mLaser->SetProperty(kLaserWidth, "0.2");
  mLaser->SetProperty(kLaserGlowColor, "200 100 50 255");
  mLaser->SetProperty(kFadeOutTime, "0.2");
  Target(kCollisionStatic, Box(10.0f, 10.0f, 1.0f), VekVector3(0, 0, 6), 10.0f);
  OrdnanceLaser* bolt = Fire();
  while (!bolt->IsKilled()) Turn(0.05f);
  Turn(0.1f);  // half faded
  ASSERT_FLOAT_EQ(bolt->GetFade(), 0.5f);
  ClearSubmittedParticles();
  bolt->Render(0, 1.0f, 0);
  const std::vector<SubmittedParticle> submitted = SubmittedParticles();
  ASSERT_EQ(submitted.size(), 4u);
  const SubmittedParticle& head = submitted[0];
  const SubmittedParticle& tail = submitted[1];
  const SubmittedParticle& glow = submitted[2];
  const SubmittedParticle& glowTail = submitted[3];
  EXPECT_EQ(head.color, VuvColor(255, 255, 255, 127));
  EXPECT_FLOAT_EQ(head.size, 0.2f * 0.55f);
  EXPECT_FLOAT_EQ(tail.size, 0.1f * 0.55f);
  EXPECT_NEAR(head.position.z - tail.position.z, 5.0f, 1e-3f);  // no longer than the way flown
  EXPECT_EQ(glow.color, VuvColor(100, 50, 25, 127));
  EXPECT_EQ(glow.texture, 0x716BD81Au);
  EXPECT_FLOAT_EQ(glow.size, 0.4f * 0.55f);
  EXPECT_FLOAT_EQ(glowTail.size, 0.32f * 0.55f);
  ClearSubmittedParticles();
}

}  // namespace
