// The remote droid: its definition (keys, derived defaults, the sphere of a model without
// bodies), the pool, placement, the update (pitch, the remote pilot's exit, falling out,
// death), the hover and ground movement, the contact response, bounds, sound radius and the
// drop shadow. Stepped at 20 turns per second over a flat floor at height 0.

#include "vehicle/EntityDroid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/TargetInfo.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionMesh.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionResult.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "collision/Restrictor.h"
#include "core/VekHash.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "net/transport/NetPktGroup.h"
#include "tests/entity/GeometryTestKind.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvModel.h"
#include "render/VuvRegion.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvStencilShadow.h"
#include "rules/Character.h"
#include "rules/TriggerRegionManager.h"
#include "support/ArenaHeap.h"
#include "support/NetRecordImage.h"
#include "support/TestGameObject.h"
#include "view/Tracker.h"
#include "vehicle/VehiclePools.h"
#include "tests/vehicle/VehiclePathingRadiusCases.h"
#include "tests/vehicle/VehicleTestFloor.h"
#include "tests/sound/StreamFixture.h"
#include "sound/GameSoundEngine.h"
#include "weapon/WeaponCannon.h"
#include "weapon/ExplosionClass.h"
#include "weapon/WeaponShield.h"

namespace {

constexpr float kDroidTurn = 0.05f;
constexpr uint32_t kAimPitchLimits = 0x3403b139;
constexpr uint32_t kNoInterrupt = 0x28adda49;

class VehicleDroid : public collision_world_test::CollisionWorld {
 protected:
  void SetUp() override {
    Thread::Reset();
    CollisionWorld::SetUp();
    EntityClass::UnlinkAll();
    EntityDroidClass::ResetReadingState();
    ASSERT_NO_FATAL_FAILURE(floor.Make());
    root = std::make_unique<EntityDroidClass>(VekHash("droid").Get());
    type.reset(static_cast<EntityDroidClass*>(root->Derive(VekHash("probe").Get())));
    type->SetProperty(EntityGeometryClass::kSoftCollisionPrim, "body sphere none 0 0 0 1.5 0 0");
    type->SetProperty(EntityGeometryClass::kBuildingCollision, "body");
    type->SetProperty(GameObjectClass::kMaxHealth, "100");
    ASSERT_TRUE(VehiclePools::Droid().SetCount(16));
  }
  void TearDown() override {
    droids.clear();
    floor.Reset();
    type.reset();
    root.reset();
    EntityClass::UnlinkAll();
    GameModel::ClearAll();
    VuvModel::_HashTable.Clear();
    geometry_test::RenderModels().clear();
    CollisionMesh::ClearAll();
    CollisionWorld::TearDown();
    Thread::Reset();
    GameHooks::Reset();
  }
  struct Deleter {
    void operator()(EntityDroid* d) const { delete d; }
  };
  EntityDroid* Place(const VekVector3& at, const VekMatrix& rotation = gMatrixIdentity, int player = -1) {
    EntityDesc desc;
    desc.playerIndex = player;
    desc.matrix = rotation;
    desc.matrix.SetTranslation(at);
    auto* d = static_cast<EntityDroid*>(type->Build(desc));
    if (!d) return nullptr;
    d->Init();
    droids.emplace_back(d);
    return d;
  }

  ArenaHeap heap{16 << 20};
  VehicleTestFloor floor;
  std::unique_ptr<EntityDroidClass> root;
  std::unique_ptr<EntityDroidClass> type;
  std::vector<std::unique_ptr<EntityDroid, Deleter>> droids;
};

// A sink plane at y = -5, named "vehicle_sink", that the level's water names.
VuvRegionDesc DroidSinkPlane() {
  VuvRegionDesc desc;
  desc.matrix.Reset();
  desc.matrix.SetTranslation(VekVector3{0.0f, -5.0f, 0.0f});
  desc.typeHash = VuvRegion::kPlaneHash;
  desc.nameHash = VekHash("vehicle_sink").Get();
  return desc;
}

CollisionResult DroidContact(const VekVector3& n, float depth) {
  CollisionResult r;
  r.normal = n;
  r.depth = depth;
  return r;
}

}  // namespace

