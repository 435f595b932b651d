/*
 * Checks a grappling hook through its whole life: fired along +Z, it flies, latches and pulls its
 * soldier in, or reels back to the hand. The fixture builds the soldier, his aimer and the
 * launcher, and puts recorders in place of the ribbon's submission and the hook's calls on the
 * soldier. Most tests make a hook with Fire and step it with Turn, which plays the part of the
 * game loop and deletes the hook once it reports its end. A trigger byte shared by launcher and
 * hook steers both, so a test lets go by writing a negative value to it. The last tests read the
 * cable's recorded vertices to judge its segment count and its wave.
 */
#include "weapon/OrdnanceGrapplingHook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/collision/CollisionWorldFixture.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "entity/EntityDesc.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameHooks.h"
#include "entity/SoldierAnimatorClass.h"
#include "render/VuvCamera.h"
#include "view/CameraManager.h"
#include "view/ChaseCamera.h"
#include "render/VuvRenderer.h"
#include "support/TestGameObject.h"
#include "tests/weapon/ScenePass.h"
#include "tests/weapon/WeaponTestSupport.h"
#include "weapon/Aimer.h"
#include "weapon/CableRibbon.h"

namespace {

using namespace collision_world_test;

constexpr uint32_t kVelocity = 0x32741C32;
constexpr uint32_t kGrapplingHookLifeSpan = 0x7C7C544B;

// One submitted ribbon, with its vertex bytes copied out so that a test can read them after Render
// has returned.
struct GrapplingHookDrawn {
  uint32_t vertexCount;
  std::vector<uint8_t> bytes;
};
std::vector<GrapplingHookDrawn> gGrapplingHookDrawn;
std::vector<float> gStateTimes;
// What the hook passed to the soldier's registration call, in order: its own pointer when it takes
// hold, null when it lets go.
std::vector<OrdnanceGrapplingHook*> gRegistered;

// Reads the position of vertex i, taken as the first three floats of a 24-byte vertex: vertex 3
// starts at byte 72. The 24 must agree with the stride the recorder copied with. The memcpy avoids
// reading floats through a byte pointer that may not be aligned for them.
VekVector3 Pos(const GrapplingHookDrawn& d, uint32_t i) {
  float p[3];
  std::memcpy(p, d.bytes.data() + i * 24, sizeof p);
  return VekVector3(p[0], p[1], p[2]);
}

class Hooks : public CollisionWorld {
 protected:
  void SetUp() override {
    Thread::Reset();
    CollisionWorld::SetUp();
    EntityClass::UnlinkAll();
    WeaponClass::UnlinkAll();
    OrdnanceClass::UnlinkAll();
    EntitySoldierClass::ResetReadingState();
    mHook = new OrdnanceGrapplingHookClass(VekHash("grapplinghook").Get());
    mHook->SetProperty(kVelocity, "20");
    // Velocity times life span gives the range, 20 m/s for 1 s; the tests' distances and turn
    // counts are worked out from these two values.
    mHook->SetProperty(kGrapplingHookLifeSpan, "1");  // 20 m of range
    mHook->SetProperty(0x5F0CE10D, "hook_pull");
    mLauncherClass = new WeaponGrapplingHookClass(VekHash("grapplinghookweapon").Get());
    mLauncherClass->ordnance = mHook;
    root = std::make_unique<EntitySoldierClass>(VekHash("soldier").Get());
    type.reset(static_cast<EntitySoldierClass*>(root->Derive(VekHash("trooper").Get())));
    type->PostReadSetup();
    EntityDesc desc;
    desc.playerIndex = -1;
    soldier.reset(static_cast<EntitySoldier*>(type->Build(desc)));
    ASSERT_NE(soldier, nullptr);
    mMount.Reset();
    mAimerClass.fireWhenClamped = true;
    mAimer = std::make_unique<Aimer>(&mAimerClass, nullptr, &mMount);
    // The aim starts 1 m above the soldier's origin and points along +Z, which is why targets are
    // placed at y 1 and the cable's rest height is 1.
    mAimer->SetSoldierInfo(VekVector3(0, 1, 0), VekVector3(0, 0, 1));
    WeaponDesc w;
    w.owner = soldier.get();
    // The weapon keeps the address of the fixture's byte, so a later write to mTrigger is seen
    // without another call. The tests use positive values for a held trigger and -1 for a release.
    w.trigger = &mTrigger;
    w.aimer = mAimer.get();
    w.ammunition = 10;
    mLauncher.reset(static_cast<WeaponGrapplingHook*>(mLauncherClass->Build(w)));
    gGrapplingHookDrawn.clear();
    gStateTimes.clear();
    gRegistered.clear();
    // Keeps each cable in memory instead of handing it to the renderer. The hook is static, so
    // TearDown must put the real submission back for later tests.
    CableRibbon::sSubmit = [](const CableRibbon& r, pcVuvShader*) {
      gGrapplingHookDrawn.push_back(
          {r.vertexCount, std::vector<uint8_t>(r.bytes, r.bytes + r.vertexCount * r.Stride())});
    };
    // These static calls are replaced after the soldier is built, because building a soldier
    // installs the real ones; set any earlier, the recorders would be overwritten.
    OrdnanceGrapplingHook::sSoldier.setStateTime = [](GameObject*, float t) { gStateTimes.push_back(t); };
    OrdnanceGrapplingHook::sSoldier.setGrapplingHook = [](GameObject*, OrdnanceGrapplingHook* h) {
      gRegistered.push_back(h);
    };
    VekMatrix identity;
    identity.Reset();
    mCamera.SetMatrix(identity);
    VuvRenderer::SetCamera(&mCamera);
  }
  void TearDown() override {
    // Hooks go first: the end of a hook still reaches its launcher and its soldier, so both must
    // be alive. HookList returns a separate vector, so deleting hooks does not disturb the loop.
    for (OrdnanceGrapplingHook* h : HookList()) delete h;
    // The renderer was given the address of a fixture member, which must not stay there once the
    // fixture is gone.
    VuvRenderer::SetCamera(nullptr);
    CableRibbon::sSubmit = &CableRibbon::SubmitToRenderer;
    OrdnanceGrapplingHook::sSoldier = {};
    mLauncher.reset();
    mAimer.reset();
    // Taken down in the reverse order of building: the soldier before his class, and that class
    // before the root it was derived from.
    soldier.reset();
    type.reset();
    root.reset();
    EntityClass::UnlinkAll();
    WeaponClass::UnlinkAll();
    OrdnanceClass::UnlinkAll();
    SoldierAnimatorClass::Destroy();
    CollisionWorld::TearDown();
    Thread::Reset();
    GameHooks::Reset();
    MemoryPool::DestroyAll();
  }

