// The soldier's draw as the scene manager calls it: soldiers of a type with a box model on the
// standard rig, over a floor slab, with every model draw recorded at the render model and the
// reflection query answered by the test.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "tests/collision/CollisionTestObject.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionPrimitive.h"
#include "collision/CollisionResult.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "effects/SKEffectClass.h"
#include "support/RecordingEffect.h"
#include "entity/AnimationClock.h"
#include "entity/Chunk.h"
#include "entity/ChunkCluster.h"
#include "entity/ControllableClass.h"
#include "entity/EntityDesc.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/GameObjectInterpolator.h"
#include "entity/SoldierAnimator.h"
#include "entity/SoldierAnimatorClass.h"
#include "entity/SoldierAnimatorLowRes.h"
#include "entity/SoldierAnimatorLowResClass.h"
#include "GeometryTestKind.h"
#include "anim/ZephyrAnimBank.h"
#include "render/SKRenderer.h"
#include "render/VuvAnimation.h"
#include "render/VuvCamera.h"
#include "render/VuvDebug.h"
#include "render/VuvLight.h"
#include "render/VuvModel.h"
#include "render/VuvPose.h"
#include "render/VuvRenderer.h"
#include "rules/Character.h"
#include "SoldierRigFixture.h"
#include "support/ArenaHeap.h"
#include "support/SustainedParticles.h"
#include "support/TestGameObject.h"
#include "tools/anim/AnimChunkWriter.h"
#include "tools/anim/SoldierRig.h"
#include "tools/chunk/ChunkWriter.h"
#include "support/AnimationWrappers.h"
#include "tests/weapon/WeaponTestSupport.h"
#include "view/Tracker.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/OrdnanceMissile.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponCannon.h"
#include "weapon/WeaponClass.h"
#include "weapon/WeaponDesc.h"
#include "weapon/WeaponDisguise.h"
#include "rules/TeamManager.h"

namespace {

using collision_world_test::Box;
using E = EntitySoldier;

constexpr float kSoldierRenderTurn = 0.05f;

struct Draw {
  const VuvModel* model;
  VekMatrix matrix;
  uint32_t flags;
};
std::vector<Draw> gDraws;
bool gReflected = false;
const VekMatrix kMirror(gVectorUnitX, VekVector3{0.0f, -1.0f, 0.0f}, gVectorUnitZ,
                        VekVector3{0.0f, -2.0f, 0.0f});

bool Near(const VekVector3& a, const VekVector3& b, float tolerance = 1e-4f) {
  return Length(a - b) < tolerance;
}

class SoldierDrawing : public collision_world_test::CollisionWorld {
 protected:
  // Every test reads the whole rig; its animation records go with the arena.
  ArenaHeap arena{64u << 20};

  void SetUp() override {
    Thread::Reset();
    GameHooks::Reset();
    CollisionWorld::SetUp();
    EntityClass::UnlinkAll();
    EntitySoldierClass::ResetReadingState();
    geometry_test::ClearFixtures();
    rig_test::UseRigAnimation();
    SoldierAnimatorLowResClass::Create();
    // The floor: a static slab with its top at height 0.
    Make(kCollisionStatic, Box(20.0f, 0.5f, 20.0f), VekVector3{0.0f, -0.5f, 0.0f}, 30.0f)
        ->AddStaticToCollisionManager();
    VuvModel::Info body = geometry_test::Box({-0.4f, 0.0f, -0.4f}, {0.4f, 1.8f, 0.4f});
    body.stencilShadow = true;
    geometry_test::FileGameModel("trooper_body", body);
    lowModel = geometry_test::FileGameModel("trooper_low", body);
    root = std::make_unique<EntitySoldierClass>(VekHash("soldier").Get());
    type.reset(static_cast<EntitySoldierClass*>(root->Derive(VekHash("trooper").Get())));
    type->SetProperty(GameObjectClass::kMaxHealth, "100");
    type->SetProperty(EntityGeometryClass::kGeometryName, "trooper_body");
    type->PostReadSetup();
    savedSun = VuvLight::_vSunlightDir;
    VuvLight::_vSunlightDir = Normalize(VekVector3{1.0f, -2.0f, 0.0f});
    gDraws.clear();
    gReflected = false;
    VuvModel::sRenderObserver = [](const VuvModel& model, const VekMatrix& m, VuvColor,
                                   uint32_t flags) { gDraws.push_back({&model, m, flags}); };
    SKRenderer::sReflectionStandIn = [](const VekVector3&, float, VekMatrix* out, bool) {
      if (gReflected) *out = kMirror;
      return gReflected;
    };
    SKRenderer::SetCurrentViewport(0);
  }
  void TearDown() override {
    VuvModel::sRenderObserver = nullptr;
    SKRenderer::sReflectionStandIn = nullptr;
    VuvLight::_vSunlightDir = savedSun;
    Tracker::Cleanup();
    soldiers.clear();
    type.reset();
    root.reset();
    EntityClass::UnlinkAll();
    WeaponClass::UnlinkAll();
    SoldierAnimatorClass::Destroy();
    SoldierAnimatorLowResClass::Destroy();
    AnimationClock::Reset();
    VuvAnimation::ClearTable();
    geometry_test::ClearFixtures();
    CollisionWorld::TearDown();
    Thread::Reset();
    GameHooks::Reset();
  }

  struct Deleter {
    void operator()(EntitySoldier* s) const { delete s; }
  };

