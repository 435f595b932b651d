/*
 * Exercises melee weapons from definition keys to strikes, deflections, sounds and drawing. The
 * fixture derives a saber from a root definition and registers recording effects in place of the
 * two sparks, so a test can count what a swing gave off. Tests set keys on a definition, arm a
 * unit with it, then drive the weapon by writing the position's trigger and calling Update with a
 * fixed step. Results are read from the targets' health, the recorders, the sound observer and the
 * particle renderer's caches. Recorders, observer and caches are shared global state, so they are
 * emptied or unhooked before the next test.
 */
#include "weapon/WeaponMelee.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "core/VekHash.h"
#include "core/VuvColor.h"
#include "render/VuvParticleRenderer.h"
#include "sound/GameSound.h"
#include "effects/SKEffectClass.h"
#include "support/RecordingEffect.h"
#include "support/LogCapture.h"
#include "weapon/OrdnanceBullet.h"
#include "weapon/OrdnanceClass.h"
#include "tests/weapon/PowerupWorld.h"

namespace {

enum : uint32_t {
  kAttack = 0x7C9C8AE0, kCanDeflect = 0xB0D14CE0, kMeleeDamage = 0x59E94C40, kHitSound = 0xC5BDD741,
  kDeflectSound = 0xC20DFE6F,
};

// A game object that turns blows aside with the blade it holds, as a soldier does.
class BladeHolder : public TestGameObject {
 public:
  // With no blade held up the blow goes through. Otherwise the weapon itself decides, so its
  // definition's deflect flag, spark and sound take part.
  bool Deflect(const VekVector3& direction, const VekVector3& position) override {
    return blade != nullptr && blade->Deflect(direction, position);
  }
  // Not owned. Tests set it to null to lower the guard, while the weapon stays armed in the
  // holder's position.
  Weapon* blade = nullptr;
};

class Blades : public PowerupWorld {
 protected:
  void SetUp() override {
    PowerupWorld::SetUp();
    root = new WeaponMeleeClass(VekHash("melee").Get());
    saber = static_cast<WeaponMeleeClass*>(root->Derive(VekHash("saber").Get()));
    // The registry gets pointers to fixture members, so TearDown must remove both before the
    // fixture is destroyed.
    SKEffect::s_EffectClasses.Add(WeaponMelee::kHitSpark, &hitSpark);
    SKEffect::s_EffectClasses.Add(WeaponMelee::kDeflectSpark, &deflectSpark);
  }
  void TearDown() override {
    SKEffect::s_EffectClasses.Remove(WeaponMelee::kHitSpark);
    SKEffect::s_EffectClasses.Remove(WeaponMelee::kDeflectSpark);
    // The observer writes through a pointer to a vector local to one test. Left in place, it would
    // write to a dead vector when a later test plays a sound.
    GameSound::sPlayObserver = nullptr;
    // Cleared by hand because fixture members are destroyed only after TearDown, when the world
    // the holders stand in has already been taken down.
    holders.clear();
    PowerupWorld::TearDown();
    OrdnanceClass::UnlinkAll();
  }
  Weapon* Arm(Unit& u) {
    Weapon* w = u.position().Arm(*saber, 1);
    w->Select();
    return w;
  }
  // One press, then holding through an attack's worth of updates, then release.
  static void Swing(Unit& u, Weapon* w, float dt = 0.1f, int updates = 15) {
    // Trigger 1 is the press and 2 the hold. The default 15 updates of 0.1 s make 1.5 s, enough
    // for a 1.0 s attack to run out while the trigger is still held. The closing update with
    // trigger 0 lets the next call count as a new press.
    for (int i = 0; i < updates; ++i) {
      u.position().trigger = int8_t(i == 0 ? 1 : 2);
      w->Update(dt);
    }
    u.position().trigger = 0;
    w->Update(dt);
  }
  // A holder of a blade of the definition at a point, with a soft body.
  BladeHolder& Holder(const VekVector3& at, WeaponMeleeClass& blade) {
    // Each holder is allocated on its own, so the returned reference and the position's pointer to
    // its object stay valid when the vector grows.
    holders.push_back(std::make_unique<Held>());
    Held& h = *holders.back();
    h.object.SetMaxHealth(3000.0f);
    h.object.SetCurHealth(3000.0f, false, nullptr);
    h.object.matrix.SetTranslation(at);
    // The sphere has radius 0.5, so a holder at z 1.5 presents its near surface to the origin at z
    // 1.0.
    h.object.collision = Make(kCollisionSoft, collision_world_test::Sphere(0.5f), at, 0.5f, &h.object);
    EXPECT_TRUE(CollisionManager::AddSoftBody(h.object.collision));
    // The blade is armed but not selected; Deflect is reached directly through the holder.
    h.object.blade = h.position.Arm(blade, 1);
    return h.object;
  }