// Derived from "droid" without keys: the ground model, sound factor 2, no vehicle type; the
// pitch limits in degrees; NoInterrupt "0" sets the first flag, "1" clears it.
TEST_F(VehicleDroid, DefinitionDefaultsAndKeys) {
  EntityDroidClass& d = *type;
  EXPECT_EQ(d.mHoverHeight, 0.0f);
  EXPECT_EQ(d.mSoundRadiusFactor, 2.0f);
  EXPECT_EQ(d.GetVehicleType(), 7);
  EXPECT_EQ(d.mRightingRate, 0.0f);
  EXPECT_EQ(d.mCameraTrack.extra, (VekVector3{0.0f, 0.15f, -0.3f}));
  d.SetProperty(kAimPitchLimits, "-30 45");
  EXPECT_NEAR(d.mAimPitchMin, -0.52359879f, 1e-6f);
  EXPECT_NEAR(d.mAimPitchMax, 0.78539819f, 1e-6f);
  // A value that stops early keeps, in radians, the limits it does not give.
  d.SetProperty(kAimPitchLimits, "");
  EXPECT_NEAR(d.mAimPitchMax, 0.78539819f, 1e-6f);
  d.SetProperty(kAimPitchLimits, "10");
  EXPECT_NEAR(d.mAimPitchMin, 0.17453292f, 1e-6f);
  EXPECT_NEAR(d.mAimPitchMax, 0.78539819f, 1e-6f);
  d.SetProperty(kNoInterrupt, "0");
  EXPECT_TRUE(d.mControllableClass.reactionFlag);
  d.SetProperty(kNoInterrupt, "1");
  EXPECT_FALSE(d.mControllableClass.reactionFlag);
  d.SetProperty(EntityDroidClass::kHoverHeight, "1.25");
  EXPECT_EQ(d.mHoverHeight, 1.25f);
}

// A model without bodies collides as one sphere "main_body" of its bounding sphere; a model
// with its own bodies gets none.
TEST_F(VehicleDroid, MainBodySphere) {
  geometry_test::FileGameModel("droid_box", geometry_test::Box({-1.0f, 0.0f, -1.0f}, {1.0f, 2.0f, 1.0f}));
  const VuvModel& render = geometry_test::RenderModels().back();
  EntityDroidClass* bare = static_cast<EntityDroidClass*>(root->Derive(VekHash("bare").Get()));
  std::unique_ptr<EntityDroidClass> owned(bare);
  bare->SetProperty(EntityGeometryClass::kGeometryName, "droid_box");
  const CollisionModel& model = bare->GetCollisionModel();
  ASSERT_EQ(model.GetNumBodies(), 1);
  const int body = model.GetMaskId(VekHash("main_body").Get());
  ASSERT_GE(body, 0);
  EXPECT_EQ(model.GetLocalMatrix(body, nullptr).GetTranslation(), render.GetSphereCentre());
  EXPECT_GT(render.GetSphereRadius(), 0.0f);

  const int before = type->GetCollisionModel().GetNumBodies();
  type->SetProperty(EntityGeometryClass::kGeometryName, "droid_box");
  EXPECT_EQ(type->GetCollisionModel().GetNumBodies(), before);
  EXPECT_LT(type->GetCollisionModel().GetMaskId(VekHash("main_body").Get()), 0);
  EntityDroidClass::ReleaseBodies();
}

// Sixteen droids fit the default pool; the seventeenth is refused.
TEST_F(VehicleDroid, PoolOfSixteen) {
  for (int i = 0; i < 16; ++i) ASSERT_NE(Place({10.0f * float(i), 0.0f, 0.0f}), nullptr) << i;
  EXPECT_EQ(Place({0.0f, 0.0f, 50.0f}), nullptr);
  EXPECT_EQ(VehiclePools::Droid().GetInUse(), 16u);
}

