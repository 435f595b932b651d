// The flyer instance: its frame, the flight model one step per state, the requests, the
// flight-state machine over a flat collision-mesh floor at height 0, the collision response,
// the AI's destination and heights, drawing answers, and the carrier with its cargo.

#include "vehicle/EntityFlyer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/ConfigChunkFile.h"
#include "sound/Music.h"
#include "tools/sound/StreamWriter.h"
#include "render/VuvDebug.h"
#include "ai/AIUtil.h"
#include "ai/UnitController.h"
#include "tools/anim/AnimLevelItems.h"
#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionMesh.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "tools/collision/CollisionPrimWriter.h"
#include "collision/CollisionResult.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "tests/vehicle/EngineLoopSound.h"
#include "tests/vehicle/VehicleMusicCases.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "core/VekRandom.h"
#include "effects/SKEffectClass.h"
#include "support/RecordingEffect.h"
#include "render/SKRenderer.h"
#include "render/VuvAnimation.h"
#include "entity/GameHooks.h"
#include "entity/NetRecordHooks.h"
#include "tests/entity/GeometryTestKind.h"
#include "tests/entity/TestWeapon.h"
#include "support/ArenaHeap.h"
#include "support/ExactBuffer.h"
#include "support/FollowedUnit.h"
#include "support/LogCapture.h"
#include "support/TestGameObject.h"
#include "net/transport/NetPktGroup.h"
#include "rules/Character.h"
#include "rules/TeamManager.h"
#include "rules/VehicleSpawn.h"
#include "vehicle/EntityCarrier.h"
#include "vehicle/EntityHover.h"
#include "vehicle/EntityHoverClass.h"
#include "vehicle/VehicleDelivery.h"
#include "vehicle/VehiclePools.h"
#include "view/CameraManager.h"
#include "support/TerrainFile.h"
#include "world/VuvTerrain.h"
#include "support/WaterFile.h"
#include "world/VuvWater.h"
#include "sound/GameSound.h"
#include "weapon/ExplosionClass.h"
#include "view/FirstPerson.h"
#include "view/Tracker.h"
#include "weapon/WeaponCannon.h"

namespace {

constexpr float kTurn = 0.05f;

// A driver at a player slot, as far as the vehicle's music can tell.
class FlyerMusicDriver : public Controllable {
 public:
  explicit FlyerMusicDriver(int player) : Controllable(nullptr, player) {}
  const VekMatrix& GetMatrix() const override { return gMatrixIdentity; }
};

// A seat whose occupant counts as the flyer's pilot.
class Occupant : public Controllable {
 public:
  Occupant() : Controllable(nullptr, -1) {}
  const VekMatrix& GetMatrix() const override { return gMatrixIdentity; }
};

// A weapon definition that builds test weapons, filed under "test_weapon".
class FlyerBuildingWeaponClass : public TestWeaponClass {
 public:
  FlyerBuildingWeaponClass() : TestWeaponClass("WeaponCannonClass") {}
  Weapon* Build(const WeaponDesc& desc) override { return new TestWeapon(this, desc.trigger); }
};

class VehicleFlyer : public collision_world_test::CollisionWorld {
 protected:
  void SetUp() override {
    Thread::Reset();
    CollisionWorld::SetUp();
    EntityClass::UnlinkAll();
    WeaponClass::UnlinkAll();
    EntityFlyerClass::ResetReadingState();
    VekRandom::_Sim.SetState(31311741u);
    // The floor: a flat 1000 m square at height 0.
    ChunkWriter mesh;
    WriteCollisionMesh(mesh, BuildCollisionMesh(TwoLeafMeshSource("floor", 0.0f, 0.0f, 500.0f)));
    const ExactBuffer bytes(mesh.Data());
    VekMemChunk chunk(bytes.data(), bytes.size());
    ASSERT_TRUE(CollisionMesh::Read(chunk));
    floorModel = std::make_unique<CollisionModel>();
    floorModel->AddBody(new CollisionBodyMesh(CollisionMesh::Find(VekHash("floor").Get()), "floor",
                                              gMatrixIdentity, 0));
    floor = std::make_unique<collision_world_test::WorldObject>(
        kCollisionStatic, floorModel.get(), VekVector3{0.0f, 0.0f, 0.0f}, 720.0f);
    ASSERT_TRUE(floor->AddStaticToCollisionManager());

    // The jet: a model whose box reaches 2 m below its origin, and a hull box to its bottom.
    geometry_test::FileGameModel("jet", geometry_test::Box({-2.0f, -2.0f, -3.0f}, {2.0f, 1.0f, 3.0f}));
    ChunkWriter prim;
    const VekVector3 at{0.0f, -0.5f, 0.0f};
    WriteCollisionPrim(prim, {"jet", 1, {{"jet_hull", "", &at, 4, 2.0f, 1.5f, 3.0f}}});
    const ExactBuffer primBytes(prim.Data());
    VekMemChunk primChunk(primBytes.data(), primBytes.size());
    ASSERT_TRUE(CollisionBodyPrimitive::Read(primChunk));

    root = std::make_unique<EntityFlyerClass>(VekHash("flyer").Get());
    type.reset(static_cast<EntityFlyerClass*>(root->Derive(VekHash("jet_type").Get())));
    type->SetProperty(EntityGeometryClass::kGeometryName, "jet");
    type->SetProperty(EntityFlyerClass::kTakeOffHeight, "5");
    type->SetProperty(EntityFlyerClass::kTakeOffTime, "5");
    ASSERT_TRUE(VehiclePools::Flyer().SetCount(4));
  }
  void TearDown() override {
    flyers.clear();
    occupants.clear();
    floor.reset();
    floorModel.reset();
    EntityFlyerClass::ReleaseBodies();
    type.reset();
    root.reset();
    weapon.reset();
    EntityClass::UnlinkAll();
    WeaponClass::UnlinkAll();
    CollisionMesh::ClearAll();
    geometry_test::ClearFixtures();
    SKEffect::s_EffectClasses.Clear();
    GameHooks::Reset();
    VuvTerrain::Cleanup();
    TerrainHooks::Reset();
    UnloadWater();
    AIUtil::gMinPlayerFlyHeight = -200.0f;
    AIUtil::gMaxPlayerFlyHeight = 200.0f;
    AIUtil::gMinFlyHeight = -200.0f;
    AIUtil::gMaxFlyHeight = 200.0f;
    CollisionWorld::TearDown();
    Thread::Reset();
  }

  struct Deleter {
    void operator()(EntityFlyer* f) const { delete f; }
  };

  // A flyer placed on the point (it stands its landed height above it), with an occupant.
  EntityFlyer* Place(const VekVector3& at, EntityFlyerClass* definition = nullptr,
                     bool occupied = true) {
    EntityFlyerClass* d = definition ? definition : type.get();
    EntityDesc desc;
    desc.matrix = gMatrixIdentity;
    desc.matrix.SetTranslation(at);
    auto* f = static_cast<EntityFlyer*>(d->Build(desc));
    if (!f) return nullptr;
    flyers.emplace_back(f);
    if (occupied) Board(f);
    return f;
  }
  void Board(EntityFlyer* f) {
    occupants.push_back(std::make_unique<Occupant>());
    f->SetPilot(occupants.back().get());
  }
  // A flyer in full flight at the point, facing +Z, with the axes given.
  EntityFlyer* Flying(const VekVector3& at) {
    EntityFlyer* f = Place(at);
    f->SetPosition(at);
    f->InitAsFlying();
    return f;
  }
  static void Axes(EntityFlyer* f, float thrust, float strafe, float turn, float pitch) {
    f->SetAxis(EntityFlyer::kAxisThrust, thrust);
    f->SetAxis(EntityFlyer::kAxisStrafe, strafe);
    f->SetAxis(EntityFlyer::kAxisTurn, turn);
    f->SetAxis(EntityFlyer::kAxisPitch, pitch);
  }
  // The flyer's own task alone (no collision step).
  static void Steps(EntityFlyer* f, int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(f->Update(kTurn));
  }
  // Whole turns: tasks, collision step and post-collision tasks.
  static void Turns(int n) {
    for (int i = 0; i < n; ++i) Thread::UpdateAll(kTurn, false, false);
  }
  static void Press(EntityFlyer* f, int button) { f->GetButton(button).counter = 1; }
  static float Forward(const EntityFlyer* f) {
    return DotProduct(f->GetVelocity(), f->GetMatrix().GetZAxis());
  }

  ArenaHeap heap{16 << 20};
  std::unique_ptr<FlyerBuildingWeaponClass> weapon;
  std::unique_ptr<CollisionModel> floorModel;
  std::unique_ptr<collision_world_test::WorldObject> floor;
  std::unique_ptr<EntityFlyerClass> root;
  std::unique_ptr<EntityFlyerClass> type;
  std::vector<std::unique_ptr<Occupant>> occupants;
  std::vector<std::unique_ptr<EntityFlyer, Deleter>> flyers;
  // Thrust and dust effect classes a test files in the registry: they outlive the flyers, which
  // stop their thrust effects as they go.
  RecordingEffectClass flame, dust;
};

bool Finite(const VekMatrix& m) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!std::isfinite(m(r, c))) return false;
    }
  }
  return true;
}

}  // namespace

// A flyer stands its landed height above the point it was placed on, a soft body until its
// first turn makes it a static one; it is no hover, a carrier is a flyer.
TEST_F(VehicleFlyer, PlacementAndIdentity) {
  type->SetProperty(EntityFlyerClass::kLandedHeight, "2.5");
  EntityFlyer* f = Place({0.0f, 10.0f, 0.0f});
  ASSERT_NE(f, nullptr);
  EXPECT_FLOAT_EQ(f->GetMatrix().GetTranslation().y, 12.5f);
  EXPECT_FLOAT_EQ(f->GetLandedHeight(), 2.5f);
  EXPECT_EQ(f->GetFlightState(), EntityFlyer::kLanded);
  EXPECT_TRUE(f->IsRtti(EntityFlyer::rttiHashEntityFlyer));
  EXPECT_FALSE(f->IsRtti(EntityHover::rttiHashEntityHover));
  EXPECT_EQ(f->GetGameObjectType(), 0x28);  // a vehicle that flies, not a hover
  EXPECT_TRUE(f->CollideTrisWithAllPrimitives());  // a used polygon serves every body
  EXPECT_EQ(f->GetCollisionType(), kCollisionSoft);
  Steps(f, 1);
  EXPECT_EQ(f->GetCollisionType(), kCollisionStatic);
  EXPECT_EQ(f->GetVelocity().y, 0.0f);
  EXPECT_TRUE(static_cast<const GameObjectClass*>(type.get())->GetAISizeType() ==
              GameObjectClass::kAIFlyer);
}

