// A soldier on the ground-and-ramp collision mesh, stepped at 20 turns per second through the
// turn list (its update, the collision step, its post-collision task), with the controls
// written as the player controller writes them.

#include "entity/EntitySoldier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionMesh.h"
#include "collision/CollisionMeshCache.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "core/MemoryPool.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "core/VekRandom.h"
#include "core/VuvCommandConsole.h"
#include "core/VuvConsoleOutput.h"
#include "entity/EntityDesc.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameHooks.h"
#include "view/CameraTrackSetting.h"
#include "view/Tracker.h"
#include "view/FirstPerson.h"
#include "GeometryTestKind.h"
#include "entity/ChunkClusterManager.h"
#include "entity/SoldierAnimatorLowResClass.h"
#include "entity/SoldierAnimatorLowRes.h"
#include "entity/GameModel.h"
#include "entity/SoldierAnimatorClass.h"
#include "render/VuvRegion.h"
#include "rules/Character.h"
#include "rules/TriggerRegionManager.h"
#include "weapon/ExplosionClass.h"
#include "support/ExactBuffer.h"
#include "support/StatsSlots.h"
#include "support/TestGameObject.h"
#include "SoldierRigFixture.h"
#include "SoldierFoleyFixture.h"
#include "ai/AIUtil.h"
#include "tests/vehicle/VehiclePathingRadiusCases.h"
#include "core/VekValues.h"
#include "effects/DecalManager.h"
#include "core/VekStateFolder.h"
#include "ai/UnitMobileController.h"
#include "support/TempFolder.h"
#include "support/RecordFile.h"
#include "weapon/Aimer.h"
#include "collision/Restrictor.h"
#include "core/PerformanceTimer.h"
#include "effects/WaterEffect.h"
#include "entity/AnimationClock.h"
#include "entity/SoldierAnimator.h"
#include "render/VuvAnimation.h"
#include "render/VuvPose.h"
#include "render/VuvRenderer.h"
#include "props/EntityTerrain.h"
#include "support/TerrainFile.h"
#include "support/WaterFile.h"
#include "sound/GameSound.h"
#include "sound/VehicleEngine.h"
#include "sound/snd/SndKeys.h"
#include "tools/sound/SoundConfigWriter.h"
#include "sound/GameSoundEngine.h"
#include "sound/snd/SndListener.h"
#include "sound/snd/SndSound.h"
#include "sound/snd/SndVoiceVirtual.h"
#include "tests/sound/SoundFixture.h"
#include "tests/world/PropFixture.h"
#include "world/PropCluster.h"
#include "world/PropObject.h"
#include "world/VuvWater.h"

namespace {

using collision_world_test::Box;
using S = SoldierState::SoldierState;

constexpr float kSoldierTurn = 0.05f;

class SoldierWorld : public collision_world_test::CollisionWorld {
 protected:
  void SetUp() override {
    Thread::Reset();
    CollisionWorld::SetUp();
    EntityClass::UnlinkAll();
    EntitySoldierClass::ResetReadingState();
    // The ground: a 40 m floor at height 0 with a 45-degree ramp from x = 4 up to 4 m at x = 8.
    ChunkWriter mesh;
    WriteCollisionMesh(mesh, BuildCollisionMesh(GroundRampMeshSource("ground")));
    const ExactBuffer bytes(mesh.Data());
    VekMemChunk chunk(bytes.data(), bytes.size());
    ASSERT_TRUE(CollisionMesh::Read(chunk));
    groundModel = std::make_unique<CollisionModel>();
    groundModel->AddBody(new CollisionBodyMesh(CollisionMesh::Find(VekHash("ground").Get()),
                                               "ground", gMatrixIdentity, 0));
    ground = std::make_unique<collision_world_test::WorldObject>(
        kCollisionStatic, groundModel.get(), VekVector3{0.0f, 0.0f, 0.0f}, 40.0f);
    ASSERT_TRUE(ground->AddStaticToCollisionManager());

    root = std::make_unique<EntitySoldierClass>(VekHash("soldier").Get());
    type.reset(static_cast<EntitySoldierClass*>(root->Derive(VekHash("trooper").Get())));
    type->SetProperty(GameObjectClass::kMaxHealth, "100");
    type->PostReadSetup();
  }
  void TearDown() override {
    soldiers.clear();
    soldier_foley::Unload();
    GameSound::sPlayObserver = nullptr;
    WaterEffect::sAddObserver = nullptr;
    GameSoundHooks::Reset();
    UnloadWater();
    ground.reset();
    groundModel.reset();
    type.reset();
    root.reset();
    EntityClass::UnlinkAll();
    SoldierAnimatorClass::Destroy();
    CollisionMesh::ClearAll();
    CollisionWorld::TearDown();
    Thread::Reset();
  }

  struct Deleter {
    void operator()(EntitySoldier* s) const { delete s; }
  };

  // A soldier of the type standing with its feet at the point, facing +Z.
  EntitySoldier* Place(const VekVector3& at, int player = 0) {
    EntityDesc desc;
    desc.matrix.SetTranslation(at);
    desc.playerIndex = player;
    auto* s = static_cast<EntitySoldier*>(type->Build(desc));
    if (s) soldiers.emplace_back(s);
    return s;
  }
  // The turns: as the player controller does, every button of every soldier steps first;
  // then each soldier's update, the collision step, the post-collision tasks.
  void Turns(int n) {
    for (int i = 0; i < n; ++i) {
      for (auto& s : soldiers) {
        if (!s) continue;  // handed to the scheduler
        for (int b = 0; b < Controllable::kButtonCount; ++b) {
          s->GetButton(b).Update(down.count({s.get(), b}) != 0);
        }
      }
      Thread::UpdateAll(kSoldierTurn, false, false);
    }
  }
  // One turn with the button held down (true) or up.
  void Hold(EntitySoldier* s, int button, bool isDown) {
    if (isDown) {
      down.insert({s, button});
    } else {
      down.erase({s, button});
    }
    Turns(1);
  }
  // A press and release within one tap.
  void Tap(EntitySoldier* s, int button) {
    Hold(s, button, true);
    Hold(s, button, false);
  }
  static float Speed(const EntitySoldier* s) { return LengthXZ(s->GetVelocity()); }
  // A 4 m square slab, 0.5 m thick, lying on the floor around (-4, -12) and made of the
  // material (a loaded foley group, which `material` takes).
  void Slab(const char* group, FoleyFXCollideeClass& material) {
    ASSERT_TRUE(material.SetProperty(FoleyFXCollideeClass::kKeyGroup, group));
    ASSERT_NE(material.GetFoleyFXGroup(), nullptr);
    collision_world_test::WorldObject* slab =
        Make(kCollisionStatic, Box(2.0f, 0.25f, 2.0f), VekVector3{-4.0f, 0.25f, -12.0f}, 3.0f);
    slab->GetFoleyCollidee() = FoleyFXCollidee(&material);
    ASSERT_TRUE(slab->AddStaticToCollisionManager());
  }

  std::unique_ptr<CollisionModel> groundModel;
  std::unique_ptr<collision_world_test::WorldObject> ground;
  std::unique_ptr<EntitySoldierClass> root;
  std::unique_ptr<EntitySoldierClass> type;
  std::vector<std::unique_ptr<EntitySoldier, Deleter>> soldiers;
  std::set<std::pair<EntitySoldier*, int>> down;
};

TEST_F(SoldierWorld, StandsAtASteadyHeightOnTheFloor) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 0.0f});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetCollisionType(), kCollisionSoft);
  EXPECT_TRUE(s->CollideTrisWithAllPrimitives());  // a used polygon serves every body part
  EXPECT_TRUE(s->IsThreadActive());
  EXPECT_TRUE(s->GetPostCollisionTask().IsThreadActive());
  Turns(20);
  const float settled = s->GetPosition().y;
  EXPECT_NEAR(settled, 0.0f, 0.05f);
  for (int i = 0; i < 40; ++i) {
    Turns(1);
    ASSERT_NEAR(s->GetPosition().y, settled, 1e-3f) << i;
    ASSERT_EQ(s->GetState(), SoldierState::Stand);
  }
  EXPECT_NEAR(s->GetPosition().x, -10.0f, 1e-4f);
}

// The AI's debug view picks the bodies it follows by their game-object type bits: a soldier is
// type 4, apart from the buildings' 1.
TEST_F(SoldierWorld, TheAIDebugViewTellsSoldiersFromBuildings) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 0.0f});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetGameObjectType(), 4);
  const bool output = AIUtil::gAIDebugOutput;
  const int32_t mask = AIUtil::gAIDebugShowTypeMask;
  AIUtil::gAIDebugOutput = true;
  AIUtil::gAIDebugShowTypeMask = 1;  // buildings only
  EXPECT_FALSE(AIUtil::IsDebugOutputVisible(uint32_t(s->GetGameObjectType())));
  AIUtil::gAIDebugShowTypeMask = 4;  // soldiers only
  EXPECT_TRUE(AIUtil::IsDebugOutputVisible(uint32_t(s->GetGameObjectType())));
  AIUtil::gAIDebugOutput = output;
  AIUtil::gAIDebugShowTypeMask = mask;
}

// The floor's leaves the collision step met are kept with the soldier: while he stands they
// are reused where they were gathered instead of walking the floor's tree again.
TEST_F(SoldierWorld, TheFloorsLeavesAreKeptWithTheSoldierWhileHeStaysNear) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 0.0f});
  ASSERT_NE(s, nullptr);
  const CollisionMesh* floor = CollisionMesh::Find(VekHash("ground").Get());
  ASSERT_NE(floor, nullptr);
  CollisionMeshCache* cache = s->GetMeshCache();
  ASSERT_NE(cache, nullptr);
  auto floorEntry = [&]() -> const CollisionMeshCache::Entry* {
    for (const CollisionMeshCache::Entry& e : cache->mEntries) {
      if (e.mesh == floor && e.count > 0) return &e;
    }
    return nullptr;
  };
  Turns(20);
  const CollisionMeshCache::Entry* entry = floorEntry();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->generation, CollisionMesh::GetGeneration());
  const VekVector3 gathered = entry->centre;
  Turns(20);
  ASSERT_EQ(floorEntry(), entry);
  EXPECT_EQ(entry->centre, gathered);  // reused, not gathered again
  EXPECT_EQ(ground->GetMeshCache(), nullptr);  // only soldiers keep leaves
}

TEST_F(SoldierWorld, WalksToItsMaximumSpeedAndNeverBeyond) {
  EntitySoldier* s = Place(VekVector3{-15.0f, 0.0f, -10.0f});
  Turns(10);
  s->SetAxis(EntitySoldier::kAxisForward, 1.0f);
  float fastest = 0.0f;
  for (int i = 0; i < 40; ++i) {
    Turns(1);
    fastest = std::max(fastest, Speed(s));
  }
  EXPECT_LE(fastest, 9.0f + 1e-4f);
  EXPECT_NEAR(Speed(s), 9.0f, 1e-3f);
  EXPECT_GT(s->GetMatrix().GetTranslation().z, 0.0f);  // moved along its facing
  s->SetAxis(EntitySoldier::kAxisForward, 0.0f);
  Turns(10);
  EXPECT_NEAR(Speed(s), 0.0f, 1e-4f);  // friction stops it
}

TEST_F(SoldierWorld, JumpsAndLandsWithAWindowThatIgnoresJumpAndCrouch) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 0.0f});
  Tap(s, EntitySoldier::kButtonJump);  // within 0.5 s of Stand: nothing
  EXPECT_EQ(s->GetState(), SoldierState::Stand);
  Turns(10);
  Tap(s, EntitySoldier::kButtonJump);
  EXPECT_EQ(s->GetState(), SoldierState::Jump);
  int turns = 0;
  while (s->GetState() == SoldierState::Jump && turns < 100) {
    Turns(1);
    ++turns;
  }
  ASSERT_EQ(s->GetState(), SoldierState::Stand);
  EXPECT_GT(turns, 10);  // up at 8 m/s and down again under 18 m/s^2: about 0.9 s
  // The landing window: recover time 10.6 counting down to 10, controls free.
  EXPECT_GT(s->GetRecoverTime(), 10.0f);
  EXPECT_LE(s->GetRecoverTime(), 10.6f);
  Tap(s, EntitySoldier::kButtonJump);
  Tap(s, EntitySoldier::kButtonCrouch);
  EXPECT_EQ(s->GetState(), SoldierState::Stand);
  Turns(12);
  EXPECT_LE(s->GetRecoverTime(), 0.0f);
  Tap(s, EntitySoldier::kButtonJump);
  EXPECT_EQ(s->GetState(), SoldierState::Jump);
}

// The airborne timer: a soldier fresh in Stand (here after a crouch) falls after 0.7 s in
// the air; after 5 s in Stand the timer cycles between 5 and 10 and it takes 1.0 s.
TEST_F(SoldierWorld, FallsAfterItsAirborneTime) {
  type->mImpactThreshold[0] = 100.0f;  // no landing damage here
  struct Case {
    float standFirst;  // seconds on the floor before the drop
    float airborne;    // seconds in the air before Fall
  };
  for (const Case& c : {Case{1.0f, 0.7f}, Case{6.0f, 1.0f}}) {
    SCOPED_TRACE(c.standFirst);
    EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 4.0f * soldiers.size()});
    Turns(5);
    Tap(s, EntitySoldier::kButtonCrouch);
    Turns(30);                              // past the double-tap window
    Tap(s, EntitySoldier::kButtonCrouch);  // back in Stand: its state time starts at 0
    ASSERT_EQ(s->GetState(), SoldierState::Stand);
    Turns(static_cast<int>(c.standFirst / kSoldierTurn) - 1);
    s->SetPosition(s->GetPosition() + VekVector3{0.0f, 15.0f, 0.0f});
    int turns = 0;
    while (s->GetState() == SoldierState::Stand && turns < 100) {
      Turns(1);
      ++turns;
    }
    EXPECT_EQ(s->GetState(), SoldierState::Fall);
    EXPECT_NEAR(turns * kSoldierTurn, c.airborne + kSoldierTurn, 0.051f);
    Turns(40);
    EXPECT_EQ(s->GetState(), SoldierState::Stand);  // landed
  }
}

