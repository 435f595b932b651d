// The soldier's weapons: built from its class's slots, one aimer driven from the soldier's fire
// point, the weapon in use per channel, and shots fired by held fire buttons, on a floor.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/collision/CollisionWorldFixture.h"
#include "core/MemoryPool.h"
#include "core/VekHash.h"
#include "effects/MotionBlurEffect.h"
#include "entity/EntityDesc.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameHooks.h"
#include "entity/AnimationClock.h"
#include "entity/ControllableClass.h"
#include "entity/GameHooks.h"
#include "render/SKRenderer.h"
#include "rules/Character.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "view/ChaseCamera.h"
#include "render/VuvCamera.h"
#include "view/FirstPerson.h"
#include "view/FirstPersonRenderable.h"
#include "support/LogCapture.h"
#include "view/Tracker.h"
#include "entity/SoldierAnimatorClass.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "weapon/Aimer.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/WeaponCannon.h"
#include "weapon/WeaponClass.h"
#include "weapon/WeaponDesc.h"
#include "weapon/WeaponMelee.h"
#include "weapon/PowerupUtility.h"
#include "support/RecordingEffect.h"
#include "SoldierRigFixture.h"
#include "SoldierFoleyFixture.h"
#include "support/WaterFile.h"
#include "tests/sound/SoundFixture.h"

namespace {

constexpr float kSoldierWeaponsTurn = 0.05f;
// Soldier class keys: the weapons of slots 0 and 1, their clips and slot 1's channel.
constexpr uint32_t kWeaponSlot0 = 0x2CE1A1D1, kWeaponSlot1 = 0x29E19D18,
                   kWeaponSlot2 = 0x2AE19EAB, kWeaponSlot3 = 0x2FE1A68A;
constexpr uint32_t kAmmoSlot0 = 0x9E84BC86, kAmmoSlot1 = 0x9D84BAF3;
constexpr uint32_t kChannelSlot1 = 0x2BFC41EE;
// Cannon keys.
constexpr uint32_t kShotDelay = 0xD9356908, kRoundsPerClip = 0x7BFF9EC9;
// Weapon zoom keys.
constexpr uint32_t kZoomMin = 0x1881B1A6, kZoomMax = 0x2A96E8B4, kZoomRate = 0x9573FB20;

// Ordnance that records the shots asked of it and builds nothing.
class ShotRecorder : public OrdnanceClass {
 public:
  explicit ShotRecorder(const char* name)
      : OrdnanceClass("OrdnanceBulletClass", VekHash(name).Get()) {}
  Ordnance* Build(const OrdnanceDesc& desc) override {
    shots.push_back(desc);
    return nullptr;
  }
  std::vector<OrdnanceDesc> shots;
};

// A weapon kind that counts how often it was readied.
class ReadiedWeapon : public Weapon {
 public:
  ReadiedWeapon(WeaponClass* definition, const WeaponDesc& desc) : Weapon(definition, desc) {}
  void Init() override { ++inits; }
  int inits = 0;
};
class ReadiedWeaponClass : public WeaponClass {
 public:
  explicit ReadiedWeaponClass(const char* name) : WeaponClass("WeaponClass", VekHash(name).Get()) {}
  Weapon* Build(const WeaponDesc& desc) override { return new ReadiedWeapon(this, desc); }
};

class SoldierWeapons : public collision_world_test::CollisionWorld {
 protected:
  void SetUp() override {
    Thread::Reset();
    CollisionWorld::SetUp();
    EntityClass::UnlinkAll();
    WeaponClass::UnlinkAll();
    OrdnanceClass::UnlinkAll();
    EntitySoldierClass::ResetReadingState();
    Make(kCollisionStatic, collision_world_test::Box(20.0f, 0.5f, 20.0f), VekVector3{0, -0.5f, 0},
         30.0f)
        ->AddStaticToCollisionManager();
    cannon = std::make_unique<WeaponCannonClass>(VekHash("cannon").Get());
    rifle.reset(static_cast<WeaponCannonClass*>(cannon->Derive(VekHash("test_rifle").Get())));
    pistol.reset(static_cast<WeaponCannonClass*>(cannon->Derive(VekHash("test_pistol").Get())));
    for (WeaponCannonClass* w : {rifle.get(), pistol.get()}) {
      w->SetProperty(kShotDelay, "0.2");
      w->SetProperty(kRoundsPerClip, "10");
    }
    rifle->ordnance = &rifleShots;
    pistol->ordnance = &pistolShots;

    root = std::make_unique<EntitySoldierClass>(VekHash("soldier").Get());
    type.reset(static_cast<EntitySoldierClass*>(root->Derive(VekHash("trooper").Get())));
    type->SetProperty(GameObjectClass::kMaxHealth, "100");
    type->SetProperty(kWeaponSlot0, "test_rifle");
    type->SetProperty(kAmmoSlot0, "3");
    type->SetProperty(kWeaponSlot1, "test_pistol");
    type->SetProperty(kAmmoSlot1, "2");
    type->SetProperty(kChannelSlot1, "1");
    type->SetProperty(kWeaponSlot3, "no_such_weapon");  // a slot without a definition
    type->PostReadSetup();
  }
  void TearDown() override {
    soldiers.clear();
    type.reset();
    root.reset();
    pistol.reset();
    rifle.reset();
    cannon.reset();
    EntityClass::UnlinkAll();
    WeaponClass::UnlinkAll();
    OrdnanceClass::UnlinkAll();
    SoldierAnimatorClass::Destroy();
    CollisionWorld::TearDown();
    Thread::Reset();
  }

  struct Deleter {
    void operator()(EntitySoldier* s) const { delete s; }
  };
  EntitySoldier* Place(const VekVector3& at) {
    EntityDesc desc;
    desc.matrix.SetTranslation(at);
    desc.playerIndex = -1;
    auto* s = static_cast<EntitySoldier*>(type->Build(desc));
    if (s) soldiers.emplace_back(s);
    return s;
  }
  // A player's soldier (no controller: the test writes the controls).
  EntitySoldier* PlacePlayer() {
    EntityDesc desc;
    desc.playerIndex = 0;
    auto* s = static_cast<EntitySoldier*>(type->Build(desc));
    if (s) soldiers.emplace_back(s);
    if (s) s->ReleaseController();
    return s;
  }
  // One turn with the button pressed on it (released before, so that it counts as a press).
  static void Press(EntitySoldier* s, int button) {
    s->GetButton(button).Update(false);
    s->GetButton(button).Update(true);
    Thread::UpdateAll(kSoldierWeaponsTurn, false, false);
    s->GetButton(button).Update(false);
  }
  // Turns with the fire buttons held as given (the unit's AI task is off: the test drives).
  void Turns(EntitySoldier* s, int n, bool primary, bool secondary) {
    for (int i = 0; i < n; ++i) {
      s->GetButton(0).Update(primary);
      s->GetButton(1).Update(secondary);
      Thread::UpdateAll(kSoldierWeaponsTurn, false, false);
    }
  }

