// Traps: class keys and sides, the sphere and line triggers, the kill moment on host and
// client, springing by damage, the prop's box (its own per trap, passable by units, after 10 s
// unbuilt), the start without an unbuilt model, the owner's team, visibility, hiding while
// unbuilt, re-arming after a repair, and the contact kill.

#include "props/EntityTrap.h"

#include <gtest/gtest.h>

#include <string>

#include "RigBuildingWorld.h"
#include "effects/SKEffectClass.h"
#include "support/RecordingEffect.h"
#include "entity/GameObjectClass.h"
#include "anim/ZephyrAnim.h"
#include "props/EntityProp.h"
#include "support/LogCapture.h"
#include "support/NetRecordImage.h"
#include "render/VuvModel.h"

namespace {

using prop_test::Keys;
using T = EntityTrapClass;
using B = EntityBuildingClass;
using G = GameObjectClass;

constexpr float kFrame = 0.1f;

class TrapTest : public prop_test::RigBuildingWorld {
 protected:
  void SetUp() override {
    RigBuildingWorld::SetUp();
    SKEffect::s_EffectClasses.Add(VekHash("sparks").Get(), &mSparks);
    ReadClass("prop", "stake", {{EntityPropClass::kGeometry, "x"}});
    sDraws = 0;
    VuvModel::sRenderObserver = [](const VuvModel&, const VekMatrix&, VuvColor, uint32_t) {
      ++sDraws;
    };
  }
  void TearDown() override {
    VuvModel::sRenderObserver = nullptr;
    SKEffect::s_EffectClasses.Clear();
    RigBuildingWorld::TearDown();
  }
  // A trap class over the model "x" with the unbuilt model "shell", the rig's clips ("spring"
  // 1 s, "rearm" 0.5 s), hunting "dru" (side 2) within 3 m, killing at 0.5 s; and the keys.
  static T* TrapClass(const std::string& type, const Keys& more) {
    Keys keys = {{B::kGeometry, "x"},          {B::kUnbuiltGeometry, "shell"},
                 {G::kMaxHealth, "100"},       {T::kAnimationBank, "rig"},
                 {T::kSpringClip, "spring"},   {T::kRearmClip, "rearm"},
                 {T::kTargetSide, "DRU"},      {T::kKillTime, "0.5"},
                 {T::kKillEffect, "sparks"},   {T::kKillEffectOffset, "0 1 0"},
                 {T::kTriggerSound, "snap"}};
    keys.insert(keys.end(), more.begin(), more.end());
    return static_cast<T*>(Derive("trap", type, keys));
  }
  EntityTrap* PlaceTrap(T* c, const VekVector3& at) {
    return static_cast<EntityTrap*>(PlaceBuilding(c, at));
  }
  // Frames until the re-arm clip has played.
  static void Arm(EntityTrap* trap) {
    for (int i = 0; i < 20 && trap->IsRearming(); ++i) trap->Update(kFrame);
    ASSERT_FALSE(trap->IsRearming());
    ASSERT_EQ(trap->GetBuildingState(), EntityBuilding::kAlive);
  }
  static void Frames(EntityTrap* trap, int n) {
    for (int i = 0; i < n; ++i) trap->Update(kFrame);
  }

