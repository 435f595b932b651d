// The hover instance: its frame (seats, weapons, placement, tasks, Kill) and its movement over a
// flat collision-mesh floor at height 0, stepped at 20 turns per second.

#include "vehicle/EntityHover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "tools/sound/StreamWriter.h"
#include "sound/Music.h"
#include "support/ConfigChunkFile.h"
#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionMesh.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "collision/CollisionResult.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "tests/vehicle/VehicleMusicCases.h"
#include "tests/vehicle/VehiclePathingRadiusCases.h"
#include "core/PerformanceTimer.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "collision/CollisionMask.h"
#include "entity/AnimationClock.h"
#include "entity/ChunkClusterManager.h"
#include "entity/GameHooks.h"
#include "entity/GameObjectInterpolator.h"
#include "tests/entity/GeometryTestKind.h"
#include "entity/MountedTurret.h"
#include "entity/MountedTurretClass.h"
#include "entity/NetRecordHooks.h"
#include "entity/PassengerSlot.h"
#include "tests/entity/TestWeapon.h"
#include "support/ArenaHeap.h"
#include "support/ExactBuffer.h"
#include "support/ModelBone.h"
#include "support/StatsSlots.h"
#include "net/transport/NetPktGroup.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "support/TestGameObject.h"
#include "ai/ControllerManager.h"
#include "ai/ProcessedInputs.h"
#include "ai/UnitMobileController.h"
#include "ai/path/AIPath.h"
#include "ai/path/PathFollower.h"
#include "tools/anim/AnimLevelItems.h"
#include "render/VuvAnimation.h"
#include "anim/ZephyrSkeletonShared.h"
#include "tools/level/LevelWriter.h"
#include "render/VuvDebug.h"
#include "render/VuvModel.h"
#include "render/VuvSegment.h"
#include "render/VuvShadingState.h"
#include "props/EntityTerrain.h"
#include "support/TerrainFile.h"
#include "world/VuvTerrain.h"
#include "support/RecordingEffect.h"
#include "support/WaterFile.h"
#include "world/VuvWater.h"
#include "entity/GameModel.h"
#include "vehicle/EntityHoverClass.h"
#include "vehicle/VehiclePools.h"
#include "tests/vehicle/VehicleTestFloor.h"
#include "weapon/ExplosionClass.h"
#include "weapon/WeaponCannon.h"

namespace {

constexpr float kHoverTurn = 0.05f;

// A weapon definition that builds test weapons, filed under "test_weapon".
class BuildingWeaponClass : public TestWeaponClass {
 public:
  BuildingWeaponClass() : TestWeaponClass("WeaponCannonClass") {}
  Weapon* Build(const WeaponDesc& desc) override { return new TestWeapon(this, desc.trigger); }
};

class VehicleHover : public collision_world_test::CollisionWorld {
 protected:
  void SetUp() override {
    Thread::Reset();
    CollisionWorld::SetUp();
    EntityClass::UnlinkAll();
    WeaponClass::UnlinkAll();
    EntityHoverClass::ResetReadingState();
    ASSERT_NO_FATAL_FAILURE(floor.Make());

    root = std::make_unique<EntityHoverClass>(VekHash("hover").Get());
    type.reset(static_cast<EntityHoverClass*>(root->Derive(VekHash("speeder").Get())));
    type->SetProperty(0x4f358485, "1.5");  // HoverHeight
    // A hull sphere of radius 1, centred 0.5 above the origin: clear of the floor in flight.
    type->SetProperty(EntityGeometryClass::kRigidCollisionPrim, "hull sphere none 0 0.5 0 1 0 0");
    ASSERT_TRUE(VehiclePools::Hover().SetCount(4));
  }
  void TearDown() override {
    hovers.clear();
    floor.Reset();
    type.reset();
    root.reset();
    weapon.reset();
    EntityClass::UnlinkAll();
    WeaponClass::UnlinkAll();
    CollisionMesh::ClearAll();
    CollisionWorld::TearDown();
    Thread::Reset();
  }

  struct Deleter {
    void operator()(EntityHover* h) const { delete h; }
  };

  // A hover floating at `at`: placed its hover height below it.
  EntityHover* Place(const VekVector3& at, EntityHoverClass* definition = nullptr) {
    EntityHoverClass* d = definition ? definition : type.get();
    EntityDesc desc;
    desc.matrix = gMatrixIdentity;
    desc.matrix.SetTranslation(at - VekVector3{0.0f, d->mHoverHeight, 0.0f});
    auto* h = static_cast<EntityHover*>(d->Build(desc));
    if (h) hovers.emplace_back(h);
    return h;
  }
  // Turns through the turn list with the driver's axes held.
  void Turns(EntityHover* h, int n, float thrust, float strafe, float turn) {
    for (int i = 0; i < n; ++i) {
      h->SetAxis(EntityHover::kAxisThrust, thrust);
      h->SetAxis(EntityHover::kAxisStrafe, strafe);
      h->SetAxis(EntityHover::kAxisTurn, turn);
      Thread::UpdateAll(kHoverTurn, false, false);
    }
  }
  // The models the geometry fixtures filed (the type's own collision bodies stay).
  static void ClearModels() {
    GameModel::ClearAll();
    VuvModel::_HashTable.Clear();
    geometry_test::RenderModels().clear();
  }
  static float Forward(const EntityHover* h) {
    return DotProduct(h->GetVelocity(), h->GetMatrix().GetZAxis());
  }

  ArenaHeap heap{16 << 20};
  std::unique_ptr<BuildingWeaponClass> weapon;
  VehicleTestFloor floor;
  std::unique_ptr<EntityHoverClass> root;
  std::unique_ptr<EntityHoverClass> type;
  std::vector<std::unique_ptr<EntityHover, Deleter>> hovers;
};

bool HoverFinite(const VekMatrix& m) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!std::isfinite(m(r, c))) return false;
    }
  }
  return true;
}

}  // namespace

// A hover is a geometry entity and a game object but no flyer; its numbers are those of its
// kind.
TEST_F(VehicleHover, IdentityAndAccessors) {
  EntityHover* h = Place({0.0f, 1.5f, 0.0f});
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(h->IsRtti(EntityHover::rttiHashEntityHover));
  EXPECT_TRUE(h->IsRtti(EntityGeometry::rttiHashEntityGeometry));
  EXPECT_FALSE(h->IsRtti(VekHash("EntityFlyer").Get()));
  EXPECT_EQ(h->GetEntityType(), 7);
  EXPECT_EQ(h->GetGameObjectType(), 72);
  EXPECT_TRUE(h->CollideTrisWithAllPrimitives());  // a used polygon serves every body
  EXPECT_EQ(h->GetCollisionType(), kCollisionRigid);
  EXPECT_FLOAT_EQ(h->GetMaxSpeed(), 20.0f);
  EXPECT_EQ(h->GetControllableClass(), &type->mControllableClass);
  h->ReserveForPlayer(true);
  EXPECT_TRUE(h->IsReservedForPlayer());
}

// A type whose data names no health type is a vehicle by its root: it is targeted as one and
// takes a hit by the vehicle scale, not the soldier's, and is lit as a moving model.
TEST_F(VehicleHover, ARootsTypeIsTargetedAndDamagedAsAVehicle) {
  type->SetProperty(GameObjectClass::kMaxHealth, "100");
  EntityHover* h = Place({0.0f, 1.5f, 0.0f});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetTargetCategory(), DamageDesc::kVehicle);
  EXPECT_TRUE(type->IsDynamic());
  EXPECT_EQ(type->mControllableClass.pilotType, ControllableClass::kPilotVehicle);
  DamageDesc hit;
  hit.damage = 10.0f;
  hit.scale[DamageDesc::kVehicle] = 0.5f;
  EXPECT_TRUE(h->ApplyDamage(hit, {1.0f, 0.0f, 0.0f}, h->GetMatrix().GetTranslation(), -1, Damageable::kDamageHealth));
  EXPECT_FLOAT_EQ(h->GetCurHealth(), 95.0f);
}

// Two turret sections and three passenger seats make six seats: the driver, the turrets, then
// the passengers, in that order.
TEST_F(VehicleHover, SeatsInOrder) {
  type->SetProperty(EntityHoverClass::kVehicleSection, "");  // the body
  type->SetProperty(EntityHoverClass::kPassengerSlots, "3");
  // Turret sections 1 and 3 (the section values come with level data: set directly).
  type->mTurretClass[1] = new MountedTurretClass(type->GetTypeId());
  type->mTurretClass[3] = new MountedTurretClass(type->GetTypeId());
  EntityHover* h = Place({0.0f, 1.5f, 0.0f});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetSeatCount(), 6);
  EXPECT_EQ(h->GetReservableSlots(0), 6);
  std::vector<const Controllable*> seats;
  for (const Controllable* c : h->GetControllables()) seats.push_back(c);
  ASSERT_EQ(seats.size(), 6u);
  EXPECT_EQ(seats[0], static_cast<const Controllable*>(h));
  EXPECT_EQ(seats[1], static_cast<const Controllable*>(h->GetTurret(0)));
  EXPECT_EQ(seats[2], static_cast<const Controllable*>(h->GetTurret(1)));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(seats[3 + i], static_cast<const Controllable*>(h->GetPassengerSlot(i)));
  }
}

// Sections 0 (channel 1) and 1 (channel 0) select section 1 for channel 0 and section 0 for
// channel 1; a section whose weapon name is unknown builds neither aimer nor weapon.
TEST_F(VehicleHover, WeaponSectionsPickTheChannels) {
  weapon = std::make_unique<BuildingWeaponClass>();
  using W = VehicleWeaponSections;
  type->SetProperty(W::kWeaponSection, "1");
  type->SetProperty(W::kWeapon, "test_weapon");
  type->SetProperty(W::kWeaponChannel, "1");
  type->SetProperty(W::kWeaponSection, "2");
  type->SetProperty(W::kWeapon, "test_weapon");
  type->SetProperty(W::kWeaponChannel, "0");
  type->SetProperty(W::kWeaponSection, "3");
  type->SetProperty(W::kWeapon, "unknown_weapon");
  EntityHover* h = Place({0.0f, 1.5f, 0.0f});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetWeaponCount(), 3);
  EXPECT_EQ(h->GetWeaponIndex(0), 1);
  EXPECT_EQ(h->GetWeaponIndex(1), 0);
  EXPECT_NE(h->GetWeaponPtr(0), nullptr);
  EXPECT_NE(h->GetAimer(1), nullptr);
  EXPECT_EQ(h->GetWeaponPtr(2), nullptr);
  EXPECT_EQ(h->GetAimer(2), nullptr);
  h->SetWeaponIndex(2, 1);
  EXPECT_EQ(h->GetWeaponIndex(1), 2);
}

// Placement moves the collision sphere, not the render position.
TEST_F(VehicleHover, SetMatrixMovesTheCollisionSphereOnly) {
  EntityHover* h = Place({0.0f, 1.5f, 0.0f});
  ASSERT_NE(h, nullptr);
  const VekVector3 drawnAt = h->GetRenderPos();
  VekMatrix m = gMatrixIdentity;
  m.SetTranslation(VekVector3{5.0f, 2.0f, -3.0f});
  h->SetMatrix(m);
  const VekVector3 centre = h->GetGridEntry().GetCollisionCenter();
  EXPECT_FLOAT_EQ(centre.x, 5.0f);
  EXPECT_FLOAT_EQ(centre.z, -3.0f);
  EXPECT_FLOAT_EQ(h->GetRenderPos().x, drawnAt.x);
  h->SetPosition({1.0f, 2.0f, 3.0f});
  EXPECT_FLOAT_EQ(h->GetGridEntry().GetCollisionCenter().z, 3.0f);
}