  ShotRecorder rifleShots{"rifle_shot"};
  ShotRecorder pistolShots{"pistol_shot"};
  std::unique_ptr<WeaponCannonClass> cannon, rifle, pistol;
  std::unique_ptr<EntitySoldierClass> root, type;
  std::vector<std::unique_ptr<EntitySoldier, Deleter>> soldiers;
};

TEST_F(SoldierWeapons, BuildsOneWeaponPerSlotAndTakesEachChannelsFirst) {
  EntitySoldier* s = Place(VekVector3{0, 0, 0});
  ASSERT_NE(s, nullptr);
  s->ReleaseController();
  EXPECT_EQ(s->GetWeaponCount(), 4);
  ASSERT_NE(s->GetWeaponPtr(0), nullptr);
  ASSERT_NE(s->GetWeaponPtr(1), nullptr);
  EXPECT_EQ(s->GetWeaponPtr(2), nullptr);
  EXPECT_EQ(s->GetWeaponPtr(3), nullptr);  // the definition is unknown
  EXPECT_EQ(s->GetWeaponPtr(-1), nullptr);
  EXPECT_EQ(s->GetWeaponPtr(8), nullptr);
  EXPECT_EQ(s->GetWeaponPtr(0)->GetClass(), rifle.get());
  EXPECT_EQ(s->GetWeaponPtr(1)->GetClass(), pistol.get());
  EXPECT_EQ(s->GetWeaponIndex(0), 0);
  EXPECT_EQ(s->GetWeaponIndex(1), 1);
  EXPECT_EQ(s->GetActiveWeaponChannel(), 0);
  EXPECT_EQ(s->GetCurWpn(), s->GetWeaponPtr(0));
  // Each channel's weapon is selected with the soldier's tasks, the aimer holds the first.
  EXPECT_TRUE(s->GetWeaponPtr(0)->IsSelected());
  EXPECT_TRUE(s->GetWeaponPtr(1)->IsSelected());
  ASSERT_NE(s->GetAimer(0), nullptr);
  EXPECT_EQ(s->GetAimer(0)->GetWeapon(), s->GetWeaponPtr(0));
  // Three clips of ten rounds: the loaded one and two in reserve.
  EXPECT_EQ(s->GetWeaponPtr(0)->GetTotalNumBullets(), 30);

  s->DeactivatePhysics();
  EXPECT_FALSE(s->GetWeaponPtr(0)->IsSelected());
  s->ActivatePhysics();
  EXPECT_TRUE(s->GetWeaponPtr(0)->IsSelected());

  // The weapons and the aimer go back to their pools with the soldier.
  EXPECT_EQ(Weapon::sMemoryPool.GetInUse(), 2);
  soldiers.clear();
  EXPECT_EQ(Weapon::sMemoryPool.GetInUse(), 0);
  EXPECT_EQ(Aimer::sMemoryPool.GetInUse(), 0);
}

// Built, a soldier is readied as the spawning code and the world loader ready every entity: each
// weapon he carries is readied once with him, in whatever slot.
TEST_F(SoldierWeapons, ReadyingTheSoldierReadiesEachWeaponHeCarries) {
  ReadiedWeaponClass readied("readied");
  type->SetProperty(kWeaponSlot2, "readied");
  EntitySoldier* s = Place(VekVector3{0, 0, 0});
  ASSERT_NE(s, nullptr);
  auto* weapon = static_cast<ReadiedWeapon*>(s->GetWeaponPtr(2));
  ASSERT_NE(weapon, nullptr);
  ASSERT_EQ(weapon->GetClass(), &readied);
  EXPECT_EQ(weapon->inits, 0);
  s->Init();
  EXPECT_EQ(weapon->inits, 1);
  soldiers.clear();
}

// Aimer keys in a soldier type's data write the aimer settings that the root made (its fire
// point 2 m up) and every type shares; a soldier's aimer is built on them: here two barrels.
TEST_F(SoldierWeapons, AimerKeysInASoldierTypesDataReachHisAimer) {
  constexpr uint32_t kBarrelLength = 0xEF095EA9, kNextBarrel = 0xE98F377C;
  AimerClass* shared = root->GetAimerClass();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(type->GetAimerClass(), shared);
  EXPECT_EQ(shared->offset, (VekVector3{0.0f, 2.0f, 0.0f}));
  type->SetProperty(kBarrelLength, "0.5");
  type->SetProperty(kNextBarrel, "");
  type->SetProperty(kBarrelLength, "0.5");
  EXPECT_EQ(shared->numBarrels, 2);
  EXPECT_FLOAT_EQ(shared->barrels[1].fireOffset.z, 0.5f);
  EntitySoldier* s = PlacePlayer();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->GetAimer(0), nullptr);
  EXPECT_EQ(s->GetAimer(0)->GetClass(), shared);
  EXPECT_EQ(s->GetAimer(0)->GetClass()->numBarrels, 2);
  soldiers.clear();
}

// The spread of the gun in hand follows the holder's posture and movement each turn.
TEST_F(SoldierWeapons, TheSpreadFollowsThePostureAndMovement) {
  rifle->stanceSpread[0][0] = 0.01f;  // standing still
  rifle->stanceSpread[0][1] = 0.03f;  // standing, moving
  EntitySoldier* s = PlacePlayer();
  ASSERT_NE(s, nullptr);
  const auto* gun = static_cast<const WeaponCannon*>(s->GetWeaponPtr(0));
  Turns(s, 2, false, false);
  ASSERT_EQ(s->GetState(), SoldierState::Stand);
  EXPECT_FLOAT_EQ(gun->GetPitchSpread(), 0.01f);
  s->SetAxis(EntitySoldier::kAxisForward, 0.5f);
  Turns(s, 1, false, false);
  EXPECT_FLOAT_EQ(gun->GetPitchSpread(), 0.02f);  // half-way to the moving spread
}

// A bot of an ordinary class aims with the AI's error, one of a special class along its eye.
TEST_F(SoldierWeapons, OnlyBotsOfSpecialClassesAimTrue) {
  for (const bool special : {false, true}) {
    SCOPED_TRACE(special);
    type->SetSpecialUnit(special);
    EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f});
    ASSERT_NE(s, nullptr);
    s->ReleaseController();
    s->SetAimPitch(0.3f);  // looking up, away from where the aimer starts
    Turns(s, 2, false, false);
    const float off = Length(s->aimDirection - s->GetEyeDirection());
    if (special) {
      EXPECT_LT(off, 1e-5f);
    } else {
      EXPECT_GT(off, 0.01f);
    }
    soldiers.clear();
  }
  type->SetSpecialUnit(false);
}

// A soldier is heard as far as half his firing weapon's sound carries, or as far as his
// footsteps carry when those carry farther; an idle weapon adds nothing.
TEST_F(SoldierWeapons, GunfireIsHeardAtHalfTheWeaponsSoundDistance) {
  // The sound engine with one sound, "bang", muted beyond 80.
  OpenSoundEngine sound;
  ChunkWriter out;
  SoundConfigWriter w(out);
  w.BeginConfig();
  w.BeginObject(Snd::Key::kTypeSound);
  w.Word(Snd::Key::kName, VekHash("bang").Get());
  w.Float(Snd::Key::kMode3D, 1.0f);
  w.Float(Snd::Key::kMinDistance, 1.0f);
  w.Float(Snd::Key::kMuteDistance, 80.0f);
  w.Float(Snd::Key::kMaxDistance, 80.0f);
  w.EndObject();
  w.EndConfig();
  WithChunk(out, [](VekFileChunk& c) { Snd::EngineBase::LoadConfiguration(c, nullptr, true, nullptr, 0); });
  rifle->fireSound.SetID("bang");
  rifle->fireLoopSound.SetID("bang");
  ASSERT_FLOAT_EQ(rifle->fireLoopSound.GetMuteDistance(), 80.0f);

  EntitySoldier* s = Place(VekVector3{0, 0, 0});
  ASSERT_NE(s, nullptr);
  s->ReleaseController();
  Turns(s, 5, false, false);
  EXPECT_FLOAT_EQ(s->GetSoundRadius(), 0.0f);  // standing, the weapon idle
  Turns(s, 1, true, false);
  ASSERT_NE(s->GetWeaponInUse()->GetState(), Weapon::kIdle);
  EXPECT_FLOAT_EQ(s->GetSoundRadius(), 40.0f);
  s->SetVelocity(VekVector3{0.0f, 0.0f, 15.0f});  // footsteps: 3 x 15, past the gunfire
  EXPECT_FLOAT_EQ(s->GetSoundRadius(), 45.0f);
  s->SetVelocity(VekVector3{0.0f, 0.0f, 5.0f});
  EXPECT_FLOAT_EQ(s->GetSoundRadius(), 40.0f);

  soldiers.clear();
  rifle->fireSound.SetID("");
  rifle->fireLoopSound.SetID("");
  sound.Close();
}

// A player's soldier that no camera follows aims from the gun straight along its eye, to the
// point 200 m out; followed again, its shot goes to what lies under the crosshair.
TEST_F(SoldierWeapons, APlayerNoCameraFollowsAimsAlongHisEye) {
  Tracker::Cleanup();
  EntitySoldier* s = PlacePlayer();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->GetTracker(), nullptr);
  s->SetAimPitch(0.3f);  // looking up: the crosshair's line hits nothing within 60 m
  Turns(s, 2, false, false);
  EXPECT_GT(Length(s->GetAimer(0)->GetDir() - s->GetEyeDirection()), 1e-4f);
  EXPECT_LT(Length(s->GetAimTarget() - s->GetFirePoint()), 70.0f);

  Tracker::SetTrackable(nullptr, 0);
  ASSERT_EQ(s->GetTracker(), nullptr);
  Turns(s, 1, false, false);
  EXPECT_LT(Length(s->GetAimer(0)->GetDir() - s->GetEyeDirection()), 1e-5f);
  EXPECT_LT(Length(s->aimOrigin - s->GetFirePoint()), 1e-6f);
  EXPECT_LT(Length(s->aimDirection - s->GetEyeDirection()), 1e-5f);
  EXPECT_LT(Length(s->GetAimTarget() - (s->GetFirePoint() + s->GetEyeDirection() * 200.0f)), 1e-3f);
  soldiers.clear();
  Tracker::Cleanup();
}

// Seen from behind, a player's shot flies from his gun to the point of the wall that lies under
// the crosshair: on the chase camera's line along his eye (the camera sits 4.5 m back from the
// track centre 2.3 m over his feet), not on a line from his own eyes. His aim (what the lock-on
// cone and the reticule measure from) is taken on that line too, not at the gun.
TEST_F(SoldierWeapons, AChasedPlayersShotFliesToTheWallUnderTheCrosshair) {
  Tracker::Cleanup();
  Make(kCollisionStatic, collision_world_test::Box(10.0f, 5.0f, 0.5f), VekVector3{0, 0, 15.5f},
       12.0f)
      ->AddStaticToCollisionManager();
  EntitySoldier* s = PlacePlayer();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->GetTracker(), nullptr);
  ASSERT_FALSE(s->IsFirstPersonView());
  s->SetAimPitch(0.1f);
  Turns(s, 2, false, false);
  const VekVector3 look = s->GetEyeDirection();
  const VekVector3 feet = s->GetPosition();
  const VekVector3 camera = feet + VekVector3{0.0f, 2.3f, 0.0f} - look * 4.5f;
  const VekVector3 target = s->GetAimTarget();
  EXPECT_NEAR(target.z, 15.0f, 1e-3f);  // on the wall's face
  EXPECT_LT(Length(CrossProduct(target - camera, look)), 1e-3f);  // under the crosshair
  EXPECT_LT(Length(s->GetAimer(0)->GetDir() - Normalize(target - s->GetFirePoint())), 1e-5f);
  EXPECT_LT(Length(CrossProduct(s->aimOrigin - camera, look)), 1e-3f);
  EXPECT_LT(Length(s->aimDirection - look), 1e-4f);
  EXPECT_GT(Length(s->aimOrigin - s->GetFirePoint()), 0.3f);
  soldiers.clear();
  Tracker::Cleanup();
}

