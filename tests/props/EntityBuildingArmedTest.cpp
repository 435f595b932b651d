// Armed buildings: turret sections and their definitions (shared, addressed twice, copied by a
// derived class), turrets switched with the building's life, regeneration and respawn by the
// building's own task, the index guard, and the dynamic kind's pool.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "entity/MountedTurret.h"
#include "entity/MountedTurretClass.h"
#include "entity/SeatPilots.h"
#include "entity/GameHooks.h"
#include "entity/GameObjectClass.h"
#include "props/EntityBuildingArmed.h"
#include "render/SKRenderer.h"
#include "render/VuvLight.h"
#include "render/VuvModel.h"
#include "render/VuvPose.h"
#include "render/VuvShadowProxy.h"
#include "weapon/OrdnanceBullet.h"
#include "weapon/WeaponCatapult.h"
#include "rules/Character.h"
#include "support/TestGameObject.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "view/FirstPerson.h"
#include "view/Tracker.h"
#include "BuildingWorld.h"
#include "support/LogCapture.h"
#include "net/transport/NetFieldIo.h"
#include "support/NetRecordImage.h"

namespace {

using prop_test::Keys;
using BuildingArmedA = EntityBuildingArmedClass;
using BuildingArmedT = MountedTurretClass;
using B = EntityBuildingClass;
using G = GameObjectClass;

class ArmedBuildingTest : public prop_test::BuildingWorld {
 protected:
  void SetUp() override {
    BuildingWorld::SetUp();
    mArmedRoot = new EntityBuildingArmedClass(VekHash("armedbuilding").Get());
    mDynamicRoot = new EntityBuildingArmedDynamicClass(VekHash("armedbuildingdynamic").Get());
  }
  static EntityBuildingArmedClass* ArmedClass(const std::string& base, const std::string& type,
                                              const Keys& keys) {
    return static_cast<EntityBuildingArmedClass*>(Derive(base, type, keys));
  }
  static uint32_t SoundOf(const MountedTurretClass* t) { return t->activateSound.GetID(); }
  static bool TurretOn(const EntityBuildingArmed* b, int i) {
    return b->GetTurret(i)->IsThreadActive();
  }
  // Turns as the host runs them.
  static void Turns(int n, float dt) {
    for (int i = 0; i < n; ++i) Thread::UpdateAll(dt, false, false);
  }

  EntityBuildingArmedClass* mArmedRoot = nullptr;
  EntityBuildingArmedDynamicClass* mDynamicRoot = nullptr;
};

// Sections 0 and 3 give turrets at indices 0 and 1; both names of section 0 address one
// definition; turret keys before a section go to the building; a derived class's turret keys
// change a copy, not its base's definition.
TEST_F(ArmedBuildingTest, TurretSectionsAndTheirDefinitions) {
  EntityBuildingArmedClass* gun = ArmedClass(
      "armedbuilding", "gun",
      {{B::kGeometry, "x"},
       {BuildingArmedT::kTurretActivateSound, "early"},  // no section yet: the building's (unknown) key
       {BuildingArmedA::kTurretSection, "turret"},
       {BuildingArmedT::kTurretActivateSound, "zero"},
       {BuildingArmedA::kTurretSection, "turret4"},
       {BuildingArmedT::kTurretActivateSound, "three"},
       {BuildingArmedA::kTurretSection, "turret1"},
       {BuildingArmedT::kTurretActivateSound, "zero2"},
       {BuildingArmedA::kTurretSection, "nosuchturret"},
       {BuildingArmedT::kTurretActivateSound, "late"}});
  ASSERT_NE(gun, nullptr);
  EXPECT_EQ(gun->respawnTime, 120.0f);
  ASSERT_NE(gun->GetTurretClass(0), nullptr);
  ASSERT_NE(gun->GetTurretClass(3), nullptr);
  for (int i : {1, 2, 4, 5, 6, 7}) EXPECT_EQ(gun->GetTurretClass(i), nullptr);
  EXPECT_EQ(SoundOf(gun->GetTurretClass(0)), VekHash("zero2").Get());
  EXPECT_EQ(SoundOf(gun->GetTurretClass(3)), VekHash("three").Get());

  auto* b = static_cast<EntityBuildingArmed*>(PlaceBuilding(gun, VekVector3{0, 0, 0}));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetTurretCount(), 2);
  EXPECT_NE(b->GetTurretPtr(0), nullptr);
  EXPECT_NE(b->GetTurretPtr(1), nullptr);
  for (int i : {-1, 2, 8, 100}) EXPECT_EQ(b->GetTurretPtr(i), nullptr) << i;
  EXPECT_EQ(b->GetGameObjectType(), 3);
  EXPECT_EQ(b->GetEntityType(), 14);

