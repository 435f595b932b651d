#include "props/EntityPropAnimated.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "PosedPropWorld.h"
#include "core/VekHandle.h"
#include "core/VekHash.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "anim/ZephyrAnim.h"
#include "entity/GameHooks.h"
#include "net/game/NetGame.h"
#include "props/PropNetwork.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "weapon/PowerupItem.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "view/Tracker.h"

using namespace prop_test;

namespace {

using A = EntityPropAnimatedClass;
using C = EntityPropClass;
constexpr float kPropAnimatedTurn = 0.1f;

VekMatrix PropAnimatedAt(const VekVector3& p) { return VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, p); }

uint32_t SlotName(const A* c, int slot) {
  return c->GetAnimation(slot) ? c->GetAnimation(slot)->GetNameHash() : 0;
}

class AnimatedPropTest : public PosedPropWorld {
 protected:
  void SetUp() override {
    PosedPropWorld::SetUp();
    PropNetwork::isNetworkClient = [] { return NetGameNetworkingEnabled() && NetGame::IsClient(); };
    mSoldierRoot = std::make_unique<EntitySoldierClass>(VekHash("soldier").Get());
    mTrooper.reset(static_cast<EntitySoldierClass*>(mSoldierRoot->Derive(VekHash("trooper").Get())));
    mTrooper->SetProperty(GameObjectClass::kMaxHealth, "100");
    mTrooper->PostReadSetup();
  }
  void TearDown() override {
    for (VekHandle<GameObject>& s : mSoldiers) delete s.Get();
    mSoldiers.clear();
    SpawnManager::Destroy();
    netEnabled = false;
    netIsHost = true;
    GameHooks::Reset();
    PosedPropWorld::TearDown();
    mTrooper.reset();
    mSoldierRoot.reset();
  }

  // An animated prop class over the model "big" (bones "hp_a" at (0, 2, 0), "hp_b" at (1, 0,
  // 0)) with the idle (30 frames, its "leaf" sliding 1 m along X) and "snap" (15 frames, the
  // leaf sliding 1 m along Z), and the keys given.
  EntityPropAnimated* MakeProp(const char* type, const Keys& more, const VekVector3& at) {
    Keys keys = {{C::kGeometry, "big"},
                 {A::kAnimationBank, "rig"},
                 {A::kAnimation, "idle"},
                 {A::kAnimation, "snap"}};
    keys.insert(keys.end(), more.begin(), more.end());
    ReadClass("animatedprop", type, keys);
    Entity* e = Place(EntityClass::Find(VekHash(type).Get()), PropAnimatedAt(at));
    return e ? static_cast<EntityPropAnimated*>(e) : nullptr;
  }
  // A soldier of the type standing at the point; deleted at the end unless gone by then.
  EntitySoldier* PlaceSoldier(const VekVector3& at) {
    EntityDesc desc;
    desc.matrix.SetTranslation(at);
    desc.playerIndex = -1;
    auto* s = static_cast<EntitySoldier*>(mTrooper->Build(desc));
    if (s) mSoldiers.emplace_back(s);
    return s;
  }

  std::unique_ptr<EntitySoldierClass> mSoldierRoot;
  std::unique_ptr<EntitySoldierClass> mTrooper;
  std::vector<VekHandle<GameObject>> mSoldiers;
};

