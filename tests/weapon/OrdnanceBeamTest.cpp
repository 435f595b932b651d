#include "weapon/OrdnanceBeam.h"

#include <gtest/gtest.h>

#include "core/VekHash.h"
#include "render/VuvParticleRenderer.h"
#include "weapon/Aimer.h"
#include "tests/weapon/OrdnanceWorld.h"
#include "tests/weapon/SubmittedParticles.h"
#include "tests/weapon/WeaponTestSupport.h"

namespace {

using namespace collision_world_test;
using namespace ordnance_world_test;

constexpr uint32_t kBeamDamage = 0x59E94C40;
constexpr uint32_t kBeamLifeSpan = 0x7C7C544B;
constexpr uint32_t kLaserStyle = 0x3F30370C;
constexpr uint32_t kLaserGlowColor = 0x30580110;
constexpr uint32_t kRange = 0xFADC0CD2;

class OrdnanceBeamWorld : public OrdnanceWorld {
 protected:
  void SetUp() override {
    OrdnanceWorld::SetUp();
    mBeam = new OrdnanceBeamClass(VekHash("beam").Get());
    mBeam->SetProperty(kBeamDamage, "20");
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
    mBeam->SetProperty(kBeamLifeSpan, c.life);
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

// A beam follows the fire point of the weapon that fired it; once the weapon should no longer
// fire it casts no more rays and only lives out its life.
TEST_F(OrdnanceBeamWorld, FollowsItsWeaponUntilItStopsFiring) {
  mBeam->SetProperty(kBeamLifeSpan, "1");
  TestGameObject* soldier = Target(kCollisionSoft, Sphere(1.0f), VekVector3(0, 0, 10), 1.0f);
  ArmedObject unit;
  unit.object.matrix.Reset();
  VekMatrix mount;
  mount.Reset();
  AimerClass limited;
  limited.SetProperty(0x2d6487bd, "-10 10");  // AimerPitchLimits
  Aimer aimer(&limited, &unit.position, &mount);
  WeaponClass gun("WeaponClass", VekHash("beam_gun").Get());
  WeaponDesc desc;
  desc.owner = &unit.position;
  desc.aimer = &aimer;
  Weapon* w = gun.Build(desc);
  ASSERT_NE(w, nullptr);
  OrdnanceDesc shot = Shot(VekVector3(5, 5, 5), VekVector3(1, 0, 0));
  shot.ownerObject = &unit.object;
  shot.weapon = w;
  auto* beam = static_cast<OrdnanceBeam*>(mBeam->Build(shot));
  EXPECT_EQ(beam->GetAimer(), &aimer);
  aimer.SetAimPoint(VekVector3(0, 0, 100));
  aimer.Update(0.1f);
  Turn(0.1f);
  EXPECT_NEAR(beam->GetStart().z, aimer.GetFirePos().z, 1e-5f);  // moved to the fire point
  EXPECT_LT(soldier->GetCurHealth(), 100.0f);
  const float health = soldier->GetCurHealth();
  aimer.SetAimPoint(VekVector3(0, 100, 1));  // held by its pitch limit: off target
  aimer.Update(1.0f);
  ASSERT_FALSE(aimer.WeaponShouldFire());
  int turns = 0;
  while (!Flying<OrdnanceBeam>().empty() && turns < 20) {
    Turn(0.1f);
    ++turns;
  }
  EXPECT_EQ(soldier->GetCurHealth(), health);
  EXPECT_EQ(turns, 9);  // the rest of its life of 1 s
  delete w;
}

// The beam is drawn as a white core of its width and a glow 2.5 times as wide, each a streak
// from its start to the end of this turn's ray.
TEST_F(OrdnanceBeamWorld, DrawnAsCoreAndGlowStreaks) {
  constexpr uint32_t kLaserWidth = 0x6F179AB8;
  constexpr uint32_t kLaserTexture = 0xB709B5E7;
  mBeam->SetProperty(kLaserWidth, "0.2");
  mBeam->SetProperty(kLaserTexture, "beam_core");
  mBeam->SetProperty(kLaserGlowColor, "10 20 30 40");
  mBeam->SetProperty(kBeamLifeSpan, "1");
  Target(kCollisionSoft, Sphere(1.0f), VekVector3(0, 0, 10), 1.0f);
  auto* beam = static_cast<OrdnanceBeam*>(mBeam->Build(Shot(VekVector3(0, 0, 0), VekVector3(0, 0, 1))));
  Turn(0.1f);
  ClearSubmittedParticles();
  beam->Render(0, 1.0f, 0);
  const std::vector<SubmittedParticle> submitted = SubmittedParticles();
  ASSERT_EQ(submitted.size(), 4u);
  struct Want {
    uint32_t texture;
    VuvBlendMode blend;
    ParticleInfoType kind;
    float z, size;
    VuvColor color;
  };
  const Want want[4] = {
      {VekHash("beam_core").Get(), VuvBlendMode_Normal, PARTICLE_BEAM_START, 0.0f, 0.2f, VuvColor::WHITE},
      {VekHash("beam_core").Get(), VuvBlendMode_Normal, PARTICLE_BEAM_END, 9.0f, 0.2f, VuvColor::WHITE},
      {0x716BD81A, VuvBlendMode_Additive, PARTICLE_BEAM_START, 0.0f, 0.5f, VuvColor(10, 20, 30, 40)},
      {0x716BD81A, VuvBlendMode_Additive, PARTICLE_BEAM_END, 9.0f, 0.5f, VuvColor(10, 20, 30, 40)},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const SubmittedParticle& p = submitted[size_t(i)];
    EXPECT_EQ(p.texture, want[i].texture);
    EXPECT_EQ(p.blend, want[i].blend);
    EXPECT_EQ(p.kind, want[i].kind);
    EXPECT_NEAR(p.position.z, want[i].z, 1e-3f);
    EXPECT_FLOAT_EQ(p.size, want[i].size);
    EXPECT_EQ(p.color, want[i].color);
    EXPECT_EQ(p.rotation, 1.0f);
  }
  ClearSubmittedParticles();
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
