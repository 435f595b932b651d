#include "weapon/WeaponShield.h"

#include <gtest/gtest.h>

#include <memory>

#include "collision/CollisionBodyPrimitive.h"
#include "core/VekHash.h"
#include "effects/SKEffectClass.h"
#include "support/RecordingEffect.h"
#include "weapon/OrdnanceBullet.h"
#include "weapon/OrdnanceClass.h"
#include "tests/weapon/PowerupWorld.h"
#include "tests/weapon/WeaponTestSupport.h"

namespace {

enum : uint32_t {
  kMaxShield = 0xDA3491BC, kAddShield = 0xBAD94C15, kShieldRechargeRate = 0x729DFA7A,
  kShieldOffset = 0x1D726313, kShieldRadius = 0x5A9201B6, kShieldEffect = 0xDDB924A1,
  kShieldLoopSound = 0xD85503FF, kShieldDamage = 0x59E94C40,
};

class Shields : public PowerupWorld {
 protected:
  void SetUp() override {
    PowerupWorld::SetUp();
    SKEffect::s_EffectClasses.Add(VekHash("shield_look").Get(), &look);
    root.reset(new WeaponShieldClass(VekHash("shield").Get()));
    bubble.reset(static_cast<WeaponShieldClass*>(root->Derive(VekHash("bubble").Get())));
    bubble->SetProperty(kMaxShield, "100");
    bubble->SetProperty(kAddShield, "-10");
    bubble->SetProperty(kShieldRechargeRate, "5");
    bubble->SetProperty(kShieldRadius, "3");
    bubble->SetProperty(kShieldEffect, "shield_look");
    bubble->SetProperty(kShieldLoopSound, "hum");
    bubble->PostReadInit();
  }
  void TearDown() override {
    for (OrdnanceBullet* b : Bullets()) delete b;
    units.clear();
    bubble.reset();
    root.reset();
    SKEffect::s_EffectClasses.Remove(VekHash("shield_look").Get());
    PowerupWorld::TearDown();
    OrdnanceClass::UnlinkAll();
  }
  WeaponShield* Arm(Unit& u, int clips) {
    auto* w = static_cast<WeaponShield*>(u.position().Arm(*bubble, clips));
    w->Select();
    return w;
  }
  // One press of the trigger, then released.
  static void Press(Unit& u, Weapon* w, float dt) {
    u.position().trigger = 1;
    w->Update(dt);
    u.position().trigger = 0;
  }
  // A turn of the shield and of its owner's regeneration.
  static void Turn(Unit& u, Weapon* w, float dt) {
    w->Update(dt);
    u.object().UpdateStatus(dt);
  }
  static std::vector<OrdnanceBullet*> Bullets() { return LiveOrdnance<OrdnanceBullet>(); }