  MountedTurretClass* baseZero = gun->GetTurretClass(0);
  MountedTurretClass* baseThree = gun->GetTurretClass(3);
  EntityBuildingArmedClass* gun2 = ArmedClass(
      "gun", "gun2", {{BuildingArmedA::kTurretSection, "turret1"}, {BuildingArmedT::kTurretActivateSound, "mine"}});
  EntityBuildingArmedClass* gun3 = ArmedClass("gun", "gun3", {});
  ASSERT_TRUE(gun2 && gun3);
  EXPECT_EQ(SoundOf(baseZero), VekHash("zero2").Get());  // the base's stays as it was
  EXPECT_NE(gun2->GetTurretClass(0), baseZero);
  EXPECT_EQ(SoundOf(gun2->GetTurretClass(0)), VekHash("mine").Get());
  EXPECT_EQ(gun2->GetTurretClass(3), baseThree);  // untouched sections stay shared
  EXPECT_EQ(gun3->GetTurretClass(0), baseZero);
}

// Placed unbuilt, the building's task runs and its turrets are off until it respawns; Kill on
// it still kills and switches off the turrets.
TEST_F(ArmedBuildingTest, UnbuiltBuildingsKeepTheirTurretsOff) {
  EntityBuildingArmedClass* c = ArmedClass(
      "armedbuilding", "site",
      {{B::kGeometry, "x"}, {B::kUnbuiltGeometry, "shell"}, {BuildingArmedA::kTurretSection, "turret"},
       {G::kMaxHealth, "100"}});
  auto* b = static_cast<EntityBuildingArmed*>(PlaceBuilding(c, VekVector3{0, 0, 0}));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetBuildingState(), EntityBuilding::kUnbuilt);
  EXPECT_TRUE(b->IsThreadActive());
  EXPECT_FALSE(TurretOn(b, 0));
  b->SetCurHealth(100.0f, true, nullptr);
  EXPECT_EQ(b->GetBuildingState(), EntityBuilding::kAlive);
  EXPECT_TRUE(TurretOn(b, 0));
  {
    LogCapture log;
    b->Respawn();  // standing: nothing to switch on again
    EXPECT_EQ(log.Count(), 0u);
  }
  EXPECT_TRUE(TurretOn(b, 0));

  EntityBuildingArmed* other = static_cast<EntityBuildingArmed*>(PlaceBuilding(c, VekVector3{5, 0, 0}));
  other->GetTurret(0)->ActivatePhysics();
  other->Kill();
  EXPECT_EQ(other->GetBuildingState(), EntityBuilding::kUnbuilt);
  EXPECT_FALSE(TurretOn(other, 0));
}

// Killed, an armed building regenerates at maximum health / 120 and respawns with its turrets
// on after 120 s of its own turns.
TEST_F(ArmedBuildingTest, KilledBuildingsComeBackAfterTheirRespawnTime) {
  EntityBuildingArmedClass* c = ArmedClass(
      "armedbuilding", "tower",
      {{B::kGeometry, "x"}, {B::kDestroyedGeometry, "dead"}, {BuildingArmedA::kTurretSection, "turret"},
       {G::kMaxHealth, "600"}});
  auto* b = static_cast<EntityBuildingArmed*>(PlaceBuilding(c, VekVector3{0, 0, 0}));
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(TurretOn(b, 0));
  b->SetCurHealth(0.0f, true, nullptr);
  EXPECT_EQ(b->GetBuildingState(), EntityBuilding::kDestroyed);
  EXPECT_FALSE(TurretOn(b, 0));
  EXPECT_FLOAT_EQ(b->GetAddHealth(), 5.0f);
  Turns(239, 0.5f);
  EXPECT_EQ(b->GetBuildingState(), EntityBuilding::kDestroyed);
  EXPECT_FLOAT_EQ(b->GetCurHealth(), 597.5f);
  Turns(1, 0.5f);
  EXPECT_EQ(b->GetBuildingState(), EntityBuilding::kAlive);
  EXPECT_TRUE(TurretOn(b, 0));
  EXPECT_EQ(b->GetAddHealth(), 0.0f);  // the class's own regeneration again
}