// The main task runs before the collision step and the post-collision task after it: after
// one turn at the hover height the contact Move set (1) has faded by one turn. A hover
// starts its hover height above the point it was placed on.
TEST_F(VehicleHover, TasksRunAroundTheCollisionStep) {
  type->SetProperty(0x4f358485, "2.0");  // HoverHeight
  EntityDesc desc;
  desc.matrix = gMatrixIdentity;
  desc.matrix.SetTranslation(VekVector3{0.0f, 0.0f, 0.0f});
  auto* h = static_cast<EntityHover*>(type->Build(desc));
  ASSERT_NE(h, nullptr);
  hovers.emplace_back(h);
  EXPECT_FLOAT_EQ(h->GetMatrix().GetTranslation().y, 2.0f);
  Turns(h, 1, 0.0f, 0.0f, 0.0f);
  EXPECT_NEAR(h->GetGroundContact(), 1.0f - kHoverTurn, 1e-6f);
}

// A hover resting on two hover points, one each side, over the same floor polygon is held up
// by both in the collision step: the polygon that met the first point is offered to the
// second as well, so it rises and their roll torques all but cancel.
TEST_F(VehicleHover, OneFloorPolygonHoldsEveryHoverPoint) {
  type->SetProperty(0x7a5de0fc, "");                                  // NoSpringJitter
  type->SetProperty(EntityHoverClass::kSpringSphere, "-1 0.2 5 1");  // spring length 0.5
  type->SetProperty(EntityHoverClass::kSpringSphere, "1 0.2 5 1");
  EntityHover* h = Place({0.0f, 0.6f, 0.0f});  // both points 0.2 into the floor, the hull clear
  ASSERT_NE(h, nullptr);
  Thread::UpdateAll(kHoverTurn, false, false);
  EXPECT_GT(h->GetVelocity().y, 0.0f);  // pushed up
  // One point alone would sink it and tip it by a roll rate near 0.07.
  EXPECT_NEAR(h->GetAngularVelocity().z, 0.0f, 0.005f);
}

namespace {

// Counts the plays of one sound (the death explosion's).
int gExplosionPlays = 0;
constexpr uint32_t kHoverBoomSound = VekHash("hover_boom").Get();

}  // namespace

// A hover at y -500.0 survives its update; at -500.1 the update kills it without an explosion
// and the scheduler deletes it, its block going back to the pool.
TEST_F(VehicleHover, FallingOutOfTheWorld) {
  ExplosionClass boom("ExplosionClass", VekHash("hover_boom").Get());
  boom.sound.SetID("hover_boom");
  type->mDeathExplosion = &boom;
  gExplosionPlays = 0;
  GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3*, const VekVector3*, const Snd::VoiceVirtual*) {
    if (sound.GetID() == kHoverBoomSound) ++gExplosionPlays;
  };
  EntityHover* kept = Place({0.0f, -500.0f, 0.0f});
  EntityHover* lost = Place({10.0f, -500.1f, 0.0f});
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(lost, nullptr);
  hovers.back().release();  // the scheduler deletes it
  EXPECT_EQ(VehiclePools::Hover().GetInUse(), 2u);
  Thread::UpdateAll(kHoverTurn, false, false);
  EXPECT_EQ(VehiclePools::Hover().GetInUse(), 1u);
  EXPECT_FALSE(kept->IsKilled());
  EXPECT_EQ(gExplosionPlays, 0);  // removed silently
  GameSound::sPlayObserver = nullptr;
  hovers.pop_back();
}