// Thrust 0 settles at the middle speed, -1 at the minimum: a flying flyer never flies slower
// than its minimum speed and holds its height. From a standstill the commanded speed grows by
// at most Acceleration x dt per turn.
TEST_F(VehicleFlyer, CommandedSpeedsSettleAndAccelerateByTheClamp) {
  struct Case {
    float thrust;
    float speed;
  };
  for (const Case& c : {Case{0.0f, 20.0f}, Case{-1.0f, 10.0f}, Case{1.0f, 30.0f}}) {
    SCOPED_TRACE(c.thrust);
    EntityFlyer* f = Flying({0.0f, 50.0f, 0.0f});
    Axes(f, c.thrust, 0.0f, 0.0f, 0.0f);
    float slowest = 1e9f;
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(f->Update(kTurn));
      slowest = std::min(slowest, Forward(f));
    }
    EXPECT_NEAR(Forward(f), c.speed, 1e-3f);
    EXPECT_GE(slowest, 10.0f - 1e-4f);
    EXPECT_NEAR(f->GetMatrix().GetTranslation().y, 50.0f, 1e-3f);
    flyers.clear();
  }
  EntityFlyer* f = Flying({0.0f, 50.0f, 0.0f});
  f->SetVelocity({0.0f, 0.0f, 0.0f});
  Axes(f, 1.0f, 0.0f, 0.0f, 0.0f);
  for (int i = 1; i <= 4; ++i) {
    ASSERT_TRUE(f->Update(kTurn));
    EXPECT_NEAR(f->GetForwardSpeed(), 5.0f * kTurn * float(i), 1e-4f) << i;
  }
}

