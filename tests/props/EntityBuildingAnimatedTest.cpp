// Animated buildings: class keys, random idle phases, the two-step death with its explosions,
// bone effects and random death explosions, the self-deletion of a building that vanished for
// good, and the armed variant's turrets and regeneration.

#include "props/EntityBuildingAnimated.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RigBuildingWorld.h"
#include "core/VekRandom.h"
#include "effects/SKEffectClass.h"
#include "support/RecordingEffect.h"
#include "entity/GameHooks.h"
#include "entity/GameObjectClass.h"
#include "entity/MountedTurret.h"
#include "entity/SeatPilots.h"
#include "net/transport/NetFieldIo.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "support/NetRecordImage.h"
#include "support/TestGameObject.h"
#include "anim/ZephyrAnim.h"
#include "weapon/ExplosionClass.h"

namespace {

using prop_test::Keys;
using AB = EntityBuildingAnimatedClass;
using B = EntityBuildingClass;
using G = GameObjectClass;
using Anim = EntityBuildingAnimated;

constexpr float kBuildingAnimatedTurn = 0.1f;

class AnimatedBuildingTest : public prop_test::RigBuildingWorld {
 protected:
  void SetUp() override {
    RigBuildingWorld::SetUp();
    sExplosions = 0;
    ExplosionClass::sCreateObserver = [](const ExplosionClass&, const VekVector3&,
                                         const DamageOwner&) { ++sExplosions; };
    for (int i = 0; i < 5; ++i) SKEffect::s_EffectClasses.Add(VekHash(kEffectNames[i]).Get(), &mEffects[i]);
  }
  void TearDown() override {
    ExplosionClass::sCreateObserver = nullptr;
    SKEffect::s_EffectClasses.Clear();
    RigBuildingWorld::TearDown();
  }
  // A class over the model "x" (bones "hp_a" at (0, 2, 0) and "hp_b" at (1, 0, 0), the mesh
  // body "CollisionMesh") with the rig, its idle clip, the explosion "boom" and the keys.
  static AB* AnimatedClass(const std::string& base, const std::string& type, const Keys& more) {
    Keys keys = {{B::kGeometry, "x"}, {G::kMaxHealth, "100"}, {AB::kAnimationBank, "rig"},
                 {AB::kIdleClip, "idle"}, {B::kExplosion, "boom"}};
    keys.insert(keys.end(), more.begin(), more.end());
    return static_cast<AB*>(Derive(base, type, keys));
  }
  Anim* PlaceAnimated(AB* c, const VekVector3& at) {
    return static_cast<Anim*>(PlaceBuilding(c, at));
  }
  int Built(const char* effect) const {
    for (int i = 0; i < 5; ++i) {
      if (std::string(kEffectNames[i]) == effect) return mEffects[i].GetBuiltCount();
    }
    return -1;
  }
  int AllExplosionEffects() const {
    return Built("explosion") + Built("med_explosion") + Built("small_explosion");
  }

  static inline int sExplosions = 0;
  static constexpr const char* kEffectNames[5] = {"explosion", "med_explosion", "small_explosion",
                                                 "sparks", "smoke"};
  RecordingEffectClass mEffects[5];
};

TEST_F(AnimatedBuildingTest, ClassKeysAndTheirGuards) {
  AB* c = AnimatedClass("animatedbuilding", "mill",
                        {{AB::kDeathClip, "nosuchclip"},
                         {AB::kDeathExplosions, "2"},
                         {AB::kDeathEffect, "sparks hp_a"},
                         {AB::kDeathEffect, "smoke"},  // no bone: ignored
                         {AB::kDeathEffect, "a b"},
                         {AB::kDeathEffect, "c d"},
                         {AB::kDeathEffect, "e f"},
                         {AB::kDeathEffect, "g h"},
                         {AB::kDeathEffect, "sixth one"}});
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->idleClip, nullptr);
  EXPECT_EQ(c->idleClip->GetFrameCount(), 30);
  EXPECT_EQ(c->deathClip, nullptr);
  EXPECT_TRUE(c->deathExplosions);
  EXPECT_EQ(c->deathEffects[0], VekHash("sparks").Get());
  EXPECT_EQ(c->deathEffectBones[0], VekTEMPHash("hp_a"));
  EXPECT_EQ(c->deathEffects[1], VekHash("a").Get());
  EXPECT_EQ(c->deathEffects[4], VekHash("g").Get());  // the sixth found no slot

