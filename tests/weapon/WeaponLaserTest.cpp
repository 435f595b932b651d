#include "weapon/WeaponLaser.h"

#include <gtest/gtest.h>

#include "ai/CombatUtil.h"
#include "core/VekHash.h"
#include "weapon/Aimer.h"
#include "weapon/OrdnanceBeam.h"
#include "tests/weapon/OrdnanceWorld.h"
#include "tests/weapon/WeaponTestSupport.h"

namespace {

using namespace ordnance_world_test;

constexpr uint32_t kLaserOrdnance = 0x399BF05D;
constexpr uint32_t kLaserShotDelay = 0xD9356908;
constexpr uint32_t kBeamDuration = 0x4225631D;
constexpr uint32_t kLaserHeatPerShot = 0x67CFFD1A;
constexpr uint32_t kLaserTriggerSingle = 0xED9D56DB;
constexpr uint32_t kLaserRoundsPerClip = 0x7BFF9EC9;
constexpr uint32_t kLaserDamage = 0x59E94C40;
constexpr uint32_t kLaserNextCharge = 0x8316F444;

class LaserBeams : public ArmedWorld {
 protected:
  void SetUp() override {
    ArmedWorld::SetUp();
    new OrdnanceBeamClass(VekHash("beam").Get());
    // A segment's damage shows its charge: 0 at charge 0, 100 at charge 1.
    ReadClassChunk<OrdnanceClass>("ordc", {Base("beam"), Type("segment"), Prop(kLaserNextCharge, "1.0"),
                                           Prop(kLaserDamage, "100")});
    mLaser = new WeaponLaserClass(VekHash("laser").Get());
    mLaser->SetProperty(kLaserOrdnance, "segment");
    mLaser->SetProperty(kLaserHeatPerShot, "0.5");
  }
  WeaponLaser* Arm(ArmedObject& unit) {
    unit.object.matrix.Reset();
    auto* w = static_cast<WeaponLaser*>(unit.position.Arm(*mLaser, 3));
    w->Select();
    return w;
  }
  // An automatic laser whose beam time, pause and rounds per clip are the property texts given.
  WeaponLaser* ArmAutomatic(ArmedObject& unit, const char* beam, const char* delay, const char* rounds) {
    mLaser->SetProperty(kBeamDuration, beam);
    mLaser->SetProperty(kLaserShotDelay, delay);
    mLaser->SetProperty(kLaserTriggerSingle, "0");
    mLaser->SetProperty(kLaserRoundsPerClip, rounds);
    return Arm(unit);
  }
  static std::vector<float> SegmentCharges() {
    std::vector<float> charges;
    for (OrdnanceBeam* b : Flying<OrdnanceBeam>()) charges.push_back(b->GetDamage().damage / 100.0f);
    return charges;
  }
  WeaponLaserClass* mLaser = nullptr;
};

// A beam of 0.5 s in turns of 0.05 s: ten segments of charge 0.1 that together spend one shot's
// clip fraction and heat; every segment is reported to the AI.
TEST_F(LaserBeams, ABeamIsMadeOfSegments) {
  ArmedObject unit;
  WeaponLaser* w = Arm(unit);
  const int reports = CombatUtil::DamageEventCount();
  unit.position.trigger = 1;
  for (int turn = 0; turn < 10; ++turn) {
    w->Update(0.05f);
    unit.position.trigger = 2;
  }
  const std::vector<float> charges = SegmentCharges();
  ASSERT_EQ(charges.size(), 10u);
  for (float c : charges) EXPECT_NEAR(c, 0.1f, 1e-5f);
  EXPECT_NEAR(w->GetClipFill(), 0.0f, 1e-5f);
  EXPECT_NEAR(w->GetHeat(), 0.5f, 1e-5f);
  EXPECT_EQ(CombatUtil::DamageEventCount(), reports + 10);
  EXPECT_EQ(Flying<OrdnanceBeam>()[0]->GetDamageOwner().weaponClass, mLaser);
}

// An update longer than the beam is split: the rest of the beam, then pause time.
TEST_F(LaserBeams, ALongUpdateIsSplitIntoBeamAndPause) {
  ArmedObject unit;
  WeaponLaser* w = Arm(unit);
  unit.position.trigger = 1;
  w->Update(0.7f);
  EXPECT_EQ(SegmentCharges(), std::vector<float>{1.0f});
  EXPECT_EQ(w->GetBeamTimeLeft(), 0.0f);
  EXPECT_NEAR(w->GetStateTimer(), 0.2f, 1e-5f);
  EXPECT_EQ(w->GetState(), Weapon::kFire1);
}

// An aimer held off its target by its pitch limit makes no segment and spends nothing; once on
// target it fires.
TEST_F(LaserBeams, AnAimerOffTargetMakesNoSegment) {
  ArmedObject unit;
  unit.object.matrix.Reset();
  VekMatrix mount;
  mount.Reset();
  AimerClass limited;
  limited.SetProperty(0x2d6487bd, "-10 10");  // AimerPitchLimits
  Aimer aimer(&limited, &unit.position, &mount);
  WeaponDesc desc;
  desc.owner = &unit.position;
  desc.trigger = &unit.position.trigger;
  desc.aimer = &aimer;
  desc.ammunition = 3;
  Weapon* w = mLaser->Build(desc);
  ASSERT_NE(w, nullptr);
  w->Select();
  aimer.SetAimPoint(VekVector3(0.0f, 100.0f, 1.0f));
  aimer.Update(1.0f);
  ASSERT_FALSE(aimer.WeaponShouldFire());
  unit.position.trigger = 1;
  w->Update(0.05f);
  EXPECT_EQ(w->GetState(), Weapon::kFire1);
  EXPECT_TRUE(SegmentCharges().empty());
  EXPECT_EQ(w->GetClipFill(), 1.0f);
  EXPECT_EQ(w->GetHeat(), 0.0f);
  aimer.SetAimPoint(VekVector3(0.0f, 0.0f, 100.0f));
  aimer.Update(1.0f);
  ASSERT_TRUE(aimer.WeaponShouldFire());
  w->Update(0.05f);
  EXPECT_EQ(SegmentCharges().size(), 1u);
  delete w;
}

// A beam of no length (BeamDuration 0 or less) never fires a segment and spends neither clip
// nor heat; with no pause, or a negative one, an automatic laser still uses up the turn.
TEST_F(LaserBeams, ABeamOfNoLengthFiresNothing) {
  const struct Case {
    const char* beam;
    const char* delay;
  } cases[] = {{"0", "0"}, {"0", "0.2"}, {"-1", "0"}, {"0", "-1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "beam " << c.beam << ", delay " << c.delay);
    mLaser->SetProperty(kBeamDuration, c.beam);
    mLaser->SetProperty(kLaserShotDelay, c.delay);
    mLaser->SetProperty(kLaserTriggerSingle, "0");
    mLaser->SetProperty(kLaserRoundsPerClip, "1000");
    ArmedObject unit;
    WeaponLaser* w = Arm(unit);
    unit.position.trigger = 2;
    for (int turn = 0; turn < 3; ++turn) w->Update(0.05f);
    EXPECT_TRUE(SegmentCharges().empty());
    EXPECT_EQ(w->GetClipFill(), 1.0f);
    EXPECT_EQ(w->GetHeat(), 0.0f);
    EXPECT_LE(w->GetBeamTimeLeft(), 0.0f);
  }
}

// A negative pause is one already over: beams follow each other as with none, and the turn
// still ends.
TEST_F(LaserBeams, ANegativePauseChainsTheBeams) {
  ArmedObject unit;
  WeaponLaser* w = ArmAutomatic(unit, "0.1", "-1", "1000");
  unit.position.trigger = 2;
  w->Update(0.25f);
  const std::vector<float> charges = SegmentCharges();
  ASSERT_EQ(charges.size(), 3u);  // two whole beams and half of a third
  EXPECT_NEAR(charges[0], 1.0f, 1e-5f);
  EXPECT_NEAR(charges[1], 1.0f, 1e-5f);
  EXPECT_NEAR(charges[2], 0.5f, 1e-5f);
  EXPECT_NEAR(w->GetBeamTimeLeft(), 0.05f, 1e-5f);
}

// A beam and pause far shorter than a turn (here a beam of a nanosecond and no pause) chain at
// most the first beam and kMaxBeamsPerUpdate more in one update; the next update goes on with
// kMaxBeamsPerUpdate more, the turn's rest dropped rather than spent on beams without end.
TEST_F(LaserBeams, AnUpdateStartsABoundedNumberOfBeams) {
  mLaser->SetProperty(kLaserHeatPerShot, "0");
  ArmedObject unit;
  WeaponLaser* w = ArmAutomatic(unit, "1e-9", "0", "2000");
  unit.position.trigger = 1;
  w->Update(0.05f);
  ASSERT_EQ(w->GetState(), Weapon::kFire1);
  const float afterFirst = w->GetClipFill();
  EXPECT_NEAR(afterFirst, 1.0f - float(WeaponLaser::kMaxBeamsPerUpdate + 1) / 2000.0f, 1e-4f);
  unit.position.trigger = 2;
  w->Update(0.05f);
  EXPECT_EQ(w->GetState(), Weapon::kFire1);
  EXPECT_NEAR(afterFirst - w->GetClipFill(), float(WeaponLaser::kMaxBeamsPerUpdate) / 2000.0f, 1e-4f);
}

}  // namespace