// Near the floor of player flight the pitch control blends toward a corrective pull: sinking
// at 10 m/s 10 m above the floor (f = 0.5), a nose 0.1 rad down pulls with 0.75 of the full
// correction and a quarter of the input.
TEST_F(VehicleFlyer, AltitudeLimitBlendsThePitch) {
  AIUtil::gMinPlayerFlyHeight = 40.0f;
  EntityFlyer* f = Flying({0.0f, 50.0f, 0.0f});
  f->ReleaseController();  // a flyer without a controller keeps to the limits too
  VekMatrix nose;
  nose.SetRotateX(0.1f);  // nose down: Z gains a negative y
  nose.SetTranslation({0.0f, 50.0f, 0.0f});
  ASSERT_LT(nose.GetZAxis().y, 0.0f);
  f->SetMatrix(nose);
  f->SetVelocity({0.0f, -10.0f, 0.0f});
  Axes(f, 0.0f, 0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(f->Update(kTurn));
  // omega.x = clamp1(10 x dt) x (-AimTurnRate x (c + 0.25 (0 - c))), c = 1.
  EXPECT_NEAR(f->GetAngularVelocity().x, 0.5f * -0.75f, 1e-5f);
}

// One step per state of the motion law.
TEST_F(VehicleFlyer, MotionLawOfEachState) {
  // Taking off with the ground 2.5 below and TakeOffHeight 5: climb 0.5625 x TakeOffSpeed.
  type->SetProperty(EntityFlyerClass::kLandedHeight, "0");
  EntityFlyer* f = Place({0.0f, 0.0f, 0.0f});
  f->SetPosition({0.0f, 2.5f, 0.0f});
  f->SetFlightState(EntityFlyer::kTakingOff);
  Axes(f, 0.0f, 0.0f, 1.0f, 1.0f);
  ASSERT_TRUE(f->Update(kTurn));
  EXPECT_FLOAT_EQ(f->GetVelocity().y, 0.5625f * 3.0f);
  // Yaw input scaled by r = 0.5, pitch input by L = 0.
  EXPECT_NEAR(f->GetAngularVelocity().y, 0.5f * 0.5f * -2.0f, 1e-5f);
  EXPECT_NEAR(f->GetAngularVelocity().x, 0.0f, 1e-5f);
  flyers.clear();

  // Falling: with L = 1 no gravity, with L = 0 a full 9.8 m/s per second.
  for (float lift : {1.0f, 0.0f}) {
    SCOPED_TRACE(lift);
    EntityFlyer* g = Flying({0.0f, 100.0f, 0.0f});
    g->SetPilot(nullptr);  // nobody aboard: it stays falling
    g->SetFlightState(EntityFlyer::kFalling);
    g->SetLiftFraction(lift + 0.2f * kTurn);  // the state step takes 0.2 x dt first
    g->SetVelocity({0.0f, 0.0f, 0.0f});
    Axes(g, -1.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(g->Update(kTurn));
    EXPECT_NEAR(g->GetLiftFraction(), lift, 1e-6f);
    // The cruise blend: s = dt x LevelRate x (0.75 L + 0.25) of the 10 m/s along the nose.
    const float s = kTurn * 3.0f * (0.75f * lift + 0.25f);
    EXPECT_NEAR(g->GetVelocity().y, -(1.0f - lift) * 9.8f * kTurn, 1e-4f);
    // Toward the cruise speed, which may grow by Acceleration x dt from the velocity's 0.
    EXPECT_NEAR(g->GetVelocity().z, s * 5.0f * kTurn, 1e-3f);
    EXPECT_TRUE(Finite(g->GetMatrix()));
    flyers.clear();
  }

  // Flying banked 30 degrees: the roll rate is -LevelRate x sin 30.
  EntityFlyer* h = Flying({0.0f, 50.0f, 0.0f});
  VekMatrix banked;
  banked.SetRotateZ(0.52359878f);
  banked.SetTranslation({0.0f, 50.0f, 0.0f});
  h->SetMatrix(banked);
  ASSERT_TRUE(h->Update(kTurn));
  EXPECT_NEAR(std::fabs(h->GetAngularVelocity().z), 3.0f * 0.5f, 1e-5f);
}

// The leans never feed back into the motion: two flyers differing only in their leans fly one
// path.
TEST_F(VehicleFlyer, LeansDoNotChangeThePath) {
  type->SetProperty(0x4c5b08a6, "0.3");   // ThrustPitch
  type->SetProperty(0xf1a4896c, "0.4");   // StrafeRoll
  type->SetProperty(0xfe1ce511, "10");    // MaxStrafe
  EntityFlyer* a = Flying({0.0f, 50.0f, 0.0f});
  EntityFlyer* b = Flying({0.0f, 50.0f, 0.0f});
  b->SetTilts(0.4f, -0.3f);
  VekMatrix lean;
  lean.SetRotateX(0.4f);
  lean.RotateZ(-0.3f);
  b->SetMatrix(lean * b->GetMatrix());
  for (int i = 0; i < 40; ++i) {
    Axes(a, 0.7f, 0.5f, 0.3f, 0.2f);
    Axes(b, 0.7f, 0.5f, 0.3f, 0.2f);
    ASSERT_TRUE(a->Update(kTurn));
    ASSERT_TRUE(b->Update(kTurn));
  }
  EXPECT_NEAR(Length(a->GetMatrix().GetTranslation() - b->GetMatrix().GetTranslation()), 0.0f,
              1e-3f);
  EXPECT_NEAR(Length(a->GetVelocity() - b->GetVelocity()), 0.0f, 1e-4f);
}

// Data that would divide by zero leaves the motion finite.
TEST_F(VehicleFlyer, ZeroDivisorsKeepTheMatrixFinite) {
  for (uint32_t key : {0x86df0364u, 0xb9b8abc3u, 0x5107fafcu, 0x1283209du, 0x61195c0au}) {
    type->SetProperty(key, "0");  // MaxSpeed, AimTurnRate, TakeOffHeight, LandingTime, TakeOffTime
  }
  type->SetProperty(EntityFlyerClass::kThrustEffect, "jet_flame");
  type->SetProperty(0xe97041b8, "1");  // ThrustEffectScaleStart: the start is the top
  SKEffect::s_EffectClasses.Add(VekHash("jet_flame").Get(), &flame);
  AIUtil::gMinPlayerFlyHeight = 45.0f;
  EntityFlyer* f = Flying({0.0f, 50.0f, 0.0f});
  f->SetVelocity({0.0f, -5.0f, 3.0f});
  Axes(f, 1.0f, 0.0f, 1.0f, 1.0f);
  for (int state : {EntityFlyer::kFlying, EntityFlyer::kTakingOff, EntityFlyer::kLanding,
                    EntityFlyer::kFalling}) {
    f->SetFlightState(state);
    Steps(f, 3);
    EXPECT_TRUE(Finite(f->GetMatrix())) << state;
  }
  ASSERT_NE(f->GetThrustEmitter(0), nullptr);
  EXPECT_FLOAT_EQ(f->GetThrustEmitter(0)->GetScale(), 1.0f);  // stays at its minimum
}

// TakeOff, Land and InitAsFlying from every state.
TEST_F(VehicleFlyer, RequestsInEveryState) {
  struct Case {
    int state;
    int afterTakeOff;
    int afterLand;
  };
  const Case cases[] = {
      {EntityFlyer::kLanded, EntityFlyer::kTakingOff, EntityFlyer::kLanded},
      {EntityFlyer::kTakingOff, EntityFlyer::kTakingOff, EntityFlyer::kLanding},
      {EntityFlyer::kFlying, EntityFlyer::kFlying, EntityFlyer::kLanding},
      {EntityFlyer::kLanding, EntityFlyer::kTakingOff, EntityFlyer::kLanding},
      {EntityFlyer::kFalling, EntityFlyer::kFalling, EntityFlyer::kFalling},
      {EntityFlyer::kCrashed, EntityFlyer::kCrashed, EntityFlyer::kCrashed},
  };
  EntityFlyer* f = Place({0.0f, 0.0f, 0.0f});
  // The engine winds up and down only while it runs: a turn off the ground turns it on.
  f->SetFlightState(EntityFlyer::kFlying);
  ASSERT_NO_FATAL_FAILURE(Steps(f, 1));
  ASSERT_TRUE(f->GetEngine().IsOn());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    f->SetFlightState(c.state);
    f->SetLiftFraction(0.3f);
    f->TakeOff();
    EXPECT_EQ(f->GetFlightState(), c.afterTakeOff);
    EXPECT_FLOAT_EQ(f->GetLiftFraction(), 0.3f);  // a landing flyer climbs from its lift
    EXPECT_TRUE(f->GetEngine().IsWindingUp());
    f->SetFlightState(c.state);
    f->SetHeightAboveGround(7.0f);
    f->Land();
    EXPECT_EQ(f->GetFlightState(), c.afterLand);
    EXPECT_EQ(f->GetHeightAboveGround(), 0.0f);
    EXPECT_TRUE(f->GetEngine().IsWindingDown());
    f->SetFlightState(c.state);
    f->InitAsFlying();
    EXPECT_EQ(f->GetFlightState(), EntityFlyer::kFlying);
    EXPECT_EQ(f->GetLiftFraction(), 1.0f);
    EXPECT_FLOAT_EQ(f->GetForwardSpeed(), 10.0f);
    EXPECT_FLOAT_EQ(Forward(f), 10.0f);
    EXPECT_EQ(f->GetAxis(EntityFlyer::kAxisThrust), -1.0f);
  }
  // Taking off makes a landed flyer a soft body again.
  f->SetFlightState(EntityFlyer::kLanded);
  Steps(f, 1);
  EXPECT_EQ(f->GetCollisionType(), kCollisionStatic);
  f->TakeOff();
  EXPECT_EQ(f->GetCollisionType(), kCollisionSoft);
}

// Thrust effects start once; a record whose effect class is missing stays empty and the next
// ones still start. Dust rises only from the terrain (from anything with the terrain off).
TEST_F(VehicleFlyer, ThrustAndDustEffects) {
  type->SetProperty(EntityFlyerClass::kThrustEffect, "left_flame");
  type->SetProperty(EntityFlyerClass::kThrustEffect, "missing_flame");
  type->SetProperty(EntityFlyerClass::kThrustEffect, "right_flame");
  SKEffect::s_EffectClasses.Add(VekHash("left_flame").Get(), &flame);
  SKEffect::s_EffectClasses.Add(VekHash("right_flame").Get(), &flame);
  SKEffect::s_EffectClasses.Add(VekHash("flyerspray").Get(), &dust);
  EntityFlyer* f = Place({0.0f, 0.0f, 0.0f});
  f->TurnOnThrustEffects();
  f->TurnOnThrustEffects();
  EXPECT_EQ(flame.GetBuiltCount(), 2);
  EXPECT_NE(f->GetThrustEmitter(0), nullptr);
  EXPECT_EQ(f->GetThrustEmitter(1), nullptr);
  EXPECT_NE(f->GetThrustEmitter(2), nullptr);
  // The flames fly with the flyer.
  for (int i : {0, 2}) {
    ASSERT_NE(f->GetThrustEmitter(i), nullptr);
    EXPECT_EQ(f->GetThrustEmitter(i)->GetFollowedObject(), static_cast<const SKEffectTarget*>(f)) << i;
  }

  VuvTerrain::_bEnable = true;  // the floor is a static body, not terrain
  f->PlayDustEffect();
  EXPECT_EQ(dust.GetBuiltCount(), 0);
  VuvTerrain::_bEnable = false;
  f->PlayDustEffect();
  ASSERT_EQ(dust.GetBuiltCount(), 1);
  EXPECT_NEAR(dust.GetBuilt(0)->GetMatrix().GetTranslation().y, 0.0f, 1e-3f);
}

// The take-off/land control: at lift 0.5 while taking off it does nothing, at 0.8 the flyer
// lands; while landing below 0.25 it takes off again.
TEST_F(VehicleFlyer, TakeOffControlByLift) {
  EntityFlyer* f = Place({0.0f, 0.0f, 0.0f});
  f->SetPosition({0.0f, 30.0f, 0.0f});
  struct Case {
    int state;
    float lift;
    int after;
  };
  for (const Case& c : {Case{EntityFlyer::kTakingOff, 0.5f, EntityFlyer::kTakingOff},
                        Case{EntityFlyer::kTakingOff, 0.8f, EntityFlyer::kLanding},
                        Case{EntityFlyer::kLanding, 0.2f, EntityFlyer::kTakingOff},
                        Case{EntityFlyer::kLanding, 0.5f, EntityFlyer::kLanding},
                        Case{EntityFlyer::kFlying, 1.0f, EntityFlyer::kLanding}}) {
    SCOPED_TRACE(c.lift);
    f->SetFlightState(c.state);
    f->SetLiftFraction(c.lift);
    Press(f, EntityFlyer::kTakeOffButton);
    ASSERT_TRUE(f->Update(kTurn));
    EXPECT_EQ(f->GetFlightState(), c.after);
  }
}

// A landing flyer below its landed height over water, or over a surface that refuses
// landings, takes off again; tilted to up . N = 0.9375 it keeps descending; upright over the
// floor it lands and its thrust effects stop.
TEST_F(VehicleFlyer, LandingSurfaces) {
  type->SetProperty(EntityFlyerClass::kThrustEffect, "flame");
  SKEffect::s_EffectClasses.Add(VekHash("flame").Get(), &flame);
  EntityFlyer* f = Place({0.0f, 0.0f, 0.0f});
  auto landAt = [&](float tilt) {
    VekMatrix m;
    m.SetRotateZ(tilt);
    m.SetTranslation({0.0f, 1.9f, 0.0f});
    f->SetMatrix(m);
    f->SetTilts(0.0f, 0.0f);
    f->SetFlightState(EntityFlyer::kLanding);
    f->SetLiftFraction(0.5f);
    f->TurnOnThrustEffects();
    EXPECT_TRUE(f->Update(kTurn));
  };
  landAt(std::acos(0.9375f) + 1e-3f);
  EXPECT_EQ(f->GetFlightState(), EntityFlyer::kLanding);
  landAt(0.0f);
  EXPECT_EQ(f->GetFlightState(), EntityFlyer::kLanded);
  EXPECT_EQ(f->GetThrustEmitter(0), nullptr);
  EXPECT_FALSE(flame.GetBuilt(0)->IsActive());

  floorModel->mOwnerFlag0 = true;  // no landing here
  landAt(0.0f);
  EXPECT_EQ(f->GetFlightState(), EntityFlyer::kTakingOff);
  floorModel->mOwnerFlag0 = false;

  // Water over the flyer lifts it to its surface; no flyer lands on water.
  LoadWater(WaterPlane(3.0f));
  f->SetFlightState(EntityFlyer::kLanding);
  f->SetVelocity({0.0f, -1.0f, 0.0f});
  f->PostCollisionUpdate(kTurn);
  EXPECT_EQ(f->GetFlightState(), EntityFlyer::kTakingOff);
  EXPECT_FLOAT_EQ(f->GetMatrix().GetTranslation().y, 3.0f);
}

// A landing flyer whose origin lies below the surface (its height over the ground negative)
// and that is tilted too far to touch down climbs back out: the height share of the vertical
// speed is not held at 0 but turns negative with the height.
TEST_F(VehicleFlyer, ALandingFlyerBelowTheSurfaceClimbsOut) {
  // A tall model reaching 0.5 below its origin and 4 above: its sphere centre is above the
  // origin.
  geometry_test::FileGameModel("tall", geometry_test::Box({-1.0f, -0.5f, -1.0f}, {1.0f, 4.0f, 1.0f}));
  std::unique_ptr<EntityFlyerClass> tall(static_cast<EntityFlyerClass*>(root->Derive(VekHash("tall_type").Get())));
  tall->SetProperty(EntityGeometryClass::kGeometryName, "tall");
  EntityFlyer* f = Place({0.0f, 0.0f, 0.0f}, tall.get());
  ASSERT_NE(f, nullptr);
  VekMatrix m;
  m.SetRotateZ(std::acos(0.9375f) + 0.05f);  // too steep to land
  m.SetTranslation({0.0f, -1.0f, 0.0f});
  f->SetMatrix(m);
  f->SetTilts(0.0f, 0.0f);
  f->SetFlightState(EntityFlyer::kLanding);
  f->SetLiftFraction(0.0f);
  Axes(f, 0.0f, 0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(f->Update(kTurn));
  EXPECT_EQ(f->GetFlightState(), EntityFlyer::kLanding);
  const float h = f->GetHeightAboveGround();
  ASSERT_LT(h, -1.0f / 7.0f * 5.0f);  // deep enough for the share to lift
  const float r = h / 5.0f;
  EXPECT_NEAR(f->GetVelocity().y, -3.0f * (0.875f * r + 0.125f), 1e-4f);
  EXPECT_GT(f->GetVelocity().y, 0.0f);
  flyers.clear();
}

// The last occupant out of a flying flyer makes it fall; boarding a falling one takes it up.
TEST_F(VehicleFlyer, OccupancyFallAndRescue) {
  EntityFlyer* f = Flying({0.0f, 80.0f, 0.0f});
  f->SetPilot(nullptr);
  Steps(f, 1);
  EXPECT_EQ(f->GetFlightState(), EntityFlyer::kFalling);
  const float lift = f->GetLiftFraction();
  EXPECT_NEAR(lift, 1.0f - 0.2f * kTurn, 1e-6f);
  Steps(f, 10);
  EXPECT_LT(f->GetVelocity().y, 0.0f);
  Board(f);
  Steps(f, 1);
  EXPECT_EQ(f->GetFlightState(), EntityFlyer::kTakingOff);
}

// Destroyed in flight with debris it breaks up at once; without, it falls with the fall
// explosion and a spin whose sense comes from bit 16 of the generator's first step.
TEST_F(VehicleFlyer, DestroyedInFlight) {
  type->SetProperty(0x19971f1b, "100");  // MaxHealth
  EntityFlyer* f = Flying({0.0f, 80.0f, 0.0f});
  f->SetAngularVelocity({0.0f, 0.0f, 0.0f});
  VekRandom probe(VekRandom::_Sim.GetState());
  const uint32_t first = probe.Step();
  f->InstantDeath(DamageOwner{}, false);
  EXPECT_EQ(f->GetFlightState(), EntityFlyer::kCrashed);  // an instant death crashes it
  f->SetFlightState(EntityFlyer::kFlying);
  ASSERT_TRUE(f->Update(kTurn));
  EXPECT_EQ(f->GetFlightState(), EntityFlyer::kFalling);
  // The spin, then one falling step (its tumble adds at most 0.25 to the roll).
  const float spin = (first & 0x10000u) ? 3.0f : -3.0f;
  EXPECT_NEAR(f->GetAngularVelocity().z, spin, 0.3f);
  // Dead and falling, the next contact crashes it; crashed and dead, the update removes it.
  f->SetFlightState(EntityFlyer::kCrashed);
  EXPECT_FALSE(f->Update(kTurn));
}

namespace {

// Counts the plays of one sound (the death explosion's).
int gBooms = 0;
constexpr uint32_t kBoomSound = VekHash("flyer_boom").Get();

}  // namespace

// A landed flyer that dies breaks up with its explosion and is removed; in a client world it
// stays until the network removes it and explodes once, not every turn.
TEST_F(VehicleFlyer, DeathOnTheGroundOnceInAClientWorld) {
  ExplosionClass boom("ExplosionClass", kBoomSound);
  boom.sound.SetID("flyer_boom");
  type->mDeathExplosion = &boom;
  gBooms = 0;
  GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3*, const VekVector3*, const Snd::VoiceVirtual*) {
    if (sound.GetID() == kBoomSound) ++gBooms;
  };
  EntityFlyer* f = Place({0.0f, 0.0f, 0.0f});
  f->InstantDeath(DamageOwner{}, false);
  f->SetFlightState(EntityFlyer::kLanded);
  EXPECT_FALSE(f->Update(kTurn));
  EXPECT_EQ(gBooms, 1);

  EntityFlyer* g = Place({20.0f, 0.0f, 0.0f});
  g->InstantDeath(DamageOwner{}, false);
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(g->Update(kTurn));
  EXPECT_EQ(gBooms, 2);
  GameSound::sPlayObserver = nullptr;
  GameHooks::Reset();
}

// Nothing fires outside full flight.
TEST_F(VehicleFlyer, FireOnlyInFullFlight) {
  EntityFlyer* f = Place({0.0f, 0.0f, 0.0f});
  f->SetPosition({0.0f, 40.0f, 0.0f});
  for (int state : {EntityFlyer::kLanded, EntityFlyer::kTakingOff, EntityFlyer::kFlying,
                    EntityFlyer::kLanding, EntityFlyer::kFalling}) {
    f->SetFlightState(state);
    f->SetLiftFraction(state == EntityFlyer::kFlying ? 1.0f : 0.5f);
    f->GetButton(0).counter = 1;
    f->GetButton(1).counter = 5;
    ASSERT_TRUE(f->Update(kTurn));
    const bool flying = state == EntityFlyer::kFlying;
    EXPECT_EQ(f->GetButton(0).counter != 0, flying) << state;
    EXPECT_EQ(f->GetButton(1).counter != 0, flying) << state;
  }
}

namespace {

CollisionResult Contact(const VekVector3& normal) {
  CollisionResult r;
  r.normal = normal;
  r.depth = 0.0f;
  return r;
}

}  // namespace

// The collision response: touch-down at lift 0 (not 0.01); a take-off hitting an overhang
// turns to landing; head-on in flight costs half the maximum health; against an equal flyer
// the normal speed stays closing at 0.3 |d|, against terrain it rebounds at 0.4 |d|.
TEST_F(VehicleFlyer, CollisionResponse) {
  type->SetProperty(0x19971f1b, "100");  // MaxHealth
  EntityFlyer* f = Flying({0.0f, 50.0f, 0.0f});
  CollisionModel model;
  collision_world_test::WorldObject ground(kCollisionTerrain, &model, {0.0f, 0.0f, 0.0f}, 1.0f);
  collision_world_test::WorldObject peer(kCollisionSoft, &model, {0.0f, 0.0f, 0.0f}, 1.0f);

  for (float lift : {0.0f, 0.01f}) {
    f->SetFlightState(EntityFlyer::kLanding);
    f->SetLiftFraction(lift);
    f->SetVelocity({0.0f, -1.0f, 0.0f});
    f->CollisionCallback(Contact({0.0f, 1.0f, 0.0f}), &ground, nullptr);
    EXPECT_EQ(f->GetFlightState(), lift == 0.0f ? EntityFlyer::kLanded : EntityFlyer::kLanding);
  }
  f->SetFlightState(EntityFlyer::kTakingOff);
  f->SetVelocity({0.0f, 1.0f, 0.0f});
  f->CollisionCallback(Contact({0.0f, -0.8f, 0.6f}), &ground, nullptr);
  EXPECT_EQ(f->GetFlightState(), EntityFlyer::kLanding);

  // Head-on at 5 m/s, inside the 7.5 allowance.
  f->SetMatrix(gMatrixIdentity);
  f->SetFlightState(EntityFlyer::kFlying);
  f->SetVelocity({0.0f, 0.0f, 5.0f});
  f->CollisionCallback(Contact({0.0f, 0.0f, -1.0f}), &ground, nullptr);
  EXPECT_FLOAT_EQ(f->GetCurHealth(), 50.0f);

  struct Case {
    collision_world_test::WorldObject* other;
    float after;  // normal speed after, in units of |d|
  };
  for (const Case& c : {Case{&peer, -0.3f}, Case{&ground, 0.4f}}) {
    f->SetMatrix(gMatrixIdentity);
    f->SetFlightState(EntityFlyer::kLanding);  // no nose turn, no damage past the allowance
    f->SetLiftFraction(0.5f);
    f->SetVelocity({0.0f, -4.0f, 0.0f});
    const VekVector3 n{0.0f, 1.0f, 0.0f};
    f->CollisionCallback(Contact(n), c.other, nullptr);
    EXPECT_NEAR(DotProduct(f->GetVelocity(), n), c.after * 4.0f, 1e-5f);
  }
}

// An enemy's ram tells the rammed flyer's AI who hit it, as a blow without a place: no shot
// from a source under the flyer.
TEST_F(VehicleFlyer, ARamTellsTheAIOfTheRammerWithoutAPlace) {
  type->SetProperty(0x19971f1b, "100");  // MaxHealth
  TeamManager::Init();
  EntityFlyer* rammed = Flying({0.0f, 50.0f, 0.0f});
  EntityFlyer* rammer = Flying({0.0f, 50.0f, 8.0f});
  rammed->SetTeam(2);
  rammer->SetTeam(1);
  Character pilot;
  pilot.Init(1, "rammer", -1);
  rammer->SetCharacter(&pilot);
  UnitController listener(rammed);
  rammed->AddController(&listener, false);
  rammed->SetFlightState(EntityFlyer::kFlying);
  rammed->SetVelocity({0.0f, 0.0f, 10.0f});
  rammer->SetVelocity({0.0f, 0.0f, 0.0f});
  rammed->CollisionCallback(Contact({0.0f, 0.0f, -1.0f}), rammer, nullptr);
  EXPECT_LT(rammed->GetCurHealth(), 100.0f);
  EXPECT_TRUE(listener.IsDamaged());
  EXPECT_EQ(listener.GetDamageOwner(), &pilot);
  EXPECT_FALSE(listener.IsShot());
  rammed->AddController(nullptr, false);
  rammer->SetCharacter(nullptr);
}

// Bots hear a flyer only while its engine's loop plays: an engine switched on that names no
// loop sound makes no sound to hear.
TEST_F(VehicleFlyer, HeardWhileTheEnginesLoopPlays) {
  OpenSoundEngine sound;
  vehicle_test::LoadEngineLoop();
  type->mSoundRadius = 80.0f;  // an engine without a loop is not heard even so
  std::unique_ptr<EntityFlyerClass> looped(static_cast<EntityFlyerClass*>(type->Derive(VekHash("looped").Get())));
  looped->SetProperty(vehicle_test::kEngineSoundKey, "drive");
  looped->mSoundRadius = 80.0f;
  struct Case {
    EntityFlyerClass* definition;
    float heard;
  };
  for (const Case& c : {Case{type.get(), 0.0f}, Case{looped.get(), 80.0f}}) {
    EntityFlyer* f = Place({0.0f, 50.0f, 0.0f}, c.definition);
    ASSERT_NE(f, nullptr);
    f->InitAsFlying();
    EXPECT_EQ(f->GetSoundRadius(), 0.0f);  // the engine is still off
    Steps(f, 1);
    ASSERT_TRUE(f->GetEngine().IsOn());
    EXPECT_EQ(f->GetSoundRadius(), c.heard);
    flyers.clear();
  }
  looped.reset();
  sound.Close();
}

// The first view shakes with the flyer it shows: a nose turn by 0.8 s over 0.7 s (a hard one,
// s above 0.5, eases the chase camera in again), a fall by the fall shake with a part that
// stays. A view on something else stays still.
TEST_F(VehicleFlyer, TheFirstViewShakesWithItsFlyer) {
  type->SetProperty(0x19971f1b, "100");  // MaxHealth
  CameraManager::Create(1);
  CameraManager& cameras = CameraManager::Instance();
  ChaseCamera& chase = cameras.GetChaseCamera(0);
  CollisionModel model;
  collision_world_test::WorldObject ground(kCollisionTerrain, &model, {0.0f, 0.0f, 0.0f}, 1.0f);
  TestGameObject bystander;
  FollowedUnit other(&bystander);
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown);
    EntityFlyer* f = Flying({0.0f, 80.0f, 0.0f});
    cameras.Chase(shown ? static_cast<Trackable*>(f) : &other, 0);
    chase.SetTimeSinceChange(1.0f);
    for (const VekVector3 v : {VekVector3{0.0f, -2.0f, 0.0f}, VekVector3{0.0f, -1.0f, 30.0f}}) {
      f->SetMatrix(gMatrixIdentity);
      f->SetFlightState(EntityFlyer::kFlying);
      f->SetVelocity(v);
      f->CollisionCallback(Contact({0.0f, 1.0f, 0.0f}), &ground, nullptr);
      const float s = std::min(1.0f, Length(f->GetVelocity()) / 40.0f + 0.01f);
      chase.Update(0.0f);
      EXPECT_FLOAT_EQ(chase.GetShakeAmount(), shown ? 0.8f * s : 0.0f);
      EXPECT_FLOAT_EQ(chase.GetTimeSinceChange(), shown && s > 0.5f ? 0.1f : 1.0f);
      chase.Update(1.0f);  // every nose-turn shake is over after 0.7 s
      chase.SetTimeSinceChange(1.0f);
    }
    f->SetMatrix(gMatrixIdentity);
    f->SetVelocity({0.0f, 0.0f, 0.0f});
    f->InstantDeath(DamageOwner{}, false);
    f->SetFlightState(EntityFlyer::kFlying);
    ASSERT_TRUE(f->Update(kTurn));
    ASSERT_EQ(f->GetFlightState(), EntityFlyer::kFalling);
    chase.Update(0.0f);
    EXPECT_FLOAT_EQ(chase.GetShakeAmount(), shown ? 1.0f : 0.0f);
    chase.Update(2.0f);
    chase.Update(100.0f);
    EXPECT_EQ(chase.GetShakeCount(), shown ? 1 : 0);  // the held part stays
    EXPECT_NEAR(chase.GetShakeAmount(), shown ? 0.5f : 0.0f, 1e-6f);
    cameras.ForgetTrackable(f);
    chase.ClearShake();
  }
  cameras.SetNumCameras(0);
  CameraManager::Create(0);
}