// Zoomed with a weapon that zooms into first person, the eye looks down the gun: the camera
// sits 0.6 m behind the fire point (prone, behind the eye moved sideways to the gun) and the
// shot flies from the gun straight along the eye, 200 m out.
TEST_F(SoldierWeapons, AFirstPersonZoomPutsTheEyeOnTheGun) {
  rifle->SetProperty(kZoomMin, "2");
  rifle->SetProperty(kZoomMax, "4");
  rifle->zoomFirstPerson = true;
  for (const bool prone : {false, true}) {
    SCOPED_TRACE(prone);
    Tracker::Cleanup();
    EntitySoldier* s = PlacePlayer();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->GetTracker(), nullptr);
    s->SetAimPitch(0.2f);
    Turns(s, 2, false, false);
    if (prone) {
      s->Prone();
      Turns(s, 40, false, false);
      ASSERT_EQ(s->GetState(), SoldierState::Prone);
    }
    Press(s, EntitySoldier::kButtonZoom);
    ASSERT_TRUE(s->zoomed);
    Turns(s, 1, false, false);
    ASSERT_TRUE(s->zoomed);
    const VekVector3 look = s->GetEyeDirection();
    const VekVector3 eye =
        prone ? s->GetEyePoint() + s->GetMatrix().GetXAxis() *
                                       EntitySoldierClass::sEyePointRelativeWeaponOffset[2].x
              : s->GetFirePoint();
    VekMatrix camera = gMatrixIdentity;
    s->SetupCameraTrackMatrix(camera, kSoldierWeaponsTurn);
    EXPECT_LT(Length(camera.GetTranslation() - (eye - look * 0.6f)), 1e-4f);
    EXPECT_NEAR(DotProduct(camera.GetZAxis(), look), -1.0f, 1e-4f);
    EXPECT_LT(Length(s->GetAimTarget() - (s->GetFirePoint() + look * 200.0f)), 1e-3f);
    EXPECT_LT(Length(s->aimDirection - look), 1e-5f);
    soldiers.clear();
  }
  rifle->zoomFirstPerson = false;
  Tracker::Cleanup();
}

TEST_F(SoldierWeapons, HeldButtonsFireTheirChannelsWeaponFromTheFirePoint) {
  EntitySoldier* s = Place(VekVector3{0, 0, 0});
  ASSERT_NE(s, nullptr);
  s->ReleaseController();
  Turns(s, 5, false, false);
  EXPECT_TRUE(rifleShots.shots.empty());

  // The primary button: the rifle fires every 0.2 s, from the soldier's gun along its aim,
  // owned by the soldier.
  Turns(s, 10, true, false);
  ASSERT_GE(rifleShots.shots.size(), 2u);
  EXPECT_LE(rifleShots.shots.size(), 3u);
  EXPECT_TRUE(pistolShots.shots.empty());
  const OrdnanceDesc& shot = rifleShots.shots.back();
  EXPECT_EQ(shot.ownerObject, s);
  EXPECT_EQ(shot.ownerClass, type.get());
  EXPECT_EQ(shot.weaponClass, rifle.get());
  EXPECT_NEAR(Length(shot.position - s->GetFirePoint()), 0.0f, 0.05f);
  EXPECT_GT(shot.direction.z, 0.95f);  // the soldier faces +Z
  EXPECT_TRUE(s->HasFired());

  // The secondary button takes channel 1: the aimer takes the pistol, which fires.
  const size_t rifleCount = rifleShots.shots.size();
  Turns(s, 10, false, true);
  EXPECT_EQ(s->GetActiveWeaponChannel(), 1);
  EXPECT_EQ(s->GetCurWeapon(), 1);
  EXPECT_EQ(s->GetAimer(0)->GetWeapon(), s->GetWeaponPtr(1));
  EXPECT_GE(pistolShots.shots.size(), 2u);
  EXPECT_EQ(rifleShots.shots.size(), rifleCount);
  // Released, the primary is in use again.
  Turns(s, 10, false, false);
  EXPECT_EQ(s->GetActiveWeaponChannel(), 0);
  EXPECT_EQ(s->GetAimer(0)->GetWeapon(), s->GetWeaponPtr(0));
}

// Each shot of a cannon with a view kick throws the soldier's aim upwards, and the kick dies
// away once he stops firing; a cannon without one leaves his aim where it was.
TEST_F(SoldierWeapons, AViewKickThrowsTheAimUp) {
  constexpr uint32_t kViewKickStrength = 0x16E4DB4A;
  struct Case {
    const char* strength;
    bool kicks;
  };
  for (const Case& c : {Case{"0", false}, Case{"5", true}}) {
    SCOPED_TRACE(c.strength);
    rifle->SetProperty(kViewKickStrength, c.strength);
    EntitySoldier* s = Place(VekVector3{0, 0, 0});
    ASSERT_NE(s, nullptr);
    s->ReleaseController();
    Turns(s, 2, false, false);
    const float level = s->GetAimPitch();
    Turns(s, 12, true, false);  // three shots
    ASSERT_GE(rifleShots.shots.size(), 3u);
    Turns(s, 40, false, false);
    if (c.kicks) {
      EXPECT_GT(s->GetAimPitch(), level + 0.01f);
    } else {
      EXPECT_FLOAT_EQ(s->GetAimPitch(), level);
    }
    // The eye follows the aim once the kick has died away.
    EXPECT_NEAR(s->GetEyeDirection().y, std::sin(s->GetAimPitch()), 1e-4f);
    soldiers.clear();
    rifleShots.shots.clear();
  }
  rifle->SetProperty(kViewKickStrength, "0");
}

// A network client's world runs the weapons of its local player's soldier: his trigger fires
// his own predicted shots with their muzzle flash. Another machine's player's weapons stay out
// of the client's simulation (the host's events bring those shots), and so do the local
// player's once his controller is released.
TEST_F(SoldierWeapons, AClientRunsItsLocalPlayersWeaponsOnly) {
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  WeaponCannon::sIsLocalTurn = [] { return true; };
  struct Case {
    int player;
    bool fires;
  };
  for (const Case& c : {Case{0, true}, Case{1, false}}) {
    SCOPED_TRACE(c.player);
    rifleShots.shots.clear();
    EntityDesc desc;
    desc.playerIndex = c.player;
    auto* s = static_cast<EntitySoldier*>(type->Build(desc));
    ASSERT_NE(s, nullptr);
    soldiers.emplace_back(s);
    EXPECT_EQ(s->GetWeaponPtr(0)->IsThreadActive(), c.fires);
    Turns(s, 10, true, false);
    EXPECT_EQ(!rifleShots.shots.empty(), c.fires);
    const auto* gun = static_cast<const WeaponCannon*>(s->GetWeaponPtr(0));
    EXPECT_EQ(gun->GetMuzzleFlashes(), int(rifleShots.shots.size()));
    // Without his controller the weapons leave the simulation: an idle one stops its task.
    s->ReleaseController();
    Turns(s, 10, false, false);
    EXPECT_FALSE(s->GetWeaponPtr(0)->IsThreadActive());
    const size_t fired = rifleShots.shots.size();
    Turns(s, 10, true, false);
    EXPECT_EQ(rifleShots.shots.size(), fired);
    soldiers.clear();
  }
  WeaponCannon::sIsLocalTurn = nullptr;
  GameHooks::Reset();
}

// A client's copy of a soldier made before its player was known, whose record then names his
// character, runs the weapons when he is a local player; another machine's player's does not. A weapon given later to a local player's unit
// runs from the start.
TEST_F(SoldierWeapons, AClientRunsTheWeaponsOfAUnitItsLocalPlayerTakesLater) {
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  WeaponCannon::sIsLocalTurn = [] { return true; };
  for (const int player : {0, 1}) {
    SCOPED_TRACE(player);
    rifleShots.shots.clear();
    Character character;
    character.SetPlayerIndex(player);
    EntityDesc desc;  // a copy made before its player is known
    auto* s = static_cast<EntitySoldier*>(type->Build(desc));
    ASSERT_NE(s, nullptr);
    soldiers.emplace_back(s);
    ASSERT_EQ(s->GetPlayerIndex(), -1);
    s->AssignCharacter(&character);  // as his record names him
    ASSERT_EQ(s->GetPlayerIndex(), player);
    Turns(s, 10, true, false);
    EXPECT_EQ(!rifleShots.shots.empty(), player == 0);
    WeaponDesc given;
    given.owner = s;
    Weapon* later = pistol->Build(given);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->IsThreadActive(), player == 0);
    delete later;
    s->AssignCharacter(nullptr);
    soldiers.clear();
  }
  WeaponCannon::sIsLocalTurn = nullptr;
  GameHooks::Reset();
}