// A tilted placement stands level, facing its heading's projection; the sphere is 1.5 and the
// bounds 2.5 whatever the model.
TEST_F(VehicleDroid, PlacementAndBounds) {
  VekMatrix tilted;
  tilted.SetRotateArbitraryAxis(0.6f, Normalize(VekVector3{1.0f, 0.3f, 0.2f}));
  EntityDroid* d = Place({5.0f, 1.0f, 5.0f}, tilted);
  ASSERT_NE(d, nullptr);
  const VekMatrix& m = d->GetMatrix();
  EXPECT_NEAR(m.GetYAxis().y, 1.0f, 1e-5f);
  EXPECT_NEAR(m.GetZAxis().y, 0.0f, 1e-5f);
  VekVector3 heading = tilted.GetZAxis();
  heading.y = 0.0f;
  EXPECT_NEAR(DotProduct(m.GetZAxis(), Normalize(heading)), 1.0f, 1e-5f);
  EXPECT_EQ(m.GetTranslation(), (VekVector3{5.0f, 1.0f, 5.0f}));
  EXPECT_FLOAT_EQ(d->GetGridEntry().GetCollisionRadius(), 1.5f);
  EXPECT_FLOAT_EQ(d->GetSmallestCollisionDim(), 0.3f);  // the collision sweep's step is half of it
  EXPECT_TRUE(d->CollideTrisWithAllPrimitives());  // a used polygon serves every body
  const VekVector3 c = d->GetGridEntry().GetCollisionCenter();
  EXPECT_EQ(d->GetAABBMin(), c - VekVector3(2.5f, 2.5f, 2.5f));
  EXPECT_EQ(d->GetAABBMax(), c + VekVector3(2.5f, 2.5f, 2.5f));
}

// Of the vehicles only the droid has target information, its controllable's: the zoom flag
// its pilot's controls keep is what the first-person view reads through it.
TEST_F(VehicleDroid, TargetInformationIsItsControllables) {
  EntityDroid* d = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(d, nullptr);
  const GameObject* body = d;
  const TargetInfo* info = body->GetTargetInfo();
  ASSERT_NE(info, nullptr);
  Controllable* seat = d->GetControllable();
  EXPECT_EQ(info, static_cast<const TargetInfo*>(seat));
  EXPECT_FALSE(info->zoomed);
  seat->zoomed = true;
  EXPECT_TRUE(info->zoomed);
}

// The AI debug ring of a droid near the first view.
TEST_F(VehicleDroid, PathingRadiusNearTheFirstView) {
  vehicle_test::CheckPathingRadiusNearTheFirstView(
      [&](const VekVector3& at) -> const GameObject* {
        EntityDroid* d = Place(at);
        return d != nullptr && d->Update(kDroidTurn) ? d : nullptr;
      },
      [&] { droids.clear(); });
}

// Holding the pitch axis for three seconds at 0.5 rad/s ends at the limit 1.0, not 1.5.
TEST_F(VehicleDroid, PitchStopsAtItsLimit) {
  EntityDroid* d = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(d, nullptr);
  for (int i = 0; i < 60; ++i) {
    d->SetAxis(EntityDroid::kAxisPitch, 1.0f);
    d->Update(kDroidTurn);
  }
  EXPECT_FLOAT_EQ(d->GetAimPitch(), 1.0f);
}

// A remote pilot (kind 3) leaves on a weapon switch above 0 and on the exit control; a switch
// below 0 keeps him.
TEST_F(VehicleDroid, RemotePilotLeaves) {
  type->mControllableClass.pilotType = ControllableClass::kPilotRemote;
  EntityDroid* d = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(d, nullptr);
  TestGameObject soldier;
  TestPosition& pilot = soldier.AddDriver();
  d->SetPilot(&pilot);
  ASSERT_EQ(d->GetPilot(), &pilot);
  d->GetSwitchButton(0).counter = 1;
  d->SetSwitch(-1.0f, 0);
  d->Update(kDroidTurn);
  EXPECT_EQ(pilot.exitRemotes, 0);
  d->GetSwitchButton(0).counter = 1;
  d->SetSwitch(1.0f, 0);
  d->Update(kDroidTurn);
  EXPECT_EQ(pilot.exitRemotes, 1);
  d->SetSwitch(0.0f, 0);
  d->GetButton(5).counter = 1;  // exit
  d->Update(kDroidTurn);
  EXPECT_EQ(pilot.exitRemotes, 2);
  d->SetPilot(nullptr);
}