TEST_F(AnimatedPropTest, ClassKeysFillTheTables) {
  ReadClass("animatedprop", "beast",
            {{A::kAnimation, "idle"},  // before the bank: ignored
             {A::kAnimationBank, "rig"},
             {A::kAnimation, "idle"},
             {A::kAnimation, "nosuchclip"},  // unknown: the slot stays empty
             {A::kAnimation, "snap"},
             {A::kAnimation, "open15"},
             {A::kAnimation, "open30"},
             {A::kAnimation, "open60"},  // a sixth: all five slots are taken
             {A::kProximityTrigger, "snap hp_a 2.5 roar"},
             {A::kProximityTrigger, "unknownclip hp_b 1.0 roar"},
             {A::kProximityTrigger, ""},           // nothing read: the record stays empty
             {A::kProximityTrigger, "snap hp_c"},  // short: what was read, no sound
             {A::kGrabTrigger, "leaf 1.5 snap bone_carry 0.3 x y grabbed"},
             {A::kGrabTrigger, "leaf 1.0 open15 bone_a 0.1 x y grabbed"},
             {A::kGrabTrigger, "jaw 2.0 open30 bone_b 0.2"},
             {A::kGrabTrigger, "tail 9.0 snap bone_c 9.0 x y grabbed"},  // a fourth: ignored
             {A::kKillSound, "crunch"},
             {A::kSideFreeze, "1"},
             {A::kIdlePause, "2.0"},
             {A::kDeathCamera, "0"}});
  auto* beast = static_cast<A*>(EntityClass::Find(VekHash("beast").Get()));
  ASSERT_NE(beast, nullptr);
  EXPECT_TRUE(beast->IsRtti(VekHash("EntityPropAnimatedClass").Get()));
  // The unknown name left slot 1 empty, and the next name took it.
  EXPECT_EQ(SlotName(beast, 0), VekTEMPHash("idle"));
  EXPECT_EQ(SlotName(beast, 1), VekTEMPHash("snap"));
  EXPECT_EQ(SlotName(beast, 2), VekTEMPHash("open15"));
  EXPECT_EQ(SlotName(beast, 3), VekTEMPHash("open30"));
  EXPECT_EQ(SlotName(beast, 4), VekTEMPHash("open60"));

  struct Proximity {
    const char* bone;
    float radius;
    int slot;
    bool sound;
  };
  const Proximity proximity[] = {{"hp_a", 2.5f, 1, true}, {"hp_b", 1.0f, 0, true},
                                 {"hp_c", 0.0f, 1, false}};
  for (int i = 0; i < A::kTriggerCount; ++i) {
    SCOPED_TRACE(i);
    const auto& t = beast->GetProximityTrigger(i);
    EXPECT_EQ(t.bone, VekTEMPHash(proximity[i].bone));
    EXPECT_EQ(t.radius, proximity[i].radius);
    EXPECT_EQ(t.slot, proximity[i].slot);
    EXPECT_EQ(t.sound != nullptr, proximity[i].sound);
  }
  struct Grab {
    const char* joint;
    float radius;
    int slot;
    const char* carry;
    float window;
    bool sound;
  };
  const Grab grabs[] = {{"leaf", 1.5f, 1, "bone_carry", 0.3f, true},
                        {"leaf", 1.0f, 2, "bone_a", 0.1f, true},
                        {"jaw", 2.0f, 3, "bone_b", 0.2f, false}};
  for (int i = 0; i < A::kTriggerCount; ++i) {
    SCOPED_TRACE(i);
    const auto& t = beast->GetGrabTrigger(i);
    EXPECT_EQ(t.grabJoint, VekTEMPHash(grabs[i].joint));
    EXPECT_EQ(t.radius, grabs[i].radius);
    EXPECT_EQ(t.slot, grabs[i].slot);
    EXPECT_EQ(t.carryJoint, VekTEMPHash(grabs[i].carry));
    EXPECT_EQ(t.window, grabs[i].window);
    EXPECT_EQ(t.sound != nullptr, grabs[i].sound);
  }
  EXPECT_EQ(beast->GetKillSound().GetID(), VekHash("crunch").Get());
  EXPECT_TRUE(beast->IsSideFreeze());
  EXPECT_EQ(beast->GetIdlePause(), 2.0f);
  EXPECT_FALSE(beast->IsDeathCamera());

  // A derived class copies the tables with sounds of its own and starts without a kill sound.
  ReadClass("beast", "beast2", {});
  auto* beast2 = static_cast<A*>(EntityClass::Find(VekHash("beast2").Get()));
  ASSERT_NE(beast2, nullptr);
  EXPECT_EQ(SlotName(beast2, 4), VekTEMPHash("open60"));
  const auto& copied = beast2->GetProximityTrigger(0);
  ASSERT_NE(copied.sound, nullptr);
  EXPECT_NE(copied.sound, beast->GetProximityTrigger(0).sound);
  EXPECT_EQ(copied.sound->GetID(), VekHash("roar").Get());
  EXPECT_EQ(beast2->GetGrabTrigger(1).carryJoint, VekTEMPHash("bone_a"));
  EXPECT_EQ(beast2->GetKillSound().GetID(), 0u);
  EXPECT_TRUE(beast2->IsSideFreeze());
  // No game model: nothing is built.
  EXPECT_EQ(Place(beast2, PropAnimatedAt(VekVector3{0, 0, 0})), nullptr);
}