  // A soldier of the type (or of another kind) with its character, feet at the point, facing
  // +Z.
  EntitySoldier* Place(const VekVector3& at, int player = 0, EntitySoldierClass* kind = nullptr) {
    EntityDesc desc;
    desc.matrix.SetTranslation(at);
    desc.playerIndex = player;
    auto* s = static_cast<EntitySoldier*>((kind ? kind : type.get())->Build(desc));
    if (s == nullptr) return nullptr;
    soldiers.emplace_back(s);
    characters.push_back(std::make_unique<Character>());
    characters.back()->SetPlayerIndex(player);
    s->SetCharacter(characters.back().get());
    return s;
  }
  static void Turns(int n) {
    for (int i = 0; i < n; ++i) Thread::UpdateAll(kSoldierRenderTurn, false, false);
  }
  // One frame's draw at a level of detail, the draws it made.
  static std::vector<Draw> Frame(EntitySoldier* s, uint8_t level = 0, uint32_t flags = 0) {
    VuvRenderer::SetFrameNumber(VuvRenderer::GetFrameNumber() + 1);
    ++rig_test::gTurn;
    gDraws.clear();
    s->Render(level, 1.0f, flags);
    return gDraws;
  }

  const GameModel* lowModel = nullptr;
  VekVector3 savedSun;
  std::unique_ptr<EntitySoldierClass> root;
  std::unique_ptr<EntitySoldierClass> type;
  std::vector<std::unique_ptr<Character>> characters;
  std::vector<std::unique_ptr<EntitySoldier, Deleter>> soldiers;
};

// With the developer flag gShowSoldierPolyCount a soldier drawn in full detail in front of the
// camera is labelled with his model's vertex and segment counts; without it, nothing.
TEST_F(SoldierDrawing, ThePolygonCountFlagLabelsTheDrawnSoldier) {
  VuvModel::Info heavy = geometry_test::Box({-0.4f, 0.0f, -0.4f}, {0.4f, 1.8f, 0.4f});
  heavy.vertexCount = 600;
  heavy.segmentCount = 5;
  geometry_test::FileGameModel("heavy_body", heavy);
  type->SetProperty(EntityGeometryClass::kGeometryName, "heavy_body");
  EntitySoldier* s = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(s, nullptr);
  Turns(2);
  VuvCamera camera;
  camera.SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, VekVector3{0.0f, 1.0f, 10.0f}));
  VuvRenderer::SetCamera(&camera);
  for (const bool on : {true, false}) {
    gShowSoldierPolyCount = on;
    VuvDebug::EndFrame();
    Frame(s);
    EXPECT_EQ(VuvDebug::GetText3DCount(), on ? 2 : 0);
  }
  gShowSoldierPolyCount = false;
  VuvDebug::EndFrame();
  VuvRenderer::SetCamera(nullptr);
}

// In network play without the frame lock a soldier is drawn between its last two turns, as its
// post-collision step recorded them; otherwise at its last turn.
TEST_F(SoldierDrawing, NetworkPlayDrawsBetweenTheLastTwoTurns) {
  static bool frameLock = false;
  AnimationClock::frameLock = [] { return frameLock; };
  GameHooks::turnRatio = [] { return 0.5f; };
  constexpr int kSlot = 5;
  struct Case {
    bool network;
    bool lock;
    bool blended;
  };
  for (const Case& c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.network << c.lock);
    gameObjectInterpolator.SetNext(kSlot, nullptr);
    // In network play the drawn soldier is the client world's copy of a replicated one.
    GameHooks::isNetworkPlay = c.network ? +[] { return true; } : nullptr;
    GameHooks::isClientWorld = c.network ? +[] { return true; } : nullptr;
    frameLock = c.lock;
    EntitySoldier* s = Place({0.0f, 5.0f, 0.0f});
    ASSERT_NE(s, nullptr);
    s->SetInterpolationSlot(kSlot);
    s->SetNetSlot(c.network ? 2 : -1);
    Turns(4);
    const VekVector3 before = s->GetMatrix().GetTranslation();
    Turns(1);
    const VekVector3 after = s->GetMatrix().GetTranslation();
    ASSERT_LT(after.y, before.y - 0.01f);  // falling
    const std::vector<Draw> draws = Frame(s);
    ASSERT_FALSE(draws.empty());
    const VekVector3 expected = c.blended ? (before + after) * 0.5f : after;
    EXPECT_TRUE(Near(draws[0].matrix.GetTranslation(), expected));
    soldiers.clear();
  }
  gameObjectInterpolator.SetNext(kSlot, nullptr);
}

// A vehicle seat as a plain position of a test game object.
struct TestSeat {
  TestSeat() { position = std::make_unique<TestPosition>(&vehicle, &settings, -1); }
  TestGameObject vehicle;
  ControllableClass settings;
  std::unique_ptr<TestPosition> position;
};

// A seated soldier rides on its vehicle's drawn matrix while the vehicle keeps sending pilot
// information; more than 20 turns without it, or a turn before the last one, and it is gone.
TEST_F(SoldierDrawing, SeatedSoldierRidesItsVehicleWhilePilotInfoIsFresh) {
  TestSeat seat;
  EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f});
  characters.back()->SetVehicle(seat.position.get());
  static int turn = 0;
  GameHooks::turnNumber = [] { return turn; };
  turn = 40;
  VekMatrix sitting;
  sitting.Reset();
  sitting.SetTranslation(VekVector3{1.0f, 2.0f, 3.0f});
  s->SetPilotInfo(sitting, VekVector3{0.0f, 0.0f, 0.0f}, VekHash("seated").Get(), false, -1.0f,
                  -1.0f, -1.0f, kSoldierRenderTurn);
  ASSERT_EQ(s->GetState(), SoldierState::Piloting);
  // The vehicle moved on 5 m since: the pilot is drawn with it.
  VekMatrix moved;
  moved.Reset();
  moved.SetTranslation(VekVector3{5.0f, 0.0f, 0.0f});
  seat.vehicle.SetMatrix(moved);
  struct Case {
    int turn;
    bool drawn;
  };
  for (const Case& c : {Case{40, true}, Case{60, true}, Case{61, false}, Case{39, false}}) {
    SCOPED_TRACE(c.turn);
    turn = c.turn;
    const std::vector<Draw> draws = Frame(s);
    EXPECT_EQ(s->WasDrawn(), c.drawn);
    ASSERT_EQ(draws.size(), c.drawn ? 1u : 0u);
    if (c.drawn) {
      EXPECT_TRUE(Near(draws[0].matrix.GetTranslation(), VekVector3{6.0f, 2.0f, 3.0f}));
    }
  }
}