// The refusal of a weapon change with nothing else on the channel is a fire-and-forget play: a
// streamed refusal waits in its slot's queue for its turn instead of cutting in at once.
TEST_F(VehicleDroid, ARefusedWeaponChangeQueuesItsStreamedSound) {
  struct Streams : StreamFixture {
    void TestBody() override {}
    void Open() {
      StreamFixture::SetUp();
      WriteStream("droid_lines", {"no"}, 0.2f);
      ASSERT_NE(OpenSlot(), nullptr);
      LoadSets({{"droid_no_change", "droid_lines", {"no"}}});
    }
    void Close() { StreamFixture::TearDown(); }
  } streams;
  ASSERT_NO_FATAL_FAILURE(streams.Open());
  GameSoundEngine::gSoundEnabled = true;
  WeaponCannonClass gun(VekHash("droid_gun").Get());
  type->mWeapons.weaponClass[0] = &gun;
  type->mWeapons.numWeapons = 1;
  WeaponClass::sWeaponChangeUnableSound.SetID("droid_no_change");
  ASSERT_EQ(WeaponClass::sWeaponChangeUnableSound.GetPropertiesType(), GameSound::kStream);
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  EntityDroid* d = Place({0.0f, 0.0f, 0.0f}, gMatrixIdentity, 0);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->GetPlayerIndex(), 0);
  d->GetSwitchButton(0).counter = 1;
  d->SetSwitch(1.0f, 0);
  d->Update(kDroidTurn);
  EXPECT_EQ(Snd::SoundStream::GetQueuedCount(0), 1u);
  droids.clear();  // the droid's weapon goes before its definition
  WeaponClass::sWeaponChangeUnableSound = GameSound{};
  GameSoundEngine::gSoundEnabled = false;
  streams.Close();
}

// Below -500 the droid vanishes without its explosion; a killed droid explodes and is removed,
// and in a client world it explodes once and stays.
TEST_F(VehicleDroid, FallingOutAndDeath) {
  ExplosionClass boom("ExplosionClass", VekHash("droid_boom").Get());
  type->mDeathExplosion = &boom;
  EntityDroid* low = Place({0.0f, -501.0f, 0.0f});
  ASSERT_NE(low, nullptr);
  EXPECT_FALSE(low->Update(kDroidTurn));
  EXPECT_EQ(low->GetExplosionCount(), 0);
  EXPECT_FALSE(low->IsLoopSoundPlaying(0));

  EntityDroid* d = Place({10.0f, 0.0f, 0.0f});
  d->InstantDeath(DamageOwner{}, false);
  EXPECT_FALSE(d->Update(kDroidTurn));
  EXPECT_EQ(d->GetExplosionCount(), 1);

  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  EntityDroid* c = Place({20.0f, 0.0f, 0.0f});
  c->SetAlive(false);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(c->Update(kDroidTurn));
  EXPECT_EQ(c->GetExplosionCount(), 1);
}

// Below the level's sink plane a droid vanishes without its explosion; above it it lives on.
TEST_F(VehicleDroid, SunkBelowTheSinkPlane) {
  ExplosionClass boom("ExplosionClass", VekHash("droid_boom").Get());
  type->mDeathExplosion = &boom;
  VuvRegion plane(DroidSinkPlane());
  ASSERT_TRUE(TriggerRegionManager::Create());
  TriggerRegionManager::AddSinkRegion("vehicle_sink");
  ASSERT_EQ(TriggerRegionManager::Get()->GetSinkHeight(), -5.0f);
  EntityDroid* sunk = Place({0.0f, -6.0f, 0.0f});
  EntityDroid* above = Place({10.0f, 0.0f, 0.0f});
  ASSERT_NE(sunk, nullptr);
  ASSERT_NE(above, nullptr);
  ASSERT_LT(sunk->GetMatrix().GetTranslation().y, -5.0f);
  EXPECT_FALSE(sunk->Update(kDroidTurn));
  EXPECT_FALSE(sunk->IsAlive());
  EXPECT_EQ(sunk->GetExplosionCount(), 0);
  EXPECT_TRUE(above->Update(kDroidTurn));
  EXPECT_TRUE(above->IsAlive());
  TriggerRegionManager::Destroy();
}