  static std::vector<OrdnanceGrapplingHook*> HookList() { return LiveOrdnance<OrdnanceGrapplingHook>(); }
  // A hook fired by the launcher along +Z, as the cannon makes it.
  OrdnanceGrapplingHook* Fire(Weapon* weapon = nullptr) {
    OrdnanceDesc d;
    d.position = mAimer->GetFirePos();
    d.direction = mAimer->GetDir();
    d.ownerObject = soldier.get();
    d.weapon = weapon != nullptr ? weapon : mLauncher.get();
    auto* hook = static_cast<OrdnanceGrapplingHook*>(mHook->Build(d));
    // Fire builds the hook straight from its class, without the launcher's Update, so the launcher
    // has to be handed it here. A hook fired for another weapon is not handed over, and neither is
    // a failed build.
    if (hook != nullptr && weapon == nullptr) mLauncher->SetOrdnance(hook);
    return hook;
  }
  // One turn of the hook (false once deleted) and, while it lives, of the soldier's pull.
  bool Turn(OrdnanceGrapplingHook* hook, float dt) {
    // False from Update or CheckCollision means the hook has ended and the caller must delete it.
    // After Turn returns false the test's pointer dangles and must not be used again.
    if (!hook->Update(dt)) {
      delete hook;
      return false;
    }
    if (hook->mCollisionLink.IsLinked() && !hook->CheckCollision()) {
      delete hook;
      return false;
    }
    // Reached by a surviving hook alone, so the turn in which a hook ends does not move the
    // soldier.
    hook->MoveSoldier(soldier.get(), dt);
    return true;
  }
  bool InCollision() const { return soldier->GetCollisionObject()->IsInCollisionList(); }