// A flyer already dead, or falling, is destroyed by its first approaching contact.
TEST_F(VehicleFlyer, FallingFlyerCrashesOnContact) {
  EntityFlyer* f = Flying({0.0f, 50.0f, 0.0f});
  CollisionModel model;
  collision_world_test::WorldObject ground(kCollisionTerrain, &model, {0.0f, 0.0f, 0.0f}, 1.0f);
  f->SetFlightState(EntityFlyer::kFalling);
  f->SetVelocity({0.0f, -2.0f, 0.0f});
  f->CollisionCallback(Contact({0.0f, 1.0f, 0.0f}), &ground, nullptr);
  EXPECT_EQ(f->GetFlightState(), EntityFlyer::kCrashed);
  EXPECT_FALSE(f->IsAlive());
}

// A type derived from the jet that names no geometry of its own collides with the jet's hull:
// emptied in flight it falls and crashes on the floor instead of falling through it. A type that
// names its geometry gets only that geometry's bodies, not the base's as well.
TEST_F(VehicleFlyer, ADerivedTypeCollidesWithItsBasesBodies) {
  std::unique_ptr<EntityFlyerClass> derived(
      static_cast<EntityFlyerClass*>(type->Derive(VekHash("jet_copy").Get())));
  ASSERT_EQ(derived->GetCollisionModel().GetNumBodies(), 1);
  EXPECT_EQ(derived->GetCollisionModel().GetCollisionMask(kCollisionStatic).Get(),
            type->GetCollisionModel().GetCollisionMask(kCollisionStatic).Get());
  std::unique_ptr<EntityFlyerClass> renamed(
      static_cast<EntityFlyerClass*>(type->Derive(VekHash("jet_renamed").Get())));
  renamed->SetProperty(EntityGeometryClass::kGeometryName, "jet");
  EXPECT_EQ(renamed->GetCollisionModel().GetNumBodies(), 1);

  EntityFlyer* f = Place({0.0f, 30.0f, 0.0f}, derived.get());
  f->SetPosition({0.0f, 30.0f, 0.0f});
  f->InitAsFlying();
  f->SetPilot(nullptr);
  // Whole turns until it stops falling; a crashed flyer is removed by its next update.
  for (int i = 0; i < 900 && f->GetFlightState() != EntityFlyer::kCrashed &&
                  f->GetFlightState() != EntityFlyer::kLanded;
       ++i) {
    Turns(1);
  }
  EXPECT_TRUE(f->GetFlightState() == EntityFlyer::kCrashed ||
              f->GetFlightState() == EntityFlyer::kLanded);
  EXPECT_GT(f->GetMatrix().GetTranslation().y, -1.0f);
  flyers.clear();  // before the definitions it was built from
}