TEST_F(SoldierWorld, CrouchesByTapAndLiesDownByDoubleTap) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 0.0f});
  Turns(5);
  Tap(s, EntitySoldier::kButtonCrouch);
  EXPECT_EQ(s->GetState(), SoldierState::Crouch);
  Turns(30);  // past the double-tap window
  EXPECT_EQ(s->GetPosture(), 1);
  Tap(s, EntitySoldier::kButtonCrouch);  // up again: nothing overhead
  EXPECT_EQ(s->GetState(), SoldierState::Stand);
  Turns(30);
  Tap(s, EntitySoldier::kButtonCrouch);
  Hold(s, EntitySoldier::kButtonCrouch, true);  // pressed again after the tap
  EXPECT_EQ(s->GetState(), SoldierState::Prone);
  Turns(20);                                     // held: its release is no tap
  Hold(s, EntitySoldier::kButtonCrouch, false);
  Turns(20);
  EXPECT_EQ(s->GetState(), SoldierState::Prone);
  EXPECT_EQ(s->GetPosture(), 2);
  EXPECT_NEAR(s->GetPosition().y, 0.0f, 0.1f);
}

// The postures asked through the unit's interface reach the soldier's own.
TEST_F(SoldierWorld, PosturesAskedThroughTheUnitInterfaceChangeTheSoldiers) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 0.0f});
  Turns(5);
  Controllable* unit = s;
  unit->Crouch();
  EXPECT_EQ(s->GetState(), SoldierState::Crouch);
  unit->Stand();
  EXPECT_EQ(s->GetState(), SoldierState::Stand);
  unit->Prone();
  EXPECT_EQ(s->GetState(), SoldierState::Prone);
}

// Soldiers meet each other with their main bodies, upright cylinders with flat ends: a prone
// soldier's reaches 0.475 m, and a soldier dropped onto him off-centre comes to stand on his
// back without being pushed aside (rounded ends would reach 1.27 m and shove him sideways).
TEST_F(SoldierWorld, ASoldierDroppedOntoAProneOneStandsOnHisFlatTop) {
  PutCamera(VekVector3{-10.0f, 2.0f, 10.0f});  // soldiers meet each other near a view
  EntitySoldier* below = Place(VekVector3{-10.0f, 0.0f, 0.0f});
  Turns(5);
  static_cast<Controllable*>(below)->Prone();
  Turns(20);
  ASSERT_EQ(below->GetState(), SoldierState::Prone);
  EntitySoldier* above = Place(VekVector3{-9.5f, 0.8f, 0.0f}, 1);
  Turns(40);
  EXPECT_NEAR(above->GetPosition().x, -9.5f, 1e-3f);
  EXPECT_NEAR(above->GetPosition().z, 0.0f, 1e-3f);
  // His main body (from 0.075 m over his feet) rests on the prone body's flat top.
  EXPECT_NEAR(above->GetPosition().y, below->GetPosition().y + 0.475f - 0.075f, 0.01f);
  EXPECT_NEAR(below->GetPosition().x, -10.0f, 1e-3f);
}

TEST_F(SoldierWorld, CannotStandUpUnderALowBox) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 0.0f});
  Turns(5);
  Tap(s, EntitySoldier::kButtonCrouch);
  ASSERT_EQ(s->GetState(), SoldierState::Crouch);
  // A slab 1.6 m up: inside the 1.35 m ray from 0.55 m.
  Make(kCollisionStatic, Box(1.0f, 0.1f, 1.0f), VekVector3{-10.0f, 1.7f, 0.0f}, 1.5f)
      ->AddStaticToCollisionManager();
  Turns(30);
  Tap(s, EntitySoldier::kButtonCrouch);
  EXPECT_EQ(s->GetState(), SoldierState::Crouch);
}

TEST_F(SoldierWorld, RollsOnlyWithStrafeBeyondPointNineAndBeyondForward) {
  struct Case {
    float forward, strafe;
    S expected;
  };
  for (const Case& c : {Case{0.0f, 1.0f, SoldierState::RollRight},
                        Case{0.0f, -1.0f, SoldierState::RollLeft},
                        Case{0.0f, 0.85f, SoldierState::Jump},
                        Case{0.95f, 0.95f, SoldierState::Jump}}) {
    SCOPED_TRACE(c.strafe);
    EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, -15.0f + 8.0f * soldiers.size()});
    Turns(12);
    s->SetAxis(EntitySoldier::kAxisForward, c.forward);
    s->SetAxis(EntitySoldier::kAxisStrafe, c.strafe);
    Hold(s, EntitySoldier::kButtonJump, true);
    EXPECT_EQ(s->GetState(), c.expected);
    s->SetAxis(EntitySoldier::kAxisForward, 0.0f);
    s->SetAxis(EntitySoldier::kAxisStrafe, 0.0f);
    Hold(s, EntitySoldier::kButtonJump, false);
    Turns(40);
    EXPECT_EQ(s->GetState(), SoldierState::Stand);
  }
}

TEST_F(SoldierWorld, JetsWithFuelAndHoverBurnsIt) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 0.0f});
  Turns(12);
  Tap(s, EntitySoldier::kButtonJump);
  ASSERT_EQ(s->GetState(), SoldierState::Jump);
  Tap(s, EntitySoldier::kButtonJump);  // no fuel: stays in the jump
  EXPECT_EQ(s->GetState(), SoldierState::Jump);
  Turns(40);

  type->SetProperty(0x91FABB5C, "hover");
  type->mJetFuelCost = 1.0f;
  s->SetJetFuel(0.5f);
  Turns(12);
  Tap(s, EntitySoldier::kButtonJump);
  Tap(s, EntitySoldier::kButtonJump);
  ASSERT_EQ(s->GetState(), SoldierState::Jet);
  EXPECT_GT(s->GetVelocity().y, 0.0f);
  const float start = s->GetJetFuel();
  Turns(4);
  EXPECT_NEAR(s->GetJetFuel(), start - 4 * kSoldierTurn, 1e-4f);
  Turns(10);  // the fuel runs out: it falls
  EXPECT_EQ(s->GetJetFuel(), 0.0f);
  EXPECT_NE(s->GetState(), SoldierState::Jet);
}

// While the jet pack burns its engine sound hears the soldier's speed as value 1 and, as value
// 2, the last turn's speed less this turn's speed per turn time.
TEST_F(SoldierWorld, TheJetSoundHearsTheSpeedAndItsChange) {
  namespace K = Snd::Key;
  OpenSoundEngine sound;
  GameSoundEngine::gSoundEnabled = true;
  // The loop "hum" in the layered set "engine", driven by the parameterized "drive" whose layer
  // follows values 1 and 2.
  ChunkWriter out;
  SoundConfigWriter w(out);
  w.BeginConfig();
  w.BeginObject(K::kTypeSound);
  w.Word(K::kName, VekHash("hum").Get());
  w.EndObject();
  w.BeginObject(K::kTypeSoundLayered);
  w.Word(K::kName, VekHash("engine").Get());
  w.Layer(VekHash("body").Get(), VekHash("hum").Get(), 0.0f);
  w.EndObject();
  w.BeginObject(K::kTypeParameterGraph);
  w.Word(K::kName, VekHash("line").Get());
  w.Point(0.0f, 0.0f);
  w.Point(1.0f, 1.0f);
  w.EndObject();
  w.BeginObject(K::kTypeSoundParameterized);
  w.Word(K::kName, VekHash("drive").Get());
  w.Word(K::kLayeredSet, VekHash("engine").Get());
  w.BeginLayerControl(VekHash("body").Get());
  w.Controller(VehicleEngine::sParamIDs[0], VekHash("line").Get(), K::kGain);
  w.Controller(VehicleEngine::sParamIDs[1], VekHash("line").Get(), K::kPitch);
  w.EndLayerControl();
  w.EndObject();
  w.EndConfig();
  WithChunk(out, [](VekFileChunk& c) { Snd::EngineBase::LoadConfiguration(c, nullptr, true, nullptr, 0); });
  Snd::Sample sample{1, nullptr, 0, 220500, 22050.0f, 2, nullptr};
  Snd::Sound::Properties* hum = Snd::Sound::Properties::FindByHashID(VekHash("hum").Get());
  ASSERT_NE(hum, nullptr);
  hum->samples.Add(reinterpret_cast<uintptr_t>(&sample), 1.0f, 0, 0);
  hum->samples.Finish();
  type->SetProperty(0x84BBEF6A, "drive");  // the jet pack's engine sound

  type->mJetAcceleration = 30.0f;  // more than gravity: the jet climbs ever faster
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 0.0f});
  ASSERT_TRUE(s->GetJetEngine().HasEngineSound());
  Turns(12);
  s->SetJetFuel(1.0f);
  Tap(s, EntitySoldier::kButtonJump);
  Tap(s, EntitySoldier::kButtonJump);
  ASSERT_EQ(s->GetState(), SoldierState::Jet);
  float last = s->GetJetEngine().GetValue1();
  for (int i = 0; i < 3; ++i) {
    Turns(1);
    ASSERT_EQ(s->GetState(), SoldierState::Jet);
    const float speed = s->GetJetEngine().GetValue1();
    EXPECT_GT(speed, last) << i;
    EXPECT_FLOAT_EQ(s->GetJetEngine().GetValue2(), last - speed / kSoldierTurn) << i;
    last = speed;
  }
  soldiers.clear();
  type->SetProperty(0x84BBEF6A, "");
  VehicleEngineClass::Boost::DestroyAll();
  GameSoundEngine::gSoundEnabled = false;
  sound.Close();
}

TEST_F(SoldierWorld, SlidesDownTheSteepRamp) {
  EntitySoldier* s = Place(VekVector3{6.5f, 2.6f, 0.0f});
  Turns(100);
  EXPECT_LT(s->GetPosition().x, 4.2f);  // at the ramp's foot
  EXPECT_NEAR(s->GetPosition().y, 0.0f, 0.1f);
  EXPECT_EQ(s->GetState(), SoldierState::Stand);
}

// On a written terrain: level with the mesh floor up to x = 30, then a slope. A slope of
// 0.3 holds a standing soldier at the ground's height; one of 1.5 (56 degrees, past the slide
// limit) sends it down to the slope's foot.
TEST_F(SoldierWorld, StandsOnTheTerrainAndSlidesDownItsSteepSlopes) {
  struct Case {
    const char* name;
    float grade;
    float startX;
    bool slides;
  };
  const Case cases[] = {{"gentle", 0.3f, 40.0f, false}, {"steep", 1.5f, 34.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static float sGrade;
    sGrade = c.grade;
    TerrainSource s;
    s.pointsPerDimension = 64;
    s.metersPerPoint = 2.0f;
    s.height = [](float x, float) { return x > 30.0f ? sGrade * (x - 30.0f) : 0.0f; };
    LoadedTerrain terrain(s);
    VuvTerrain::_bEnable = true;
    EntityTerrain ground;
    const float startY = VuvTerrain::GetInterpolatedHeight(c.startX, 3.0f);
    EntitySoldier* soldier = Place(VekVector3{c.startX, startY + 0.05f, 3.0f});
    ASSERT_NE(soldier, nullptr);
    Turns(150);
    const VekVector3 at = soldier->GetPosition();
    if (c.slides) {
      EXPECT_LT(at.x, 31.0f);  // at the foot
    } else {
      EXPECT_GT(at.x, c.startX - 0.5f);  // still on the slope
    }
    EXPECT_NEAR(at.y, VuvTerrain::GetInterpolatedHeight(at.x, at.z), 0.05f);
    EXPECT_EQ(soldier->GetState(), SoldierState::Stand);
    soldiers.clear();
    VuvTerrain::_bEnable = false;
  }
}

// A contact handed straight to the soldier's callback, of a game object when one is given.
class Contact : public collision_world_test::WorldObject {
 public:
  Contact(CollisionObjectType type, CollisionModel* model, GameObject* object = nullptr)
      : WorldObject(type, model, VekVector3{0.0f, 0.0f, 0.0f}, 1.0f, object) {}
};

TEST_F(SoldierWorld, LandingsHurtAboveTheToleranceBySquare) {
  // Flat ground, upright: tolerance 10 + 3 x 1 = 13, scale 1.
  struct Case {
    float speed;
    float damage;
  };
  for (const Case& c : {Case{-13.0f, 0.0f}, Case{-15.0f, 4.0f}, Case{-16.0f, 9.0f}}) {
    SCOPED_TRACE(c.speed);
    EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 3.0f * soldiers.size()});
    Contact floor(kCollisionStatic, Model(Box(1, 1, 1)));
    s->SetVelocity(VekVector3{0.0f, c.speed, 0.0f});
    CollisionResult hit;
    hit.normal = VekVector3{0.0f, 1.0f, 0.0f};
    hit.depth = 0.01f;
    hit.body = static_cast<uint8_t>(type->GetLowerBodyId(0));
    s->CollisionCallback(hit, &floor, nullptr);
    EXPECT_NEAR(100.0f - s->GetCurHealth(), c.damage, 1e-3f);
    EXPECT_TRUE(s->IsOnGround());
  }
}