  OrdnanceGrapplingHookClass* mHook = nullptr;
  WeaponGrapplingHookClass* mLauncherClass = nullptr;
  std::unique_ptr<EntitySoldierClass> root, type;
  struct Deleter {
    void operator()(EntitySoldier* s) const { delete s; }
  };
  std::unique_ptr<EntitySoldier, Deleter> soldier;
  VekMatrix mMount;
  AimerClass mAimerClass;
  std::unique_ptr<Aimer> mAimer;
  std::unique_ptr<WeaponGrapplingHook> mLauncher;
  VuvCamera mCamera;
  int8_t mTrigger = 0;
};

// Each row flies the hook 1 m a turn (20 m/s for 0.05 s) to a box centred at z 11 whose near face
// is at z 10, then follows the latch, the delay and the pull to one of the two endings.
TEST_F(Hooks, ALatchPullsTheSoldierOutOfCollisionUntilHeArrivesOrLetsGo) {
  struct Case {
    const char* what;
    CollisionObjectType type;
    bool letGo;  // the trigger comes up while he is pulled
  };
  const Case cases[] = {{"building, arriving", kCollisionStatic, false},
                        {"vehicle, arriving", kCollisionRigid, false},
                        {"building, letting go", kCollisionStatic, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row before pulled the soldier away, so he is put back at the origin and, if needed, back
    // among the colliding bodies.
    soldier->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, gVectorZero));
    if (!InCollision()) soldier->GetCollisionObject()->AddSoftToCollisionManager();
    TestGameObject target;
    WorldObject* wall = Make(c.type, Box(4, 4, 1), VekVector3(0, 1, 11), 5.0f, &target);
    ASSERT_TRUE(c.type == kCollisionStatic ? CollisionManager::AddStaticBody(wall)
                                           : CollisionManager::AddRigidBody(wall));
    mTrigger = 2;
    OrdnanceGrapplingHook* hook = Fire();
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(gRegistered.back(), hook);
    EXPECT_TRUE(mLauncher->IsHookOut());
    const bool inCollisionBefore = InCollision();
    int turns = 0;
    // The bound of 20 turns is the full 1 s of life, so a hook that fails to latch fails the test
    // instead of looping on.
    while (hook->GetState() == OrdnanceGrapplingHook::kFlying && turns < 20) {
      ASSERT_TRUE(Turn(hook, 0.05f));
      ++turns;
      // The vehicle's contact is handed over as the collision manager reports a moving body.
      if (c.type == kCollisionRigid && hook->GetPosition().z >= 10.0f) {
        // The contact point is given as exactly z 10, so the hook ends up on the face even if the
        // turn that crossed it went further.
        hook->Collide(wall, VekVector3(0, 1, 10), VekVector3(0, 0, -1), 0);
      }
    }
    ASSERT_EQ(hook->GetState(), OrdnanceGrapplingHook::kLatched);
    EXPECT_EQ(hook->GetTarget(), &target);
    EXPECT_FALSE(InCollision());
    EXPECT_NEAR(hook->GetPosition().z, 10.0f, 1e-3f);  // on the near face
    // 0.4 s of delay, then the pull at half the flight speed along the cable.
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(Turn(hook, 0.05f));
    EXPECT_EQ(hook->GetState(), OrdnanceGrapplingHook::kLatched);
    EXPECT_EQ(soldier->GetMatrix().GetTranslation(), gVectorZero);
    // Seven turns made 0.35 s, still within the delay; this one brings it to 0.45 s, past the 0.4
    // s at which the pull begins.
    ASSERT_TRUE(Turn(hook, 0.1f));
    ASSERT_EQ(hook->GetState(), OrdnanceGrapplingHook::kPulling);
    const VekVector3 from = soldier->GetMatrix().GetTranslation();
    ASSERT_TRUE(Turn(hook, 0.1f));
    EXPECT_NEAR(Length(soldier->GetMatrix().GetTranslation() - from), 1.0f, 1e-3f);  // 10 m/s
    // He is carried by changes to his matrix, so his velocity stays zero although he moves 1 m in
    // the turn.
    EXPECT_EQ(soldier->GetVelocity(), gVectorZero);
    EXPECT_EQ(soldier->GetPilotAnimation(), VekTEMPHash("hook_pull"));
    bool alive = true;
    if (c.letGo) {
      mTrigger = -1;
      alive = Turn(hook, 0.05f);
      EXPECT_FALSE(alive);
      // The 1 m is from the 0.1 s of pull before the release; the releasing turn adds nothing.
      EXPECT_NEAR(soldier->GetMatrix().GetTranslation().z, from.z + 1.0f, 1e-3f);  // dropped where he was
    } else {
      // Up to 2 s at 10 m/s is 20 m, twice the distance to the wall, so arrival has ample time.
      // The loop tests alive first and so does not touch a deleted hook.
      for (int i = 0; i < 40 && alive; ++i) alive = Turn(hook, 0.05f);
      EXPECT_FALSE(alive);
      EXPECT_GT(soldier->GetMatrix().GetTranslation().z, 5.0f);
    }
    EXPECT_EQ(InCollision(), true);
    // Shows that he was colliding before the latch, so his absence afterwards was the hook's
    // doing.
    EXPECT_TRUE(inCollisionBefore);
    EXPECT_FALSE(mLauncher->IsHookOut());
    EXPECT_EQ(gRegistered.back(), nullptr);
    EXPECT_EQ(gStateTimes.back(), -1.0f);
    // Drops this row's wall before its local target goes out of scope and before the next row
    // places another at the same spot.
    objects.clear();
  }
}