// An AI flyer told to hold while flying inverted asks for speed share 0, raised to 5 m/s:
// thrust 2 x 5 / 30 - 1.
TEST_F(VehicleFlyer, HeldAndInvertedAsksForTheSlowest) {
  EntityFlyer* f = Flying({0.0f, 50.0f, 0.0f});
  VekMatrix inverted;
  inverted.SetRotateZ(3.14159265f);
  inverted.SetTranslation({0.0f, 50.0f, 0.0f});
  f->SetMatrix(inverted);
  f->aiRequests.flyDirect = true;
  EXPECT_TRUE(f->UpdateIndirect(kTurn));
  EXPECT_NEAR(f->GetAxis(EntityFlyer::kAxisThrust), 2.0f * 5.0f / 30.0f - 1.0f, 1e-5f);
  EXPECT_EQ(f->GetAxis(EntityFlyer::kAxisPitch), -1.0f);
}

// With the AI debug output showing its message type 0x20, an AI flyer steering to its
// destination draws its way there in white; a type mask without 0x20 hides it.
TEST_F(VehicleFlyer, SteeringDrawsTheWayToTheTargetPoint) {
  AIUtil::gAIDebugOutput = true;
  for (int mask : {0x20, ~0x20}) {
    SCOPED_TRACE(mask);
    AIUtil::gAIDebugShowTypeMask = mask;
    EntityFlyer* f = Flying({0.0f, 50.0f, 0.0f});
    f->SetDest({100.0f, 50.0f, 100.0f}, {100.0f, 50.0f, 100.0f}, VekVector3{0.0f, 0.0f, 1.0f}, 0, 0.0f, 1.0f);
    VuvDebug::EndFrame();
    EXPECT_TRUE(f->UpdateIndirect(kTurn));
    ASSERT_EQ(VuvDebug::GetLineCount(), mask == 0x20 ? 1 : 0);
    if (mask == 0x20) {
      EXPECT_EQ(VuvDebug::GetLine(0).from, VekVector3(f->GetMatrix().GetTranslation()));
      EXPECT_EQ(VuvDebug::GetLine(0).colour, VuvColor::WHITE);
    }
    flyers.clear();
  }
  VuvDebug::EndFrame();
  AIUtil::gAIDebugOutput = false;
  AIUtil::gAIDebugShowTypeMask = -1;
}