// The hover model's contact is 1 at its rest height, 0.5 at 5.5 times it and 0 at 10 times;
// at rest height without vertical speed (and no damping) the spring's lift cancels gravity.
TEST_F(VehicleDroid, HoverContact) {
  type->SetProperty(EntityDroidClass::kHoverHeight, "1");
  type->SetProperty(0xa37b2ec6, "0");  // HoverDamping
  struct Case {
    float height;
    float contact;
  };
  const Case cases[] = {{1.0f, 1.0f}, {0.5f, 1.0f}, {5.5f, 0.5f}, {10.0f, 0.0f}, {12.0f, 0.0f}};
  float x = 0.0f;
  for (const Case& c : cases) {
    EntityDroid* d = Place({x, c.height, 0.0f});
    ASSERT_NE(d, nullptr);
    d->Move(kDroidTurn, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(d->GetGroundContact(), c.contact, 1e-4f) << c.height;
    if (c.height == 1.0f) {
      EXPECT_NEAR(d->GetVelocity().y, 0.0f, 1e-5f);
    }
    x += 10.0f;
  }
}

// The ground model: without contact there is no traction; with full contact thrust gains
// 70 x dt per turn up to 9.
TEST_F(VehicleDroid, GroundTraction) {
  EntityDroid* d = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(d, nullptr);
  d->SetGroundContact(0.0f);
  d->Move(kDroidTurn, 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(d->GetVelocity().z, 0.0f);
  EXPECT_NEAR(d->GetVelocity().y, -9.8f * kDroidTurn, 1e-5f);
  float last = 0.0f;
  for (int i = 0; i < 6; ++i) {
    d->SetVelocity({0.0f, 0.0f, last});
    d->SetGroundContact(1.0f);
    d->Move(kDroidTurn, 1.0f, 0.0f, 0.0f);
    const float v = d->GetVelocity().z;
    EXPECT_NEAR(v, std::min(last + 70.0f * kDroidTurn, 9.0f), 1e-4f) << i;
    last = v;
  }
  EXPECT_FLOAT_EQ(last, 9.0f);
}

// A head-on wall at 10 costs 6.25 health; at 7.5 nothing. A contact deeper than 5 crushes.
TEST_F(VehicleDroid, WallImpact) {
  auto model = collision_world_test::MakeModel(collision_world_test::Sphere(1.0f));
  collision_world_test::WorldObject wall(kCollisionStatic, model.get(), {0.0f, 0.0f, 50.0f}, 1.0f);
  for (float speed : {10.0f, 7.5f}) {
    EntityDroid* d = Place({speed * 3.0f, 0.0f, 0.0f});
    ASSERT_NE(d, nullptr);
    d->SetVelocity({0.0f, 0.0f, speed});
    Restrictor restrictor;
    EXPECT_TRUE(d->CollisionCallback(DroidContact({0.0f, 0.0f, -1.0f}, 0.0f), &wall, &restrictor));
    EXPECT_FLOAT_EQ(100.0f - d->GetCurHealth(), speed == 10.0f ? 6.25f : 0.0f) << speed;
    EXPECT_LE(d->GetVelocity().z, 0.0f);
  }
  EntityDroid* d = Place({60.0f, 0.0f, 0.0f});
  Restrictor restrictor;
  EXPECT_TRUE(d->CollisionCallback(DroidContact({1.0f, 0.0f, 0.0f}, 6.0f), &wall, &restrictor));
  EXPECT_FALSE(d->IsAlive());
}

// A deep contact with a driven rigid body crushes the droid in the driver's name, even when
// the two did not close on each other (no impact, no impact damage).
TEST_F(VehicleDroid, ACrushByADrivenBodyNamesItsDriver) {
  TestGameObject carrier;
  carrier.SetTeam(2);
  Character driver;
  carrier.AddDriver().SetCharacter(&driver);
  auto model = collision_world_test::MakeModel(collision_world_test::Sphere(1.0f));
  collision_world_test::WorldObject body(kCollisionRigid, model.get(), {0.0f, 0.0f, 50.0f}, 1.0f,
                                         &carrier);
  EntityDroid* d = Place({0.0f, 0.0f, 48.0f});
  ASSERT_NE(d, nullptr);
  d->SetVelocity({0.0f, 0.0f, 0.0f});
  Restrictor restrictor;
  EXPECT_TRUE(d->CollisionCallback(DroidContact({0.0f, 0.0f, -1.0f}, 6.0f), &body, &restrictor));
  EXPECT_FALSE(d->IsAlive());
  EXPECT_EQ(d->GetLastDamageOwner().character, &driver);
  EXPECT_EQ(d->GetLastDamageOwner().team, 2);
  EXPECT_EQ(d->GetLastDamageOwner().objectClass, carrier.GetGameObjectClass());
}

// The audible radius is 0 at rest and 50 at 30 (clamped, not 60); a blast at the droid's centre
// pushes nothing.
TEST_F(VehicleDroid, SoundRadiusAndPush) {
  EntityDroid* d = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetSoundRadius(), 0.0f);
  d->SetVelocity({0.0f, 0.0f, 30.0f});
  EXPECT_EQ(d->GetSoundRadius(), 50.0f);
  d->SetVelocity({0.0f, 0.0f, 0.0f});
  d->ApplyRadiusPush(d->GetCurrentSphereCentre(), 1.0f, 10.0f, 5.0f);
  EXPECT_EQ(d->GetVelocity(), (VekVector3{0.0f, 0.0f, 0.0f}));
}

// Without a camera close enough for a stencil shadow, a droid with ground within 5 below its
// centre casts a drop shadow; high above the ground none.
TEST_F(VehicleDroid, DropShadow) {
  const VekVector3 sun = VuvLight::_vSunlightDir;
  VuvLight::_vSunlightDir = Normalize(VekVector3{0.3f, -1.0f, 0.2f});
  EntityDroid* d = Place({0.0f, 1.0f, 0.0f});
  ASSERT_NE(d, nullptr);
  d->Render(0, 1.0f, 0);
  EXPECT_TRUE(d->DrewDropShadow());
  EXPECT_FALSE(d->DrewStencilShadow());
  EntityDroid* high = Place({10.0f, 20.0f, 0.0f});
  high->Render(0, 1.0f, 0);
  EXPECT_FALSE(high->DrewDropShadow());
  VuvLight::_vSunlightDir = sun;
}

// Within the square root of 800 of the camera's near point a droid whose model has shadow data
// casts a stencil shadow, the sun high or level with the horizon; beyond it a drop shadow.
TEST_F(VehicleDroid, StencilShadowNearTheCamera) {
  VuvModel::Info info = geometry_test::Box({-1.0f, 0.0f, -1.0f}, {1.0f, 1.5f, 1.0f});
  info.stencilShadow = true;
  geometry_test::FileGameModel("droid_box", info);
  type->SetProperty(EntityGeometryClass::kGeometryName, "droid_box");
  const bool enabled = VuvStencilShadow::s_bShadowsEnabled;
  const RenderOptionsT options = VuvRenderer::pcGetRenderOptions();
  RenderOptionsT shadows = options;
  shadows.values[5] = 2;
  VuvRenderer::pcSetRenderOptions(shadows);
  VuvStencilShadow::s_bShadowsEnabled = true;
  VuvCamera camera;
  camera.SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, VekVector3{0.0f, 2.0f, -10.0f}));
  VuvRenderer::SetCamera(&camera);
  const VekVector3 saved = VuvLight::_vSunlightDir;
  for (const VekVector3& sun : {Normalize(VekVector3{0.3f, -1.0f, 0.2f}), VekVector3{1.0f, 0.0f, 0.0f}}) {
    SCOPED_TRACE(sun.y);
    VuvLight::_vSunlightDir = sun;
    EntityDroid* close = Place({0.0f, 1.0f, 0.0f});
    EntityDroid* distant = Place({40.0f, 1.0f, 0.0f});
    ASSERT_TRUE(close && distant);
    close->Render(0, 1.0f, 0);
    EXPECT_TRUE(close->DrewStencilShadow());
    EXPECT_FALSE(close->DrewDropShadow());
    distant->Render(0, 1.0f, 0);
    EXPECT_FALSE(distant->DrewStencilShadow());
    EXPECT_TRUE(distant->DrewDropShadow());
    droids.clear();
  }
  VuvLight::_vSunlightDir = saved;
  VuvRenderer::SetCamera(nullptr);
  VuvRenderer::pcSetRenderOptions(options);
  VuvStencilShadow::s_bShadowsEnabled = enabled;
}