// Init stretches the scene sphere of a building whose model casts a stencil shadow over the
// shadow, away from the sun (with the sun 0.8 below the horizontal: r / 1.6 along the sunlight,
// radius r / 1.6 + r, no fitted box), and leaves the sphere of one without as it was. An armed
// building casts its shadow itself: Init switches its shadow proxy off.
TEST_F(ArmedBuildingTest, InitStretchesTheSceneOverTheShadowAndDropsTheProxy) {
  const VekVector3 sun = VuvLight::_vSunlightDir;
  VuvLight::_vSunlightDir = VekVector3{0.6f, -0.8f, 0.0f};
  struct Case {
    const char* geometry;
    bool stretched;
  };
  for (const Case& c : {Case{"x", false}, Case{"shadow", true}}) {
    SCOPED_TRACE(c.geometry);
    EntityBuildingArmedClass* gun =
        ArmedClass("armedbuilding", std::string("gun_") + c.geometry, {{B::kGeometry, c.geometry}});
    auto* b = static_cast<EntityBuildingArmed*>(PlaceBuilding(gun, VekVector3{4, 0, 0}));
    ASSERT_NE(b, nullptr);
    const VuvShadowProxy* proxy = b->GetShadowProxy();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->IsSceneActive(), c.stretched);  // it casts the shadow of a model that has one
    const VekVector3 centre = b->GetRenderPos();
    const float r = b->GetRenderRadius();
    b->Init();
    const float d = c.stretched ? r / 1.6f : 0.0f;
    EXPECT_NEAR(Length(b->GetRenderPos() - (centre + VuvLight::_vSunlightDir * d)), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(b->GetRenderRadius(), r + d);
    if (c.stretched) {
      EXPECT_EQ(b->GetRenderFlags() & VuvSceneObject::SCENEOBJECT_ORIENTEDBOX, 0u);
    }
    EXPECT_FALSE(proxy->IsSceneActive());
  }
  VuvLight::_vSunlightDir = sun;
}

// The dynamic kind comes from its pool and is refused once every block is in use.
TEST_F(ArmedBuildingTest, DynamicKindIsRefusedWhenItsPoolIsFull) {
  EntityBuildingArmedClass* c = ArmedClass("armedbuildingdynamic", "mobile", {{B::kGeometry, "x"}});
  ASSERT_NE(c, nullptr);
  MemoryPool& pool = EntityBuildingArmedDynamicClass::GetPool();
  EXPECT_STREQ(pool.GetName(), "EntityBuildingArmedDynamic");
  EXPECT_EQ(Place(c, gMatrixIdentity), nullptr);  // no blocks
  pool.Reset();
  ASSERT_TRUE(pool.SetCount(1));
  Entity* first = Place(c, gMatrixIdentity);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsRtti(EntityBuildingArmedDynamic::rttiHashEntityBuildingArmedDynamic));
  EXPECT_EQ(pool.GetInUse(), 1u);
  EXPECT_EQ(Place(c, gMatrixIdentity), nullptr);
  mPlaced.pop_back();
  static_cast<EntityBuilding*>(first)->RemoveFromCollisionManager();
  delete first;
  EXPECT_EQ(pool.GetInUse(), 0u);
  MemoryPool::DestroyAll();
}

