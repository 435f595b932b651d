/*
 * Exercises hits, shields, regeneration, instant death and health-bound effects on a small test
 * object. Tests set properties on a definition, build an object from it, then apply a hit or set
 * the health and read back health, shield, owner, voice or the number of live effects. Rumble and
 * flash calls arrive through hooks that write to shared static counters. SetUp and TearDown put
 * the hooks, the teams, the team damage scale and the class list back around each test. The
 * particle tests also step the threads by hand, because effects advance and end only over such
 * steps.
 */
#include "entity/Damageable.h"

#include <gtest/gtest.h>

#include "core/Thread.h"
#include "effects/ParticleEmitter.h"
#include "effects/ParticleEmitterClass.h"
#include "effects/ParticleEmitterInfo.h"
#include "effects/ParticleEmitterObject.h"
#include "effects/SKEffect.h"
#include "entity/GameHooks.h"
#include "render/VuvPose.h"
#include "rules/Character.h"
#include "rules/TeamManager.h"
#include "support/LogCapture.h"
#include "support/StatsSlots.h"
#include "support/SustainedParticles.h"
#include "support/TestGameObject.h"
#include "support/TestSphereBody.h"

namespace {

// What the damage reactions reached: rumble and flash calls.
struct Reactions {
  static inline int rumbles = 0;
  static inline int flashes = 0;
  // Keeps the first value of the latest rumble call, as alpha keeps that of the latest flash.
  // SetUp clears just the two counters, so these two mean something only after a call in the same
  // test.
  static inline float rumble0 = 0.0f;
  static inline int alpha = 0;
};

class Damage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The definition member is constructed, and with that registered, before SetUp runs. Emptying
    // the list forgets it without destroying it, and the tests still work because objects take the
    // definition by pointer.
    EntityClass::UnlinkAll();
    TeamManager::Init();
    Damageable::SetTeamDamageScale(1.0f);
    Reactions::rumbles = Reactions::flashes = 0;
    // A hook lambda without captures cannot reach the fixture, so the results go to the statics of
    // Reactions.
    GameHooks::rumble = [](int, const float (&values)[6]) {
      ++Reactions::rumbles;
      Reactions::rumble0 = values[0];
    };
    GameHooks::joystickIndex = [](int player) { return player; };
    GameHooks::hitFlash = [](int, float, float, int alpha) {
      ++Reactions::flashes;
      Reactions::alpha = alpha;
    };
    // With a maximum of 100, health points read directly as percentages in the effect tests. The
    // two different sound names let a test tell from the playing id whether a hurt or a death was
    // sounded.
    definition.SetProperty(GameObjectClass::kMaxHealth, "100");
    definition.SetProperty(GameObjectClass::kHurtSound, "ouch");
    definition.SetProperty(GameObjectClass::kDeathSound, "argh");
  }
  void TearDown() override {
    // Tests replace hooks and leave them set, for example the client-world ones, so they have to
    // be put back before the next test runs.
    GameHooks::Reset();
    Damageable::SetTeamDamageScale(1.0f);
    TeamManager::Init();
    EntityClass::UnlinkAll();
  }
  TestObjectClass definition;
};