  static inline int sDraws = 0;
  RecordingEffectClass mSparks;
};

TEST_F(TrapTest, ClassKeysSidesAndDefaults) {
  T* c = TrapClass("pit", {{T::kOwnerSide, "tamrel"},
                           {T::kTriggerOffset, "1 2"},  // incomplete: left as it was
                           {T::kLineRadius, "0.5"},
                           {T::kSolidWhenBuilt, "0"},
                           {T::kContactKill, "3"},
                           {T::kPropClass, "stake"},
                           {T::kPropMatrix, "hp_hologram"}});  // the unbuilt model's bone
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->targetSide, 2);
  EXPECT_EQ(c->ownerSide, 1);
  EXPECT_EQ(c->triggerOffset, (VekVector3{0, 0, 0}));
  EXPECT_EQ(c->killEffectOffset, (VekVector3{0, 1, 0}));
  EXPECT_EQ(c->triggerRadius, 3.0f);
  EXPECT_EQ(c->lineRadius, 0.5f);
  EXPECT_FALSE(c->solidWhenBuilt);
  EXPECT_TRUE(c->contactKill);
  EXPECT_EQ(c->propClass, EntityClass::Find(VekHash("stake").Get()));
  EXPECT_EQ(c->propMatrix.GetTranslation(), (VekVector3{0, 4, 0}));
  EXPECT_EQ(c->meshCollision.GetNumBodies(), 1);  // "CollisionMesh" from the mesh "x"
  struct Side {
    const char* name;
    int code;
  };
  for (const Side s : {Side{"tam", 1}, Side{"Druvash", 2}, Side{"vor", 3}, Side{"KEL", 4},
                       Side{"neutral", 0}, Side{"locals", 0}, Side{"", 0}}) {
    EXPECT_EQ(T::SideCodeOf(s.name), s.code) << s.name;
  }
  // A derived class copies the settings but not the mesh collision.
  T* child = static_cast<T*>(Derive("pit", "pit2", {}));
  EXPECT_EQ(child->targetSide, 2);
  EXPECT_EQ(child->springClip, c->springClip);
  EXPECT_EQ(child->meshCollision.GetNumBodies(), 0);
  // Clip keys before the bank find nothing; such a trap opens no skeleton.
  T* bare = static_cast<T*>(Derive("trap", "bare", {{B::kGeometry, "x"}, {T::kSpringClip, "spring"}}));
  EXPECT_EQ(bare->springClip, nullptr);
  EntityTrap* trap = PlaceTrap(bare, VekVector3{40, 0, 40});
  ASSERT_NE(trap, nullptr);
  EXPECT_EQ(trap->GetEntityType(), 18);
  EXPECT_EQ(trap->GetThreadList(), &Thread::CurrentTurnList());
  trap->Update(kFrame);
  EXPECT_EQ(trap->GetCurrentClip(), nullptr);
}

// A trap class that names itself as its prop stands without one (each trap would build
// another beside itself without end); a class derived from it may carry it as its prop.
TEST_F(TrapTest, ATrapThatIsItsOwnPropHasNone) {
  LogCapture log;
  T* loop = TrapClass("loop", {{T::kPropClass, "loop"}});
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->propClass, nullptr);
  EXPECT_TRUE(log.Contains("its own prop"));
  EntityTrap* trap = PlaceTrap(loop, VekVector3{0, 0, 0});
  ASSERT_NE(trap, nullptr);
  EXPECT_EQ(trap->GetProp(), nullptr);

  T* outer = static_cast<T*>(Derive("loop", "outer", {{T::kPropClass, "loop"}}));
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->propClass, loop);
  EntityTrap* carrier = PlaceTrap(outer, VekVector3{20, 0, 0});
  ASSERT_NE(carrier, nullptr);
  ASSERT_NE(carrier->GetProp(), nullptr);
  EXPECT_TRUE(carrier->GetProp()->IsRtti(EntityTrap::rttiHashEntityTrap));
}