// With the soldier's own calls (a soldier built now installs them over the test's recorders):
// the hook registers with him, holds him in his posture while it lives, and its end lets go.
TEST_F(Hooks, TheSoldierKnowsTheHookThatHoldsHim) {
  // This second soldier has two uses: building him installs the soldiers' own calls, and he shows
  // that the hook registers with its owner and not with whoever was built last.
  EntityDesc desc;
  desc.playerIndex = -1;
  decltype(soldier) bystander(static_cast<EntitySoldier*>(type->Build(desc)));
  ASSERT_NE(bystander, nullptr);
  mTrigger = 2;
  OrdnanceGrapplingHook* hook = Fire();
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(soldier->GetGrapplingHook(), hook);
  EXPECT_EQ(bystander->GetGrapplingHook(), nullptr);
  ASSERT_TRUE(Turn(hook, 0.05f));
  // While the hook lives, each turn holds the recover time at 1; deleting the hook sets it to -1,
  // the same value the recorder sees in the latch test.
  EXPECT_FLOAT_EQ(soldier->GetRecoverTime(), 1.0f);
  delete hook;
  EXPECT_EQ(soldier->GetGrapplingHook(), nullptr);
  EXPECT_FLOAT_EQ(soldier->GetRecoverTime(), -1.0f);
}