// A soldier who dies puts his weapons down; a trigger held as he falls fires no more.
TEST_F(SoldierWeapons, TheDeadPutTheirWeaponsDown) {
  EntitySoldier* s = Place(VekVector3{0, 0, 0});
  ASSERT_NE(s, nullptr);
  s->ReleaseController();
  Turns(s, 5, true, false);
  ASSERT_FALSE(rifleShots.shots.empty());
  ASSERT_TRUE(s->GetWeaponPtr(0)->IsSelected());
  s->InstantDeath(DamageOwner{}, false);
  Turns(s, 1, true, false);  // his turn finds him dead
  ASSERT_FALSE(s->IsAlive());
  const size_t fired = rifleShots.shots.size();
  Turns(s, 20, true, false);
  EXPECT_EQ(rifleShots.shots.size(), fired);
  for (int slot : {0, 1}) EXPECT_FALSE(s->GetWeaponPtr(slot)->IsSelected()) << slot;
}

// A soldier turns a shot aside with the blade in his hand, and only with one that can deflect.
// Each footstep rattles the weapon in hand: walk or run by the speed (no animated feet), left
// or right by the foot, picking one of its first four foley sounds.
TEST_F(SoldierWeapons, FootstepsRattleTheWeaponInHand) {
  const char* const names[] = {"walk_l", "walk_r", "run_l", "run_r"};
  for (int i = 0; i < 4; ++i) rifle->foleySounds[i].SetID(names[i]);
  EntitySoldier* s = Place(VekVector3{0, 0, 0});
  ASSERT_NE(s, nullptr);
  s->ReleaseController();
  struct Case {
    float speed;
    int foot;
    const char* sound;
  };
  const float run = type->mRunFootstepSpeed;
  for (const Case& c : {Case{0.0f, 0, "walk_l"}, Case{0.0f, 1, "walk_r"}, Case{run, 0, "run_l"},
                        Case{run + 2.0f, 1, "run_r"}, Case{run - 0.01f, 1, "walk_r"}}) {
    SCOPED_TRACE(c.sound);
    s->PlayFootstep(c.speed, c.foot, s->GetPosition(), VekVector3{0, 0, 0});
    const GameSoundControllable& slot = s->GetWeaponPtr(0)->GetSoundSlot(Weapon::kSlotFoley);
    EXPECT_EQ(slot.GetPlayingID(), VekHash(c.sound).Get());
  }
}

// A jump and a roll rattle the weapon too, with its sounds 4 and 6.
TEST_F(SoldierWeapons, JumpsAndRollsRattleTheWeaponInHand) {
  rifle->foleySounds[EntitySoldier::kWeaponFoleyJump].SetID("jump");
  rifle->foleySounds[EntitySoldier::kWeaponFoleyRoll].SetID("roll");
  struct Case {
    void (EntitySoldier::*action)();
    const char* sound;
  };
  for (const Case& c : {Case{&EntitySoldier::Jump, "jump"}, Case{&EntitySoldier::RollLeft, "roll"},
                        Case{&EntitySoldier::RollRight, "roll"}}) {
    SCOPED_TRACE(c.sound);
    EntitySoldier* s = Place(VekVector3{0, 0, 0});
    ASSERT_NE(s, nullptr);
    s->ReleaseController();
    (s->*c.action)();
    const GameSoundControllable& slot = s->GetWeaponPtr(0)->GetSoundSlot(Weapon::kSlotFoley);
    EXPECT_EQ(slot.GetPlayingID(), VekHash(c.sound).Get());
    soldiers.clear();
  }
}

TEST_F(SoldierWeapons, ABladeInHandDeflects) {
  WeaponMeleeClass melee(VekHash("melee").Get());
  std::unique_ptr<WeaponMeleeClass> blade(static_cast<WeaponMeleeClass*>(melee.Derive(VekHash("test_blade").Get())));
  std::unique_ptr<WeaponMeleeClass> stick(static_cast<WeaponMeleeClass*>(melee.Derive(VekHash("test_stick").Get())));
  stick->SetProperty(0xB0D14CE0, "0");  // CanDeflect
  struct Case {
    const char* weapon;
    bool deflects;
  };
  for (const Case& c : {Case{"test_rifle", false}, Case{"test_blade", true}, Case{"test_stick", false}}) {
    SCOPED_TRACE(c.weapon);
    std::unique_ptr<EntitySoldierClass> kind(static_cast<EntitySoldierClass*>(root->Derive(VekHash("fencer").Get())));
    kind->SetProperty(kWeaponSlot0, c.weapon);
    kind->PostReadSetup();
    EntityDesc desc;
    auto* s = static_cast<EntitySoldier*>(kind->Build(desc));
    ASSERT_NE(s, nullptr);
    soldiers.emplace_back(s);
    s->ReleaseController();
    EXPECT_EQ(s->Deflect(VekVector3{0, 0, -1}, VekVector3{0, 1, 0}), c.deflects);
    soldiers.clear();
  }
}

// Drawn at high detail, the weapon in use is drawn in the hand: at the pose's "hp_weapons" point
// carried into the world by the soldier's matrix. A pilot's hands are on the controls, so a
// piloting soldier draws no weapon.
TEST_F(SoldierWeapons, TheWeaponInUseIsDrawnInTheHandButNotByAPilot) {
  rig_test::UseRigAnimation();
  const auto draw = [](EntitySoldier* s) {
    VuvRenderer::SetFrameNumber(VuvRenderer::GetFrameNumber() + 1);
    ++rig_test::gTurn;
    s->Render(0, 1.0f, 0);
  };
  // Turned a quarter about Y and away from the origin, so that a weapon drawn in model space,
  // or at the soldier's root, shows.
  EntityDesc desc;
  desc.matrix.SetRotateY(1.5707964f);
  desc.matrix.SetTranslation(VekVector3{3.0f, 0.0f, -2.0f});
  desc.playerIndex = -1;
  auto* s = static_cast<EntitySoldier*>(type->Build(desc));
  ASSERT_NE(s, nullptr);
  soldiers.emplace_back(s);
  s->ReleaseController();
  Turns(s, 5, false, false);
  draw(s);
  ASSERT_TRUE(s->WasDrawn());
  Weapon* weapon = s->GetWeaponInUse();
  ASSERT_NE(weapon, nullptr);
  const VekMatrix* hand = EntitySoldier::GetDrawnPose().FindJointMatrix(VekTEMPHash("hp_weapons"));
  ASSERT_NE(hand, nullptr);
  const VekMatrix world = *hand * s->GetMatrix();
  // The weapon's model is drawn at the matrix it keeps as its muzzle (no fire-point offset).
  const VekMatrix& drawn = weapon->GetMuzzleMatrix();
  EXPECT_NEAR(Length(drawn.GetXAxis() - world.GetXAxis()), 0.0f, 1e-4f);
  EXPECT_NEAR(Length(drawn.GetYAxis() - world.GetYAxis()), 0.0f, 1e-4f);
  EXPECT_NEAR(Length(drawn.GetZAxis() - world.GetZAxis()), 0.0f, 1e-4f);
  EXPECT_NEAR(Length(drawn.GetTranslation() - world.GetTranslation()), 0.0f, 1e-4f);
  // In hand: about the hip-to-chest height of the soldier, within an arm's reach of him, and
  // not at his feet.
  const VekVector3 at = drawn.GetTranslation();
  EXPECT_GT(at.y, 0.5f);
  EXPECT_LT(at.y, 1.8f);
  EXPECT_LT(LengthXZ(at - s->GetPosition()), 1.0f);
  EXPECT_GT(Length(at - s->GetPosition()), 0.4f);

  // The secondary's button held, the pistol is in use and in hand.
  Turns(s, 5, false, true);
  Weapon* pistolInHand = s->GetWeaponPtr(1);
  ASSERT_EQ(s->GetWeaponInUse(), pistolInHand);
  // What the AI's steering asks of any controllable answers the same.
  EXPECT_EQ(static_cast<const Controllable*>(s)->GetCurWpn(), pistolInHand);
  draw(s);
  hand = EntitySoldier::GetDrawnPose().FindJointMatrix(VekTEMPHash("hp_weapons"));
  ASSERT_NE(hand, nullptr);
  EXPECT_NEAR(Length(pistolInHand->GetMuzzleMatrix().GetTranslation() -
                     (*hand * s->GetMatrix()).GetTranslation()),
              0.0f, 1e-4f);
  Turns(s, 10, false, false);
  draw(s);
  ASSERT_EQ(s->GetWeaponInUse(), weapon);
  const VekVector3 lastDrawn = weapon->GetMuzzleMatrix().GetTranslation();

  // Piloting, moved elsewhere and drawn: the soldier is drawn, the weapon is not (the matrix
  // it was last drawn at stays).
  VekMatrix seat;
  seat.SetTranslation(VekVector3{-6.0f, 1.0f, 5.0f});
  s->SetPilotInfo(seat, VekVector3{0, 0, 0}, VekHash("seated_pose").Get(), false, 0.0f, 0.0f,
                  0.0f, kSoldierWeaponsTurn);
  ASSERT_EQ(s->GetState(), SoldierState::Piloting);
  draw(s);
  EXPECT_TRUE(s->WasDrawn());
  EXPECT_NEAR(Length(weapon->GetMuzzleMatrix().GetTranslation() - lastDrawn), 0.0f, 1e-6f);
  AnimationClock::Reset();
  VuvAnimation::ClearTable();
}

