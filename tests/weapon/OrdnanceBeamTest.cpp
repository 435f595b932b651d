#include "weapon/OrdnanceBeam.h"

#include <gtest/gtest.h>

#include "core/VekHash.h"
#include "weapon/OrdnanceWorld.h"
#include "weapon/WeaponTestSupport.h"

namespace {

using namespace collision_world_test;
using namespace ordnance_world_test;

constexpr uint32_t kDamage = 0x59E94C40;
constexpr uint32_t kLifeSpan = 0x7C7C544B;
constexpr uint32_t kLaserStyle = 0x3F30370C;
constexpr uint32_t kLaserGlowColor = 0x30580110;
constexpr uint32_t kRange = 0xFADC0CD2;

class OrdnanceBeamWorld : public OrdnanceWorld {
 protected:
  void SetUp() override {
    OrdnanceWorld::SetUp();
    mBeam = new OrdnanceBeamClass(VekHash("beam").Get());
    mBeam->SetProperty(kDamage, "20");
  }
  OrdnanceBeamClass* mBeam = nullptr;
};

// A beam of life 0 deals its whole damage in the one turn it lives; a beam of life 2 deals
// damage x dt / 2 every turn its ray touches the target. Neither is in the ordnance list.
TEST_F(OrdnanceBeamWorld, SpreadsItsDamageOverItsLife) {
  struct Case {
    const char* life;
    int turns;             // turns it lives
    float healthPerTurn;   // lost per turn
  };
  const Case cases[] = {{"0", 1, 20.0f}, {"2", 20, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.life);
    TestGameObject* soldier = Target(kCollisionSoft, Sphere(1.0f), VekVector3(0, 0, 10), 1.0f);
    mBeam->SetProperty(kLifeSpan, c.life);
    auto* beam = static_cast<OrdnanceBeam*>(mBeam->Build(Shot(VekVector3(0, 0, 0), VekVector3(0, 0, 1))));
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->mCollisionLink.GetOwner(), nullptr);
    int lived = 0;
    while (!Flying<OrdnanceBeam>().empty() && lived < 100) {
      const float before = soldier->GetCurHealth();
      Turn(0.1f);
      if (!Flying<OrdnanceBeam>().empty()) {
        EXPECT_NEAR(before - soldier->GetCurHealth(), c.healthPerTurn, 1e-4f);
        EXPECT_NEAR(beam->GetLength(), 9.0f, 1e-3f);
        ++lived;
      }
    }
    EXPECT_EQ(lived, c.turns);
    CollisionManager::RemoveBody(soldier->collision);
  }
}

// The glow colour takes the low byte of each number; an unknown style sets nothing; a derived
// beam copies every field.
TEST_F(OrdnanceBeamWorld, GlowColourStyleAndDerive) {
  mBeam->SetProperty(kRange, "40");
  mBeam->SetProperty(kLaserGlowColor, "1 258 3 4");
  const uint8_t glow[4] = {1, 2, 3, 4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mBeam->laserGlowColor[i], glow[i]);
  mBeam->SetProperty(kLaserStyle, "unknown style");
  EXPECT_EQ(mBeam->laserWidth, 0.0f);
  EXPECT_EQ(mBeam->laserTexture, 0u);
  ReadClassChunk<OrdnanceClass>("ordc", {Base("beam"), Type("beam2")});
  auto* beam2 = static_cast<OrdnanceBeamClass*>(OrdnanceClass::Find(VekHash("beam2").Get()));
  ASSERT_NE(beam2, nullptr);
  EXPECT_EQ(beam2->GetRange(), 40.0f);
  EXPECT_EQ(beam2->laserGlowColor[3], 4);
}

}  // namespace