// Damage meets the shield first, at the shield scale, and the remainder reaches health at the
// category scale. The team rules come on top: they scale a team-mate's hit or cancel it
// altogether. Each row uses a fresh object and attacker, so no health or statistics carry over.
TEST_F(Damage, HitsTakeShieldThenHealthByTeamRules) {
  struct Case {
    const char* name;
    float health;
    float shield;         // shield active when above 0
    float damage;
    // Shield points spent per point of damage: a shield of 4 at scale 2 absorbs 2 of the 10
    // points.
    float shieldScale;    // scale[7]
    float categoryScale;  // scale[0]: the object's category
    int ownerTeam;        // the object is on team 1
    bool botOwner;        // owner character is a bot (else a human player)
    bool humanDriven;     // the object has a human driver
    // Matters for owners on the object's own team; the rows with owner team 2 leave it at 1.
    float teamScale;
    float healthAfter;
    float shieldAfter;
    // False in the rows where the team rules cancel the hit, but true for a hit that the shield
    // absorbed completely.
    bool ownerRecorded;
  };
  // In the first row the shield absorbs 4 / 2 = 2, so 8 points reach health and 92 remain. The
  // second row halves those 8 to 4 and leaves 96, which shows that the category scale does not
  // touch the shield's share. A shield of 20 at scale 2 covers exactly 10 points. For team-mates
  // 10 * 0.5 = 5 leaves 95, while a bot's hit on a human takes nothing even at team scale 1.
  const Case cases[] = {
      {"shield 4 at scale 2 against 10 leaves 8 for health", 100, 4, 10, 2, 1, 2, false, false, 1,
       92, 0, true},
      {"health damage uses the object's category scale", 100, 4, 10, 2, 0.5f, 2, false, false, 1,
       96, 0, true},
      {"an exact shield absorbs all", 100, 20, 10, 2, 1, 2, false, false, 1, 100, 0, true},
      {"no shield: all to health", 100, 0, 10, 2, 1, 2, false, false, 1, 90, 0, true},
      {"a bot's hit on a human team-mate takes nothing", 100, 0, 10, 1, 1, 1, true, true, 1, 100,
       0, false},
      {"a human's hit on a team-mate is scaled", 100, 0, 10, 1, 1, 1, false, true, 0.5f, 95, 0,
       true},
      {"a bot's hit on a bot team-mate is scaled", 100, 0, 10, 1, 1, 1, true, false, 0.5f, 95, 0,
       true},
      {"at team scale 0 a same-team hit takes nothing", 100, 0, 10, 1, 1, 1, false, false, 0, 100,
       0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Damageable::SetTeamDamageScale(c.teamScale);
    TestGameObject object(&definition);
    object.SetTeam(1);
    object.SetCurHealth(c.health, false, nullptr);
    object.SetCurShield(c.shield);
    object.SetShieldActive(c.shield > 0.0f);
    if (c.humanDriven) object.AddDriver(0);
    Character attacker;
    const StatsSlots stats{&attacker};
    // An index of -1 marks the attacker as a bot; a real player index makes him human.
    attacker.SetPlayerIndex(c.botOwner ? -1 : 1);
    DamageDesc desc;
    desc.owner.character = &attacker;
    desc.owner.team = c.ownerTeam;
    desc.damage = c.damage;
    desc.scale[DamageDesc::kShield] = c.shieldScale;
    desc.scale[DamageDesc::kPerson] = c.categoryScale;
    // The result says whether the object lives on, not whether the hit took anything: cancelled
    // hits return true as well, and only a killing hit, tested further down, returns false.
    EXPECT_TRUE(object.ApplyDamage(desc, Damageable::kDamageAll));
    EXPECT_FLOAT_EQ(object.GetCurHealth(), c.healthAfter);
    EXPECT_FLOAT_EQ(object.GetCurShield(), c.shieldAfter);
    EXPECT_EQ(object.GetLastDamageOwner().character == &attacker, c.ownerRecorded);
    EXPECT_EQ(stats[0].GetHits(-1), 1);  // the statistics count every hit
  }
}

// Owner team 9 is not one of the manager's teams. The hit is neither refused nor scaled as a
// team-mate's: the full 10 points come off 100, and a warning is logged.
TEST_F(Damage, AnOwnersTeamOutsideTheTableCountsAsNeutral) {
  TestGameObject object(&definition);
  object.SetTeam(1);
  TeamManager::GetTeam(1)->SetAffiliation(2, -1);
  Character attacker;
  DamageDesc desc;
  desc.owner.character = &attacker;
  desc.owner.team = 9;
  desc.damage = 10.0f;
  LogCapture log;
  object.ApplyDamage(desc, Damageable::kDamageAll);
  EXPECT_FLOAT_EQ(object.GetCurHealth(), 90.0f);
  EXPECT_TRUE(log.Contains("not a team"));
}

// What spares an object: the match being over, the invincibility cheat for human players,
// and in a network session a human player just spawned who has not fired yet (his first shot
// ends his protection).
TEST_F(Damage, GuardsThatSpareAnObject) {
  struct Case {
    const char* name;
    bool gameOver;
    bool invincible;
    bool inNetGame;
    // With the network time at 100 and a protection of 5 seconds, a spawn at 98 is covered until
    // 103. A spawn at 95 reaches the limit exactly at 100 and is no longer covered.
    int spawnedAgo;  // seconds before the hit
    bool humanDriven;
    float healthAfter;
    bool fired = false;  // the human has fired since he spawned
  };
  const Case cases[] = {
      {"an ordinary hit", false, false, false, 0, true, 90},
      {"the match is over", true, false, false, 0, false, 100},
      {"invincible human", false, true, false, 0, true, 100},
      {"the cheat spares only humans", false, true, false, 0, false, 90},
      {"just spawned in a session", false, false, true, 2, true, 100},
      {"spawned long enough ago", false, false, true, 5, true, 90},
      {"just spawned but has fired", false, false, true, 2, true, 90, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Static so that the hook lambdas, which have no captures, can read the row being tested; it
    // is overwritten for each row.
    static Case current;
    current = c;
    GameHooks::isGameOver = [] { return current.gameOver; };
    GameHooks::isInvincible = [] { return current.invincible; };
    GameHooks::inNetGame = [] { return current.inNetGame; };
    GameHooks::netTime = [] { return 100.0f; };
    GameHooks::spawnInvincibility = [] { return 5; };
    TestGameObject object(&definition);
    Character pilot;
    pilot.SetPlayerIndex(0);
    pilot.SetSpawnTime(100 - c.spawnedAgo);
    if (c.humanDriven) {
      TestPosition& driver = object.AddDriver(0);
      driver.SetCharacter(&pilot);
      driver.fired = c.fired;
    }
    DamageDesc desc;
    desc.owner.team = 2;
    desc.damage = 10.0f;
    object.ApplyDamage(desc, Damageable::kDamageAll);
    EXPECT_FLOAT_EQ(object.GetCurHealth(), c.healthAfter);
    // Instant death passes the end of the match and the spawn protection, both of which stop
    // ApplyDamage. In these rows only the invincibility cheat on a human-driven object holds it
    // off.
    object.InstantDeath(DamageOwner{}, true);
    EXPECT_EQ(object.IsAlive(), c.invincible && c.humanDriven) << "instant death";
  }
}

// Part 0 has a multiplier of 1 and part 1 a multiplier of 2, so two equal hits of 10 bring the
// health from 100 to 90 and then to 70.
TEST_F(Damage, AHitOnABodyPartTakesItsMultiplier) {
  TestGameObject object(&definition);
  DamageDesc desc;
  desc.owner.team = 2;
  desc.damage = 10.0f;
  const VekVector3 direction(1.0f, -1.0f, 0.0f);
  const VekVector3 point(0.0f, 1.0f, 0.0f);
  EXPECT_TRUE(object.ApplyDamage(desc, direction, point, 0, Damageable::kDamageAll));
  EXPECT_FLOAT_EQ(object.GetCurHealth(), 90.0f);
  EXPECT_TRUE(object.ApplyDamage(desc, direction, point, 1, Damageable::kDamageAll));
  EXPECT_FLOAT_EQ(object.GetCurHealth(), 70.0f);
}

// The limit is taken from the health after the hit. A hit of 2 on 102 leaves 100, whose 2 percent
// is exactly 2, so the hit is not above it. A hit of 3 leaves 99 with a limit of 1.98 and counts
// as heavy.
TEST_F(Damage, OnlyHitsAboveTwoPercentOfWhatIsLeftAreHeavy) {
  struct Case {
    float damage;  // against 102 health
    bool heavy;
  };
  const Case cases[] = {{2.0f, false}, {3.0f, true}};
  for (const Case& c : cases) {
    definition.SetProperty(GameObjectClass::kMaxHealth, "102");
    TestGameObject object(&definition);
    object.AddDriver(0);
    // SetUp clears the counters once per test, so each case has to start them from 0 itself.
    Reactions::rumbles = Reactions::flashes = 0;
    DamageDesc desc;
    desc.owner.team = 2;
    desc.damage = c.damage;
    object.ApplyDamage(desc, Damageable::kDamageHealth);
    EXPECT_EQ(Reactions::rumbles, c.heavy ? 1 : 0) << c.damage;
    EXPECT_EQ(Reactions::flashes, c.heavy ? 1 : 0) << c.damage;
    // A light hit leaves the voice silent, which reads as a playing id of 0.
    EXPECT_EQ(object.GetVoice().GetPlayingID(), c.heavy ? VekHash("ouch").Get() : 0u) << c.damage;
  }
  // Only the heavy case reached the hooks, so both values below stem from it. The rumble strength
  // is the damage over the health before the hit.
  EXPECT_FLOAT_EQ(Reactions::rumble0, 3.0f / 102.0f);
  // The flash grows with the damage measured against a fifth of the remaining health: 3 / 19.8 is
  // about 0.15, 96 times that is about 14.5, and 32 plus 14.5 is cut to 46.
  EXPECT_EQ(Reactions::alpha, static_cast<int>(32.0f + 96.0f * (3.0f / (0.2f * 99.0f))));
}

TEST_F(Damage, KillingHitPlaysTheDeathSoundAndIndestructibleObjectsKeepHealth) {
  TestGameObject object(&definition);
  DamageDesc desc;
  desc.owner.team = 2;
  desc.damage = 150.0f;
  // The hit is heavy as well as deadly, yet the voice ends up with the death sound and not the
  // hurt sound.
  EXPECT_FALSE(object.ApplyDamage(desc, Damageable::kDamageAll));
  EXPECT_FLOAT_EQ(object.GetCurHealth(), -50.0f);  // the host lets health go below 0
  EXPECT_EQ(object.GetVoice().GetPlayingID(), VekHash("argh").Get());

  // An object of the default class is indestructible. The same hit of 150 empties its shield but
  // leaves the health at its special value, and the call reports that the object survives.
  TestGameObject rock(&TestGameObject::DefaultClass());
  rock.SetCurShield(10.0f);
  rock.SetShieldActive(true);
  Character attacker;
  const StatsSlots stats{&attacker};
  desc.owner.character = &attacker;
  EXPECT_TRUE(rock.ApplyDamage(desc, Damageable::kDamageAll));
  EXPECT_EQ(rock.GetCurShield(), 0.0f);  // the shield still goes
  EXPECT_EQ(rock.GetCurHealth(), Damageable::kIndestructible);
  EXPECT_EQ(stats[0].GetHits(-1), 0);  // no statistics for indestructible objects
}

// The first call sets the health to 0, records the killer and plays the death sound. The second
// finds a dead object and does no more than run the health callback again.
TEST_F(Damage, InstantDeathOnADeadObjectRunsTheCallbackWithoutADeathSound) {
  TestGameObject object(&definition);
  DamageOwner killer;
  killer.team = 2;
  object.InstantDeath(killer, false);
  EXPECT_FALSE(object.IsAlive());
  EXPECT_EQ(object.GetCurHealth(), 0.0f);
  EXPECT_EQ(object.GetLastDamageOwner().team, 2);
  EXPECT_EQ(object.GetVoice().GetPlayingID(), VekHash("argh").Get());
  EXPECT_EQ(object.healthChanges, 1);
  // Passing false sets the health without running the callback, so the count is still 1 when the
  // next InstantDeath raises it to 2.
  object.SetCurHealth(0.0f, false, nullptr);
  // The sound of the first death has to be stopped first, or the check below could not tell it
  // from one started by the second call. GetVoice returns a const reference, hence the cast.
  const_cast<GameSoundControllable&>(object.GetVoice()).Stop();
  killer.team = 3;
  object.InstantDeath(killer, false);
  EXPECT_EQ(object.healthChanges, 2);
  EXPECT_FALSE(object.GetVoice().IsPlaying());
  EXPECT_EQ(object.GetLastDamageOwner().team, 2);  // a dead object keeps its killer
}

// In a client world health is held at 0.0001 or more, so the object stays alive there. Hits and
// instant death leave the health as it was, while SetCurHealth and UpdateStatus still move it
// above that floor.
TEST_F(Damage, AClientWorldChangesNothingAndKeepsHealthAboveZero) {
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  TestGameObject object(&definition);
  object.SetCurHealth(0.0f, true, nullptr);
  EXPECT_FLOAT_EQ(object.GetCurHealth(), 0.0001f);
  EXPECT_TRUE(object.IsAlive());
  object.SetCurHealth(50.0f, false, nullptr);
  DamageDesc desc;
  desc.owner.team = 2;
  desc.damage = 10.0f;
  object.AddDriver(0);
  object.ApplyDamage(desc, Damageable::kDamageAll);
  EXPECT_EQ(object.GetCurHealth(), 50.0f);
  EXPECT_EQ(Reactions::rumbles, 1);  // the reactions still show
  // One second at this rate would take 50 down to -950; the floor stops it at 0.0001.
  object.SetAddHealth(-1000.0f);
  object.UpdateStatus(1.0f);
  EXPECT_FLOAT_EQ(object.GetCurHealth(), 0.0001f);
  object.InstantDeath(DamageOwner{}, false);
  EXPECT_TRUE(object.IsAlive());
}

// A band includes its upper end and excludes its lower end. The exception is an effect that is
// already on with a lower end of 0: it stays on at fraction 0 and so outlasts death, but it does
// not start on an object that is already dead.
TEST_F(Damage, EffectBands) {
  struct Case {
    bool on;
    float fraction;
    float upper;
    float lower;
    bool result;
  };
  // The rows sit close to the ends: with a lower end of 0.2 an effect is on at 0.2001 and off at
  // 0.2, and with an upper end of 0.5 it is on at 0.5 and off at 0.50011.
  const Case cases[] = {
      {false, 0.6f, 0.5f, 0.0f, false},     {false, 0.5f, 0.5f, 0.0f, true},
      {false, 0.0f, 0.5f, 0.0f, false},     {true, 0.0f, 0.5f, 0.0f, true},  // on after death
      {true, 0.2001f, 1.0f, 0.2f, true},    {true, 0.2f, 1.0f, 0.2f, false},
      {false, 0.2f, 1.0f, 0.2f, false},     {true, 0.50011f, 0.5f, 0.0f, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Damageable::EffectBandOn(c.on, c.fraction, c.upper, c.lower), c.result)
        << c.on << " " << c.fraction << " " << c.upper << " " << c.lower;
  }
  // Effect 0 from half health down, on after death; effect 1 from full down to a fifth, with a
  // sound on a bone.
  definition.SetProperty(GameObjectClass::kDamageStartPercent, "50");
  definition.SetProperty(GameObjectClass::kDamageEffect, "smoke");
  // The second start percent begins the settings of effect 1, so the order of these calls matters:
  // the stop percent, bone and sound below belong to that effect and not to effect 0.
  definition.SetProperty(GameObjectClass::kDamageStartPercent, "100");
  definition.SetProperty(GameObjectClass::kDamageEffect, "sparks");
  definition.SetProperty(GameObjectClass::kDamageStopPercent, "20");
  definition.SetProperty(GameObjectClass::kDamageAttachPoint, "bone_hull");
  definition.SetProperty(GameObjectClass::kDamageEffectSound, "crackle");
  TestGameObject object(&definition);
  object.SetCurHealth(60.0f, true, nullptr);
  EXPECT_FALSE(object.IsDamageEffectOn(0));
  EXPECT_TRUE(object.IsDamageEffectOn(1));
  object.SetCurHealth(50.0f, true, nullptr);
  EXPECT_TRUE(object.IsDamageEffectOn(0));
  object.SetCurHealth(20.0f, true, nullptr);
  EXPECT_FALSE(object.IsDamageEffectOn(1));
  object.InstantDeath(DamageOwner{}, false);
  EXPECT_TRUE(object.IsDamageEffectOn(0));
  EXPECT_FALSE(object.IsDamageEffectOn(1));
}

// Inside its band the object carries a live instance of the band's effect, following it; once
// the health leaves the band the instance's particles play out and it ends.
TEST_F(Damage, DamageEffectInstancesLastWhileInTheirBand) {
  // The object finds its effect by name, so this name has to match the one set as the effect
  // property below.
  SustainedParticles smoke("band_smoke");
  definition.SetProperty(GameObjectClass::kDamageStartPercent, "50");
  definition.SetProperty(GameObjectClass::kDamageEffect, "band_smoke");
  definition.SetProperty(GameObjectClass::kDamageStopPercent, "20");
  // Later counts are compared with this one, so instances alive before the test do not disturb it.
  const int before = ParticleEmitterObject::LiveCount();
  {
    // The scope destroys the object before the effect is unfiled and the emitters are cleaned up.
    TestGameObject object(&definition);
    const auto frames = [](int n) {
      for (int i = 0; i < n; ++i) Thread::UpdateAll(0.1f, true, false);
    };
    object.SetCurHealth(60.0f, true, nullptr);
    EXPECT_EQ(ParticleEmitterObject::LiveCount(), before);
    object.SetCurHealth(40.0f, true, nullptr);
    EXPECT_EQ(ParticleEmitterObject::LiveCount(), before + 1);
    frames(5);
    object.SetCurHealth(30.0f, true, nullptr);
    EXPECT_EQ(ParticleEmitterObject::LiveCount(), before + 1);
    object.SetCurHealth(10.0f, true, nullptr);
    EXPECT_EQ(ParticleEmitterObject::LiveCount(), before + 1);  // playing out
    // Leaving the band does not remove the instance at once: it stays in the count until its
    // particles have run out, for which six steps are enough.
    frames(6);
    EXPECT_EQ(ParticleEmitterObject::LiveCount(), before);
  }
  smoke.Unfile();
  ParticleEmitter::Cleanup();
}

// A hit on a critical body part (multiplier above 1) places the critical-hit effect once where
// it lands; a plain hit places none.
TEST_F(Damage, ACriticalHitShowsItsEffectWhereItLands) {
  // The critical-hit effect is looked up under a fixed name, so the test files particles of its
  // own under that name.
  SustainedParticles critical(Damageable::kCriticalHitEffect);
  TestGameObject object(&definition);
  DamageDesc desc;
  desc.owner.team = 2;
  desc.damage = 10.0f;
  const VekVector3 direction(1.0f, 0.0f, 0.0f);
  const VekVector3 point(3.0f, 1.0f, -2.0f);
  const int before = ParticleEmitterObject::LiveCount();
  object.ApplyDamage(desc, direction, point, 0, Damageable::kDamageAll);
  EXPECT_EQ(ParticleEmitterObject::LiveCount(), before);
  object.ApplyDamage(desc, direction, point, 1, Damageable::kDamageAll);
  EXPECT_EQ(ParticleEmitterObject::LiveCount(), before + 1);
  for (int i = 0; i < 40; ++i) Thread::UpdateAll(0.1f, true, false);  // a placed effect plays out
  critical.Unfile();
  ParticleEmitter::Cleanup();
}

// A band's effect named for a bone follows that bone of the object's pose, offset in the
// bone's frame; without the bone it sits on the object's origin.
TEST_F(Damage, ADamageEffectOnABoneFollowsTheBone) {
  // Gives the object a pose whose bones the test can place; the object reaches it through its
  // collision pointer.
  class PosedBody : public TestSphereBody {
   public:
    using TestSphereBody::TestSphereBody;
    const VuvPose* GetPose() const override { return &pose; }
    VuvPose pose;
  };
  SustainedParticles sparks("bone_sparks");
  definition.SetProperty(GameObjectClass::kDamageStartPercent, "100");
  definition.SetProperty(GameObjectClass::kDamageEffect, "bone_sparks");
  definition.SetProperty(GameObjectClass::kDamageAttachPoint, "bone_engine");
  definition.SetProperty(GameObjectClass::kDamageAttachOffset, "0 1 0");
  // Effect 1 has the same settings as effect 0 but names a bone that the pose below does not have.
  definition.SetProperty(GameObjectClass::kDamageStartPercent, "100");
  definition.SetProperty(GameObjectClass::kDamageEffect, "bone_sparks");
  definition.SetProperty(GameObjectClass::kDamageAttachPoint, "bone_missing");
  definition.SetProperty(GameObjectClass::kDamageAttachOffset, "0 1 0");
  {
    TestGameObject object(&definition);
    object.matrix.SetTranslation(VekVector3(10.0f, 0.0f, 0.0f));
    PosedBody body(&object, VekVector3(10.0f, 0.0f, 0.0f), 1.0f);
    VekMatrix bone = gMatrixIdentity;
    bone.SetTranslation(VekVector3(0.0f, 0.0f, 2.0f));
    // The pose refers to this matrix instead of copying it: moving the local matrix later moves
    // the joint. The matrix therefore has to live as long as the pose is read.
    ASSERT_TRUE(body.pose.SetJointMatrix(VekTEMPHash("bone_engine"), &bone));
    object.collision = &body;
    object.SetCurHealth(90.0f, true, nullptr);
    const SKEffectObject* onBone = object.GetDamageEffect(0);
    const SKEffectObject* onOrigin = object.GetDamageEffect(1);
    ASSERT_NE(onBone, nullptr);
    ASSERT_NE(onOrigin, nullptr);
    // The object's place, the bone and the offset add up: (10, 0, 0) + (0, 0, 2) + (0, 1, 0) =
    // (10, 1, 2). Without the bone its part drops out, but the offset still applies.
    EXPECT_EQ(onBone->GetWorldMatrix().GetTranslation(), VekVector3(10.0f, 1.0f, 2.0f));
    EXPECT_EQ(onOrigin->GetWorldMatrix().GetTranslation(), VekVector3(10.0f, 1.0f, 0.0f));
    // The bone's effect sounds where it is, and its sound follows it at the next change.
    EXPECT_EQ(object.GetDamageEffectSound(0).GetPosition(), VekVector3(10.0f, 1.0f, 2.0f));
    bone.SetTranslation(VekVector3(0.0f, 0.0f, 4.0f));
    // The effect picks up the moved bone on a thread step, without any change of health.
    Thread::UpdateAll(0.1f, true, false);
    EXPECT_EQ(onBone->GetWorldMatrix().GetTranslation(), VekVector3(10.0f, 1.0f, 4.0f));
    object.SetCurHealth(85.0f, true, nullptr);
    EXPECT_EQ(object.GetDamageEffectSound(0).GetPosition(), VekVector3(10.0f, 1.0f, 4.0f));
    object.SetCurHealth(0.0f, true, nullptr);
    // The body and the bone matrix are declared after the object and so are destroyed before it.
    // Clearing the pointer keeps the object from reaching a body that is gone.
    object.collision = nullptr;
    for (int i = 0; i < 6; ++i) Thread::UpdateAll(0.1f, true, false);
  }
  sparks.Unfile();
  ParticleEmitter::Cleanup();
}

// A band's sound plays with its effect on a bone: not for an effect on the object's origin,
// and not when the effect could not be built.
TEST_F(Damage, ABandsSoundPlaysOnlyWithItsEffectOnABone) {
  static int plays = 0;
  // The initializer of a static runs once per process, so a repeated run of this test needs the
  // explicit reset.
  plays = 0;
  GameSoundControllable::sPlayObserver = [](const GameSoundControllable&) { ++plays; };
  SustainedParticles sparks("sound_sparks");
  struct Case {
    const char* effect;
    const char* bone;
    int plays;
  };
  const Case cases[] = {{"sound_sparks", "bone_engine", 1},
                        {"sound_sparks", nullptr, 0},
                        {"no_such_effect", "bone_engine", 0}};
  for (const Case& c : cases) {
    // The first two cases share an effect name; mixing in 1 or 2 gives their classes different
    // type ids.
    TestObjectClass kind(VekHash(c.effect).Get() ^ (c.bone ? 1u : 2u));
    kind.SetProperty(GameObjectClass::kMaxHealth, "100");
    kind.SetProperty(GameObjectClass::kDamageStartPercent, "100");
    kind.SetProperty(GameObjectClass::kDamageEffect, c.effect);
    if (c.bone) kind.SetProperty(GameObjectClass::kDamageAttachPoint, c.bone);
    kind.SetProperty(GameObjectClass::kDamageEffectSound, "sparks_crackle");
    // Cleared before the object exists, so that a sound started during its construction would be
    // counted too.
    plays = 0;
    {
      TestGameObject object(&kind);
      object.SetCurHealth(90.0f, true, nullptr);
      EXPECT_EQ(plays, c.plays) << c.effect << " " << (c.bone ? c.bone : "origin");
      object.SetCurHealth(0.0f, true, nullptr);
    }
    for (int i = 0; i < 6; ++i) Thread::UpdateAll(0.1f, true, false);
  }
  // The observer is a static of the sound class and would go on counting during later tests.
  GameSoundControllable::sPlayObserver = nullptr;
  sparks.Unfile();
  ParticleEmitter::Cleanup();
}

// An effect instance that ends by itself while the health stays inside its band is made again
// at the next change of health inside the band.
TEST_F(Damage, ABandsEffectThatEndedIsMadeAgainInsideTheBand) {
  SustainedParticles puff("band_puff");
  puff.definition.maxParticles = RandomRange::Fixed(1.0f);  // one particle, then the end
  // The band starts at 95, so 90, 80 and 70 all lie inside it. A new instance therefore cannot
  // come from entering the band again.
  definition.SetProperty(GameObjectClass::kDamageStartPercent, "95");
  definition.SetProperty(GameObjectClass::kDamageEffect, "band_puff");
  const int before = ParticleEmitterObject::LiveCount();
  {
    TestGameObject object(&definition);
    object.SetCurHealth(90.0f, true, nullptr);
    EXPECT_EQ(ParticleEmitterObject::LiveCount(), before + 1);
    for (int i = 0; i < 10; ++i) Thread::UpdateAll(0.1f, true, false);
    EXPECT_EQ(ParticleEmitterObject::LiveCount(), before);  // it ended by itself
    object.SetCurHealth(80.0f, true, nullptr);
    EXPECT_EQ(ParticleEmitterObject::LiveCount(), before + 1);
    EXPECT_NE(object.GetDamageEffect(0), nullptr);
    object.SetCurHealth(70.0f, true, nullptr);
    EXPECT_EQ(ParticleEmitterObject::LiveCount(), before + 1);  // the live one goes on
  }
  for (int i = 0; i < 10; ++i) Thread::UpdateAll(0.1f, true, false);
  puff.Unfile();
  ParticleEmitter::Cleanup();
}

TEST_F(Damage, UpdateStatusRegeneratesAndCountsDown) {
  definition.SetProperty(GameObjectClass::kMaxShield, "10");
  TestGameObject object(&definition);
  object.SetCurHealth(50.0f, false, nullptr);
  object.SetAddHealth(10.0f);
  object.SetCurShield(9.0f);
  object.SetAddShield(4.0f);
  object.SetDisableTime(0.3f);
  // Half a second adds 10 * 0.5 = 5 to the health. The shield would reach 9 + 4 * 0.5 = 11 but
  // stops at its maximum of 10, and the disable time of 0.3 stops at 0 instead of going negative.
  object.UpdateStatus(0.5f);
  EXPECT_FLOAT_EQ(object.GetCurHealth(), 55.0f);
  EXPECT_FLOAT_EQ(object.GetCurShield(), 10.0f);
  EXPECT_EQ(object.GetDisableTime(), 0.0f);
  EXPECT_EQ(object.healthChanges, 1);
  object.SetAddHealth(1000.0f);
  object.SetAddShield(-100.0f);
  // Both ends are clamped: 55 + 1000 stops at the maximum of 100, and 10 - 100 stops at 0 for the
  // shield.
  object.UpdateStatus(1.0f);
  EXPECT_EQ(object.GetCurHealth(), 100.0f);
  EXPECT_EQ(object.GetCurShield(), 0.0f);
  object.UpdateStatus(1.0f);  // no change: no callback
  EXPECT_EQ(object.healthChanges, 2);
  // The rate may be negative, and an update can kill: 200 points in one second are more than the
  // 100 that are left.
  object.SetAddHealth(-200.0f);
  object.UpdateStatus(1.0f);
  EXPECT_FALSE(object.IsAlive());
}

// Off the network a profile's percentage decides, so 50 gives 0.5. On the network, or with no
// profile, the session's yes or no becomes 1 or 0.
TEST_F(Damage, StaticInitTakesTheProfileOffTheNetworkAndTheSessionOnIt) {
  struct Case {
    int profile;  // -1: no profile
    bool network;
    bool session;
    float scale;
  };
  const Case cases[] = {{50, false, false, 0.5f},
                        {50, true, true, 1.0f},
                        {50, true, false, 0.0f},
                        {-1, false, true, 1.0f},
                        {-1, false, false, 0.0f}};
  for (const Case& c : cases) {
    static Case current;
    current = c;
    GameHooks::profileTeamDamage = [] { return current.profile; };
    GameHooks::isNetworkPlay = [] { return current.network; };
    GameHooks::sessionTeamDamage = [] { return current.session; };
    Damageable::StaticInit();
    EXPECT_FLOAT_EQ(Damageable::GetTeamDamageScale(), c.scale) << c.profile << c.network;
  }
}

}  // namespace