// The zoom button steps a zooming weapon's levels (first, second, off); a weapon whose maximum
// zoom is 1.0 never zooms, and a primary weapon reloading drops the zoom and takes no press.
TEST_F(SoldierWeapons, TheZoomButtonStepsTheWeaponsZoomLevels) {
  rifle->SetProperty(kZoomMin, "2");
  rifle->SetProperty(kZoomMax, "4");
  pistol->SetProperty(kZoomMax, "1");
  EntitySoldier* s = PlacePlayer();
  ASSERT_NE(s, nullptr);
  Turns(s, 2, false, false);
  Weapon* sight = s->GetWeaponPtr(0);
  // The pistol in use (its button held) has no zoom: a press does nothing.
  Turns(s, 5, false, true);
  ASSERT_EQ(s->GetWeaponInUse(), s->GetWeaponPtr(1));
  s->GetButton(1).Update(true);
  Press(s, EntitySoldier::kButtonZoom);
  EXPECT_FALSE(s->zoomed);
  Turns(s, 10, false, false);

  struct Step {
    bool zoomed;
    float zoom;
  };
  for (const Step& step : {Step{true, 2.0f}, Step{true, 4.0f}, Step{false, 2.0f},
                           Step{true, 2.0f}}) {
    Press(s, EntitySoldier::kButtonZoom);
    EXPECT_EQ(s->zoomed, step.zoomed);
    EXPECT_FLOAT_EQ(sight->GetZoom(), step.zoom);
  }
  // Rolling drops the zoom.
  s->RollLeft();
  Turns(s, 1, false, false);
  EXPECT_FALSE(s->zoomed);
  Turns(s, 40, false, false);  // the roll ends

  // The rifle's last round fires, the rifle reloads: the zoom goes and a press is refused.
  ASSERT_EQ(s->GetWeaponInUse(), sight);
  Press(s, EntitySoldier::kButtonZoom);
  ASSERT_TRUE(s->zoomed);
  for (int turn = 0; turn < 80 && sight->GetState() != Weapon::kReload; ++turn) {
    Turns(s, 1, true, false);
  }
  ASSERT_EQ(sight->GetState(), Weapon::kReload);
  Turns(s, 1, false, false);  // the weapon went into reload after this turn's zoom check
  ASSERT_EQ(sight->GetState(), Weapon::kReload);
  EXPECT_FALSE(s->zoomed);
  Press(s, EntitySoldier::kButtonZoom);
  EXPECT_FALSE(s->zoomed);
}

// The player's chase camera asks the soldier its zoom factor every frame; a step from one zoom
// level to another ends the local scope's zooming once, while the first zoom, the zoom dropped
// and frames without change tell nothing. The last level is kept while unzoomed, so zooming in
// again at another level tells it; a bot tells nobody.
TEST_F(SoldierWeapons, AStepBetweenZoomLevelsEndsTheLocalScopesZooming) {
  rifle->SetProperty(kZoomMin, "2");
  rifle->SetProperty(kZoomMax, "4");
  const auto local = [](int player) { return player == 0 ? 0 : -1; };
  GameHooks::joystickIndex = local;
  CameraHooks::joystickIndex = local;
  Tracker::Cleanup();
  EntitySoldier* s = PlacePlayer();
  ASSERT_NE(s, nullptr);
  Turns(s, 2, false, false);
  ChaseCamera& chase = CameraManager::Instance().GetChaseCamera(0);
  ASSERT_EQ(chase.GetFollowed(), s);
  static std::vector<int> sChanged;
  sChanged.clear();
  GameHooks::scopeZoomChanged = [](int joystick) { sChanged.push_back(joystick); };
  VuvCamera view;
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) chase.SetupCamera(&view, kSoldierWeaponsTurn);
  };
  struct Step {
    bool zoomed;
    float zoom;
    size_t told;  // scope changes told so far
  };
  frames(3);
  EXPECT_TRUE(sChanged.empty());
  for (const Step& step : {Step{true, 2.0f, 0}, Step{true, 4.0f, 1}, Step{false, 1.0f, 1},
                           Step{true, 2.0f, 2}}) {
    Press(s, EntitySoldier::kButtonZoom);
    ASSERT_EQ(s->zoomed, step.zoomed);
    frames(3);
    EXPECT_NEAR(view.GetZoom(), step.zoom, 0.1f);  // the view eases towards the zoom
    EXPECT_EQ(sChanged.size(), step.told) << step.zoom;
  }
  EXPECT_EQ(sChanged, (std::vector<int>{0, 0}));
  GameHooks::joystickIndex = [](int) { return -1; };
  Press(s, EntitySoldier::kButtonZoom);  // 4
  frames(2);
  EXPECT_EQ(sChanged.size(), 2u);
  soldiers.clear();
  GameHooks::scopeZoomChanged = nullptr;
  GameHooks::joystickIndex = nullptr;
  CameraHooks::Reset();
}

// A continuous zoom follows the forward axis between the two levels, and the soldier stands
// still while it does; his player's view is blurred at 0.6 while it steers and sharp again
// once the zoom is off (a blur left from elsewhere stops at his next turn).
TEST_F(SoldierWeapons, AContinuousZoomFollowsTheForwardAxis) {
  rifle->SetProperty(kZoomMin, "2");
  rifle->SetProperty(kZoomMax, "8");
  rifle->SetProperty(kZoomRate, "1");
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  EntitySoldier* s = PlacePlayer();
  ASSERT_NE(s, nullptr);
  MotionBlurEffect::Start(0, 0.3f, 0);
  Turns(s, 2, false, false);
  EXPECT_EQ(MotionBlurEffect::m_state[0], 0);
  Press(s, EntitySoldier::kButtonZoom);
  ASSERT_TRUE(s->zoomed);
  Turns(s, 1, false, false);
  EXPECT_EQ(MotionBlurEffect::m_state[0], 1);
  EXPECT_FLOAT_EQ(MotionBlurEffect::m_curBlurAmount[0], 0.6f);
  EXPECT_EQ(MotionBlurEffect::m_state[1], 0);
  const VekVector3 start = s->GetPosition();
  s->SetAxis(EntitySoldier::kAxisForward, 1.0f);
  Turns(s, 10, false, false);
  const float zoom = s->GetWeaponPtr(0)->GetZoom();
  EXPECT_GT(zoom, 2.0f);
  EXPECT_LT(zoom, 8.0f);
  EXPECT_LT(Length(s->GetPosition() - start), 1e-3f);
  Turns(s, 100, false, false);
  EXPECT_FLOAT_EQ(s->GetWeaponPtr(0)->GetZoom(), 8.0f);
  s->SetAxis(EntitySoldier::kAxisForward, -1.0f);
  Turns(s, 100, false, false);
  EXPECT_FLOAT_EQ(s->GetWeaponPtr(0)->GetZoom(), 2.0f);
  s->SetAxis(EntitySoldier::kAxisForward, 0.0f);
  for (int press = 0; press < 3 && s->zoomed; ++press) Press(s, EntitySoldier::kButtonZoom);
  ASSERT_FALSE(s->zoomed);
  Turns(s, 1, false, false);
  EXPECT_EQ(MotionBlurEffect::m_state[0], 0);
  EXPECT_EQ(MotionBlurEffect::m_curBlurAmount[0], 0.0f);
  GameHooks::joystickIndex = nullptr;
}

// The weapon-cycle switch steps a channel's weapon up or down over the slots of that channel,
// wrapping and skipping empty slots; the selection moves along, the aimer takes the new weapon
// and the zoom is dropped. A channel with one weapon keeps it.
TEST_F(SoldierWeapons, TheCycleSwitchStepsThroughTheChannelsWeapons) {
  std::unique_ptr<WeaponCannonClass> carbine(
      static_cast<WeaponCannonClass*>(cannon->Derive(VekHash("test_carbine").Get())));
  carbine->SetProperty(kZoomMax, "2");
  type->SetProperty(kWeaponSlot2, "test_carbine");
  type->PostReadSetup();
  EntitySoldier* s = PlacePlayer();
  ASSERT_NE(s, nullptr);
  Turns(s, 2, false, false);
  ASSERT_EQ(s->GetWeaponPtr(2)->GetClass(), carbine.get());
  const auto cycle = [&](int channel, float value) {
    s->GetSwitchButton(channel).Update(false);
    s->GetSwitchButton(channel).Update(true);
    s->SetSwitch(value, channel);
    Thread::UpdateAll(kSoldierWeaponsTurn, false, false);
    s->GetSwitchButton(channel).Update(false);
    s->SetSwitch(0.0f, channel);
  };
  s->zoomed = true;
  struct Step {
    int channel;
    float value;
    int index;
  };
  for (const Step& step : {Step{0, 1.0f, 2}, Step{0, 1.0f, 0}, Step{0, -1.0f, 2},
                           Step{0, -1.0f, 0}, Step{1, 1.0f, 1}}) {
    SCOPED_TRACE(step.index);
    cycle(step.channel, step.value);
    EXPECT_EQ(s->GetWeaponIndex(step.channel), step.index);
    // Selected: the pistol and the channel-0 weapon now in use, and no other.
    const int primary = s->GetWeaponIndex(0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(s->GetWeaponPtr(i)->IsSelected(), i == 1 || i == primary) << i;
    }
    EXPECT_FALSE(s->zoomed);
  }
  Press(s, EntitySoldier::kButtonZoom);
  ASSERT_FALSE(s->zoomed);  // the rifle does not zoom
  cycle(0, 1.0f);
  EXPECT_EQ(s->GetWeaponInUse(), s->GetWeaponPtr(2));
  EXPECT_EQ(s->GetAimer(0)->GetWeapon(), s->GetWeaponPtr(2));
  Press(s, EntitySoldier::kButtonZoom);
  EXPECT_TRUE(s->zoomed);  // the carbine does
  soldiers.clear();
}