// While a local player sits in one of its turrets seen in first person, the building is not
// drawn in that player's view; other views, and the third-person view, draw it.
TEST_F(ArmedBuildingTest, ALocalGunnerInFirstPersonHidesTheBuildingInHisView) {
  static int sDraws = 0;
  sDraws = 0;
  VuvModel::sRenderObserver = [](const VuvModel&, const VekMatrix&, VuvColor, uint32_t) {
    ++sDraws;
  };
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  CameraHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  Tracker::Cleanup();
  FirstPerson::PreInit();
  CameraManager::Create(2);
  EntityBuildingArmedClass* c =
      ArmedClass("armedbuilding", "gun", {{B::kGeometry, "x"}, {BuildingArmedA::kTurretSection, "turret"}});
  auto* b = static_cast<EntityBuildingArmed*>(PlaceBuilding(c, VekVector3{0, 0, 0}));
  ASSERT_NE(b, nullptr);
  Character player;
  player.SetPlayerIndex(0);
  TestGameObject gunner;
  TestPosition& seat = gunner.AddDriver(0);
  seat.SetCharacter(&player);
  MountedTurret* turret = b->GetTurret(0);
  turret->SetPilot(&seat);
  ASSERT_EQ(b->GetTrackable(), turret);
  ASSERT_EQ(turret->GetPlayerIndex(), 0);
  auto draws = [&](unsigned viewport) {
    SKRenderer::SetCurrentViewport(viewport);
    sDraws = 0;
    b->Render(0, 1.0f, 0);
    return sDraws;
  };
  EXPECT_EQ(draws(0), 1);  // nobody follows the turret yet
  turret->Track(0);
  Tracker::SetFirstPersonView(0, true);
  EXPECT_EQ(draws(0), 0);  // the gunner's own first-person view
  EXPECT_EQ(draws(1), 1);  // another view
  Tracker::SetFirstPersonView(0, false);
  EXPECT_EQ(draws(0), 1);  // third person

  turret->SetPilot(nullptr);
  Tracker::Cleanup();
  FirstPerson::PreInit();
  CameraManager::Instance().SetNumCameras(0);
  CameraManager::Create(0);
  SKRenderer::SetCurrentViewport(0);
  VuvModel::sRenderObserver = nullptr;
  GameHooks::Reset();
  CameraHooks::Reset();
}