TEST_F(AnimatedPropTest, AProximityTriggerFiresOnceAndAgainAfterTheIdleHasBlendedIn) {
  EntityPropAnimated* prop =
      MakeProp("beast", {{A::kProximityTrigger, "snap hp_a 1.0 roar"}}, VekVector3{5, 0, 5});
  ASSERT_NE(prop, nullptr);
  EXPECT_TRUE(prop->IsThreadActive());
  MakeVisitor(VekVector3{5, 2, 5}, true);
  // The first update starts the idle, at full blend, so the trigger fires at once.
  prop->Update(kPropAnimatedTurn);
  EXPECT_EQ(prop->GetCurrentSlot(), 1);
  EXPECT_FALSE(prop->IsLooping());
  EXPECT_EQ(CountHeard("roar"), 1);
  EXPECT_EQ(HeardSounds().back().at, VekVector3(5, 2, 5));
  // The one-shot plays out (0.5 s), then the idle returns, and the visitor, still there,
  // starts it again only once the idle's blend reaches 0.5: 2.5 s later.
  int backToIdle = -1, again = -1;
  for (int turn = 1; turn < 60 && again < 0; ++turn) {
    prop->Update(kPropAnimatedTurn);
    if (backToIdle < 0 && prop->GetCurrentSlot() == 0) backToIdle = turn;
    if (backToIdle >= 0 && CountHeard("roar") == 2) again = turn;
  }
  ASSERT_GE(backToIdle, 0);
  ASSERT_GE(again, 0);
  EXPECT_EQ(backToIdle, 6);  // 0.5 s less than the time: after 0.6 s
  EXPECT_NEAR(float(again - backToIdle) * kPropAnimatedTurn, 2.5f, 0.15f);
  EXPECT_EQ(prop->GetCurrentSlot(), 1);
}

TEST_F(AnimatedPropTest, TheIdlePauseHoldsAtEveryLoopEnd) {
  EntityPropAnimated* prop = MakeProp("beast", {{A::kIdlePause, "2.0"}}, VekVector3{0, 0, 0});
  ASSERT_NE(prop, nullptr);
  // Runs of updates in which the time stood still, each ended by a wrap.
  std::vector<int> holds;
  int held = 0;
  float last = prop->GetTime();
  for (int turn = 0; turn < 150; ++turn) {
    prop->Update(kPropAnimatedTurn);
    if (turn > 0 && prop->GetTime() == last) {
      ++held;
    } else if (held > 0) {
      holds.push_back(held);
      held = 0;
    }
    last = prop->GetTime();
  }
  ASSERT_GE(holds.size(), 3u);
  for (int h : holds) EXPECT_NEAR(float(h) * kPropAnimatedTurn, 2.0f, 0.15f);
}

TEST_F(AnimatedPropTest, SideFreezeHoldsThePropAtTheStart) {
  SpawnManager::Create();
  ASSERT_NE(SpawnManager::Instance(), nullptr);
  SpawnManager::Instance()->GetTeamPtr(1)->SetName("vor");  // side code 3
  EntityPropAnimated* prop =
      MakeProp("beast", {{A::kSideFreeze, "1"}, {A::kProximityTrigger, "snap hp_a 1.0 roar"}},
               VekVector3{0, 0, 0});
  ASSERT_NE(prop, nullptr);
  EXPECT_EQ(prop->GetTime(), 0.0f);
  MakeVisitor(VekVector3{0, 2, 0}, true);
  for (int i = 0; i < 20; ++i) prop->Update(kPropAnimatedTurn);
  const VekMatrix* leaf = prop->GetPose()->FindJointMatrix(VekTEMPHash("leaf"));
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(prop->GetTime(), 0.0f);
  EXPECT_EQ(prop->GetCurrentSlot(), 0);
  EXPECT_EQ(leaf->GetTranslation(), VekVector3(0, 0, 0));
  EXPECT_EQ(CountHeard("roar"), 0);
  // Another side lets it move.
  SpawnManager::Instance()->GetTeamPtr(1)->SetName("tam");
  prop->Update(kPropAnimatedTurn);
  EXPECT_EQ(CountHeard("roar"), 1);
}