// A secondary weapon still busy with its shot after the button is let go holds the channel, and
// with it the weapon-cycle switches: a switch asked meanwhile is dropped, not taken by the same
// turn's cycling; once the weapon is idle again the switch steps as usual.
TEST_F(SoldierWeapons, ABusySecondaryWeaponHoldsTheCycleSwitches) {
  std::unique_ptr<WeaponCannonClass> mine(
      static_cast<WeaponCannonClass*>(cannon->Derive(VekHash("test_mine").Get())));
  pistol->SetProperty(kShotDelay, "1.0");
  type->SetProperty(kWeaponSlot2, "test_mine");
  type->SetProperty(0x2CFC4381, "1");  // slot 2 on channel 1
  type->PostReadSetup();
  EntitySoldier* s = PlacePlayer();
  ASSERT_NE(s, nullptr);
  Turns(s, 2, false, false);
  ASSERT_EQ(s->GetWeaponIndex(1), 1);
  const auto cycle = [&] {
    s->GetSwitchButton(1).Update(false);
    s->GetSwitchButton(1).Update(true);
    s->SetSwitch(1.0f, 1);
    Thread::UpdateAll(kSoldierWeaponsTurn, false, false);
    s->GetSwitchButton(1).Update(false);
    s->SetSwitch(0.0f, 1);
  };
  Weapon* busy = s->GetWeaponPtr(1);
  Turns(s, 2, false, true);   // the pistol fires
  Turns(s, 2, false, false);  // let go, its shot still going
  ASSERT_GE(busy->GetState(), Weapon::kFire1);
  ASSERT_LE(busy->GetState(), Weapon::kCharge);
  cycle();
  EXPECT_EQ(s->GetWeaponIndex(1), 1);
  for (int turn = 0; turn < 60 && busy->GetState() != Weapon::kIdle; ++turn) Turns(s, 1, false, false);
  ASSERT_EQ(busy->GetState(), Weapon::kIdle);
  cycle();
  EXPECT_EQ(s->GetWeaponIndex(1), 2);
  soldiers.clear();
}

// A channel with nothing else to switch to keeps its weapon and refuses with a sound that only
// a local player who asked hears.
TEST_F(SoldierWeapons, NothingToSwitchToSoundsTheRefusalForALocalPlayerOnly) {
  static std::vector<uint32_t> played;
  GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3*, const VekVector3*, const Snd::VoiceVirtual*) {
    played.push_back(sound.GetID());
  };
  WeaponClass::sWeaponChangeUnableSound.SetID("weapon_change_unable");
  const uint32_t refusal = WeaponClass::sWeaponChangeUnableSound.GetID();
  EntitySoldier* s = PlacePlayer();
  ASSERT_NE(s, nullptr);
  Turns(s, 2, false, false);
  const int pistol = s->GetWeaponIndex(1);
  struct Case {
    int (*joystick)(int player);
    long heard;
  };
  for (const Case& c : {Case{nullptr, 0}, Case{[](int) { return -1; }, 0},
                        Case{[](int) { return 0; }, 1}}) {
    GameHooks::joystickIndex = c.joystick;
    played.clear();
    s->GetSwitchButton(1).Update(false);
    s->GetSwitchButton(1).Update(true);
    s->SetSwitch(1.0f, 1);
    Thread::UpdateAll(kSoldierWeaponsTurn, false, false);
    s->GetSwitchButton(1).Update(false);
    s->SetSwitch(0.0f, 1);
    EXPECT_EQ(std::count(played.begin(), played.end(), refusal), c.heard);
    EXPECT_EQ(s->GetWeaponIndex(1), pistol);
  }
  GameHooks::joystickIndex = nullptr;
  GameSound::sPlayObserver = nullptr;
  WeaponClass::sWeaponChangeUnableSound = GameSound();
  soldiers.clear();
}

}  // namespace

// The view button toggles a player's first-person view: the local view's first person switches
// on, the camera sits at the eye looking along the aim with the first-person field of view, and
// the body is hidden in the player's own view only; a second press returns to the chase camera.
TEST_F(SoldierWeapons, TheViewButtonTogglesFirstPerson) {
  constexpr int kViewButton = 7;
  const auto local = [](int player) { return player == 0 ? 0 : -1; };
  GameHooks::joystickIndex = local;
  CameraHooks::joystickIndex = local;
  Tracker::Cleanup();
  FirstPerson::PreInit();
  type->SetProperty(ControllableClass::kFirstPersonFOV, "30");
  EntitySoldier* s = PlacePlayer();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetTracker(), Tracker::GetTracker(0));  // the player's camera follows it
  Turns(s, 2, false, false);
  EXPECT_FALSE(s->IsFirstPersonView());

  Press(s, kViewButton);
  EXPECT_TRUE(s->IsFirstPersonView());
  EXPECT_TRUE(FirstPerson::IsActive(0));
  float fov = 0.0f;
  s->SetupCameraFOV(fov);
  EXPECT_FLOAT_EQ(fov, 30.0f * ControllableClass::kDegreesToRadians);
  VekMatrix camera = gMatrixIdentity;
  s->SetupCameraTrackMatrix(camera, kSoldierWeaponsTurn);
  EXPECT_NEAR(Length(camera.GetTranslation() - (s->GetEyePoint() - s->GetEyeDirection() * 0.3f)),
              0.0f, 1e-4f);
  EXPECT_NEAR(DotProduct(camera.GetZAxis(), s->GetEyeDirection()), -1.0f, 1e-4f);
  SKRenderer::SetCurrentViewport(0);
  EXPECT_FALSE(s->RenderTrackable(0));
  SKRenderer::SetCurrentViewport(1);
  EXPECT_TRUE(s->RenderTrackable(0));
  SKRenderer::SetCurrentViewport(0);
  // Posture changes play the mission's first-person camera paths.
  CamPathInfo path{};
  path.Vec[0] = VekVector3{0.0f, -1.0f, 0.0f};
  path.Time[0] = 0.5f;
  path.Size = 1;
  FirstPerson::SetStandToProne(&path);
  FirstPerson::SetRollLeft(&path);
  FirstPersonCameraManager& paths = FirstPerson::GetCameraManager(0);
  ASSERT_FALSE(paths.IsPlaying());
  s->Prone();
  EXPECT_TRUE(paths.IsPlaying());
  paths.Stop();
  s->RollLeft();
  EXPECT_TRUE(paths.IsPlaying());
  paths.Stop();
  Press(s, kViewButton);  // mid-roll the view button does nothing
  EXPECT_TRUE(s->IsFirstPersonView());
  Turns(s, 40, false, false);  // the roll ends

  Press(s, kViewButton);
  EXPECT_FALSE(s->IsFirstPersonView());
  EXPECT_FALSE(FirstPerson::IsActive(0));
  EXPECT_TRUE(s->RenderTrackable(0));
  s->SetupCameraTrackMatrix(camera, kSoldierWeaponsTurn);
  EXPECT_GT(Length(camera.GetTranslation() - s->GetEyePoint()), 1.0f);  // behind the soldier

  // A bot's soldier has no view to toggle.
  EntitySoldier* bot = Place({3.0f, 0.0f, 0.0f});
  ASSERT_NE(bot, nullptr);
  Press(bot, kViewButton);
  EXPECT_EQ(bot->GetTracker(), nullptr);
  EXPECT_FALSE(bot->IsFirstPersonView());

  // Death ends first person and the view's motion blur, and the view's death camera shows the
  // body.
  Press(s, kViewButton);
  ASSERT_TRUE(FirstPerson::IsActive(0));
  CameraManager& cameras = CameraManager::Instance();
  ASSERT_EQ(cameras.GetChaseCamera(0).GetFollowed(), s);
  MotionBlurEffect::Start(0, 0.6f, 0);
  static int stilled = -1;
  GameHooks::stopIntermittentRumble = [](int player) { stilled = player; };
  s->Kill();
  EXPECT_EQ(stilled, 0);  // the player's pad goes still
  GameHooks::stopIntermittentRumble = nullptr;
  EXPECT_FALSE(FirstPerson::IsActive(0));
  EXPECT_EQ(MotionBlurEffect::m_curBlurAmount[0], 0.0f);
  EXPECT_EQ(MotionBlurEffect::m_state[0], 0);
  EXPECT_TRUE(cameras.IsDeathMode(0));
  EXPECT_EQ(cameras.GetDeathCamera(0).GetFollowed(), s);
  EXPECT_EQ(Tracker::GetTracker(0)->GetFollowed(), s);

  soldiers.clear();
  EXPECT_EQ(Tracker::GetTracker(0)->GetFollowed(), nullptr);
  EXPECT_TRUE(cameras.IsChaseMode(0));  // the body is gone: an empty chase camera
  EXPECT_EQ(cameras.GetChaseCamera(0).GetFollowed(), nullptr);
  GameHooks::joystickIndex = nullptr;
  CameraHooks::Reset();
  FirstPerson::PreInit();
}