// The sphere trigger: another side's unit springs nothing; the hunted side's does; at the kill
// moment every unit in reach dies whatever its side, removed on the host only; the trap then
// stands unbuilt.
TEST_F(TrapTest, TheKillMomentTakesEveryUnitInReach) {
  T* c = TrapClass("pit", {});
  for (const bool client : {false, true}) {
    SCOPED_TRACE(client ? "client" : "host");
    netEnabled = client;
    netIsHost = !client;
    const VekVector3 at{client ? 30.0f : 0.0f, 0, 0};
    EntityTrap* trap = PlaceTrap(c, at);
    ASSERT_NE(trap, nullptr);
    Arm(trap);
    EXPECT_EQ(trap->GetCurrentClip(), c->springClip);
    EXPECT_EQ(trap->GetClipTime(), 0.0f);
    VekHandle<GameObject> friendOfTam(PlaceSoldier(at + VekVector3{1, 0, 0}, 1));
    Frames(trap, 3);
    EXPECT_FALSE(trap->IsSprung());
    VekHandle<GameObject> hunted(PlaceSoldier(at + VekVector3{0, 0, 1}, 2));
    VekHandle<GameObject> far(PlaceSoldier(at + VekVector3{20, 0, 0}, 2));
    trap->Update(kFrame);
    EXPECT_TRUE(trap->IsSprung());
    EXPECT_EQ(trap->GetCurrentClip(), c->springClip);
    EXPECT_EQ(Plays("snap"), client ? 2 : 1);
    Frames(trap, 3);  // 0.4 s into the spring clip: no one dead yet
    ASSERT_NE(friendOfTam.Get(), nullptr);
    EXPECT_TRUE(friendOfTam.Get()->IsAlive());
    trap->Update(kFrame);  // the kill moment
    EXPECT_EQ(friendOfTam.Get() == nullptr, !client);
    EXPECT_EQ(hunted.Get() == nullptr, !client);
    if (client) {
      EXPECT_FALSE(friendOfTam.Get()->IsAlive());
      EXPECT_FALSE(hunted.Get()->IsAlive());
    }
    ASSERT_NE(far.Get(), nullptr);
    EXPECT_TRUE(far.Get()->IsAlive());
    EXPECT_EQ(mSparks.GetBuiltCount(), client ? 2 : 1);
    EXPECT_EQ(mSparks.GetBuilt(mSparks.GetBuiltCount() - 1)->GetMatrix().GetTranslation(),
              (at + VekVector3{0, 1, 0}));
    Frames(trap, 5);  // the clip's end
    EXPECT_EQ(trap->GetBuildingState(), EntityBuilding::kUnbuilt);
    EXPECT_FALSE(trap->IsAlive());
    EXPECT_FALSE(trap->IsSprung());
    EXPECT_EQ(trap->GetTargetCategory(), EntityBuilding::kCategoryUnbuilt);
    EXPECT_EQ(trap->GetModel(), c->unbuiltModel);
    if (GameObject* left = far.Get()) {
      static_cast<EntitySoldier*>(left)->RemoveFromCollisionManager();
    }
  }
}

// The line trigger and the victim filters, as one table: which unit springs the trap.
TEST_F(TrapTest, WhoSpringsTheTrap) {
  struct Case {
    const char* name;
    Keys keys;
    VekVector3 offset;    // from the trap
    VekVector3 velocity;  // of the unit
    int team;
    bool springs;
  };
  const Keys line = {{T::kLineRadius, "1.0"}, {T::kMinCrossingSpeed, "0.5"}};
  const Case cases[] = {
      {"hunted in the sphere", {}, {1, 0, 0}, {0, 0, 0}, 2, true},
      {"another side", {}, {1, 0, 0}, {0, 0, 0}, 1, false},
      {"side 4", {{T::kTargetSide, "kel"}}, {1, 0, 0}, {0, 0, 0}, 3, true},
      {"radius at the minimum", {{T::kMinVictimRadius, "RADIUS"}}, {1, 0, 0}, {0, 0, 0}, 2, false},
      {"line: crossing toward", line, {0, 0, 1.2f}, {0, 0, -2}, 2, true},
      {"line: standing on it", line, {0, 0, 0.5f}, {0, 0, 0}, 2, false},
      {"line: moving away", line, {0, 0, 1.2f}, {0, 0, 2}, 2, false},
      {"line: too slow", line, {0, 0, 1.2f}, {0, 0, -0.4f}, 2, false},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const VekVector3 at{float(n) * 50.0f, 0, 60};
    // The soldier first, so the minimum can be his own radius.
    EntitySoldier* s = PlaceSoldier(at + k.offset, k.team);
    ASSERT_NE(s, nullptr);
    s->SetVelocity(k.velocity);
    Keys keys = k.keys;
    for (auto& [key, value] : keys) {
      if (value == "RADIUS") value = std::to_string(s->GetGridEntry().GetCollisionRadius());
    }
    EntityTrap* trap = PlaceTrap(TrapClass("t" + std::to_string(n++), keys), at);
    ASSERT_NE(trap, nullptr);
    Arm(trap);
    trap->Update(kFrame);
    EXPECT_EQ(trap->IsSprung(), k.springs);
    s->RemoveFromCollisionManager();
  }
}

// Shot to 0 while armed, the trap springs (and goes unbuilt at the clip's end, not killed).
TEST_F(TrapTest, ShootingAnArmedTrapSpringsIt) {
  EntityTrap* trap = PlaceTrap(TrapClass("pit", {}), VekVector3{0, 0, 0});
  Arm(trap);
  trap->SetCurHealth(0.0f, true, nullptr);
  EXPECT_TRUE(trap->IsSprung());
  EXPECT_EQ(trap->GetBuildingState(), EntityBuilding::kAlive);
  Frames(trap, 11);
  EXPECT_EQ(trap->GetBuildingState(), EntityBuilding::kUnbuilt);
}