// A player zoomed with a weapon whose definition has a zoom rate zooms with the thrust axis and
// does not drive; with a zoom rate of 0 the droid drives while zoomed.
TEST_F(VehicleDroid, ZoomRateTakesTheThrust) {
  // A real weapon (a shield) whose definition zooms.
  WeaponShieldClass root(VekHash("shield").Get());
  std::unique_ptr<WeaponShieldClass> scoped(static_cast<WeaponShieldClass*>(root.Derive(VekHash("scope").Get())));
  WeaponShieldClass& scope = *scoped;
  scope.zoomLevels[1] = 4.0f;
  type->mWeapons.weaponClass[0] = &scope;
  type->mWeapons.numWeapons = 1;
  for (float rate : {1.0f, 0.0f}) {
    scope.zoomRate = rate;
    EntityDesc desc;
    desc.matrix = gMatrixIdentity;
    desc.matrix.SetTranslation({rate * 20.0f, 0.0f, 0.0f});
    desc.playerIndex = 0;
    auto* d = static_cast<EntityDroid*>(type->Build(desc));
    ASSERT_NE(d, nullptr);
    droids.emplace_back(d);
    d->Init();
    d->zoomed = true;
    d->SetGroundContact(1.0f);
    d->SetAxis(EntityDroid::kAxisThrust, 1.0f);
    d->Update(kDroidTurn);
    EXPECT_TRUE(d->zoomed);
    if (rate != 0.0f) {
      EXPECT_EQ(d->GetVelocity().z, 0.0f);
    } else {
      EXPECT_GT(d->GetVelocity().z, 0.0f);
    }
    d->ReleaseController();
  }
  type->mWeapons.weaponClass[0] = nullptr;
  type->mWeapons.numWeapons = 0;
  droids.clear();
}