// Single-ray model. The damping term sees the turn's gravity before the hover force acts, so
// at 20 turns per second the hover rests a little above its hover height, where
// 5 x (d - h) + 9.8 x (d - h) / (9 h) = 2 x 9.8 x dt; its contact factor is then just below 1,
// which scales the drive and the coasting. Full thrust gains 10 m/s per second up to 20 and
// never more; released, it coasts to rest; its height holds throughout.
TEST_F(VehicleHover, SingleRayDriveAndCoast) {
  constexpr float kH = 1.5f;
  const float offset = 2.0f * 9.8f * kHoverTurn / (5.0f + 9.8f / (9.0f * kH));
  const float contact = 1.0f - offset / (9.0f * kH);
  EntityHover* h = Place({0.0f, 3.0f, 0.0f});
  ASSERT_NE(h, nullptr);
  Turns(h, 200, 0.0f, 0.0f, 0.0f);
  EXPECT_NEAR(h->GetMatrix().GetTranslation().y, kH + offset, 0.001f);
  EXPECT_NEAR(h->GetGroundContact() + kHoverTurn, contact, 0.0001f);  // after the post-collision fade

  Turns(h, 20, 1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(Forward(h), 10.0f * contact, 0.01f);
  Turns(h, 20, 1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(Forward(h), 20.0f * contact, 0.01f);
  float fastest = 0.0f;
  for (int i = 0; i < 20; ++i) {
    Turns(h, 1, 1.0f, 0.0f, 0.0f);
    fastest = std::max(fastest, Forward(h));
    EXPECT_NEAR(h->GetMatrix().GetTranslation().y, kH + offset, 0.01f);
  }
  EXPECT_NEAR(Forward(h), 20.0f, 0.0001f);
  EXPECT_LE(fastest, 20.0f + 1e-4f);
  Turns(h, 80, 0.0f, 0.0f, 0.0f);
  EXPECT_NEAR(Forward(h), 20.0f * (1.0f - contact), 0.01f);  // 4 s of coasting at 5 x contact
  Turns(h, 2, 0.0f, 0.0f, 0.0f);
  EXPECT_NEAR(Forward(h), 0.0f, 0.0001f);
  EXPECT_NEAR(h->GetMatrix().GetTranslation().y, kH + offset, 0.01f);
}

// Over a written terrain's plain, 5 m above the test floor, the single ray holds the hover at its
// hover height above the ground, at rest and driven.
TEST_F(VehicleHover, HoldsItsHeightOverTheTerrain) {
  constexpr float kH = 1.5f;
  constexpr float kPlain = 5.0f;
  const float offset = 2.0f * 9.8f * kHoverTurn / (5.0f + 9.8f / (9.0f * kH));
  TerrainSource plain;
  plain.pointsPerDimension = 128;
  plain.metersPerPoint = 2.0f;
  plain.height = [](float, float) { return kPlain; };
  LoadedTerrain terrain(plain);
  VuvTerrain::_bEnable = true;
  EntityTerrain ground;
  EntityHover* h = Place({0.0f, kPlain + 3.0f, 0.0f});
  ASSERT_NE(h, nullptr);
  Turns(h, 200, 0.0f, 0.0f, 0.0f);
  EXPECT_NEAR(h->GetMatrix().GetTranslation().y, kPlain + kH + offset, 0.001f);
  for (int i = 0; i < 60; ++i) {
    Turns(h, 1, 1.0f, 0.0f, 0.0f);
    ASSERT_NEAR(h->GetMatrix().GetTranslation().y, kPlain + kH + offset, 0.01f) << i;
  }
  EXPECT_GT(h->GetMatrix().GetTranslation().z, 20.0f);  // it went somewhere
  hovers.clear();
  VuvTerrain::_bEnable = false;
}

// One step of each movement model at full thrust and full turn, gravity scale 0.5, from rest:
// gravity by the contact (the scale while airborne for hover points, in contact for the
// others), the single ray's hover force at its hover height (9.8 c minus the damping of the
// step's fall), the drive by the contact (10 m/s^2 at full input), the yaw rate halfway to -2.
TEST_F(VehicleHover, OneStepOfEachModel) {
  type->SetProperty(0x97f2e0f1, "0.5");  // GravityScale
  struct Case {
    const char* name;
    const char* hoverHeight;
    bool springs;
    float contact;
    float vy, vz;
  };
  const Case cases[] = {
      {"hover points in contact", "1.5", true, 1.0f, -0.49f, 0.5f},
      {"hover points airborne", "1.5", true, 0.0f, -0.245f, 0.0f},
      {"single ray at its height", "1.5", false, 1.0f, -0.245f + 10.29f * kHoverTurn, 0.5f},
      {"ground in contact", "0", false, 1.0f, -0.245f, 0.5f},
      {"ground half in contact", "0", false, 0.5f, -0.3675f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<EntityHoverClass> kind(
        static_cast<EntityHoverClass*>(type->Derive(VekHash(c.name).Get())));
    kind->SetProperty(0x4f358485, c.hoverHeight);
    if (c.springs) kind->SetProperty(EntityHoverClass::kSpringSphere, "0 0 2 1");
    EntityHover* h = Place({0.0f, 1.5f, 0.0f}, kind.get());
    ASSERT_NE(h, nullptr);
    h->SetGroundContact(c.contact);
    const VekVector3 start = h->GetMatrix().GetTranslation();
    h->Move(kHoverTurn, 1.0f, 0.0f, 1.0f);
    EXPECT_NEAR(h->GetVelocity().x, 0.0f, 1e-6f);
    EXPECT_NEAR(h->GetVelocity().y, c.vy, 1e-5f);
    EXPECT_NEAR(h->GetVelocity().z, c.vz, 1e-5f);
    EXPECT_NEAR(h->GetAngularVelocity().y, -1.0f, 1e-6f);
    EXPECT_NEAR(Length(h->GetMatrix().GetTranslation() - (start + h->GetVelocity() * kHoverTurn)), 0.0f,
                1e-5f);
    EXPECT_NEAR(std::fabs(h->GetMatrix().GetZAxis().x), std::sin(kHoverTurn), 1e-5f);
    hovers.clear();
  }
}

// A full turn at rest nears the idle turn rate (3 rad/s) with a negative yaw rate.
TEST_F(VehicleHover, TurnAtRest) {
  EntityHover* h = Place({0.0f, 1.5f, 0.0f});
  ASSERT_NE(h, nullptr);
  Turns(h, 20, 0.0f, 0.0f, 1.0f);
  EXPECT_NEAR(h->GetAngularVelocity().y, -3.0f, 0.01f);
  EXPECT_NEAR(h->GetMatrix().GetTranslation().y, 1.5f, 0.2f);
}

// The turn rate at rest: a bot turns at the idle rate (3 rad/s); a game-pad driver blends from
// the aim turn rate (0.5) at turn ramp 0 to the idle rate at ramp 1; a mouse driver turns at the
// idle rate whatever his ramp.
TEST_F(VehicleHover, TurnBlendOfTheDriver) {
  struct Case {
    int player;
    bool mouse;
    bool rampUp;
    float yawRate;
  };
  const Case cases[] = {{-1, false, false, -3.0f},
                        {0, false, false, -0.5f},
                        {0, false, true, -3.0f},
                        {0, true, false, -3.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.player << c.mouse << c.rampUp);
    GameHooks::isMouseMode = c.mouse ? +[](int) { return true; } : nullptr;
    EntityDesc desc;
    desc.matrix = gMatrixIdentity;
    desc.playerIndex = c.player;
    auto* h = static_cast<EntityHover*>(type->Build(desc));
    ASSERT_NE(h, nullptr);
    hovers.emplace_back(h);
    h->SetAxis(EntityHover::kAxisTurn, 1.0f);
    if (c.rampUp) h->UpdateTurnRamp(1.0f, false);  // held at full turn for a second
    for (int i = 0; i < 20; ++i) {
      h->SetAxis(EntityHover::kAxisTurn, 1.0f);
      h->Move(kHoverTurn, 0.0f, 0.0f, 1.0f);
    }
    EXPECT_NEAR(h->GetAngularVelocity().y, c.yawRate, 0.01f);
    hovers.clear();
  }
  GameHooks::Reset();
}

// MaxStrafe 0 zeroes the strafe input (traction clamp); a negative MaxStrafe zeroes it too
// and holds the sideways speed with the acceleration clamp.
TEST_F(VehicleHover, StrafeLimits) {
  struct Case {
    const char* maxStrafe;
    float sideways;
  };
  for (const Case& c : {Case{"0", 0.0f}, Case{"-2", 0.0f}, Case{"15", 15.0f}}) {
    type->SetProperty(0xfe1ce511, c.maxStrafe);
    EntityHover* h = Place({0.0f, 1.5f, 0.0f});
    ASSERT_NE(h, nullptr);
    Turns(h, 60, 0.0f, -1.0f, 0.0f);
    EXPECT_NEAR(DotProduct(h->GetVelocity(), h->GetMatrix().GetXAxis()), c.sideways, 0.05f)
        << c.maxStrafe;
    hovers.clear();
  }
}

// A frame whose ground normal runs along the forward axis (the hover on its nose) keeps
// finite numbers, and so does a type without a forward speed.
TEST_F(VehicleHover, DegenerateFramesStayFinite) {
  type->SetProperty(0x4c5b08a6, "0.2");  // ThrustPitch
  type->SetProperty(0x6d7c9f7e, "0.5");  // BankFactor
  type->SetProperty(0xd42834bd, "0");    // ForwardSpeed
  EntityHover* h = Place({0.0f, 1.5f, 0.0f});
  ASSERT_NE(h, nullptr);
  VekMatrix nose = gMatrixIdentity;
  nose.SetRotateX(-1.5707964f);  // forward axis straight down
  nose.SetTranslation(VekVector3{0.0f, 1.5f, 0.0f});
  h->SetMatrix(nose);
  h->SetAngularVelocity({0.0f, 1.0f, 0.0f});
  for (int i = 0; i < 40; ++i) {
    h->SetGroundNormal(h->GetMatrix().GetZAxis());
    h->Move(kHoverTurn, 1.0f, 0.5f, 1.0f);
    ASSERT_TRUE(HoverFinite(h->GetMatrix())) << i;
    ASSERT_TRUE(std::isfinite(Length(h->GetVelocity()))) << i;
  }
}

// Ground model: without a floor contact the up target is world up and there is no drive; the
// treads stay in [0, 1].
TEST_F(VehicleHover, GroundModelTreads) {
  type->SetProperty(0x4f358485, "0");  // HoverHeight 0: treaded
  EntityHover* h = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(h, nullptr);
  h->SetVelocity({0.0f, 0.0f, 8.0f});
  h->SetAngularVelocity({0.0f, 2.0f, 0.0f});
  h->Move(kHoverTurn, 1.0f, 0.0f, 0.0f);  // the contact it starts with lets it drive once
  const float speed = h->GetVelocity().z;
  for (int i = 0; i < 30; ++i) {
    h->Move(kHoverTurn, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(h->GetGroundContact(), 0.0f);
    for (int side = 0; side < 2; ++side) {
      EXPECT_GE(h->GetTreadScroll(side), 0.0f);
      EXPECT_LE(h->GetTreadScroll(side), 1.0f);
    }
  }
  EXPECT_LT(h->GetVelocity().y, 0.0f);  // falls: full gravity
  EXPECT_NEAR(h->GetVelocity().z, speed, 1e-4f);  // and no drive
}

// Impact damage: head-on into a wall at 10 (u 0, f -1) costs (10 - 7.5)^2 = 6.25; landing
// flat (u 1) is free up to 10; moving apart costs nothing.
TEST_F(VehicleHover, CollisionImpactDamage) {
  type->SetProperty(GameObjectClass::kMaxHealth, "100");
  struct Case {
    float vn;
    VekVector3 normal;
    float health;
  };
  const Case cases[] = {
      {-10.0f, {0.0f, 0.0f, -1.0f}, 93.75f},  // head-on
      {-10.0f, {0.0f, 1.0f, 0.0f}, 100.0f},   // landing flat
      {-11.0f, {0.0f, 1.0f, 0.0f}, 99.0f},    // landing 1 over the allowance
      {5.0f, {0.0f, 0.0f, -1.0f}, 100.0f},    // parting
  };
  for (const Case& c : cases) {
    EntityHover* h = Place({0.0f, 1.5f, 0.0f});
    ASSERT_NE(h, nullptr);
    h->ApplyCollisionImpact(c.vn, c.normal, floor.object.get());
    EXPECT_FLOAT_EQ(h->GetCurHealth(), c.health) << c.vn << " " << c.normal.y;
    hovers.pop_back();
  }
}

// Two hovers of equal mass head-on: in each one's callback the impulse is half of 1.125 x the
// approach speed, so the normal part of the relative speed becomes 0.4375 vn; a hover of no
// mass is immovable and takes none of the impulse.
TEST_F(VehicleHover, VehiclesShareTheImpulseByMass) {
  struct Case {
    float ownMass;
    float factor;  // of vn, the relative normal speed after the callback
  };
  for (const Case& c : {Case{1.0f, 0.4375f}, Case{0.0f, 1.0f}}) {
    EntityHover* a = Place({0.0f, 1.5f, 0.0f});
    EntityHover* b = Place({3.0f, 1.5f, 0.0f});
    ASSERT_NE(b, nullptr);
    a->SetMass(c.ownMass);
    a->SetVelocity({4.0f, 0.0f, 0.0f});
    b->SetVelocity({-4.0f, 0.0f, 0.0f});
    CollisionResult hit;
    hit.normal = {-1.0f, 0.0f, 0.0f};  // toward a
    const float vn = DotProduct(a->GetVelocity() - b->GetVelocity(), hit.normal);
    a->CollisionCallback(hit, b, nullptr);
    EXPECT_NEAR(DotProduct(a->GetVelocity() - b->GetVelocity(), hit.normal), c.factor * vn, 1e-4f);
    EXPECT_TRUE(std::isfinite(Length(a->GetVelocity())));
    hovers.clear();
  }
}

// A hover point within its spring only compresses (the callback answers false); deeper, the
// hover is pushed out by the excess alone; a wall contact never compresses it.
TEST_F(VehicleHover, HoverPointContacts) {
  type->SetProperty(EntityHoverClass::kSpringSphere, "0 0 2 1");  // spring length 0.5
  const int body = type->mSpringBodies[0].mBodyIndex;
  EntityHover* h = Place({0.0f, 5.0f, 0.0f});
  ASSERT_NE(h, nullptr);
  CollisionResult hit;
  hit.body = uint8_t(body);
  hit.normal = {0.0f, 1.0f, 0.0f};
  hit.depth = 0.25f;
  EXPECT_FALSE(h->CollisionCallback(hit, floor.object.get(), nullptr));
  EXPECT_FLOAT_EQ(h->GetCompression(0), 0.5f);
  EXPECT_FLOAT_EQ(h->GetMatrix().GetTranslation().y, 5.0f);

  hit.depth = 0.75f;
  EXPECT_TRUE(h->CollisionCallback(hit, floor.object.get(), nullptr));
  EXPECT_FLOAT_EQ(h->GetCompression(0), 1.0f);
  EXPECT_NEAR(h->GetMatrix().GetTranslation().y, 5.25f, 1e-5f);

  h->UpdateColliderBody(0, kHoverTurn);
  EXPECT_FLOAT_EQ(h->GetCompression(0), 0.0f);
  EXPECT_EQ(h->GetGroundContact(), 1.0f);
  hit.normal = {1.0f, 0.0f, 0.0f};
  hit.depth = 0.25f;
  h->CollisionCallback(hit, floor.object.get(), nullptr);
  EXPECT_FLOAT_EQ(h->GetCompression(0), 0.0f);
}

// Death found by the update. Offline, a hover whose health ran out explodes once, counts a
// vehicle kill for its last attacker, bursts into its debris and is deleted; one marked by Kill
// first makes no explosion, counts nothing, but still bursts and is removed; a client world
// keeps a dead hover updating, its explosion comes once, the host counts the kill and makes
// the debris.
TEST_F(VehicleHover, DeathFoundByTheUpdate) {
  ExplosionClass boom("ExplosionClass", VekHash("hover_boom").Get());
  boom.sound.SetID("hover_boom");
  type->mDeathExplosion = &boom;
  type->SetProperty(GameObjectClass::kMaxHealth, "100");
  geometry_test::FileGameModel("hover_piece",
                               geometry_test::Box({-0.5f, 0.0f, -0.5f}, {0.5f, 0.5f, 0.5f}));
  type->SetProperty(EntityGeometryClass::kChunkSelect, "Chunk1");
  type->SetProperty(EntityGeometryClass::kChunkModel, "hover_piece");
  type->PostReadSetup();
  ASSERT_GT(type->GetNumChunks(), 0);
  ASSERT_TRUE(ChunkClusterManager::Create());
  auto liveClusters = [] {
    int live = 0;
    for (int i = 0; i < ChunkClusterManager::kClusterCount; ++i) {
      live += ChunkClusterManager::GetInstance()->GetCluster(i).HasLiveChunk() ? 1 : 0;
    }
    return live;
  };
  gExplosionPlays = 0;
  GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3*, const VekVector3*, const Snd::VoiceVirtual*) {
    if (sound.GetID() == kHoverBoomSound) ++gExplosionPlays;
  };
  struct Case {
    const char* name;
    bool killFirst;
    bool client;
    int explosions;
    bool removed;
    int vehicleKills;  // counted for the attacker
    int debris;        // clusters burst
  };
  const Case cases[] = {
      {"health", false, false, 1, true, 1, 1},
      {"kill first", true, false, 0, true, 0, 1},
      {"client", false, true, 1, false, 0, 0},
  };
  for (const Case& c : cases) {
    gExplosionPlays = 0;
    const int liveBefore = liveClusters();
    Character attacker;
    const StatsSlots stats{&attacker};
    DamageOwner owner;
    owner.character = &attacker;
    if (c.client) {
      GameHooks::isNetworkPlay = [] { return true; };
      GameHooks::isClientWorld = [] { return true; };
    }
    EntityHover* h = Place({0.0f, 1.5f, 0.0f});
    ASSERT_NE(h, nullptr);
    if (c.killFirst) {
      h->Kill();
      h->Kill();  // acts once
    } else {
      h->SetCurHealth(0.0f, false, &owner);
      h->SetAlive(false);
    }
    EXPECT_EQ(h->Update(kHoverTurn), !c.removed) << c.name;
    EXPECT_TRUE(h->IsKilled()) << c.name;
    EXPECT_EQ(liveClusters() - liveBefore, c.debris) << c.name;
    EXPECT_EQ(h->Update(kHoverTurn), !c.removed) << c.name;  // a client's wreck goes on, unexploded
    EXPECT_EQ(gExplosionPlays, c.explosions) << c.name;
    EXPECT_EQ(stats[0].GetVehiclesDestroyed(-1), c.vehicleKills) << c.name;
    hovers.clear();
    GameHooks::Reset();
  }
  GameSound::sPlayObserver = nullptr;
  ChunkClusterManager::Destroy();
  ClearModels();
}

// Init selects every pilot weapon of a hover with seats, only the two channels' weapons of one
// without; without seats the cycle switch steps channel 0 through its weapons, with a seat it
// leaves the weapons alone.
TEST_F(VehicleHover, InitSelectionAndWeaponCycling) {
  weapon = std::make_unique<BuildingWeaponClass>();
  using W = VehicleWeaponSections;
  for (const char* section : {"1", "2", "3"}) {
    type->SetProperty(W::kWeaponSection, section);
    type->SetProperty(W::kWeapon, "test_weapon");
    type->SetProperty(W::kWeaponChannel, "0");
  }
  auto selected = [](EntityHover* h) {
    std::vector<bool> on;
    for (int i = 0; i < 3; ++i) on.push_back(static_cast<TestWeapon*>(h->GetWeaponPtr(i))->selected);
    return on;
  };
  auto cycle = [](EntityHover* h) {
    h->GetSwitchButton(0).counter = 1;
    h->SetSwitch(1.0f, 0);
    h->Update(kHoverTurn);
  };
  EntityHover* alone = Place({0.0f, 1.5f, 0.0f});
  ASSERT_NE(alone, nullptr);
  alone->Init();
  EXPECT_EQ(selected(alone), (std::vector<bool>{true, false, false}));
  cycle(alone);
  EXPECT_EQ(alone->GetWeaponIndex(0), 1);
  EXPECT_EQ(selected(alone), (std::vector<bool>{false, true, false}));

  type->SetProperty(EntityHoverClass::kVehicleSection, "");
  type->SetProperty(EntityHoverClass::kPassengerSlots, "1");
  EntityHover* seated = Place({10.0f, 1.5f, 0.0f});
  ASSERT_NE(seated, nullptr);
  seated->Init();
  EXPECT_EQ(selected(seated), (std::vector<bool>{true, true, true}));
  cycle(seated);
  EXPECT_EQ(seated->GetWeaponIndex(0), 0);
}

// The camera answers: a dead hover's field of view is the default whatever its zoom; a live
// one's follows the zoom; a dead hover is always drawn in the tracker's sense, a killed one
// draws nothing.
TEST_F(VehicleHover, CameraAnswers) {
  type->mControllableClass.firstPersonFOV = 0.5f;
  type->mControllableClass.thirdPersonFOV = 1.2f;
  EntityHover* h = Place({0.0f, 1.5f, 0.0f});
  ASSERT_NE(h, nullptr);
  float fov = 0.0f;
  h->SetupCameraFOV(fov);
  EXPECT_FLOAT_EQ(fov, 1.2f);
  h->zoomed = true;
  h->SetupCameraFOV(fov);
  EXPECT_FLOAT_EQ(fov, 0.5f);
  float zoom = 0.0f;
  h->SetupCameraZoomFactor(zoom);
  EXPECT_FLOAT_EQ(zoom, 1.0f);  // no weapon on channel 0
  EXPECT_EQ(h->GetCameraTrackSettings(), &type->mCameraTrack);
  // Zoomed, the camera looks from the eye point along the look direction.
  VekMatrix camera;
  h->SetupCameraTrackMatrix(camera, kHoverTurn);
  EXPECT_NEAR(Length(camera.GetTranslation() - h->GetEyePoint()), 0.0f, 1e-5f);
  EXPECT_NEAR(DotProduct(camera.GetZAxis(), h->GetLookDirection()), -1.0f, 1e-5f);
  h->Kill();
  h->SetupCameraFOV(fov);
  EXPECT_FLOAT_EQ(fov, 0.83775806f);
  EXPECT_TRUE(h->RenderTrackable(0));
}

// A hit on a local player's hover shows on his damage arrows in the hover's own frame, and the
// damage applies; a bot's hover shows nothing.
TEST_F(VehicleHover, DamageArrowsOfALocalDriver) {
  type->SetProperty(GameObjectClass::kMaxHealth, "100");
  static std::vector<std::pair<int, VekVector3>> arrows;
  arrows.clear();
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 1 : -1; };
  GameHooks::damageArrow = [](int joystick, const VekVector3& local) { arrows.push_back({joystick, local}); };
  DamageDesc hit;
  hit.damage = 10.0f;
  const VekVector3 along{1.0f, 0.0f, 0.0f};
  for (int player : {0, -1}) {
    EntityDesc desc;
    desc.playerIndex = player;
    desc.matrix.SetRotateY(0.7f);
    desc.matrix.SetTranslation({10.0f * float(player), 0.0f, 0.0f});
    auto* h = static_cast<EntityHover*>(type->Build(desc));
    ASSERT_NE(h, nullptr);
    hovers.emplace_back(h);
    EXPECT_TRUE(h->ApplyDamage(hit, along, h->GetMatrix().GetTranslation(), -1, Damageable::kDamageHealth));
    EXPECT_FLOAT_EQ(h->GetCurHealth(), 90.0f);
    if (player < 0) break;
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(arrows[0].first, 1);
    const VekMatrix& m = h->GetMatrix();
    EXPECT_NEAR(arrows[0].second.x, DotProduct(along, m.GetXAxis()), 1e-5f);
    EXPECT_NEAR(arrows[0].second.y, DotProduct(along, m.GetYAxis()), 1e-5f);
    EXPECT_NEAR(arrows[0].second.z, DotProduct(along, m.GetZAxis()), 1e-5f);
  }
  EXPECT_EQ(arrows.size(), 1u);
  GameHooks::Reset();
}

// A ram has no place: the local driver's hover takes the impact damage without a damage arrow.
TEST_F(VehicleHover, ARamShowsNoDamageArrow) {
  type->SetProperty(GameObjectClass::kMaxHealth, "100");
  static int arrows = 0;
  arrows = 0;
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  GameHooks::damageArrow = [](int, const VekVector3&) { ++arrows; };
  EntityDesc desc;
  desc.playerIndex = 0;
  desc.matrix.SetTranslation({0.0f, 1.5f, 0.0f});
  auto* h = static_cast<EntityHover*>(type->Build(desc));
  ASSERT_NE(h, nullptr);
  hovers.emplace_back(h);
  h->ApplyCollisionImpact(-10.0f, {0.0f, 0.0f, -1.0f}, floor.object.get());
  EXPECT_FLOAT_EQ(h->GetCurHealth(), 93.75f);
  EXPECT_EQ(arrows, 0);
  GameHooks::Reset();
}

// The developer's profiler counts one "EntityHover" per turn's update.
TEST_F(VehicleHover, ProfilerTimesTheUpdate) {
  const PerformanceTimer* update = PerformanceTimer::Find("EntityHover");
  ASSERT_NE(update, nullptr);
  ASSERT_NE(Place({0.0f, 1.5f, 0.0f}), nullptr);
  const int updates = update->CallCount();
  for (int i = 0; i < 3; ++i) Thread::UpdateAll(kHoverTurn, false, false);
  EXPECT_EQ(update->CallCount() - updates, 3);
}

// The driver's aim follows his turn and pitch inputs within the limits; the look direction
// and aim point follow in the post-collision step.
TEST_F(VehicleHover, AimWithinLimits) {
  type->SetProperty(EntityHoverClass::kVehicleSection, "");
  type->mAimYawMin = -1.0f;
  type->mAimYawMax = 1.0f;
  EntityHover* h = Place({0.0f, 1.5f, 0.0f});
  ASSERT_NE(h, nullptr);
  for (int i = 0; i < 40; ++i) {
    h->SetAxis(EntityHover::kAxisPitch, 1.0f);
    h->SetAxis(EntityHover::kAxisTurn, 0.0f);
    Thread::UpdateAll(kHoverTurn, false, false);
  }
  EXPECT_FLOAT_EQ(h->GetAimPitch(), type->mAimPitchMax);
  EXPECT_FLOAT_EQ(h->GetAimYaw(), 0.0f);
  const VekVector3 look = h->GetLookDirection();
  EXPECT_NEAR(look.y, std::sin(type->mAimPitchMax), 1e-4f);
  EXPECT_NEAR(Length(h->GetAimPoint() - h->GetEyePoint()), EntityHover::kAimDistance, 0.01f);
}

// The suspension: a kick downward swings the bounce back toward its rest, never above 0 nor
// below the minimum.
TEST_F(VehicleHover, SuspensionSpring) {
  type->mSuspensionBone = VekHash("suspension").Get();
  type->mSuspensionMin = -0.4f;
  type->mSuspensionRest = -0.2f;
  EntityHover* h = Place({0.0f, 1.5f, 0.0f});
  ASSERT_NE(h, nullptr);
  EXPECT_FLOAT_EQ(h->GetBounceOffset(), -0.2f);
  h->SetBounceVelocity(-3.0f);
  float lowest = 0.0f;
  for (int i = 0; i < 60; ++i) {
    h->Update(kHoverTurn);
    lowest = std::min(lowest, h->GetBounceOffset());
    EXPECT_LE(h->GetBounceOffset(), 0.0f);
    EXPECT_GE(h->GetBounceOffset(), -0.4f);
  }
  EXPECT_LT(lowest, -0.25f);
  EXPECT_NEAR(h->GetBounceOffset(), -0.2f, 0.02f);
}

// A human driver of a hover that cannot strafe turns with his strafe input: full strafe is a
// full turn (at the game pad's blend 0 the aim turn rate, 0.5 rad/s); a bot's strafe input is
// dropped.
TEST_F(VehicleHover, StrafeFoldsIntoTurnForAHumanDriver) {
  type->SetProperty(0xfe1ce511, "0");  // MaxStrafe
  struct Case {
    int player;
    float yawRate;
  };
  for (const Case& c : {Case{0, -0.5f}, Case{-1, 0.0f}}) {
    EntityDesc desc;
    desc.matrix = gMatrixIdentity;
    desc.playerIndex = c.player;
    auto* h = static_cast<EntityHover*>(type->Build(desc));
    ASSERT_NE(h, nullptr);
    hovers.emplace_back(h);
    Turns(h, 20, 0.0f, 1.0f, 0.0f);
    EXPECT_NEAR(h->GetAngularVelocity().y, c.yawRate, 0.01f) << c.player;
    hovers.clear();
  }
}

// The AI's side-step: a wall across the way to the destination moves the destination a
// quarter of the look-ahead aside and halves the thrust. With the AI debug output on, the
// look-ahead is drawn in yellow and, after a hit, the way to the moved destination in cyan.
TEST_F(VehicleHover, AISideStepsAWall) {
  ChunkWriter mesh;
  WriteCollisionMesh(mesh, BuildCollisionMesh(BoxMeshSource("wall", VekVector3{-5.0f, 0.0f, 10.0f},
                                                            VekVector3{5.0f, 4.0f, 11.0f})));
  const ExactBuffer bytes(mesh.Data());
  VekMemChunk chunk(bytes.data(), bytes.size());
  ASSERT_TRUE(CollisionMesh::Read(chunk));
  CollisionModel wallModel;
  wallModel.AddBody(new CollisionBodyMesh(CollisionMesh::Find(VekHash("wall").Get()), "wall",
                                          gMatrixIdentity, 0));
  float thrusts[2] = {};
  for (int withWall = 0; withWall < 2; ++withWall) {
    std::unique_ptr<collision_world_test::WorldObject> wall;
    if (withWall) {
      wall = std::make_unique<collision_world_test::WorldObject>(
          kCollisionStatic, &wallModel, VekVector3{0.0f, 0.0f, 0.0f}, 30.0f);
      ASSERT_TRUE(wall->AddStaticToCollisionManager());
    }
    EntityHover* h = Place({0.0f, 1.5f, 0.0f});
    ASSERT_NE(h, nullptr);
    h->SetVelocity({0.0f, 0.0f, 10.0f});  // looks 15 m ahead
    const VekVector3 goal{0.0f, 0.0f, 100.0f};
    h->SetDest(goal, goal, VekVector3{0.0f, 0.0f, 1.0f}, 0, 0.0f, 0.0f);
    AIUtil::gAIDebugOutput = true;
    VuvDebug::EndFrame();
    const VekVector3 from = h->GetMatrix().GetTranslation() + VekVector3{0.0f, 1.0f, 0.0f};
    EXPECT_TRUE(h->UpdateIndirect(kHoverTurn));
    AIUtil::gAIDebugOutput = false;
    ASSERT_EQ(VuvDebug::GetLineCount(), 1 + withWall);
    EXPECT_EQ(VuvDebug::GetLine(0).from, from);
    EXPECT_NEAR(Length(VuvDebug::GetLine(0).to - (from + VekVector3{0.0f, 0.0f, 15.0f})), 0.0f, 1e-3f);
    EXPECT_EQ(VuvDebug::GetLine(0).colour, VuvColor::YELLOW);
    if (withWall) {
      EXPECT_EQ(VuvDebug::GetLine(1).colour, VuvColor::CYAN);
      EXPECT_NEAR(std::fabs(VuvDebug::GetLine(1).to.x - from.x), 15.0f * 0.25f, 1e-3f);  // stepped aside
    }
    VuvDebug::EndFrame();
    thrusts[withWall] = h->GetAxis(EntityHover::kAxisThrust);
    if (withWall) wall->RemoveFromCollisionManager();
    hovers.clear();
  }
  EXPECT_GT(thrusts[0], 0.1f);
  EXPECT_NEAR(thrusts[1], 0.5f * thrusts[0], 0.05f * thrusts[0]);
  wallModel.ClearAll(true);
}

namespace {

int gDraws = 0;
uint32_t gDrawFlags = 0;

}  // namespace

// Drawing: the suspension bone rides the bounce and the arm bones swing to it, and the pilot
// aimer turns its bone, in the hover's own pose (the model's bind pose is untouched); the model
// is drawn without static lighting, a hover being a moving model; a killed hover draws nothing.
TEST_F(VehicleHover, DrawingPosesTheSuspension) {
  VuvModel::Info info;
  info.boxMin = {-1.0f, 0.0f, -2.0f};
  info.boxMax = {1.0f, 1.0f, 2.0f};
  info.sphereRadius = 2.5f;
  info.bones = {ModelBone("root", {0.0f, 0.0f, 0.0f}, ""),
                ModelBone("suspension", {0.0f, 0.5f, 0.0f}, "root"),
                ModelBone("arm_a", {0.5f, 0.5f, 1.0f}, "root"),
                ModelBone("arm_b", {-0.5f, 0.5f, 1.0f}, "root"),
                ModelBone("turret", {0.0f, 1.0f, 0.0f}, "root"),
                ModelBone("gun", {0.0f, 1.5f, 0.5f}, "turret")};
  VuvModel body(info);
  VuvModel::_HashTable.Add(VekHash("hover_body").Get(), &body);
  LevelWriter w;
  w.GameModel("hover_model", {{"hover_body"}, {}, {}, {}});
  {
    const ExactBuffer bytes(w.Finish());
    VekMemChunk file(bytes.data(), bytes.size());
    while (file.HasNextChild()) {
      VekMemChunk child = file.ReadNextChild();
      GameModel::Read(child);
    }
  }
  type->SetProperty(EntityGeometryClass::kGeometryName, "hover_model");
  // A weapon section whose aimer turns the "gun" bone: the model hands the aimer its parent.
  weapon = std::make_unique<BuildingWeaponClass>();
  type->SetProperty(VehicleWeaponSections::kWeaponSection, "1");
  type->SetProperty(VehicleWeaponSections::kWeapon, "test_weapon");
  type->SetProperty(0xc182abc2, "gun");  // AimerNodeName
  EXPECT_EQ(type->mWeapons.aimers[0].parentHash, VekTEMPHash("turret"));
  type->mSuspensionBone = VekTEMPHash("suspension");
  type->mSuspensionBonePos = {0.0f, 0.5f, 0.0f};
  type->mSuspensionArmBoneA = VekTEMPHash("arm_a");
  type->mSuspensionArmPosA = {0.5f, 0.5f, 1.0f};
  type->mSuspensionArmBoneB = VekTEMPHash("arm_b");
  type->mSuspensionArmPosB = {-0.5f, 0.5f, 1.0f};
  type->mSuspensionRest = -0.1f;
  type->mSuspensionMin = -0.3f;
  EntityHover* h = Place({0.0f, 1.5f, 0.0f});
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->GetModel(), GameModel::Find(VekHash("hover_model").Get()));

  gDraws = 0;
  VuvModel::sRenderObserver = [](const VuvModel&, const VekMatrix&, VuvColor, uint32_t flags) {
    ++gDraws;
    gDrawFlags = flags;
  };
  h->SetBounceOffset(-0.2f);
  h->Render(0, 1.0f, 0);
  EXPECT_EQ(gDraws, 1);
  EXPECT_EQ(gDrawFlags & VuvModel::kRenderStaticLighting, 0u);  // a moving model, by its root
  const VuvPose& pose = h->GetPose();
  const VekMatrix* spring = pose.FindJointMatrix(VekTEMPHash("suspension"));
  ASSERT_NE(spring, nullptr);
  EXPECT_NEAR(spring->GetTranslation().y, 0.3f, 1e-6f);
  // Arm A: from (0.5, 0.5, 1) toward (0, 0.3, 1): its X axis is minus the arm's direction.
  const VekMatrix* arm = pose.FindJointMatrix(VekTEMPHash("arm_a"));
  ASSERT_NE(arm, nullptr);
  const VekVector3 along = Normalize(VekVector3{-0.5f, -0.2f, 0.0f});
  EXPECT_NEAR(DotProduct(arm->GetXAxis(), along), -1.0f, 1e-5f);
  EXPECT_NEAR(arm->GetTranslation().x, 0.5f, 1e-6f);
  const VekMatrix* armB = pose.FindJointMatrix(VekTEMPHash("arm_b"));
  ASSERT_NE(armB, nullptr);
  EXPECT_NEAR(DotProduct(armB->GetXAxis(), Normalize(VekVector3{0.5f, -0.2f, 0.0f})), 1.0f, 1e-5f);
  // The aimer wrote its own joint, at the gun's rest place under the turret.
  const VekMatrix* gun = pose.FindJointMatrix(VekTEMPHash("gun"));
  ASSERT_NE(gun, nullptr);
  EXPECT_NEAR(gun->GetTranslation().y, 1.5f, 1e-5f);
  EXPECT_NEAR(gun->GetTranslation().z, 0.5f, 1e-5f);
  EXPECT_NEAR(Length(gun->GetZAxis()), 1.0f, 1e-5f);
  // The model's own bind pose is untouched.
  VekMatrix bind;
  ASSERT_TRUE(body.GetBoneMatrix(VekTEMPHash("suspension"), bind));
  EXPECT_NEAR(bind.GetTranslation().y, 0.5f, 1e-6f);

  h->Kill();
  h->Render(0, 1.0f, 0);
  EXPECT_EQ(gDraws, 1);
  VuvModel::sRenderObserver = nullptr;
  hovers.clear();
  VuvModel::_HashTable.Remove(VekHash("hover_body").Get());
  GameModel::ClearAll();
}

namespace {

// A pilot that sits in the hover and does nothing else.
class SeatedPilot : public Controllable {
 public:
  explicit SeatedPilot(int player = -1) : Controllable(&mSettings, player) {}
  const VekMatrix& GetMatrix() const override { return gMatrixIdentity; }

 private:
  ControllableClass mSettings;
};

}  // namespace

// The AI debug ring of a hover near the first view.
TEST_F(VehicleHover, PathingRadiusNearTheFirstView) {
  vehicle_test::CheckPathingRadiusNearTheFirstView(
      [&](const VekVector3& at) -> const GameObject* {
        EntityHover* h = Place(at);
        return h != nullptr && h->Update(kHoverTurn) ? h : nullptr;
      },
      [&] { hovers.clear(); });
}

// The vehicle music plays for a human driver when one player plays at this machine, whatever
// his player slot in a network game; two players sharing the screen hear none, nor does a bot.
TEST_F(VehicleHover, MusicForTheOneLocalDriver) {
  vehicle_test::CheckMusicForTheOneLocalDriver(type->mVehicleMusicClass, [&](int player) -> uint8_t {
    EntityHover* h = Place({0.0f, 1.5f, 0.0f});
    if (h == nullptr) return 0xFF;
    SeatedPilot pilot(player);
    h->SetPilot(&pilot);
    Thread::UpdateAll(kHoverTurn, false, false);
    const uint8_t cue = h->GetVehicleMusic().GetCue(0).GetState();
    h->SetPilot(nullptr);
    hovers.clear();
    return cue;
  });
}

// The steering animation: a placed hover shows the clip's idle frame (4); with a pilot, full
// thrust and a full right turn pick the forward-right frame 2 over the idle-right frame 5 at
// full weight once the smoothing has caught up.
TEST_F(VehicleHover, SteeringAnimationFollowsTheDriver) {
  const char* items[] = {"skin:steer:4", "bank:steer:4:9"};
  for (int i = 0; i < 2; ++i) {
    ChunkWriter w;
    std::string error;
    ASSERT_EQ(WriteAnimationItem(w, items[i], &error), AnimItemResult::kWritten) << error;
    const ExactBuffer bytes(w.Data());
    VekMemChunk chunk(bytes.data(), bytes.size());
    i == 0 ? VuvAnimation::ReadZaf(chunk) : VuvAnimation::ReadZaa(chunk);
  }
  type->SetProperty(0x98557a5e, "steer");  // AnimationName
  type->SetProperty(0xef563a98, "steer");  // SteeringAnimation
  ASSERT_NE(type->mSteeringAnimation, nullptr);
  EntityHover* h = Place({0.0f, 1.5f, 0.0f});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetPose().GetCount(), 4u);
  const ZephyrSkeletonShared& skeleton = *type->mAnimationBank->GetSkeleton();
  auto joints = [&] {
    std::vector<VekMatrix> out;
    for (int j = 0; j < 4; ++j) {
      const VekMatrix* m = h->GetPose().FindJointMatrix(skeleton.GetJoint(j).nameHash);
      out.push_back(m ? *m : VekMatrix{});
    }
    return out;
  };
  const std::vector<VekMatrix> idle = joints();
  EXPECT_FLOAT_EQ(h->GetSteerFrame(), -1.0f);

  SeatedPilot pilot;
  h->SetPilot(&pilot);
  for (int i = 0; i < 60; ++i) h->Move(kHoverTurn, 1.0f, 0.0f, 1.0f);
  EXPECT_NEAR(h->GetSteerFrame(), 5.0f, 0.001f);
  EXPECT_NEAR(h->GetDriveFrame(), 2.0f, 0.001f);
  EXPECT_NEAR(h->GetDriveBlend(), 1.0f, 0.001f);
  const std::vector<VekMatrix> steered = joints();
  bool moved = false;
  for (int j = 0; j < 4; ++j) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) moved = moved || std::fabs(steered[j](r, c) - idle[j](r, c)) > 1e-4f;
    }
  }
  EXPECT_TRUE(moved);
  h->SetPilot(nullptr);
  hovers.clear();
  VuvAnimation::ClearTable();
}