  // Clip keys before the bank find nothing; a derived class copies everything.
  AB* early = static_cast<AB*>(Derive("animatedbuilding", "early",
                                      {{AB::kIdleClip, "idle"}, {AB::kAnimationBank, "rig"}}));
  EXPECT_EQ(early->idleClip, nullptr);
  AB* child = static_cast<AB*>(Derive("mill", "mill2", {}));
  EXPECT_EQ(child->idleClip, c->idleClip);
  EXPECT_EQ(child->deathEffects[0], c->deathEffects[0]);
  EXPECT_TRUE(child->deathExplosions);
}

// Two buildings of one class start their idle loops at different phases, drawn from the
// global generator at construction; the phase is a fraction of the clip.
TEST_F(AnimatedBuildingTest, IdleLoopsStartAtRandomPhases) {
  AB* c = AnimatedClass("animatedbuilding", "mill", {});
  VekRandom::_Global.SetState(12345u);
  VekRandom copy(12345u);
  Anim* a = PlaceAnimated(c, VekVector3{0, 0, 0});
  Anim* b = PlaceAnimated(c, VekVector3{10, 0, 0});
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->IsThreadActive());
  EXPECT_EQ(a->GetThreadList(), &Thread::CurrentTurnList());
  const float length = 1.0f;  // 30 frames at 30 a second
  const float sa = copy.GetFloat() * 30.0f * 30.0f;
  const float sb = copy.GetFloat() * 30.0f * 30.0f;
  EXPECT_EQ(a->GetClipTime(), sa);
  EXPECT_EQ(b->GetClipTime(), sb);
  a->Update(0.0f);
  b->Update(0.0f);
  EXPECT_EQ(a->GetAnimationState(), Anim::kClipIdle);
  const float pa = sa - std::trunc(sa / length) * length;
  const float pb = sb - std::trunc(sb / length) * length;
  EXPECT_NEAR(a->GetClipPosition(), pa, 1e-5f);
  EXPECT_NEAR(b->GetClipPosition(), pb, 1e-5f);
  EXPECT_GT(std::fabs(a->GetClipPosition() - b->GetClipPosition()), 0.01f);
  // Different phases move the leaf to different places.
  const VekMatrix* la = a->GetPose()->FindJointMatrix(VekTEMPHash("leaf"));
  const VekMatrix* lb = b->GetPose()->FindJointMatrix(VekTEMPHash("leaf"));
  ASSERT_TRUE(la && lb);
  EXPECT_NE(la->GetTranslation().x, lb->GetTranslation().x);
}

// Without a death clip the building dies at once, as a plain building.
TEST_F(AnimatedBuildingTest, WithoutADeathClipTheBuildingDiesAtOnce) {
  AB* c = AnimatedClass("animatedbuilding", "hut", {{B::kDestroyedGeometry, "dead"}});
  Anim* b = PlaceAnimated(c, VekVector3{0, 0, 0});
  b->Update(kBuildingAnimatedTurn);
  b->SetCurHealth(0.0f, true, nullptr);
  EXPECT_EQ(b->GetBuildingState(), EntityBuilding::kDestroyed);
  EXPECT_FALSE(b->IsAlive());
  EXPECT_EQ(sExplosions, 1);
}