// A catapult on a building swings the building's own arm: the frame's pose draws the arm as it
// has swung, another building of the model keeps its arm at rest, and the model's bind pose is
// left as it was. The building draws the payload in the loaded arm with itself.
TEST_F(ArmedBuildingTest, ACatapultsArmSwingsInItsOwnBuildingsDrawnPose) {
  const uint32_t arm = VekTEMPHash("b1");
  auto* stone = new OrdnanceBulletClass(VekHash("stone").Get());
  stone->SetProperty(0x32741C32, "40");  // Velocity
  auto* sling = new WeaponCatapultClass(VekHash("sling").Get());
  sling->SetProperty(0x90491ed6, "b1");  // ArmBoneName
  sling->ordnance = stone;
  VuvModel payload(prop_test::ModelInfo(0.2f, false));
  sling->payloadModel = &payload;
  EntityBuildingArmedClass* c = ArmedClass(
      "armedbuilding", "slinger",
      {{B::kGeometry, "rig"}, {BuildingArmedA::kTurretSection, "turret"}, {BuildingArmedT::kWeaponName, "sling"}});
  auto* thrower = static_cast<EntityBuildingArmed*>(PlaceBuilding(c, VekVector3{0, 0, 0}));
  auto* idle = static_cast<EntityBuildingArmed*>(PlaceBuilding(c, VekVector3{20, 0, 0}));
  ASSERT_TRUE(thrower && idle);
  auto* catapult = static_cast<WeaponCatapult*>(thrower->GetTurretPtr(0)->GetWeaponPtr(0));
  ASSERT_NE(catapult, nullptr);
  ASSERT_TRUE(catapult->IsRtti(WeaponCatapult::rttiHashWeaponCatapult));
  // The drawn pose's arm and the payload draws of one frame of a building.
  static VekMatrix sDrawnArm;
  static const VuvModel* sPayload = nullptr;
  static int sPayloadDraws = 0;
  sPayload = &payload;
  VuvModel::sPoseObserver = [](const VuvModel& model, const VuvPose* pose) {
    const VekMatrix* m = pose != nullptr ? pose->FindJointMatrix(VekTEMPHash("b1")) : nullptr;
    if (&model != sPayload && m != nullptr) sDrawnArm = *m;
  };
  VuvModel::sRenderObserver = [](const VuvModel& model, const VekMatrix&, VuvColor, uint32_t) {
    sPayloadDraws += &model == sPayload ? 1 : 0;
  };
  // One frame of a building: the arm it drew, which is its own arm as it has swung.
  const auto drawnArm = [&](EntityBuildingArmed* b) {
    sDrawnArm.Reset();
    sPayloadDraws = 0;
    b->Render(0, 1.0f, 0);
    const VekMatrix* own = b->GetPose().FindJointMatrix(arm);
    EXPECT_NE(own, nullptr);
    if (own != nullptr) {
      EXPECT_EQ(VekVector3(sDrawnArm.GetYAxis()), VekVector3(own->GetYAxis()));
    }
    return VekVector3(sDrawnArm.GetYAxis());
  };
  const VekVector3 rest = drawnArm(thrower);
  EXPECT_EQ(sPayloadDraws, 1);
  EXPECT_NE(rest, VekVector3(0, 1, 0));  // the rest angle turned it
  // A throw: the arm swings up to the release angle and the payload is gone.
  thrower->GetTurretPtr(0)->GetButton(0).counter = 1;
  for (int turn = 0; turn < 40 && catapult->IsLoaded(); ++turn) {
    catapult->Update(0.01f);
    thrower->GetTurretPtr(0)->GetButton(0).counter = -1;
  }
  ASSERT_FALSE(catapult->IsLoaded());
  const VekVector3 thrown = drawnArm(thrower);
  EXPECT_GT(Length(thrown - rest), 0.5f);
  EXPECT_EQ(sPayloadDraws, 0);
  EXPECT_EQ(drawnArm(idle), rest);  // the other building's arm stays at rest
  EXPECT_EQ(sPayloadDraws, 1);
  // The model's own bone stands as it was built.
  VuvPose bind;
  VuvModel::Find(VekHash("rigmodel").Get())->SetupPose(bind);
  ASSERT_NE(bind.FindJointMatrix(arm), nullptr);
  EXPECT_EQ(VekVector3(bind.FindJointMatrix(arm)->GetYAxis()), VekVector3(0, 1, 0));
  VuvModel::sPoseObserver = nullptr;
  VuvModel::sRenderObserver = nullptr;
}