  // The object is declared before the position, which takes its address. It is therefore built
  // first and destroyed last, after the position that points to it.
  struct Held {
    Held() : position(&object, -1) {}
    BladeHolder object;
    ArmedPosition position;
  };
  WeaponMeleeClass* root = nullptr;
  WeaponMeleeClass* saber = nullptr;
  RecordingEffectClass hitSpark, deflectSpark;
  std::vector<std::unique_ptr<Held>> holders;
};

TEST_F(Blades, AttackKeys) {
  struct Case {
    const char* value;
    float duration, hit;
    uint32_t sound;
  };
  // The value may leave out the hit time or the sound. Without a hit time the strike falls at half
  // the duration: 1.2 gives 0.6 and 0.8 gives 0.4. A second word that is not a number is taken as
  // the sound.
  const Case cases[] = {
      {"1.2 0.4 swing_a", 1.2f, 0.4f, VekHash("swing_a").Get()},
      {"1.2", 1.2f, 0.6f, 0},
      {"0.8 swing_c", 0.8f, 0.4f, VekHash("swing_c").Get()},
  };
  // The cases build on one another: each key appends an attack to the same definition, so case i
  // must land in slot i.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].value);
    saber->SetProperty(kAttack, cases[i].value);
    EXPECT_EQ(saber->attackCount, i + 1);
    EXPECT_FLOAT_EQ(saber->attackDuration[i], cases[i].duration);
    EXPECT_FLOAT_EQ(saber->attackHitTime[i], cases[i].hit);
    EXPECT_EQ(saber->swingSound[i].GetID(), cases[i].sound);
  }
  LogCapture log;
  // A fourth attack is logged and dropped, and the third keeps its 0.8 s instead of being
  // overwritten.
  saber->SetProperty(kAttack, "3.0 1.0 swing_d");
  EXPECT_TRUE(log.Contains("more than 3 attacks"));
  EXPECT_EQ(saber->attackCount, 3);
  EXPECT_FLOAT_EQ(saber->attackDuration[2], 0.8f);
  saber->SetProperty(kCanDeflect, "0");
  EXPECT_FALSE(saber->canDeflect);
  // Derived after the keys were set, so the copy starts with all three attacks.
  auto* copy = static_cast<WeaponMeleeClass*>(saber->Derive(VekHash("copy").Get()));
  EXPECT_EQ(copy->attackCount, 3);
  EXPECT_FLOAT_EQ(copy->attackHitTime[1], 0.6f);
}