// A type that names an animation bank of its own seats its riders in that bank's pilot pose,
// even where a standard bank holds a clip of the same name; other types take the standard one.
TEST_F(SoldierDrawing, ATypesOwnBankGivesItsRidersTheirPilotPose) {
  // "trooper_bank": the rig's skin and one clip, "human_drive", as the pilot-pose bank also has.
  const SkinDesc skin = MakeRigSkin();
  BankFile clips;
  AddClip(clips, MakeRigClip(RigClip{"human_drive", 0, 20, 0.0f, 0.0f}, skin));
  ChunkWriter w;
  WriteZaf(w, "trooper_bank", WriteSkin(skin));
  WriteZaa(w, "trooper_bank", WriteBank(clips), nullptr);
  ReadAnimationWrappers(w);
  const uint32_t drive = VekTEMPHash("human_drive");
  const ZephyrAnim* own = VuvAnimation::Find(VekHash("trooper_bank").Get())->GetBank()->Find(drive);
  const ZephyrAnim* standard =
      VuvAnimation::Find(VekHash(RigBankName(4)).Get())->GetBank()->Find(drive);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(standard, nullptr);

  std::unique_ptr<EntitySoldierClass> driver(
      static_cast<EntitySoldierClass*>(type->Derive(VekHash("driver").Get())));
  driver->SetProperty(0x7012F6CD, "trooper_bank");
  driver->PostReadSetup();
  struct Case {
    EntitySoldierClass* kind;
    const ZephyrAnim* pose;
  };
  for (const Case& c : {Case{driver.get(), own}, Case{type.get(), standard}}) {
    SCOPED_TRACE(c.kind == type.get() ? "standard" : "own bank");
    TestSeat seat;
    EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, 0, c.kind);
    ASSERT_NE(s, nullptr);
    characters.back()->SetVehicle(seat.position.get());
    VekMatrix sitting;
    sitting.Reset();
    s->SetPilotInfo(sitting, VekVector3{0.0f, 0.0f, 0.0f}, drive, false, -1.0f, -1.0f, -1.0f,
                    kSoldierRenderTurn);
    ASSERT_EQ(s->GetState(), SoldierState::Piloting);
    ASSERT_EQ(Frame(s).size(), 1u);
    ASSERT_NE(s->GetAnimator(), nullptr);
    EXPECT_EQ(s->GetAnimator()->GetLowerPose().GetAnim(), c.pose);
    characters.back()->SetVehicle(nullptr);
    soldiers.clear();
  }
}

// Seated and seen in first person by its own player's view, the soldier is not drawn there:
// other views, and third person, still draw it.
TEST_F(SoldierDrawing, OwnSeatedSoldierIsHiddenFromItsFirstPersonView) {
  TestSeat seat;
  EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f});
  characters.back()->SetVehicle(seat.position.get());
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  VekMatrix sitting;
  sitting.Reset();
  s->SetPilotInfo(sitting, VekVector3{0.0f, 0.0f, 0.0f}, VekHash("seated").Get(), false, -1.0f,
                  -1.0f, -1.0f, kSoldierRenderTurn);
  struct Case {
    uint32_t view;
    bool firstPerson;
    bool drawn;
  };
  for (const Case& c : {Case{0, true, false}, Case{0, false, true}, Case{1, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.view << " " << c.firstPerson);
    SKRenderer::SetCurrentViewport(c.view);
    Tracker::SetFirstPersonView(0, c.firstPerson);
    EXPECT_EQ(Frame(s).size(), c.drawn ? 1u : 0u);
    EXPECT_EQ(s->WasDrawn(), c.drawn);
  }
}

// A soldier seen in first person by a player of this machine stays alert (its walk at the
// first-person pace, the aiming pose on); a remote player's soldier, followed in first person by
// the host's camera record for that player, is drawn as anyone else's.
TEST_F(SoldierDrawing, OnlyALocalFirstPersonViewKeepsTheBodyAlert) {
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  SKRenderer::SetCurrentViewport(2);  // a third view: every soldier is drawn in it
  struct Case {
    int player;
    bool firstPerson;
    bool alert;
  };
  for (const Case& c : {Case{0, true, true}, Case{1, true, false}, Case{0, false, false}}) {
    SCOPED_TRACE(testing::Message() << "player " << c.player << " first person " << c.firstPerson);
    EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, c.player);
    s->Track(c.player);
    Tracker::SetFirstPersonView(c.player, c.firstPerson);
    ASSERT_EQ(s->IsFirstPersonView(), c.firstPerson);
    Frame(s);
    ASSERT_NE(s->GetAnimator(), nullptr);
    if (c.alert) {
      EXPECT_FLOAT_EQ(s->GetAnimator()->GetAlertTime(), 0.5f);
    } else {
      EXPECT_LT(s->GetAnimator()->GetAlertTime(), 0.0f);
    }
    Tracker::SetFirstPersonView(c.player, false);
    Tracker::SetTrackable(nullptr, c.player);
    soldiers.clear();
  }
}

// A bot whose controls are on alert tells its animator in its AI turn: the aiming pose comes on
// before anything is drawn again.
TEST_F(SoldierDrawing, ABotOnAlertTellsItsAnimator) {
  SKRenderer::SetCurrentViewport(2);
  EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, -1);
  Frame(s);
  ASSERT_NE(s->GetAnimator(), nullptr);
  ASSERT_LT(s->GetAnimator()->GetAlertTime(), 0.0f);
  gThreadIsEven = (s->GetHandleId() & 1u) != 0u;  // a turn it thinks in
  s->UpdateIndirect(kSoldierRenderTurn);
  EXPECT_LT(s->GetAnimator()->GetAlertTime(), 0.0f);  // no alert: nothing
  s->SetAlert();
  gThreadIsEven = (s->GetHandleId() & 1u) != 0u;
  s->UpdateIndirect(kSoldierRenderTurn);
  EXPECT_GT(s->GetAnimator()->GetAlertTime(), 0.0f);
  soldiers.clear();
}