class AnimatedPropGrab : public AnimatedPropTest {
 protected:
  // Snaps at a visitor near "hp_a" (radius 3) and seizes a soldier within 2 m of the leaf in
  // the first 0.3 s of the snap; the leaf carries him along Z.
  EntityPropAnimated* MakeGrabber() {
    return MakeProp("grabber",
                    {{A::kProximityTrigger, "snap hp_a 3.0 roar"},
                     {A::kGrabTrigger, "leaf 2.0 snap bone_carry 0.3 x y grabbed"},
                     {A::kKillSound, "crunch"}},
                    VekVector3{20, 0, 20});
  }
};

TEST_F(AnimatedPropGrab, ASoldierInTheWindowIsCarriedKilledAndRemovedOnTheHost) {
  struct Case {
    bool client;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.client ? "client" : "host");
    HeardSounds().clear();
    netEnabled = c.client;
    netIsHost = !c.client;
    EntityPropAnimated* prop = MakeGrabber();
    ASSERT_NE(prop, nullptr);
    EntitySoldier* soldier = PlaceSoldier(VekVector3{20, 0.5f, 20.5f});
    ASSERT_NE(soldier, nullptr);
    VekHandle<GameObject> handle(soldier);
    prop->Update(kPropAnimatedTurn);  // the snap starts and the soldier is within the window
    ASSERT_EQ(prop->GetVictim(), soldier);
    EXPECT_EQ(CountHeard("grabbed"), 1);
    EXPECT_EQ(soldier->GetCollisionType(), kCollisionAttached);
    // Carried on the leaf: the soldier follows the joint.
    const VekMatrix* leaf = prop->GetPose()->FindJointMatrix(VekTEMPHash("leaf"));
    ASSERT_NE(leaf, nullptr);
    prop->Update(kPropAnimatedTurn);
    EXPECT_EQ(soldier->GetMatrix().GetTranslation(),
              (*leaf * prop->GetMatrix()).GetTranslation());
    EXPECT_EQ(soldier->GetPilotAnimation(), VekTEMPHash("bone_carry"));
    EXPECT_TRUE(soldier->IsAlive());
    for (int i = 0; i < 5; ++i) prop->Update(kPropAnimatedTurn);
    // The snap has ended: dead, and removed on the host only; the kill sound once.
    EXPECT_EQ(prop->GetVictim(), nullptr);
    EXPECT_EQ(prop->GetCurrentSlot(), 0);
    EXPECT_EQ(CountHeard("crunch"), 1);
    EXPECT_EQ(handle.Get() == nullptr, !c.client);
    if (GameObject* still = handle.Get()) {
      EXPECT_FALSE(still->IsAlive());
    }
    for (int i = 0; i < 10; ++i) prop->Update(kPropAnimatedTurn);
    EXPECT_EQ(CountHeard("crunch"), 1);
    EXPECT_EQ(CountHeard("grabbed"), 1);
  }
}

TEST_F(AnimatedPropGrab, ADeadSoldierOrAnotherObjectIsNotSeized) {
  EntityPropAnimated* prop = MakeGrabber();
  ASSERT_NE(prop, nullptr);
  MakeVisitor(VekVector3{20, 0.5f, 20.5f}, true);  // a game object that is no soldier
  prop->Update(kPropAnimatedTurn);
  EXPECT_EQ(prop->GetCurrentSlot(), 1);  // snapped at it
  EXPECT_EQ(prop->GetVictim(), nullptr);
  mVisitors.back()->Leave();

  EntityPropAnimated* other = MakeGrabber();
  EntitySoldier* dead = PlaceSoldier(VekVector3{20, 0.5f, 20.5f});
  ASSERT_NE(dead, nullptr);
  dead->InstantDeath(DamageOwner{}, false);
  ASSERT_FALSE(dead->IsAlive());
  other->Update(kPropAnimatedTurn);
  EXPECT_EQ(other->GetVictim(), nullptr);
  EXPECT_EQ(CountHeard("grabbed"), 0);
}