// Three keys give attacks 1 to 3, two give 1 and 2; a press while attacking does nothing.
TEST_F(Blades, AttacksAreChosenAmongTheDefinedOnes) {
  for (int keys : {2, 3}) {
    SCOPED_TRACE(keys);
    auto* blade = static_cast<WeaponMeleeClass*>(root->Derive(VekHash("blade").Get()));
    for (int i = 0; i < keys; ++i) blade->SetProperty(kAttack, "0.3 0.1");
    Unit& u = MakeUnit(VekVector3(float(10 * keys), 0, 0));
    Weapon* w = u.position().Arm(*blade, 1);
    w->Select();
    std::set<int> seen;
    // If three attacks were equally likely, 120 presses would miss one of them with a chance of
    // about 2 in 10^21, so the random choice does not make the test flaky.
    for (int press = 0; press < 120; ++press) {
      u.position().trigger = 1;
      w->Update(0.05f);
      seen.insert(w->GetState());
      u.position().trigger = 2;
      // Eight held updates add 0.4 s, longer than the 0.3 s attack. The weapon must be idle again,
      // which also shows that holding does not start another attack.
      for (int i = 0; i < 8; ++i) w->Update(0.05f);
      EXPECT_EQ(w->GetState(), Weapon::kIdle);
    }
    std::set<int> want;
    // The state number during an attack is the attack's number, counted from 1.
    for (int s = 1; s <= keys; ++s) want.insert(s);
    EXPECT_EQ(seen, want);
  }
}

// The strike comes once, as the attack crosses its hit time, and takes 1000 from what the ray
// reaches; a holder whose blade deflects takes nothing, though the spark and sound still come.
TEST_F(Blades, StrikesAndDeflections) {
  saber->SetProperty(kAttack, "1.0 0.5");
  Unit& attacker = MakeUnit(VekVector3(0, 0, 0));
  Weapon* w = Arm(attacker);
  BladeHolder& target = Holder(VekVector3(0, 0, 1.5f), *root);  // the root blade deflects
  // Stands behind the attacker, who strikes along +Z, and so must keep its full health.
  BladeHolder& bystander = Holder(VekVector3(0, 0, -1.5f), *root);
  target.blade = nullptr;  // not holding it up
  Swing(attacker, w);
  EXPECT_EQ(static_cast<WeaponMelee*>(w)->GetStrikeCount(), 1);
  EXPECT_EQ(target.GetCurHealth(), 2000.0f);
  EXPECT_EQ(bystander.GetCurHealth(), 3000.0f);
  EXPECT_EQ(target.GetLastDamageOwner().weaponClass, saber);
  EXPECT_EQ(hitSpark.GetBuiltCount(), 1);
  EXPECT_EQ(hitSpark.GetBuilt(0)->GetMatrix().GetTranslation().z, 1.0f);  // the near surface

  // Raises the guard again with the root blade armed in Holder. Health stays at 2000, while the
  // hit spark count still goes from 1 to 2.
  target.blade = holders[0]->position.weapons[0];
  Swing(attacker, w);
  EXPECT_EQ(target.GetCurHealth(), 2000.0f);
  EXPECT_EQ(hitSpark.GetBuiltCount(), 2);
  EXPECT_EQ(deflectSpark.GetBuiltCount(), 1);

  // A blade that cannot deflect lets the blow through.
  auto* stick = static_cast<WeaponMeleeClass*>(root->Derive(VekHash("stick").Get()));
  stick->SetProperty(kCanDeflect, "0");
  target.blade = holders[0]->position.Arm(*stick, 1);
  Swing(attacker, w);
  EXPECT_EQ(target.GetCurHealth(), 1000.0f);
}