// The stencil shadow comes from the look drawn now: a building whose destroyed look has a
// shadow volume casts it once destroyed, one whose standing look alone has one casts none from
// its ruins.
TEST_F(AnimatedBuildingTest, TheLookDrawnNowCastsTheShadow) {
  const RenderOptionsT options = VuvRenderer::pcGetRenderOptions();
  RenderOptionsT set = options;
  set.values[5] = 2;  // stencil shadows on
  VuvRenderer::pcSetRenderOptions(set);
  static std::vector<uint32_t> sFlags;
  VuvModel::sRenderObserver = [](const VuvModel&, const VekMatrix&, VuvColor, uint32_t flags) {
    sFlags.push_back(flags);
  };
  struct Case {
    const char* standing;
    const char* destroyed;
  };
  for (const Case& k : {Case{"x", "shadow"}, Case{"shadow", "dead"}}) {
    SCOPED_TRACE(k.standing);
    AB* c = AnimatedClass("animatedbuilding", std::string("look") + k.standing,
                          {{B::kGeometry, k.standing}, {B::kDestroyedGeometry, k.destroyed}});
    Anim* b = PlaceAnimated(c, VekVector3{0, 0, 0});
    b->Update(kBuildingAnimatedTurn);
    for (const bool destroyed : {false, true}) {
      if (destroyed) b->SetCurHealth(0.0f, true, nullptr);
      ASSERT_EQ(b->GetBuildingState() == EntityBuilding::kDestroyed, destroyed);
      sFlags.clear();
      b->Render(0, 1.0f, 0);
      ASSERT_FALSE(sFlags.empty());
      const bool shadowed = std::string(destroyed ? k.destroyed : k.standing) == "shadow";
      EXPECT_EQ((sFlags[0] & EntityBuilding::kFlagStencilShadow) != 0, shadowed) << destroyed;
    }
  }
  VuvModel::sRenderObserver = nullptr;
  VuvRenderer::pcSetRenderOptions(options);
}

// With a death clip: explosion and state 3 at once, still alive and collidable; at the clip's
// end destroyed with the second explosion, and bone effects only where a camera sees them.
TEST_F(AnimatedBuildingTest, ADeathClipMakesTheBuildingDieInTwoSteps) {
  AB* c = AnimatedClass("animatedbuilding", "mill",
                        {{B::kDestroyedGeometry, "dead"}, {AB::kDeathClip, "death"},
                         {AB::kDeathEffect, "sparks hp_a"}, {AB::kDeathEffect, "smoke hp_b"}});
  // Only the point of "hp_a" (2 m up) is seen by a camera.
  GameHooks::isInsideAnyCamera = [](const VekVector3& p, float radius, float extra) {
    return p.y > 1.5f && radius == 60.0f && extra == 70.0f;
  };
  Anim* b = PlaceAnimated(c, VekVector3{5, 0, 0});
  b->Update(kBuildingAnimatedTurn);
  b->SetCurHealth(0.0f, true, nullptr);
  EXPECT_EQ(b->GetBuildingState(), EntityBuilding::kDying);
  EXPECT_EQ(b->GetAnimationState(), Anim::kClipDying);
  EXPECT_EQ(b->GetCurrentClip(), c->deathClip);
  EXPECT_TRUE(b->IsAlive());
  EXPECT_TRUE(b->IsInCollisionList());
  EXPECT_EQ(b->GetModel(), c->GetModel());
  EXPECT_EQ(sExplosions, 1);
  // The clip lasts 0.5 s: after five turns the time equals it, the sixth passes it.
  for (int i = 0; i < 5; ++i) b->Update(kBuildingAnimatedTurn);
  EXPECT_EQ(b->GetBuildingState(), EntityBuilding::kDying);
  b->Update(kBuildingAnimatedTurn);
  b->Update(kBuildingAnimatedTurn);
  EXPECT_EQ(b->GetBuildingState(), EntityBuilding::kDestroyed);
  EXPECT_FALSE(b->IsAlive());
  EXPECT_EQ(b->GetModel(), c->destroyedModel);
  EXPECT_EQ(sExplosions, 2);
  EXPECT_EQ(Built("sparks"), 1);
  EXPECT_EQ(Built("smoke"), 0);  // no camera sees "hp_b"
  const RecordingEffectObject* sparks = mEffects[3].GetBuilt(0);
  EXPECT_EQ(sparks->GetMatrix().GetTranslation(), (VekVector3{5, 2, 0}));
  // The idle clip plays again on the destroyed model.
  b->Update(kBuildingAnimatedTurn);
  EXPECT_EQ(b->GetAnimationState(), Anim::kClipIdle);
}