// In network play the drawn steering pose gives a joint the clip lacks its base pose, as the
// skin sets it; the clip's own joints follow the clip.
TEST_F(VehicleHover, NetworkSteeringPoseGivesMissingJointsTheBasePose) {
  const char* items[] = {"skin:steer:4", "bank:steer:3:9"};  // the clip lacks the fourth joint
  for (int i = 0; i < 2; ++i) {
    ChunkWriter w;
    std::string error;
    ASSERT_EQ(WriteAnimationItem(w, items[i], &error), AnimItemResult::kWritten) << error;
    const ExactBuffer bytes(w.Data());
    VekMemChunk chunk(bytes.data(), bytes.size());
    i == 0 ? VuvAnimation::ReadZaf(chunk) : VuvAnimation::ReadZaa(chunk);
  }
  type->SetProperty(0x98557a5e, "steer");  // AnimationName
  type->SetProperty(0xef563a98, "steer");  // SteeringAnimation
  ASSERT_NE(type->mSteeringAnimation, nullptr);
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  EntityHover* h = Place({0.0f, 1.5f, 0.0f});
  ASSERT_NE(h, nullptr);
  SeatedPilot pilot;
  h->SetPilot(&pilot);
  h->Render(0, 1.0f, 0);
  const ZephyrSkeletonShared& skeleton = *type->mAnimationBank->GetSkeleton();
  const VekMatrix* lacking = h->GetPose().FindJointMatrix(skeleton.GetJoint(3).nameHash);
  ASSERT_NE(lacking, nullptr);
  // Its world place from its parent's and its base offset.
  const int parent = skeleton.GetJoint(3).parent;
  ASSERT_GE(parent, 0);
  const VekMatrix* above = h->GetPose().FindJointMatrix(skeleton.GetJoint(parent).nameHash);
  ASSERT_NE(above, nullptr);
  const VekMatrix expected =
      VekMatrix(skeleton.GetJoint(3).bindRotation, skeleton.GetJoint(3).bindTranslation) * *above;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR((*lacking)(r, c), expected(r, c), 1e-4f) << r << " " << c;
  }
  h->SetPilot(nullptr);
  hovers.clear();
  VuvAnimation::ClearTable();
  GameHooks::Reset();
}