// The record's sizes: an unbuilt (state 2) building sends its state, health and alive flag (14
// bits) whatever it carries; in another state the shield block follows only for a class with a
// shield, then the seats and turrets. The reader follows the host's state: 2 and 1 kill an
// intact copy, 0 respawns a destroyed one, 3 makes no transition; health arrives within one
// step, and a record cut anywhere is refused.
TEST_F(ArmedBuildingTest, NetRecordSizesAndStateTransitions) {
  EntityBuildingArmedClass* shielded = ArmedClass(
      "armedbuilding", "net_gun_shield",
      {{B::kGeometry, "x"}, {B::kDestroyedGeometry, "dead"}, {G::kMaxHealth, "600"},
       {G::kMaxShield, "200"}, {BuildingArmedA::kTurretSection, "turret"}});
  EntityBuildingArmedClass* plain = ArmedClass(
      "armedbuilding", "net_gun_plain",
      {{B::kGeometry, "x"}, {B::kDestroyedGeometry, "dead"}, {G::kMaxHealth, "600"},
       {BuildingArmedA::kTurretSection, "turret"}});
  ASSERT_TRUE(shielded && plain);
  auto place = [&](EntityBuildingArmedClass* c) {
    return static_cast<EntityBuildingArmed*>(PlaceBuilding(c, VekVector3{7, 0, -3}));
  };
  // What the seats and the turret add: the same fields written alone.
  EntityBuildingArmed* probe = place(plain);
  ASSERT_NE(probe, nullptr);
  NetPktGroup alone;
  alone.BeginWrite();
  NetFieldIo io(alone, false);
  SeatPilots::Fields(io, *probe);
  probe->GetTurret(0)->NetFields(io);
  const int tail = alone.GetBitCount();
  ASSERT_GT(tail, 0);

  struct Case {
    const char* name;
    bool shield;
    int hostState;
    int copyState;
    int bits;
    int copyAfter;
  };
  const Case cases[] = {
      {"unbuilt, shield", true, 2, 0, 14, -1},
      {"unbuilt, no shield", false, 2, 0, 14, -1},
      {"intact, shield", true, 0, 0, 14 + 12 + tail, 0},
      {"intact, no shield", false, 0, 0, 14 + tail, 0},
      {"destroyed", true, 1, 0, 14 + 12 + tail, 1},
      {"respawned", false, 0, 1, 14 + tail, 0},
      {"dying: no transition", false, 3, 0, 14 + tail, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntityBuildingArmed* host = place(c.shield ? shielded : plain);
    EntityBuildingArmed* copy = place(c.shield ? shielded : plain);
    ASSERT_TRUE(host && copy);
    host->SetCurHealth(300.0f, false, nullptr);
    host->SetBuildingState(c.hostState);
    if (c.copyState == 1) copy->Kill();
    ASSERT_EQ(copy->GetBuildingState(), c.copyState);
    int bits = 0;
    const std::vector<uint8_t> bytes = net_record_image::Write(*host, &bits);
    EXPECT_EQ(bits, c.bits);
    ASSERT_TRUE(net_record_image::Read(bytes, *copy));
    if (c.copyAfter < 0) {
      EXPECT_NE(copy->GetBuildingState(), EntityBuilding::kAlive);  // killed
    } else {
      EXPECT_EQ(copy->GetBuildingState(), c.copyAfter);
    }
    EXPECT_EQ(TurretOn(copy, 0), copy->GetBuildingState() == EntityBuilding::kAlive);
    if (c.copyAfter != 0 || c.copyState != 1) {
      EXPECT_NEAR(copy->GetCurHealth(), 300.0f, 600.0f / 2047.0f);
    }
    EXPECT_TRUE(net_record_image::EveryCutRefused(bytes, bits, [&] { return place(c.shield ? shielded : plain); }));
  }
}

// The dynamic kind sends its matrix first; its reader moves the building there.
TEST_F(ArmedBuildingTest, TheDynamicKindsRecordCarriesItsMatrix) {
  EntityBuildingArmedClass* c =
      ArmedClass("armedbuildingdynamic", "net_mobile", {{B::kGeometry, "x"}, {G::kMaxHealth, "100"}});
  MemoryPool& pool = EntityBuildingArmedDynamicClass::GetPool();
  pool.Reset();
  ASSERT_TRUE(pool.SetCount(2));
  VekMatrix at;
  at.Reset();
  at.SetTranslation({120.5f, 4.0f, -33.25f});
  auto* host = static_cast<EntityBuilding*>(Place(c, at));
  auto* copy = static_cast<EntityBuilding*>(Place(c, gMatrixIdentity));
  ASSERT_TRUE(host && copy);
  int bits = 0;
  const std::vector<uint8_t> bytes = net_record_image::Write(*host, &bits);
  EXPECT_EQ(bits, 162 + 14);
  ASSERT_TRUE(net_record_image::Read(bytes, *copy));
  const float step = 20480.0f / float((1u << 21) - 1);
  EXPECT_NEAR(copy->GetMatrix().GetTranslation().x, 120.5f, step);
  EXPECT_NEAR(copy->GetMatrix().GetTranslation().z, -33.25f, step);
  for (Entity* e : {static_cast<Entity*>(host), static_cast<Entity*>(copy)}) {
    static_cast<EntityBuilding*>(e)->RemoveFromCollisionManager();
    delete e;
  }
  mPlaced.clear();
  MemoryPool::DestroyAll();
}

}  // namespace