// A push out that the soldier's posture turned sideways and lengthened past its own depth and
// past 2 m is not made in full: a flagged rigid body (a vehicle) pressing down into him crushes
// him, its driver the killer; a parked one pushes him out by the 2 m only; against anything
// else his turn's move is undone after the collision pass. A contact as deep as its push,
// however deep, moves him out its whole way.
TEST_F(SoldierWorld, LengthenedPushOutsUndoTheMoveOrCrush) {
  TestGameObject car;
  GameHooks::missionTime = [] { return 10.0f; };  // the vehicle is no new one
  TestPosition& driver = car.AddDriver();
  Character driverCharacter;
  driver.SetCharacter(&driverCharacter);
  CollisionModel* flagged = Model(Box(1, 1, 1));
  flagged->mCountsAsStatic = true;
  Contact wall(kCollisionStatic, Model(Box(1, 1, 1)));
  Contact vehicle(kCollisionRigid, flagged, &car);
  enum Outcome { kPushed, kPushedToLimit, kUndone, kCrushed };
  // A lower-body contact pressing down at a slant: its push loses its Y, which lengthens it
  // by 1 / 0.196.
  const VekVector3 slant = Normalize(VekVector3{0.2f, -1.0f, 0.0f});
  struct Case {
    const char* what;
    Contact* other;
    VekVector3 normal;
    float depth;
    float pressDown;  // the vehicle's speed downwards, m/s
    Outcome outcome;
  };
  for (const Case& c :
       {Case{"deep wall", &wall, {1, 0, 0}, 2.5f, 0.0f, kPushed},
        Case{"deep vehicle", &vehicle, {1, 0, 0}, 2.5f, 2.0f, kPushed},
        Case{"short slant", &vehicle, slant, 0.35f, 2.0f, kPushed},
        Case{"long slant on a wall", &wall, slant, 0.5f, 0.0f, kUndone},
        Case{"long slant under a parked vehicle", &vehicle, slant, 0.5f, 0.0f, kPushedToLimit},
        Case{"long slant under a vehicle pressing down", &vehicle, slant, 0.5f, 2.0f,
             kCrushed}}) {
    SCOPED_TRACE(c.what);
    car.SetVelocity(VekVector3{0.0f, -c.pressDown, 0.0f});
    EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 3.0f * soldiers.size()});
    Turns(20);  // settled on the floor
    const VekVector3 start = s->GetPosition();
    s->SetPosition(start + VekVector3{0.0f, 0.0f, 0.5f});  // this turn's move
    CollisionResult hit;
    hit.normal = c.normal;
    hit.depth = c.depth;
    hit.body = static_cast<uint8_t>(type->GetLowerBodyId(0));
    s->SetVelocity(VekVector3{0.0f, 0.0f, 0.0f});
    s->CollisionCallback(hit, c.other, nullptr);
    const VekVector3 pushed = s->GetPosition() - (start + VekVector3{0.0f, 0.0f, 0.5f});
    s->PostCollisionUpdate(kSoldierTurn);
    EXPECT_EQ(s->IsAlive(), c.outcome != kCrushed);
    VekVector3 along = c.normal;
    along.y = 0.0f;
    switch (c.outcome) {
      case kPushed:
        EXPECT_LT(Length(pushed - Normalize(along) * (c.depth / Length(along))), 1e-4f);
        break;
      case kPushedToLimit:
        EXPECT_LT(Length(pushed - Normalize(along) * 2.0f), 1e-4f);
        break;
      case kUndone:
        EXPECT_LT(Length(s->GetPosition() - start), 1e-3f);
        break;
      case kCrushed:
        EXPECT_EQ(Length(pushed), 0.0f);
        EXPECT_EQ(s->GetLastDamageOwner().character, &driverCharacter);
        break;
    }
  }
  driver.SetCharacter(nullptr);
  GameHooks::missionTime = nullptr;
}

TEST_F(SoldierWorld, LeavingTheWorldOrANumberThatIsNotOneKills) {
  struct Case {
    VekVector3 position;
    VekVector3 velocity;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : {Case{{0, -600, 0}, {0, 0, 0}}, Case{{1200, 0, 0}, {0, 0, 0}},
                        Case{{0, 10, 0}, {0, -61, 0}}, Case{{nan, 0, 0}, {0, 0, 0}},
                        Case{{0, 10, 0}, {0, nan, 0}}}) {
    EntityDesc desc;
    desc.playerIndex = -1;
    auto* s = static_cast<EntitySoldier*>(type->Build(desc));
    ASSERT_NE(s, nullptr);
    s->SetPosition(c.position);
    s->SetVelocity(c.velocity);
    const uint32_t inUse = EntitySoldierClass::GetPool().GetInUse();
    // A bot skips every other turn by the parity of its handle and the turn: within two
    // turns the scheduler deletes it.
    Turns(2);
    EXPECT_EQ(EntitySoldierClass::GetPool().GetInUse(), inUse - 1);
  }
}

// Below the level's sink plane a soldier dies where he is; above it he lives on.
TEST_F(SoldierWorld, ASoldierBelowTheSinkPlaneDies) {
  VuvRegionDesc desc;
  desc.matrix.Reset();
  desc.matrix.SetTranslation(VekVector3{0.0f, -5.0f, 0.0f});
  desc.typeHash = VuvRegion::kPlaneHash;
  desc.nameHash = VekHash("soldier_sink").Get();
  VuvRegion plane(desc);
  ASSERT_TRUE(TriggerRegionManager::Create());
  TriggerRegionManager::AddSinkRegion("soldier_sink");
  EntitySoldier* above = Place(VekVector3{-10.0f, 0.0f, 0.0f});
  EntitySoldier* below = Place(VekVector3{60.0f, -6.0f, 0.0f});
  Turns(1);
  EXPECT_TRUE(above->IsAlive());
  EXPECT_FALSE(below->IsAlive());
  TriggerRegionManager::Destroy();
}

TEST_F(SoldierWorld, ABodyLiesFourSecondsThenIsDeleted) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 0.0f}, -1);
  soldiers.back().release();  // the scheduler owns it from here
  Turns(5);
  DamageDesc desc;
  desc.damage = 200.0f;
  EXPECT_FALSE(s->ApplyDamage(desc, VekVector3{1.0f, 0.0f, 0.0f}, s->GetPosition(), -1,
                              Damageable::kDamageHealth));
  EXPECT_NEAR(s->GetVelocity().x, 5.0f, 1e-4f);  // the killing blow's push
  // A bot updates every other turn, carrying the time of the turn it skipped.
  Turns(2);
  EXPECT_EQ(s->GetState(), SoldierState::Dead);
  const uint32_t inUse = EntitySoldierClass::GetPool().GetInUse();
  Turns(77);  // 4 s in Dead
  EXPECT_EQ(EntitySoldierClass::GetPool().GetInUse(), inUse);
  Turns(4);
  EXPECT_EQ(EntitySoldierClass::GetPool().GetInUse(), inUse - 1);
}

TEST_F(SoldierWorld, PushesThrowOrTumble) {
  struct Case {
    VekVector3 direction;
    float strength;
    S expected;
  };
  for (const Case& c : {Case{{0, 1, 0}, 2.5f, SoldierState::Thrown},
                        Case{{0, 1, 0}, 1.9f, SoldierState::Stand},
                        Case{{1, 0, 0}, 2.5f, SoldierState::Tumble},
                        Case{{1, 0, 0}, 1.9f, SoldierState::Stand}}) {
    EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 3.0f * soldiers.size()});
    s->ApplyPush(c.direction, c.strength);
    EXPECT_EQ(s->GetState(), c.expected) << c.strength;
  }
  // A thrown soldier lands, lies and gets up.
  EntitySoldier* s = Place(VekVector3{-5.0f, 0.0f, 10.0f});
  Turns(2);
  s->ApplyPush(VekVector3{0, 1, 0}, 5.0f);
  Turns(100);
  EXPECT_EQ(s->GetState(), SoldierState::Stand);
}

TEST_F(SoldierWorld, ThePoolRefusesSoldiersWhenFull) {
  // The first soldier built makes the pool: count what is free after it.
  ASSERT_NE(Place(VekVector3{0.0f, 100.0f, 0.0f}), nullptr);
  MemoryPool& pool = EntitySoldierClass::GetPool();
  const uint32_t free = pool.GetCount() - pool.GetInUse();
  for (uint32_t i = 0; i < free; ++i) ASSERT_NE(Place(VekVector3{0.0f, 100.0f, 0.0f}), nullptr);
  EntityDesc desc;
  EXPECT_EQ(type->Build(desc), nullptr);
}

// A head shot credits the shooter of that hit: on a first hit too, and not the one before.
TEST_F(SoldierWorld, HeadShotsCreditTheHitsOwnShooter) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 0.0f});
  Character first, second;
  const StatsSlots stats{&first, &second};
  DamageDesc desc;
  desc.damage = 10.0f;
  desc.owner.character = &first;
  desc.owner.team = 1;  // an enemy
  s->ApplyDamage(desc, VekVector3{1, 0, 0}, s->GetPosition(), EntitySoldier::kHeadBody,
                 Damageable::kDamageHealth);
  EXPECT_EQ(stats[0].GetHeadShots(-1), 1);
  EXPECT_NEAR(s->GetCurHealth(), 70.0f, 1e-3f);  // times 3 on the head
  desc.owner.character = &second;
  s->ApplyDamage(desc, VekVector3{1, 0, 0}, s->GetPosition(), EntitySoldier::kHeadBody,
                 Damageable::kDamageHealth);
  EXPECT_EQ(stats[0].GetHeadShots(-1), 1);
  EXPECT_EQ(stats[1].GetHeadShots(-1), 1);
  s->ApplyDamage(desc, VekVector3{1, 0, 0}, s->GetPosition(), 1, Damageable::kDamageHealth);
  EXPECT_EQ(stats[1].GetHeadShots(-1), 1);  // a body hit
}

// Facing straight up or down there is no heading: the description's axes are kept.
TEST_F(SoldierWorld, AVerticalFacingKeepsItsAxes) {
  EntityDesc desc;
  desc.matrix = VekMatrix(gVectorUnitX, VekVector3{0, 0, -1}, gVectorUnitY, VekVector3{0, 0, 0});
  auto* s = static_cast<EntitySoldier*>(type->Build(desc));
  ASSERT_NE(s, nullptr);
  soldiers.emplace_back(s);
  EXPECT_EQ(s->GetMatrix().GetXAxis(), gVectorUnitX);
  EXPECT_EQ(s->GetMatrix().GetZAxis(), gVectorUnitY);
  Turns(3);
  EXPECT_TRUE(std::isfinite(s->GetPosition().x));
  EXPECT_TRUE(std::isfinite(s->GetMatrix().GetXAxis().x));
}

// A contact whose normal points straight down leaves nothing to push along: no push, no NaN.
TEST_F(SoldierWorld, AStraightDownNormalPushesNothing) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 0.0f});
  Turns(3);
  const VekVector3 before = s->GetPosition();
  Contact ceiling(kCollisionStatic, Model(Box(1, 1, 1)));
  CollisionResult hit;
  hit.normal = VekVector3{0.0f, -1.0f, 0.0f};
  hit.depth = 0.3f;
  for (int body : {type->GetLowerBodyId(0), type->GetUpperBodyId(0)}) {
    hit.body = static_cast<uint8_t>(body);
    s->CollisionCallback(hit, &ceiling, nullptr);
    EXPECT_EQ(s->GetPosition(), before) << body;
  }
}

// An entity kind that counts what it builds.
class ItemKind : public EntityClass {
 public:
  explicit ItemKind(uint32_t typeId) : EntityClass(typeId) {}
  EntityClass* Derive(uint32_t) override { return nullptr; }
  Entity* Build(const EntityDesc& desc) override {
    ++built;
    where = desc.matrix.GetTranslation();
    return nullptr;
  }
  int built = 0;
  VekVector3 where{0, 0, 0};
};

TEST_F(SoldierWorld, ADyingSoldierDropsAtMostOneItem) {
  ItemKind medkit(VekHash("medkit").Get()), ammo(VekHash("ammo").Get());
  EntitySoldierClass* dropper =
      static_cast<EntitySoldierClass*>(type->Derive(VekHash("dropper").Get()));
  std::unique_ptr<EntitySoldierClass> owned(dropper);
  dropper->SetProperty(0x406D2B75, "medkit");
  dropper->SetProperty(0x26996DAE, "0.6");
  dropper->SetProperty(0x5EA04066, "");
  dropper->SetProperty(0x406D2B75, "ammo");
  dropper->SetProperty(0x26996DAE, "0.6");  // the chances add up past 1: still one item
  dropper->PostReadSetup();
  VekRandom::_Sim.SetState(31311741u);  // the drops are drawn: the same draws every run
  for (int i = 0; i < 8; ++i) {
    EntityDesc desc;
    desc.matrix.SetTranslation(VekVector3{-10.0f, 0.0f, 2.0f * i});
    auto* s = static_cast<EntitySoldier*>(dropper->Build(desc));
    ASSERT_NE(s, nullptr);
    soldiers.emplace_back(s);
    s->Kill();
    EXPECT_EQ(s->GetState(), SoldierState::Dead);
  }
  EXPECT_EQ(medkit.built + ammo.built, 8);
  EXPECT_GT(medkit.built, 0);
  EXPECT_GT(ammo.built, 0);
  // At the collision sphere's centre.
  EXPECT_GT(medkit.where.y, 0.5f);
}

// Built, a soldier looks straight along his matrix until his first turn aims him with his
// pitch (-0.07 rad, a little down).
TEST_F(SoldierWorld, ABuiltSoldierLooksAlongHisMatrixUntilHisFirstTurn) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 8.0f});
  ASSERT_NE(s, nullptr);
  EXPECT_LT(Length(s->GetEyeDirection() - s->GetMatrix().GetZAxis()), 1e-6f);
  Turns(1);
  EXPECT_NEAR(s->GetEyeDirection().y, std::sin(-0.07f), 1e-4f);
}

// Eye and gun per posture, looking level along +Z from the origin of the soldier's frame.
TEST_F(SoldierWorld, EyeAndFirePointsFollowThePosture) {
  struct Case {
    S state;
    VekVector3 eye, fire;
  };
  const Case cases[] = {
      {SoldierState::Stand, {0.06f, 1.7f, 0.0f}, {-0.06f, 1.6f, 0.25f}},
      {SoldierState::Crouch, {-0.1f, 1.2f, 0.0f}, {-0.22f, 1.15f, 0.25f}},
  };
  for (const Case& c : cases) {
    EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 4.0f * soldiers.size()});
    Turns(3);
    if (c.state == SoldierState::Crouch) s->Crouch();
    Turns(1);
    s->SetAimPitch(0.0f);
    s->UpdateWeaponAndAimer(kSoldierTurn);
    const VekVector3 at = s->GetPosition();
    EXPECT_NEAR(Length(s->GetEyePoint() - (at + c.eye)), 0.0f, 1e-4f) << c.state;
    EXPECT_NEAR(Length(s->GetFirePoint() - (at + c.fire)), 0.0f, 1e-4f) << c.state;
    // The aim record runs from its origin (on the chase camera's line) to the aim target.
    EXPECT_LT(Length(CrossProduct(s->GetAimTarget() - s->aimOrigin, s->aimDirection)), 1e-3f);
  }
}

// The aim pitches at the aiming rate (0.5 rad/s) with a stick and at the full turn rate (2 rad/s)
// with the mouse.
TEST_F(SoldierWorld, AimPitchRateFollowsTheMouseMode) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, -20.0f});
  Turns(3);
  static bool mouse = false;
  GameHooks::isMouseMode = [](int) { return mouse; };
  for (const bool withMouse : {false, true}) {
    mouse = withMouse;
    s->SetAimPitch(0.0f);
    s->SetAxis(EntitySoldier::kAxisPitch, 1.0f);
    Turns(1);
    EXPECT_NEAR(s->GetAimPitch(), kSoldierTurn * (withMouse ? 2.0f : 0.5f), 1e-5f) << withMouse;
  }
  s->SetAxis(EntitySoldier::kAxisPitch, 0.0f);
  GameHooks::isMouseMode = nullptr;
}