// The chosen attack's swing sound plays as it starts and the hit sound at each strike, both
// where the attacker stands; a blade that turns the blow aside sounds where its holder stands.
TEST_F(Blades, SwingsStrikesAndDeflectionsAreHeard) {
  using Heard = std::pair<uint32_t, VekVector3>;
  // The observer lambda captures nothing, so it reaches this test's vector through a static.
  static std::vector<Heard>* sHeard = nullptr;
  std::vector<Heard> heard;
  sHeard = &heard;
  GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3* at, const VekVector3*,
                                const Snd::VoiceVirtual*) {
    // Sounds with ID 0 are skipped. One played without a position is recorded at a point that
    // matches no expected place, so it fails the comparison.
    if (sound.GetID() != 0) sHeard->push_back({sound.GetID(), at ? *at : VekVector3(-99, -99, -99)});
  };
  saber->SetProperty(kAttack, "1.0 0.5 swing_a");
  saber->SetProperty(kHitSound, "blade_hit");
  auto* guard = static_cast<WeaponMeleeClass*>(root->Derive(VekHash("guard").Get()));
  guard->SetProperty(kDeflectSound, "blade_turn");
  Unit& attacker = MakeUnit(VekVector3(0, 0, 0));
  Weapon* w = Arm(attacker);
  BladeHolder& target = Holder(VekVector3(0, 0, 1.5f), *guard);
  Weapon* guardBlade = target.blade;
  const uint32_t swing = VekHash("swing_a").Get(), hit = VekHash("blade_hit").Get(),
                 turn = VekHash("blade_turn").Get();
  const VekVector3 attackerAt(0, 0, 0), holderAt(0, 0, 1.5f);
  struct Case {
    const char* what;
    bool guarded;
    std::vector<Heard> want;
  };
  const Case cases[] = {
      {"an open target", false, {{swing, attackerAt}, {hit, attackerAt}}},
      {"a guarded target", true, {{swing, attackerAt}, {hit, attackerAt}, {turn, holderAt}}},
  };
  // Order counts as well as content: swing, then hit, then the guard's sound.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    heard.clear();
    target.blade = c.guarded ? guardBlade : nullptr;
    Swing(attacker, w);
    ASSERT_EQ(heard.size(), c.want.size());
    for (size_t i = 0; i < heard.size(); ++i) {
      EXPECT_EQ(heard[i].first, c.want[i].first) << i;
      EXPECT_EQ(heard[i].second, c.want[i].second) << i;
    }
  }
}

TEST_F(Blades, AStrikeGathersAtMostTenObjects) {
  saber->SetProperty(kAttack, "1.0 0.5");
  Unit& attacker = MakeUnit(VekVector3(0, 0, 0));
  Weapon* w = Arm(attacker);
  std::vector<Unit*> crowd;
  // Four columns by three rows make 12 targets, two more than a strike may gather.
  for (float x : {-0.6f, -0.2f, 0.2f, 0.6f}) {
    for (float z : {0.8f, 1.3f, 1.8f}) crowd.push_back(&MakeUnit(VekVector3(x, 0, z), 2, 0, 0.2f));
  }
  for (Unit* u : crowd) {
    // 5000 is well above the 1000 a strike takes, so a struck unit survives and shows up as
    // reduced health.
    u->object().SetMaxHealth(5000.0f);
    u->object().SetCurHealth(5000.0f, false, nullptr);
  }
  Swing(attacker, w);
  int struck = 0;
  for (Unit* u : crowd) struck += u->health() < 5000.0f;
  EXPECT_EQ(struck, 10);
}

// A held blade turns a bullet back toward where it came from.
TEST_F(Blades, AHeldBladeDeflectsABullet) {
  auto* bullet = new OrdnanceBulletClass(VekHash("bullet").Get());
  bullet->SetProperty(kMeleeDamage, "10");
  BladeHolder& holder = Holder(VekVector3(0, 0, 10), *root);
  OrdnanceDesc shot;
  shot.position = VekVector3(0, 0, 0);
  shot.direction = VekVector3(0, 0, 1);
  shot.charge = 1.0f;
  shot.team = 2;
  ASSERT_NE(bullet->Build(shot), nullptr);
  std::vector<OrdnanceBullet*> flying;
  for (int turn = 0; turn < 3; ++turn) {
    flying.clear();
    const Thread::List& list = Thread::CurrentTurnList();
    for (const Thread::Node* n = list.GetFirstNode(); n != list.GetSentinel(); n = n->next) {
      if (auto* b = dynamic_cast<OrdnanceBullet*>(n->object)) flying.push_back(b);
    }
    // Bullets are gathered before they are updated, so deleting one does not disturb the walk over
    // the thread list. A false result from either call ends the bullet, and the collision check is
    // skipped once Update has failed.
    for (OrdnanceBullet* b : flying) {
      if (!b->Update(0.05f) || !b->CheckCollision()) delete b;
    }
  }
  EXPECT_EQ(holder.GetCurHealth(), 3000.0f);
  EXPECT_EQ(deflectSpark.GetBuiltCount(), 1);
  const Thread::List& list = Thread::CurrentTurnList();
  flying.clear();
  for (const Thread::Node* n = list.GetFirstNode(); n != list.GetSentinel(); n = n->next) {
    if (auto* b = dynamic_cast<OrdnanceBullet*>(n->object)) flying.push_back(b);
  }
  // Exactly one bullet is left, and its negative z velocity shows it heading back toward the
  // origin it was fired from.
  ASSERT_EQ(flying.size(), 1u);
  EXPECT_LT(flying[0]->GetVelocity().z, 0.0f);
  delete flying[0];
}

}  // namespace