// A soldier who leaves a vehicle lets go of the animator he had: on foot he takes a fresh one.
TEST_F(SoldierDrawing, LeavingAVehicleLetsGoOfTheAnimator) {
  SKRenderer::SetCurrentViewport(2);
  TestSeat seat;
  seat.vehicle.SetAlive(true);
  seat.vehicle.GetControllables().Add(&seat.position->mPositionLink, seat.position.get());
  EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, -1);
  Frame(s);
  ASSERT_NE(s->GetAnimator(), nullptr);
  ASSERT_TRUE(s->EnterVehicle(&seat.vehicle));
  s->ExitVehicle(false, false);
  EXPECT_EQ(s->GetAnimator(), nullptr);
  Frame(s);
  EXPECT_NE(s->GetAnimator(), nullptr);
  soldiers.clear();
}

// A soldier riding an exposed seat aims within the seat's own limits, not the standing
// soldier's.
TEST_F(SoldierDrawing, ARiderAimsWithinHisSeatsLimits) {
  struct LimitedSeat : TestPosition {
    LimitedSeat(GameObject* owner, ControllableClass* definition)
        : TestPosition(owner, definition, -1), settings(definition) {}
    const ControllableClass* GetControllableClass() const override { return settings; }
    ControllableClass* GetControllableClass() override { return settings; }
    void GetPitchYawLimits(float& pitchMin, float& pitchMax, float& yawMin,
                           float& yawMax) const override {
      pitchMin = -0.2f;
      pitchMax = 0.2f;
      yawMin = -0.1f;
      yawMax = 0.1f;
    }
    ControllableClass* settings;
  };
  TestGameObject vehicle;
  ControllableClass settings;
  settings.occupantAim[0] = true;
  LimitedSeat seat(&vehicle, &settings);
  EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, -1);
  characters.back()->SetVehicle(&seat);
  VekMatrix sitting;
  sitting.Reset();
  s->SetPilotInfo(sitting, VekVector3{0.0f, 0.0f, 0.0f}, VekTEMPHash("human_ride"), false, -1.0f,
                  -1.0f, -1.0f, kSoldierRenderTurn);
  ASSERT_EQ(s->GetState(), SoldierState::Riding);
  s->aimDirection = VekVector3{1.0f, -1.0f, 0.0f};  // far to the side and down
  Frame(s);
  ASSERT_NE(s->GetAnimator(), nullptr);
  EXPECT_FLOAT_EQ(s->GetAnimator()->GetAimYaw(), 0.1f);
  EXPECT_FLOAT_EQ(s->GetAnimator()->GetAimPitch(), 0.2f);
  characters.back()->SetVehicle(nullptr);
  soldiers.clear();
}

// At low detail a seated soldier shows the low-detail pose of his pilot pose: riding, driving,
// or the standing idle for any other; two poses give no low-detail animator at all.
TEST_F(SoldierDrawing, LowDetailRidersShowTheirPilotPose) {
  type->mLowResModel = lowModel;
  struct Case {
    uint32_t pose;
    int clip;  // -1: not drawn
  };
  for (const Case& c : {Case{VekTEMPHash("human_ride"), 4}, Case{VekTEMPHash("human_drive"), 5},
                        Case{VekTEMPHash("human_vantrel_9pose"), 6},
                        Case{VekTEMPHash("human_sit"), 0}, Case{0x5AEE87B5u, -1}}) {
    SCOPED_TRACE(c.clip);
    TestSeat seat;
    EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f});
    characters.back()->SetVehicle(seat.position.get());
    VekMatrix sitting;
    sitting.Reset();
    s->SetPilotInfo(sitting, VekVector3{0.0f, 0.0f, 0.0f}, c.pose, false, -1.0f, -1.0f, -1.0f,
                    kSoldierRenderTurn);
    ASSERT_EQ(s->GetState(), SoldierState::Piloting);
    const std::vector<Draw> draws = Frame(s, 2);
    if (c.clip < 0) {
      EXPECT_TRUE(draws.empty());
      EXPECT_EQ(s->GetLowResAnimator(), nullptr);
    } else {
      ASSERT_EQ(draws.size(), 1u);
      ASSERT_NE(s->GetLowResAnimator(), nullptr);
      EXPECT_EQ(s->GetLowResAnimator()->GetClipIndex(), c.clip);
    }
    characters.back()->SetVehicle(nullptr);
    soldiers.clear();
  }
  type->mLowResModel = nullptr;
}

// A soldier is drawn lit dynamically (without the static-lighting flag 0x80) unless its type's
// data calls its geometry static.
TEST_F(SoldierDrawing, SoldiersAreLitDynamicallyUnlessTheirTypeIsStatic) {
  EXPECT_TRUE(root->IsDynamic());
  EXPECT_EQ(root->GetCopiedValue(), 0u);
  struct Case {
    const char* geometry;  // the type's "dynamic or static" value; null: none given
    bool staticLit;
  };
  for (const Case& c : {Case{nullptr, false}, Case{"static", true}, Case{"dynamic", false}}) {
    if (c.geometry != nullptr) type->SetProperty(EntityGeometryClass::kGeometryType, c.geometry);
    EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f});
    ASSERT_NE(s, nullptr);
    const std::vector<Draw> draws = Frame(s, 0, EntitySoldier::kRenderStaticLighting);
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ((draws[0].flags & EntitySoldier::kRenderStaticLighting) != 0, c.staticLit)
        << (c.geometry ? c.geometry : "none");
    soldiers.clear();
  }
}