// The tracking console commands tune the chase-camera setting of the soldier that player slot 0
// follows: the class's setting of his posture and zoom, each case its own.
TEST_F(SoldierWorld, TheTrackingCommandsTuneTheSettingOfTheFollowedSoldiersPostureAndZoom) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 0.0f});
  Turns(5);
  Tracker::SetTrackable(s, 0);
  struct Lines : VuvConsoleOutput {
    std::vector<std::string> lines;
    void Print(const char* text) override { lines.emplace_back(text); }
  } out;
  struct Case {
    const char* name;
    bool crouch;
    bool zoom;
    int posture;
    const char* command;
    VekVector3 offset;
    const char* reply;
  };
  const Case cases[] = {
      {"standing", false, false, 0, "trackoffset 0 1 -4", {0.0f, 1.0f, -4.0f},
       "TrackOffset: 0.000000 1.000000 -4.000000"},
      {"standing zoomed", false, true, 0, "trackoffset 0.5 0.5 -1", {0.5f, 0.5f, -1.0f},
       "TrackOffset: 0.500000 0.500000 -1.000000"},
      {"crouching", true, false, 1, "trackoffset 0 0.5 -3", {0.0f, 0.5f, -3.0f},
       "TrackOffset: 0.000000 0.500000 -3.000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.crouch) {
      static_cast<Controllable*>(s)->Crouch();
      Turns(30);
    }
    ASSERT_EQ(s->GetPosture(), c.posture);
    s->zoomed = c.zoom;
    ASSERT_EQ(s->GetCameraTrackSettings(), &type->GetCameraTrackSetting(c.posture, c.zoom ? 1 : 0));
    VuvCommandConsole::Process(&out, c.command);
    ASSERT_FALSE(out.lines.empty());
    EXPECT_EQ(out.lines.back(), c.reply);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(type->GetCameraTrackSetting(c.posture, c.zoom ? 1 : 0).trackOffset, c.offset);
  }
  Tracker::Cleanup();
}

// Thrown or tumbling, a player in first person sees himself from behind; his first person
// comes back on the first turn he is in control again. A bot's throw touches no view.
TEST_F(SoldierWorld, AThrowLeavesFirstPersonUntilThePlayerIsInControl) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, -25.0f});
  Turns(3);
  GameHooks::joystickIndex = [](int p) { return p == 0 ? 0 : -1; };
  Tracker::SetTrackable(s, 0);
  Tracker::SetFirstPersonView(0, true);
  FirstPerson::Activate(0, true);
  ASSERT_TRUE(s->IsFirstPersonView());
  ASSERT_TRUE(FirstPerson::IsActive(0));
  EXPECT_TRUE(s->SetState(SoldierState::Thrown));
  EXPECT_FALSE(FirstPerson::IsActive(0));
  EXPECT_TRUE(s->SetState(SoldierState::Stand));
  Turns(1);
  EXPECT_TRUE(FirstPerson::IsActive(0));
  FirstPerson::Activate(0, false);
  Tracker::Cleanup();
  GameHooks::joystickIndex = nullptr;
}

// A player's shot goes from the gun to what lies under the crosshair within 60 m.
TEST_F(SoldierWorld, TheCrosshairRayFindsAWallOrRunsSixtyMetres) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, -15.0f});
  Turns(3);
  s->SetAimPitch(0.0f);
  s->UpdateWeaponAndAimer(kSoldierTurn);
  const VekVector3 eye = s->GetEyePoint();
  // Open air: 60 m from a start 6.5 m ahead of the eye (the camera's 4.5 m and 2 more), on the
  // chase camera's level line 2.3 m over his feet.
  EXPECT_NEAR(s->GetAimTarget().z, eye.z + 66.5f, 1e-3f);
  EXPECT_NEAR(s->GetAimTarget().y, s->GetPosition().y + 2.3f, 1e-4f);
  // A wall 20 m ahead.
  Make(kCollisionStatic, Box(5.0f, 5.0f, 0.5f), VekVector3{-10.0f, 2.0f, 5.5f}, 8.0f)
      ->AddStaticToCollisionManager();
  s->UpdateWeaponAndAimer(kSoldierTurn);
  EXPECT_NEAR(s->GetAimTarget().z, 5.0f, 1e-2f);
  const VekVector3 toWall = Normalize(s->GetAimTarget() - s->GetFirePoint());
  EXPECT_NEAR(Length(s->GetAimer(0)->GetDir() - toWall), 0.0f, 1e-5f);
  // The aim is taken on the crosshair's line, level with the eye.
  EXPECT_NEAR(s->aimOrigin.y, s->GetPosition().y + 2.3f, 1e-4f);
  EXPECT_NEAR(Length(s->aimDirection - s->GetEyeDirection()), 0.0f, 1e-5f);
}

// A player's soldier without animated feet: the foot lifts half-way through each 1.75 m
// stride and steps at its end, the feet alternating; stopping gives one last step.
TEST_F(SoldierWorld, CountedStepsLiftAtHalfAStrideAndStepAtItsEnd) {
  EntitySoldier* s = Place(VekVector3{-15.0f, 0.0f, -15.0f});
  Turns(5);
  s->SetAxis(EntitySoldier::kAxisForward, 0.3f);  // 2.7 m/s: 0.135 m a turn
  float walked = 0.0f;
  std::vector<float> lifts, steps;
  std::vector<int> feet;
  uint16_t lifted = 0;
  for (int i = 0; i < 120; ++i) {
    walked += Length(s->GetVelocity()) * kSoldierTurn;  // what the count adds in the next update
    Turns(1);
    const uint16_t f = s->GetFoleyFlags();
    const uint16_t nowLifted = f & (EntitySoldier::kFoleyLiftLeft | EntitySoldier::kFoleyLiftRight);
    if (nowLifted & ~lifted) lifts.push_back(walked);
    if (f & EntitySoldier::kFoleyStepLeft) {
      steps.push_back(walked);
      feet.push_back(0);
    }
    if (f & EntitySoldier::kFoleyStepRight) {
      steps.push_back(walked);
      feet.push_back(1);
    }
    lifted = nowLifted;
  }
  ASSERT_GE(steps.size(), 4u);
  ASSERT_GE(lifts.size(), steps.size());
  for (size_t k = 0; k < steps.size(); ++k) {
    EXPECT_NEAR(lifts[k], 0.875f + 1.75f * k, 0.14f) << k;
    EXPECT_NEAR(steps[k], 1.75f * (k + 1), 0.14f) << k;
    if (k > 0) {
      EXPECT_NE(feet[k], feet[k - 1]);
    }
  }
  EXPECT_EQ(s->GetFootstepCount(), static_cast<int>(steps.size()));
  EXPECT_FALSE(s->WasLastStepRunning());

  // Stop right after a foot-lift: one last step once still, then no more.
  while (!(s->GetFoleyFlags() & (EntitySoldier::kFoleyLiftLeft | EntitySoldier::kFoleyLiftRight)) ||
         s->GetStrideDistance() > 1.0f) {
    Turns(1);
  }
  s->SetAxis(EntitySoldier::kAxisForward, 0.0f);
  const int before = s->GetFootstepCount();
  Turns(20);
  EXPECT_EQ(s->GetFootstepCount(), before + 1);
}

// A stride of no length in the level data is refused (steps stay 1.75 m apart); a stride far
// shorter than a turn's walk still steps, every other turn, and the turn ends.
TEST_F(SoldierWorld, StridesOfNoLengthAreRefusedAndTinyOnesStillStep) {
  constexpr uint32_t kStrideLength = 0xD641F0D6;
  for (const char* refused : {"0", "-2", "-0.0001"}) {
    type->SetProperty(kStrideLength, refused);
    EXPECT_EQ(type->mStrideLength, 1.75f) << refused;
  }
  EntitySoldier* s = Place(VekVector3{-15.0f, 0.0f, -15.0f});
  Turns(5);
  s->SetAxis(EntitySoldier::kAxisForward, 0.3f);
  float walked = 0.0f;
  for (int i = 0; i < 60; ++i) {
    walked += Length(s->GetVelocity()) * kSoldierTurn;
    Turns(1);
  }
  EXPECT_NEAR(float(s->GetFootstepCount()), walked / 1.75f, 1.0f);

  type->SetProperty(kStrideLength, "1e-9");
  EXPECT_EQ(type->mStrideLength, 1e-9f);
  const int before = s->GetFootstepCount();
  Turns(20);
  EXPECT_GE(s->GetFootstepCount() - before, 9);
}

// Pitch limits whose lowest lies above their highest are refused: the aim keeps the limits it
// had and stays where it starts (a touch below level) without a pitch input.
TEST_F(SoldierWorld, BackwardPitchLimitsAreRefused) {
  constexpr uint32_t kPitchLimits = 0x3403B139;
  for (const char* backwards : {"60 -60", "70"}) {
    type->SetProperty(kPitchLimits, backwards);
    EXPECT_FLOAT_EQ(type->mPitchLimits[0], -0.8f) << backwards;
    EXPECT_FLOAT_EQ(type->mPitchLimits[1], 1.1f) << backwards;
  }
  EntitySoldier* s = Place(VekVector3{-15.0f, 0.0f, -15.0f});
  Turns(3);
  EXPECT_FLOAT_EQ(s->GetAimPitch(), -0.07f);
  s->SetAxis(EntitySoldier::kAxisPitch, 1.0f);
  Turns(200);
  EXPECT_FLOAT_EQ(s->GetAimPitch(), 1.1f);
  s->SetAxis(EntitySoldier::kAxisPitch, -1.0f);
  Turns(200);
  EXPECT_FLOAT_EQ(s->GetAimPitch(), -0.8f);
}

TEST_F(SoldierWorld, BotsAndSoldiersInTheAirCountNoSteps) {
  EntitySoldier* bot = Place(VekVector3{-15.0f, 0.0f, -15.0f}, -1);
  EntitySoldier* flyer = Place(VekVector3{-10.0f, 30.0f, -15.0f});
  bot->SetAxis(EntitySoldier::kAxisForward, 1.0f);
  flyer->SetVelocity(VekVector3{0.0f, 0.0f, 5.0f});
  Turns(20);
  EXPECT_EQ(bot->GetFootstepCount(), 0);
  EXPECT_EQ(flyer->GetFootstepCount(), 0);
  EXPECT_EQ(flyer->GetStrideDistance(), 0.0f);
}

// Thrown, the player's soldier deafens the mix; the deafening ends after its fade-out time on
// the ground even at the default level 1.0.
TEST_F(SoldierWorld, TheThrownDeafeningEnds) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 0.0f});
  Turns(3);
  s->ApplyPush(VekVector3{0, 1, 0}, 3.0f);
  EXPECT_TRUE(s->GetFoleyFlags() & EntitySoldier::kFoleyPushed);
  Turns(40);
  EXPECT_FALSE(s->GetFoleyFlags() & EntitySoldier::kFoleyPushed);
  // With two players on the screen nobody is deafened.
  GameHooks::numLocalPlayers = [] { return 2; };
  s->ApplyPush(VekVector3{0, 1, 0}, 3.0f);
  EXPECT_EQ(s->GetState(), SoldierState::Thrown);
  EXPECT_FALSE(s->GetFoleyFlags() & EntitySoldier::kFoleyPushed);
  GameHooks::numLocalPlayers = nullptr;
}

TEST_F(SoldierWorld, ADeadBodyFadesFromThreeToFourSeconds) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 0.0f});
  Turns(3);
  s->Kill();
  s->DeactivatePhysics();  // updated by hand: the scheduler would delete the body at 4 s
  s->RemoveFromCollisionManager();
  struct Case {
    int turns;  // seconds in Dead x 20
    bool drawn;
    float alpha;
  };
  int at = 0;
  for (const Case& c : {Case{40, true, 1.0f}, Case{60, true, 1.0f}, Case{70, true, 0.5f},
                        Case{79, true, 0.05f}, Case{81, false, 0.0f}}) {
    for (; at < c.turns; ++at) s->Update(kSoldierTurn);
    s->Render(2, 1.0f, 0);
    EXPECT_EQ(s->WasDrawn(), c.drawn) << c.turns;
    if (c.drawn) {
      EXPECT_NEAR(s->GetDrawnAlpha(), c.alpha, 1e-3f) << c.turns;
    }
  }
}

// The view's camera looks down -Z at the soldier's target point from a distance.
float gCameraDistance = 0.0f;
bool TestCamera(VekMatrix& camera, float& nearPlane) {
  camera = VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ,
                     VekVector3{-10.0f, 1.4f, gCameraDistance});
  nearPlane = 0.1f;
  return true;
}

TEST_F(SoldierWorld, SoldiersFadeBeforeTheNearPlane) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 0.0f});
  Turns(3);
  s->SetPosition(VekVector3{-10.0f, 0.0f, 0.0f});
  EntitySoldier::sViewCameraHook = TestCamera;
  struct Case {
    float beyondNear;  // metres between the near plane and the target point
    bool drawn;
    float alpha;
  };
  for (const Case& c : {Case{1.3f, true, 1.0f}, Case{0.6f, true, 0.5f}, Case{0.01f, true, 0.06f},
                        Case{-0.05f, false, 0.0f}}) {
    gCameraDistance = 0.1f + c.beyondNear;
    s->Render(0, 1.0f, 0);
    EXPECT_EQ(s->WasDrawn(), c.drawn) << c.beyondNear;
    if (c.drawn) {
      EXPECT_NEAR(s->GetDrawnAlpha(), c.alpha, 1e-3f) << c.beyondNear;
    }
  }
  EntitySoldier::sViewCameraHook = nullptr;
}