// RaiseHeight: at forward speed 20 the flyer looks 30 m ahead; over terrain 40 high with the
// flyer and its target at 50, 100 m apart, the target rises to 50 + 100 x 15 / 30 = 100, then
// the level's ceiling caps it. An obstacle whose top is 10 m up, hit at a quarter of the look,
// needs at least 40 m more and slows the flyer to 20 m/s.
TEST_F(VehicleFlyer, RaiseHeightOverTerrainAndObstacles) {
  TerrainSource plateau;  // level ground 40 m up (and, clamped, beyond its edges)
  plateau.height = [](float, float) { return 40.0f; };
  LoadTerrain(plateau);
  VuvTerrain::_bEnable = true;
  EntityFlyer* f = Flying({0.0f, 50.0f, 0.0f});
  f->SetVelocity({0.0f, 0.0f, 20.0f});
  Axes(f, 0.0f, 0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(f->Update(kTurn));  // the commanded speed reaches 20
  ASSERT_NEAR(f->GetForwardSpeed(), 20.0f, 1e-4f);
  f->SetPosition({0.0f, 50.0f, 0.0f});
  VekVector3 target{100.0f, 50.0f, 0.0f};
  float speed = 1.0f;
  f->RaiseHeight(f->GetMatrix().GetTranslation(), false, &target, &speed, -1.0f);
  EXPECT_NEAR(target.y, 100.0f, 1e-3f);
  EXPECT_EQ(speed, 1.0f);

  AIUtil::gMaxFlyHeight = 90.0f;
  f->destination.valid = true;
  f->destination.steerPoint = f->destination.targetPoint = {100.0f, 50.0f, 0.0f};
  f->destination.facing = {0.0f, 0.0f, 1.0f};
  f->destination.b = 1.0f;
  Controllable::Destination out;
  VekVector3 point, at;
  ASSERT_TRUE(f->CalculateDest(kTurn, &out, &point, &speed, &at));
  EXPECT_FLOAT_EQ(point.y, 90.0f);
  // A target straight off the side gets speed 0 from the heading and then the floor 20 / 30.
  EXPECT_NEAR(speed, 20.0f / 30.0f, 1e-5f);

  // The obstacle: a sphere at the height of the flyer's lower side whose top is 10 m above the
  // flyer, its near face a quarter of the 30 m look ahead.
  const float low = 50.0f - 1.5f * f->GetGridEntry().GetCollisionRadius();
  const float radius = 60.0f - low;
  CollisionModel model;
  CollisionPrimitive ball;
  ball.SetSphere(radius);
  model.AddBody(new CollisionBodyPrimitive(ball, "rock", gMatrixIdentity, 0));
  collision_world_test::WorldObject rock(kCollisionStatic, &model, {0.0f, low, 7.5f + radius},
                                         radius);
  ASSERT_TRUE(rock.AddStaticToCollisionManager());
  VuvTerrain::Cleanup();  // no ground
  AIUtil::gMinFlyHeight = 0.0f;
  target = {0.0f, 50.0f, 200.0f};
  speed = 1.0f;
  f->RaiseHeight(f->GetMatrix().GetTranslation(), false, &target, &speed, -1.0f);
  EXPECT_NEAR(speed, 20.0f / 30.0f, 1e-5f);
  // H = 50 + 10 / 0.25 = 90; the target rises by 200 x (90 + 25 - 50) / 30.
  EXPECT_NEAR(target.y, 50.0f + 200.0f * 65.0f / 30.0f, 0.05f);
  rock.RemoveFromCollisionManager();
}

// The terrain probes read the ground's own height where the ground has a hole (a cave mouth, a
// bunker's pit): a flyer over one clears the terrain around it as anywhere else.
TEST_F(VehicleFlyer, RaiseHeightOverATerrainHole) {
  TerrainSource plateau;  // level ground 40 m up, with a hole under the flyer and all its probes
  plateau.height = [](float, float) { return 40.0f; };
  plateau.holes.push_back(TerrainHoleSource::Box(-25.0f, -25.0f, 25.0f, 31.0f, 40.0f));
  LoadTerrain(plateau);
  VuvTerrain::_bEnable = true;
  ASSERT_EQ(VuvTerrain::GetHoleHeight(0.0f, 30.0f), VuvTerrain::kHoleHeight);
  AIUtil::gMinFlyHeight = 0.0f;
  EntityFlyer* f = Flying({0.0f, 50.0f, 0.0f});
  f->SetVelocity({0.0f, 0.0f, 20.0f});
  Axes(f, 0.0f, 0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(f->Update(kTurn));
  ASSERT_NEAR(f->GetForwardSpeed(), 20.0f, 1e-4f);
  f->SetPosition({0.0f, 50.0f, 0.0f});
  f->destination.valid = true;
  f->destination.steerPoint = f->destination.targetPoint = {100.0f, 50.0f, 0.0f};
  f->destination.facing = {0.0f, 0.0f, 1.0f};
  f->destination.b = 1.0f;
  Controllable::Destination out;
  VekVector3 point, at;
  float speed = 0.0f;
  ASSERT_TRUE(f->CalculateDest(kTurn, &out, &point, &speed, &at));
  // 50 + 100 x (40 + 25 - 50) / 30, under the level's ceiling.
  EXPECT_NEAR(point.y, std::min(100.0f, AIUtil::gMaxFlyHeight), 1e-3f);
}

// With the AI debug output and its pathing-radius option on, every update rings a flyer within
// 50 m of the first view's camera in grey at its AI collision radius; a farther one gets none.
TEST_F(VehicleFlyer, PathingRadiusNearTheFirstView) {
  const VekVector3 eye = CameraManager::Instance().GetViewCamera(0).GetMatrix().GetTranslation();
  AIUtil::gAIDebugOutput = true;
  AIUtil::gAIDebugShowUnitPathingRadius = 1;
  for (float away : {40.0f, 60.0f}) {
    SCOPED_TRACE(away);
    EntityFlyer* f = Flying({eye.x, eye.y + away, eye.z});
    VuvDebug::EndFrame();
    ASSERT_TRUE(f->Update(kTurn));
    ASSERT_EQ(VuvDebug::GetRadiusCount(), away < 50.0f ? 1 : 0);
    if (away < 50.0f) {
      EXPECT_EQ(VuvDebug::GetRadius(0).centre, VekVector3(f->GetMatrix().GetTranslation()));
      EXPECT_EQ(VuvDebug::GetRadius(0).radius, AIUtil::GetCollisionRadius(f));
    }
    flyers.clear();
  }
  VuvDebug::EndFrame();
  AIUtil::gAIDebugOutput = false;
  AIUtil::gAIDebugShowUnitPathingRadius = 0;
}

// The flyer's music plays for a human pilot when one player plays at this machine, whatever his
// player slot; two players sharing the screen hear none, nor does a bot.
TEST_F(VehicleFlyer, MusicForTheOneLocalPilot) {
  vehicle_test::CheckMusicForTheOneLocalDriver(type->mVehicleMusicClass, [&](int player) -> uint8_t {
    FlyerMusicDriver driver(player);
    EntityFlyer* f = Place({0.0f, 0.0f, 0.0f}, nullptr, false);
    if (f == nullptr) return 0xFF;
    f->SetPilot(&driver);
    EXPECT_TRUE(f->Update(kTurn));
    const uint8_t cue = f->GetVehicleMusic().GetCue(0).GetState();
    f->SetPilot(nullptr);
    flyers.clear();
    return cue;
  });
}

// Arriving with the land-at-destination flag while flying: landing, and nothing to steer to.
TEST_F(VehicleFlyer, ArrivalLands) {
  EntityFlyer* f = Flying({0.0f, 50.0f, 0.0f});
  f->aiRequests.landAtDestination = true;
  Controllable::Destination out;
  VekVector3 point, at;
  float speed = 0.0f;
  EXPECT_FALSE(f->CalculateDest(kTurn, &out, &point, &speed, &at));
  EXPECT_EQ(f->GetFlightState(), EntityFlyer::kLanding);
}

// With nothing else on the channel, the weapon-cycle switch of a local pilot plays the refusal
// offline and in a network game's client world; the host world's copy of the flyer stays
// quiet, so his machine hears it once.
TEST_F(VehicleFlyer, WeaponChangeRefusedAloudForTheLocalViewOnly) {
  WeaponCannonClass gun(VekHash("flyer_gun").Get());
  type->mWeapons.weaponClass[0] = &gun;
  type->mWeapons.numWeapons = 1;
  WeaponClass::sWeaponChangeUnableSound.SetID("flyer_no_change");
  static int refusals = 0;
  GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3*, const VekVector3*,
                                const Snd::VoiceVirtual*) {
    if (sound.GetID() == WeaponClass::sWeaponChangeUnableSound.GetID()) ++refusals;
  };
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  static bool network = false, client = false;
  GameHooks::isNetworkPlay = [] { return network; };
  GameHooks::isClientWorld = [] { return client; };
  struct Case {
    bool network, client;
    int refusals;
  };
  const Case cases[] = {{false, false, 1}, {true, true, 1}, {true, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.network << " " << c.client);
    network = c.network;
    client = c.client;
    EntityDesc desc;
    desc.matrix = gMatrixIdentity;
    desc.playerIndex = 0;  // player slot 0, at this machine
    auto* f = static_cast<EntityFlyer*>(type->Build(desc));
    ASSERT_NE(f, nullptr);
    flyers.emplace_back(f);
    f->Init();
    ASSERT_EQ(f->GetPlayerIndex(), 0);
    ASSERT_GE(f->GetWeaponIndex(0), 0);
    refusals = 0;
    f->GetSwitchButton(0).counter = 1;
    f->SetSwitch(1.0f, 0);
    ASSERT_TRUE(f->Update(kTurn));
    EXPECT_EQ(refusals, c.refusals);
    flyers.clear();  // the flyer's weapon goes before its definition
  }
  GameSound::sPlayObserver = nullptr;
  WeaponClass::sWeaponChangeUnableSound = GameSound{};
  GameHooks::Reset();
}

// A killed flyer its player watched in first person returns his view to third person; the
// host world of a network game shows no views and leaves the view alone, which the client
// world's copy returns.
TEST_F(VehicleFlyer, KillReturnsTheLocalViewToThirdPerson) {
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  static bool network = false, client = false;
  GameHooks::isNetworkPlay = [] { return network; };
  GameHooks::isClientWorld = [] { return client; };
  struct Case {
    bool network, client;
    bool firstPersonAfter;
  };
  const Case cases[] = {{false, false, false}, {true, true, false}, {true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.network << " " << c.client);
    Tracker::Cleanup();
    FirstPerson::PreInit();
    network = c.network;
    client = c.client;
    EntityDesc desc;
    desc.matrix = gMatrixIdentity;
    desc.playerIndex = 0;
    auto* f = static_cast<EntityFlyer*>(type->Build(desc));
    ASSERT_NE(f, nullptr);
    flyers.emplace_back(f);
    f->Track(0);
    ASSERT_NE(f->GetTracker(), nullptr);
    Tracker::SetFirstPersonView(0, true);
    FirstPerson::Activate(0, true);
    f->Kill();
    EXPECT_EQ(FirstPerson::IsActive(0), c.firstPersonAfter);
    flyers.clear();
  }
  Tracker::Cleanup();
  GameHooks::Reset();
}

// A pilot zoomed through his channel-0 weapon's sight hides the flyer in his own viewport only;
// unzoomed, or in another viewport, it is drawn.
TEST_F(VehicleFlyer, ZoomedPilotHidesTheFlyerInHisViewport) {
  WeaponCannonClass gun(VekHash("flyer_gun").Get());
  type->mWeapons.weaponClass[0] = &gun;
  type->mWeapons.numWeapons = 1;
  EntityFlyer* f = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(f, nullptr);
  f->Init();
  ASSERT_NE(f->GetWeaponPtr(f->GetWeaponIndex(0)), nullptr);
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  struct Case {
    bool zoomed;
    uint32_t viewport;
    bool drawn;
  };
  for (const Case& c : {Case{false, 0, true}, Case{true, 0, false}, Case{true, 1, true}}) {
    f->zoomed = c.zoomed;
    SKRenderer::SetCurrentViewport(c.viewport);
    EXPECT_EQ(f->RenderTrackable(0), c.drawn) << c.zoomed << " " << c.viewport;
  }
  SKRenderer::SetCurrentViewport(0);
  flyers.clear();  // the flyer's weapon goes before its definition
}

// Towing a walker on its left, the chase camera sits at (-2, 0.5, 8) x the flyer's radius on
// a copy of the type's setting; the type keeps its own offset.
TEST_F(VehicleFlyer, TowCameraBesideTheFlyer) {
  EntityFlyer* f = Flying({0.0f, 50.0f, 0.0f});
  type->mCameraTrack.trackOffset = {0.0f, 3.0f, -9.0f};
  TestGameObject walker;
  VekMatrix m = gMatrixIdentity;
  m.SetTranslation({10.0f, 45.0f, 0.0f});  // on the flyer's right (+X)...
  walker.SetMatrix(m);
  f->SetTowCableWalker(&walker);
  EXPECT_EQ(f->GetTowCableWalker(), &walker);
  VekMatrix camera;
  f->SetupCameraTrackMatrix(camera, kTurn);
  const float r = f->GetGridEntry().GetCollisionRadius();
  // d points from the walker to the flyer: d . X < 0, the left side.
  EXPECT_NEAR(f->GetLastTrackOffset().x, -2.0f * r, 1e-4f);
  EXPECT_NEAR(f->GetLastTrackOffset().z, 8.0f * r, 1e-4f);
  EXPECT_FLOAT_EQ(type->mCameraTrack.trackOffset.z, -9.0f);
  f->SetTowCableWalker(nullptr);
  f->SetupCameraTrackMatrix(camera, kTurn);
  EXPECT_FLOAT_EQ(f->GetLastTrackOffset().z, -9.0f);
}

namespace {

// Files a skeleton and a bank of one clip, both named `name`, of 4 joints and `frames` frames.
void FileClip(const std::string& name, int frames) {
  const std::string items[] = {"skin:" + name + ":4", "bank:" + name + ":4:" + std::to_string(frames)};
  for (int i = 0; i < 2; ++i) {
    ChunkWriter w;
    std::string error;
    ASSERT_EQ(WriteAnimationItem(w, items[i], &error), AnimItemResult::kWritten) << error;
    const ExactBuffer bytes(w.Data());
    VekMemChunk chunk(bytes.data(), bytes.size());
    i == 0 ? VuvAnimation::ReadZaf(chunk) : VuvAnimation::ReadZaa(chunk);
  }
}

}  // namespace

// Drawing poses the landing gear by the lift: a 31-frame take-off clip at lift 0.5 shows frame
// 15. Without it the steering clip reads three rows by speed: at the middle speed with no turn
// frame 4 with weight 0 toward frame 7; at full speed and turn -1 frame 3 fully toward 0.
TEST_F(VehicleFlyer, DrawingPosesTheClips) {
  ASSERT_NO_FATAL_FAILURE(FileClip("takeoff", 31));
  type->SetProperty(0x98557a5e, "takeoff");  // AnimationName: its "takeoff" clip
  ASSERT_NE(type->mTakeOffAnimation, nullptr);
  EXPECT_EQ(type->mSteeringAnimation, nullptr);
  EntityFlyer* f = Place({0.0f, 0.0f, 0.0f});
  f->SetLiftFraction(0.5f);
  f->Render(0, 1.0f, 0);
  EXPECT_FLOAT_EQ(f->GetPoseFrame(), 15.0f);
  flyers.clear();

  ASSERT_NO_FATAL_FAILURE(FileClip("fins", 9));
  std::unique_ptr<EntityFlyerClass> finned(
      static_cast<EntityFlyerClass*>(root->Derive(VekHash("finned").Get())));
  finned->SetProperty(EntityGeometryClass::kGeometryName, "jet");
  finned->SetProperty(0x98557a5e, "fins");
  ASSERT_NE(finned->mSteeringAnimation, nullptr);
  struct Case {
    float thrust, turn;
    float frame, blendFrame, blend;
  };
  for (const Case& c : {Case{0.0f, 0.0f, 4.0f, 7.0f, 0.0f}, Case{1.0f, -1.0f, 3.0f, 0.0f, 1.0f}}) {
    EntityFlyer* g = Place({0.0f, 0.0f, 0.0f}, finned.get());
    g->SetPosition({0.0f, 50.0f, 0.0f});
    g->InitAsFlying();
    g->SetVelocity(g->GetMatrix().GetZAxis() * (c.thrust > 0.0f ? 30.0f : 20.0f));
    Axes(g, c.thrust, 0.0f, c.turn, 0.0f);
    ASSERT_TRUE(g->Update(kTurn));
    g->Render(0, 1.0f, 0);
    EXPECT_FLOAT_EQ(g->GetPoseFrame(), c.frame);
    EXPECT_FLOAT_EQ(g->GetPoseBlendFrame(), c.blendFrame);
    EXPECT_FLOAT_EQ(g->GetPoseBlend(), c.blend);
    flyers.clear();
  }
  finned.reset();
  VuvAnimation::ClearTable();
}

// ---- the carrier ----

namespace {

class VehicleCarrier : public VehicleFlyer {
 protected:
  void SetUp() override {
    VehicleFlyer::SetUp();
    carrierRoot = std::make_unique<EntityCarrierClass>(VekHash("carrier").Get());
    carrierType.reset(
        static_cast<EntityCarrierClass*>(carrierRoot->Derive(VekHash("lifter").Get())));
    carrierType->SetProperty(EntityGeometryClass::kGeometryName, "jet");
    carrierType->SetProperty(EntityFlyerClass::kLandedHeight, "4");
    carrierType->SetProperty(EntityCarrierClass::kCargoOffset, "0 -1 0");
    ASSERT_TRUE(VehiclePools::Carrier().SetCount(2));
    // The cargo: a hover whose model reaches 3 m below its origin; its attach point is its
    // box top, 1 m up, so it hangs with its origin at y = -2 in the carrier's frame.
    geometry_test::FileGameModel("crate_car", geometry_test::Box({-1.0f, -3.0f, -1.0f}, {1.0f, 1.0f, 1.0f}));
    hoverRoot = std::make_unique<EntityHoverClass>(VekHash("hover").Get());
    hoverType.reset(static_cast<EntityHoverClass*>(hoverRoot->Derive(VekHash("car").Get())));
    hoverType->SetProperty(EntityGeometryClass::kGeometryName, "crate_car");
    ASSERT_TRUE(VehiclePools::Hover().SetCount(4));
  }
  void TearDown() override {
    hovers.clear();
    carriers.clear();
    EntityHoverClass::ReleaseBodies();
    hoverType.reset();
    hoverRoot.reset();
    carrierType.reset();
    carrierRoot.reset();
    VehicleFlyer::TearDown();
  }
  struct CarrierDeleter {
    void operator()(EntityCarrier* c) const { delete c; }
  };
  struct HoverDeleter {
    void operator()(EntityHover* h) const { delete h; }
  };
  EntityCarrier* Carrier(const VekVector3& at) {
    EntityDesc desc;
    desc.matrix = gMatrixIdentity;
    desc.matrix.SetTranslation(at);
    auto* c = static_cast<EntityCarrier*>(carrierType->Build(desc));
    if (c) carriers.emplace_back(c);
    return c;
  }
  EntityHover* Hover(const VekVector3& at) {
    EntityDesc desc;
    desc.matrix = gMatrixIdentity;
    desc.matrix.SetTranslation(at);
    auto* h = static_cast<EntityHover*>(hoverType->Build(desc));
    if (h) hovers.emplace_back(h);
    return h;
  }

  std::unique_ptr<EntityCarrierClass> carrierRoot;
  std::unique_ptr<EntityCarrierClass> carrierType;
  std::unique_ptr<EntityHoverClass> hoverRoot;
  std::unique_ptr<EntityHoverClass> hoverType;
  std::vector<std::unique_ptr<EntityCarrier, CarrierDeleter>> carriers;
  std::vector<std::unique_ptr<EntityHover, HoverDeleter>> hovers;
};

}  // namespace

// Attaching raises the landed height so the cargo reaches the ground (5), releasing restores
// it (4); a second attach to slot 0 is refused and leaves the second object in the world; a
// slot outside the carrier's slots is refused.
TEST_F(VehicleCarrier, AttachAndDetach) {
  EntityCarrier* c = Carrier({0.0f, 40.0f, 0.0f});
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->IsRtti(EntityFlyer::rttiHashEntityFlyer));
  EXPECT_EQ(c->GetCollisionType(), kCollisionRigid);
  EXPECT_TRUE(c->GetEngine().IsOn());
  EntityHover* a = Hover({20.0f, 0.0f, 0.0f});
  EntityHover* b = Hover({-20.0f, 0.0f, 0.0f});
  EXPECT_FALSE(c->AttachCargo(1, a));
  EXPECT_FALSE(c->AttachCargo(-1, a));
  ASSERT_TRUE(c->AttachCargo(0, a));
  EXPECT_FALSE(a->IsInCollisionList());
  EXPECT_FLOAT_EQ(c->GetLandedHeight(), 5.0f);
  EXPECT_FALSE(c->AttachCargo(0, b));
  EXPECT_TRUE(b->IsInCollisionList());
  EXPECT_FALSE(c->DetachCargo(1));
  ASSERT_TRUE(c->DetachCargo(0));
  EXPECT_FLOAT_EQ(c->GetLandedHeight(), 4.0f);
  EXPECT_TRUE(a->IsInCollisionList());
  EXPECT_EQ(a->GetCollisionType(), kCollisionRigid);
  EXPECT_FALSE(c->DetachCargo(0));
}