// While dying with death explosions, each Render call adds the frame time; an explosion comes
// whenever the timer passes 0.4 s, so two views a frame make them twice as often.
TEST_F(AnimatedBuildingTest, DeathExplosionsFollowTheRenderCalls) {
  AB* c = AnimatedClass("animatedbuilding", "mill",
                        {{B::kDestroyedGeometry, "dead"}, {AB::kDeathClip, "death"},
                         {AB::kDeathExplosions, "1"}});
  AnimationClock::deltaTime = [] { return 0.1f; };
  struct Case {
    int views;
    int frames;
    int explosions;
  };
  for (const Case k : {Case{1, 10, 2}, Case{2, 10, 4}}) {
    SCOPED_TRACE(k.views);
    Anim* b = PlaceAnimated(c, VekVector3{0, 0, 0});
    const int before = AllExplosionEffects();
    b->Render(0, 1.0f, 0);  // standing: no timer
    EXPECT_EQ(b->GetEffectTimer(), 0.0f);
    b->Kill();
    for (int f = 0; f < k.frames; ++f) {
      for (int v = 0; v < k.views; ++v) b->Render(0, 1.0f, 0);
    }
    EXPECT_EQ(AllExplosionEffects() - before, k.explosions);
  }
  // Each effect stands on the collision body (the mesh at the building).
  for (const RecordingEffectClass& effect : mEffects) {
    for (int i = 0; i < effect.GetBuiltCount(); ++i) {
      EXPECT_EQ(effect.GetBuilt(i)->GetAttachCount(), 1);
    }
  }
}

// On the host, a building with no destroyed or unbuilt model and the default respawn time
// deletes itself after its death clip; one with a destroyed model stays; a client keeps both.
TEST_F(AnimatedBuildingTest, AVanishedBuildingDeletesItselfOnTheHost) {
  AB* gone = AnimatedClass("animatedbuilding", "tent", {{AB::kDeathClip, "death"}});
  AB* ruin = AnimatedClass("animatedbuilding", "tower",
                           {{AB::kDeathClip, "death"}, {B::kDestroyedGeometry, "dead"}});
  struct Case {
    AB* c;
    bool client;
    bool deleted;
  };
  for (const Case k : {Case{gone, false, true}, Case{ruin, false, false}, Case{gone, true, false}}) {
    SCOPED_TRACE(k.c->GetDerivedRttiName());
    netEnabled = k.client;
    netIsHost = !k.client;
    auto* b = static_cast<Anim*>(PlaceLoose(k.c, VekVector3{0, 0, 0}));
    ASSERT_NE(b, nullptr);
    VekHandle<GameObject> handle(b);
    b->Kill();
    for (int i = 0; i < 10; ++i) Thread::UpdateAll(kBuildingAnimatedTurn, false, false);
    EXPECT_EQ(handle.Get() == nullptr, k.deleted);
    if (handle.Get()) {
      EXPECT_EQ(b->GetBuildingState(), EntityBuilding::kDestroyed);
      b->RemoveFromCollisionManager();
      delete b;
    }
  }
}