// A class with the death camera: the seized soldier's player (view 0) watches his death through
// the death camera; he is held and marked death-tracked. Without it his view keeps chasing.
TEST_F(AnimatedPropGrab, TheDeathCameraShowsASeizedPlayersDeath) {
  CameraHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  CameraManager::Create(1);
  for (const bool deathCamera : {false, true}) {
    SCOPED_TRACE(deathCamera ? "death camera" : "no death camera");
    CameraManager::Instance().ChaseMode(0);
    EntityPropAnimated* prop =
        MakeProp(deathCamera ? "deathgrabber" : "plaingrabber",
                 {{A::kProximityTrigger, "snap hp_a 3.0 roar"},
                  {A::kGrabTrigger, "leaf 2.0 snap bone_carry 0.3 x y grabbed"},
                  {A::kDeathCamera, deathCamera ? "1" : "0"}},
                 VekVector3{20, 0, 20});
    ASSERT_NE(prop, nullptr);
    EntitySoldier* soldier = PlaceSoldier(VekVector3{20, 0.5f, 20.5f});
    ASSERT_NE(soldier, nullptr);
    soldier->Track(0);
    ASSERT_EQ(CameraManager::Instance().GetFollowed(0), soldier->GetTrackable());
    prop->Update(kPropAnimatedTurn);
    ASSERT_EQ(prop->GetVictim(), soldier);
    EXPECT_TRUE(soldier->IsHeld());
    EXPECT_EQ(soldier->IsDeathTracked(), deathCamera);
    EXPECT_EQ(CameraManager::Instance().IsDeathMode(0), deathCamera);
    if (deathCamera) {
      EXPECT_EQ(CameraManager::Instance().GetDeathCamera(0).GetFollowed(), soldier->GetTrackable());
    }
    Tracker::SetTrackable(nullptr, 0);
  }
  CameraManager::Instance().SetNumCameras(0);
  CameraManager::Create(0);
  CameraHooks::Reset();
}

// A soldier seized by a prop with the death camera, his death being watched, takes a pickup
// item without its sound; a soldier whose death nobody watches plays it.
TEST_F(AnimatedPropGrab, ASoldierWatchedDyingPicksUpInSilence) {
  constexpr uint32_t kSoldierHealth = 0xF33B41DF, kPowerupSound = 0xA2A034EA;
  CameraHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  CameraManager::Create(1);
  CameraManager::Instance().ChaseMode(0);
  auto root = std::make_unique<PowerupItemClass>(VekHash("powerupitem").Get());
  std::unique_ptr<PowerupItemClass> medkit(
      static_cast<PowerupItemClass*>(root->Derive(VekHash("medkit").Get())));
  medkit->SetProperty(kSoldierHealth, "50");
  medkit->SetProperty(kPowerupSound, "pickup");
  EntityPropAnimated* prop = MakeProp("deathgrabber",
                                      {{A::kProximityTrigger, "snap hp_a 3.0 roar"},
                                       {A::kGrabTrigger, "leaf 2.0 snap bone_carry 0.3 x y grabbed"},
                                       {A::kDeathCamera, "1"}},
                                      VekVector3{20, 0, 20});
  ASSERT_NE(prop, nullptr);
  EntitySoldier* seized = PlaceSoldier(VekVector3{20, 0.5f, 20.5f});
  EntitySoldier* bystander = PlaceSoldier(VekVector3{40, 0.5f, 40});
  ASSERT_TRUE(seized != nullptr && bystander != nullptr);
  seized->Track(0);
  prop->Update(kPropAnimatedTurn);
  ASSERT_EQ(prop->GetVictim(), seized);
  ASSERT_TRUE(seized->IsAlive());
  const struct Case {
    EntitySoldier* soldier;
    int sounds;
  } cases[] = {{seized, 0}, {bystander, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soldier == seized ? "seized" : "bystander");
    c.soldier->SetCurHealth(40.0f, false, nullptr);
    EntityDesc desc;
    desc.matrix.SetTranslation(c.soldier->GetPosition());
    auto* item = static_cast<PowerupItem*>(medkit->Build(desc));
    ASSERT_NE(item, nullptr);
    item->SetAtRest(true);
    HeardSounds().clear();
    EXPECT_TRUE(item->CollisionCallback(CollisionResult{}, c.soldier, nullptr));
    EXPECT_EQ(c.soldier->GetCurHealth(), 90.0f);
    EXPECT_EQ(CountHeard("pickup"), c.sounds);
    delete item;
  }
  Tracker::SetTrackable(nullptr, 0);
  CameraManager::Instance().SetNumCameras(0);
  CameraManager::Create(0);
  CameraHooks::Reset();
}

}  // namespace