// The view that follows a soldier eases in again when a hook takes hold of him and when it
// lets go; a view on another soldier is left alone.
TEST_F(Hooks, TheViewOnTheHookedSoldierEasesInAsTheHookComesAndGoes) {
  EntityDesc desc;
  desc.playerIndex = -1;
  decltype(soldier) bystander(static_cast<EntitySoldier*>(type->Build(desc)));
  ASSERT_NE(bystander, nullptr);
  struct Case {
    const char* what;
    bool onHooked;  // the view follows the soldier the hook holds
  };
  for (const Case& c : {Case{"view on the hooked soldier", true}, Case{"view on another", false}}) {
    SCOPED_TRACE(c.what);
    CameraManager::Create(1);
    CameraManager& cameras = CameraManager::Instance();
    EntitySoldier* shown = c.onHooked ? soldier.get() : bystander.get();
    cameras.Chase(shown, 0);
    ChaseCamera& chase = cameras.GetChaseCamera(0);
    // The time expected after a change of hook: back to 0 for the view on the hooked soldier,
    // still the 1 set below for the other. Starting from 1 makes a restart visible.
    const float rest = c.onHooked ? 0.0f : 1.0f;
    chase.SetTimeSinceChange(1.0f);
    mTrigger = 2;
    OrdnanceGrapplingHook* hook = Fire();
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(chase.GetTimeSinceChange(), rest);
    chase.SetTimeSinceChange(1.0f);
    ASSERT_TRUE(Turn(hook, 0.05f));  // the same hook holding on changes nothing
    EXPECT_EQ(chase.GetTimeSinceChange(), 1.0f);
    delete hook;
    EXPECT_EQ(chase.GetTimeSinceChange(), rest);
    // Empties the camera manager before the next row creates it anew and before the bystander is
    // destroyed at the end of the test.
    cameras.ForgetTrackable(shown);
    cameras.SetNumCameras(0);
    CameraManager::Create(0);
    mTrigger = 0;
  }
}

// Neither a soft body nor the end of the range gives a hold, so the hook turns back and ends at
// the hand without having taken the soldier out of collision.
TEST_F(Hooks, AMissOrTheEndOfRangeReelsBackToTheHand) {
  struct Case {
    const char* what;
    bool soldierInTheWay;
  };
  const Case cases[] = {{"a soldier", true}, {"nothing within range", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.soldierInTheWay) {
      ASSERT_TRUE(CollisionManager::AddSoftBody(Make(kCollisionSoft, Sphere(1), VekVector3(0, 1, 8), 1.0f)));
    }
    mTrigger = 2;
    OrdnanceGrapplingHook* hook = Fire();
    bool alive = true;
    int turns = 0;
    // Testing alive before GetState keeps the loop from reading a hook that Turn has deleted.
    for (; turns < 100 && alive && hook->GetState() != OrdnanceGrapplingHook::kReeling; ++turns)
      alive = Turn(hook, 0.05f);
    ASSERT_TRUE(alive);
    EXPECT_EQ(hook->GetState(), OrdnanceGrapplingHook::kReeling);
    const float farthest = hook->GetPosition().z;
    EXPECT_NEAR(farthest, c.soldierInTheWay ? 8.0f : 20.0f, 1.1f);  // 1 m a turn
    EXPECT_LT(hook->GetVelocity().z, 0.0f);
    for (turns = 0; turns < 100 && alive; ++turns) alive = Turn(hook, 0.05f);
    EXPECT_FALSE(alive);
    // The way back is also 1 m a turn, so the turn count is about the distance in metres: some 20
    // turns from the end of the range, some 8 from the soldier.
    EXPECT_NEAR(turns, farthest / 1.0f, 2.0f);  // back at 20 m/s, gone within a step of the hand
    EXPECT_TRUE(InCollision());
    EXPECT_FALSE(mLauncher->IsHookOut());
    // Without this the body at z 8 would still stand in the way of the second row.
    objects.clear();
  }
}

TEST_F(Hooks, ReleasingTheTriggerInFlightEndsTheHookAtOnce) {
  mTrigger = 2;
  OrdnanceGrapplingHook* hook = Fire();
  ASSERT_TRUE(Turn(hook, 0.05f));
  // A release in flight skips the reeling: the very next update reports the end.
  mTrigger = -1;
  EXPECT_FALSE(Turn(hook, 0.05f));
  EXPECT_FALSE(mLauncher->IsHookOut());
}