// The flame is built on the first draw in Jet and follows the ribcage; the first draw in any
// other state lets it die out and stops the jet pack's engine sound.
TEST_F(SoldierDrawing, JetFlameBurnsFromTheFirstDrawInJetToTheFirstDrawAfter) {
  RecordingEffectClass flame;
  type->mJetEffectClass = &flame;
  EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f});
  Turns(3);
  s->SetJetFuel(1.0f);
  ASSERT_TRUE(s->JetJump());
  EXPECT_TRUE(s->IsJetEngineOn());
  EXPECT_EQ(flame.GetBuiltCount(), 0);  // nothing before it is drawn
  Frame(s);
  ASSERT_EQ(flame.GetBuiltCount(), 1);
  ASSERT_EQ(s->GetJetEffect(), flame.GetBuilt(0));
  const VekMatrix* ribcage = EntitySoldier::GetDrawnPose().FindJointMatrix(VekTEMPHash("bone_ribcage"));
  ASSERT_NE(ribcage, nullptr);
  EXPECT_TRUE(Near(flame.GetBuilt(0)->GetMatrix().GetTranslation(),
                   (*ribcage * s->GetSmoothedMatrix()).GetTranslation(), 1e-3f));
  Frame(s);
  EXPECT_EQ(flame.GetBuiltCount(), 1);  // the same flame burns on
  EXPECT_TRUE(flame.GetBuilt(0)->IsActive());
  ASSERT_TRUE(s->SetState(SoldierState::Fall));
  Frame(s);
  EXPECT_TRUE(flame.GetBuilt(0)->GetFlags() & SKEffectObject::kFinishing);  // let go for good
  Thread::UpdateAll(kSoldierRenderTurn, true, false);  // the frame pass ends it
  EXPECT_FALSE(flame.GetBuilt(0)->IsActive());
  EXPECT_EQ(s->GetJetEffect(), nullptr);
  // The engine sound turns off over its turn-off time (3 s), then is off.
  EXPECT_TRUE(s->IsJetEngineOn());
  Turns(int(3.5f / kSoldierRenderTurn));
  EXPECT_FALSE(s->IsJetEngineOn());
  type->mJetEffectClass = nullptr;
}