// A human driver's reload key reaches the vehicle's weapons: the player controller sets the
// hover's reload control from the pressed key, and the weapon, half a clip down, reloads in
// the same turn of the loop.
TEST_F(VehicleHover, DriversReloadKeyReloadsTheWeapon) {
  WeaponCannonClass gun(VekHash("hover_gun").Get());
  gun.SetProperty(0x7BFF9EC9, "30");  // RoundsPerClip
  type->mWeapons.weaponClass[0] = &gun;
  type->mWeapons.weaponAmmo[0] = 4;
  type->mWeapons.numWeapons = 1;
  static ProcessedInputs move;
  move = ProcessedInputs{};
  GameHooks::playerInputs = [](int player) { return player == 0 ? &move : nullptr; };
  ControllerManager::Reset();
  ControllerManager::Init();
  EntityDesc desc;
  desc.matrix = gMatrixIdentity;
  desc.playerIndex = 0;
  auto* h = static_cast<EntityHover*>(type->Build(desc));
  ASSERT_NE(h, nullptr);
  hovers.emplace_back(h);
  h->Init();
  // A player's soldier takes the driver seat: the seat's controller reads player 0's moves.
  Character player;
  player.SetPlayerIndex(0);
  SeatedPilot pilot(0);
  pilot.AssignCharacter(&player);
  h->SetPilot(&pilot);
  ASSERT_EQ(h->GetPlayerIndex(), 0);
  Weapon* w = h->GetWeaponPtr(0);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(h->GetWeaponIndex(0), 0);
  w->SetClipFill(0.5f);
  auto turn = [] {
    ControllerManager::Update(kHoverTurn);
    Thread::UpdateAll(kHoverTurn, false, false);
  };
  turn();
  EXPECT_EQ(w->GetState(), Weapon::kIdle);  // no key, no reload
  move.SetPressed(ProcessedInputs::kReload, true);
  turn();
  EXPECT_EQ(w->GetState(), Weapon::kReload);
  h->SetPilot(nullptr);
  hovers.clear();
  ControllerManager::Reset();
  GameHooks::Reset();
}