TEST_F(Hooks, TheLauncherFiresAgainOnlyOnceItsHookIsGone) {
  mLauncher->Select();
  mTrigger = 1;
  mLauncher->Update(0.05f);
  ASSERT_EQ(HookList().size(), 1u);
  EXPECT_TRUE(mLauncher->IsHookOut());
  // Pressing again before each of these updates, for 5 s in all, leaves the hook still being out
  // as what holds back a second shot.
  for (int i = 0; i < 10; ++i) {
    mTrigger = 1;
    mLauncher->Update(0.5f);
  }
  EXPECT_EQ(HookList().size(), 1u);
  // Deleting the hook is enough to free the launcher; no call on the launcher itself is needed.
  delete HookList()[0];
  EXPECT_FALSE(mLauncher->IsHookOut());
  for (int i = 0; i < 10 && HookList().empty(); ++i) {
    mTrigger = 1;
    mLauncher->Update(0.5f);
  }
  EXPECT_EQ(HookList().size(), 1u);
}

// A bullet does not count as a hook that is out. The second pass matters most: it shows that the
// first shot did not leave the launcher waiting for a hook to return.
TEST_F(Hooks, ALauncherFiringSomethingElseFiresAgain) {
  auto* bolt = new OrdnanceBulletClass(VekHash("bolt").Get());
  bolt->SetProperty(kVelocity, "100");
  mLauncherClass->ordnance = bolt;
  mLauncher->Select();
  for (int shot = 0; shot < 2; ++shot) {
    SCOPED_TRACE(shot);
    for (int i = 0; i < 30 && LiveOrdnance().empty(); ++i) {
      mTrigger = 1;
      mLauncher->Update(0.5f);
    }
    ASSERT_EQ(LiveOrdnance().size(), 1u);
    EXPECT_FALSE(mLauncher->IsHookOut());
    delete LiveOrdnance()[0];  // its life is over
  }
}

TEST_F(Hooks, AHookOfAnotherWeaponHasNoLauncherAndEnds) {
  WeaponCannonClass cannon(VekHash("cannon").Get());
  WeaponDesc w;
  w.owner = soldier.get();
  w.trigger = &mTrigger;
  std::unique_ptr<Weapon> rifle(cannon.Build(w));
  OrdnanceGrapplingHook* hook = Fire(rifle.get());
  ASSERT_NE(hook, nullptr);
  // The hook was given the rifle but does not keep it as its weapon, since it is no grappling hook
  // launcher; the first turn then ends the hook.
  EXPECT_EQ(hook->GetWeapon(), nullptr);
  EXPECT_FALSE(Turn(hook, 0.05f));
  EXPECT_TRUE(InCollision());
}

TEST_F(Hooks, AStrikeOnAnObjectWithoutACollisionModelHoldsWhereItStruck) {
  TestGameObject target;
  WorldObject* holder = Make(kCollisionStatic, Box(1, 1, 1), VekVector3(0, 1, 5), 2.0f, &target);
  // With no collision model there is nothing for the hook to follow, so it latches with a null
  // target and stays at the contact point in the world.
  holder->SetCollisionModel(nullptr);
  OrdnanceGrapplingHook* hook = Fire();
  mTrigger = 2;
  hook->Collide(holder, VekVector3(0, 1, 4), VekVector3(0, 0, -1), 0);
  EXPECT_EQ(hook->GetState(), OrdnanceGrapplingHook::kLatched);
  EXPECT_EQ(hook->GetTarget(), nullptr);
  // Three turns are 0.15 s, inside the 0.4 s delay, so the hook is still waiting and has not begun
  // to pull.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Turn(hook, 0.05f));
  EXPECT_EQ(hook->GetPosition(), VekVector3(0, 1, 4));
  delete hook;
}