// The armed variant: turrets on the animated pose, off while the building dies and is dead,
// health regenerating by its own task (kind 2) until it respawns with its turrets on.
TEST_F(AnimatedBuildingTest, TheArmedVariantSwitchesItsTurretsAndRegenerates) {
  auto* c = static_cast<EntityBuildingAnimatedArmedClass*>(
      Derive("armedanimatedbuilding", "fort",
             {{B::kGeometry, "x"}, {G::kMaxHealth, "600"}, {AB::kAnimationBank, "rig"},
              {AB::kIdleClip, "idle"}, {AB::kDeathClip, "death"}, {B::kDestroyedGeometry, "dead"},
              {EntityBuildingAnimatedArmedClass::kTurretSection, "turret"},
              {EntityBuildingAnimatedArmedClass::kTurretSection, "turret3"}}));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->respawnTime, 120.0f);
  auto* b = static_cast<EntityBuildingAnimatedArmed*>(PlaceBuilding(c, VekVector3{0, 0, 0}));
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->IsRtti(EntityBuildingAnimated::rttiHashEntityBuildingAnimated));
  EXPECT_FALSE(b->IsRtti(VekHash("EntityBuildingArmed").Get()));
  EXPECT_EQ(b->GetThreadList(), &Thread::CurrentTurnList());
  EXPECT_EQ(b->GetTurretCount(), 2);
  for (int i : {-1, 2, 8}) EXPECT_EQ(b->GetTurretPtr(i), nullptr);
  EXPECT_TRUE(b->GetTurret(0)->IsThreadActive());
  EXPECT_TRUE(b->GetTurret(1)->IsThreadActive());

  b->SetCurHealth(0.0f, true, nullptr);
  EXPECT_EQ(b->GetBuildingState(), EntityBuilding::kDying);
  EXPECT_FALSE(b->GetTurret(0)->IsThreadActive());
  for (int i = 0; i < 7; ++i) Thread::UpdateAll(kBuildingAnimatedTurn, false, false);
  EXPECT_EQ(b->GetBuildingState(), EntityBuilding::kDestroyed);
  EXPECT_FLOAT_EQ(b->GetAddHealth(), 5.0f);
  for (int i = 0; i < 1200; ++i) Thread::UpdateAll(kBuildingAnimatedTurn, false, false);
  EXPECT_EQ(b->GetBuildingState(), EntityBuilding::kAlive);
  EXPECT_TRUE(b->GetTurret(0)->IsThreadActive());
  EXPECT_TRUE(b->GetTurret(1)->IsThreadActive());
}

}  // namespace