namespace {

float gMissionNow = 0.0f;

}  // namespace

// Stuck recovery on the mission clock: a bot's hover that cannot move toward its path's point
// is stuck after 3 s standing; it backs out turning until it faces away, drives out turning for
// 3 s, and starts the next recovery no sooner than 4 s after the last one ended.
TEST_F(VehicleHover, StuckRecoveryOnTheMissionClock) {
  AIPath::InitPools();
  PathFollower::InitPool();
  type->SetProperty(0xd42834bd, "0");  // MaxSpeed
  type->SetProperty(0x1f069ec0, "0");  // MaxReverseSpeed
  EntityHover* h = Place({0.0f, 1.5f, 0.0f});
  ASSERT_NE(h, nullptr);
  h->AddController(new UnitMobileController(h), false);
  AIPath* path = AIPath::Create();
  ASSERT_NE(path, nullptr);
  path->Append(VekVector3{0.0f, 0.0f, 50.0f});
  h->SetPath(path, false, true);
  path->Release();
  gMissionNow = 0.0f;
  GameHooks::missionTime = [] { return gMissionNow; };

  std::vector<std::pair<int, float>> changes;  // (new state, mission time)
  int state = h->GetStuckState();
  for (int turn = 0; turn < 400 && changes.size() < 4; ++turn) {
    gMissionNow += kHoverTurn;
    h->UpdateIndirect(kHoverTurn);
    Thread::UpdateAll(kHoverTurn, false, false);
    if (h->GetStuckState() != state) {
      state = h->GetStuckState();
      changes.emplace_back(state, gMissionNow);
    }
  }
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0].first, 1);
  EXPECT_NEAR(changes[0].second, 3.0f, 0.11f);  // standing still for 3 s
  EXPECT_EQ(changes[1].first, 2);
  EXPECT_GT(changes[1].second - changes[0].second, 0.3f);  // turning away takes a while
  EXPECT_EQ(changes[2].first, 0);
  EXPECT_NEAR(changes[2].second - changes[1].second, 3.0f, 0.06f);
  EXPECT_EQ(changes[3].first, 1);
  EXPECT_NEAR(changes[3].second - changes[2].second, 4.0f, 0.06f);
  h->ReleaseController();
  GameHooks::Reset();
}

// The chase camera sits on the body without its visual lean, raised along the body's up axis
// by 1.75 x the suspension's travel above its rest: 0.175 for a bounce 0.1 above it.
TEST_F(VehicleHover, ChaseCameraRidesTheSuspension) {
  type->mSuspensionBone = VekHash("suspension").Get();
  type->mSuspensionRest = -0.2f;
  type->mSuspensionMin = -0.4f;
  type->SetProperty(0x4c5b08a6, "0.3");  // ThrustPitch: the body leans as it drives
  EntityHover* h = Place({0.0f, 1.5f, 0.0f});
  ASSERT_NE(h, nullptr);
  Turns(h, 20, 1.0f, 0.0f, 0.0f);
  ASSERT_GT(std::fabs(h->GetLeanPitch()), 0.05f);
  VekMatrix unleaned;
  unleaned.SetRotateX(-h->GetLeanPitch());
  unleaned = unleaned * h->GetMatrix();
  for (float lift : {0.0f, 0.1f, -0.1f}) {
    h->SetBounceOffset(-0.2f + lift);
    VekMatrix camera;
    h->SetupCameraTrackMatrix(camera, kHoverTurn);
    const VekVector3 raised = camera.GetTranslation() - h->GetMatrix().GetTranslation();
    EXPECT_NEAR(DotProduct(raised, h->GetMatrix().GetYAxis()), 1.75f * lift, 1e-5f) << lift;
    EXPECT_NEAR(Length(raised - h->GetMatrix().GetYAxis() * (1.75f * lift)), 0.0f, 1e-5f);
    // It looks along the look direction, upright on the body without its lean.
    EXPECT_NEAR(DotProduct(camera.GetZAxis(), Normalize(-h->GetLookDirection())), 1.0f, 1e-5f);
    EXPECT_NEAR(DotProduct(camera.GetXAxis(), unleaned.GetYAxis()), 0.0f, 1e-5f) << lift;
  }
}

namespace {

int gContactPlays = 0;
constexpr uint32_t kTouchSound = VekHash("hover_touch").Get();

}  // namespace

// The contact sound plays once while the hover sinks toward the ground through the level
// (contact 0.9 with the default), again only after the contact fell, and not when the contact
// jumps straight above the level.
TEST_F(VehicleHover, ContactSoundAsTheHoverSinks) {
  type->mContactSound.SetID("hover_touch");
  gContactPlays = 0;
  GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3*, const VekVector3*, const Snd::VoiceVirtual*) {
    if (sound.GetID() == kTouchSound) ++gContactPlays;
  };
  EntityHover* h = Place({0.0f, 20.0f, 0.0f});
  ASSERT_NE(h, nullptr);
  struct Step {
    float y;  // height above the floor (hover height 1.5: contact 0 from 15 up)
    int plays;
  };
  const Step steps[] = {
      {20.0f, 0},  // airborne: the contact falls
      {10.0f, 1},  // sinking, contact 0.37: the sound
      {5.0f, 1},   // sinking on: once only
      {2.0f, 1},   // above the level
      {12.0f, 1},  // rising: the contact falls again
      {2.0f, 1},   // straight above the level: no sound
      {12.0f, 1},
      {4.0f, 2},   // sinking through the level again
  };
  for (const Step& s : steps) {
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation(VekVector3{0.0f, s.y, 0.0f});
    h->SetMatrix(m);
    h->SetVelocity({0.0f, 0.0f, 0.0f});
    h->Move(kHoverTurn, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(gContactPlays, s.plays) << s.y;
  }
  GameSound::sPlayObserver = nullptr;
}