// A hook in flight is drawn by the frame's scene: the view sees its render sphere and the pass
// draws the cable from the hand; deleted, it leaves the scene.
TEST_F(Hooks, AHookInFlightIsDrawnByTheScene) {
  mTrigger = 2;
  ScenePass scene(VekVector3(0, 1, 40));
  OrdnanceGrapplingHook* hook = Fire();
  // Flies 5 m out first, so that there is a length of cable to draw.
  ASSERT_TRUE(hook->Update(0.25f));
  gGrapplingHookDrawn.clear();
  scene.Draw();
  EXPECT_EQ(gGrapplingHookDrawn.size(), 1u);
  delete hook;
  gGrapplingHookDrawn.clear();
  scene.Draw();
  EXPECT_TRUE(gGrapplingHookDrawn.empty());
}

// First the segment count for three cable lengths, then the height of the wave in flight and after
// a latch.
TEST_F(Hooks, TheRibbonHasTwoToEightySegmentsAndWobblesOnlyInFlight) {
  mTrigger = 2;
  struct Case {
    float flown;  // seconds of flight before drawing
    uint32_t segments;
  };
  // 20 m/s: 0.005 s is 10 cm (2 segments), 0.31 s 6.2 m (49), 0.9 s 18 m (80 at most).
  const Case cases[] = {{0.005f, 2}, {0.31f, 49}, {0.9f, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flown);
    OrdnanceGrapplingHook* hook = Fire();
    ASSERT_TRUE(hook->Update(c.flown));
    gGrapplingHookDrawn.clear();
    hook->Render(0, 1.0f, 0);
    ASSERT_EQ(gGrapplingHookDrawn.size(), 1u);
    // Each end of a segment is a pair of vertices, so 2 segments make 6, 49 make 100 and 80 make
    // 162. The 49 over 6.2 m are about 12.7 cm each; at that spacing 18 m would need over 140,
    // hence the cap.
    EXPECT_EQ(gGrapplingHookDrawn[0].vertexCount, 2 * (c.segments + 1));
    delete hook;
  }
  // In flight the cable waves sideways (in its vertical plane); latched it is straight.
  OrdnanceGrapplingHook* hook = Fire();
  // The height of the wave: 1 at the first flying update, shrinking with the life left.
  auto wave = [&] {
    gGrapplingHookDrawn.clear();
    hook->Render(0, 1.0f, 0);
    float most = 0.0f;
    for (uint32_t v = 0; v < gGrapplingHookDrawn[0].vertexCount; v += 2) {
      // Vertices v and v + 1 are the two edges of the ribbon at one point, so their mean is the
      // centre line, and its distance from the rest height of 1 is the wave.
      const float mid = 0.5f * (Pos(gGrapplingHookDrawn[0], v).y + Pos(gGrapplingHookDrawn[0], v + 1).y);
      most = std::max(most, std::fabs(mid - 1.0f));
    }
    return most;
  };
  ASSERT_TRUE(hook->Update(0.25f));  // 5 m out, 0.75 s of life left
  // The lower bound is looser than the upper one because the ribbon's points need not fall on the
  // crest of the wave.
  EXPECT_GT(wave(), 0.8f);
  EXPECT_LE(wave(), 1.0f + 1e-4f);
  ASSERT_TRUE(hook->Update(0.25f));  // 0.5 s left: two thirds of the height
  EXPECT_GT(wave(), 0.5f);
  // The height is the life left over the life left at the first update: 0.5 / 0.75 = 0.6667.
  EXPECT_LE(wave(), 0.6667f + 1e-4f);
  TestGameObject target;
  hook->Collide(Make(kCollisionStatic, Box(1, 1, 1), VekVector3(0, 1, 6), 2.0f, &target), hook->GetPosition(),
                VekVector3(0, 0, -1), 0);
  gGrapplingHookDrawn.clear();
  hook->Render(0, 1.0f, 0);
  // Every pair is checked, since a latched cable must be straight along its whole length and not
  // just on average.
  for (uint32_t v = 0; v < gGrapplingHookDrawn[0].vertexCount; v += 2) {
    EXPECT_NEAR(0.5f * (Pos(gGrapplingHookDrawn[0], v).y + Pos(gGrapplingHookDrawn[0], v + 1).y), 1.0f, 1e-4f) << v;
  }
  delete hook;
}

}  // namespace