// Every caller that keeps a particle effect while something lasts holds one live instance of its
// class for that time and none after: a soldier jetting (the flame, built by his first draw in
// Jet), a missile in flight (its trail), a debris piece falling and landing (its trail, until the
// piece is cleared), an object inside a damage-effect band (the band's effect) and a charging
// weapon (its charge-up glow, built by the weapon's drawing at the muzzle). The instances are
// real: when the caller lets go, the particles in the air play out and the frame pass deletes it.
TEST_F(SoldierDrawing, EveryEffectCallerKeepsOneLiveInstanceWhileItLasts) {
  constexpr uint32_t kTrailEffect = 0x7E71E2C6, kLifeSpan = 0x7C7C544B, kMaxPressedTime = 0x2819FFA0;
  SustainedParticles fx("caller_fx");
  const float frame = kSoldierRenderTurn;

  // The soldier, and what each caller needs.
  type->mJetEffectClass = &fx.definition;
  EntitySoldier* soldier = Place(VekVector3{0.0f, 0.0f, 0.0f});
  Turns(3);
  auto* missiles = new OrdnanceMissileClass(VekHash("caller_missile").Get());
  missiles->SetProperty(kTrailEffect, "caller_fx");
  missiles->SetProperty(kLifeSpan, "10");
  OrdnanceMissile* missile = nullptr;
  CollisionBodyPrimitive piecePrimitive;
  CollisionPrimitive ball;
  ball.SetSphere(0.5f);
  piecePrimitive.Init(ball, "", gMatrixIdentity, 0);
  ChunkCluster debris;
  collision_test::TestObject floor(kCollisionStatic, nullptr);
  TestObjectClass damaged;
  damaged.SetProperty(GameObjectClass::kMaxHealth, "100");
  damaged.SetProperty(GameObjectClass::kDamageStartPercent, "50");
  damaged.SetProperty(GameObjectClass::kDamageEffect, "caller_fx");
  damaged.SetProperty(GameObjectClass::kDamageStopPercent, "20");
  TestGameObject hull(&damaged);
  hull.SetCurHealth(100.0f, true, nullptr);
  WeaponCannonClass charger(VekHash("caller_cannon").Get());
  charger.chargeUpEffect = &fx.definition;
  charger.SetProperty(kMaxPressedTime, "2.0");
  ArmedObject unit(0);
  auto* weapon = static_cast<WeaponCannon*>(unit.position.Arm(charger, 10));
  weapon->Select();
  const auto drawWeapon = [&] { weapon->Render(gMatrixIdentity, VuvColor(255, 255, 255, 255), 0, false); };

  struct Case {
    const char* caller;
    std::function<void()> start;  // it begins
    std::function<void(int)> go;  // a frame of it, counted from 0
    std::function<void()> end;    // it ends
    std::function<void()> after;  // a frame after it
  };
  const Case cases[] = {
      {"a soldier jetting",
       [&] {
         soldier->SetJetFuel(1.0f);
         ASSERT_TRUE(soldier->JetJump());
         Frame(soldier);
       },
       [&](int) { Frame(soldier); },
       [&] {
         ASSERT_TRUE(soldier->SetState(SoldierState::Fall));
         Frame(soldier);
       },
       [&] { Frame(soldier); }},
      {"a missile in flight",
       [&] {
         OrdnanceDesc shot;
         shot.position = VekVector3(0.0f, 10.0f, 0.0f);
         shot.direction = VekVector3(0.0f, 0.0f, 1.0f);
         shot.charge = 1.0f;
         shot.team = 2;
         shot.ownerClass = &TestGameObject::DefaultClass();
         missile = static_cast<OrdnanceMissile*>(missiles->Build(shot));
         ASSERT_NE(missile, nullptr);
       },
       [&](int) { ASSERT_TRUE(missile->Update(frame)); },
       [&] {
         delete missile;
         missile = nullptr;
       },
       [] {}},
      {"a debris piece falling and landing",
       [&] {
         ChunkDescriptor d;
         d.Reset();
         d.kind = ChunkDescriptor::kSimpleRigid;
         d.primitive = &piecePrimitive;
         d.matrix.SetTranslation(VekVector3(5.0f, 3.0f, 0.0f));
         d.velocity = VekVector3(0.0f, -2.0f, 0.0f);
         d.bounceAllowance = ::Chunk::kEndlessAllowance;
         d.restitution = 0.5f;
         d.trails[0] = VekHash("caller_fx").Get();
         debris.AddChunk(d);
       },
       [&](int i) {
         ::Chunk& piece = debris.GetChunk(0);
         piece.Update(frame);
         if (i == 3) piece.CollisionCallback(CollisionResult{VekVector3(5, 0, 0), VekVector3(0, 1, 0)}, &floor, nullptr);
         ASSERT_TRUE(piece.IsLive());
       },
       [&] { debris.ClearChunks(); },
       [] {}},
      {"an object inside a damage-effect band",
       [&] { hull.SetCurHealth(40.0f, true, nullptr); },
       [&](int i) { hull.SetCurHealth(40.0f - float(i), true, nullptr); },
       [&] { hull.SetCurHealth(10.0f, true, nullptr); },
       [] {}},
      {"a charging weapon",
       [&] {
         unit.position.trigger = 1;
         weapon->Update(0.0f);
         unit.position.trigger = 2;
         weapon->Update(0.5f);
         ASSERT_EQ(weapon->GetState(), Weapon::kCharge);
         drawWeapon();
       },
       [&](int) {
         weapon->Update(frame);
         ASSERT_EQ(weapon->GetState(), Weapon::kCharge);
         drawWeapon();
       },
       [&] {
         unit.position.trigger = -1;
         weapon->Update(frame);
         ASSERT_NE(weapon->GetState(), Weapon::kCharge);
         drawWeapon();
       },
       [&] {
         weapon->Update(frame);
         drawWeapon();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller);
    const int live = ParticleEmitterObject::LiveCount();
    const uint32_t made = fx.definition.instancesMade;
    ASSERT_NO_FATAL_FAILURE(c.start());
    for (int i = 0; i < 10; ++i) {
      ASSERT_NO_FATAL_FAILURE(c.go(i));
      Thread::UpdateAll(frame, true, false);
      ASSERT_EQ(ParticleEmitterObject::LiveCount(), live + 1) << "frame " << i;
    }
    ASSERT_NO_FATAL_FAILURE(c.end());
    // Its particles in the air play out, then it goes.
    for (float t = 0.0f; t < SustainedParticles::kLifetime + 2.0f * frame; t += frame) {
      c.after();
      Thread::UpdateAll(frame, true, false);
    }
    EXPECT_EQ(ParticleEmitterObject::LiveCount(), live);
    EXPECT_EQ(fx.definition.instancesMade, made + 1);
  }
  type->mJetEffectClass = nullptr;
  fx.Unfile();
  OrdnanceClass::UnlinkAll();
}

// Where the soldier's sphere is reflected, a mirrored copy follows the model's draw without the
// stencil shadow and marked as reflected; the caller can forbid it.
TEST_F(SoldierDrawing, AReflectedCopyFollowsTheDraw) {
  type->SetProperty(EntityGeometryClass::kGeometryType, "static");  // drawn with flag 0x80
  EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f});
  Turns(3);
  struct Case {
    uint8_t level;
    uint32_t flags;
    bool reflected;
    std::vector<uint32_t> drawn;  // flags of each model draw
  };
  const Case cases[] = {
      {0, 0, false, {0x40000080}},
      {0, 0, true, {0x40000080, 0x50000180}},
      {0, 0x200000, true, {0x40200080}},
      {2, 0, true, {0x00000080, 0x10000180}},  // low detail: no skinned mark
  };
  type->mLowResModel = lowModel;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.level) << " " << c.flags << " " << c.reflected);
    gReflected = c.reflected;
    const std::vector<Draw> draws = Frame(s, c.level, c.flags);
    ASSERT_EQ(draws.size(), c.drawn.size());
    for (size_t i = 0; i < draws.size(); ++i) EXPECT_EQ(draws[i].flags, c.drawn[i]) << i;
    if (draws.size() == 2) {
      EXPECT_TRUE(Near(draws[1].matrix.GetTranslation(),
                       (draws[0].matrix * kMirror).GetTranslation()));
    }
  }
  type->mLowResModel = nullptr;
}

// While the spawn screen is open the soldier is drawn at low detail, where its class has a
// low-detail model; without one it stays at high detail rather than vanish.
TEST_F(SoldierDrawing, TheOpenSpawnScreenDrawsAtLowDetail) {
  EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f});
  Turns(3);
  struct Case {
    bool screen;
    bool lowModel;
    bool lowDetail;
  };
  static bool screen = false;
  GameHooks::isSpawnScreenShown = [] { return screen; };
  for (const Case& c : {Case{false, true, false}, Case{true, true, true}, Case{true, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.screen << c.lowModel);
    screen = c.screen;
    type->mLowResModel = c.lowModel ? lowModel : nullptr;
    const std::vector<Draw> draws = Frame(s, 0, 0);
    EXPECT_EQ(s->WasDrawnLowDetail(), c.lowDetail);
    ASSERT_FALSE(draws.empty());
    // The low-detail draw carries no skinned mark.
    EXPECT_EQ((draws.back().flags & 0x40000000u) == 0, c.lowDetail);
  }
  type->mLowResModel = nullptr;
  GameHooks::isSpawnScreenShown = nullptr;
}