// The cargo rides at its slot with the carrier's velocity; after release the carrier still
// ignores contacts with it until slot 0 takes other cargo; a block reused by another object is
// not mistaken for the released cargo.
TEST_F(VehicleCarrier, CargoRidesAndReleasedCargoIsIgnored) {
  EntityCarrier* c = Carrier({0.0f, 40.0f, 0.0f});
  c->InitAsFlying();
  EntityHover* a = Hover({20.0f, 0.0f, 0.0f});
  ASSERT_TRUE(c->AttachCargo(0, a));
  ASSERT_TRUE(c->Update(kTurn));
  EXPECT_EQ(c->GetFlightState(), EntityFlyer::kFlying);  // a carrier needs no pilot aboard
  const VekVector3 slot = c->GetMatrix().ApplyTransform({0.0f, -2.0f, 0.0f});
  EXPECT_NEAR(Length(a->GetMatrix().GetTranslation() - slot), 0.0f, 1e-4f);
  EXPECT_NEAR(Length(a->GetVelocity() - c->GetVelocity()), 0.0f, 1e-5f);

  ASSERT_TRUE(c->DetachCargo(0));
  const CollisionResult contact = Contact({0.0f, 1.0f, 0.0f});
  EXPECT_FALSE(c->CollisionCallback(contact, a, nullptr));
  // The released hover's block goes back to its pool and a new hover takes it.
  hovers.clear();
  EntityHover* reused = Hover({30.0f, 0.0f, 0.0f});
  ASSERT_EQ(static_cast<void*>(reused), static_cast<void*>(a));
  c->SetVelocity({0.0f, -1.0f, 0.0f});
  c->CollisionCallback(contact, reused, nullptr);
  EXPECT_GT(c->GetVelocity().y, -1.0f);  // it answered the contact
  EntityHover* b = Hover({-30.0f, 0.0f, 0.0f});
  ASSERT_TRUE(c->AttachCargo(0, b));
  EXPECT_FALSE(c->CollisionCallback(contact, b, nullptr));
}