// The view control of a player's droid switches his camera's first person on, and a second
// press back off: the player's tracker keeps the wish.
TEST_F(VehicleDroid, ViewControlSwitchesTheTrackersFirstPerson) {
  Tracker::Cleanup();
  EntityDroid* d = Place({0.0f, 0.0f, 0.0f}, gMatrixIdentity, 0);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->GetTracker(), nullptr);
  for (bool expected : {true, false, true}) {
    d->GetButton(7).counter = 1;  // view
    d->Update(kDroidTurn);
    EXPECT_EQ(Tracker::GetTracker(0)->IsFirstPerson(), expected);
    EXPECT_EQ(d->IsFirstPersonView(), expected);
  }
  d->ReleaseController();
  droids.clear();
  Tracker::Cleanup();
}

// The droid type's view mode overrides the player's wish: 2 keeps him in first person (and at the
// first-person field of view) whatever he presses, 1 keeps him out of it.
TEST_F(VehicleDroid, ItsTypesViewModeOverridesTheWish) {
  type->SetProperty(ControllableClass::kFirstPersonFOV, "60");
  type->SetProperty(ControllableClass::kThirdPersonFOV, "80");
  const float firstFov = type->mControllableClass.firstPersonFOV;
  const float thirdFov = type->mControllableClass.thirdPersonFOV;
  ASSERT_NE(firstFov, thirdFov);
  for (const char* mode : {"2", "1"}) {
    SCOPED_TRACE(mode);
    const bool inside = mode[0] == '2';
    type->SetProperty(ControllableClass::kInteger1, mode);
    Tracker::Cleanup();
    EntityDroid* d = Place({0.0f, 0.0f, 0.0f}, gMatrixIdentity, 0);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->GetTracker(), nullptr);
    for (int press = 0; press < 3; ++press) {
      EXPECT_EQ(d->IsFirstPersonView(), inside) << press;
      float fov = 0.0f;
      d->SetupCameraFOV(fov);
      EXPECT_EQ(fov, inside ? firstFov : thirdFov) << press;
      d->GetButton(7).counter = 1;  // view
      d->Update(kDroidTurn);
    }
    d->ReleaseController();
    droids.clear();
  }
  Tracker::Cleanup();
}