// Springing puts a trap that is solid when sprung into the collision manager and takes one
// that is not out; being built up does the same by its own flag.
TEST_F(TrapTest, TheSolidFlagsDecideTheCollisionManager) {
  struct Case {
    const char* sprung;
    const char* built;
    bool inWhenBuilt;
    bool inWhenSprung;
  };
  int n = 0;
  for (const Case k : {Case{"1", "0", false, true}, Case{"0", "1", true, false},
                       Case{"1", "1", true, true}}) {
    SCOPED_TRACE(n);
    EntityTrap* trap = PlaceTrap(
        TrapClass("s" + std::to_string(n), {{T::kSolidWhenSprung, k.sprung}, {T::kSolidWhenBuilt, k.built}}),
        VekVector3{float(n) * 20.0f, 0, -80});
    ++n;
    EXPECT_EQ(trap->IsInCollisionList(), k.inWhenBuilt);
    Arm(trap);
    PlaceSoldier(trap->GetPosition() + VekVector3{1, 0, 0}, 2);
    trap->Update(kFrame);
    ASSERT_TRUE(trap->IsSprung());
    EXPECT_EQ(trap->IsInCollisionList(), k.inWhenSprung);
  }
}

// With a prop each trap has a box of its own around the prop: units pass, rays and shots
// meet it; it becomes the unbuilt trap's collision only after more than 10 s.
TEST_F(TrapTest, ThePropsBoxIsTheTrapsOwnAndComesAfterTenSeconds) {
  T* c = TrapClass("pit", {{T::kPropClass, "stake"}, {T::kSolidWhenBuilt, "1"}});
  EntityTrap* a = PlaceTrap(c, VekVector3{0, 0, 0});
  EntityTrap* b = PlaceTrap(c, VekVector3{30, 0, 0});
  ASSERT_TRUE(a && b);
  ASSERT_NE(a->GetProp(), nullptr);
  for (EntityTrap* t : {a, b}) {
    EXPECT_EQ(t->GetBoxCollision().GetNumBodies(), 1);
    EXPECT_EQ(t->GetBoxCollision().GetCollisionMask(kCollisionSoft).Get(), 0u);
    EXPECT_EQ(t->GetBoxCollision().GetCollisionMask(kCollisionRigid).Get(), 0u);
    EXPECT_NE(t->GetBoxCollision().GetCollisionMask(kCollisionOrdnance).Get(), 0u);
  }
  // The box of "x" (2 x 2 x 4) stands on the ground with its centre raised by half its half
  // height; the target point is that centre.
  EXPECT_EQ(a->GetTargetPoint(gVectorZero, gVectorZero, 0), (VekVector3{0, 0.5f, 0}));
  EXPECT_EQ(b->GetTargetPoint(gVectorZero, gVectorZero, 0), (VekVector3{30, 0.5f, 0}));
  EXPECT_EQ(a->GetTargetBodyID(gVectorZero, gVectorZero), -1);
  // Built up (solid when built): the mesh collision; the prop is hidden.
  EXPECT_FALSE(a->UsesBoxCollision());
  EXPECT_TRUE(a->IsInCollisionList());
  auto* prop = static_cast<EntityProp*>(a->GetProp());
  EXPECT_FALSE(prop->IsSceneActive());
  EXPECT_FALSE(prop->IsInCollisionList());

  Arm(a);
  a->SetCurHealth(0.0f, true, nullptr);
  Frames(a, 11);
  ASSERT_EQ(a->GetBuildingState(), EntityBuilding::kUnbuilt);
  EXPECT_TRUE(prop->IsSceneActive());
  EXPECT_TRUE(prop->IsInCollisionList());
  while (a->GetUnbuiltTime() + kFrame <= 10.0f) a->Update(kFrame);
  EXPECT_FALSE(a->UsesBoxCollision());
  Frames(a, 2);
  EXPECT_TRUE(a->UsesBoxCollision());
  ASSERT_TRUE(a->IsInCollisionList());
  // Rays and shots meet the box (its top 1.5 m up); soldiers and vehicles go through it.
  for (const bool shot : {false, true}) {
    EXPECT_FLOAT_EQ(a->RayHit(VekVector3{0, 5, 0.2f}, VekVector3{0, -1, 0}, 10.0f, nullptr,
                              nullptr, shot),
                    0.35f);
  }
}