// Water carries a hover point as ground does: its depth below the surface, over the spring
// length, compresses it; sunk deeper than its spring while falling, the hover loses half its
// fall and a tenth of its other speeds, then the full spring pushes.
TEST_F(VehicleHover, WaterCarriesAHoverPoint) {
  type->SetProperty(0x7a5de0fc, "");                              // NoSpringJitter
  type->SetProperty(EntityHoverClass::kSpringSphere, "0 0 2 1");  // radius 1, spring 0.5
  const HoverSpringBody& point = type->mSpringBodies[0];
  const float push = type->mSpringForce * point.mForceScale;
  struct Case {
    float water;  // the surface over the point's bottom (the point's centre is at 5)
    float compression;
    bool slowed;
  };
  const Case cases[] = {{3.9f, 0.0f, false}, {4.25f, 0.5f, false}, {5.0f, 1.0f, true}};
  for (const Case& c : cases) {
    LoadWater(WaterPlane(c.water));
    EntityHover* h = Place({0.0f, 5.0f, 0.0f});
    ASSERT_NE(h, nullptr);
    h->SetGroundContact(0.0f);
    h->SetVelocity({2.0f, -4.0f, 1.0f});
    h->SetAngularVelocity({1.0f, 0.0f, 0.0f});
    h->UpdateColliderBody(0, kHoverTurn);
    const float s = c.compression;
    const float k = c.slowed ? 0.9f : 1.0f;
    const float fall = c.slowed ? -2.0f : -4.0f;
    const float down = s > 0.0f ? fall : 0.0f;
    const float force = push * s - type->mSpringDamping * (1.0f - s) * point.mDampingScale * down;
    EXPECT_NEAR(h->GetVelocity().x, 2.0f * k, 1e-5f) << c.water;
    EXPECT_NEAR(h->GetVelocity().y, fall + (s > 0.0f ? force * kHoverTurn : 0.0f), 1e-5f) << c.water;
    EXPECT_NEAR(h->GetVelocity().z, 1.0f * k, 1e-5f) << c.water;
    EXPECT_EQ(h->GetGroundContact(), s > 0.0f ? 1.0f : 0.0f) << c.water;
    EXPECT_EQ(h->GetCompression(0), 0.0f);
    hovers.clear();
  }
  UnloadWater();
}

// Over water the hover builds one wake that follows its point on the surface; off the water the
// wake is told to finish, and no second one is built while the first still lives.
TEST_F(VehicleHover, WaterWakeFollowsTheSurface) {
  type->SetProperty(0x87733801, "wake");  // WaterWakeEffect
  RecordingEffectClass wake;
  SKEffect::s_EffectClasses.Add(VekHash("wake").Get(), &wake);
  LoadWater(WaterPlane(0.5f));
  EntityHover* h = Place({0.0f, 1.5f, 0.0f});
  ASSERT_NE(h, nullptr);
  h->Update(kTurn);
  ASSERT_EQ(wake.GetBuiltCount(), 1);
  const VekVector3 at = wake.GetBuilt(0)->GetMatrix().GetTranslation();
  EXPECT_FLOAT_EQ(at.y, 0.5f);
  EXPECT_FLOAT_EQ(at.x, h->GetMatrix().GetTranslation().x);
  h->Update(kTurn);
  EXPECT_EQ(wake.GetBuiltCount(), 1);
  UnloadWater();
  h->Update(kTurn);
  EXPECT_NE(wake.GetBuilt(0)->GetFlags() & SKEffectObject::kFinishing, 0u);
  EXPECT_EQ(wake.GetBuiltCount(), 1);
  hovers.clear();
  // A hover that goes with its wake still live switches the wake off.
  LoadWater(WaterPlane(0.5f));
  h = Place({0.0f, 1.5f, 0.0f});
  ASSERT_NE(h, nullptr);
  h->Update(kTurn);
  ASSERT_EQ(wake.GetBuiltCount(), 2);
  const RecordingEffectObject* live = wake.GetBuilt(1);
  ASSERT_TRUE(live->IsThreadActive());
  hovers.clear();
  EXPECT_FALSE(live->IsThreadActive());
  EXPECT_EQ(live->GetFlags() & SKEffectObject::kFinishing, 0u);
  UnloadWater();
  SKEffect::s_EffectClasses.Remove(VekHash("wake").Get());
}

// While the driver drives or strafes, each terrain body has one drive effect that follows the
// hover under that body at the model's bottom; idle, the effects stop, and driving again builds
// new ones.
TEST_F(VehicleHover, DriveEffectsUnderTheTerrainBodies) {
  type->SetProperty(EntityGeometryClass::kRigidCollisionPrim, "skid_l sphere none -1 0.2 1 0.2 0 0");
  type->SetProperty(EntityGeometryClass::kRigidCollisionPrim, "skid_r sphere none 1 0.2 -1 0.2 0 0");
  type->SetProperty(EntityGeometryClass::kTerrainCollision, "skid_l");
  type->SetProperty(EntityGeometryClass::kTerrainCollision, "skid_r");
  type->SetProperty(0x26d7a21c, "dust");  // DriveEffect
  ASSERT_EQ(type->mTerrainBodyCount, 2);
  RecordingEffectClass dust;
  SKEffect::s_EffectClasses.Add(VekHash("dust").Get(), &dust);
  EntityHover* h = Place({0.0f, 1.5f, 0.0f});
  ASSERT_NE(h, nullptr);
  Turns(h, 2, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(dust.GetBuiltCount(), 0);
  Turns(h, 3, 1.0f, 0.0f, 0.0f);
  ASSERT_EQ(dust.GetBuiltCount(), 2);
  const float underX[] = {-1.0f, 1.0f};
  const float underZ[] = {1.0f, -1.0f};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(dust.GetBuilt(i)->GetFollowedObject(), static_cast<const SKEffectTarget*>(h)) << i;
    const VekVector3 offset = dust.GetBuilt(i)->GetLocalOffsetMatrix().GetTranslation();
    EXPECT_FLOAT_EQ(offset.x, underX[i]) << i;
    EXPECT_FLOAT_EQ(offset.z, underZ[i]) << i;
  }
  Turns(h, 1, 0.0f, 0.0f, 0.0f);
  EXPECT_FALSE(dust.GetBuilt(0)->IsActive());
  EXPECT_FALSE(dust.GetBuilt(1)->IsActive());
  Turns(h, 1, 0.0f, 0.5f, 0.0f);  // strafing drives them too
  EXPECT_EQ(dust.GetBuiltCount(), 4);
  hovers.clear();
  SKEffect::s_EffectClasses.Remove(VekHash("dust").Get());
}

// A closing contact kicks the suspension: down for the other object's terrain bodies, up for
// the others, bounding the bounce on the side it moves to; a parting contact does nothing.
TEST_F(VehicleHover, ContactsKickTheSuspension) {
  type->mSuspensionBone = VekHash("suspension").Get();
  type->mSuspensionRest = -0.2f;
  type->mSuspensionMin = -0.5f;
  type->GetCollisionModel().SetCollisionMask(kCollisionTerrain, CollisionMask(1u << 3));
  struct Case {
    float fall;
    int otherBody;
    float bounceVelocity;
    float bounceLimit;
  };
  const Case cases[] = {
      {-5.0f, 0, 5.0f, 0.1f},    // up, bounded at 2 rest - min
      {-5.0f, 3, -5.0f, -0.5f},  // down, bounded at the minimum
      {5.0f, 0, 0.0f, -0.2f},    // parting: no kick, the limit as placed
  };
  for (const Case& c : cases) {
    EntityHover* h = Place({0.0f, 5.0f, 0.0f});
    ASSERT_NE(h, nullptr);
    h->SetVelocity({0.0f, c.fall, 0.0f});
    CollisionResult hit;
    hit.normal = {0.0f, 1.0f, 0.0f};
    hit.depth = 0.0f;
    hit.otherBody = uint8_t(c.otherBody);
    h->CollisionCallback(hit, floor.object.get(), nullptr);
    EXPECT_FLOAT_EQ(h->GetBounceVelocity(), c.bounceVelocity) << c.fall << " " << c.otherBody;
    EXPECT_FLOAT_EQ(h->GetBounceLimit(), c.bounceLimit) << c.fall << " " << c.otherBody;
    hovers.clear();
  }
}

// In network play without frame lock each post-collision step records the drawn matrix and
// the smoothed drive and steer for drawing to blend between turns; drawing then uses the
// blend. With frame lock, or outside network play, nothing is recorded and the hover is drawn
// at its matrix.
TEST_F(VehicleHover, NetworkPlayRecordsTurnsForDrawing) {
  geometry_test::FileGameModel("hover_box", geometry_test::Box({-1.0f, 0.0f, -2.0f},
                                                               {1.0f, 1.0f, 2.0f}));
  type->SetProperty(EntityGeometryClass::kGeometryName, "hover_box");
  static VekMatrix drawnAt;
  VuvModel::sRenderObserver = [](const VuvModel&, const VekMatrix& world, VuvColor, uint32_t) {
    drawnAt = world;
  };
  static bool frameLock = false;
  AnimationClock::frameLock = [] { return frameLock; };
  static float ratio = 0.5f;
  GameHooks::turnRatio = [] { return ratio; };
  constexpr int kSlot = 7;
  struct Case {
    bool network;
    bool lock;
    bool blended;
  };
  for (const Case& c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.network << c.lock);
    gameObjectInterpolator.SetNext(kSlot, nullptr);
    // In network play the drawn hover is the client world's copy of a replicated one.
    GameHooks::isNetworkPlay = c.network ? +[] { return true; } : nullptr;
    GameHooks::isClientWorld = c.network ? +[] { return true; } : nullptr;
    frameLock = c.lock;
    EntityHover* h = Place({0.0f, 1.5f, 0.0f});
    ASSERT_NE(h, nullptr);
    h->SetInterpolationSlot(kSlot);
    h->SetNetSlot(c.network ? 2 : -1);
    Turns(h, 10, 1.0f, 0.0f, 0.0f);
    const VekVector3 before = h->GetMatrix().GetTranslation();
    Turns(h, 1, 1.0f, 0.0f, 0.0f);
    const VekVector3 after = h->GetMatrix().GetTranslation();
    ASSERT_GT(after.z - before.z, 0.1f);
    EXPECT_NEAR(Length(h->GetRenderPos() - h->GetGridEntry().GetCollisionCenter()), 0.0f, 1e-5f);
    drawnAt = gMatrixIdentity;
    h->Render(0, 1.0f, 0);
    const VekVector3 expected = c.blended ? (before + after) * 0.5f : after;
    EXPECT_NEAR(Length(drawnAt.GetTranslation() - expected), 0.0f, 1e-4f);
    hovers.clear();
  }
  gameObjectInterpolator.SetNext(kSlot, nullptr);
  VuvModel::sRenderObserver = nullptr;
  AnimationClock::frameLock = nullptr;
  GameHooks::Reset();
  ClearModels();
}

namespace {

// A model segment named by its material that records the shading state it is drawn with.
class TreadSegment : public VuvSegment {
 public:
  explicit TreadSegment(uint32_t material) { SetMeshName(material); }
  void Render(const VekMatrix*, const VekMatrix*, int, uint32_t, const VuvColor&,
              VuvShadingState* state) const override {
    const VuvTextureTransform* t =
        state ? state->GetTextureTransformParam(SHADINGPARAM_TEXTURETRANSFORM) : nullptr;
    drawn = t ? *t : VuvTextureTransform{};
    ++draws;
  }
  uint32_t GetRenderTypeHash() const override { return 0x5ca1; }
  VuvShadingState* CreateShadingState() const override {
    auto* state = new VuvShadingState(0x5ca1);
    state->AddTextureTransformParam(SHADINGPARAM_TEXTURETRANSFORM);
    return state;
  }
  mutable VuvTextureTransform drawn{};
  mutable int draws = 0;
};

}  // namespace