// A bot's droid aims at its weapon's locked target while the weapon still holds it, even one
// that has just died: at the target's distance along the look, not 512 ahead.
TEST_F(VehicleDroid, ABotAimsAtTheTargetItsWeaponHolds) {
  WeaponShieldClass gun(VekHash("droid_gun").Get());
  type->mWeapons.weaponClass[0] = &gun;
  type->mWeapons.numWeapons = 1;
  EntityDroid* d = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(d, nullptr);
  Weapon* weapon = d->GetWeaponPtr(0);
  ASSERT_NE(weapon, nullptr);
  EntityDesc at;
  at.matrix = gMatrixIdentity;
  at.matrix.SetTranslation({0.0f, 0.0f, 40.0f});
  TestGameObject target(&TestGameObject::DefaultClass(), at);
  for (bool alive : {true, false}) {
    target.SetAlive(alive);
    weapon->SetLockTarget(&target, -1);
    d->Update(kDroidTurn);
    const float distance = Length(target.GetMatrix().GetTranslation() - d->GetEyePoint());
    EXPECT_NEAR(Length(d->GetAimPoint() - d->GetEyePoint()), distance, 1e-3f) << alive;
  }
  weapon->SetLockTarget(nullptr, -1);
  d->Update(kDroidTurn);
  EXPECT_NEAR(Length(d->GetAimPoint() - d->GetEyePoint()), 512.0f, 1e-2f);
  droids.clear();
  type->mWeapons.weaponClass[0] = nullptr;
  type->mWeapons.numWeapons = 0;
}

// The droid's record: team 5 and perceived team 6 arrive whole in their 3 bits, the copy's task
// follows the active flag both ways, and the reader consumed exactly the writer's bits; a record
// cut anywhere is refused without reading past the data.
TEST_F(VehicleDroid, NetRecordFollowsTheActiveFlag) {
  EntityDroid* host = Place({4.0f, 0.0f, 2.0f});
  EntityDroid* copy = Place({0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(host && copy);
  host->SetTeam(5);
  host->SetPerceivedTeam(6);
  int bits = 0;
  const auto roundTrip = [&] { return net_record_image::Read(net_record_image::Write(*host, &bits), *copy); };
  host->ActivatePhysics();
  copy->DeactivatePhysics();
  ASSERT_TRUE(roundTrip());
  EXPECT_TRUE(copy->IsThreadActive());
  EXPECT_EQ(copy->GetTeam(), 5);
  EXPECT_EQ(copy->GetPerceivedTeam(), 6);
  EXPECT_NEAR(copy->GetMatrix().GetTranslation().x, host->GetMatrix().GetTranslation().x, 0.01f);
  const std::vector<uint8_t> active = net_record_image::Write(*host, &bits);
  EXPECT_TRUE(net_record_image::EveryCutRefused(active, bits, [&] { return copy; }));
  host->DeactivatePhysics();
  ASSERT_TRUE(roundTrip());
  EXPECT_FALSE(copy->IsThreadActive());
}

// A copy the client made for a player (his create record named him) whose record names no
// pilot, as the host's remote droid has once its player let it go: the copy has no player
// either, and reads none of the player's fields the record leaves out.
TEST_F(VehicleDroid, ACopyMadeForAPlayerHasNoneWhenItsRecordNamesNoPilot) {
  type->mControllableClass.pilotType = ControllableClass::kPilotRemote;
  EntityDroid* host = Place({4.0f, 0.0f, 2.0f});
  EntityDroid* copy = Place({0.0f, 0.0f, 0.0f}, gMatrixIdentity, 3);
  ASSERT_TRUE(host && copy);
  ASSERT_EQ(copy->GetPlayerIndex(), 3);
  EXPECT_TRUE(net_record_image::Read(net_record_image::Write(*host), *copy));
  EXPECT_EQ(copy->GetPlayerIndex(), -1);
}