// With stencil shadows on and a model with a shadow volume, the soldier casts a stencil shadow
// reaching along the sunlight to the floor (at least twice its radius) and no drop shadow;
// otherwise it drops a shadow on the ground.
TEST_F(SoldierDrawing, StencilShadowOrDropShadow) {
  EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f});
  Turns(3);
  ASSERT_TRUE(s->IsOnGround());
  const RenderOptionsT options = VuvRenderer::pcGetRenderOptions();
  for (bool stencil : {true, false}) {
    SCOPED_TRACE(stencil);
    RenderOptionsT set = options;
    set.values[5] = stencil ? 2 : 0;
    VuvRenderer::pcSetRenderOptions(set);
    const std::vector<Draw> draws = Frame(s);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ((draws[0].flags & E::kRenderStencilShadow) != 0, stencil);
    EXPECT_EQ(s->GetDropShadow().made, !stencil);
    if (stencil) {
      // Straight along the sunlight from the top of the sphere down to the floor at 0.
      const VekVector3 c = s->GetRenderPos();
      const float r = s->GetRenderRadius();
      const float reach = (c.y + r) / -VuvLight::_vSunlightDir.y;
      EXPECT_NEAR(s->GetStencilShadowLength(), std::max(reach, 2.0f * r / -VuvLight::_vSunlightDir.y),
                  1e-3f);
    }
  }
  VuvRenderer::pcSetRenderOptions(options);
}

// The drop shadow spans the head's height: on the ground from the feet, in the air from the
// floor found within 4 m below the hips, weaker the further down the floor lies; none beyond
// that, none for a pilot and none when the caller forbids it.
TEST_F(SoldierDrawing, DropShadowOnTheGroundAndInTheAir) {
  // The head's height in the pose just drawn.
  auto head = []() {
    const VekMatrix* bone = EntitySoldier::GetDrawnPose().FindJointMatrix(VekTEMPHash("BONE_HEAD"));
    return bone ? bone->GetTranslation().y : 0.0f;
  };
  EntitySoldier* grounded = Place(VekVector3{-5.0f, 0.0f, 0.0f});
  Turns(3);
  ASSERT_TRUE(grounded->IsOnGround());
  Frame(grounded);
  const float h = head();
  ASSERT_GT(h, 0.8f);  // standing: full strength
  const E::DropShadow& ground = grounded->GetDropShadow();
  ASSERT_TRUE(ground.made);
  EXPECT_TRUE(Near(ground.at, grounded->GetSmoothedMatrix().GetTranslation()));
  EXPECT_EQ(ground.start, 0.0f);
  EXPECT_FLOAT_EQ(ground.end, h);
  EXPECT_FLOAT_EQ(ground.width, 2.0f);
  EXPECT_FLOAT_EQ(ground.strength, 1.0f);
  struct Case {
    float height;  // feet above the floor, drawn without a turn (not on the ground)
    uint32_t flags;
    bool made;
    float start;  // the shadow's start above the floor
    float strength;
  };
  const Case cases[] = {
      {1.0f, 0, true, 1.0f, 1.0f - 1.5f / 4.0f},  // the floor 1.5 m below the ray's start
      {3.0f, 0, true, 3.0f, 1.0f - 3.5f / 4.0f},
      {4.0f, 0, false, 0.0f, 0.0f},  // beyond the 4 m ray
      {1.0f, 0x20000, false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    EntitySoldier* s = Place(VekVector3{5.0f, c.height, 0.0f});
    Frame(s, 0, c.flags);
    ASSERT_GT(head(), 0.8f);
    const E::DropShadow& shadow = s->GetDropShadow();
    EXPECT_EQ(shadow.made, c.made);
    if (!c.made) continue;
    EXPECT_TRUE(Near(shadow.at, VekVector3{5.0f, 0.0f, 0.0f}, 1e-3f));
    EXPECT_NEAR(shadow.start, c.start, 1e-3f);
    EXPECT_NEAR(shadow.end - shadow.start, head(), 1e-4f);
    EXPECT_NEAR(shadow.strength, c.strength, 1e-3f);
  }
  // A pilot casts none.
  TestSeat seat;
  characters[0]->SetVehicle(seat.position.get());
  VekMatrix sitting;
  sitting.Reset();
  grounded->SetPilotInfo(sitting, VekVector3{0.0f, 0.0f, 0.0f}, VekHash("seated").Get(), false,
                         -1.0f, -1.0f, -1.0f, kSoldierRenderTurn);
  ASSERT_EQ(grounded->GetState(), SoldierState::Piloting);
  ASSERT_EQ(Frame(grounded).size(), 1u);
  EXPECT_FALSE(grounded->GetDropShadow().made);
}

// Drawn at low detail, a rolling soldier lies on its side, turned in code, floating 0.5 m up.
TEST_F(SoldierDrawing, RollingLowDetailSoldiersTurnAndFloat) {
  type->mLowResModel = lowModel;
  for (bool right : {true, false}) {
    SCOPED_TRACE(right);
    EntitySoldier* s = Place(VekVector3{right ? -5.0f : 5.0f, 0.0f, 0.0f});
    Turns(3);
    if (right) {
      s->RollRight();
    } else {
      s->RollLeft();
    }
    ASSERT_EQ(s->GetState(), right ? SoldierState::RollRight : SoldierState::RollLeft);
    const std::vector<Draw> draws = Frame(s, 2);
    ASSERT_EQ(draws.size(), 1u);
    const VekMatrix& m = s->GetSmoothedMatrix();
    EXPECT_TRUE(Near(draws[0].matrix.GetTranslation(), m.GetTranslation() + VekVector3{0.0f, 0.5f, 0.0f}));
    EXPECT_TRUE(Near(draws[0].matrix.GetXAxis(), m.GetZAxis() * (right ? 1.0f : -1.0f)));
  }
  type->mLowResModel = nullptr;
}

// A weapon whose state and fresh-shot mark the test sets.
class StateWeapon : public Weapon {
 public:
  StateWeapon(WeaponClass* definition, const WeaponDesc& desc) : Weapon(definition, desc) {}
  int GetState() const override { return state; }
  void MarkFired() { mFired = true; }
  int state = kIdle;
};

class StateWeaponClass : public WeaponClass {
 public:
  StateWeaponClass() : WeaponClass("WeaponCannonClass", VekHash("test_gun").Get()) {}
  Weapon* Build(const WeaponDesc& desc) override { return new StateWeapon(this, desc); }
};

// The body shows a shot only on the draw after it was fired (and the draw takes the mark);
// over the network every fresh state but the later burst states shows as the first shot.
TEST_F(SoldierDrawing, TheBodyShowsOnlyFreshShots) {
  StateWeaponClass gun;
  std::unique_ptr<EntitySoldierClass> gunner(
      static_cast<EntitySoldierClass*>(root->Derive(VekHash("gunner").Get())));
  gunner->SetProperty(0x2CE1A1D1, "test_gun");  // weapon slot 0
  gunner->SetProperty(EntityGeometryClass::kGeometryName, "trooper_body");
  gunner->PostReadSetup();
  static bool network = false;
  GameHooks::isNetworkPlay = [] { return network; };
  using W = Weapon;
  struct Case {
    int state;
    bool fired;
    bool network;
    int shown;  // the animator's weapon state after the draw
  };
  const Case cases[] = {
      {W::kFire1, false, false, 0},  {W::kCharge, false, false, 0}, {W::kFire1, true, false, 1},
      {W::kFire3, true, false, 3},   {W::kReload, false, false, 5}, {W::kFire3, true, true, 3},
      {W::kReload, true, true, 1},   {W::kCharge, true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << " " << c.fired << " " << c.network);
    EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, 0, gunner.get());
    ASSERT_NE(s, nullptr);
    auto* weapon = static_cast<StateWeapon*>(s->GetWeaponInUse());
    ASSERT_NE(weapon, nullptr);
    weapon->state = c.state;
    if (c.fired) weapon->MarkFired();
    network = c.network;
    Frame(s);
    ASSERT_NE(s->GetAnimator(), nullptr);
    EXPECT_EQ(s->GetAnimator()->GetWeaponState(), c.shown);
    EXPECT_FALSE(weapon->GetFired());
    soldiers.pop_back();
  }
  network = false;
}