// A ground-riding vehicle's two tread materials are drawn at level 0 with a texture
// transform scrolled by their treads (identity otherwise); at level 1, or for a floating
// hover, they are drawn without one.
TEST_F(VehicleHover, TreadsScrollTheirMaterials) {
  geometry_test::FileGameModel("tank_box", geometry_test::Box({-1.0f, 0.0f, -2.0f},
                                                              {1.0f, 1.0f, 2.0f}));
  TreadSegment left(0xe75b2a14u), right(0xe8744041u), hull(VekHash("hull").Get());
  VuvModel& model = geometry_test::RenderModels().back();
  for (TreadSegment* s : {&left, &right, &hull}) model.AddSegment(s);
  type->SetProperty(EntityGeometryClass::kGeometryName, "tank_box");
  struct Case {
    const char* hoverHeight;
    uint8_t level;
    bool scrolled;
  };
  for (const Case& c : {Case{"0", 0, true}, Case{"0", 1, false}, Case{"1.5", 0, false}}) {
    SCOPED_TRACE(testing::Message() << c.hoverHeight << " " << int(c.level));
    type->SetProperty(0x4f358485, c.hoverHeight);
    EntityHover* h = Place({0.0f, 1.0f, 0.0f});
    ASSERT_NE(h, nullptr);
    h->SetVelocity({0.0f, 0.0f, 6.0f});
    h->SetAngularVelocity({0.0f, 1.0f, 0.0f});
    for (int i = 0; i < 3; ++i) h->Move(kHoverTurn, 0.0f, 0.0f, 0.0f);
    h->Render(c.level, 1.0f, 0);
    int side = 0;
    for (TreadSegment* s : {&left, &right}) {
      ASSERT_GT(s->draws, 0);
      EXPECT_EQ(s->drawn.flag, c.scrolled ? 1u : 0u);
      if (c.scrolled) {
        EXPECT_GT(h->GetTreadScroll(side), 0.0f);
        EXPECT_FLOAT_EQ(s->drawn.e, h->GetTreadScroll(side));
        EXPECT_FLOAT_EQ(s->drawn.a, 1.0f);
        EXPECT_FLOAT_EQ(s->drawn.d, 1.0f);
        EXPECT_FLOAT_EQ(s->drawn.f, 0.0f);
      }
      s->drawn = VuvTextureTransform{};
      ++side;
    }
    EXPECT_EQ(hull.drawn.flag, 0u);
    hovers.clear();
  }
  ClearModels();
}

// ---- network state ----------------------------------------------------------------------------

namespace {

constexpr uint32_t kHoverNetMarker = 0xA5C3;

// Writes the hover's record and the marker; the record's bits.
std::vector<uint8_t> HoverNetRecord(EntityHover* h, int* bits) {
  NetPktGroup g;
  g.BeginWrite();
  h->WriteObject(g, nullptr);
  *bits = g.GetBitCount();
  g.WriteBits(kHoverNetMarker, 16);
  g.EndWrite();
  return g.Bytes();
}
// Reads a record into the copy: true when the marker follows and nothing overran.
bool HoverNetRead(const std::vector<uint8_t>& bytes, EntityHover* copy, size_t size = SIZE_MAX) {
  NetPktGroup g(std::span<const uint8_t>(bytes.data(), std::min(size, bytes.size())));
  g.BeginRead();
  copy->ReadObject(g, nullptr);
  return g.ReadBits(16) == kHoverNetMarker && !g.Failed();
}

// A unit of a character: a position of a small game object.
struct HoverNetUnit {
  TestGameObject body;
  TestPosition unit{&body, &TestGameObject::DefaultClass().controls, -1};
};

}  // namespace

// A hover without player, turrets and shield sends matrix, two velocities, four angles, four
// axes, health and 2 bits for its empty driver's seat; the copy matches within one step.
TEST_F(VehicleHover, NetRecordSizeAndRoundTrip) {
  type->SetProperty(GameObjectClass::kMaxHealth, "100");
  EntityHover* host = Place({10.0f, 3.0f, -4.0f});
  EntityHover* copy = Place({0.0f, 1.5f, 0.0f});
  ASSERT_TRUE(host && copy);
  host->SetVelocity({5.0f, 0.0f, -2.0f});
  host->SetAngularVelocity({0.0f, 1.0f, 0.0f});
  host->SetAxis(EntityHover::kAxisThrust, 1.0f);
  host->SetCurHealth(60.0f, false, nullptr);
  int bits = 0;
  const std::vector<uint8_t> bytes = HoverNetRecord(host, &bits);
  EXPECT_EQ(bits, 162 + 63 + 63 + 36 + 28 + 12 + 2);
  ASSERT_TRUE(HoverNetRead(bytes, copy));
  const float step = 20480.0f / float((1u << 21) - 1);
  EXPECT_NEAR(copy->GetMatrix().GetTranslation().x, host->GetMatrix().GetTranslation().x, step);
  EXPECT_NEAR(copy->GetMatrix().GetTranslation().y, host->GetMatrix().GetTranslation().y, step);
  EXPECT_NEAR(copy->GetVelocity().x, 5.0f, 0.01f);
  EXPECT_NEAR(copy->GetAngularVelocity().y, 1.0f, 0.01f);
  EXPECT_NEAR(copy->GetAxis(EntityHover::kAxisThrust), 1.0f, 2.0f / 127.0f);
  EXPECT_NEAR(copy->GetCurHealth(), 60.0f, 0.05f);
  EXPECT_EQ(copy->GetStepPosition().x, copy->GetMatrix().GetTranslation().x);
  // Cut anywhere before the marker is whole: refused, nothing read past the data.
  for (size_t n = 0; int(n) * 8 < bits + 16 && n < bytes.size(); ++n) {
    EntityHover* cut = Place({0.0f, 1.5f, 0.0f});
    EXPECT_FALSE(HoverNetRead(bytes, cut, n)) << n;
    hovers.pop_back();
  }
}

// A character moving from the turret seat to the driver's seat ends in one seat only: the
// driver's entry, read first, empties the turret seat before seating the unit. The turret's aim
// direction (0, 0, 1) under the identity owner rebuilds Z (0, 0, 1) and X along up x Z. A
// turret's player block goes only to its player's own machine.
TEST_F(VehicleHover, NetSeatPilotsAndTurretAim) {
  type->SetProperty(EntityHoverClass::kVehicleSection, "");
  type->mTurretClass[0] = new MountedTurretClass(type->GetTypeId());
  WeaponCannonClass gun(VekHash("hover_net_gun").Get());
  type->mTurretClass[0]->weaponClasses[0] = &gun;
  type->mTurretClass[0]->numWeapons = 1;
  SpawnManager::Create();
  SpawnManager::sSession.localPlayers = 0;
  SpawnManager::Instance()->GetTeamPtr(1)->SetUnitCount(1);
  SpawnManager::InitialUpdate();
  Character* c = SpawnManager::Instance()->GetCharacter(0);
  ASSERT_NE(c, nullptr);
  HoverNetUnit soldier;
  soldier.unit.AssignCharacter(c);
  c->SetUnit(&soldier.unit);
  EntityHover* host = Place({0.0f, 1.5f, 0.0f});
  EntityHover* copy = Place({0.0f, 1.5f, 0.0f});
  ASSERT_TRUE(host && copy);
  ASSERT_EQ(host->GetTurretCount(), 1);
  MountedTurret* turret = host->GetTurret(0);
  turret->SetPilot(&soldier.unit);
  turret->AimAlong({0.0f, 0.0f, 1.0f});
  int bits = 0;
  ASSERT_TRUE(HoverNetRead(HoverNetRecord(host, &bits), copy));
  EXPECT_EQ(copy->GetTurret(0)->GetPilot(), static_cast<Controllable*>(&soldier.unit));
  EXPECT_EQ(c->GetVehicle(), static_cast<Controllable*>(copy->GetTurret(0)));
  const VekMatrix& aim = copy->GetTurret(0)->GetMatrix();
  EXPECT_NEAR(aim.GetZAxis().z, 1.0f, 0.002f);
  EXPECT_NEAR(aim.GetXAxis().x, 1.0f, 0.002f);
  EXPECT_NEAR(aim.GetYAxis().y, 1.0f, 0.002f);

  // A player in the turret: his turn ramp and zoom travel to every machine, his weapon's
  // state (its bit and the weapon's own fields) and his character's (3 bits of empty hit
  // markers here) only to his own.
  static int sDestination;
  sDestination = 2;
  NetRecordHooks::curDst = [] { return sDestination; };
  GameHooks::joystickIndex = [](int p) { return p == sDestination ? 0 : -1; };
  turret->SetPilot(nullptr);
  ASSERT_TRUE(HoverNetRead(HoverNetRecord(host, &bits), copy));  // he gets out
  c->SetPlayerIndex(2);
  turret->SetPilot(&soldier.unit);
  ASSERT_EQ(turret->GetPlayerIndex(), 2);
  int own = 0, other = 0;
  ASSERT_TRUE(HoverNetRead(HoverNetRecord(host, &own), copy));
  sDestination = 5;
  ASSERT_TRUE(HoverNetRead(HoverNetRecord(host, &other), copy));
  NetPktGroup weaponState;
  weaponState.BeginWrite();
  ASSERT_NE(turret->GetWeaponPtr(0), nullptr);
  turret->GetWeaponPtr(0)->Write(weaponState);
  ASSERT_GT(weaponState.GetBitCount(), 0);
  EXPECT_EQ(own - other, 1 + weaponState.GetBitCount() + 3);
  EXPECT_EQ(other, bits + 4 + 7 + 1);  // his character's index, turn ramp, zoom
  NetRecordHooks::Reset();
  GameHooks::Reset();
  c->SetPlayerIndex(-1);

  turret->SetPilot(nullptr);
  host->SetPilot(&soldier.unit);
  ASSERT_TRUE(HoverNetRead(HoverNetRecord(host, &bits), copy));
  EXPECT_EQ(copy->GetPilot(), static_cast<Controllable*>(&soldier.unit));
  EXPECT_EQ(copy->GetTurret(0)->GetPilot(), nullptr);
  EXPECT_EQ(c->GetVehicle(), static_cast<Controllable*>(copy));
  hovers.clear();
  c->SetUnit(nullptr);
  SpawnManager::Destroy();
  SpawnManager::sSession = SpawnManager::Session{};
}

// Smoothing: true outside a network game, false on the host, true in the minimal local step
// without feeding the record; in a client world the record takes owner, velocity and matrix.
TEST_F(VehicleHover, NetSmoothFeedsTheSlotsRecord) {
  static int sFed;
  sFed = 0;
  static bool sClient;
  sClient = false;
  NetRecordHooks::setSmoothMatrix = [](int, const VekMatrix&, float nearDistance, float farDistance) {
    ++sFed;
    EXPECT_EQ(nearDistance, 10.0f);
    EXPECT_EQ(farDistance, 200.0f);
  };
  NetRecordHooks::setSmoothMotion = [](int slot, int owner, const VekVector3*) {
    EXPECT_EQ(slot, 3);
    EXPECT_EQ(owner, -1);
  };
  EntityHover* h = Place({0.0f, 1.5f, 0.0f});
  EXPECT_TRUE(h->Smooth(kTurn));
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return sClient; };
  h->SetNetSlot(3);
  EXPECT_FALSE(h->Smooth(kTurn));
  sClient = true;
  EXPECT_TRUE(h->Smooth(0.0001f));
  EXPECT_EQ(sFed, 0);
  EXPECT_TRUE(h->Smooth(kTurn));
  EXPECT_EQ(sFed, 1);
  NetRecordHooks::Reset();
  GameHooks::Reset();
}