// Drawn at high detail, a walking soldier borrows a full animator and its pose is the walk.
TEST_F(SoldierWorld, DrawingAWalkingSoldierBuildsItsPose) {
  rig_test::UseRigAnimation();
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, -10.0f});
  Turns(3);
  s->SetAxis(EntitySoldier::kAxisForward, 0.2f);  // 1.8 m/s: a walk
  for (int frame = 0; frame < 30; ++frame) {
    Turns(1);
    VuvRenderer::SetFrameNumber(VuvRenderer::GetFrameNumber() + 1);
    ++rig_test::gTurn;
    s->Render(0, 1.0f, 0);
  }
  ASSERT_NE(s->GetAnimator(), nullptr);
  EXPECT_EQ(s->GetAnimator()->GetMovement(), 5);  // "walkforward"
  const ZephyrAnim* clip = s->GetAnimator()->GetLowerPose().GetAnim();
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->GetNameHash(), VekTEMPHash("human_rifle_stand_walkforward"));
  EXPECT_NE(EntitySoldier::GetDrawnPose().FindJointMatrix(VekTEMPHash("bone_root")), nullptr);
  // With its feet animated the player's soldier no longer counts steps by distance (only the
  // first turn, before it was drawn, counted).
  EXPECT_LT(s->GetStrideDistance(), 0.2f);
  AnimationClock::Reset();
  VuvAnimation::ClearTable();
}

// A hit on a soldier drawn up close lays one of the four hit clips over its pose.
TEST_F(SoldierWorld, AHitOnAnAnimatedSoldierPlaysAHitClip) {
  rig_test::UseRigAnimation();
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, -10.0f});
  for (int frame = 0; frame < 4; ++frame) {
    Turns(1);
    VuvRenderer::SetFrameNumber(VuvRenderer::GetFrameNumber() + 1);
    ++rig_test::gTurn;
    s->Render(0, 1.0f, 0);
  }
  const SoldierAnimator* animator = s->GetAnimator();
  ASSERT_NE(animator, nullptr);
  ASSERT_EQ(animator->GetOverlayAnim(), 0u);
  DamageDesc hit;
  hit.damage = 10.0f;
  EXPECT_TRUE(s->ApplyDamage(hit, VekVector3{1.0f, 0.0f, 0.0f}, s->GetPosition(), -1,
                             Damageable::kDamageHealth));
  const uint32_t clip = animator->GetOverlayAnim();
  EXPECT_TRUE(clip == VekTEMPHash("human_rifle_stand_hitfront") ||
              clip == VekTEMPHash("human_rifle_stand_hitback") ||
              clip == VekTEMPHash("human_rifle_stand_hitleft") ||
              clip == VekTEMPHash("human_rifle_stand_hitright"));
  EXPECT_FLOAT_EQ(animator->GetOverlayWeight(), 1.0f);
  AnimationClock::Reset();
  VuvAnimation::ClearTable();
}

// Animated feet: a foot that sinks lifts (the foot-lift sound), and rising again it steps
// only when it was below 0.17 m; the feet keep their own marks.
TEST_F(SoldierWorld, AnimatedFeetStepOnlyFromBelowTheGroundHeight) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, -10.0f});
  Turns(5);
  ASSERT_TRUE(s->IsOnGround());
  VekMatrix feet[2];
  VuvPose pose;
  for (int f = 0; f < 2; ++f) {
    feet[f].Reset();
    pose.SetJointMatrix(VekTEMPHash(f == 0 ? "bone_l_foot" : "bone_r_foot"), &feet[f]);
  }
  const VekMatrix& m = s->GetMatrix();
  auto pose2 = [&](float left, float right) {
    feet[0].SetTranslation(VekVector3{0.1f, left, 0.0f});
    feet[1].SetTranslation(VekVector3{-0.1f, right, 0.0f});
    s->UpdateFoleyFX(pose, m);
    return s->GetFoleyFlags();
  };
  using E = EntitySoldier;
  pose2(0.1f, 0.1f);
  struct Case {
    float left, right;
    uint16_t flags;  // lift and step bits after the pose
    int steps;       // footsteps so far
  };
  const Case cases[] = {
      {0.05f, 0.1f, E::kFoleyLiftLeft, 0},              // left sinks: lifted
      {0.02f, 0.1f, E::kFoleyLiftLeft, 0},              // sinking further: no second lift
      {0.3f, 0.1f, E::kFoleyStepLeft, 1},               // rises from 0.02: a step
      {0.3f, 0.05f, E::kFoleyLiftRight, 1},             // the right sinks
      {0.3f, 0.055f, E::kFoleyLiftRight, 1},            // rising by less than 0.01: nothing
      {0.3f, 0.4f, E::kFoleyStepRight, 2},              // rises from 0.055: a step
      {0.2f, 0.4f, E::kFoleyLiftLeft, 2},               // shuffling at knee height: lifted ...
      {0.5f, 0.4f, 0, 2},                               // ... but 0.2 was not on the ground
      {0.169f, 0.4f, E::kFoleyLiftLeft, 2},             // just below the ground height
      {0.25f, 0.4f, E::kFoleyStepLeft, 3},
  };
  const uint16_t bits = E::kFoleyLiftLeft | E::kFoleyLiftRight | E::kFoleyStepLeft |
                        E::kFoleyStepRight;
  for (const Case& c : cases) {
    EXPECT_EQ(pose2(c.left, c.right) & bits, c.flags) << c.left << " " << c.right;
    EXPECT_EQ(s->GetFootstepCount(), c.steps) << c.left << " " << c.right;
  }
  // In the air the feet make nothing.
  s->SetPosition(VekVector3{-10.0f, 20.0f, -10.0f});
  Turns(1);
  ASSERT_FALSE(s->IsOnGround());
  pose2(0.1f, 0.1f);
  pose2(0.0f, 0.0f);
  pose2(0.3f, 0.3f);
  EXPECT_EQ(s->GetFootstepCount(), 3);
}

// A footprint lies at the terrain's height under the foot, also where the soldier stands on a
// floor over a hole in the terrain (a hole's -300 m is no place for a print).
TEST_F(SoldierWorld, FootprintsLieAtTheTerrainsHeightEvenOverAHole) {
  TerrainSource source;
  source.height = [](float, float) { return 0.25f; };
  source.holes.push_back(TerrainHoleSource::Box(-12.0f, -12.0f, -8.0f, -8.0f));
  LoadedTerrain terrain(source);
  VuvTerrain::_bEnable = true;
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, -10.0f});
  Turns(5);
  ASSERT_TRUE(s->IsOnGround());
  ASSERT_TRUE(VuvTerrain::PointInHole(s->GetPosition()));
  static std::vector<VekVector3> sPrints;
  sPrints.clear();
  DecalManager::sAddObserver = [](uint32_t decal, const VekVector3& at, const VekVector3&, float) {
    if (decal == VekHash("decal_soldier_footprint").Get()) sPrints.push_back(at);
  };
  VekMatrix feet[2];
  VuvPose pose;
  for (int f = 0; f < 2; ++f) {
    feet[f].Reset();
    pose.SetJointMatrix(VekTEMPHash(f == 0 ? "bone_l_foot" : "bone_r_foot"), &feet[f]);
  }
  for (float left : {0.1f, 0.05f, 0.3f}) {  // down, lifted, a step
    feet[0].SetTranslation(VekVector3{0.1f, left, 0.0f});
    feet[1].SetTranslation(VekVector3{-0.1f, 0.1f, 0.0f});
    s->UpdateFoleyFX(pose, s->GetMatrix());
  }
  DecalManager::sAddObserver = nullptr;
  VuvTerrain::_bEnable = false;
  ASSERT_EQ(sPrints.size(), 1u);
  EXPECT_NEAR(sPrints[0].y, 0.25f, 1e-4f);
  EXPECT_NEAR(sPrints[0].x, -9.9f, 1e-3f);
}

// Deeper than its eyes, a soldier drowns: 30 damage after its 3 s of breath, then every
// second; wading with its eyes above the water costs nothing.
TEST_F(SoldierWorld, DrowningTakesThirtyASecondAfterThreeSeconds) {
  EntitySoldier* deep = Place(VekVector3{-15.0f, 0.0f, -10.0f}, -1);
  Turns(3);
  for (float level : {1.0f, 3.0f}) {
    LoadWater(WaterPlane(level));
    const float start = deep->GetCurHealth();
    Turns(58);  // 2.9 s under
    EXPECT_FLOAT_EQ(deep->GetCurHealth(), start) << level;
    Turns(4);
    EXPECT_FLOAT_EQ(deep->GetCurHealth(), level > 1.7f ? start - 30.0f : start) << level;
    Turns(20);
    EXPECT_FLOAT_EQ(deep->GetCurHealth(), level > 1.7f ? start - 60.0f : start) << level;
  }
  UnloadWater();
  const float after = deep->GetCurHealth();
  Turns(40);
  EXPECT_FLOAT_EQ(deep->GetCurHealth(), after);
}

// Wading soldiers leave wakes, paced by the shared timer (sooner the faster the soldier); one
// standing still leaves none, and out of the water nothing.
TEST_F(SoldierWorld, WadingSoldiersLeaveWakes) {
  EntitySoldier* s = Place(VekVector3{-15.0f, 0.0f, -10.0f});
  Turns(10);
  EntitySoldier::sWakeTimer = 0.0f;
  LoadWater(WaterPlane(1.0f));
  Turns(20);
  EXPECT_EQ(VuvWater::GetWaterEvents().size(), 0u);  // a zero velocity leaves no wake
  s->SetAxis(EntitySoldier::kAxisForward, 1.0f);
  Turns(20);
  const std::span<const VuvWater::WaterEvent> events = VuvWater::GetWaterEvents();
  ASSERT_GT(events.size(), 2u);
  EXPECT_EQ(events.back().m_kind, VuvWater::kEventWake);
  EXPECT_FLOAT_EQ(events.back().m_position.y, 1.0f);  // on the plane
  EXPECT_GT(SquaredLength(events.back().m_velocity), 0.0f);
  UnloadWater();
  s->SetAxis(EntitySoldier::kAxisForward, 0.0f);
}

// Low detail has no clips for rolls, throws and tumbles: the body is turned in code.
TEST_F(SoldierWorld, LowDetailBodiesTurnInCodeWhereTheSetHasNoClip) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, -10.0f});
  Turns(3);
  const VekMatrix m = s->GetMatrix();
  auto near = [](const VekVector3& a, const VekVector3& b) { return Length(a - b) < 1e-4f; };
  // Standing: as drawn; the flail clip floats 1 m up.
  EXPECT_TRUE(near(s->LowDetailMatrix(m, 0).GetTranslation(), m.GetTranslation()));
  EXPECT_TRUE(near(s->LowDetailMatrix(m, 3).GetTranslation(),
                   m.GetTranslation() + VekVector3{0.0f, 1.0f, 0.0f}));
  // Rolling: lying on its side (its X axis along its facing, ahead for a right roll and back
  // for a left one), floating 0.5 m up, the flail clip adding nothing.
  for (bool right : {true, false}) {
    EntitySoldier* r = Place(VekVector3{-14.0f, 0.0f, right ? -14.0f : -18.0f});
    Turns(3);
    if (right) {
      r->RollRight();
    } else {
      r->RollLeft();
    }
    const VekMatrix rm = r->GetMatrix();
    const VekMatrix body = r->LowDetailMatrix(rm, 3);
    EXPECT_TRUE(near(body.GetXAxis(), rm.GetZAxis() * (right ? 1.0f : -1.0f))) << right;
    EXPECT_TRUE(near(body.GetTranslation(), rm.GetTranslation() + VekVector3{0.0f, 0.5f, 0.0f}));
  }
  // Thrown sideways: spinning about its facing axis at twice its flight speed (2 to 6 rad/s).
  s->ApplyPush(VekVector3{1.0f, 1.0f, 0.0f}, 4.0f);
  ASSERT_EQ(s->GetState(), SoldierState::Thrown);
  Turns(4);
  const VekMatrix tm = s->GetMatrix();
  const VekMatrix body = s->LowDetailMatrix(tm, 0);
  const VekVector3 v = s->GetVelocity();
  const float rate = std::clamp(2.0f * (std::fabs(v.x) + std::fabs(v.z)), 2.0f, 6.0f);
  EXPECT_TRUE(near(body.GetZAxis(), tm.GetZAxis()));
  EXPECT_NEAR(DotProduct(body.GetYAxis(), tm.GetYAxis()), std::cos(rate * s->GetStateTime()),
              1e-4f);
}

// Drawn at low detail, a soldier of a type with a low-detail model borrows a low-detail
// animator of the shared set; without the model nothing is lent.
TEST_F(SoldierWorld, LowDetailDrawingLendsALowDetailAnimator) {
  VuvAnimation::ClearTable();
  rig_test::LoadRig(1u << 6);  // "human_animation_lowrez" alone
  SoldierAnimatorLowResClass::Create();
  ChunkWriter w;
  w.Begin("gmod");
  w.Begin("NAME");
  w.String("soldier_low");
  w.End();
  w.End();
  const ExactBuffer bytes(w.Data());
  VekMemChunk chunk(bytes.data(), bytes.size());
  GameModel::Read(chunk);
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, -10.0f});
  Turns(3);
  s->Render(2, 1.0f, 0);
  EXPECT_TRUE(s->WasDrawnLowDetail());
  EXPECT_EQ(s->GetLowResAnimator(), nullptr);
  type->mLowResModel = GameModel::Find(VekHash("soldier_low").Get());
  ASSERT_NE(type->mLowResModel, nullptr);
  s->Render(2, 1.0f, 0);
  ASSERT_NE(s->GetLowResAnimator(), nullptr);
  EXPECT_EQ(s->GetLowResAnimator()->GetClipIndex(), 0);  // standing idle
  s->Render(0, 1.0f, 0);
  EXPECT_FALSE(s->WasDrawnLowDetail());
  type->mLowResModel = nullptr;
  GameModel::ClearAll();
  SoldierAnimatorLowResClass::Destroy();
  VuvAnimation::ClearTable();
}