// A class without an unbuilt model starts alive and armed at the end of its spring clip; its
// first trigger takes it unbuilt in the same update, without a kill, and it shows no model
// until it is built up again.
TEST_F(TrapTest, WithoutAnUnbuiltModelTheTrapStartsAtTheSpringClipsEnd) {
  T* plain = static_cast<T*>(Derive("trap", "plain",
                                    {{B::kGeometry, "x"}, {G::kMaxHealth, "100"},
                                     {T::kAnimationBank, "rig"}, {T::kSpringClip, "spring"},
                                     {T::kTargetSide, "dru"}, {T::kKillTime, "0.5"}}));
  EntityTrap* trap = PlaceTrap(plain, VekVector3{0, 0, 0});
  EXPECT_EQ(trap->GetBuildingState(), EntityBuilding::kAlive);
  EXPECT_FALSE(trap->IsRearming());
  trap->Update(kFrame);
  EXPECT_EQ(trap->GetCurrentClip(), plain->springClip);
  EXPECT_FLOAT_EQ(trap->GetClipPosition(), 1.0f);
  VekHandle<GameObject> s(PlaceSoldier(VekVector3{1, 0, 0}, 2));
  trap->Update(kFrame);
  EXPECT_EQ(trap->GetBuildingState(), EntityBuilding::kUnbuilt);
  ASSERT_NE(s.Get(), nullptr);
  EXPECT_TRUE(s.Get()->IsAlive());
  EXPECT_EQ(trap->GetModel(), nullptr);
  trap->Update(kFrame);
  trap->SetCurHealth(100.0f, true, nullptr);
  EXPECT_EQ(trap->GetBuildingState(), EntityBuilding::kAlive);
  EXPECT_EQ(trap->GetModel(), plain->GetModel());
}

// The owner side sets the team: the last team of that side code, 0 when none has it.
TEST_F(TrapTest, TheOwnerSideSetsTheTeam) {
  TeamManager::GetTeam(5)->SetName("tamrel");
  struct Case {
    const char* owner;
    int team;
  };
  int n = 0;
  for (const Case k : {Case{"tam", 5}, Case{"dru", 2}, Case{"vor", 0}}) {
    SCOPED_TRACE(k.owner);
    EntityTrap* trap =
        PlaceTrap(TrapClass("o" + std::to_string(n), {{T::kOwnerSide, k.owner}}),
                  VekVector3{float(n) * 20.0f, 0, -40});
    ++n;
    trap->Update(kFrame);
    EXPECT_EQ(trap->GetTeam(), k.team);
    EXPECT_EQ(trap->GetPerceivedTeam(), k.team);
  }
}

// The hunted side does not see the trap; others do.
TEST_F(TrapTest, TheHuntedSideDoesNotSeeTheTrap) {
  EntityTrap* trap = PlaceTrap(TrapClass("pit", {}), VekVector3{0, 0, 0});
  EntitySoldier* dru = PlaceSoldier(VekVector3{50, 0, 0}, 2);
  EntitySoldier* tam = PlaceSoldier(VekVector3{60, 0, 0}, 1);
  EXPECT_FALSE(trap->IsVisibleToMe(dru));
  EXPECT_TRUE(trap->IsVisibleToMe(tam));
}

// Hide while unbuilt: not drawn once the unbuilt trap stands behind its box; drawn otherwise.
TEST_F(TrapTest, AHiddenUnbuiltTrapIsNotDrawn) {
  for (const bool hide : {true, false}) {
    SCOPED_TRACE(hide);
    T* c = TrapClass(hide ? "hidden" : "shown",
                     {{T::kPropClass, "stake"}, {T::kHideWhileUnbuilt, hide ? "1" : "0"}});
    EntityTrap* trap = PlaceTrap(c, VekVector3{hide ? 0.0f : 30.0f, 0, 0});
    Arm(trap);
    sDraws = 0;
    trap->Render(0, 1.0f, 0);
    EXPECT_EQ(sDraws, 1);  // armed: drawn
    trap->SetCurHealth(0.0f, true, nullptr);
    Frames(trap, 11);
    sDraws = 0;
    trap->Render(0, 1.0f, 0);
    EXPECT_EQ(sDraws, 1);  // unbuilt, no box yet
    Frames(trap, 101);
    ASSERT_TRUE(trap->UsesBoxCollision());
    sDraws = 0;
    trap->Render(0, 1.0f, 0);
    EXPECT_EQ(sDraws, hide ? 0 : 1);
  }
}