// The armed variant's record: health and alive, then per turret its pilot's character and its
// state, with no building state and no transition. A gunner the host moved from turret 0 to
// turret 1 sits in turret 1 alone on the copy, and his character's vehicle is turret 1; a record
// cut anywhere is refused.
TEST_F(AnimatedBuildingTest, TheArmedVariantsRecordMovesGunnersBetweenTurrets) {
  auto* c = static_cast<EntityBuildingAnimatedArmedClass*>(
      Derive("armedanimatedbuilding", "net_fort",
             {{B::kGeometry, "x"}, {G::kMaxHealth, "600"}, {AB::kAnimationBank, "rig"},
              {AB::kIdleClip, "idle"}, {EntityBuildingAnimatedArmedClass::kTurretSection, "turret"},
              {EntityBuildingAnimatedArmedClass::kTurretSection, "turret3"}}));
  ASSERT_NE(c, nullptr);
  auto place = [&] { return static_cast<EntityBuildingAnimatedArmed*>(PlaceBuilding(c, VekVector3{0, 0, 0})); };
  EntityBuildingAnimatedArmed* host = place();
  EntityBuildingAnimatedArmed* copy = place();
  ASSERT_TRUE(host && copy);
  ASSERT_EQ(host->GetTurretCount(), 2);
  SpawnManager::Create();
  SpawnManager::sSession.localPlayers = 0;
  SpawnManager::Instance()->GetTeamPtr(1)->SetUnitCount(2);
  SpawnManager::InitialUpdate();
  Character* gunner = SpawnManager::Instance()->GetCharacter(0);
  ASSERT_NE(gunner, nullptr);
  TestGameObject body;
  TestPosition unit(&body, &TestGameObject::DefaultClass().controls, -1);
  unit.SetCharacter(gunner);
  gunner->SetUnit(&unit);
  // On the client he still sits in turret 0; the host has him in turret 1.
  copy->GetTurret(0)->SetPilot(&unit);
  gunner->SetVehicle(copy->GetTurret(0));
  host->GetTurret(1)->SetPilot(&unit);
  host->SetCurHealth(300.0f, false, nullptr);

  // What the turrets add: each turret's pilot and state written alone.
  NetPktGroup alone;
  alone.BeginWrite();
  NetFieldIo io(alone, false);
  for (int i = 0; i < 2; ++i) {
    SeatPilots::SeatField(io, *host, *host->GetTurret(i));
    host->GetTurret(i)->NetFields(io);
  }
  int bits = 0;
  const std::vector<uint8_t> bytes = net_record_image::Write(*host, &bits);
  EXPECT_EQ(bits, 12 + alone.GetBitCount());
  ASSERT_TRUE(net_record_image::Read(bytes, *copy));
  EXPECT_EQ(copy->GetTurret(0)->GetPilot(), nullptr);
  EXPECT_EQ(copy->GetTurret(1)->GetPilot(), static_cast<Controllable*>(&unit));
  EXPECT_EQ(gunner->GetVehicle(), static_cast<Controllable*>(copy->GetTurret(1)));
  EXPECT_NEAR(copy->GetCurHealth(), 300.0f, 600.0f / 2047.0f);
  EXPECT_EQ(copy->GetBuildingState(), EntityBuilding::kAlive);
  EXPECT_TRUE(net_record_image::EveryCutRefused(bytes, bits, [&] { return place(); }));
  host->GetTurret(1)->SetPilot(nullptr);
  copy->GetTurret(1)->SetPilot(nullptr);
  gunner->SetVehicle(nullptr);
  gunner->SetUnit(nullptr);
  SpawnManager::Destroy();
  SpawnManager::sSession = SpawnManager::Session{};
}

// The network game hears of an armed animated building when it is placed and when it goes, so
// that its records reach the client copies; a plain animated building, one object for both
// worlds, is never announced.
TEST_F(AnimatedBuildingTest, TheArmedVariantIsAnnouncedToTheNetworkGame) {
  static std::vector<const GameObject*> sCreated;
  static std::vector<const GameObject*> sDestroyed;
  sCreated.clear();
  sDestroyed.clear();
  GameHooks::netCreated = [](GameObject* o) { sCreated.push_back(o); };
  GameHooks::netDestroyed = [](GameObject* o) { sDestroyed.push_back(o); };
  struct Case {
    const char* base;
    const char* type;
    bool announced;
  };
  const Case cases[] = {{"armedanimatedbuilding", "net_gate", true},
                        {"animatedbuilding", "net_mill", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    sCreated.clear();
    sDestroyed.clear();
    EntityBuilding* b = PlaceBuilding(
        Derive(k.base, k.type,
               {{B::kGeometry, "x"}, {G::kMaxHealth, "600"}, {AB::kAnimationBank, "rig"},
                {AB::kIdleClip, "idle"}, {EntityBuildingAnimatedArmedClass::kTurretSection, "turret"}}),
        VekVector3{0, 0, 0});
    ASSERT_NE(b, nullptr);
    const GameObject* object = b;
    EXPECT_EQ(sCreated, k.announced ? std::vector<const GameObject*>{object}
                                    : std::vector<const GameObject*>{});
    std::erase(mPlaced, static_cast<Entity*>(b));
    delete b;
    EXPECT_EQ(sDestroyed, k.announced ? std::vector<const GameObject*>{object}
                                      : std::vector<const GameObject*>{});
  }
}