// Each foot carries its own water mark from the drawn pose; without water both are cleared.
TEST_F(SoldierWorld, FeetBelowTheWaterSurfaceAreMarked) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, -10.0f});
  Turns(3);
  VekMatrix feet[2];  // left, right
  VuvPose pose;
  for (int f = 0; f < 2; ++f) {
    feet[f].Reset();
    pose.SetJointMatrix(VekTEMPHash(f == 0 ? "bone_l_foot" : "bone_r_foot"), &feet[f]);
  }
  const uint8_t kWet = EntitySoldier::kFlagLeftFootWet | EntitySoldier::kFlagRightFootWet;
  struct Case {
    float water;  // surface height; below -100: no water
    float left, right;
    uint8_t wet;
  };
  for (const Case& c : {Case{-1000.0f, 0.0f, 0.0f, 0},
                        Case{0.2f, 0.1f, 0.4f, EntitySoldier::kFlagLeftFootWet},
                        Case{0.2f, 0.4f, 0.1f, EntitySoldier::kFlagRightFootWet},
                        Case{0.5f, 0.1f, 0.4f, kWet},
                        Case{-1000.0f, 0.1f, 0.1f, 0}}) {
    if (c.water < -100.0f) {
      UnloadWater();
    } else {
      LoadWater(WaterPlane(c.water));
    }
    feet[0].SetTranslation(VekVector3{0.1f, c.left, 0.0f});
    feet[1].SetTranslation(VekVector3{-0.1f, c.right, 0.0f});
    s->UpdateWading(pose, s->GetMatrix());
    EXPECT_EQ(s->GetFlags() & kWet, c.wet) << c.water << " " << c.left << " " << c.right;
  }
}

// A blast draws against the body-burst chance: a hit marks the soldier instead of pushing
// it, and when it dies later it bursts into its debris and leaves the world. Without the
// chance the blast pushes and the body stays.
TEST_F(SoldierWorld, ABlastMarksTheSoldierToBurstWhenItDiesLater) {
  geometry_test::FileGameModel("soldier_piece",
                               geometry_test::Box({-0.2f, 0.0f, -0.2f}, {0.2f, 0.4f, 0.2f}));
  ASSERT_TRUE(ChunkClusterManager::Create());
  std::unique_ptr<EntitySoldierClass> plain(
      static_cast<EntitySoldierClass*>(root->Derive(VekHash("plain").Get())));
  for (EntitySoldierClass* c : {type.get(), plain.get()}) {
    c->SetProperty(EntityGeometryClass::kChunkSelect, "Chunk1");
    c->SetProperty(EntityGeometryClass::kChunkModel, "soldier_piece");
    c->SetProperty(GameObjectClass::kMaxHealth, "100");
    c->PostReadSetup();
  }
  type->SetProperty(0x43B50014, "1.0");  // the body-burst chance
  // A bursting body sets off the class's death explosion at its centre.
  static std::vector<VekVector3> sBlasts;
  sBlasts.clear();
  new ExplosionClass("ExplosionClass", VekHash("body_burst").Get());
  ExplosionClass::sCreateObserver = [](const ExplosionClass&, const VekVector3& at,
                                       const DamageOwner&) { sBlasts.push_back(at); };
  for (EntitySoldierClass* c : {type.get(), plain.get()}) c->SetProperty(0x02BB1FE0, "body_burst");
  ASSERT_GT(type->GetNumChunks(), 0);

  EntitySoldier* bursting = Place(VekVector3{-10.0f, 0.0f, -10.0f}, -1);
  EntityDesc desc;
  desc.matrix.SetTranslation(VekVector3{-10.0f, 0.0f, 10.0f});
  desc.playerIndex = -1;
  soldiers.emplace_back(static_cast<EntitySoldier*>(plain->Build(desc)));
  EntitySoldier* staying = soldiers.back().get();
  ASSERT_NE(staying, nullptr);
  Turns(3);
  for (EntitySoldier* s : {bursting, staying}) {
    s->ApplyRadiusPush(s->GetPosition() + VekVector3{1.0f, 0.0f, 0.0f}, 1.0f, 10.0f, 5.0f);
  }
  EXPECT_TRUE(bursting->IsBlasted());
  EXPECT_NEAR(LengthXZ(bursting->GetVelocity()), 0.0f, 1e-4f);  // marked, not pushed
  EXPECT_FALSE(staying->IsBlasted());
  EXPECT_GT(LengthXZ(staying->GetVelocity()), 1.0f);
  Turns(20);
  ChunkClusterManager& debris = *ChunkClusterManager::GetInstance();
  EXPECT_FALSE(debris.GetCluster(0).HasLiveChunk());  // alive: nothing bursts yet

  for (EntitySoldier* s : {bursting, staying}) {
    DamageDesc kill;
    kill.damage = 200.0f;
    s->ApplyDamage(kill, VekVector3{1.0f, 0.0f, 0.0f}, s->GetPosition(), -1,
                   Damageable::kDamageHealth);
  }
  Turns(2);  // bots update every other turn
  // One burst: the marked soldier's pieces fly; the other body stays whole.
  EXPECT_TRUE(debris.GetCluster(0).HasLiveChunk());
  EXPECT_FALSE(debris.GetCluster(1).HasLiveChunk());
  ASSERT_EQ(sBlasts.size(), 1u);  // the whole body makes none
  EXPECT_NEAR(sBlasts[0].x, -10.0f, 0.5f);
  EXPECT_NEAR(sBlasts[0].z, -10.0f, 0.5f);
  ExplosionClass::sCreateObserver = nullptr;
  ExplosionClass::UnlinkAll();
  soldiers.clear();
  plain.reset();
  ChunkClusterManager::Destroy();
  geometry_test::ClearFixtures();
}

// In a network game steps are heard once: in the client world on the local turn only.
TEST_F(SoldierWorld, NetworkGamesCountStepsOnlyInTheClientWorldOnTheLocalTurn) {
  struct Case {
    bool client, localTurn, steps;
  };
  static bool client = false, localTurn = false;
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return client; };
  GameHooks::isLocalTurn = [] { return localTurn; };
  float z = -15.0f;
  for (const Case& c : {Case{false, true, false}, Case{true, false, false}, Case{true, true, true}}) {
    client = c.client;
    localTurn = c.localTurn;
    EntitySoldier* s = Place(VekVector3{-15.0f, 0.0f, z});
    z += 3.0f;
    Turns(5);
    s->SetAxis(EntitySoldier::kAxisForward, 0.3f);
    Turns(60);  // about 8 m
    EXPECT_EQ(s->GetFootstepCount() > 0, c.steps) << c.client << c.localTurn;
  }
  GameHooks::Reset();
}

// The idle sound loops from the first turn; the low-health sound plays while the soldier lives
// at or below 30 % of its maximum health.
TEST_F(SoldierWorld, IdleAndLowHealthSoundsLoop) {
  type->SetProperty(0x65A920BA, "soldier_idle");
  type->SetProperty(0xF8D3E5D2, "soldier_lowhealth");
  const uint32_t idle = type->mIdleSound.GetID();
  const uint32_t low = type->mLowHealthSound.GetID();
  ASSERT_NE(idle, 0u);
  ASSERT_NE(low, 0u);
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, -10.0f});  // a player's: updated every turn
  Turns(2);
  EXPECT_EQ(s->GetIdleSoundHandle().GetPlayingID(), idle);
  EXPECT_FALSE(s->GetLowHealthSoundHandle().IsPlaying());
  struct Case {
    float health;
    bool low;
  };
  for (const Case& c : {Case{31.0f, false}, Case{30.0f, true}, Case{10.0f, true},
                        Case{80.0f, false}, Case{20.0f, true}}) {
    s->SetCurHealth(c.health, true, nullptr);
    Turns(1);
    EXPECT_EQ(s->GetLowHealthSoundHandle().IsPlaying(), c.low) << c.health;
    if (c.low) {
      EXPECT_EQ(s->GetLowHealthSoundHandle().GetPlayingID(), low);
    }
  }
  s->Kill();
  Turns(1);
  EXPECT_FALSE(s->GetLowHealthSoundHandle().IsPlaying());
}

// A soldier's loops end with him: the idle loop of a body the host deletes after 4 s, and the
// idle and breathing loops of a wounded soldier deleted for leaving the world, fall silent
// instead of playing on where he was.
TEST_F(SoldierWorld, TheSoldiersLoopsStopWhenHeIsDeleted) {
  OpenSoundEngine sound;
  GameSoundEngine::gSoundEnabled = true;
  ChunkWriter out;
  SoundConfigWriter w(out);
  w.BeginConfig();
  for (const char* name : {"idle_loop", "breath_loop"}) {
    w.BeginObject(Snd::Key::kTypeSound);
    w.Word(Snd::Key::kName, VekHash(name).Get());
    w.Float(Snd::Key::kLoop, 1.0f);
    w.Float(Snd::Key::kMode3D, 1.0f);
    w.Float(Snd::Key::kMinDistance, 1.0f);
    w.Float(Snd::Key::kMuteDistance, 100.0f);
    w.Float(Snd::Key::kMaxDistance, 100.0f);
    w.EndObject();
  }
  w.EndConfig();
  WithChunk(out, [](VekFileChunk& c) { Snd::EngineBase::LoadConfiguration(c, nullptr, true, nullptr, 0); });
  Snd::Sample sample{1, nullptr, 0, 220500, 22050.0f, 2, nullptr};
  for (const char* name : {"idle_loop", "breath_loop"}) {
    Snd::Sound::Properties* p = Snd::Sound::Properties::FindByHashID(VekHash(name).Get());
    ASSERT_NE(p, nullptr);
    p->samples.Add(reinterpret_cast<uintptr_t>(&sample), 1.0f, 0, 0);
    p->samples.Finish();
  }
  type->SetProperty(0x65A920BA, "idle_loop");
  type->SetProperty(0xF8D3E5D2, "breath_loop");
  // A listener at the origin, within hearing of the soldiers.
  static constexpr VekVector3 kOrigin{0.0f, 0.0f, 0.0f};
  Snd::Listener& ear = Snd::EngineBase::smListeners[0];
  ear.SetInUse(true);
  ear.position = &kOrigin;
  ear.velocity = &kOrigin;

  struct Case {
    bool wounded;  // at 20 of 100: breathing; else killed and left lying
  };
  for (const Case& c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.wounded);
    EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 0.0f}, -1);
    soldiers.back().release();  // the scheduler owns it from here
    if (c.wounded) s->SetCurHealth(20.0f, true, nullptr);
    Turns(4);
    Snd::VoiceVirtual* idle = s->GetIdleSoundHandle().GetVoiceVirtual();
    Snd::VoiceVirtual* breath = s->GetLowHealthSoundHandle().GetVoiceVirtual();
    ASSERT_NE(idle, nullptr);
    ASSERT_TRUE(idle->IsActive());
    ASSERT_EQ(breath != nullptr, c.wounded);
    if (c.wounded) {
      ASSERT_TRUE(breath->IsActive());
      s->SetPosition(VekVector3{1200.0f, 0.0f, 0.0f});
    } else {
      s->InstantDeath(DamageOwner(), false);
    }
    const uint32_t inUse = EntitySoldierClass::GetPool().GetInUse();
    Turns(c.wounded ? 4 : 100);
    ASSERT_EQ(EntitySoldierClass::GetPool().GetInUse(), inUse - 1);
    EXPECT_FALSE(idle->IsActive());
    if (breath != nullptr) {
      EXPECT_FALSE(breath->IsActive());
    }
  }
  type->SetProperty(0x65A920BA, "");
  type->SetProperty(0xF8D3E5D2, "");
  Snd::Sound::StopAll();
  ear.SetInUse(false);
  GameSoundEngine::gSoundEnabled = false;
  sound.Close();
}

// In a network game the machine's own player looks through his client world's copy: only that
// copy's turn tells his first-person view what the soldier does, and only that copy's death
// takes it away; the host world's soldier of the same player leaves the view alone.
TEST_F(SoldierWorld, OnlyTheClientWorldsCopyDrivesItsPlayersFirstPersonView) {
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  struct Case {
    bool clientWorld;
    bool drives;
  };
  for (const Case& c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.clientWorld);
    GameHooks::isClientWorld = c.clientWorld ? +[] { return true; } : +[] { return false; };
    FirstPerson::PreInit();
    FirstPerson::SetSoldierState(0, SoldierState::Riding);  // what another unit left there
    FirstPerson::Activate(0, true);
    EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 0.0f}, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetJoystickIndex(), c.drives ? 0 : -1);
    s->Crouch();
    Turns(2);
    EXPECT_EQ(FirstPerson::GetSoldierState(0),
              c.drives ? SoldierState::Crouch : SoldierState::Riding);
    s->Kill();
    EXPECT_EQ(FirstPerson::IsActive(0), !c.drives);
    soldiers.clear();
  }
  FirstPerson::PreInit();
  GameHooks::Reset();
}

// A turn of a bot writes to the high value-check stream, among its other checkpoints: at its
// start his position's X, the forward and turn axes, his velocity's X and his aimer's fire
// point and direction X; his AI controller's steer and target points' X; and for each contact
// of the collision step its normal and his velocity, then his position's X after the push out.
TEST_F(SoldierWorld, ATurnRecordsItsStartAimSteeringAndContactsAsValueChecks) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 0.0f}, -1);
  ASSERT_NE(s, nullptr);
  s->ReleaseController();
  s->AddController(new UnitMobileController(s), false);  // an AI controller, its task off
  Turns(20);
  s->destination.steerPoint = VekVector3{123.25f, 0.0f, 0.0f};
  s->destination.targetPoint = VekVector3{456.5f, 0.0f, 0.0f};
  const Aimer* aimer = s->GetAimer(0);
  ASSERT_NE(aimer, nullptr);
  const float start[] = {s->GetPosition().x, 0.0f, 0.0f, s->GetVelocity().x,
                         aimer->GetFirePos().x, aimer->GetDir().x};
  const float steering[] = {123.25f, 456.5f};

  TempFolder folder;
  VekStateFolder::Set(folder.Path().c_str());
  VekValues::Reset();
  const int cycle = VekValues::Cycle();
  VekValues::Begin(kValuesOff, kValuesOff, kValuesWrite);
  Turns(1);
  VekValues::End();
  const std::string bytes =
      ReadRecordFile(folder.File("values_h_" + std::to_string(cycle) + ".dat"));
  VekStateFolder::Set(nullptr);
  VekValues::Reset();

  const auto text = [](const void* p, size_t n) {
    return std::string(static_cast<const char*>(p), n);
  };
  const size_t begun = bytes.find(text(start, sizeof start));
  ASSERT_NE(begun, std::string::npos);
  EXPECT_NE(bytes.find(text(steering, sizeof steering), begun), std::string::npos);
  // The floor's contact: its normal, 12 bytes of velocity, the position after the push.
  const VekVector3 up{0.0f, 1.0f, 0.0f};
  const float x = s->GetPosition().x;
  bool contact = false;
  for (size_t at = bytes.find(text(&up, sizeof up)); at != std::string::npos && !contact;
       at = bytes.find(text(&up, sizeof up), at + 1)) {
    contact = bytes.compare(at + 24, sizeof x, text(&x, sizeof x)) == 0;
  }
  EXPECT_TRUE(contact);
}