// A repair (health to the maximum) plays the re-arm clip; then the trap is armed on the first
// frame of its spring clip and springs again.
TEST_F(TrapTest, ARepairReArmsTheTrap) {
  T* c = TrapClass("pit", {});
  EntityTrap* trap = PlaceTrap(c, VekVector3{0, 0, 0});
  Arm(trap);
  trap->SetCurHealth(0.0f, true, nullptr);
  Frames(trap, 11);
  ASSERT_EQ(trap->GetBuildingState(), EntityBuilding::kUnbuilt);
  trap->SetCurHealth(50.0f, true, nullptr);  // half repaired: still unbuilt
  EXPECT_EQ(trap->GetBuildingState(), EntityBuilding::kUnbuilt);
  trap->SetCurHealth(100.0f, true, nullptr);
  EXPECT_EQ(trap->GetBuildingState(), EntityBuilding::kAlive);
  EXPECT_TRUE(trap->IsAlive());
  EXPECT_TRUE(trap->IsRearming());
  EXPECT_FALSE(trap->IsSprung());
  EXPECT_EQ(trap->GetModel(), c->GetModel());
  trap->Update(kFrame);
  EXPECT_EQ(trap->GetCurrentClip(), c->rearmClip);
  Arm(trap);
  EXPECT_EQ(trap->GetCurrentClip(), c->springClip);
  EXPECT_EQ(trap->GetClipPosition(), 0.0f);
  PlaceSoldier(VekVector3{1, 0, 0}, 2);
  trap->Update(kFrame);
  EXPECT_TRUE(trap->IsSprung());
}

// Contact kill: while sprung, a touching unit of the hunted side dies; others do not.
TEST_F(TrapTest, ContactKillTakesTheHuntedSideWhileSprung) {
  EntityTrap* trap = PlaceTrap(TrapClass("jaws", {{T::kContactKill, "1"}}), VekVector3{0, 0, 0});
  EntitySoldier* dru = PlaceSoldier(VekVector3{50, 0, 0}, 2);
  EntitySoldier* tam = PlaceSoldier(VekVector3{60, 0, 0}, 1);
  CollisionResult contact{};
  Arm(trap);
  trap->CollisionCallback(contact, dru, nullptr);  // armed, not sprung: nothing
  EXPECT_TRUE(dru->IsAlive());
  trap->SetCurHealth(0.0f, true, nullptr);
  ASSERT_TRUE(trap->IsSprung());
  trap->CollisionCallback(contact, tam, nullptr);
  EXPECT_TRUE(tam->IsAlive());
  trap->CollisionCallback(contact, dru, nullptr);
  EXPECT_FALSE(dru->IsAlive());
}

// The trap's record is its triggered flag alone, stored both ways; a cut record is refused.
TEST_F(TrapTest, NetRecordCarriesTheTriggeredFlag) {
  T* pit = TrapClass("net_pit", {});
  EntityTrap* sprung = PlaceTrap(pit, VekVector3{0, 0, 0});
  EntityTrap* armed = PlaceTrap(pit, VekVector3{10, 0, 0});
  Arm(sprung);
  Arm(armed);
  sprung->SetCurHealth(0.0f, true, nullptr);
  ASSERT_TRUE(sprung->IsSprung());
  ASSERT_FALSE(armed->IsSprung());
  int bits = 0;
  const std::vector<uint8_t> up = net_record_image::Write(*sprung, &bits);
  EXPECT_EQ(bits, 1);
  const std::vector<uint8_t> down = net_record_image::Write(*armed);
  EntityTrap* copy = PlaceTrap(pit, VekVector3{20, 0, 0});
  ASSERT_TRUE(net_record_image::Read(up, *copy));
  EXPECT_TRUE(copy->IsSprung());
  ASSERT_TRUE(net_record_image::Read(down, *copy));
  EXPECT_FALSE(copy->IsSprung());
  EXPECT_FALSE(net_record_image::Read(up, *copy, 0));
  EXPECT_FALSE(copy->IsSprung());  // nothing applied from a cut record
}

}  // namespace