  RecordingEffectClass look;
  std::unique_ptr<WeaponShieldClass> root;
  std::unique_ptr<WeaponShieldClass> bubble;
};

TEST_F(Shields, RadiusAndOffsetKeys) {
  EXPECT_EQ(root->affiliationMask, 0u);
  EXPECT_EQ(root->targetKindMask, 0u);
  struct Case {
    uint32_t key;
    const char* value;
    VekVector3 want;
  };
  const Case cases[] = {
      {kShieldRadius, "1.5", {1.5f, 1.5f, 1.5f}},
      {kShieldRadius, "1 2", {1.0f, 2.0f, 1.0f}},
      {kShieldRadius, "1 2 3", {1.0f, 2.0f, 3.0f}},
      {kShieldOffset, "0 1", {0.0f, 1.0f, 0.0f}},
      {kShieldOffset, "", {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::unique_ptr<WeaponShieldClass> d(static_cast<WeaponShieldClass*>(root->Derive(VekHash("probe").Get())));
    d->SetProperty(c.key, c.value);
    EXPECT_EQ(c.key == kShieldRadius ? d->radius : d->offset, c.want);
  }
}

// A derived shield collides with its base's bubble and its own; each definition frees only the
// body it made, so tearing both down frees every body once.
TEST_F(Shields, DerivedShieldsShareTheirBasesBubbles) {
  ASSERT_EQ(bubble->collision.GetNumBodies(), 1);
  bubble->PostReadInit();  // once per definition
  EXPECT_EQ(bubble->collision.GetNumBodies(), 1);
  std::unique_ptr<WeaponShieldClass> big(static_cast<WeaponShieldClass*>(bubble->Derive(VekHash("big").Get())));
  big->SetProperty(kShieldRadius, "6");
  big->PostReadInit();
  ASSERT_EQ(big->collision.GetNumBodies(), 2);
  EXPECT_EQ(big->collision.GetBody(0), bubble->body);
  EXPECT_EQ(big->collision.GetBody(1), big->body);
  EXPECT_NE(big->body, bubble->body);
  big.reset();
  EXPECT_EQ(bubble->collision.GetBody(0), bubble->body);
}

// Unlimited ammunition, 100 of 100, a drain of 10 per second: one press keeps it on for 10 s,
// then it goes off by itself and recharges.
TEST_F(Shields, UnlimitedShieldsToggleDrainAndRecharge) {
  Unit& trooper = MakeUnit(VekVector3(0, 0, 0));
  WeaponShield* w = Arm(trooper, WeaponDesc::kUnlimitedClips);
  TestGameObject& o = trooper.object();
  EXPECT_EQ(o.GetMaxShield(), 100.0f);
  EXPECT_EQ(o.GetCurShield(), 100.0f);
  EXPECT_FALSE(o.IsShieldActive());
  EXPECT_EQ(o.GetAddShield(), 5.0f);
  EXPECT_EQ(trooper.body->GetIgnoredCollider(), w);
  EXPECT_EQ(w->GetIgnoredCollider(), trooper.body);

  Press(trooper, w, 0.05f);
  EXPECT_TRUE(o.IsShieldActive());
  EXPECT_EQ(o.GetAddShield(), -10.0f);
  float seconds = 0.05f;
  for (; seconds < 9.9f; seconds += 0.05f) Turn(trooper, w, 0.05f);
  EXPECT_TRUE(o.IsShieldActive());
  for (; seconds < 10.2f && o.IsShieldActive(); seconds += 0.05f) Turn(trooper, w, 0.05f);
  EXPECT_FALSE(o.IsShieldActive());
  EXPECT_EQ(o.GetAddShield(), 5.0f);
  const float spent = o.GetCurShield();
  EXPECT_LT(spent, 0.5f);
  for (int i = 0; i < 20; ++i) Turn(trooper, w, 0.05f);
  EXPECT_NEAR(o.GetCurShield(), spent + 5.0f, 1e-3f);  // a second of recharge
  EXPECT_FALSE(o.IsShieldActive());
  // A press turns it on; another turns it off.
  Press(trooper, w, 0.05f);
  EXPECT_TRUE(o.IsShieldActive());
  Press(trooper, w, 0.05f);
  EXPECT_FALSE(o.IsShieldActive());
}

// Limited ammunition: empty and off until the first shot fills it, then on while it lasts.
TEST_F(Shields, LimitedShieldsStartEmptyUntilFired) {
  Unit& trooper = MakeUnit(VekVector3(0, 0, 0));
  WeaponShield* w = Arm(trooper, 4);
  TestGameObject& o = trooper.object();
  EXPECT_EQ(o.GetCurShield(), 0.0f);
  for (int i = 0; i < 5; ++i) Turn(trooper, w, 0.05f);
  EXPECT_FALSE(o.IsShieldActive());
  Press(trooper, w, 0.05f);
  EXPECT_EQ(o.GetCurShield(), 100.0f);
  EXPECT_TRUE(o.IsShieldActive());
  EXPECT_EQ(w->GetClipFill(), 1.0f - bubble->clipPerShot);
  for (int i = 0; i < 100; ++i) Turn(trooper, w, 0.05f);
  EXPECT_TRUE(o.IsShieldActive());
  EXPECT_NEAR(o.GetCurShield(), 50.0f, 0.5f);
}

// While on, the loop plays at (1 - f^2) of its gain, f the part of the shield spent; off, it
// stops and the effect goes.
TEST_F(Shields, TheLoopFadesAsTheShieldWeakens) {
  Unit& trooper = MakeUnit(VekVector3(0, 0, 0));
  WeaponShield* w = Arm(trooper, WeaponDesc::kUnlimitedClips);
  Press(trooper, w, 0.05f);
  const GameSoundControllable& loop = w->GetSoundSlot(Weapon::kSlotMain);
  EXPECT_EQ(loop.GetPlayingID(), bubble->loopSound.GetID());
  EXPECT_TRUE(w->HasEffect());
  EXPECT_EQ(look.GetBuiltCount(), 1);
  trooper.object().SetCurShield(50.0f);
  w->Update(0.05f);
  EXPECT_FLOAT_EQ(loop.GetGain(), 0.75f * bubble->loopSound.GetGain());
  Press(trooper, w, 0.05f);
  EXPECT_FALSE(loop.IsPlaying());
  EXPECT_FALSE(w->HasEffect());
  // Switched off, the bubble's effect is told to finish: its next frame is its last.
  Thread::UpdateAll(0.05f, true, false);
  EXPECT_FALSE(look.GetBuilt(0)->IsThreadActive());
  // On again, a new one; a shield that goes away finishes it too.
  Press(trooper, w, 0.05f);
  ASSERT_EQ(look.GetBuiltCount(), 2);
  EXPECT_TRUE(look.GetBuilt(1)->IsThreadActive());
  units.clear();
  Thread::UpdateAll(0.05f, true, false);
  EXPECT_FALSE(look.GetBuilt(1)->IsThreadActive());
}

// While the shield is on, its look is built whenever it is missing: a build that found no free
// instance is tried again the next turn, and a look that ended comes back.
TEST_F(Shields, AMissingLookIsBuiltAgain) {
  Unit& trooper = MakeUnit(VekVector3(0, 0, 0));
  WeaponShield* w = Arm(trooper, WeaponDesc::kUnlimitedClips);
  look.refusals = 1;
  Press(trooper, w, 0.05f);
  EXPECT_FALSE(w->HasEffect());
  EXPECT_EQ(look.GetBuiltCount(), 0);
  EXPECT_EQ(w->GetSoundSlot(Weapon::kSlotMain).GetPlayingID(), bubble->loopSound.GetID());
  w->Update(0.05f);
  ASSERT_EQ(look.GetBuiltCount(), 1);
  EXPECT_TRUE(w->HasEffect());
  look.GetBuilt(0)->End();
  EXPECT_FALSE(w->HasEffect());
  w->Update(0.05f);
  ASSERT_EQ(look.GetBuiltCount(), 2);
  EXPECT_TRUE(w->HasEffect());
  EXPECT_TRUE(look.GetBuilt(1)->IsThreadActive());
  w->Update(0.05f);
  EXPECT_EQ(look.GetBuiltCount(), 2);  // one that lives is kept
  units.clear();
  Thread::UpdateAll(0.05f, true, false);
}

// The bubble's look is put on running and rides on the bubble: its body's place on the shield
// every frame, wherever the owner has moved since the shield went on.
TEST_F(Shields, TheLookFollowsTheBubble) {
  std::unique_ptr<WeaponShieldClass> lifted(
      static_cast<WeaponShieldClass*>(bubble->Derive(VekHash("lifted").Get())));
  lifted->SetProperty(kShieldOffset, "0 1 0");
  lifted->PostReadInit();
  Unit& trooper = MakeUnit(VekVector3(0, 0, 0));
  auto* w = static_cast<WeaponShield*>(trooper.position().Arm(*lifted, WeaponDesc::kUnlimitedClips));
  w->Select();
  Press(trooper, w, 0.05f);
  ASSERT_EQ(look.GetBuiltCount(), 1);
  const RecordingEffectObject* shown = look.GetBuilt(0);
  EXPECT_TRUE(shown->IsThreadActive());
  EXPECT_EQ(VekVector3(shown->GetWorldMatrix().GetTranslation()), VekVector3(0, 1, 0));
  trooper.body->SetPosition(VekVector3(5, 0, 2));
  Thread::UpdateAll(0.05f, true, false);
  EXPECT_EQ(VekVector3(shown->GetWorldMatrix().GetTranslation()), VekVector3(5, 1, 2));
  units.clear();  // before its definition
  Thread::UpdateAll(0.05f, true, false);
}

// The bubble is a shield body of the collision manager only while on. A bullet that hits it
// damages only the protected object's shield; one fired from inside the bubble hits the object
// and damages only its health.
TEST_F(Shields, BulletsAndTheBubble) {
  auto* bullet = new OrdnanceBulletClass(VekHash("bullet").Get());
  bullet->SetProperty(kShieldDamage, "10");
  Unit& trooper = MakeUnit(VekVector3(0, 0, 10));
  WeaponShield* w = Arm(trooper, WeaponDesc::kUnlimitedClips);
  w->Update(0.05f);
  EXPECT_FALSE(w->IsInCollisionList());
  Press(trooper, w, 0.05f);
  ASSERT_TRUE(w->IsInCollisionList());
  EXPECT_EQ(w->GetCollisionType(), kCollisionShield);
  EXPECT_EQ(w->GetGridEntry().GetCollisionRadius(), 3.0f);

  auto fire = [&](const VekVector3& from) {
    OrdnanceDesc shot;
    shot.position = from;
    shot.direction = VekVector3(0, 0, 1);
    shot.charge = 1.0f;
    shot.team = 2;
    ASSERT_NE(bullet->Build(shot), nullptr);
    for (int turn = 0; turn < 10 && !Bullets().empty(); ++turn) {
      for (OrdnanceBullet* b : Bullets()) {
        if (!b->Update(0.02f) || !b->CheckCollision()) delete b;
      }
    }
    EXPECT_TRUE(Bullets().empty());
  };
  fire(VekVector3(0, 0, 0));
  EXPECT_EQ(trooper.object().GetCurShield(), 90.0f);
  EXPECT_EQ(trooper.health(), 100.0f);
  fire(VekVector3(0, 0, 8.0f));
  EXPECT_EQ(trooper.object().GetCurShield(), 90.0f);
  EXPECT_EQ(trooper.health(), 90.0f);

  // Off, the bubble leaves the manager.
  Press(trooper, w, 0.05f);
  EXPECT_FALSE(w->IsInCollisionList());
}

}  // namespace