// The AI debug ring of a soldier near the first view, drawn by his turn's task.
TEST_F(SoldierWorld, PathingRadiusNearTheFirstView) {
  vehicle_test::CheckPathingRadiusNearTheFirstView(
      [&](const VekVector3& at) -> const GameObject* {
        EntitySoldier* s = Place(at);
        return s != nullptr && s->Update(kSoldierTurn) ? s : nullptr;
      },
      [&] { soldiers.clear(); });
}

// A soldier drawn up close rustles a prop it walks into once, from its own turn update, and the
// next prop on its way once more; one that is not drawn (no animator) tests nothing.
TEST_F(SoldierWorld, ADrawnSoldierWalkingIntoPropsPlaysEachCollisionSoundOnce) {
  rig_test::UseRigAnimation();
  PropTestModel bush("bush", 4.0f);  // found within 2 m of its middle
  PropTestModel rock("rock", 4.0f);
  PropGenerator::Init();
  PropSource source;
  PropModelSource a;
  a.name = "bush";
  a.collisionSound = "bush_rustle";
  PropModelSource b;
  b.name = "rock";
  b.collisionSound = "rock_bump";
  source.layers.push_back({0.0f, {}, {a, b}});
  ReadProps(source);
  PropCluster& cluster = *PropGenerator::mClusterObjectArray[0];
  const float z[] = {-8.0f, -2.0f};  // the bush where the soldier stands, the rock ahead
  for (int i = 0; i < 2; ++i) {
    PropModel* model = PropGenerator::mPropLayers[0].mModels[i];
    PropObject* object = model->CreateObject(-10.0f, -z[i], 0.0f);  // the file's z runs south
    cluster.mLayers[0].mObjects.Add(&object->mNode, object);
  }
  cluster.SetRenderPos(VekVector3(-10.0f, 0.0f, -5.0f));
  cluster.Activate();
  static std::vector<uint32_t> played;
  played.clear();
  GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3*, const VekVector3*,
                                const Snd::VoiceVirtual*) {
    const uint32_t id = sound.GetID();
    if (id == VekHash("bush_rustle").Get() || id == VekHash("rock_bump").Get()) {
      played.push_back(id);
    }
  };
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, -8.0f});
  Turns(20);  // a second in the bush, never drawn
  EXPECT_TRUE(played.empty());
  auto frames = [&](int n) {
    for (int frame = 0; frame < n; ++frame) {
      Turns(1);
      VuvRenderer::SetFrameNumber(VuvRenderer::GetFrameNumber() + 1);
      ++rig_test::gTurn;
      s->Render(0, 1.0f, 0);
    }
  };
  frames(20);  // drawn, still standing in the bush
  EXPECT_EQ(played, (std::vector<uint32_t>{VekHash("bush_rustle").Get()}));
  s->SetAxis(EntitySoldier::kAxisForward, 0.2f);  // 1.8 m/s towards the rock
  frames(100);
  EXPECT_GT(s->GetPosition().z, -1.0f);
  EXPECT_EQ(played,
            (std::vector<uint32_t>{VekHash("bush_rustle").Get(), VekHash("rock_bump").Get()}));
  GameSound::sPlayObserver = nullptr;
  PropGenerator::Cleanup();
  AnimationClock::Reset();
  VuvAnimation::ClearTable();
}

// A thrown soldier hits the ground with the body fall of his ground's foley: once when he lies
// down at once, and once when he has tumbled first (at the end of the tumble, not its start).
TEST_F(SoldierWorld, AThrownSoldierHitsTheGroundWithTheBodyFall) {
  soldier_foley::Load({"terrain"});
  type->SetProperty(soldier_foley::kFoleyClassKey, soldier_foley::kFoleyClass);
  static std::vector<uint32_t> played;
  GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3*, const VekVector3*,
                                const Snd::VoiceVirtual*) { played.push_back(sound.GetID()); };
  const uint32_t bodyFall = soldier_foley::Sound("terrain", FoleyFXSoldier::kBodyFall);
  struct Case {
    VekVector3 push;  // velocity given by the blast (m/s)
    bool tumbles;
  };
  float x = -12.0f;
  for (const Case& c : {Case{{0.0f, 3.0f, 0.0f}, false}, Case{{0.0f, 3.2f, 8.0f}, true}}) {
    SCOPED_TRACE(c.tumbles);
    EntitySoldier* s = Place(VekVector3{x, 0.0f, -15.0f});
    x += 4.0f;
    Turns(3);
    played.clear();
    s->ApplyPush(Normalize(c.push), Length(c.push));
    ASSERT_EQ(s->GetState(), SoldierState::Thrown);
    bool tumbled = false;
    int fallsBeforeLying = 0;
    for (int i = 0; i < 100 && s->GetState() != SoldierState::Stand; ++i) {
      if (s->GetState() != SoldierState::ThrownLand) {
        fallsBeforeLying = static_cast<int>(std::count(played.begin(), played.end(), bodyFall));
      }
      Turns(1);
      tumbled = tumbled || s->GetState() == SoldierState::Tumble;
    }
    EXPECT_EQ(s->GetState(), SoldierState::Stand);
    EXPECT_EQ(tumbled, c.tumbles);
    EXPECT_EQ(fallsBeforeLying, 0);  // nothing while thrown or tumbling
    EXPECT_EQ(std::count(played.begin(), played.end(), bodyFall), 1);
  }
}

// A soldier falling into the water faster than 5 m/s splashes with his class's splash effect
// where he is. Falling as fast onto dry ground, or too slowly into the water, splashes nothing;
// two soldiers falling in together splash once, the splashes of all soldiers being a second apart.
TEST_F(SoldierWorld, AFallIntoTheWaterSplashes) {
  type->mImpactThreshold[0] = 100.0f;  // the landings do not hurt
  type->SetProperty(0xDEA64CFA, "test_splash");
  static std::vector<VekVector3> splashes;
  WaterEffect::sAddObserver = [](uint32_t effect, const VekVector3& at, const VekVector3&) {
    if (effect == VekHash("test_splash").Get()) splashes.push_back(at);
  };
  struct Case {
    float water;   // surface height; below -100: no water
    float height;  // the drop
    int soldiers;
    size_t splashes;
  };
  float x = -16.0f;
  for (const Case& c : {Case{-1000.0f, 12.0f, 1, 0}, Case{3.0f, 12.0f, 1, 1},
                        Case{0.5f, 0.6f, 1, 0}, Case{3.0f, 12.0f, 2, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.water << " " << c.height << " " << c.soldiers);
    if (c.water < -100.0f) {
      UnloadWater();
    } else {
      LoadWater(WaterPlane(c.water));
    }
    std::vector<EntitySoldier*> dropped;
    for (int i = 0; i < c.soldiers; ++i) {
      dropped.push_back(Place(VekVector3{x, c.height, -12.0f}));
      x += 3.0f;
    }
    EntitySoldier::sSplashTimer = EntitySoldier::kSplashInterval;  // none in the last second
    splashes.clear();
    Turns(40);
    for (EntitySoldier* s : dropped) EXPECT_NEAR(s->GetPosition().y, 0.0f, 0.05f);  // landed
    ASSERT_EQ(splashes.size(), c.splashes);
    if (!splashes.empty()) {
      EXPECT_LT(splashes[0].y, c.water);  // where the soldier was: under the surface
      EXPECT_GT(splashes[0].y, 0.0f);
      EXPECT_NEAR(splashes[0].x, dropped[0]->GetPosition().x, 1e-3f);
    }
  }
}

// Moving through the water a soldier leaves wakes, and they give his foley the water's record:
// even sinking through it, touching nothing, he sounds like water from then on.
TEST_F(SoldierWorld, WakesGiveTheSoldiersFoleyTheWatersRecord) {
  soldier_foley::Load({"terrain", "water"});
  type->SetProperty(soldier_foley::kFoleyClassKey, soldier_foley::kFoleyClass);
  type->mImpactThreshold[0] = 100.0f;
  EntitySoldier* s = Place(VekVector3{-10.0f, 25.0f, -12.0f});
  ASSERT_EQ(s->GetFoleyCollider().GetCurrentGroup(), FoleyFXGroup::GetTerrainFX());
  Turns(4);  // falling through dry air
  EXPECT_EQ(s->GetFoleyCollider().GetCurrentGroup(), FoleyFXGroup::GetTerrainFX());
  LoadWater(WaterPlane(30.0f));
  EntitySoldier::sWakeTimer = 0.0f;
  Turns(6);
  ASSERT_FALSE(s->IsOnGround());
  ASSERT_GT(s->GetPosition().y, 10.0f);
  EXPECT_EQ(s->GetFoleyCollider().GetCurrentGroup(), FoleyFXGroup::GetWaterFX());
}

// Each contact tells the soldier's foley what he touches: he jumps with the sound of the bare
// ground (the terrain's record), of a stone slab's material, or of the water he stands in.
TEST_F(SoldierWorld, ContactsChooseTheGroundsFoley) {
  soldier_foley::Load({"terrain", "water", "stone"});
  type->SetProperty(soldier_foley::kFoleyClassKey, soldier_foley::kFoleyClass);
  GameSoundHooks::waterHeight = VuvWater::GetWaterHeight;  // as the program installs it
  FoleyFXCollideeClass stone;
  Slab("stone", stone);
  struct Case {
    const char* material;
    VekVector3 at;
    float water;  // below -100: none
  };
  for (const Case& c : {Case{"terrain", {-12.0f, 0.0f, -12.0f}, -1000.0f},
                        Case{"stone", {-4.0f, 0.5f, -12.0f}, -1000.0f},
                        Case{"water", {-12.0f, 0.0f, -4.0f}, 0.6f}}) {
    SCOPED_TRACE(c.material);
    if (c.water > -100.0f) LoadWater(WaterPlane(c.water));
    EntitySoldier* s = Place(c.at);
    Turns(15);
    Tap(s, EntitySoldier::kButtonJump);
    ASSERT_EQ(s->GetState(), SoldierState::Jump);
    EXPECT_EQ(s->GetActionSoundHandle().GetPlayingID(),
              soldier_foley::Sound(c.material, FoleyFXSoldier::kJump));
    Turns(30);
    soldiers.clear();
  }
}

// The jump's sound goes up with the jumper, not left where he took off.
TEST_F(SoldierWorld, TheJumpSoundFollowsTheJumper) {
  soldier_foley::Load({"terrain"});
  type->SetProperty(soldier_foley::kFoleyClassKey, soldier_foley::kFoleyClass);
  EntitySoldier* s = Place(VekVector3{-12.0f, 0.0f, -12.0f});
  Turns(15);
  Tap(s, EntitySoldier::kButtonJump);
  ASSERT_EQ(s->GetState(), SoldierState::Jump);
  const VekVector3 takeOff = s->GetActionSoundHandle().GetPosition();
  Turns(2);
  // Each turn the voice takes the place the soldier starts the turn from.
  const VekVector3 risen = s->GetPosition();
  ASSERT_GT(risen.y, takeOff.y + 0.1f);
  Turns(1);
  ASSERT_EQ(s->GetActionSoundHandle().GetPlayingID(),
            soldier_foley::Sound("terrain", FoleyFXSoldier::kJump));
  EXPECT_EQ(s->GetActionSoundHandle().GetPosition(), risen);
}

// Where the material's record for soldiers is an impact sound, a soldier landing on it plays it.
TEST_F(SoldierWorld, LandingOnAMaterialPlaysItsImpactSound) {
  soldier_foley::Load({"terrain"}, {"metal"});
  type->SetProperty(soldier_foley::kFoleyClassKey, soldier_foley::kFoleyClass);
  FoleyFXCollideeClass metal;
  Slab("metal", metal);
  static int clangs = 0;
  clangs = 0;
  GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3*, const VekVector3*,
                                const Snd::VoiceVirtual*) {
    if (sound.GetID() == VekHash("metal_impact").Get()) ++clangs;
  };
  EntitySoldier* onGround = Place(VekVector3{-12.0f, 2.0f, -12.0f});
  Turns(20);
  EXPECT_NEAR(onGround->GetPosition().y, 0.0f, 0.05f);
  EXPECT_EQ(clangs, 0);  // the bare ground has no impact sound
  EntitySoldier* onPlate = Place(VekVector3{-4.0f, 2.5f, -12.0f});
  Turns(20);
  EXPECT_NEAR(onPlate->GetPosition().y, 0.5f, 0.05f);
  EXPECT_GE(clangs, 1);
}

// Landing on or crushed by a driven object charges it to its driver's character.
TEST_F(SoldierWorld, ADrivenObjectAnswersForItsDamage) {
  Character driver;
  EntitySoldier* pilot = Place(VekVector3{10.0f, 0.0f, 10.0f});
  pilot->SetCharacter(&driver);
  pilot->SetTeam(2);                                // an enemy's
  GameHooks::missionTime = [] { return 100.0f; };  // the driven object is no new one
  CollisionModel* flagged = Model(Box(1, 1, 1));
  flagged->mCountsAsStatic = true;
  collision_world_test::WorldObject vehicle(kCollisionRigid, flagged, VekVector3{-10.0f, 0.0f, 0.0f},
                                            1.0f, pilot);
  struct Case {
    float speed;       // the soldier's closing speed
    float pressSpeed;  // the driven object's vertical speed (downwards it presses from above)
    float depth;
    bool dies;
  };
  for (const Case& c : {Case{-15.0f, 0.0f, 0.01f, false}, Case{0.0f, -2.0f, 0.5f, true}}) {
    pilot->SetVelocity(VekVector3{0.0f, c.pressSpeed, 0.0f});
    EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, 3.0f * soldiers.size()});
    s->SetVelocity(VekVector3{0.0f, c.speed, 0.0f});
    CollisionResult hit;
    // Landing on it, or pressed down by it at a slant (a push out lengthened past 2 m).
    hit.normal = c.dies ? Normalize(VekVector3{0.2f, -1.0f, 0.0f}) : VekVector3{0.0f, 1.0f, 0.0f};
    hit.depth = c.depth;
    hit.body = static_cast<uint8_t>(type->GetLowerBodyId(0));
    s->CollisionCallback(hit, &vehicle, nullptr);
    EXPECT_LT(s->GetCurHealth(), 100.0f) << c.speed;
    EXPECT_EQ(s->IsAlive(), !c.dies) << c.speed;
    EXPECT_EQ(s->GetLastDamageOwner().character, &driver) << c.speed;
    EXPECT_EQ(s->GetLastDamageOwner().objectClass, type.get()) << c.speed;
  }
  pilot->SetCharacter(nullptr);
  GameHooks::missionTime = nullptr;
}