// A player thrown by a blast out of his first-person view watches his flight from behind: the
// chase camera leaves his eyes and his body is drawn in his own view until he is back on his
// feet, when his eyes are the camera again.
TEST_F(SoldierWeapons, AThrowShowsThePlayerFromBehindUntilHisViewReturns) {
  constexpr int kViewButton = 7;
  const auto local = [](int player) { return player == 0 ? 0 : -1; };
  GameHooks::joystickIndex = local;
  CameraHooks::joystickIndex = local;
  Tracker::Cleanup();
  FirstPerson::PreInit();
  EntitySoldier* s = PlacePlayer();
  ASSERT_NE(s, nullptr);
  Turns(s, 2, false, false);
  Press(s, kViewButton);
  ASSERT_TRUE(FirstPerson::IsActive(0));
  // The player's chase camera, as the camera manager runs it for his view.
  ChaseCamera& chase = CameraManager::Instance().GetChaseCamera(0);
  ASSERT_EQ(chase.GetFollowed(), s);
  SKRenderer::SetCurrentViewport(0);
  VuvCamera view;
  const auto cameraFromEyes = [&] {
    chase.SetupCamera(&view, kSoldierWeaponsTurn);
    return Length(view.GetMatrix().GetTranslation() - s->GetEyePoint());
  };
  EXPECT_LT(cameraFromEyes(), 0.5f);
  EXPECT_FALSE(s->RenderTrackable(0));

  s->ApplyPush(VekVector3{0.0f, 1.0f, 0.0f}, 6.0f);
  ASSERT_EQ(s->GetState(), SoldierState::Thrown);
  EXPECT_FALSE(FirstPerson::IsActive(0));
  for (int i = 0; i < 4; ++i) {
    Turns(s, 1, false, false);
    ASSERT_EQ(s->GetState(), SoldierState::Thrown);
    EXPECT_GT(cameraFromEyes(), 1.0f) << i;
    EXPECT_TRUE(s->RenderTrackable(0)) << i;
  }
  for (int i = 0; i < 200 && !FirstPerson::IsActive(0); ++i) Turns(s, 1, false, false);
  ASSERT_TRUE(FirstPerson::IsActive(0));
  ASSERT_EQ(s->GetState(), SoldierState::Stand);
  EXPECT_LT(cameraFromEyes(), 0.5f);
  EXPECT_FALSE(s->RenderTrackable(0));

  soldiers.clear();
  GameHooks::joystickIndex = nullptr;
  CameraHooks::Reset();
  FirstPerson::PreInit();
}

// In a client's world the copy of a dead soldier keeps its character until the host's update
// says otherwise. A player whose view was not on his soldier when he died (here it looked around
// freely) gets his death camera on the body's next turn once his character has let go of it,
// and his first person ends; while his character still holds the body his view stays as it is.
TEST_F(SoldierWeapons, ABodyItsCharacterLetGoOfShowsThePlayerHisDeath) {
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  const auto local = [](int player) { return player == 0 ? 0 : -1; };
  GameHooks::joystickIndex = local;
  CameraHooks::joystickIndex = local;
  CameraManager& cameras = CameraManager::Instance();
  for (const bool letGo : {false, true}) {
    SCOPED_TRACE(letGo);
    Tracker::Cleanup();
    FirstPerson::PreInit();
    EntitySoldier* s = PlacePlayer();
    ASSERT_NE(s, nullptr);
    Character me;
    me.SetPlayerIndex(0);
    me.SetUnit(s);
    s->SetCharacter(&me);
    Turns(s, 2, false, false);
    Tracker::SetFirstPersonView(0, true);
    cameras.FreeLook(0);
    s->SetAlive(false);  // the host's update says he died
    Turns(s, 1, false, false);
    ASSERT_EQ(s->GetState(), SoldierState::Dead);
    ASSERT_EQ(s->GetCharacter(), &me);
    ASSERT_FALSE(cameras.IsDeathMode(0));
    FirstPerson::Activate(0, true);
    if (letGo) me.SetUnit(nullptr);
    cameras.ChaseMode(0);
    Turns(s, 1, false, false);
    EXPECT_EQ(cameras.IsDeathMode(0), letGo);
    EXPECT_EQ(FirstPerson::IsActive(0), !letGo);
    if (letGo) {
      EXPECT_EQ(cameras.GetDeathCamera(0).GetFollowed(), s);
    }
    s->SetCharacter(nullptr);
    soldiers.clear();
    cameras.ChaseMode(0);
  }
  Tracker::Cleanup();
  GameHooks::Reset();
  CameraHooks::Reset();
  FirstPerson::PreInit();
}

// In a network game without frame lock a player's first-person hands are placed by the picture's
// camera between turns, which the interpolator hands to his chase camera and so to his soldier;
// zoomed, they are not.
TEST_F(SoldierWeapons, TheCameraBetweenTurnsPlacesThePlayersFirstPersonHands) {
  constexpr int kViewButton = 7;
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  CameraHooks::isNetworkPlay = [] { return true; };
  CameraHooks::isClientWorld = [] { return true; };
  const auto local = [](int player) { return player == 0 ? 0 : -1; };
  GameHooks::joystickIndex = local;
  CameraHooks::joystickIndex = local;
  Tracker::Cleanup();
  FirstPerson::PreInit();
  {
    LogCapture log;  // no first-person animations in this world
    FirstPerson::Init();
  }
  FirstPersonRenderable* hands = FirstPerson::GetRenderable(0);
  ASSERT_NE(hands, nullptr);
  EntitySoldier* s = PlacePlayer();
  ASSERT_NE(s, nullptr);
  Turns(s, 2, false, false);
  Press(s, kViewButton);
  ASSERT_TRUE(s->IsFirstPersonView());
  ASSERT_TRUE(FirstPerson::IsActive(0));
  Turns(s, 1, false, false);  // his turn hands him to his view model
  ChaseCamera& chase = CameraManager::Instance().GetChaseCamera(0);
  ASSERT_EQ(chase.GetFollowed(), s);
  VuvCamera picture;
  chase.SetupCamera(&picture, kSoldierWeaponsTurn);
  ASSERT_FALSE(hands->IsPlaced());  // the turn's camera leaves them to the picture's
  s->zoomed = true;
  chase.SetupInterpolatedCamera(&picture);
  EXPECT_FALSE(hands->IsPlaced());
  s->zoomed = false;
  chase.SetupInterpolatedCamera(&picture);
  EXPECT_TRUE(hands->IsPlaced());

  soldiers.clear();
  Tracker::Cleanup();
  FirstPerson::Deinit();
  FirstPerson::PreInit();
  GameHooks::Reset();
  CameraHooks::Reset();
}