// The blade draws as two beams from the fire point 1 m along (0.5 Z + 0.8 Y) of the hand: a
// white core of the definition's texture 0.08 wide, then an additive glow of alpha 100 and
// 1.5 to 2.5 times the width at each end. A definition without a blade texture draws none.
TEST_F(Blades, TheBladeDrawsACoreAndAGlowAlongTheHand) {
  Unit& u = MakeUnit(VekVector3(0.0f, 0.0f, 0.0f));
  Weapon* w = Arm(u);
  VuvParticleRenderer::RenderAll();  // no cache in use
  VekMatrix hand = gMatrixIdentity;
  hand.SetTranslation(VekVector3(1.0f, 2.0f, 3.0f));
  w->Render(hand, VuvColor(255, 255, 255, 255), 0, false);
  EXPECT_EQ(VuvParticleRenderer::GetCacheCount(), 0);

  // Set on the definition after the weapon was armed: the weapon looks the texture up when it
  // draws.
  saber->bladeTexture = VekHash("saber_blade").Get();
  w->Render(hand, VuvColor(255, 255, 255, 255), 0, false);
  ASSERT_EQ(VuvParticleRenderer::GetCacheCount(), 2);
  const VekVector3 base(1.0f, 2.0f, 3.0f);
  const VekVector3 tip = base + VekVector3(0.0f, 0.8f, 0.5f);
  const VuvParticleRenderer& core = *VuvParticleRenderer::GetCache(0);
  EXPECT_EQ(core.GetTexture(), VekHash("saber_blade").Get());
  EXPECT_EQ(core.GetBlendMode(), VuvBlendMode_Normal);
  ASSERT_EQ(core.GetRecordCount(), 2);
  // The beam runs from the tip back to the hand, so record 0 is the tip.
  EXPECT_EQ(core.GetRecord(0).kind, PARTICLE_BEAM_START);
  EXPECT_NEAR(Length(core.GetRecord(0).position - tip), 0.0f, 1e-5f);
  EXPECT_EQ(core.GetRecord(1).kind, PARTICLE_BEAM_END);
  EXPECT_NEAR(Length(core.GetRecord(1).position - base), 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(core.GetRecord(0).size, 0.08f);
  EXPECT_EQ(core.GetRecord(0).colour, VuvColor(255, 255, 255, 255));
  const VuvParticleRenderer& glow = *VuvParticleRenderer::GetCache(1);
  EXPECT_EQ(glow.GetTexture(), WeaponMelee::kGlowTexture);
  EXPECT_EQ(glow.GetBlendMode(), VuvBlendMode_Additive);
  ASSERT_EQ(glow.GetRecordCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(glow.GetRecord(i).colour, VuvColor(255, 255, 255, 100));
    // The glow's width varies, so only its range is checked: from 0.12 up to but not including
    // 0.2.
    EXPECT_GE(glow.GetRecord(i).size, 0.08f * 1.5f);
    EXPECT_LT(glow.GetRecord(i).size, 0.08f * 2.5f);
  }
  // Flushes the two caches so that they do not carry over into a later test.
  VuvParticleRenderer::RenderAll();
  saber->bladeTexture = 0;
}
