// The combat rules: weapon ranges, labels, the regular infantry pattern and skill levels.

#include "ai/CombatUtil.h"

#include <gtest/gtest.h>

#include "AIUnitFixture.h"
#include "PathTestWorld.h"
#include "ai/helpers/AttackPatterns.h"
#include "core/VekHash.h"
#include "entity/MountedTurretClass.h"
#include "weapon/OrdnanceBullet.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/WeaponClass.h"

namespace {

class AiCombatUtil : public PathTestWorld {
 protected:
  void TearDown() override {
    WeaponClass::UnlinkAll();
    OrdnanceClass::UnlinkAll();
    CombatUtil::gEnemySkillLevel = CombatUtil::MEDIUM_ENEMY_DIFFICULTY;
    CombatUtil::gPlayerSkillLevel = CombatUtil::MEDIUM_PLAYER_DIFFICULTY;
    CombatUtil::SetAIAimValues();
    PathTestWorld::TearDown();
  }
};

TEST_F(AiCombatUtil, TheEffectiveMaximumRangeKeepsToTheOrdnancesReach) {
  struct Case {
    const char* kind;
    float maxRange;
    bool defaulted;
    float factor;
    float reach;  // 0: no ordnance reach
    float range;
  };
  const Case cases[] = {
      {"EntitySoldier", 100, false, 1.5f, 120, 120},  // the factor stops at the reach
      {"EntitySoldier", 150, false, 1.5f, 120, 150},  // a range beyond the reach is kept
      {"EntitySoldier", 100, false, 1.1f, 200, 110},
      {"EntitySoldier", 100, false, 1.5f, 0, 100},    // no reach: the range itself
      {"EntitySoldier", 100, true, 1.0f, 500, 100},   // infantry keeps an unset range
      {"EntityGorvak", 100, true, 1.0f, 500, 100},
      {"EntityDroid", 100, true, 1.0f, 500, 100},
      {"EntityHover", 100, true, 1.0f, 500, 200},     // vehicles double it
      {"MountedTurret", 100, true, 1.0f, 500, 200},
      {"EntityHover", 100, false, 1.0f, 500, 100},
  };
  int id = 0;
  for (const Case& c : cases) {
    AIUnit unit(c.kind);
    unit.Unit().SetWpnDistFactor(c.factor);
    auto* bullet = new OrdnanceBulletClass(VekHash("bullet").Get() + ++id);
    bullet->velocity = c.reach / OrdnanceBulletClass::kRootLifeSpan;
    auto* weapon = new WeaponClass("WeaponCannonClass", VekHash("cannon").Get() + id);
    weapon->ordnance = bullet;
    weapon->maxRange = c.maxRange;
    weapon->maxRangeDefaulted = c.defaulted;
    EXPECT_FLOAT_EQ(CombatUtil::EffectiveMaxRange(&unit.Unit(), weapon), c.range)
        << c.kind << " " << c.maxRange << " x " << c.factor << " reach " << c.reach;
  }
}

TEST_F(AiCombatUtil, AUnitWithoutWeaponsHasNoCombatRange) {
  AIUnit unit;
  EXPECT_EQ(CombatUtil::GetMaxCombatRange(&unit.Unit()), 0.0f);
  EXPECT_TRUE(CombatUtil::HasNoWeapons(&unit.Unit()));
  EXPECT_FALSE(CombatUtil::IsSniperWpn(nullptr));
}

TEST_F(AiCombatUtil, AnimationKindsGiveTheirLabels) {
  const CombatUtil::Label labels[] = {
      CombatUtil::LABEL_RIFLE, CombatUtil::LABEL_HEAVY, CombatUtil::LABEL_PISTOL,
      CombatUtil::LABEL_GRENADE, CombatUtil::LABEL_TOOL, CombatUtil::LABEL_OTHER,
      CombatUtil::LABEL_RIFLE, CombatUtil::LABEL_RIFLE, CombatUtil::LABEL_HEAVY,
      CombatUtil::LABEL_OTHER};
  for (int kind = 0; kind < 10; ++kind) EXPECT_EQ(CombatUtil::LabelOfAnimation(kind), labels[kind]);
  EXPECT_EQ(CombatUtil::LabelOfAnimation(10), CombatUtil::LABEL_PISTOL);
  EXPECT_EQ(CombatUtil::LabelOfAnimation(-1), CombatUtil::LABEL_PISTOL);
  EXPECT_EQ(CombatUtil::GetWeaponLabel(nullptr), CombatUtil::LABEL_PISTOL);
}

TEST_F(AiCombatUtil, TheRegularInfantryPatternBySeedSkillAndRange) {
  using S = AttackPatterns::State;
  struct Case {
    int32_t seed;
    bool inRange;
    CombatUtil::Label label;
    int skill;
    bool harder;
    int32_t state;  // -1: unchanged
    float param;
  };
  const Case cases[] = {
      // A pistol, seed 7 (row 1), out of range: simple at skill 10, serpentine at 17 on hard.
      {7, false, CombatUtil::LABEL_PISTOL, 10, false, S::StateSimple, 0.5f},
      {7, false, CombatUtil::LABEL_PISTOL, 17, true, S::StateSerpentine, 0.5f},
      {7, false, CombatUtil::LABEL_PISTOL, 17, false, S::StateSimple, 0.5f},
      {7, true, CombatUtil::LABEL_PISTOL, 14, false, S::StateStationary, 0.5f},
      {6, true, CombatUtil::LABEL_RIFLE, 17, false, S::StateStationary, 0.5f},
      {6, true, CombatUtil::LABEL_RIFLE, 17, true, S::StateSerpentine, 0.5f},
      {2, true, CombatUtil::LABEL_RIFLE, 4, false, S::StateStationary, 0.5f},
      {2, true, CombatUtil::LABEL_RIFLE, 14, false, S::StateSimple, 0.5f},
      {3, true, CombatUtil::LABEL_RIFLE, 4, false, S::StateSimple, 0.5f},
      {3, true, CombatUtil::LABEL_RIFLE, 17, false, S::StateSerpentine, 0.5f},
      {4, true, CombatUtil::LABEL_HEAVY, 4, false, S::StateSerpentine, 0.5f},
      {11, false, CombatUtil::LABEL_HEAVY, 20, true, S::StateFlank, 0.5f},
      // A grenade holds when in range and leaves everything alone otherwise.
      {5, true, CombatUtil::LABEL_GRENADE, 14, false, S::StateStationary, 0.0f},
      {5, false, CombatUtil::LABEL_GRENADE, 14, false, -1, 0.0f},
      // A negative seed names no row.
      {-7, true, CombatUtil::LABEL_RIFLE, 14, false, -1, 0.5f},
  };
  for (const Case& c : cases) {
    float param = 0.0f;
    EXPECT_EQ(CombatUtil::RegularInfantryState(c.seed, c.inRange, c.label, c.skill, c.harder,
                                               &param),
              c.state)
        << c.seed << " " << c.skill << " " << c.harder;
    EXPECT_EQ(param, c.param) << c.seed;
  }
}

TEST_F(AiCombatUtil, SkillLevelsFollowThePreferenceAndOffsets) {
  struct Case {
    int preference, playerOffset, enemyOffset;
    int player, enemy;
  };
  const Case cases[] = {
      {0, 0, 0, 4, 14}, {1, 0, 0, 6, 4},   {2, 0, 0, 4, 14},   {3, 0, 0, 4, 17},
      {4, 0, 0, 4, 14}, {3, 0, 5, 4, 20},  {1, 4, 0, 10, 4},   {3, -10, 10, 1, 20},
  };
  for (const Case& c : cases) {
    int player = 0, enemy = 0;
    CombatUtil::SkillLevelsFor(c.preference, c.playerOffset, c.enemyOffset, &player, &enemy);
    EXPECT_EQ(player, c.player) << c.preference;
    EXPECT_EQ(enemy, c.enemy) << c.preference;
  }
}

TEST_F(AiCombatUtil, AimValuesAtThePresetLevels) {
  struct Case {
    int level;
    float accn, damping, spread, yaw;
  };
  const Case cases[] = {
      {4, 1.054f, 1.054f, 2.677f, 1.769f},   {6, 1.223f, 1.223f, 2.462f, 1.615f},
      {10, 1.562f, 1.562f, 2.031f, 1.308f},  {14, 1.9f, 1.9f, 1.6f, 1.0f},
      {17, 10.95f, 2.15f, 1.3f, 0.5f},       {20, 20.0f, 2.4f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    CombatUtil::gEnemySkillLevel = c.level;
    CombatUtil::gPlayerSkillLevel = c.level;
    CombatUtil::SetAIAimValues();
    for (float value : {CombatUtil::gEnemyMaxAngAccn, CombatUtil::gPlayerMaxAngAccn})
      EXPECT_NEAR(value, c.accn, 0.001f) << c.level;
    EXPECT_NEAR(CombatUtil::gEnemyDamping, c.damping, 0.001f) << c.level;
    EXPECT_NEAR(CombatUtil::gEnemySpread, c.spread, 0.001f) << c.level;
    EXPECT_NEAR(CombatUtil::gEnemyYawSpread, c.yaw, 0.001f) << c.level;
  }
}

// A level's dense environment does not carry into the next mission, which never asked for it.
TEST_F(AiCombatUtil, TheDenseEnvironmentFlagIsClearedForEachMission) {
  CombatUtil::SetDenseEnvironment(true);
  EXPECT_TRUE(CombatUtil::IsDenseEnvironment());
  CombatUtil::Init();
  EXPECT_FALSE(CombatUtil::IsDenseEnvironment());
}

}  // namespace

namespace {

// A turret turns to a disturbance within its yaw and pitch limits, measured in its carrier's
// frame; a disturbance on the turret itself has no direction and counts as faced.
TEST_F(AiCombatUtil, ATurretFacesWhatLiesWithinItsLimits) {
  MountedTurretClass limits(VekHash("test_turret_owner").Get());
  limits.yawLimits[0] = -0.5f;
  limits.yawLimits[1] = 0.5f;
  limits.pitchLimits[0] = -0.2f;
  limits.pitchLimits[1] = 0.4f;
  AIUnit carrier("EntityBuildingArmed");
  // The carrier faces +X: its frame's forward is the world's +X.
  carrier.Place(VekVector3{0, 0, 0}, VekVector3{1, 0, 0});
  const Controllable& turret = carrier.Unit();
  struct Case {
    VekVector3 at;
    bool faced;
  };
  const Case cases[] = {
      {{10, 0, 0}, true},    // straight ahead of the carrier
      {{10, 0, 4}, true},    // 0.38 rad to the side
      {{10, 0, 6}, false},   // 0.54 rad: beyond the yaw limit
      {{-10, 0, 0}, false},  // behind
      {{10, 3, 0}, true},    // 0.29 rad up
      {{10, 5, 0}, false},   // 0.46 rad up: beyond the pitch limit
      {{10, -3, 0}, false},  // 0.29 rad down
      {{0, 0, 0}, true},     // on the turret
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CombatUtil::CanTurretFaceDisturbance(&turret, &limits, &carrier, c.at), c.faced)
        << c.at.x << " " << c.at.y << " " << c.at.z;
  }
  EXPECT_FALSE(CombatUtil::CanTurretFaceDisturbance(&turret, nullptr, &carrier, VekVector3{}));
}

}  // namespace