// A pickup or a supply droid's gift shows the class's gain effect on the soldier, once while it
// plays; a loss or a refused gift shows none.
TEST_F(SoldierWeapons, AGainOfAmmunitionOrHealthShowsItsEffectOnce) {
  constexpr uint32_t kHealthGainEffect = 0x68C9C2D9, kAmmoGainEffect = 0x8D8743F9;
  type->SetProperty(kHealthGainEffect, "test_health_fx");
  type->SetProperty(kAmmoGainEffect, "test_ammo_fx");
  RecordingEffectClass healthFx, ammoFx;
  SKEffect::s_EffectClasses.Add(VekHash("test_health_fx").Get(), &healthFx);
  SKEffect::s_EffectClasses.Add(VekHash("test_ammo_fx").Get(), &ammoFx);

  struct Case {
    const char* name;
    bool emptyReserve;  // the rifle's reserve emptied first
    float health;       // health before the gifts
    float ammoAmount, healthAmount;  // each given twice
    bool wantAmmoFx, wantHealthFx;
  };
  const Case cases[] = {
      {"ammunition gained", true, 100.0f, 1.0f, 0.0f, true, false},
      {"health gained", false, 50.0f, 0.0f, 20.0f, false, true},
      {"both gained", true, 50.0f, 1.0f, 20.0f, true, true},
      {"full: nothing taken", false, 100.0f, 1.0f, 20.0f, false, false},
      {"losses", false, 100.0f, -1.0f, -10.0f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int ammoBefore = ammoFx.GetBuiltCount(), healthBefore = healthFx.GetBuiltCount();
    EntitySoldier* s = Place(VekVector3{0, 0, 0});
    ASSERT_NE(s, nullptr);
    s->ReleaseController();
    if (c.emptyReserve) s->GetWeaponPtr(0)->SetReserveClips(0.0f);
    s->SetCurHealth(c.health, false, nullptr);
    for (int i = 0; i < 2; ++i) {
      PowerupUtility::ApplyAmmo(s, c.ammoAmount, false);
      PowerupUtility::ApplyHealth(s, c.healthAmount, nullptr);
      Thread::UpdateAll(kSoldierWeaponsTurn, false, false);
    }
    EXPECT_EQ(ammoFx.GetBuiltCount() - ammoBefore, c.wantAmmoFx ? 1 : 0);
    EXPECT_EQ(healthFx.GetBuiltCount() - healthBefore, c.wantHealthFx ? 1 : 0);
    EXPECT_EQ(s->GetAmmoEffect() != nullptr, c.wantAmmoFx);
    EXPECT_EQ(s->GetHealthEffect() != nullptr, c.wantHealthFx);
    if (c.wantAmmoFx) {
      EXPECT_EQ(s->GetAmmoEffect(), ammoFx.GetBuilt(ammoBefore));
    }
    if (c.wantHealthFx) {
      EXPECT_EQ(s->GetHealthEffect(), healthFx.GetBuilt(healthBefore));
    }
    soldiers.clear();
  }
  SKEffect::s_EffectClasses.Remove(VekHash("test_ammo_fx").Get());
  SKEffect::s_EffectClasses.Remove(VekHash("test_health_fx").Get());
}

// Each posture change and landing sounds the ground's foley and rattles the weapon in hand:
// crouching (the ground's squat sound, the weapon's 8), lying down (prone, 7), standing up from
// either (stand, 9) and landing (land, 5); a jump and a roll play the ground's sound on the
// soldier's action voice (the weapon's 4 and 6).
TEST_F(SoldierWeapons, PosturesAndLandingsSoundTheGroundAndRattleTheWeapon) {
  soldier_foley::Load({"terrain"});
  type->SetProperty(soldier_foley::kFoleyClassKey, soldier_foley::kFoleyClass);
  for (int i = 0; i < WeaponClass::kFoleyCount; ++i) {
    rifle->foleySounds[i].SetID(("rattle_" + std::to_string(i)).c_str());
  }
  static std::vector<uint32_t> ground, voices;
  GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3*, const VekVector3*,
                                const Snd::VoiceVirtual*) {
    if (sound.GetID() != 0) ground.push_back(sound.GetID());  // the class sets no foot-lift sound
  };
  GameSoundControllable::sPlayObserver = [](const GameSoundControllable& voice) {
    voices.push_back(voice.GetPlayingID());
  };
  EntitySoldier* s = PlacePlayer();
  ASSERT_NE(s, nullptr);
  // The jump and crouch buttons step every turn, as the player controller steps them.
  std::set<int> held;
  const auto turns = [&](int n) {
    for (int i = 0; i < n; ++i) {
      for (int b : {EntitySoldier::kButtonJump, EntitySoldier::kButtonCrouch}) {
        s->GetButton(b).Update(held.count(b) != 0);
      }
      Thread::UpdateAll(kSoldierWeaponsTurn, false, false);
    }
  };
  const auto tap = [&](int b) {
    held.insert(b);
    turns(1);
    held.erase(b);
    turns(1);
  };
  const auto terrain = [](int i) { return soldier_foley::Sound("terrain", i); };
  const auto rattle = [](int i) { return VekHash(("rattle_" + std::to_string(i)).c_str()).Get(); };
  using F = FoleyFXSoldier;
  struct Step {
    const char* what;
    std::function<void()> act;
    SoldierState::SoldierState state;  // afterwards
    std::vector<uint32_t> ground, voices;
  };
  const int crouch = EntitySoldier::kButtonCrouch, jump = EntitySoldier::kButtonJump;
  const Step steps[] = {
      {"crouch", [&] { tap(crouch); }, SoldierState::Crouch, {terrain(F::kCrouch)}, {rattle(8)}},
      {"stand up", [&] { tap(crouch); }, SoldierState::Stand, {terrain(F::kStand)}, {rattle(9)}},
      {"lie down",
       [&] {
         tap(crouch);
         held.insert(crouch);  // pressed again at once, and held: its release is no tap
         turns(20);
         held.erase(crouch);
         turns(1);
       },
       SoldierState::Prone,
       {terrain(F::kCrouch), terrain(F::kProne)},
       {rattle(8), rattle(7)}},
      {"get up", [&] { tap(crouch); }, SoldierState::Stand, {terrain(F::kStand)}, {rattle(9)}},
      {"jump and land",
       [&] {
         tap(jump);
         for (int i = 0; i < 60 && s->GetState() != SoldierState::Stand; ++i) turns(1);
       },
       SoldierState::Stand,
       {terrain(F::kLand)},
       {terrain(F::kJump), rattle(4), rattle(5)}},
      {"roll",
       [&] {
         s->SetAxis(EntitySoldier::kAxisStrafe, 1.0f);
         tap(jump);  // the roll is over in a turn (no dive clip here)
         s->SetAxis(EntitySoldier::kAxisStrafe, 0.0f);
       },
       SoldierState::Stand,
       {},
       {terrain(F::kRoll), rattle(6)}},
  };
  turns(12);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ground.clear();
    voices.clear();
    step.act();
    EXPECT_EQ(s->GetState(), step.state);
    EXPECT_EQ(ground, step.ground);
    EXPECT_EQ(voices, step.voices);
    turns(30);  // past the double-tap window and the landing's recovery
  }
  GameSound::sPlayObserver = nullptr;
  GameSoundControllable::sPlayObserver = nullptr;
  soldiers.clear();
  soldier_foley::Unload();
}

// No weapon fires from under the water: held down, the fire button of a soldier whose fire
// point is below the surface fires nothing; with the surface below the fire point (wading) or
// no water at all, it fires.
TEST_F(SoldierWeapons, AFirePointUnderTheWaterFiresNothing) {
  struct Case {
    float water;  // surface height; below -100: none
    bool fires;
  };
  for (const Case& c : {Case{-1000.0f, true}, Case{1.0f, true}, Case{3.0f, false}}) {
    SCOPED_TRACE(c.water);
    if (c.water > -100.0f) LoadWater(WaterPlane(c.water));
    EntitySoldier* s = PlacePlayer();
    ASSERT_NE(s, nullptr);
    Turns(s, 2, false, false);
    ASSERT_GT(s->GetFirePoint().y, 1.0f);  // above the wading surface ...
    ASSERT_LT(s->GetFirePoint().y, 3.0f);  // ... and below the deep one
    rifleShots.shots.clear();
    Turns(s, 10, true, false);
    EXPECT_EQ(!rifleShots.shots.empty(), c.fires);
    Turns(s, 1, false, false);
    soldiers.clear();
    UnloadWater();
  }
}

// The turn axis turns a bot and a mouse at the full turn rate (2 rad/s) and a pad between the
// aiming rate (0.5) and the full rate by the controls' turn ramp. A player's zoomed weapon
// divides the rate by its zoom's turn factor, as it divides the aim's pitch rate: under a scope
// the view turns no faster sideways than it tilts.
TEST_F(SoldierWeapons, TheTurnRateFollowsThePadRampAndTheZoom) {
  rifle->SetProperty(kZoomMin, "2");  // the first zoom level turns at half the rate
  rifle->SetProperty(kZoomMax, "4");  // the second at a quarter
  static bool mouse = false;
  GameHooks::isMouseMode = [](int) { return mouse; };
  const auto heading = [](const EntitySoldier* s) {
    const VekVector3 z = s->GetMatrix().GetZAxis();
    return std::atan2(z.x, z.z);
  };
  struct Case {
    bool bot;
    bool mouse;
    float ramp;
    int zoomPresses;
    float yawRate, pitchRate;  // rad/s
  };
  for (const Case& c : {Case{true, false, 0.0f, 0, 2.0f, 0.0f},
                        Case{false, true, 0.0f, 0, 2.0f, 2.0f},
                        Case{false, false, 0.0f, 0, 0.5f, 0.5f},
                        Case{false, false, 0.5f, 0, 1.25f, 0.5f},
                        Case{false, false, 1.0f, 0, 2.0f, 0.5f},
                        Case{false, true, 0.0f, 1, 1.0f, 1.0f},
                        Case{false, false, 0.0f, 2, 0.125f, 0.125f},
                        Case{false, false, 1.0f, 2, 0.5f, 0.125f}}) {
    SCOPED_TRACE(::testing::Message() << c.bot << c.mouse << " ramp " << c.ramp << " zoom "
                                      << c.zoomPresses);
    mouse = c.mouse;
    EntitySoldier* s = c.bot ? Place(VekVector3{0, 0, 0}) : PlacePlayer();
    ASSERT_NE(s, nullptr);
    if (c.bot) s->ReleaseController();
    Turns(s, 12, false, false);
    for (int press = 0; press < c.zoomPresses; ++press) Press(s, EntitySoldier::kButtonZoom);
    ASSERT_EQ(s->zoomed, c.zoomPresses > 0);
    s->SetAimPitch(0.0f);
    s->SetAxis(EntitySoldier::kAxisTurn, -1.0f);
    if (!c.bot) s->SetAxis(EntitySoldier::kAxisPitch, 1.0f);
    const float before = heading(s);
    // A bot skips every other turn and makes up the time on the next: two turns for one.
    const int n = c.bot ? 2 : 1;
    for (int i = 0; i < n; ++i) {
      s->SetTurnRamp(c.ramp);
      Turns(s, 1, false, false);
    }
    const float elapsed = n * kSoldierWeaponsTurn;
    EXPECT_NEAR(heading(s) - before, c.yawRate * elapsed, 1e-5f);
    if (!c.bot) {
      EXPECT_NEAR(s->GetAimPitch(), c.pitchRate * elapsed, 1e-5f);
    }
    soldiers.clear();
  }
  GameHooks::isMouseMode = nullptr;
}