// Walking into a wall sums its normal for the AI's side-step; the floor under him adds nothing.
TEST_F(SoldierWorld, WallsPushTheSoldierAsideForTheAI) {
  Make(kCollisionStatic, Box(4.0f, 2.0f, 0.5f), VekVector3{-10.0f, 2.0f, -8.0f}, 5.0f)
      ->AddStaticToCollisionManager();
  EntitySoldier* walker = Place(VekVector3{-10.0f, 0.0f, -12.0f});
  EntitySoldier* idle = Place(VekVector3{-10.0f, 0.0f, 10.0f});
  walker->SetAxis(EntitySoldier::kAxisForward, 1.0f);
  Turns(30);
  EXPECT_GT(walker->GetPosition().z, -10.0f);  // at the wall
  EXPECT_LT(walker->GetPosition().z, -8.5f);
  ASSERT_GT(Length(walker->aiCollisionPush), 0.5f);
  EXPECT_NEAR(Normalize(walker->aiCollisionPush).z, -1.0f, 1e-3f);
  EXPECT_EQ(idle->aiCollisionPush, gVectorZero);
}

// A soldier on an attached body (a seated pilot, a stuck mine) stands on it as on another
// soldier: held up and set on it, never pulled down.
TEST_F(SoldierWorld, AnAttachedBodyHoldsTheSoldierUp) {
  struct Case {
    float normalY;
    bool heldUp;
  };
  for (const Case& c : {Case{1.0f, true}, Case{-1.0f, false}}) {
    EntitySoldier* s = Place(VekVector3{-10.0f, 3.0f, 3.0f * soldiers.size()});
    Contact attached(kCollisionAttached, Model(Box(1, 1, 1)));
    s->SetVelocity(VekVector3{0.0f, -3.0f, 0.0f});
    const VekVector3 before = s->GetPosition();
    CollisionResult hit;
    hit.normal = VekVector3{0.0f, c.normalY, 0.0f};
    hit.depth = 0.05f;
    hit.body = static_cast<uint8_t>(type->GetLowerBodyId(0));
    EXPECT_TRUE(s->CollisionCallback(hit, &attached, nullptr));
    EXPECT_EQ(s->IsOnGround(), c.heldUp) << c.normalY;
    EXPECT_EQ(s->GetVelocity().y, c.heldUp ? 0.0f : -3.0f) << c.normalY;
    EXPECT_NEAR(s->GetPosition().y - before.y, c.heldUp ? 0.05f : 0.0f, 1e-6f) << c.normalY;
  }
}

// Within one collision sweep, a push out of a contact no longer drives into a surface met before
// in it: pushed off a slope against a wall already touched, the soldier rises along the wall.
TEST_F(SoldierWorld, APushSlidesAlongTheSurfacesAlreadyMet) {
  struct Case {
    bool wallMet;
    float dx;  // the push's sideways part
  };
  for (const Case& c : {Case{false, -0.06f}, Case{true, 0.0f}}) {
    EntitySoldier* s = Place(VekVector3{-10.0f, 3.0f, 3.0f * soldiers.size()});
    Contact slope(kCollisionStatic, Model(Box(1, 1, 1)));
    Restrictor restrictor;
    if (c.wallMet) restrictor.AddNormal(VekVector3{1.0f, 0.0f, 0.0f});
    const VekVector3 before = s->GetPosition();
    CollisionResult hit;
    hit.normal = VekVector3{-0.6f, 0.8f, 0.0f};
    hit.depth = 0.1f;
    hit.body = static_cast<uint8_t>(type->GetLowerBodyId(0));
    s->CollisionCallback(hit, &slope, &restrictor);
    const VekVector3 moved = s->GetPosition() - before;
    EXPECT_NEAR(moved.x, c.dx, 1e-5f) << c.wallMet;
    EXPECT_GT(moved.y, 0.0f) << c.wallMet;
  }
}

// A prone body lying on something narrow realigns to what lies straight below two points past
// its ends, near or as far as 10 m down; nothing within 10 m leaves it as it lies.
TEST_F(SoldierWorld, AProneBodyRealignsToWhatLiesUpToTenMetresBelowItsEnds) {
  struct Case {
    float height;  // of the narrow block he lies across, over the floor
    bool realigned;
  };
  for (const Case& c : {Case{1.0f, true}, Case{4.0f, true}, Case{11.0f, false}}) {
    SCOPED_TRACE(c.height);
    soldiers.clear();
    objects.clear();
    ASSERT_TRUE(Make(kCollisionStatic, Box(2.0f, c.height / 2.0f, 0.3f),
                     VekVector3{-10.0f, c.height / 2.0f, 0.0f}, c.height / 2.0f + 2.1f)
                    ->AddStaticToCollisionManager());
    EntitySoldier* s = Place(VekVector3{-10.0f, c.height, 0.0f});
    Turns(5);
    static_cast<Controllable*>(s)->Prone();
    Turns(20);
    ASSERT_EQ(s->GetState(), SoldierState::Prone);
    ASSERT_NEAR(s->GetPosition().y, c.height, 0.1f);
    // Tilted 0.2 rad nose-up and pressed a little into the block: the collision step meets it.
    const VekVector3 z{0.0f, std::sin(0.2f), std::cos(0.2f)};
    const VekVector3 x = Normalize(CrossProduct(gVectorUnitY, z));
    s->SetMatrix(VekMatrix(x, CrossProduct(z, x), z, VekVector3{-10.0f, c.height - 0.05f, 0.0f}));
    s->SetVelocity(VekVector3{0.0f, 0.0f, 0.0f});
    Turns(1);
    const VekVector3 after = s->GetMatrix().GetZAxis();
    if (c.realigned) {
      EXPECT_LT(after.y, z.y - 0.005f);
    } else {
      EXPECT_EQ(after, z);
    }
  }
}

// The client world leaves a soldier alone on a turn that re-simulates what the host's update did
// not carry him in, and on its minimal step (0.0001 s): neither his turn (he does not speed up)
// nor his post-collision task (a tilted prone body is not realigned) runs.
TEST_F(SoldierWorld, TheClientWorldLeavesSkippedSoldiersAlone) {
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, -12.0f});
  Turns(5);
  Controllable* unit = s;
  unit->Prone();
  Turns(5);
  ASSERT_EQ(s->GetState(), SoldierState::Prone);
  static bool localTurn = false, skipped = false;
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  GameHooks::isLocalTurn = [] { return localTurn; };
  GameHooks::isSkipped = [](const GameObject*) { return skipped; };
  struct Case {
    bool localTurn, skipped;
    float dt;
    bool leftAlone;
  };
  for (const Case& c : {Case{false, true, kSoldierTurn, true}, Case{true, true, kSoldierTurn, false},
                        Case{false, false, kSoldierTurn, false},
                        Case{true, false, EntitySoldier::kClientIdleTurn, true}}) {
    SCOPED_TRACE(::testing::Message() << c.localTurn << c.skipped << c.dt);
    localTurn = c.localTurn;
    skipped = c.skipped;
    // Tilted 0.2 rad nose-up, crawling forward from a stop.
    const VekMatrix& m = s->GetMatrix();
    const VekVector3 z = Normalize(VekVector3{m.GetZAxis().x, 0.0f, m.GetZAxis().z} * std::cos(0.2f) +
                                   VekVector3{0.0f, std::sin(0.2f), 0.0f});
    const VekVector3 x = Normalize(CrossProduct(gVectorUnitY, z));
    // Pressed a little into the floor: the collision step meets it this turn.
    const VekVector3 at{m.GetTranslation().x, -0.05f, m.GetTranslation().z};
    s->SetMatrix(VekMatrix(x, CrossProduct(z, x), z, at));
    s->SetVelocity(VekVector3{0.0f, 0.0f, 0.0f});
    s->SetAxis(EntitySoldier::kAxisForward, 1.0f);
    const VekVector3 tilt = s->GetMatrix().GetZAxis();
    Thread::UpdateAll(c.dt, false, false);
    s->SetAxis(EntitySoldier::kAxisForward, 0.0f);
    EXPECT_EQ(SquaredLength(s->GetVelocity()) == 0.0f, c.leftAlone);
    EXPECT_EQ(s->GetMatrix().GetZAxis() == tilt, c.leftAlone);
  }
  GameHooks::Reset();
}

// The "EntitySoldier" timer measures each turn a soldier is updated, not a bot's skipped one.
TEST_F(SoldierWorld, TheSoldierTimerMeasuresItsTurns) {
  const PerformanceTimer* timer = PerformanceTimer::Find("EntitySoldier");
  ASSERT_NE(timer, nullptr);
  Place(VekVector3{-10.0f, 0.0f, -12.0f});
  Place(VekVector3{-6.0f, 0.0f, -12.0f}, -1);  // a bot: every other turn
  const int before = timer->CallCount();
  Turns(4);
  EXPECT_EQ(timer->CallCount() - before, 4 + 2);
}

// With the developer switch sNoAiMovements on, a bot's forward and strafe steering is zeroed
// each turn and he stands where he is; off, the same steering walks him.
TEST_F(SoldierWorld, TheNoAiMovementsSwitchHoldsBotsWhereTheyStand) {
  EntitySoldier* bot = Place(VekVector3{-15.0f, 0.0f, 5.0f}, -1);
  ASSERT_NE(bot->GetController(), nullptr);
  Turns(4);
  const auto walk = [&] {
    const VekVector3 start = bot->GetPosition();
    for (int i = 0; i < 20; ++i) {
      bot->SetAxis(EntitySoldier::kAxisForward, 1.0f);
      bot->SetAxis(EntitySoldier::kAxisStrafe, 0.5f);
      Turns(1);
    }
    return LengthXZ(bot->GetPosition() - start);
  };
  AIUtil::sNoAiMovements = true;
  EXPECT_LT(walk(), 1e-3f);
  AIUtil::sNoAiMovements = false;
  EXPECT_GT(walk(), 1.0f);
}

// The soldier's turn, drawing and animation timers show in the timer lines in black.
TEST_F(SoldierWorld, TheSoldierTimersAreDrawnInBlack) {
  rig_test::UseRigAnimation();
  PerformanceTimer::DrawAndReset();
  PerformanceTimer::SetTimersEnabled(true);
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, -12.0f});
  for (int frame = 0; frame < 3; ++frame) {
    Turns(1);
    VuvRenderer::SetFrameNumber(VuvRenderer::GetFrameNumber() + 1);
    ++rig_test::gTurn;
    s->Render(0, 1.0f, 0);
  }
  PerformanceTimer::DrawAndReset();
  PerformanceTimer::SetTimersEnabled(false);
  std::set<std::string> seen;
  for (int i = 0; i < PerformanceTimer::LineCount(); ++i) {
    const PerformanceTimer::Line& line = PerformanceTimer::GetLine(i);
    const std::string text = line.text;
    for (const char* name : {"EntitySoldier", "SoldierRender", "SoldierAnimate"}) {
      if (text.size() >= std::strlen(name) && text.compare(text.size() - std::strlen(name), std::string::npos, name) == 0) {
        seen.insert(name);
        EXPECT_EQ(line.colour, VuvColor::BLACK) << name;
      }
    }
  }
  EXPECT_EQ(seen.size(), 3u);
  AnimationClock::Reset();
  VuvAnimation::ClearTable();
}

// The low-health sound is heard where the soldier is as he moves (where each turn finds him),
// not where it started.
TEST_F(SoldierWorld, TheLowHealthSoundFollowsTheSoldier) {
  type->SetProperty(0xF8D3E5D2, "soldier_lowhealth");
  EntitySoldier* s = Place(VekVector3{-10.0f, 0.0f, -15.0f});
  s->SetCurHealth(10.0f, true, nullptr);
  Turns(2);
  ASSERT_TRUE(s->GetLowHealthSoundHandle().IsPlaying());
  s->SetAxis(EntitySoldier::kAxisForward, 1.0f);
  Turns(20);
  const VekVector3 turnStart = s->GetPosition();
  Turns(1);
  EXPECT_GT(s->GetPosition().z, -10.0f);
  EXPECT_NEAR(Length(s->GetLowHealthSoundHandle().GetPosition() - turnStart), 0.0f, 1e-4f);
}

// Within 5 m below the level's flight ceiling a soldier in the air is pushed down, the harder
// the closer he is: a jump stays lower, and a thrust jet that climbs for ever under a high
// ceiling is held about a low one.
TEST_F(SoldierWorld, TheFlightCeilingPushesAirborneSoldiersDown) {
  type->mJetAcceleration = 30.0f;  // more than gravity: the jet climbs
  struct Case {
    bool jet;
    float ceiling;
    float highest, below;  // the highest point reached lies above `highest` and below `below`
  };
  for (const Case& c : {Case{false, 200.0f, 1.7f, 2.1f}, Case{false, 3.0f, 0.0f, 1.2f},
                        Case{true, 200.0f, 20.0f, 1000.0f}, Case{true, 10.0f, 6.0f, 14.0f}}) {
    SCOPED_TRACE(::testing::Message() << c.jet << " " << c.ceiling);
    AIUtil::gMaxFlyHeight = c.ceiling;
    EntitySoldier* s = Place(VekVector3{-12.0f + 4.0f * soldiers.size(), 0.0f, -12.0f});
    s->SetJetFuel(1.0f);
    Turns(12);
    Tap(s, EntitySoldier::kButtonJump);
    if (c.jet) Tap(s, EntitySoldier::kButtonJump);
    ASSERT_EQ(s->GetState(), c.jet ? SoldierState::Jet : SoldierState::Jump);
    float highest = s->GetPosition().y;
    for (int i = 0; i < 60; ++i) {
      Turns(1);
      highest = std::max(highest, s->GetPosition().y);
    }
    EXPECT_GT(highest, c.highest);
    EXPECT_LT(highest, c.below);
    soldiers.clear();
  }
  AIUtil::gMaxFlyHeight = 200.0f;
}

}  // namespace