// Killing a carrier kills its hover and drops it as a rigid body; a carrier destroyed with
// cargo attached gives the cargo back to the collision world.
TEST_F(VehicleCarrier, KillDropsTheCargo) {
  EntityCarrier* c = Carrier({0.0f, 40.0f, 0.0f});
  EntityHover* a = Hover({20.0f, 0.0f, 0.0f});
  ASSERT_TRUE(c->AttachCargo(0, a));
  c->Kill();
  EXPECT_FALSE(a->IsAlive());
  EXPECT_TRUE(a->IsInCollisionList());
  EXPECT_EQ(c->GetCargo(0), nullptr);
  EXPECT_FALSE(c->IsAlive());

  EntityCarrier* d = Carrier({0.0f, 40.0f, 50.0f});
  EntityHover* b = Hover({-20.0f, 0.0f, 0.0f});
  ASSERT_TRUE(d->AttachCargo(0, b));
  carriers.pop_back();
  EXPECT_TRUE(b->IsInCollisionList());
}

// The spawn point's road: attach, fly in, land, release, take off; the cargo follows at
// priority -1, after its own update.
// A pad of team 1 whose tam vehicle is the hover, with the carrier as team 1's carrier: the
// carrier comes in with the hover under it, lands, lets go and takes off, and the spawn deletes
// it once it flies; the hover stays on the pad as the spawn's vehicle.
TEST_F(VehicleCarrier, AVehiclePadDeliversItsHoverByCarrier) {
  VehicleDelivery::Install();
  TeamManager::Init();
  TeamManager::GetTeam(1)->SetName("tam");
  TeamManager::GetTeam(1)->SetCarrier("lifter");
  VehicleSpawnClass pad(VekHash("pad_test").Get(), true);
  EntityDesc desc;
  desc.matrix = gMatrixIdentity;
  auto spawn = std::make_unique<VehicleSpawn>(&pad, desc);
  spawn->SetProperty(VehicleSpawn::kTeam, "1");
  spawn->SetProperty(VehicleSpawn::sSideLabel[1][0], "car");
  spawn->Update(0.1f);
  auto* carrier = dynamic_cast<EntityCarrier*>(spawn->GetDeliveringCarrier());
  ASSERT_NE(carrier, nullptr);
  GameObject* hover = spawn->GetVehicle();
  ASSERT_NE(hover, nullptr);
  EXPECT_EQ(carrier->GetCargo(0), hover);
  EXPECT_EQ(carrier->GetFlightState(), EntityFlyer::kLanding);
  EXPECT_EQ(carrier->GetTeam(), 1);
  std::vector<int> states{carrier->GetFlightState()};
  int turns = 0;
  while (spawn->GetDeliveringCarrier() != nullptr && turns++ < 120 * 30) {
    Turns(1);
    if (auto* c = dynamic_cast<EntityCarrier*>(spawn->GetDeliveringCarrier())) {
      if (c->GetFlightState() != states.back()) states.push_back(c->GetFlightState());
    }
  }
  EXPECT_EQ(spawn->GetDeliveringCarrier(), nullptr);
  EXPECT_EQ(states, (std::vector<int>{EntityFlyer::kLanding, EntityFlyer::kLanded,
                                      EntityFlyer::kTakingOff, EntityFlyer::kFlying}));
  EXPECT_EQ(spawn->GetVehicle(), hover);
  EXPECT_LT(Length(VekVector3(hover->GetMatrix().GetTranslation()) * VekVector3(1, 0, 1)), 30.0f);
  delete hover;
  spawn.reset();
  VehicleSpawn::sDelivery = {};
  TeamManager::Init();
}

TEST_F(VehicleCarrier, DeliversAHover) {
  EntityCarrier* c = Carrier({0.0f, 30.0f, 0.0f});
  EntityHover* a = Hover({50.0f, 0.0f, 0.0f});
  ASSERT_TRUE(c->AttachCargo(0, a));
  c->InitAsFlying();
  c->Land();
  EXPECT_EQ(c->GetFlightState(), EntityFlyer::kLanding);
  int turns = 0;
  while (c->GetFlightState() != EntityFlyer::kLanded && turns < 20 * 60) {
    Turns(1);
    ++turns;
    const VekVector3 slot = c->GetMatrix().ApplyTransform({0.0f, -2.0f, 0.0f});
    ASSERT_NEAR(Length(a->GetMatrix().GetTranslation() - slot), 0.0f, 1e-3f) << turns;
  }
  ASSERT_EQ(c->GetFlightState(), EntityFlyer::kLanded);
  ASSERT_TRUE(c->DetachCargo(0));
  c->TakeOff();
  EXPECT_EQ(c->GetFlightState(), EntityFlyer::kTakingOff);
  EXPECT_TRUE(a->IsInCollisionList());
}

// The flyer's record: flight state 1 over 2 is stored without take-off or landing reactions; a
// forward speed 20 above the maximum arrives as the maximum + 16; team 5 arrives whole; the
// reader consumes exactly the writer's bits, and a cut record is refused.
TEST_F(VehicleFlyer, NetRecordStoresTheFlightAsSent) {
  EntityFlyer* host = Place({0.0f, 30.0f, 0.0f}, nullptr, false);
  EntityFlyer* copy = Place({10.0f, 30.0f, 0.0f}, nullptr, false);
  ASSERT_TRUE(host && copy);
  host->SetFlightState(EntityFlyer::kTakingOff);
  copy->SetFlightState(EntityFlyer::kFlying);
  host->SetTeam(5);
  host->SetLiftFraction(0.5f);
  host->SetSpeeds(host->GetFlyerClass()->mMaxSpeed + 20.0f, 0.0f);
  const float maximum = host->GetFlyerClass()->mMaxSpeed;
  NetPktGroup g;
  g.BeginWrite();
  host->WriteObject(g, nullptr);
  const int bits = g.GetBitCount();
  g.WriteBits(0xA5C3, 16);
  g.EndWrite();
  const std::vector<uint8_t> bytes = g.Bytes();
  const auto read = [&](EntityFlyer* into, size_t size) {
    NetPktGroup r(std::span<const uint8_t>(bytes.data(), std::min(size, bytes.size())));
    r.BeginRead();
    into->ReadObject(r, nullptr);
    return r.ReadBits(16) == 0xA5C3 && !r.Failed();
  };
  ASSERT_TRUE(read(copy, bytes.size()));
  EXPECT_EQ(copy->GetFlightState(), EntityFlyer::kTakingOff);
  EXPECT_EQ(copy->GetTeam(), 5);
  EXPECT_NEAR(copy->GetLiftFraction(), 0.5f, 0.001f);
  EXPECT_NEAR(copy->GetMatrix().GetTranslation().x, host->GetMatrix().GetTranslation().x, 0.01f);
  EXPECT_NEAR(copy->GetMatrix().GetTranslation().y, host->GetMatrix().GetTranslation().y, 0.01f);
  EXPECT_NEAR(copy->GetForwardSpeed(), maximum + 16.0f, 0.05f);  // sent 20 above the maximum
  for (size_t n = 0; int(n) * 8 < bits + 16 && n < bytes.size(); ++n) {
    EntityFlyer* cut = Place({0.0f, 30.0f, 20.0f}, nullptr, false);
    EXPECT_FALSE(read(cut, n)) << n;
    flyers.pop_back();
  }
  // A flight state beyond the six a flyer has is refused where it stands: the copy keeps its
  // own state and motion.
  for (int state : {6, 7}) {
    SCOPED_TRACE(state);
    host->SetFlightState(state);
    host->SetVelocity({0.0f, 0.0f, 40.0f});
    NetPktGroup w;
    w.BeginWrite();
    host->WriteObject(w, nullptr);
    w.EndWrite();
    copy->SetFlightState(EntityFlyer::kFlying);
    copy->SetVelocity({0.0f, 0.0f, 10.0f});
    LogCapture log;
    NetPktGroup r(w.Bytes());
    r.BeginRead();
    copy->ReadObject(r, nullptr);
    EXPECT_TRUE(r.Failed());
    EXPECT_TRUE(log.Contains("flight state " + std::to_string(state)));
    EXPECT_EQ(copy->GetFlightState(), EntityFlyer::kFlying);
    EXPECT_FLOAT_EQ(copy->GetVelocity().z, 10.0f);
  }
}

// Smoothing in a client world passes the far limit 100 (as walkers do; soldiers, hovers and the
// Gorvak pass 200), the flyer's player and its velocity.
TEST_F(VehicleFlyer, NetSmoothPassesTheFarLimit100) {
  static float sFar;
  static const VekVector3* sVelocity;
  sFar = 0.0f;
  sVelocity = nullptr;
  NetRecordHooks::setSmoothMatrix = [](int, const VekMatrix&, float, float farDistance) { sFar = farDistance; };
  NetRecordHooks::setSmoothMotion = [](int, int owner, const VekVector3* velocity) {
    EXPECT_EQ(owner, -1);
    sVelocity = velocity;
  };
  EntityFlyer* f = Place({0.0f, 30.0f, 0.0f}, nullptr, false);
  ASSERT_NE(f, nullptr);
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  f->SetNetSlot(2);
  EXPECT_TRUE(f->Smooth(kTurn));
  EXPECT_EQ(sFar, 100.0f);
  EXPECT_NE(sVelocity, nullptr);
  NetRecordHooks::Reset();
  GameHooks::Reset();
}