// A soldier in disguise is drawn as the other side's first unit class: its body model, its first
// weapon's model in his hand, and that weapon's animation bank on his body. Off again, he is
// drawn as himself, his type's level-of-detail data kept throughout.
TEST_F(SoldierDrawing, ADisguiseIsDrawnAsTheOtherSidesFirstUnit) {
  TeamManager::Init();
  const VuvModel::Info gun = geometry_test::Box({-0.05f, -0.05f, 0.0f}, {0.05f, 0.05f, 0.6f});
  const VuvModel* kitModel = geometry_test::FileGameModel("kit_case", gun)->GetVuvModel();
  const VuvModel* rifleModel = geometry_test::FileGameModel("raider_rifle", gun)->GetVuvModel();
  const GameModel* raiderBody = geometry_test::FileGameModel(
      "raider_body", geometry_test::Box({-0.5f, 0.0f, -0.5f}, {0.5f, 1.9f, 0.5f}));
  // The other side's first unit class and its first weapon.
  WeaponCannonClass rifle(VekHash("raider_rifle").Get());
  rifle.model = const_cast<VuvModel*>(rifleModel);
  rifle.animationBank = 3;
  std::unique_ptr<EntitySoldierClass> raider(
      static_cast<EntitySoldierClass*>(root->Derive(VekHash("raider").Get())));
  raider->SetProperty(EntityGeometryClass::kGeometryName, "raider_body");
  raider->SetProperty(0x2CE1A1D1, "raider_rifle");  // weapon slot 0
  raider->PostReadSetup();
  TeamManager::GetTeam(2)->AddClass(raider.get(), 4);
  // A spy of side 1 carrying the kit.
  WeaponDisguiseClass kit(VekHash("spy_kit").Get());
  kit.model = const_cast<VuvModel*>(kitModel);
  kit.animationBank = 1;
  std::unique_ptr<EntitySoldierClass> spy(static_cast<EntitySoldierClass*>(root->Derive(VekHash("spy").Get())));
  spy->SetProperty(EntityGeometryClass::kGeometryName, "trooper_body");
  spy->SetProperty(0x2CE1A1D1, "spy_kit");
  spy->PostReadSetup();
  EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, 0, spy.get());
  ASSERT_NE(s, nullptr);
  s->SetTeam(1);
  s->SetPerceivedTeam(1);
  auto* worn = static_cast<WeaponDisguise*>(s->GetWeaponInUse());
  ASSERT_NE(worn, nullptr);
  ASSERT_TRUE(worn->IsRtti(WeaponDisguise::rttiHashWeaponDisguise));
  worn->Deselect();  // in hand again now that he has his side, as a spawn gives it
  worn->Select();
  const VuvLodData* lod = s->GetLodData();
  // What one frame drew: the body's model, the model in his hand, his animator's weapon bank.
  const auto drawn = [&](const VuvModel* body, const VuvModel* hand, int bank) {
    const std::vector<Draw> draws = Frame(s);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].model, body);
    EXPECT_EQ(draws[1].model, hand);
    ASSERT_NE(s->GetAnimator(), nullptr);
    EXPECT_EQ(s->GetAnimator()->GetWeaponBank(), bank);
    EXPECT_EQ(s->GetLodData(), lod);
  };
  const VuvModel* ownBody = type->GetModel()->GetVuvModel();
  drawn(ownBody, kitModel, 1);
  // A press of the trigger puts the disguise on; the next press takes it off.
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    s->GetButton(0).counter = 1;
    Turns(1);
    s->GetButton(0).counter = -1;
    Turns(1);
    ASSERT_EQ(worn->IsDisguised(), on);
    drawn(on ? raiderBody->GetVuvModel() : ownBody, on ? rifleModel : kitModel, on ? 3 : 1);
  }
  soldiers.clear();
  TeamManager::Init();
}

}  // namespace
