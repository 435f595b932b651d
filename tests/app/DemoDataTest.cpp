// The demo's data as the level writer builds it, read by the engine's own loader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ai/AIUtil.h"
#include "ai/BaseHint.h"
#include "ai/ControllerManager.h"
#include "ai/HintManager.h"
#include "ai/UnitMobileController.h"
#include "ai/agents/UnitAgent.h"
#include "ai/agents/UnitTrooperAgent.h"
#include "ai/agents/UnitCombatAgent.h"
#include "ai/path/AIPath.h"
#include "ai/path/ConnectivityGraphFollower.h"
#include "ai/path/PathFollower.h"
#include "ai/path/PathManager.h"
#include "ai/path/ConnectivityGraph.h"
#include "ai/path/ConnectivityGraphManager.h"
#include "ai/path/PathFinder.h"
#include "DemoMissionFixture.h"
#include "HeadlessGame.h"
#include "app/CommandLineSettings.h"
#include "app/GameMain.h"
#include "app/GameState.h"
#include "app/GameStateSetup.h"
#include "app/LoadUtil.h"
#include "app/PlayerProfile.h"
#include "app/detail/GameHooksSetup.h"
#include "app/ShellLoop.h"
#include "app/Skarnel.h"
#include "collision/CollisionManager.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "core/Thread.h"
#include "collision/CollisionObject.h"
#include "view/DeathCamera.h"
#include "view/input/RawControllerInputs.h"
#include "view/input/SKInputManager.h"
#include "view/rumble/RumbleRegionManager.h"
#include "view/input/VuvInputManager.h"
#include "entity/AnimationClock.h"
#include "core/MemoryPool.h"
#include "core/VekClock.h"
#include "core/VekHandled.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "core/VekStateFolder.h"
#include "core/VekValues.h"
#include "effects/BlurEffect.h"
#include "effects/ColorControl.h"
#include "effects/DecalManager.h"
#include "effects/EffectHooks.h"
#include "effects/HeatShimmerEffect.h"
#include "effects/MotionBlurEffect.h"
#include "effects/ParticleEmitter.h"
#include "effects/ParticleEmitterClass.h"
#include "effects/ParticleEmitterInfo.h"
#include "effects/ParticleEmitterObject.h"
#include "effects/SKEffect.h"
#include "effects/ScopeBlurEffect.h"
#include "effects/ScreenFilterEffect.h"
#include "effects/LightningEffect.h"
#include "render/shaders/pcTerrainShader.h"
#include "effects/WaterEffect.h"
#include "effects/WeatherEffect.h"
#include "entity/EntityClass.h"
#include "entity/GameHooks.h"
#include "ai/ReserveManager.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "entity/SoldierAnimator.h"
#include "platform/PlatformEvents.h"
#include "platform/PlatformKey.h"
#include "render/SKRenderer.h"
#include "render/Screenshot.h"
#include "port/d3d/BXGLCallCount.h"
#include "port/d3d/BXGLExtensions.h"
#include "render/VuvDebug.h"
#include "render/VuvDropShadowManager.h"
#include "render/VuvLight.h"
#include "render/VuvParticleRenderer.h"
#include "render/VuvPath.h"
#include "render/VuvPose.h"
#include "render/VuvRenderer.h"
#include "render/VuvSceneManager.h"
#include "world/BirdParticleManager.h"
#include "world/FishParticleManager.h"
#include "world/LeafParticleManager.h"
#include "world/entities/GrassPatch.h"
#include "world/entities/GrassPatchClass.h"
#include "world/entities/GrassPatchRenderable.h"
#include "world/entities/LeafPatch.h"
#include "world/entities/LeafPatchClass.h"
#include "world/entities/LeafPatchRenderable.h"
#include "entity/GameModel.h"
#include "entity/MountedTurret.h"
#include "entity/MountedTurretClass.h"
#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "sound/snd/SndBus.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndSound.h"
#include "entity/ChunkCluster.h"
#include "entity/ChunkClusterManager.h"
#include "props/EntityBuilding.h"
#include "props/EntityBuildingArmed.h"
#include "props/EntityTrap.h"
#include "props/EntityDoor.h"
#include "props/EntityHologram.h"
#include "props/EntityLight.h"
#include "props/EntityLightClass.h"
#include "weapon/DamageDesc.h"
#include "weapon/ExplosionClass.h"
#include "props/EntityProp.h"
#include "props/EntityWater.h"
#include "world/SkyDome.h"
#include "world/TerrainRenderable.h"
#include "world/VuvTerrain.h"
#include "world/VuvWater.h"
#include "world/pcVuvWater.h"
#include "render/VuvModel.h"
#include "sound/snd/SndBus.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndSampleBankBase.h"
#include "tools/sound/DemoSound.h"
#include "tools/terrain/DemoTerrain.h"
#include "render/VuvTexture.h"
#include "rules/Character.h"
#include "support/LogCapture.h"
#include "tools/level/LevelWriter.h"
#include "rules/PlanetaryBonusManager.h"
#include "rules/TriggerRegionManager.h"
#include "script/CurrentLevel.h"
#include "script/LuaHelper.h"
#include "rules/Team.h"
#include "rules/Objective.h"
#include "ai/CombatUtil.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/PlayerStats.h"
#include "rules/SpawnManager.h"
#include "rules/VoiceOverManager.h"
#include "script/callbacks/LuaCallbacks.h"
#include "sound/GameSound.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "weapon/Ordnance.h"
#include "weapon/OrdnanceBullet.h"
#include "weapon/PowerupStation.h"
#include "weapon/OrdnanceGrenade.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponCannon.h"
#include "weapon/WeaponClass.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "core/VuvCommandConsole.h"
#include "ai/UnitMobileController.h"
#include "vehicle/EntityFlyer.h"
#include "vehicle/EntityHover.h"
#include "vehicle/EntityWalker.h"
#include "tools/anim/WalkerRig.h"
#include "tools/anim/GorvakRig.h"
#include "vehicle/EntityDroid.h"
#include "vehicle/EntityGorvak.h"
#include "weapon/WeaponRemote.h"
#include "vehicle/EntityHoverClass.h"
#include "vehicle/VehiclePools.h"
#include "core/VekHandled.h"
#include "support/ScriptedController.h"
#include "support/TempFolder.h"
#include "support/TestGameObject.h"
#include "props/EntityMine.h"
#include "weapon/PowerupItem.h"
#include "weapon/WeaponDispenser.h"
#include "ui/MineDisplay.h"
#include "ui/StatIconDisplay.h"
#include "ui/MessageDisplay.h"
#include "ui/StatusDisplay.h"
#include "ui/ReticuleDisplay.h"
#include "ui/ScopeDisplay.h"
#include "ui/ToolTipsDisplay.h"
#include "effects/ScopeBlurEffect.h"
#include "ui/CaptureDisplay.h"
#include "ui/MapDisplay.h"
#include "ui/TeamDisplay.h"
#include "rules/VehicleSpawn.h"
#include "ai/PlayerController.h"
#include "ai/SquadCommands.h"
#include "ai/VehicleManager.h"
#include "support/LogCapture.h"

namespace {

// The demo mission reads "demo/demo.lvl", whose class chunk derives a soldier type. After the
// 39 root definitions and the mine and pickup its soldiers dispense and drop, it is the first
// class the mission registers.
TEST(AppDemoData, DemoLevelDerivesASoldierTypeAfterTheRoots) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(KORVALEN_DEMO_DATA);
  EntityClass::UnlinkAll();
  GameState::CreateBaseEntityClasses();
  ASSERT_EQ(EntityClass::GetCount(), 39);
  VuvLight::SetSunlightDirection(VekVector3(0.0f, -1.0f, 0.0f));
  EXPECT_TRUE(LoadUtil::ReadDataFile("demo/demo.lvl"));
  std::filesystem::current_path(previous);
  // Its sky turns the sun 35 degrees off the vertical (215 from straight up), towards +x and +z.
  const VekVector3 sun = VuvRenderer::GetSunlightDirection();
  EXPECT_NEAR(sun.y, std::cos(215.0f * 0.017453292f), 1e-4f);
  EXPECT_GT(sun.x, 0.0f);
  EXPECT_GT(sun.z, 0.0f);
  VuvLight::SetSunlightDirection(VekVector3(0.0f, -1.0f, 0.0f));

  const EntityClass* trooper = EntityClass::Find(VekHash("demo_trooper").Get());
  ASSERT_NE(trooper, nullptr);
  EXPECT_EQ(trooper->GetIndex(), 41);
  EXPECT_EQ(trooper->GetBase(), EntityClass::Find(VekHash("soldier").Get()));
  EXPECT_EQ(trooper->GetBase()->GetIndex(), 10);
  EXPECT_STREQ(trooper->GetLabel(), "Trooper");
  EXPECT_STREQ(trooper->GetDerivedRttiName(), "EntitySoldierClass");  // its base's kind
  // The crate's game model is filed with its render model, which carries the stencil shadow
  // volume the crate prop casts.
  const GameModel* crate = GameModel::Find(VekHash("demo_crate").Get());
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(crate->GetVuvModel(), nullptr);
  EXPECT_NE(crate->GetVuvModel()->GetStencilShadow(), nullptr);
  // What the world made (bodies, vegetation, posts, the outposts' lit beacons, animations and
  // models in their registries) goes as a state's end lets it go: read outside a state, it
  // would otherwise stay listed into the next state's heaps. Its sound (banks, sets, buses)
  // goes as the sound engine's close lets it go: no engine was opened for it.
  GameState::PostStateCleanup(true);
  Snd::EngineBase::DestroyAll();
}

// The common level carries the shader family's named textures.
TEST(AppDemoData, CommonLevelCarriesTheShaderTextures) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(KORVALEN_DEMO_DATA);
  VuvTexture::Init();
  EXPECT_TRUE(LoadUtil::ReadDataFile("common/eng/common.lvl"));
  std::filesystem::current_path(previous);
  EXPECT_NE(VuvTexture::Find(VekHash("linear_ramp").Get()), nullptr);
  EXPECT_NE(VuvTexture::Find(VekHash("specularspot").Get()), nullptr);
  GameState::PostStateCleanup(true);  // the level's textures and animations, as a state's end
}

}  // namespace

// ---- the demo mission's ground prop, loaded by the real mission set-up ----

namespace {

// One turn as the mission frame runs it: the game clock moves on by the turn, so that what
// reads the mission time (the AI's barrages and lobbed throws, sniper waits) sees it pass.
void Turn(float dt = 0.05f) {
  GameState::_TimeBase.AdvanceTime(dt);
  Thread::UpdateAll(dt, false, false);
}

class AppDemoGround : public DemoMissionTest {
 protected:
  // The long matches below run turns without the program's frames, and the windows their
  // checks allow were measured on the match these hooks left out: the cameras, which no frame
  // moves, stay on the mission start's shot over the floor, where the AI's camera rule would
  // have every bot in sight think every turn for minutes; the animation clock would keep the
  // entry frame's time, which the wall clock decides, for every turn (two entries of one seed
  // then part ways on a loaded machine); and the teams' object lists change whom the bots
  // pick. Any of them makes another match, whose fight comes at other times.
  static void WithoutTheFrameBoundHooks() {
    AIUtil::SetHooks({});
    AnimationClock::Reset();
    CollisionManager::sObjectListedHook = nullptr;
    CollisionManager::sObjectUnlistedHook = nullptr;
  }
  // Enters the demo as a new process does, whatever ran before in this one: objects numbered
  // alike, the AI's and the scheduler's parities alike (the AI's turn skipping follows them),
  // the simulation generator as at start-up (the bots get their first posts from it as the
  // match starts) and the global generator with the seed the wall clock would give at the
  // mission's entry (the bots' jumps and dodges draw from it).
  void EnterDemoAsANewProcess() {
    VekHandled::SetNextHandleId(1000);
    gCtrlMgrIsEven = true;
    gThreadIsEven = true;
    VekRandom::_Sim.SetState(31311741u);
    ASSERT_NO_FATAL_FAILURE(EnterDemo());
    VekRandom::_Global.SetState(0x5EED1234u);
  }
  // What a second run in the same process resets to start as the first did, as a new process
  // would: the simulation generator (spawning draws from it), the serials and the turn parity
  // (bots think on the parity of their serials against the turn's).
  struct RunStart {
    uint32_t simulation = VekRandom::_Sim.GetState();
    uint32_t serial = Serial();
    bool even = gThreadIsEven;
    void Restore() const {
      VekRandom::_Sim.SetState(simulation);
      VekHandled::SetNextHandleId(serial);
      gThreadIsEven = even;
    }
    static uint32_t Serial() {
      const uint32_t next = VekHandled::SetNextHandleId(1);
      VekHandled::SetNextHandleId(next);
      return next;
    }
  };

  // The high value-check streams of the last two runs, in run order.
  void ReadLastTwoValueStreams(std::vector<char> (&files)[2]) {
    for (int cycle = 0; cycle < 2; ++cycle) {
      const std::string path =
          temp.Path() + "values_h_" + std::to_string(VekValues::Cycle() - 2 + cycle) + ".dat";
      std::ifstream in(path, std::ios::binary);
      ASSERT_TRUE(in) << path;
      files[cycle].assign(std::istreambuf_iterator<char>(in), {});
    }
  }

};

TEST_F(AppDemoGround, TheMissionStandsOnItsGroundProp) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());

  CollisionManager* world = CollisionManager::GetHostInstance();
  ASSERT_NE(world, nullptr);
  // The terrain and water objects, once each.
  ASSERT_NE(world->GetTerrain(), nullptr);
  ASSERT_NE(world->GetWater(), nullptr);
  int waterTasks = 0;
  for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode();
       n != Thread::HostTurnList().GetSentinel(); n = n->next) {
    if (dynamic_cast<const EntityWater*>(n->object)) ++waterTasks;
  }
  EXPECT_EQ(waterTasks, 1);

  // Rays straight down meet the floor and the ramp at their heights, with their normals.
  struct Case {
    float x;
    float height;
    VekVector3 normal;
  };
  const float s = std::sqrt(0.5f);
  for (const Case& c : {Case{-10.0f, 0.0f, gVectorUnitY}, Case{6.0f, 2.0f, {-s, s, 0.0f}},
                        Case{7.5f, 3.5f, {-s, s, 0.0f}}}) {
    SCOPED_TRACE(c.x);
    CollisionObject* hit = nullptr;
    VekVector3 normal{0, 0, 0};
    const float f = CollisionManager::RayHit(VekVector3{c.x, 10.0f, 1.0f}, VekVector3{0, -1, 0},
                                             20.0f, hit, &normal, nullptr, 0, 0, false);
    ASSERT_LT(f, 1.0f);
    EXPECT_NEAR(10.0f - 20.0f * f, c.height, 1e-3f);
    EXPECT_NEAR(normal.x, c.normal.x, 1e-3f);
    EXPECT_NEAR(normal.y, c.normal.y, 1e-3f);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetCollisionType(), kCollisionStatic);
  }

  // A soft body moved into the floor or the ramp is held at the surface: its centre ends one
  // radius (0.5) from the plane y = 0, or y = x - 4.
  struct Push {
    VekVector3 start, into;
    float (*distance)(const VekVector3& p);
  };
  const Push pushes[] = {
      {{-10.0f, 0.6f, 1.0f}, {-10.0f, 0.3f, 1.0f}, [](const VekVector3& p) { return p.y; }},
      {{6.0f, 2.8f, 1.0f}, {6.0f, 2.2f, 1.0f},
       [](const VekVector3& p) { return (p.y - p.x + 4.0f) * std::sqrt(0.5f); }},
  };
  const auto model = collision_world_test::MakeModel(collision_world_test::Sphere(0.5f));
  for (const Push& push : pushes) {
    SCOPED_TRACE(push.into.x);
    collision_world_test::WorldObject probe(kCollisionSoft, model.get(), push.start, 0.5f);
    ASSERT_TRUE(probe.AddSoftToCollisionManager());
    probe.SetPosition(push.into);
    world->Update(1.0f / 30.0f);
    EXPECT_NEAR(push.distance(probe.GetPosition()), 0.5f, 1e-3f);
    probe.RemoveFromCollisionManager();
  }
}

// The current profile's brightness and contrast reach the display's ramps as the mission loads;
// the program's exit puts the display's first ramps back.
TEST_F(AppDemoGround, TheProfilesBrightnessReachesTheDisplayAtLoad) {
  static std::vector<ColorControl::Ramps> sent;
  sent.clear();
  static const ColorControl::GammaSink sink{[](const ColorControl::Ramps& r) { sent.push_back(r); },
                                            [](ColorControl::Ramps&) { return false; }};
  ColorControl::SetGammaSink(&sink);
  PlayerProfile::ResetAllProfiles();
  const uint16_t name[] = {'t', 'e', 's', 't', 0};
  PlayerProfile::GetProfile(0)->InitProfile(name);
  PlayerProfile::mCurProfile = 0;
  PlayerProfile::GetProfile(0)->pc.renderOptions.levels[0] = 0.8f;  // brightness
  PlayerProfile::GetProfile(0)->pc.renderOptions.levels[1] = 0.6f;  // contrast
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_FALSE(sent.empty());
  ColorControl::Ramps want{};
  ColorControl::BuildRamps({0.6f, 0.8f, 0.5f, 0.5f}, want);
  for (int j = 0; j < 256; j += 15) EXPECT_EQ(sent.back().green[j], want.green[j]) << j;
  ColorControl::RestoreDisplay();
  ASSERT_GE(sent.size(), 2u);
  for (int j = 0; j < 256; j += 15) EXPECT_EQ(sent.back().red[j], 257 * j) << j;
  ColorControl::SetGammaSink(nullptr);
  PlayerProfile::ResetAllProfiles();
  PlayerProfile::mCurProfile = -1;
}

// The mission's effect chunk comes before the classes that name its particle effects: the
// rifle's muzzle flash and its impact explosion's blast, a definition with smoke beside it.
TEST_F(AppDemoGround, TheMissionHoldsItsParticleEffects) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  auto find = [](const char* name) {
    return dynamic_cast<const ParticleEmitterClass*>(SKEffect::FindEffectClass(VekHash(name).Get()));
  };
  const ParticleEmitterClass* flash = find("demo_muzzle_flash");
  const ParticleEmitterClass* blast = find("demo_impact_blast");
  ASSERT_NE(flash, nullptr);
  ASSERT_NE(blast, nullptr);
  EXPECT_NE(blast->next, nullptr);
  const WeaponClass* rifle = WeaponClass::Find(VekHash("demo_rifle").Get());
  ASSERT_NE(rifle, nullptr);
  EXPECT_EQ(rifle->muzzleFlashEffect, flash);
  const ExplosionClass* impact = ExplosionClass::Find(VekHash("demo_rifle_impact").Get());
  ASSERT_NE(impact, nullptr);
  EXPECT_EQ(impact->effect, blast);
  // The program's frame runs the effect managers' task.
  EXPECT_TRUE(SKEffect::GetThread().IsThreadActive());
}

// The rifle's bullet and the blasts of its impact and of the grenade name the mission's scorch
// decal class, and the soldiers' feet find their footprint class; the decal manager lists both
// and so ages and draws them in the program's frame; the decal pool is built for the state.
TEST_F(AppDemoGround, TheMissionsShotsAndBlastsNameItsScorchDecals) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  const uint32_t scorch = VekHash("demo_scorch").Get();
  const auto* decals = dynamic_cast<const DecalClass*>(SKEffect::FindEffectClass(scorch));
  ASSERT_NE(decals, nullptr);
  EXPECT_TRUE(decals->IsListed());
  EXPECT_EQ(decals->texture, scorch);
  EXPECT_FLOAT_EQ(decals->lifetime, 20.0f);
  ASSERT_NE(DecalManager::s_pInstance, nullptr);
  EXPECT_TRUE(DecalManager::s_pInstance->IsEnabled());
  EXPECT_EQ(Decal::sMemoryPool.GetCount(), Decal::kPoolRecords);
  const WeaponClass* rifle = WeaponClass::Find(VekHash("demo_rifle").Get());
  ASSERT_NE(rifle, nullptr);
  const auto* bullet = dynamic_cast<const OrdnanceBulletClass*>(rifle->ordnance);
  ASSERT_NE(bullet, nullptr);
  EXPECT_EQ(bullet->impactDecalTerrain, scorch);
  for (const char* blast : {"demo_rifle_impact", "demo_grenade_blast"}) {
    const ExplosionClass* c = ExplosionClass::Find(VekHash(blast).Get());
    ASSERT_NE(c, nullptr) << blast;
    EXPECT_EQ(c->decal, scorch) << blast;
  }
  // The soldiers' feet leave prints of the class they name.
  const auto* prints =
      dynamic_cast<const DecalClass*>(SKEffect::FindEffectClass(VekHash("decal_soldier_footprint").Get()));
  ASSERT_NE(prints, nullptr);
  EXPECT_TRUE(prints->IsListed());
}

// The mission's effect chunk gives the water manager the level's water configuration; the
// ground level the script reads after it brings the terrain's water map, which finishes the
// set-up (the basin's water itself: tests/app/DemoPropsTest.cpp).
TEST_F(AppDemoGround, TheMissionHandsTheWaterItsConfiguration) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  EXPECT_EQ(VuvWater::GetNumReads(), 2);
  EXPECT_EQ(VuvWater::m_refractionColor, VuvColor(40, 90, 110, 255));
  EXPECT_EQ(VuvWater::m_underwaterColor, VuvColor(20, 60, 80, 255));
  EXPECT_EQ(VuvWater::m_uiTextureHash, VekHash("demo_water").Get());
  EXPECT_TRUE(VuvWater::IsDrawable());
  float height = 0.0f;
  EXPECT_FALSE(VuvWater::GetWaterHeight(VekVector3(0, 0, 0), height));
}

// The demo mission's connectivity graph (ten nodes, thirteen arcs) and its two barriers.
TEST_F(AppDemoGround, TheMissionReadsItsGraphAndBarriers) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  const ConnectivityGraph* graph = ConnectivityGraphManager::GetWorldGraph();
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->GetNodeCount(), 13);
  EXPECT_EQ(graph->GetArcCount(), 18);
  EXPECT_EQ(graph->GetNode(9).position, (VekVector3{14, 4, 0}));
  // The posts' column of nodes stands on the terrain beside the posts.
  const CommandPostManager& posts = *CommandPostManager::sInstance;
  for (int n = 10; n < 13; ++n) {
    const VekVector3 node = graph->GetNode(n).position;
    EXPECT_NEAR(node.y, VuvTerrain::GetInterpolatedHeight(node.x, node.z), 1e-5f) << n;
    float nearest = 1e9f;
    for (int i = 0; i < posts.GetCount(); ++i) {
      nearest = std::min(nearest, LengthXZ(AIUtil::GetCommandPostPos(posts.FindPostFromIndex(i)) - node));
    }
    EXPECT_LE(nearest, 4.0f) << n;  // within its radius of a post
  }
  EXPECT_EQ(PathFinder::GetObstacleCount(), 2);
  // The loader turns the barriers' depth round: written at z -7 and 7, they stand at 7 and -7.
  EXPECT_FALSE(PathFinder::IsPointValid({-12, 0, 7}, 0.5f, 1));
  EXPECT_FALSE(PathFinder::IsPointValid({-4, 0, -7}, 0.5f, 1));
  EXPECT_TRUE(PathFinder::IsPointValid({-12, 0, -7}, 0.5f, 1));
}

// The demo's hints: three patrol hints round each side's post and two round the middle one, a
// cover ring of four facing the middle of the field, with side steps, and a jet-jump hint.
TEST_F(AppDemoGround, TheMissionFilesItsHints) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  const CommandPostManager& posts = *CommandPostManager::sInstance;
  const BaseHint* found[10];
  const std::pair<const char*, int> patrols[] = {{"tam_post", 3}, {"middle_post", 2}, {"dru_post", 3}};
  for (const auto& [name, count] : patrols) {
    const CommandPost* post = posts.FindPost(name);
    ASSERT_NE(post, nullptr) << name;
    EXPECT_EQ(HintManager::RequestPatrolHints(nullptr, post, 10, found), count) << name;
  }
  // The ring lies 8 m on from the middle post towards the second side's, on the ground.
  const CommandPost* middle = posts.FindPost("middle_post");
  ASSERT_NE(middle, nullptr);
  VekVector3 ring = AIUtil::GetCommandPostPos(middle) + VekVector3{0, 0, 8};
  ring.y = VuvTerrain::GetInterpolatedHeight(ring.x, ring.z);
  ASSERT_EQ(HintManager::RequestCoverHints(nullptr, ring, 10, 10, found), 4);
  for (int i = 0; i < 4; ++i) {
    // Each member of the ring faces its centre.
    const VekVector3 in = ring - found[i]->GetPosition();
    EXPECT_NEAR(DotProduct(found[i]->GetForward(), in), 6.0f, 1e-3f);
    EXPECT_TRUE(found[i]->HasSidestep());
  }
  ASSERT_EQ(HintManager::RequestJetJumpHints(nullptr, VekVector3{-12, 0, 0}, 5, 10, found), 1);
  EXPECT_NEAR(found[0]->GetForward().x, 1.0f, 1e-5f);
}

TEST_F(AppDemoGround, TheMissionCarriesItsBoundaryAndDrawsItsOverlays) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  const VuvPath* boundary = VuvPath::_PathList.Find(VekHash("boundary").Get());
  ASSERT_NE(boundary, nullptr);
  ASSERT_EQ(boundary->GetNumPoints(), 4);
  // An upright rectangle round the floor and every post's capture region.
  VekVector3 low = *boundary->GetPointPosition(0), high = low;
  for (int i = 1; i < 4; ++i) {
    const VekVector3 p = *boundary->GetPointPosition(i);
    low = VekVector3{std::min(low.x, p.x), 0, std::min(low.z, p.z)};
    high = VekVector3{std::max(high.x, p.x), 0, std::max(high.z, p.z)};
  }
  EXPECT_TRUE(low.x <= -20.0f && low.z <= -20.0f && high.x >= 20.0f && high.z >= 20.0f);
  const CommandPostManager& posts = *CommandPostManager::sInstance;
  ASSERT_EQ(posts.GetCount(), 3);
  for (int i = 0; i < posts.GetCount(); ++i) {
    const VuvRegion* region = posts.FindPostFromIndex(i)->GetCaptureRegion();
    ASSERT_NE(region, nullptr);
    const VekVector3 at = region->GetTransform().GetTranslation();
    const float radius = region->GetSize().w;  // a sphere made from the post's radius
    EXPECT_TRUE(at.x - radius > low.x && at.x + radius < high.x && at.z - radius > low.z && at.z + radius < high.z) << i;
  }
  // The per-frame renderables of the state are in their front-end lists; headless, none of
  // them made a device object.
  EXPECT_TRUE(SKRenderer::IsRenderableActive(&VuvParticleRenderer::_Instance, RENDERABLE_PHASE_NEAR));
  EXPECT_TRUE(SKRenderer::IsRenderableActive(&VuvDebug::VuvDebugRenderable::Static(), RENDERABLE_PHASE_OVERLAY));
  EXPECT_NE(VuvDropShadowManager::_Instance, nullptr);
}

// The soldiers on the host's turn list.
std::vector<EntitySoldier*> HostSoldiers() {
  std::vector<EntitySoldier*> soldiers;
  for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode();
       n != Thread::HostTurnList().GetSentinel(); n = n->next) {
    if (auto* s = dynamic_cast<EntitySoldier*>(n->object)) soldiers.push_back(s);
  }
  return soldiers;
}

// The demo's soldiers: one standing, one dropped from 3 m, one on the steep ramp. After 300
// turns (15 s) the first two stand where they were put, the third at the ramp's foot.
TEST_F(AppDemoGround, TheMissionsSoldiersStandOnTheGround) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());

  const std::vector<EntitySoldier*> soldiers = HostSoldiers();
  ASSERT_EQ(soldiers.size(), 6u);  // with the operator in the vehicle area
  auto near = [&](float x, float z) -> EntitySoldier* {
    for (EntitySoldier* s : soldiers) {
      if (std::fabs(s->GetPosition().x - x) < 0.5f && std::fabs(s->GetPosition().z - z) < 0.5f) {
        return s;
      }
    }
    return nullptr;
  };
  EntitySoldier* standing = near(-10.0f, 0.0f);
  EntitySoldier* dropped = near(-10.0f, 4.0f);
  EntitySoldier* ramp = near(6.5f, 0.0f);
  ASSERT_TRUE(standing && dropped && ramp);
  EXPECT_GT(dropped->GetPosition().y, 2.5f);  // on its way down

  // Each turn is drawn as the scene manager will draw it, one renderer frame a turn.
  for (int turn = 0; turn < 300; ++turn) {
    Turn();
    VuvRenderer::SetFrameNumber(VuvRenderer::GetFrameNumber() + 1);
    for (EntitySoldier* s : soldiers) s->Render(0, 1.0f, 0);
  }
  // Drawn as seen from afar: the views' cameras of this test stand where nothing is drawn, and
  // their near fade is not what this looks at.
  EntitySoldier::sViewCameraHook = nullptr;
  for (EntitySoldier* s : soldiers) {
    VuvRenderer::SetFrameNumber(VuvRenderer::GetFrameNumber() + 1);
    s->Render(0, 1.0f, 0);
    EXPECT_TRUE(s->WasDrawn());
    ASSERT_NE(s->GetAnimator(), nullptr);  // posed by a full animator of the rig
    EXPECT_NE(EntitySoldier::GetDrawnPose().FindJointMatrix(VekTEMPHash("bone_root")), nullptr);
    // Posed from the first drawing on, though the test's client clock never moves.
    const VekMatrix* head = EntitySoldier::GetDrawnPose().FindJointMatrix(VekTEMPHash("BONE_HEAD"));
    ASSERT_NE(head, nullptr);
    EXPECT_GT(head->GetTranslation().y, 1.0f);
  }
  for (EntitySoldier* s : {standing, dropped}) {
    EXPECT_EQ(s->GetState(), SoldierState::Stand);
    EXPECT_NEAR(s->GetPosition().y, 0.0f, 0.05f);
    EXPECT_NEAR(s->GetPosition().x, -10.0f, 0.01f);
    EXPECT_TRUE(s->IsAlive());
    EXPECT_EQ(s->GetPosture(), 0);
  }
  EXPECT_EQ(ramp->GetState(), SoldierState::Stand);
  EXPECT_LT(ramp->GetPosition().x, 4.2f);
  EXPECT_NEAR(ramp->GetPosition().y, 0.0f, 0.1f);
}

// The mission's two doors: the one on the graph's route past the first side's post opens
// for a soldier at its front trigger within its clip's second, with one opening sound, and
// shuts behind him; the other, away from every unit, stays shut.
TEST_F(AppDemoGround, ADoorOpensForASoldierAtItsTriggerAndShutsBehindHim) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  EntityDoor* pass = nullptr;
  EntityDoor* far = nullptr;
  for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode();
       n != Thread::HostTurnList().GetSentinel(); n = n->next) {
    if (auto* door = dynamic_cast<EntityDoor*>(n->object)) {
      (door->GetPosition().x > -10.0f ? pass : far) = door;
    }
  }
  ASSERT_TRUE(pass && far);
  static int opens;
  opens = 0;
  GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3*, const VekVector3*, const Snd::VoiceVirtual*) {
    if (sound.GetID() == VekHash("demo_door_open").Get()) ++opens;
  };
  // A ray through the doorway at waist height meets the leaf while it is shut.
  auto blocked = [&] {
    CollisionObject* hit = nullptr;
    CollisionManager::RayHit(VekVector3{-8.0f, 1.0f, -14.8f}, VekVector3{-8.0f, 1.0f, -13.2f},
                             hit, nullptr, nullptr, 0, 0, false);
    return hit == pass;
  };
  EXPECT_TRUE(blocked());

  EntitySoldier* soldier = nullptr;
  for (EntitySoldier* s : HostSoldiers()) {
    if (std::fabs(s->GetPosition().x + 10.0f) < 0.5f && std::fabs(s->GetPosition().z) < 0.5f) {
      soldier = s;  // the one standing still
    }
  }
  ASSERT_NE(soldier, nullptr);
  const VekMatrix home = soldier->GetMatrix();
  VekMatrix atDoor = home;
  atDoor.SetTranslation(VekVector3{-8.0f, 0.0f, -12.5f});
  soldier->SetMatrix(atDoor);
  for (int turn = 0; turn < 25; ++turn) Thread::UpdateAll(0.05f, false, false);
  EXPECT_TRUE(pass->IsOpen());
  EXPECT_FLOAT_EQ(pass->GetTime(), 1.0f);  // the clip's 30 frames
  EXPECT_EQ(opens, 1);
  EXPECT_FALSE(blocked());

  soldier->SetMatrix(home);
  for (int turn = 0; turn < 25; ++turn) Thread::UpdateAll(0.05f, false, false);
  EXPECT_FALSE(pass->IsOpen());
  EXPECT_EQ(pass->GetTime(), 0.0f);
  EXPECT_TRUE(blocked());
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(far->GetTime(), 0.0f);
  EXPECT_FALSE(far->IsOpen());
  GameSound::sPlayObserver = nullptr;
}

// The placed floor prop and the six soldiers are in the scene manager's box tree once the
// mission has loaded, and leave it with the mission.
// The demo's vegetation: three grass patches on the plain and a tree crown beyond the floor's
// far edge that sheds leaves, so it is a leaf-patch body a shot can meet; headless, no shader or
// buffer of theirs is made.
TEST_F(AppDemoGround, TheMissionPlantsGrassAndASheddingCrown) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_EQ(GrassPatchClass::GetObjects().GetCount(), 3);
  ASSERT_EQ(LeafPatchClass::GetObjects().GetCount(), 1);
  for (GrassPatch* patch : GrassPatchClass::GetObjects()) {
    EXPECT_EQ(patch->GetMatrix().GetTranslation().y, 0.0f);  // on the floor
    const GrassPatchClass* type = patch->GetClass();
    EXPECT_EQ(type->mNumParticles, 200);
    ASSERT_NE(type->mRenderData, nullptr);
    EXPECT_EQ(type->mRenderData->GetShaderOpaque(), nullptr);
    EXPECT_TRUE(type->IsThreadActive());
  }
  LeafPatch* crown = LeafPatchClass::GetObjects().First();
  EXPECT_EQ(crown->GetClass()->mFallingLeaves, 10);
  EXPECT_EQ(crown->GetPosition(), VekVector3(12.0f, 2.0f, -23.0f));
  EXPECT_TRUE(crown->IsInCollisionList());
  CollisionObject* hit = nullptr;
  CollisionManager::RayHit(VekVector3{12.0f, 20.0f, -23.0f}, VekVector3{0, -1, 0}, 30.0f, hit,
                           nullptr, nullptr, 0, kCollisionLeafPatch, false);
  EXPECT_EQ(hit, static_cast<CollisionObject*>(crown));
  ASSERT_NE(LeafParticleManager::GetInstance(), nullptr);
  EXPECT_EQ(LeafParticleManager::GetInstance()->GetLeaf(0).GetShader(), nullptr);
  // The mission script bound the leaves' rustle.
  EXPECT_EQ(LeafParticleManager::GetInstance()->GetSound().GetID(),
            VekHash("demo_leaf_rustle").Get());
}

TEST_F(AppDemoGround, PlacedObjectsEnterTheSceneTree) {
  VuvSceneManager* const previousScene = VuvSceneManager::sInstance;
  {
    VuvSceneManager scene;
    ASSERT_NO_FATAL_FAILURE(EnterDemo());

    CollisionObject* hit = nullptr;
    CollisionManager::RayHit(VekVector3{-10.0f, 10.0f, 1.0f}, VekVector3{0, -1, 0}, 20.0f, hit,
                             nullptr, nullptr, 0, 0, false);
    auto* floor = dynamic_cast<EntityProp*>(hit);
    ASSERT_NE(floor, nullptr);
    std::vector<const VuvSceneObject*> placed{floor};
    for (EntitySoldier* s : HostSoldiers()) placed.push_back(s);
    ASSERT_EQ(placed.size(), 7u);

    const VuvSceneAABox& root = scene.GetRoot();
    for (const VuvSceneObject* o : placed) {
      SCOPED_TRACE(o == floor ? "floor" : "soldier");
      EXPECT_TRUE(o->IsSceneActive());
      const VuvSceneAABox* box = o->GetBox();
      while (box && box != &root) box = box->m_pParent;
      EXPECT_EQ(box, &root);
      // The static world's root was built over the placed objects: it holds their centres.
      const VekVector3 offset = o->GetRenderPos() - root.m_vCenter;
      for (int a = 0; a < 3; ++a) EXPECT_LE(std::fabs(offset[a]), root.m_vHalfSize[a] + 1e-3f);
    }
    EXPECT_GE(scene.CountObjects(), 6);

    GameState::SetState(0);
    GameState::Update();
    EXPECT_EQ(scene.CountObjects(), 0);
  }
  VuvSceneManager::sInstance = previousScene;
}

// Two runs of the demo's soldiers, recording their value checks, write the same streams.
TEST_F(AppDemoGround, TheSoldiersRunTheSameTwice) {
  const RunStart start;
  for (int run = 0; run < 2; ++run) {
    if (run > 0) {  // the second run starts from a fresh program state, as a new process would
      TearDown();
      SetUp();
      start.Restore();
    }
    ASSERT_NO_FATAL_FAILURE(EnterDemo());
    VekValues::Begin(kValuesOff, kValuesWrite, kValuesWrite);
    for (int turn = 0; turn < 300; ++turn) Turn();
    VekValues::End();
    GameState::SetState(0);
    GameState::Update();
  }
  for (char stream : {'l', 'h'}) {
    std::vector<char> files[2];
    for (int cycle = 0; cycle < 2; ++cycle) {
      const std::string path = temp.Path() + "values_" + std::string(1, stream) + "_" +
                               std::to_string(VekValues::Cycle() - 2 + cycle) + ".dat";
      std::ifstream in(path, std::ios::binary);
      ASSERT_TRUE(in) << path;
      files[cycle].assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_GT(files[0].size(), 100u) << stream;
    EXPECT_EQ(files[0], files[1]) << stream;
  }
}

// The soldier standing nearest a point of the floor, or null beyond 0.5 m.
EntitySoldier* SoldierAt(const std::vector<EntitySoldier*>& soldiers, float x, float z) {
  for (EntitySoldier* s : soldiers) {
    if (std::fabs(s->GetPosition().x - x) < 0.5f && std::fabs(s->GetPosition().z - z) < 0.5f) {
      return s;
    }
  }
  return nullptr;
}

// The first object of a kind on the host turn list, or null.
template <class Kind>
Kind* OnHostTurnList() {
  for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode(); n != Thread::HostTurnList().GetSentinel();
       n = n->next) {
    if (auto* object = dynamic_cast<Kind*>(n->object)) return object;
  }
  return nullptr;
}

// The placed rifleman of team 0 boards the vehicle as the driver (the rules give placed bots
// no character yet; boarding records it), and the test's scripted controller takes the
// controls the bot's AI controller had.
template <class Vehicle>
void BoardWithScript(Vehicle* vehicle, Character& driver, EntitySoldier*& soldier,
                     std::vector<ScriptedController::Step> steps) {
  soldier = SoldierAt(HostSoldiers(), -10.0f, 0.0f);
  ASSERT_NE(soldier, nullptr);
  EXPECT_EQ(soldier->GetTeam(), 0);
  driver.SetPlayerIndex(-1);
  soldier->SetCharacter(&driver);
  ASSERT_TRUE(soldier->EnterVehicle(vehicle));
  EXPECT_EQ(vehicle->GetPilot(), soldier);
  EXPECT_EQ(driver.GetVehicle(), vehicle);
  ASSERT_NE(vehicle->GetController(), nullptr);
  EXPECT_TRUE(vehicle->GetController()->IsRtti(UnitMobileController::rttiHashUnitMobileController));
  vehicle->ReleaseController();
  vehicle->AddController(new ScriptedController(vehicle, std::move(steps)), false);
}

// The grenadier alone throws at the rifleman: each grenade flies, bounces, lies on its fuse and
// explodes, and the blast hurts the rifleman.
TEST_F(AppDemoGround, TheGrenadiersGrenadesExplodeNearTheRifleman) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  const std::vector<EntitySoldier*> soldiers = HostSoldiers();
  EntitySoldier* tam = SoldierAt(soldiers, -15.0f, -7.5f);
  EntitySoldier* dru = SoldierAt(soldiers, -15.0f, 7.5f);
  ASSERT_TRUE(tam && dru);
  const float full = tam->GetCurHealth();
  int thrown = 0;
  bool inFlight = false;
  float nearest = 1e9f;
  for (int turn = 0; turn < 200 && tam->GetCurHealth() == full; ++turn) {
    dru->SetTarget(tam);
    dru->SetFireRequest(true, false);
    Turn();
    bool now = false;
    const Thread::List& list = Thread::CurrentTurnList();
    for (const Thread::Node* n = list.GetFirstNode(); n != list.GetSentinel(); n = n->next) {
      if (const auto* g = dynamic_cast<const OrdnanceGrenade*>(n->object)) {
        now = true;
        nearest = std::min(nearest, Length(g->GetPosition() - tam->GetPosition()));
      }
    }
    if (now && !inFlight) ++thrown;
    inFlight = now;
  }
  EXPECT_GE(thrown, 1);
  EXPECT_LT(nearest, 6.0f);
  EXPECT_LT(tam->GetCurHealth(), full);
  EXPECT_EQ(tam->GetLastDamageOwner().weaponClass, WeaponClass::Find(VekHash("demo_grenade").Get()));
  EXPECT_EQ(dru->GetCurHealth(), dru->GetMaxHealth());
}

// A grenade thrown into the basin: the grenadier on its bank throws at the rifleman standing in
// its water; the grenade meets the surface, and the grenade class's splash rides the water, held
// just over the surface as the water bobs through the mission's frames.
TEST_F(AppDemoGround, AGrenadeThrownIntoTheBasinLeavesASplashRidingTheWater) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_NE(WaterEffect::s_pInstance, nullptr);
  const std::vector<EntitySoldier*> soldiers = HostSoldiers();
  EntitySoldier* tam = SoldierAt(soldiers, -15.0f, -7.5f);
  EntitySoldier* dru = SoldierAt(soldiers, -15.0f, 7.5f);
  ASSERT_TRUE(tam && dru);
  const float basinX = -110.0f, basinZ = 120.0f;
  const auto placeAt = [](EntitySoldier* s, float x, float z) {
    s->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, {x, VuvTerrain::GetInterpolatedHeight(x, z), z}));
  };
  placeAt(tam, basinX, basinZ + 4.0f);
  placeAt(dru, basinX, basinZ - 30.0f);
  const WaterEffect& water = *WaterEffect::s_pInstance;
  ASSERT_EQ(water.GetLiveCount(), 0u);
  for (int frame = 0; frame < 300 && water.GetLiveCount() == 0; ++frame) {
    dru->SetTarget(tam);
    dru->SetFireRequest(true, false);
    clock.Advance(33333);
    GameState::Update();
  }
  dru->SetFireRequest(false, false);
  ASSERT_GT(water.GetLiveCount(), 0u);
  const WaterEffect::Record* splash = water.GetRecord(0);
  ASSERT_NE(splash, nullptr);
  const SKEffectObject* effect = splash->effect.Get();
  ASSERT_NE(effect, nullptr);
  const VekVector3 at = effect->GetWorldMatrix().GetTranslation();
  EXPECT_LT(std::hypot(at.x - basinX, at.z - basinZ), 28.0f);  // in the basin's water
  int held = 0;
  for (int frame = 0; frame < 20 && splash->effect.Get() != nullptr; ++frame) {
    clock.Advance(33333);
    GameState::Update();
    if (water.GetLiveCount() == 0 || water.GetRecord(0) != splash || splash->effect.Get() == nullptr) break;
    float surface = 0.0f;
    const VekVector3 now = splash->effect.Get()->GetWorldMatrix().GetTranslation();
    ASSERT_TRUE(VuvWater::GetWaterHeight(now, surface)) << frame;
    EXPECT_NEAR(now.y, surface + WaterEffect::kSurfaceLift, 1e-3f) << frame;
    ++held;
  }
  EXPECT_GE(held, 5);
}

// The mission script's set-up as the program keeps it: the pools it sized, the map's level
// index, the sides with their icons, relations, classes, counts and bleeding, the spawn timing,
// the skill levels of medium, the camera shots, an objective a side; a soldier put into the pit
// beyond the boundary dies there; the interface's suicide request kills the local player's unit.
TEST_F(AppDemoGround, TheMissionScriptSetsUpItsSidesSkillsObjectivesAndPit) {
  gKRVCurrentLevel = -1;
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  // The script replaced the hover and flyer counts before the pools were built.
  ASSERT_NE(MemoryPool::Find("EntityHover"), nullptr);
  EXPECT_EQ(MemoryPool::Find("EntityHover")->GetCount(), 4u);
  EXPECT_EQ(MemoryPool::Find("EntityFlyer")->GetCount(), 5u);
  EXPECT_EQ(gKRVCurrentLevel, 0);  // "dmo/dmo1.lvl", read for its plain
  EXPECT_EQ(SpawnManager::GetWavePeriod(), 10.0f);
  EXPECT_EQ(SpawnManager::GetStepsPerWave(), 40);
  EXPECT_EQ(CameraManager::Instance().GetShotCount(), 6);
  const Team* tam = TeamManager::GetTeam(1);
  const Team* dru = TeamManager::GetTeam(2);
  ASSERT_TRUE(tam && dru);
  EXPECT_EQ(tam->GetSideCode(), Team::kTam);
  EXPECT_EQ(dru->GetSideCode(), Team::kDru);
  EXPECT_EQ(tam->GetIcon(), uint32_t(VekHash("tam_icon")));
  EXPECT_EQ(dru->GetIcon(), uint32_t(VekHash("dru_icon")));
  EXPECT_EQ(tam->GetAffiliation(2), -1);
  EXPECT_EQ(dru->GetAffiliation(1), -1);
  EXPECT_EQ(tam->GetAffiliation(0), 0);
  // The first side, whose home post holds out as long as the second's and whose bots are the
  // more skilled, with fewer reinforcements.
  const struct {
    const Team* side;
    int reinforcements;
  } sides[] = {{tam, 34}, {dru, 40}};
  for (const auto& [side, reinforcements] : sides) {
    EXPECT_EQ(side->GetClassCount(), 2);  // the side's soldier and its medic
    EXPECT_EQ(side->GetBleedCount(), 2);
    int count = 0, start = 0;
    float timer = 0;
    side->GetReinforcements(&count, &start, &timer);
    EXPECT_EQ(start, reinforcements);
  }
  // The first side's bots above the second's on medium: the sides, unlike in arms and posts,
  // are even.
  EXPECT_EQ(CombatUtil::gPlayerSkillLevel, 16);
  EXPECT_EQ(CombatUtil::gEnemySkillLevel, 14);
  // Each side's objective in the words of the demo's text table, which are the same for both.
  for (int team : {1, 2}) {
    const Objective* objective = Objective::FindFirst(team);
    ASSERT_NE(objective, nullptr) << team;
    EXPECT_EQ(objective->GetText(),
              u"Take the command posts and hold them until the enemy has no reinforcements left.");
    EXPECT_EQ(Objective::FindNext(objective), nullptr);
  }

  // The pit beyond the boundary's corner, where no bot's route leads.
  ASSERT_NE(TriggerRegionManager::Get(), nullptr);
  EXPECT_EQ(TriggerRegionManager::Get()->GetRegionCount(), 1);
  EntitySoldier* standing = SoldierAt(HostSoldiers(), -10.0f, 0.0f);
  ASSERT_NE(standing, nullptr);
  standing->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, {-35.0f, 0.0f, -35.0f}));
  for (int turn = 0; turn < 4 && standing->IsAlive(); ++turn) Turn();
  EXPECT_FALSE(standing->IsAlive());

  // The interface's script state has the mission table too.
  SpawnManager* manager = SpawnManager::Instance();
  ASSERT_NE(manager, nullptr);
  Character* me = manager->FindPlayer(0);
  ASSERT_NE(me, nullptr);
  me->SelectSpawn(1, 0, CommandPostManager::sInstance->FindPost("tam_post"));
  me->SetReady(true);
  for (int i = 0; i < 20 * 60 && me->GetUnit() == nullptr; ++i) {
    ControllerManager::Update(0.05f);
    Turn();
  }
  Controllable* unit = me->GetUnit();
  ASSERT_NE(unit, nullptr);
  GameObject* body = unit->GetGameObject();
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(LuaHelper::DoString(LuaHelper::GetLuaState(), "ScriptCB_PlayerSuicide(2)"), 0);
  EXPECT_EQ(me->GetUnit(), unit);
  // Networked, the request waits for the host: the unit lives on, and this machine's next move
  // packet carries the request (counter 1) for local player 0.
  {
    const bool wasEnabled = netEnabled;
    const int wasLocal = NetCommP::GetLocalIndex(0);
    NetTurnState& turns = NetTurns();
    const uint32_t wasTurn = turns.clientTurnNumber, wasAcked = turns.clientAckedTurnNumber;
    netEnabled = true;
    NetCommP::GetLocalIndex(0) = 0;
    turns.clientTurnNumber = wasAcked + 1;
    ASSERT_EQ(LuaHelper::DoString(LuaHelper::GetLuaState(), "ScriptCB_PlayerSuicide(0)"), 0);
    EXPECT_EQ(me->GetUnit(), unit);
    EXPECT_TRUE(body->IsAlive());
    NetPktGroup written;
    written.BeginWrite();
    NetGame::WriteSuicideRequest(written);
    const std::vector<uint8_t> bytes = written.Bytes();
    NetPktGroup read(bytes);
    read.BeginRead();
    EXPECT_EQ(read.ReadBits(1), 1u);  // local player 0 asks
    EXPECT_EQ(read.ReadBits(8), 1u);  // its first request
    EXPECT_EQ(read.ReadBits(1), 1u);
    netEnabled = wasEnabled;
    NetCommP::GetLocalIndex(0) = wasLocal;
    turns.clientTurnNumber = wasTurn;
  }
  ASSERT_EQ(LuaHelper::DoString(LuaHelper::GetLuaState(), "ScriptCB_PlayerSuicide(0)"), 0);
  EXPECT_NE(me->GetUnit(), unit);
}

// Arguments, as Lua source, with which each mission row acts on the demo's data; a row with
// several calls is called once with each. Every row of the mission table has its entry.
const std::map<std::string, std::vector<std::string>>& GeneratedMissionCalls() {
  static const std::map<std::string, std::vector<std::string>> calls = {
      {"ReadDataFile", {"'demo\\\\demo.lvl'"}},
      {"ReadDataFileInGame", {"'demo/missing.lvl'"}},
      {"SetModelMemory", {"1000"}},
      {"AddCameraShot", {"1, 0, 0, 0, 0, 5, 10"}},
      {"SetCameraRotation", {"0.9659258, -0.2588190, 0, 0"}},
      {"SetCameraPosition", {"-4, 12, 22"}},
      {"SetState", {"'mission'"}},
      {"SetHistorical", {""}},
      {"SetTeamName", {"1, 'tam'", "2, 'dru'"}},
      {"SetTeamAggressiveness", {"2, 0.5"}},
      {"SetMinFlyHeight", {"-50"}},
      {"SetMaxFlyHeight", {"150"}},
      {"SetMinPlayerFlyHeight", {"-60"}},
      {"SetMaxPlayerFlyHeight", {"160"}},
      {"SetAllowBlindJetJumps", {"0"}},
      {"SetStationaryWaitTime", {"5"}},
      {"SetTeamIcon", {"1, 'tam_icon'"}},
      {"SetTeamAsEnemy", {"5, 0"}},
      {"SetTeamAsNeutral", {"4, 2"}},
      {"SetTeamAsFriend", {"3, 1"}},
      {"SetUnitCount", {"1, 8", "2, 8"}},
      {"SetReinforcementCount", {"1, 6", "2, 6"}},
      {"AddUnitClass", {"1, 'demo_trooper', 8", "2, 'demo_grenadier', 8"}},
      {"SetHeroClass", {"1, 'demo_trooper'"}},
      {"ActivateBonus", {"2, 'sneak_attack'"}},
      {"AddBleedThreshold", {"1, 100, 2", "2, 100, 2"}},
      {"SetCarrierClass", {"1, 'demo_transport'"}},
      {"SetSpawnDelay", {"5, 0.25"}},
      {"SetUrbanEnvironment", {"'false'"}},
      {"SetDenseEnvironment", {"'TRUE'"}},
      {"SetAttackerSnipeRange", {"90"}},
      {"SetDefenderSnipeRange", {"100"}},
      {"SetStayInTurrets", {"0"}},
      {"SetPlayerTeamDifficulty", {"5"}},
      {"SetPlayerTeamDifficultyEasy", {"1"}},
      {"SetPlayerTeamDifficultyMedium", {"2"}},
      {"SetPlayerTeamDifficultyHard", {"3"}},
      {"SetEnemyTeamDifficulty", {"12"}},
      {"SetEnemyTeamDifficultyEasy", {"-1"}},
      {"SetEnemyTeamDifficultyMedium", {"3"}},
      {"SetEnemyTeamDifficultyHard", {"4"}},
      {"SetLevelModelMem", {"4000"}},
      {"SetMemoryPoolSize", {"'EntityHover', 4", "'EntityFlyer', 5"}},
      {"SetNumBirdTypes", {"5"}},
      {"SetBirdType", {"0, 1, 'bird'"}},
      {"SetBirdFlockMinHeight", {"-100"}},
      {"SetNumFishTypes", {"1"}},
      {"SetFishType", {"0, 1, 'fish'"}},
      {"AddDeathRegion", {"'deathpit'"}},
      {"ClearWalkers", {""}},
      {"AddWalkerType", {"2, 1", "0, 1"}},
      {"SetAIFormationRadius", {"6, 3"}},
      {"SetAIVehicleNotifyRadius", {"40"}},
      {"AddMissionObjective", {"1, 'orange', 'gen.objective'"}},
      {"ScriptCB_PlayerSuicide", {"0"}},
  };
  return calls;
}

// A mission whose script is written from the mission table itself: every row in table order
// with the arguments above, beside the demo's own levels. It loads, every row leaves what it
// sets, only the rows other parts of the engine build say they are not built, and the match
// still ends by its rules.
TEST_F(AppDemoGround, AMissionCallingEveryRowLoadsAndEndsByItsRules) {
  std::string source = "function ScriptPreInit() end\nfunction ScriptInit()\n";
  for (const Lua_Callbacks::Row& row : Lua_Callbacks::MissionTable()) {
    const auto found = GeneratedMissionCalls().find(row.name);
    ASSERT_NE(found, GeneratedMissionCalls().end()) << row.name;
    for (const std::string& arguments : found->second) {
      source += "  " + std::string(row.name) + "(" + arguments + ")\n";
    }
  }
  source += "end\n";

  // The demo's data folder with the generated mission level in place of its own.
  namespace fs = std::filesystem;
  TempFolder folder;
  const fs::path to = folder.Path();
  LinkDemoDataExcept(to, {"data/_lvl_pc/MISSION.lvl"});
  LevelWriter mission;
  mission.BeginSubLevels();
  mission.BeginSubLevel("gen");
  mission.Script("gen", source);
  mission.EndSubLevel();
  mission.EndSubLevels();
  ASSERT_TRUE(mission.Save((to / "data" / "_lvl_pc" / "MISSION.lvl").string()));
  fs::current_path(to);

  LogCapture log;
  Skarnel::SetNextMission("gen");
  GameState::SetState(GameState::kMissionHash);
  clock.Advance(16667);
  GameState::Update();
  ASSERT_EQ(GameState::GetState(), GameState::kMissionHash);
  for (const LogCapture::Entry& e : log.Entries()) {
    EXPECT_EQ(e.line.find("is not built"), std::string::npos) << e.line;
  }
  // The ambient-life rows reached the bird and fish managers (5 bird types are the table's 3).
  EXPECT_EQ(BirdParticleManager::GetNumBirdTypes(), 3);
  EXPECT_EQ(BirdParticleManager::GetBirdType(0).mTextureHash, VekHash("bird").Get());
  EXPECT_EQ(BirdParticleManager::GetFlockMinHeight(), -100.0f);
  EXPECT_EQ(FishParticleManager::GetNumFishTypes(), 1);
  EXPECT_EQ(FishParticleManager::GetFishType(0).mSize, 1.0f);

  // What the rows left.
  const Team* tam = TeamManager::GetTeam(1);
  const Team* dru = TeamManager::GetTeam(2);
  ASSERT_TRUE(tam && dru);
  EXPECT_EQ(tam->GetSideCode(), Team::kTam);
  EXPECT_EQ(dru->GetSideCode(), Team::kDru);
  EXPECT_FLOAT_EQ(dru->GetAggressiveness(), 0.5f);
  EXPECT_EQ(tam->GetIcon(), uint32_t(VekHash("tam_icon")));
  EXPECT_EQ(TeamManager::GetTeam(3)->GetAffiliation(1), 1);
  EXPECT_EQ(TeamManager::GetTeam(4)->GetAffiliation(2), 0);
  EXPECT_EQ(TeamManager::GetTeam(5)->GetAffiliation(0), -1);
  EXPECT_EQ(tam->GetClassCount(), 1);
  EXPECT_EQ(dru->GetClassCount(), 1);
  EXPECT_EQ(tam->GetBleedCount(), 1);
  EXPECT_NE(tam->GetCarrier(), nullptr);
  EXPECT_EQ(PlanetaryBonusManager::GetHeroClass(1), uint32_t(VekHash("demo_trooper")));
  EXPECT_TRUE(SpawnManager::IsHistorical());
  EXPECT_EQ(SpawnManager::GetWavePeriod(), 5.0f);
  EXPECT_EQ(SpawnManager::GetStepsPerWave(), 20);
  EXPECT_EQ(AIUtil::gMinFlyHeight, -50.0f);
  EXPECT_EQ(AIUtil::gMaxFlyHeight, 150.0f);
  EXPECT_EQ(AIUtil::gMinPlayerFlyHeight, -60.0f);
  EXPECT_EQ(AIUtil::gMaxPlayerFlyHeight, 160.0f);
  EXPECT_FALSE(AIUtil::gAIAllowBlindJetJumps);
  EXPECT_FALSE(AIUtil::gStayInTurrets);
  EXPECT_EQ(AIUtil::gStationaryWaitTime, 5.0f);
  EXPECT_TRUE(CombatUtil::IsDenseEnvironment());
  EXPECT_EQ(HintManager::gAttackerSnipeRange, 90);
  EXPECT_EQ(HintManager::gDefenderSnipeRange, 100);
  EXPECT_EQ(CombatUtil::gPlayerSkillLevel, 7);  // medium: 5 + 2
  EXPECT_EQ(CombatUtil::gEnemySkillLevel, 15);  // 12 + 3
  EXPECT_EQ(SquadCommands::GetMovingFormationSize(), 6.0f);
  EXPECT_EQ(SquadCommands::GetStaticFormationSize(), 3.0f);
  EXPECT_EQ(TriggerRegionManager::Get()->GetRegionCount(), 1);
  ASSERT_NE(Objective::FindFirst(1), nullptr);
  EXPECT_EQ(Objective::FindFirst(1)->GetText(), u"gen.objective");
  SpawnManager* manager = SpawnManager::Instance();
  ASSERT_NE(manager, nullptr);
  int start = 0, count = 0;
  float timer = 0;
  manager->GetTeamPtr(2)->GetReinforcements(&count, &start, &timer);
  EXPECT_EQ(start, 6);
  // The second side's bonus (the bonus manager's sabotage) takes a fifth of the first side's
  // reinforcements at its first turn.
  Turn();
  manager->GetTeamPtr(1)->GetReinforcements(&count, &start, &timer);
  EXPECT_EQ(count, 5);

  int turns = 0;
  for (; turns < 20 * 1500 && SpawnManager::GetTeamsAtZero() == 0; ++turns) {
    ControllerManager::Update(0.05f);
    Turn();
  }
  EXPECT_NE(SpawnManager::GetTeamsAtZero(), 0) << turns;
}

// A placed grenadier of the second side (which lays no mines), alone on the field (the rifleman
// has fallen), sent to hold his own post goes there and walks to one of the post's patrol
// hints, which he keeps reserved; a snipe hint with no enemy in front of it does not stop him.
TEST_F(AppDemoGround, AGrenadierAtHisOwnPostWalksToAPatrolHint) {
  AIUtil::Hooks hooks;
  hooks.cameraDistanceSquared = [](const VekVector3&) { return 0.0f; };  // thinks every turn
  AIUtil::SetHooks(hooks);
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  // The side's vehicles stay off the AI's list: none tempts him away from his post.
  VehicleManager::Reset();
  const CommandPost* dru = CommandPostManager::sInstance->FindPost("dru_post");
  ASSERT_NE(dru, nullptr);
  EntitySoldier* rifleman = SoldierAt(HostSoldiers(), -15.0f, -7.5f);
  EntitySoldier* grenadier = SoldierAt(HostSoldiers(), -15.0f, 7.5f);
  ASSERT_TRUE(rifleman && grenadier);
  rifleman->Kill();
  // The trap on his way to his post hunts his side: it is left out, so that he walks on.
  for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode();
       n != Thread::HostTurnList().GetSentinel(); n = n->next) {
    if (auto* trap = dynamic_cast<EntityTrap*>(n->object)) {
      trap->DeactivateThread();
      break;
    }
  }
  auto* controller = static_cast<UnitController*>(grenadier->GetController());
  ASSERT_NE(controller, nullptr);
  VekRandom::_Sim.SetState(31311741u);
  controller->ForceCommand(UnitDefendInfo(dru));
  const BaseHint* taken = nullptr;
  bool sniped = false;
  for (int turn = 0; turn < 180 && taken == nullptr; ++turn) {  // before the first wave
    ControllerManager::Update(0.05f);
    Turn();
    const UnitAgent* agent = controller->GetAgent();
    if (agent == nullptr || !(agent->IsRtti(UnitTrooperAgent::rttiHashUnitTrooperAgent) ||
                              agent->IsRtti(UnitScoutAgent::rttiHashUnitScoutAgent))) {
      continue;
    }
    const auto* post = static_cast<const UnitPostAgent*>(agent);
    sniped = sniped || post->GetCurrentState() == UnitPostAgent::kSnipe;
    if (post->GetCurrentState() == UnitPostAgent::kPatrol &&
        post->GetPatrolHelper().GetCurrentState() == PatrolHelper::kToHint) {
      taken = post->GetPatrolHelper().GetHint();
    }
  }
  AIUtil::SetHooks({});
  ASSERT_NE(taken, nullptr);
  EXPECT_FALSE(sniped);
  EXPECT_EQ(taken->GetKind(), BaseHint::kPatrol);
  EXPECT_EQ(taken->GetCommandPost(), dru);
  EXPECT_EQ(taken->GetReservation().GetHolder(), grenadier);
}

// The first side's rifleman and the second side's grenadier stand 15 m apart facing each other.
// Given each other as targets and fire requests through their controllables every turn, as a
// controller will, they fire bullets and throw grenades that hit with the shooter's
// definitions as the damage owner, until one dies.
TEST_F(AppDemoGround, TheRiflemanAndTheGrenadierFightUntilOneFalls) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());

  const std::vector<EntitySoldier*> soldiers = HostSoldiers();
  EntitySoldier* tam = SoldierAt(soldiers, -15.0f, -7.5f);
  EntitySoldier* dru = SoldierAt(soldiers, -15.0f, 7.5f);
  ASSERT_TRUE(tam && dru);
  EXPECT_EQ(tam->GetTeam(), 1);
  EXPECT_EQ(dru->GetTeam(), 2);
  EXPECT_GT(tam->GetMatrix().GetZAxis().z, 0.99f);
  EXPECT_LT(dru->GetMatrix().GetZAxis().z, -0.99f);
  const WeaponClass* rifle = WeaponClass::Find(VekHash("demo_rifle").Get());
  const WeaponClass* grenade = WeaponClass::Find(VekHash("demo_grenade").Get());
  ASSERT_TRUE(rifle && grenade);
  EXPECT_STREQ(grenade->GetDerivedRttiName(), "WeaponGrenadeClass");
  EntitySoldier* pair[2] = {tam, dru};
  const WeaponClass* arms[2] = {rifle, grenade};
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(pair[i]->GetCurWpn(), nullptr);
    EXPECT_EQ(pair[i]->GetCurWpn()->GetClass(), arms[i]);
  }

  int mostInFlight = 0;
  int hits[2] = {0, 0};
  EntitySoldier* fallen = nullptr;
  float health[2] = {tam->GetCurHealth(), dru->GetCurHealth()};
  for (int turn = 0; turn < 400 && fallen == nullptr; ++turn) {
    for (auto [shooter, opponent] : {std::pair{tam, dru}, std::pair{dru, tam}}) {
      // As the AI will: the nearest enemy the team registry finds around the shooter.
      GameObject* enemies[8] = {};
      const int n = TeamManager::GetObjectsInRange(shooter->GetPosition(), 20.0f, enemies, 8, shooter,
                                                   TeamManager::kMaskEnemy);
      GameObject* target = nullptr;
      for (int i = 0; i < n; ++i) {
        const auto d = [&](const GameObject* o) {
          return SquaredLength(o->GetMatrix().GetTranslation() - shooter->GetPosition());
        };
        if (enemies[i]->IsAlive() && (target == nullptr || d(enemies[i]) < d(target))) target = enemies[i];
      }
      if (turn == 0) {
        EXPECT_EQ(target, opponent);
      }
      shooter->SetTarget(target);
      shooter->SetFireRequest(true, false);
    }
    Turn();
    mostInFlight = std::max(mostInFlight, int(Ordnance::sMemoryPool.GetInUse()));
    for (int i = 0; i < 2; ++i) {
      EntitySoldier* s = pair[i];
      if (s->GetState() == SoldierState::Dead) fallen = s;
      if (s->GetCurHealth() >= health[i]) continue;
      health[i] = s->GetCurHealth();
      ++hits[i];
      // The other side's soldier hit it, with its own weapon.
      const DamageOwner& owner = s->GetLastDamageOwner();
      EXPECT_EQ(owner.objectClass, static_cast<EntityClass*>(pair[1 - i]->GetSoldierClass()));
      EXPECT_EQ(owner.weaponClass, arms[1 - i]);
      EXPECT_EQ(owner.team, pair[1 - i]->GetTeam());
    }
  }
  EXPECT_GT(mostInFlight, 0);
  EXPECT_GE(hits[0] + hits[1], 2);
  ASSERT_NE(fallen, nullptr) << hits[0] << " and " << hits[1] << " hits";
  EXPECT_LE(fallen->GetCurHealth(), 0.0f);
  // No rifle bullet strays into the bystanders; a grenade that falls wide may reach one with its
  // blast (the supply stations keep the rifleman up through several throws).
  for (EntitySoldier* s : soldiers) {
    if (s != tam && s != dru && s->GetCurHealth() < s->GetMaxHealth()) {
      EXPECT_EQ(s->GetLastDamageOwner().weaponClass, grenade);
    }
  }
}

// The demo's rifle is automatic, and a bot fires it in barrages of 3 to 6 rounds with a pause
// between them that the mission clock measures. Held on its target for 12 s (the target's
// health kept up), the rifleman fires barrage after barrage, each at the rifle's shot delay.
TEST_F(AppDemoGround, TheRiflemansBarragesFollowOneAnotherAsTheMissionTimePasses) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  const std::vector<EntitySoldier*> soldiers = HostSoldiers();
  EntitySoldier* tam = SoldierAt(soldiers, -15.0f, -7.5f);
  EntitySoldier* dru = SoldierAt(soldiers, -15.0f, 7.5f);
  ASSERT_TRUE(tam && dru);
  const Weapon* rifle = tam->GetCurWpn();
  ASSERT_NE(rifle, nullptr);
  EXPECT_FALSE(rifle->GetClass()->IsSingleShot());

  std::vector<int> shotTurns;
  int rounds = rifle->GetTotalNumBullets();
  for (int turn = 0; turn < 240; ++turn) {
    tam->SetTarget(dru);
    tam->SetFireRequest(true, false);
    Turn();
    dru->SetCurHealth(dru->GetMaxHealth(), false, nullptr);
    const int now = rifle->GetTotalNumBullets();
    for (int i = now; i < rounds; ++i) shotTurns.push_back(turn);
    rounds = now;
  }
  // Barrages: runs of shots about 0.2 s (4 turns) apart, as the held trigger lets the rifle fire
  // again at its shot delay (a bot's weapon may catch up a skipped turn, so as close as 2 turns);
  // a pause of 2 s or more between runs.
  std::vector<int> barrages{1};
  for (size_t i = 1; i < shotTurns.size(); ++i) {
    const int gap = shotTurns[i] - shotTurns[i - 1];
    if (gap >= 40) {
      barrages.push_back(1);
    } else {
      EXPECT_GE(gap, 2) << "shot " << i;
      EXPECT_LE(gap, 5) << "shot " << i;
      ++barrages.back();
    }
  }
  ASSERT_FALSE(shotTurns.empty());
  EXPECT_GE(barrages.size(), 3u) << shotTurns.size() << " shots";
  for (size_t i = 0; i < barrages.size(); ++i) {
    if (i + 1 < barrages.size()) {
      EXPECT_GE(barrages[i], 3);  // the last may be cut off
    }
    EXPECT_LE(barrages[i], 6);
  }
}

// A gun position built on the spot from the demo's rifle, on a stand a step in front of the
// first side's rifleman and facing the other side's: the rifleman mans it, and the bot's stationary
// controller fires it through the turret's AI step until the other rifleman falls; the
// rifleman then leaves the turret and stands on the ground again.
TEST_F(AppDemoGround, ARiflemanMansATurretAndShootsTheOtherDown) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  const std::vector<EntitySoldier*> soldiers = HostSoldiers();
  EntitySoldier* tam = SoldierAt(soldiers, -15.0f, -7.5f);
  EntitySoldier* dru = SoldierAt(soldiers, -15.0f, 7.5f);
  ASSERT_TRUE(tam && dru);
  const WeaponClass* rifle = WeaponClass::Find(VekHash("demo_rifle").Get());
  ASSERT_NE(rifle, nullptr);

  MountedTurretClass gun(VekHash("demo_stand").Get());
  gun.SetProperty(MountedTurretClass::kWeaponSection, "1", nullptr);
  gun.SetProperty(MountedTurretClass::kWeaponName, "demo_rifle", nullptr);
  gun.SetProperty(MountedTurretClass::kWeaponAmmo, "0", nullptr);  // unlimited
  EntityDesc at;
  at.matrix.SetTranslation(VekVector3{-15.0f, 1.2f, -6.5f});  // chest high, a step ahead
  TestGameObject stand(&TestGameObject::DefaultClass(), at);
  stand.SetAlive(true);
  auto* turret = new MountedTurret(&stand, &gun, nullptr);
  stand.GetControllables().Add(&turret->mPositionLink, turret);
  turret->Init();
  turret->ActivatePhysics();

  Character gunner;  // the rules give placed bots no character yet; boarding records it there
  gunner.SetPlayerIndex(-1);
  tam->SetCharacter(&gunner);
  ASSERT_TRUE(tam->EnterVehicle(&stand));
  EXPECT_EQ(gunner.GetVehicle(), turret);
  EXPECT_EQ(turret->GetPilot(), tam);
  EXPECT_EQ(stand.GetTeam(), tam->GetTeam());
  EXPECT_TRUE(turret->IsAIActive());  // a bot gunner runs the turret's AI step
  ASSERT_NE(turret->GetCurWpn(), nullptr);
  EXPECT_EQ(turret->GetCurWpn()->GetClass(), rifle);

  int hits = 0;
  float health = dru->GetCurHealth();
  for (int turn = 0; turn < 400 && dru->GetState() != SoldierState::Dead; ++turn) {
    turret->SetTarget(dru);
    turret->SetFireRequest(true, false);
    Turn();
    if (dru->GetCurHealth() < health) {
      health = dru->GetCurHealth();
      ++hits;
      EXPECT_EQ(dru->GetLastDamageOwner().weaponClass, rifle);
    }
  }
  EXPECT_GE(hits, 5);  // 300 health, 60 a bullet
  EXPECT_EQ(dru->GetState(), SoldierState::Dead);
  EXPECT_EQ(tam->GetCurHealth(), tam->GetMaxHealth());

  ASSERT_TRUE(tam->ExitVehicle(false, true));
  EXPECT_EQ(turret->GetPilot(), nullptr);
  for (int turn = 0; turn < 40; ++turn) Turn();
  EXPECT_NEAR(tam->GetPosition().y, 0.0f, 0.05f);
  tam->SetCharacter(nullptr);
  delete turret;
}

// The demo's soldiers are bots: each has its unit controller with the AI task on, and thinks
// every other turn, on the parity of its serial. Bots within 45 m of the camera think every
// turn, and the script's camera sees them all from closer: the test moves it away.
TEST_F(AppDemoGround, TheMissionsBotsThinkEveryOtherTurn) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  CameraManager::ScriptSetCameraPosition(-4.0f, 12.0f, 200.0f);
  // The AI measures its reach from the cameras the last frame recorded; these turns run
  // without frames, so the record follows the move here.
  CameraManager& cameras = CameraManager::Instance();
  cameras.SetActiveCameraMatrix(0, cameras.GetChaseCameraMatrix(0));

  const std::vector<EntitySoldier*> soldiers = HostSoldiers();
  ASSERT_EQ(soldiers.size(), 6u);  // with the operator in the vehicle area
  for (EntitySoldier* s : soldiers) {
    ASSERT_NE(s->GetController(), nullptr);
    EXPECT_TRUE(s->GetController()->IsRtti(UnitMobileController::rttiHashUnitMobileController));
    EXPECT_TRUE(s->IsAIActive());
  }
  std::vector<int> skips(soldiers.size(), 0);
  for (int turn = 0; turn < 6; ++turn) {
    Turn();
    for (size_t i = 0; i < soldiers.size(); ++i) {
      // The scheduler flips its parity every turn; a bot skips the turns of its own parity.
      EntitySoldier* s = soldiers[i];
      EXPECT_EQ(s->HasSkippedTurn(), gThreadIsEven == ((s->GetHandleId() & 1u) == 0u));
      skips[i] += s->HasSkippedTurn() ? 1 : 0;
    }
  }
  EXPECT_EQ(skips, std::vector<int>(soldiers.size(), 3));
}

// One soldier's long trip over the demo's graph, driven as the ground go-to helper drives it:
// the graph follower gives the legs, each leg is asked of the path manager as the soldier nears
// the end of the one before, and each answer is appended to the soldier's path.
struct Trip {
  std::vector<VekVector3> legTargets;
  std::vector<int> pathPoints;    // points of each delivered path
  std::vector<VekVector3> track;  // the soldier's position every turn
  int arrivedTurn = -1;
  bool everInsideBarrier = false;
  int deepestQueue = 0;  // paths given to the soldier and not yet walked
  int queueAtEnd = -1;
};

Trip WalkTrip(EntitySoldier* soldier, const VekVector3& destination, int turns) {
  Trip trip;
  auto* controller = static_cast<UnitController*>(soldier->GetController());
  const ConnectivityGraph* graph = ConnectivityGraphManager::GetWorldGraph();
  constexpr float kRadius = 0.5f;
  ConnectivityGraphFollower* follower = ConnectivityGraphFollower::Create(controller);
  EXPECT_TRUE(follower->SetDestination(graph, soldier->GetPosition(), destination, 1));
  VekVector3 legStart = soldier->GetPosition();
  auto request = [&]() {
    trip.legTargets.push_back(follower->GetCurrentDestination());
    PathManager::RequestPath(controller, legStart, follower->GetCurrentDestination(), kRadius, 1,
                             0);
  };
  request();
  bool waiting = true;
  for (int turn = 0; turn < turns && trip.arrivedTurn < 0; ++turn) {
    PathManager::Update(1.0f);
    if (waiting && controller->IsPathAnswered()) {
      AIPath* path = controller->GetPathResult();
      EXPECT_NE(path, nullptr) << "no path to leg " << trip.legTargets.size();
      if (path == nullptr) break;
      trip.pathPoints.push_back(path->Count());
      if (soldier->HasPath()) {
        soldier->AppendPath(path);
      } else {
        soldier->SetPath(path, true, false);
      }
      controller->SetPathResult(nullptr, false);
      waiting = false;
      trip.deepestQueue = std::max(trip.deepestQueue, int(controller->GetPathQueueDepth()));
    }
    // Near the end of the leg with nothing queued behind it: the next leg is planned from there.
    const VekVector3 target = follower->GetCurrentDestination();
    if (!waiting && !follower->IsOnFinalLeg() &&
        SquaredLengthXZ(soldier->GetPosition() - target) < 9.0f) {
      EXPECT_TRUE(follower->GotoNextLeg());
      if (follower->GetCurrentDestination() != target) {
        legStart = target;
        request();
        waiting = true;
      }
    }
    Turn();
    const VekVector3 p = soldier->GetPosition();
    trip.track.push_back(p);
    if (!PathFinder::IsPointValid(p, 0.0f, 1)) trip.everInsideBarrier = true;
    if (!waiting && follower->IsOnFinalLeg() && !soldier->HasPath() &&
        SquaredLengthXZ(p - destination) < 1.0f) {
      trip.arrivedTurn = turn;
    }
  }
  trip.queueAtEnd = controller->GetPathQueueDepth();
  ConnectivityGraphFollower::Destroy(follower);
  return trip;
}

// A soldier of the demo, put just beyond the barrier at (-12, 7) from its goal, walks over the
// graph to a point of the node at (-8, -14): its first leg runs to a point of the node at
// (-8, 0) and is planned round the barrier, the second is asked as it nears the first's end and
// appended. It never enters a barrier and arrives; two runs walk the same way and record the
// same value checks, and every request and path is given back.
TEST_F(AppDemoGround, ASoldierWalksALongTripRoundTheBarriers) {
  const VekVector3 start{-11.8f, 0.0f, 9.0f};
  const VekVector3 destination{-8.0f, 0.0f, -14.0f};
  // The walker thinks every turn (seen by the camera), so the parity of its serial, which a
  // second run in one process does not repeat, plays no part.
  AIUtil::Hooks hooks;
  hooks.cameraDistanceSquared = [](const VekVector3&) { return 0.0f; };
  Trip trips[2];
  for (int run = 0; run < 2; ++run) {
    if (run > 0) {
      TearDown();
      SetUp();
    }
    AIUtil::SetHooks(hooks);
    ASSERT_NO_FATAL_FAILURE(EnterDemo());
    EntitySoldier* walker = SoldierAt(HostSoldiers(), -10.0f, 0.0f);
    ASSERT_NE(walker, nullptr);
    VekRandom::_Sim.SetState(31311741u);  // as a new process starts it
    walker->SetPosition(start);
    VekValues::Begin(kValuesOff, kValuesWrite, kValuesWrite);
    trips[run] = WalkTrip(walker, destination, 600);
    VekValues::End();
    EXPECT_EQ(PathManager::GetRequestsInUse(), 0u);
    EXPECT_EQ(AIPath::PathPool().GetInUse(), 0u);
    EXPECT_EQ(AIPath::NodePool().GetInUse(), 0u);
    EXPECT_EQ(PathFollower::Pool().GetInUse(), 0u);
    GameState::SetState(0);
    GameState::Update();
  }
  AIUtil::SetHooks({});

  const Trip& trip = trips[0];
  ASSERT_GE(trip.arrivedTurn, 0) << "ended at " << trip.track.back().x << ", "
                                 << trip.track.back().z;
  ASSERT_EQ(trip.legTargets.size(), 2u);
  // The first leg ends inside the node at (-8, 0), the second at the destination.
  EXPECT_LE(SquaredLengthXZ(trip.legTargets[0] - VekVector3{-8.0f, 0.0f, 0.0f}), 16.001f);
  EXPECT_EQ(trip.legTargets[1], destination);
  // The straight line of the first leg crosses the barrier: its path turns at a corner.
  ASSERT_EQ(trip.pathPoints.size(), 2u);
  EXPECT_GE(trip.pathPoints[0], 3);
  EXPECT_EQ(trip.pathPoints[1], 2);
  EXPECT_FALSE(trip.everInsideBarrier);
  // The second path was appended while the first was walked; both ends were passed.
  EXPECT_EQ(trip.deepestQueue, 2);
  EXPECT_EQ(trip.queueAtEnd, 0);

  EXPECT_EQ(trips[1].arrivedTurn, trip.arrivedTurn);
  EXPECT_EQ(trips[1].legTargets, trip.legTargets);
  std::vector<char> files[2];
  ASSERT_NO_FATAL_FAILURE(ReadLastTwoValueStreams(files));
  EXPECT_GT(files[0].size(), 100u);
  EXPECT_EQ(files[0], files[1]);
}

// Each side's supply station stands in a 3 m sphere around its rifleman. A wounded rifleman
// regains 25 health at every half second of simulated time, one side as the other; the
// wounded soldier standing 5 m aside, outside both spheres, is not served.
TEST_F(AppDemoGround, TheStationsHealTheWoundedInTheirRegions) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());

  std::vector<PowerupStation*> stations;
  for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode();
       n != Thread::HostTurnList().GetSentinel(); n = n->next) {
    if (auto* s = dynamic_cast<PowerupStation*>(n->object)) stations.push_back(s);
  }
  ASSERT_EQ(stations.size(), 2u);
  for (const PowerupStation* station : stations) ASSERT_NE(station->GetRegion(), nullptr);

  const std::vector<EntitySoldier*> soldiers = HostSoldiers();
  EntitySoldier* const wounded[] = {SoldierAt(soldiers, -15.0f, -7.5f), SoldierAt(soldiers, -15.0f, 7.5f),
                                    SoldierAt(soldiers, -10.0f, 0.0f)};
  for (EntitySoldier* s : wounded) {
    ASSERT_NE(s, nullptr);
    s->SetCurHealth(100.0f, false, nullptr);
  }
  // 2.25 s in turns of 1/20 s: four serving ticks, ten turns apart.
  std::vector<int> tickTurns[2];
  float last[2] = {100.0f, 100.0f};
  for (int turn = 1; turn <= 45; ++turn) {
    Turn();
    for (int i = 0; i < 2; ++i) {
      const float health = wounded[i]->GetCurHealth();
      if (health == last[i]) continue;
      EXPECT_FLOAT_EQ(health - last[i], 25.0f) << "turn " << turn;
      tickTurns[i].push_back(turn);
      last[i] = health;
    }
  }
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(tickTurns[i].size(), 4u);
    for (size_t k = 1; k < tickTurns[i].size(); ++k) EXPECT_EQ(tickTurns[i][k] - tickTurns[i][k - 1], 10);
    EXPECT_FLOAT_EQ(wounded[i]->GetCurHealth(), 200.0f);
  }
  EXPECT_EQ(wounded[2]->GetCurHealth(), 100.0f);
}

}  // namespace

// ---- the demo's match ----

namespace {

// The demo's posts are carriers of the level; the middle one is neutral. Without the AI's
// frame the bots stand where they spawn, the first side's in the middle post's region, pushed
// apart where they crowd (the collision step moves the soldiers near the mission's camera).
TEST_F(AppDemoGround, TheFirstSideTakesTheMiddlePostAndTheSecondBleedsDownToItsBots) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_NE(CommandPostManager::sInstance, nullptr);
  const CommandPostManager& posts = *CommandPostManager::sInstance;
  EXPECT_EQ(posts.GetCount(), 3);
  CommandPost* middle = posts.FindPost("middle_post");
  CommandPost* tam = posts.FindPost("tam_post");
  CommandPost* dru = posts.FindPost("dru_post");
  ASSERT_TRUE(middle && tam && dru);
  EXPECT_EQ(middle->GetTeam(), 0);
  EXPECT_EQ(tam->GetTeam(), 1);
  EXPECT_EQ(dru->GetTeam(), 2);
  ASSERT_NE(middle->GetCaptureRegion(), nullptr);  // "RegionRadius" of the instance

  constexpr float kTurn = 0.05f;
  float t = 0.0f;
  SpawnManager* manager = SpawnManager::Instance();
  ASSERT_NE(manager, nullptr);
  const Team& first = *manager->GetTeamPtr(1);
  // Which of the first side's units stand in the region: before the capture's turn and after it
  // (a unit pushed across the edge within that turn may go either way).
  const auto inRegion = [&first, middle](std::vector<bool>& inside) {
    inside.assign(size_t(first.GetCharacterCount()), false);
    for (int i = 0; i < first.GetCharacterCount(); ++i) {
      const Controllable* unit = first.GetCharacter(i)->GetUnit();
      inside[size_t(i)] = unit != nullptr &&
                          middle->GetCaptureRegion()->IsPointInside(unit->GetMatrix().GetTranslation());
    }
  };
  std::vector<bool> insideBefore, insideAfter;
  while (middle->GetTeam() == 0 && t < 30.0f) {
    inRegion(insideBefore);
    Turn(kTurn);
    t += kTurn;
  }
  inRegion(insideAfter);
  // The first wave comes at 10 s; fifteen bots (the sixteenth slot is the local player, who
  // waits for the spawn screen) stand in the region and take it in about 10 / 2 s.
  EXPECT_EQ(middle->GetTeam(), 1);
  EXPECT_GT(t, 15.0f);
  EXPECT_LT(t, 17.0f);
  // Each post shows its hologram in its owner's model; the middle one comes back on after the
  // capture in the first side's.
  Turn(kTurn);
  const VuvModel* sideModel[] = {nullptr, VuvModel::Find(VekHash("demo_crate").Get()),
                                 VuvModel::Find(VekHash("demo_hover").Get())};
  ASSERT_TRUE(sideModel[1] && sideModel[2]);
  for (const CommandPost* post : {tam, dru, middle}) {
    const EntityHologram* holo = post->GetHologram();
    ASSERT_NE(holo, nullptr) << post->GetIndex();
    EXPECT_TRUE(holo->IsOn()) << post->GetIndex();
    EXPECT_EQ(holo->GetTeam(), post->GetTeam());
    EXPECT_EQ(holo->GetModel(), sideModel[post->GetTeam()]);
  }
  EXPECT_EQ(manager->GetTeamPtr(1)->GetLiveUnits(), 15);
  EXPECT_EQ(manager->GetTeamPtr(2)->GetLiveUnits(), 16);  // at their lookout
  // Each capturer, a unit in the region as it fell, earned a post point in its slot's
  // statistics, which also count every unit's time; a unit pushed out of the region earned none.
  ASSERT_EQ(PlayerStats::GetCount(), manager->GetCharacterCount());
  int capturers = 0;
  for (int i = 0; i < first.GetCharacterCount(); ++i) {
    const Character* c = first.GetCharacter(i);
    const PlayerStats* record = c->GetPlayerStats();
    ASSERT_NE(record, nullptr) << i;
    const int points = record->GetCommandPostPoints(0);
    capturers += points;
    if (insideBefore[size_t(i)] == insideAfter[size_t(i)]) {
      EXPECT_EQ(points, insideAfter[size_t(i)] ? 1 : 0) << i;
    } else {
      EXPECT_LE(points, 1) << i;
    }
    if (c->GetUnit()) {
      EXPECT_GT(record->GetTimePlayed(0), 0.0f) << i;
    }
  }
  RecordProperty("capturers", capturers);
  EXPECT_GE(capturers, 10);  // most of the wave took it

  // The second side holds one post of two hundred: it bleeds one reinforcement every 4 s, from
  // 40 down to its 16 bots in the field (24 bleeds, about 96 s) and no further.
  const Team& second = *manager->GetTeamPtr(2);
  std::vector<float> bled;
  int last = 40;
  while (t < 130.0f) {
    Turn(kTurn);
    t += kTurn;
    int count = 0;
    second.GetReinforcements(&count, nullptr, nullptr);
    if (count != last) bled.push_back(t);
    last = count;
  }
  EXPECT_EQ(SpawnManager::GetTeamsAtZero(), 0);
  EXPECT_EQ(last, 16);
  ASSERT_EQ(bled.size(), 24u);
  EXPECT_LT(bled.back(), 120.0f);  // then no further for 10 s
  for (size_t i = 1; i < bled.size(); ++i) EXPECT_NEAR(bled[i] - bled[i - 1], 4.0f, 0.06f);
  int count = 0, start = 0;
  manager->GetTeamPtr(1)->GetReinforcements(&count, &start, nullptr);
  EXPECT_EQ(count, start);  // two posts held: no bleeding
}

// With a spawn point on the second side's post its bots come out in the first wave too; a
// first-side soldier turned toward one of them, given it as its target and told to fire every
// turn, as a controller will, kills it: the kill and the death reach the characters' counts
// and the second side loses a reinforcement for each.
TEST_F(AppDemoGround, SpawnedSoldiersFightAndKillsReachTheStatistics) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  EntityClass* lookout = EntityClass::Find(VekHash("demo_lookout").Get());
  ASSERT_NE(lookout, nullptr);
  lookout->SetProperty(CommandPostClass::kSpawnPointCount, "1");
  lookout->SetProperty(CommandPostClass::kSpawnPoint, "0 0 3 0");
  SpawnManager* manager = SpawnManager::Instance();
  ASSERT_NE(manager, nullptr);
  Team& tam = *manager->GetTeamPtr(1);
  Team& dru = *manager->GetTeamPtr(2);
  for (int turn = 0; turn < 260 && (tam.GetLiveUnits() == 0 || dru.GetLiveUnits() == 0); ++turn) {
    Turn();
  }
  Character* shooter = nullptr;
  Character* victim = nullptr;
  // The front row: the rows behind it would shoot their own side's backs.
  for (int i = 0; i < tam.GetCharacterCount(); ++i) {
    Character* c = tam.GetCharacter(i);
    if (c->GetUnit() == nullptr) continue;
    const float z = c->GetUnit()->GetGameObject()->GetMatrix().GetTranslation().z;
    if (!shooter || z > shooter->GetUnit()->GetGameObject()->GetMatrix().GetTranslation().z) {
      shooter = c;
    }
  }
  // Its target comes from the team registry, as the AI finds one: the nearest enemy soldier.
  ASSERT_NE(shooter, nullptr);
  const VekVector3 at = shooter->GetUnit()->GetGameObject()->GetMatrix().GetTranslation();
  GameObject* enemies[16];
  const int found = TeamManager::GetObjectsInRange(
      at, 500.0f, enemies, 16, shooter->GetUnit()->GetGameObject(), TeamManager::kMaskEnemy);
  float nearest = 0.0f;
  for (int i = 0; i < found; ++i) {
    Controllable* unit = enemies[i]->GetControllable();
    const VekVector3 d = enemies[i]->GetMatrix().GetTranslation() - at;
    const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
    if (unit && unit->GetCharacter() && (victim == nullptr || distance < nearest)) {
      victim = unit->GetCharacter();
      nearest = distance;
    }
  }
  ASSERT_TRUE(shooter && victim);
  EXPECT_EQ(victim->GetTeamIndex(), 2);
  auto* gun = dynamic_cast<EntitySoldier*>(shooter->GetUnit()->GetGameObject());
  auto* target = dynamic_cast<EntitySoldier*>(victim->GetUnit()->GetGameObject());
  ASSERT_TRUE(gun && target);
  int before = 0;
  dru.GetReinforcements(&before, nullptr, nullptr);

  // The waves crowd both spawn places: the two step out into a clear lane beside the posts, 8 m
  // apart across the middle post's line.
  const VekVector3 lane = AIUtil::GetCommandPostPos(CommandPostManager::sInstance->FindPost("middle_post"));
  gun->SetPosition(VekVector3{lane.x + 8.0f, VuvTerrain::GetInterpolatedHeight(lane.x + 8.0f, -3.0f), lane.z + 1.0f});
  target->SetPosition(VekVector3{lane.x + 8.0f, VuvTerrain::GetInterpolatedHeight(lane.x + 8.0f, 5.0f), lane.z + 9.0f});
  // Turned to face its target, as the controller's heading would.
  const VekVector3 from = gun->GetPosition();
  VekVector3 toward = target->GetPosition() - from;
  toward.y = 0.0f;
  gun->SetMatrix(DirectionMatrix(toward, VekVector3{0.0f, 1.0f, 0.0f}, from));
  for (int turn = 0; turn < 600 && victim->GetUnit() != nullptr; ++turn) {
    gun->SetTarget(target);
    gun->SetFireRequest(true, false);
    Turn();
  }
  EXPECT_EQ(victim->GetUnit(), nullptr);
  EXPECT_EQ(victim->GetPlayerStats()->GetDeaths(1), 1);  // the second side's slot
  // The second side's bots stand on their one spawn point: others may fall first.
  const PlayerStats& scored = *shooter->GetPlayerStats();
  // Enemy kills count ally kills too; those are the team kills.
  const int kills = scored.GetEnemyKills(0) - scored.GetTeamKills(0);
  EXPECT_GE(kills, 1);
  EXPECT_EQ(scored.GetKillTableEntry(0, manager->GetCharacterIndex(victim)), 1);
  EXPECT_GE(scored.GetHits(0), kills);
  int after = 0;
  dru.GetReinforcements(&after, nullptr, nullptr);
  EXPECT_LE(after, before - kills);
}

}  // namespace

namespace {

// The demo changed so that the second side holds no post once the neutral one is taken: its
// lookout destroyed at the start and reinforcements enough to outlast the bleeding. Its no-post
// countdown then runs out 20 s after the capture and the final score says "Cap".
TEST_F(AppDemoGround, ASideWithoutPostsLosesByTheCountdown) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  const CommandPostManager& posts = *CommandPostManager::sInstance;
  CommandPost* middle = posts.FindPost("middle_post");
  CommandPost* dru = posts.FindPost("dru_post");
  ASSERT_TRUE(middle && dru);
  dru->GetCarrier()->InstantDeath(DamageOwner{}, false);
  EXPECT_EQ(posts.GetCount(), 2);
  SpawnManager::Instance()->GetTeamPtr(2)->SetReinforcementCount(100);

  float captured = -1.0f;
  float t = 0.0f;
  for (; SpawnManager::GetTeamsAtZero() == 0 && t < 90.0f; t += 0.05f) {
    Turn();
    if (captured < 0.0f && middle->GetTeam() == 1) captured = t;
  }
  ASSERT_GT(captured, 0.0f);
  EXPECT_EQ(SpawnManager::GetTeamsAtZero(), SpawnManager::kTeam2AtZero);
  EXPECT_NEAR(t - captured, Team::kNoPostSeconds, 0.2f);
  char line[256];
  ASSERT_TRUE(Skarnel::FormatFinalScore(line, sizeof line));
  EXPECT_NE(std::string(line).find("\tdemo\t"), std::string::npos) << line;
  EXPECT_NE(std::string(line).find("\tCap\t"), std::string::npos) << line;
}

}  // namespace

namespace {

// What the demo's bots did in one run: the posts they were first given, every change of a
// post's owner, the fighting and how the match ended.
struct BotRun {
  std::vector<std::string> assigned[3];  // by side: post names by character slot at first spawn
  int mostLive[3] = {};                  // by side: the most bots in the field at once
  int withoutPost = 0;                   // bot turns without a post or a controller
  int insideBarrier = 0;                 // bot turns inside a barrier
  int fighting[3] = {};                  // by side: bot turns in the combat state
  int sawEnemy[3] = {};                  // by side: bot turns with a visible enemy
  int kills[3] = {};                     // by side: enemy kills less team kills, from statistics
  int deaths[3] = {};                    // by side: deaths, from statistics
  int patrolling = 0;                    // bot turns patrolling at their post
  int inVehicle[3] = {};                 // by side: bot turns in a vehicle seat
  int fellOff = 0;                       // vehicle turns below the ground
  std::vector<std::string> changes;      // "post>owner@turn"
  std::vector<VekVector3> end;           // where each bot stood at the end
  int turns = 0;
  int atZero = 0;
};

constexpr float kRunSpeed = 8.0f;  // m/s: faster than any demo soldier runs

std::string PostName(const CommandPostManager& posts, const CommandPost* post) {
  for (const char* name : {"tam_post", "dru_post", "middle_post"}) {
    if (posts.FindPost(name) == post) return name;
  }
  return post == nullptr ? "none" : "?";
}

}  // namespace

// The demo's match: sixteen bots a side (the first side's sixteenth slot is the local player,
// who waits for the spawn screen). The strategy gives each bot a post, read from the posts'
// attack and defend values (the first side's bots are sent at the lookout, the second's at the
// other two), and a defend command whose trooper agent walks it there over the graph and round
// the barriers. On the way the bots see and hear each other: seen enemies interrupt the post
// command with a combat command, the bots shoot, kill and die, the dead respawn with the waves,
// and the kills and deaths reach the statistics. The match ends by its rules when a side runs
// out of reinforcements. Two runs from one seed make the same choices, end alike and write the
// same value checks.
TEST_F(AppDemoGround, SixteenBotsASideFightForThePostsAndTheMatchEndsByItsRules) {
  BotRun runs[2];
  for (int run = 0; run < 2; ++run) {
    if (run > 0) {
      TearDown();
      SetUp();
    }
    WithoutTheFrameBoundHooks();
    // Both runs start alike.
    ASSERT_NO_FATAL_FAILURE(EnterDemoAsANewProcess());
    VekValues::Begin(kValuesOff, kValuesWrite, kValuesWrite);
    const CommandPostManager& posts = *CommandPostManager::sInstance;
    const char* const names[] = {"tam_post", "dru_post", "middle_post"};
    int owner[3];
    for (int p = 0; p < 3; ++p) {
      ASSERT_NE(posts.FindPost(names[p]), nullptr) << names[p];
      ASSERT_NE(posts.FindPost(names[p])->GetCaptureRegion(), nullptr) << names[p];
      owner[p] = posts.FindPost(names[p])->GetTeam();
    }
    SpawnManager* manager = SpawnManager::Instance();
    ASSERT_NE(manager, nullptr);
    BotRun& r = runs[run];
    for (int side = 1; side <= 2; ++side) {
      r.assigned[side].assign(manager->GetTeamPtr(side)->GetCharacterCount(), "");
    }
    for (; r.turns < 20 * 1500 && SpawnManager::GetTeamsAtZero() == 0; ++r.turns) {
      // As the mission frame does: the AI's frame, then the turn's tasks.
      ControllerManager::Update(0.05f);
      Turn();
      for (int side = 1; side <= 2; ++side) {
        const Team& team = *manager->GetTeamPtr(side);
        r.mostLive[side] = std::max(r.mostLive[side], team.GetLiveUnits());
        for (int i = 0; i < team.GetCharacterCount(); ++i) {
          const Character* c = team.GetCharacter(i);
          if (!c->IsBot() || c->GetUnit() == nullptr) continue;
          if (r.assigned[side][i].empty())
            r.assigned[side][i] = PostName(posts, c->GetAssignedCP());
          // A bot in a vehicle is driven by its seat's controller, over any ground.
          if (c->GetVehicle() != nullptr) {
            ++r.inVehicle[side];
            continue;
          }
          const Controller* controller = c->GetUnit()->GetController();
          if (c->GetAssignedCP() == nullptr || controller == nullptr) {
            ++r.withoutPost;
            continue;
          }
          // Barriers bar the bots' own paths; a bot moving faster than any soldier runs (a
          // dive, a blast or a vehicle that hit it) is not on its path, nor one in the air (a
          // jump, or a fall from a transport that put him down) passing over a barrier.
          const float speed = Length(c->GetUnit()->GetGameObject()->GetVelocity());
          const auto* walker = dynamic_cast<const EntitySoldier*>(c->GetUnit()->GetGameObject());
          const bool grounded = walker == nullptr || walker->IsOnGround();
          if (grounded &&
              !PathFinder::IsPointValid(c->GetUnit()->GetMatrix().GetTranslation(), 0.0f, 1)) {
            if (speed <= kRunSpeed) ++r.insideBarrier;
          }
          auto* unit = static_cast<UnitController*>(const_cast<Controller*>(controller));
          if (unit->IsInCombat()) ++r.fighting[side];
          if (unit->GetAgent() != nullptr &&
              unit->GetAgent()->GetAttackHelper().GetVisibleTarget() != nullptr) {
            ++r.sawEnemy[side];
          }
          if (unit->GetAgent() != nullptr &&
              (unit->GetAgent()->IsRtti(UnitTrooperAgent::rttiHashUnitTrooperAgent) ||
               unit->GetAgent()->IsRtti(UnitScoutAgent::rttiHashUnitScoutAgent))) {
            const auto* agent = static_cast<const UnitPostAgent*>(unit->GetAgent());
            const int32_t patrol = agent->GetPatrolHelper().GetCurrentState();
            if (agent->GetCurrentState() == UnitPostAgent::kPatrol && patrol != Fsm::kDone &&
                patrol != PatrolHelper::kDecide) {
              ++r.patrolling;
            }
          }
        }
      }
      for (VehicleSpawn* spawn : VehicleSpawn::sVehicleSpawnList) {
        const GameObject* vehicle = spawn->GetVehicle();
        if (vehicle != nullptr && vehicle->GetMatrix().GetTranslation().y < -2.0f) ++r.fellOff;
      }
      for (int p = 0; p < 3; ++p) {
        const int now = posts.FindPost(names[p])->GetTeam();
        if (now == owner[p]) continue;
        owner[p] = now;
        r.changes.push_back(std::string(names[p]) + ">" + std::to_string(now) + "@" +
                            std::to_string(r.turns));
      }
    }
    r.atZero = SpawnManager::GetTeamsAtZero();
    for (int side = 1; side <= 2; ++side) {
      const Team& team = *manager->GetTeamPtr(side);
      for (int i = 0; i < team.GetCharacterCount(); ++i) {
        const Character* c = team.GetCharacter(i);
        const PlayerStats* stats = c->GetPlayerStats();
        if (stats != nullptr) {
          for (int slot = 0; slot < 2; ++slot) {
            r.kills[side] += stats->GetEnemyKills(slot) - stats->GetTeamKills(slot);
            r.deaths[side] += stats->GetDeaths(slot);
          }
        }
        if (c->IsBot() && c->GetUnit() != nullptr)
          r.end.push_back(c->GetUnit()->GetMatrix().GetTranslation());
      }
    }
    VekValues::End();
    GameState::SetState(0);
    GameState::Update();
  }
  const BotRun& r = runs[0];
  // The first wave brings the bots out (the first side's local player waits); some fall before
  // the last of them have spawned.
  EXPECT_GE(r.mostLive[1], 10);
  EXPECT_LE(r.mostLive[1], 15);
  EXPECT_GE(r.mostLive[2], 10);
  EXPECT_LE(r.mostLive[2], 16);
  for (int side = 1; side <= 2; ++side) {
    SCOPED_TRACE(side);
    int given = 0;
    for (const std::string& name : r.assigned[side]) {
      if (name.empty()) continue;
      EXPECT_NE(name, "none");
      ++given;
      // The posts' values: the first side attacks the lookout, the second defends the others.
      EXPECT_EQ(name == "dru_post", side == 1) << name;
    }
    EXPECT_GE(given, r.mostLive[side]);
    // Both sides see their enemies, fight, kill and die, and the statistics count it.
    EXPECT_GT(r.sawEnemy[side], 0);
    EXPECT_GT(r.fighting[side], 0);
    EXPECT_GT(r.kills[side], 0);
    EXPECT_GT(r.deaths[side], 0);
  }
  EXPECT_EQ(r.withoutPost, 0);
  EXPECT_EQ(r.insideBarrier, 0);
  // The sides' hovers are slow enough for their drivers to stop on this small ground.
  EXPECT_EQ(r.fellOff, 0);
  // Bots of both sides take their side's vehicles while it is not their end game.
  EXPECT_GT(r.inVehicle[1], 0);
  EXPECT_GT(r.inVehicle[2], 0);
  // Kills on one side are deaths on the other (a death by other causes has no killer).
  EXPECT_LE(r.kills[1], r.deaths[2]);
  EXPECT_LE(r.kills[2], r.deaths[1]);
  // The match ends by its rules: a side out of reinforcements, before the turn limit.
  EXPECT_NE(r.atZero, 0);
  EXPECT_LT(r.turns, 20 * 1500);
  RecordProperty("turns", r.turns);
  RecordProperty("kills1", r.kills[1]);
  RecordProperty("kills2", r.kills[2]);
  RecordProperty("changes", static_cast<int>(r.changes.size()));
  RecordProperty("atZero", r.atZero);
  RecordProperty("patrolling", r.patrolling);
  RecordProperty("fellOff", r.fellOff);
  for (int side = 1; side <= 2; ++side) {
    const std::string n = std::to_string(side);
    RecordProperty("saw" + n, r.sawEnemy[side]);
    RecordProperty("fighting" + n, r.fighting[side]);
    RecordProperty("deaths" + n, r.deaths[side]);
    RecordProperty("inVehicle" + n, r.inVehicle[side]);
  }

  EXPECT_EQ(runs[1].assigned[1], r.assigned[1]);
  EXPECT_EQ(runs[1].assigned[2], r.assigned[2]);
  EXPECT_EQ(runs[1].changes, r.changes);
  EXPECT_EQ(runs[1].turns, r.turns);
  EXPECT_EQ(runs[1].kills[1], r.kills[1]);
  EXPECT_EQ(runs[1].kills[2], r.kills[2]);
  EXPECT_EQ(runs[1].end, r.end);
  std::vector<char> files[2];
  ASSERT_NO_FATAL_FAILURE(ReadLastTwoValueStreams(files));
  EXPECT_GT(files[0].size(), 100u);
  EXPECT_EQ(files[0], files[1]);
}

// The demo's hover floats on its pad, away from the posts. A placed soldier boards it and the
// test's scripted controller takes the controls the bot's AI controller had: at rest it settles
// 1.5 m above the pad; full thrust gives 10 m/s at 1 s and 20 at 2 s and 3 s, never more;
// released, it coasts to rest in 4 s; a full turn at rest nears -3 rad/s; its height holds
// throughout. Two runs end at the same point and record the same value checks.
TEST_F(AppDemoGround, ASoldierBoardsTheHoverAndDrivesItOverItsPad) {
  constexpr float kTurn = 0.05f;
  constexpr float kSettled = 10.0f, kThrustEnd = 13.0f, kCoastEnd = 17.0f, kTurnEnd = 18.0f;
  VekVector3 ends[2];
  const RunStart start;
  for (int run = 0; run < 2; ++run) {
    if (run > 0) {  // a fresh program state, as a new process would have
      TearDown();
      SetUp();
      start.Restore();
    }
    ASSERT_NO_FATAL_FAILURE(EnterDemo());
    VekValues::Begin(kValuesOff, kValuesWrite, kValuesWrite);
    EntityHover* hover = OnHostTurnList<EntityHover>();
    ASSERT_NE(hover, nullptr);
    EXPECT_EQ(VehiclePools::Hover().GetInUse(), 1u + 2u);  // and one at each side's spawn
    EXPECT_NEAR(hover->GetMatrix().GetTranslation().x, 150.0f, 1e-4f);

    Character driver;
    EntitySoldier* soldier = nullptr;
    ASSERT_NO_FATAL_FAILURE(BoardWithScript(hover, driver, soldier,
                                            {{kSettled, {0, 0, 0, 0}},
                                             {kThrustEnd, {1, 0, 0, 0}},
                                             {kCoastEnd, {0, 0, 0, 0}},
                                             {kTurnEnd, {0, 0, 1, 0}}}));

    float t = 0.0f;
    float fastest = 0.0f;
    auto forward = [&] { return DotProduct(hover->GetVelocity(), hover->GetMatrix().GetZAxis()); };
    auto runUntil = [&](float end) {
      while (t < end - 0.5f * kTurn) {
        Turn(kTurn);
        t += kTurn;
        VuvRenderer::SetFrameNumber(VuvRenderer::GetFrameNumber() + 1);
        hover->Render(0, 1.0f, 0);
        if (t > kSettled) {
          fastest = std::max(fastest, forward());
          ASSERT_NEAR(hover->GetMatrix().GetTranslation().y, 1.5f, 0.05f) << t;
        }
      }
    };
    ASSERT_NO_FATAL_FAILURE(runUntil(kSettled));
    EXPECT_NEAR(hover->GetMatrix().GetTranslation().y, 1.5f, 0.01f);
    EXPECT_NEAR(Length(hover->GetVelocity()), 0.0f, 0.01f);
    ASSERT_NO_FATAL_FAILURE(runUntil(kSettled + 1.0f));
    EXPECT_NEAR(forward(), 10.0f, 0.5f);
    ASSERT_NO_FATAL_FAILURE(runUntil(kSettled + 2.0f));
    EXPECT_NEAR(forward(), 20.0f, 0.05f);
    ASSERT_NO_FATAL_FAILURE(runUntil(kThrustEnd));
    EXPECT_NEAR(forward(), 20.0f, 0.05f);
    EXPECT_LE(fastest, 20.0f + 1e-3f);
    ASSERT_NO_FATAL_FAILURE(runUntil(kCoastEnd - 0.5f));
    EXPECT_GT(forward(), 1.0f);  // still coasting
    ASSERT_NO_FATAL_FAILURE(runUntil(kCoastEnd));
    EXPECT_NEAR(forward(), 0.0f, 0.05f);
    ASSERT_NO_FATAL_FAILURE(runUntil(kTurnEnd));
    EXPECT_NEAR(hover->GetAngularVelocity().y, -3.0f, 0.05f);
    EXPECT_NEAR(hover->GetMatrix().GetTranslation().y, 1.5f, 0.05f);
    ends[run] = hover->GetMatrix().GetTranslation();
    EXPECT_GT(ends[run].z, 70.0f);  // it went some 80 m along its nose

    ASSERT_TRUE(soldier->ExitVehicle(false, true));
    soldier->SetCharacter(nullptr);
    VekValues::End();
  }
  EXPECT_EQ(ends[0].x, ends[1].x);
  EXPECT_EQ(ends[0].y, ends[1].y);
  EXPECT_EQ(ends[0].z, ends[1].z);
  std::vector<char> files[2];
  ASSERT_NO_FATAL_FAILURE(ReadLastTwoValueStreams(files));
  EXPECT_GT(files[0].size(), 100u);
  EXPECT_EQ(files[0], files[1]);
}

namespace {

// The demo's buildings, beside the battlefield: the outpost (a beacon light on its bone
// "hp_beacon", a destroyed model and mesh, an explosion and debris) and the building site (only
// an unbuilt model, with a hologram on its bone "hp_hologram").
// The building a ray straight down at (x, z) meets, and the height it meets it at.
EntityBuilding* BuildingBelow(float x, float z, float* height) {
  CollisionObject* hit = nullptr;
  const float f = CollisionManager::RayHit(VekVector3{x, 10.0f, z}, VekVector3{0, -1, 0}, 20.0f,
                                           hit, nullptr, nullptr, 0, 0, false);
  *height = 10.0f - 20.0f * f;
  GameObject* object = hit && f < 1.0f ? hit->GetGameObject() : nullptr;
  return object && object->IsRtti(EntityBuilding::rttiHashEntityBuilding)
             ? static_cast<EntityBuilding*>(object)
             : nullptr;
}

TEST_F(AppDemoGround, TheOutpostFallsAndTheSiteIsBuilt) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  const auto below = BuildingBelow;
  float height = 0.0f;
  EntityBuilding* outpost = below(60.0f, -10.0f, &height);
  ASSERT_NE(outpost, nullptr);
  EXPECT_NEAR(height, 1.0f, 1e-3f);  // the normal mesh
  EXPECT_EQ(outpost->GetBuildingState(), EntityBuilding::kAlive);
  const EntityLight* beacon = outpost->GetEffectGenerator().GetLight(0);
  ASSERT_NE(beacon, nullptr);
  EXPECT_TRUE(beacon->IsOn());
  EXPECT_EQ(beacon->GetStoredMatrix().GetTranslation(), (VekVector3{60.0f, 1.2f, -10.0f}));
  // Its class gives it a beam rising 4 m (the last fifth fading) and a source flare.
  EXPECT_EQ(beacon->GetBeamLength(), 4.0f);
  EXPECT_TRUE(beacon->GetBeam().IsEffectActive());
  EXPECT_TRUE(beacon->GetBeam().IsBeamMode());
  EXPECT_FLOAT_EQ(beacon->GetBeam().GetLength() + beacon->GetBeam().GetFadeLength(), 4.0f);
  EXPECT_FLOAT_EQ(beacon->GetBeam().GetFlareIntensity(), 0.6f);

  static int sBlasts = 0;
  static const EntityClass* sSource = nullptr;
  sBlasts = 0;
  ExplosionClass::sCreateObserver = [](const ExplosionClass&, const VekVector3&,
                                       const DamageOwner& owner) {
    ++sBlasts;
    sSource = owner.objectClass;
  };
  DamageDesc hit;
  hit.damage = 1000.0f;
  hit.owner.team = 1;
  EXPECT_FALSE(outpost->ApplyDamage(hit, VekVector3{0, 0, 1}, outpost->GetPosition(), -1,
                                    Damageable::kDamageShield | Damageable::kDamageHealth));
  ExplosionClass::sCreateObserver = nullptr;
  EXPECT_EQ(outpost->GetBuildingState(), EntityBuilding::kDestroyed);
  EXPECT_EQ(sBlasts, 1);
  EXPECT_EQ(sSource, outpost->GetBuildingClass());
  // The destroyed mesh, beside the debris that starts where the outpost stood.
  EXPECT_EQ(below(60.8f, -9.2f, &height), outpost);
  EXPECT_NEAR(height, 0.0f, 1e-3f);
  ChunkClusterManager* debris = ChunkClusterManager::GetInstance();
  ASSERT_NE(debris, nullptr);
  int clusters = 0;
  for (int i = 0; i < ChunkClusterManager::kClusterCount; ++i) {
    if (debris->GetCluster(i).GetGeometryClass() == outpost->GetBuildingClass() &&
        debris->GetCluster(i).HasLiveChunk()) {
      ++clusters;
    }
  }
  EXPECT_EQ(clusters, 1);

  EntityBuilding* site = below(60.0f, 10.0f, &height);
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(site->GetBuildingState(), EntityBuilding::kUnbuilt);
  ASSERT_NE(site->GetHologram(), nullptr);
  EXPECT_TRUE(site->GetHologram()->IsOn());
  EXPECT_EQ(site->GetHologram()->GetStoredMatrix().GetTranslation(),
            (VekVector3{60.0f, 2.0f, 10.0f}));
  site->SetCurHealth(site->GetMaxHealth(), true, nullptr);
  EXPECT_EQ(site->GetBuildingState(), EntityBuilding::kAlive);
  EXPECT_FALSE(site->GetHologram()->IsOn());
  EXPECT_EQ(below(60.0f, 10.0f, &height), site);
  EXPECT_NEAR(height, 1.0f, 1e-3f);  // built: the normal mesh
}

// The demo's own data, entered with the program's hooks, loads without a warning: the loaders
// warn about every damaged or missing piece, so one here is a fault of the demo's data.
TEST_F(AppDemoGround, TheMissionsDataLoadsWithoutAWarning) {
  LogCapture log;
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  for (const LogCapture::Entry& e : log.Entries()) {
    EXPECT_LT(e.severity, VuvWarning::kWarning) << e.line;
  }
}

// A game that is not networked has one world: the program's own frames run every frame and turn
// task the mission made. The outpost's beacon pulses (a 2 s period) and the announcer, enabled
// as a local player's first spawn enables it and given a low-reinforcement notice for any
// count, speaks once. The local player's side is the player side.
TEST_F(AppDemoGround, TheProgramsFramesRunTheLightsAndTheAnnouncer) {
  gCommandLine.g_fFixedRate = 20.0f;
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  float height = 0.0f;
  const EntityBuilding* outpost = BuildingBelow(60.0f, -10.0f, &height);
  ASSERT_NE(outpost, nullptr);
  const EntityLight* beacon = outpost->GetEffectGenerator().GetLight(0);
  ASSERT_NE(beacon, nullptr);
  ASSERT_EQ(beacon->GetAnimation(), EntityLightClass::kPulse);

  VoiceOverManager* voices = VoiceOverManager::Get();
  ASSERT_NE(voices, nullptr);
  for (int listener = 0; listener < 2; ++listener) {
    for (int subject = 0; subject < 2; ++subject) {
      voices->SetLowReinforcementsVoiceOver(listener, subject, "demo_low", 1000);
    }
  }
  voices->Enable(true);
  static int sSpoken = 0;
  sSpoken = 0;
  VoiceOverManager::sVoiceOverPlayed = [](uint32_t) { ++sSpoken; };

  float dimmest = 1.0f, brightest = 0.0f;
  for (int frame = 0; frame < 60; ++frame) {
    GameState::Update();
    dimmest = std::min(dimmest, beacon->GetIntensity());
    brightest = std::max(brightest, beacon->GetIntensity());
  }
  VoiceOverManager::sVoiceOverPlayed = nullptr;
  EXPECT_LT(dimmest, 0.1f);
  EXPECT_GT(brightest, 0.9f);
  EXPECT_EQ(sSpoken, 1);
  EXPECT_TRUE(AIUtil::IsPlayerTeam(1));
  EXPECT_FALSE(AIUtil::IsPlayerTeam(2));
}

// The program's cameras are where the collision step and the AI measure from: the mission's
// first shot at the entry, then, through the program's own frames, the chase camera behind the
// local player once he is out. Near that camera soldiers push each other apart (offline the
// collision step meets soft bodies only there), and a bot 10 m behind it, out of its view,
// runs its AI every turn all the same.
TEST_F(AppDemoGround, TheViewsCamerasAreWhereTheCollisionStepAndTheAIMeasureFrom) {
  gCommandLine.g_fFixedRate = 20.0f;
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  const CameraManager& cameras = CameraManager::Instance();
  const auto seenFromTheView = [&cameras] {
    ASSERT_EQ(cameras.GetActiveCameraCount(), 1);
    EXPECT_EQ(cameras.GetActiveCameraMatrix(0).GetTranslation(),
              cameras.GetViewCamera(0).GetMatrix().GetTranslation());
  };
  ASSERT_NO_FATAL_FAILURE(seenFromTheView());

  SpawnManager* manager = SpawnManager::Instance();
  ASSERT_NE(manager, nullptr);
  Character* me = manager->FindPlayer(0);
  ASSERT_NE(me, nullptr);
  GameHooks::isInvincible = [] { return true; };
  me->SelectSpawn(1, 0, CommandPostManager::sInstance->FindPost("tam_post"));
  me->SetReady(true);
  for (int frame = 0; frame < 20 * 30 && me->GetUnit() == nullptr; ++frame) GameState::Update();
  ASSERT_NE(me->GetUnit(), nullptr);
  GameObject* body = me->GetUnit()->GetGameObject();
  // Onto open floor, clear of the bots at the post.
  const VekVector3 spot{-10.0f, 0.0f, -3.0f};
  body->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, spot));
  body->GetCollisionObject()->SetRememberedPositions(spot);
  for (int frame = 0; frame < 20; ++frame) GameState::Update();
  ASSERT_NO_FATAL_FAILURE(seenFromTheView());
  const VekMatrix camera = cameras.GetActiveCameraMatrix(0);
  EXPECT_LT(Length(camera.GetTranslation() - body->GetMatrix().GetTranslation()), 8.0f);

  // A bot of the other side (out in the first wave) without its AI, put 0.3 m from him: both
  // stand still but for the push.
  GameObject* bot = nullptr;
  const Team& second = *manager->GetTeamPtr(2);
  for (int frame = 0; frame < 20 * 30 && bot == nullptr; ++frame) {
    GameState::Update();
    for (int i = 0; i < second.GetCharacterCount() && bot == nullptr; ++i) {
      Controllable* unit = second.GetCharacter(i)->GetUnit();
      if (unit != nullptr && unit->GetGameObject() != nullptr && unit->GetGameObject()->IsAlive()) {
        unit->ReleaseController();
        bot = unit->GetGameObject();
      }
    }
  }
  ASSERT_NE(bot, nullptr);
  // Back onto his spot: the camera stays behind him.
  body->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, spot));
  body->GetCollisionObject()->SetRememberedPositions(spot);
  const VekVector3 beside = body->GetMatrix().GetTranslation() + VekVector3{0.3f, 0.0f, 0.0f};
  bot->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, beside));
  bot->GetCollisionObject()->SetRememberedPositions(beside);
  for (int frame = 0; frame < 5; ++frame) GameState::Update();
  const float apart = LengthXZ(bot->GetMatrix().GetTranslation() - body->GetMatrix().GetTranslation());
  RecordProperty("apart", std::to_string(apart));
  EXPECT_GT(apart, 0.6f);

  // Put 10 m behind the camera (cameras look down -Z), out of its view.
  const VekMatrix& view = cameras.GetActiveCameraMatrix(0);
  VekVector3 behind = view.GetTranslation() + view.GetZAxis() * 10.0f;
  behind.y = body->GetMatrix().GetTranslation().y;
  bot->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, behind));
  bot->GetCollisionObject()->SetRememberedPositions(behind);
  EXPECT_FALSE(CameraManager::IsInsideAnyCamera(behind, -1.0f, 70.0f));
  EXPECT_TRUE(AIUtil::IsImportant(bot));
  GameHooks::isInvincible = nullptr;
}

// The demo mission entered twice in one process from the same seed plays the same match: the
// program's own frames, its tear-down between the two entries (which puts back the counters,
// parities and generators a state owns), and the same wall-clock seed give the same deaths,
// kills, post owners, bot positions and the same value checks, and neither entry is over
// before its time. The bots fight within the run, so the match is not an idle one.
TEST_F(AppDemoGround, ASecondEntryFromTheSameSeedPlaysTheSameMatch) {
  gCommandLine.g_fFixedRate = 20.0f;
  // The seed each entry takes from the wall clock, the same for both.
  struct FixedSeed {
    FixedSeed() { GameStateSetup::SetWallClock([]() -> uint32_t { return 0x5EED1234u; }); }
    ~FixedSeed() { GameStateSetup::SetWallClock(nullptr); }
  } seed;
  struct Entry {
    int deaths[3] = {};
    int kills[3] = {};
    int live[3] = {};
    int owners[3] = {};
    std::vector<VekVector3> bots;
    uint32_t global = 0;
    uint32_t turn = 0;
    bool over = false;
    std::vector<uint32_t> serials[2];  // the tasks' serials in run order: frame list, turn list
  };
  Entry entries[2];
  for (Entry& e : entries) {
    ASSERT_NO_FATAL_FAILURE(EnterDemo());
    const Thread::List* lists[2] = {&Thread::HostFrameList(), &Thread::HostTurnList()};
    for (int l = 0; l < 2; ++l) {
      for (const Thread::Node* n = lists[l]->GetFirstNode(); n != lists[l]->GetSentinel();
           n = n->next) {
        e.serials[l].push_back(n->serial);
      }
    }
    VekValues::Begin(kValuesOff, kValuesWrite, kValuesWrite);
    for (int frame = 0; frame < 20 * 40 && GameState::GetState() == GameState::kMissionHash;
         ++frame) {
      GameState::Update();
    }
    ASSERT_EQ(GameState::GetState(), GameState::kMissionHash);
    e.over = Skarnel::IsGameOver();
    e.turn = NetGame::GetTurnNumber();
    e.global = VekRandom::_Global.GetState();
    SpawnManager* manager = SpawnManager::Instance();
    ASSERT_NE(manager, nullptr);
    for (int side = 1; side <= 2; ++side) {
      const Team& team = *manager->GetTeamPtr(side);
      e.live[side] = team.GetLiveUnits();
      for (int i = 0; i < team.GetCharacterCount(); ++i) {
        const Character* c = team.GetCharacter(i);
        if (const PlayerStats* stats = c->GetPlayerStats()) {
          for (int slot = 0; slot < 2; ++slot) {
            e.kills[side] += stats->GetEnemyKills(slot) - stats->GetTeamKills(slot);
            e.deaths[side] += stats->GetDeaths(slot);
          }
        }
        if (c->IsBot() && c->GetUnit() != nullptr)
          e.bots.push_back(c->GetUnit()->GetMatrix().GetTranslation());
      }
    }
    const char* const names[] = {"tam_post", "dru_post", "middle_post"};
    for (int p = 0; p < 3; ++p) {
      ASSERT_NE(CommandPostManager::sInstance->FindPost(names[p]), nullptr);
      e.owners[p] = CommandPostManager::sInstance->FindPost(names[p])->GetTeam();
    }
    VekValues::End();
    GameState::SetState(0);
    GameState::Update();
  }

  const Entry& first = entries[0];
  const Entry& second = entries[1];
  EXPECT_FALSE(first.over);
  EXPECT_FALSE(second.over);
  EXPECT_GT(first.deaths[1] + first.deaths[2], 0);  // they fought
  EXPECT_GT(first.bots.size(), 5u);  // bots in the field to compare, between the waves' losses
  // Equal priorities run by serial: the tasks made once per process keep theirs and each
  // entry numbers its own from the same start, so both entries run their tasks in one order;
  // and no two tasks of a list share a serial (two such would run in their order of activation).
  for (int l = 0; l < 2; ++l) {
    EXPECT_GT(first.serials[l].size(), 20u) << l;
    EXPECT_EQ(second.serials[l], first.serials[l]) << l;
    std::vector<uint32_t> sorted = first.serials[l];
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << l;
  }
  EXPECT_EQ(second.turn, first.turn);
  EXPECT_EQ(second.global, first.global);
  for (int side = 1; side <= 2; ++side) {
    EXPECT_EQ(second.deaths[side], first.deaths[side]) << side;
    EXPECT_EQ(second.kills[side], first.kills[side]) << side;
    EXPECT_EQ(second.live[side], first.live[side]) << side;
  }
  for (int p = 0; p < 3; ++p) EXPECT_EQ(second.owners[p], first.owners[p]) << p;
  EXPECT_EQ(second.bots, first.bots);
  std::vector<char> streams[2];
  ASSERT_NO_FATAL_FAILURE(ReadLastTwoValueStreams(streams));
  EXPECT_GT(streams[0].size(), 1000u);
  EXPECT_TRUE(streams[0] == streams[1])
      << "the value checks part: sizes " << streams[0].size() << " and " << streams[1].size();
}

// The weather is only seen: the storm mission entered twice from the same seed, once with its
// wind, rain and lightning and once with all three switched off, plays the same match: every
// soldier's position agrees every 50 turns, and after 600 turns both generators agree.
TEST_F(AppDemoGround, TheStormsWeatherOnOrOffPlaysTheSameMatch) {
  gCommandLine.g_fFixedRate = 20.0f;
  struct FixedSeed {
    FixedSeed() { GameStateSetup::SetWallClock([]() -> uint32_t { return 0x5EED1234u; }); }
    ~FixedSeed() { GameStateSetup::SetWallClock(nullptr); }
  } seed;
  struct Entry {
    uint32_t simulation = 0;
    uint32_t global = 0;
    uint32_t turn = 0;
    std::vector<VekVector3> soldiers;
    int flashes = 0;
  };
  Entry entries[2];
  for (int run = 0; run < 2; ++run) {
    Entry& e = entries[run];
    ASSERT_NO_FATAL_FAILURE(EnterMission("storm"));
    for (SKEffect* manager : std::initializer_list<SKEffect*>{WindEffect::s_pInstance, PrecipitationEffect::s_pInstance,
                                                             LightningEffect::s_pInstance}) {
      ASSERT_NE(manager, nullptr);
      EXPECT_TRUE(manager->IsEnabled());
      manager->Enable(run == 0);
    }
    SpawnManager* manager = SpawnManager::Instance();
    ASSERT_NE(manager, nullptr);
    // Where every soldier in the field stands, every 50 turns: a wave may be down at any one
    // moment, so the whole run is compared.
    uint32_t sampled = 0;
    for (int frame = 0; frame < 2000 && NetGame::GetTurnNumber() < 600; ++frame) {
      GameState::Update();
      ASSERT_EQ(GameState::GetState(), GameState::kMissionHash) << run << " " << frame;
      e.flashes += pcTerrainShader::s_fLightningValue > 0.0f ? 1 : 0;
      if (NetGame::GetTurnNumber() < sampled + 50) continue;
      sampled = NetGame::GetTurnNumber();
      for (int side = 1; side <= 2; ++side) {
        const Team& team = *manager->GetTeamPtr(side);
        for (int i = 0; i < team.GetCharacterCount(); ++i) {
          const Character* c = team.GetCharacter(i);
          if (c->GetUnit() != nullptr) e.soldiers.push_back(c->GetUnit()->GetMatrix().GetTranslation());
        }
      }
    }
    e.turn = NetGame::GetTurnNumber();
    e.simulation = VekRandom::_Sim.GetState();
    e.global = VekRandom::_Global.GetState();
    GameState::SetState(0);
    GameState::Update();
  }
  EXPECT_GT(entries[0].flashes, 0);  // the storm flashed in the first run only
  EXPECT_EQ(entries[1].flashes, 0);
  EXPECT_EQ(entries[0].turn, 600u);
  EXPECT_EQ(entries[1].turn, entries[0].turn);
  EXPECT_EQ(entries[1].simulation, entries[0].simulation);
  EXPECT_EQ(entries[1].global, entries[0].global);
  EXPECT_GE(entries[0].soldiers.size(), 12u);  // soldiers in the field at the 12 samples
  EXPECT_EQ(entries[1].soldiers, entries[0].soldiers);
}

// A heavy hit on the local player's soldier tints his view red from the next frame of the
// program; half a second later the tint is gone, and the other view never had one.
TEST_F(AppDemoGround, AHeavyHitFlashesTheLocalPlayersView) {
  gCommandLine.g_fFixedRate = 20.0f;
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  SpawnManager* manager = SpawnManager::Instance();
  ASSERT_NE(manager, nullptr);
  Character* me = manager->FindPlayer(0);
  ASSERT_NE(me, nullptr);
  me->SelectSpawn(1, 0, CommandPostManager::sInstance->FindPost("tam_post"));
  me->SetReady(true);
  for (int frame = 0; frame < 20 * 60 && me->GetUnit() == nullptr; ++frame) GameState::Update();
  ASSERT_NE(me->GetUnit(), nullptr);
  GameObject* body = me->GetUnit()->GetGameObject();
  ASSERT_NE(body, nullptr);
  const ScreenFilterEffect::Filter* view0 = ScreenFilterEffect::s_pInstance->GetFilter(0);
  const ScreenFilterEffect::Filter* view1 = ScreenFilterEffect::s_pInstance->GetFilter(1);
  for (int frame = 0; frame < 20 && view0->state != ScreenFilterEffect::kOff; ++frame) GameState::Update();
  ASSERT_EQ(view0->state, ScreenFilterEffect::kOff);

  DamageDesc hit;
  hit.damage = 10.0f;
  hit.owner.team = 2;
  body->ApplyDamage(hit, Damageable::kDamageHealth);
  ASSERT_TRUE(body->IsAlive());
  GameState::Update();
  EXPECT_NE(view0->state, ScreenFilterEffect::kOff);
  EXPECT_GT(view0->amount, 0.5f);
  EXPECT_EQ(view0->colour.r, VuvColor::VUV.r);  // the game's red
  EXPECT_EQ(view0->colour.g, VuvColor::VUV.g);
  EXPECT_GT(view0->colour.a, 0);
  for (int frame = 0; frame < 10; ++frame) GameState::Update();
  EXPECT_EQ(view0->state, ScreenFilterEffect::kOff);
  EXPECT_EQ(view1->state, ScreenFilterEffect::kOff);
}

// Under "/norender" the screen effects run their clocks and records with every one of them
// asked to draw (a hit's flash, the blur with the chip maker that draws it, the motion and scope
// blurs, the heat shimmer), and nothing reaches the graphics device: there is none, and no
// call of the graphics library is made through the program's frames.
TEST_F(AppDemoGround, UnderNoRenderTheScreenEffectsMakeNothingOnTheDevice) {
  gCommandLine.g_fFixedRate = 20.0f;
  ASSERT_TRUE(gCommandLine.g_bNoRender);
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_EQ(VuvRenderer::pcGetDevice(), nullptr);
  ASSERT_NE(BlurEffect::s_pInstance, nullptr);
  ASSERT_NE(HeatShimmerEffect::s_pInstance, nullptr);
  const uint32_t maker = BXGLExtensions::GetChipMaker();
  BXGLExtensions::SetChipMaker(BXGLExtensions::kMakerNVIDIA);
  BlurEffect::s_pInstance->Enable(true);
  HeatShimmerEffect::s_pInstance->Enable(true);
  ScopeBlurEffect::m_alpha[0] = 255;
  ASSERT_NE(GameHooks::hitFlash, nullptr);
  GameHooks::hitFlash(0, 2.0f, 0.5f, 128);
  BXGLCallCount calls;
  for (int frame = 0; frame < 20; ++frame) {
    MotionBlurEffect::Start(0, 0.5f, 0);
    clock.Advance(50000);
    GameState::Update();
  }
  EXPECT_NE(ScreenFilterEffect::s_pInstance->GetFilter(0)->state, ScreenFilterEffect::kOff);
  EXPECT_EQ(calls.Total(), 0);
  EXPECT_EQ(VuvRenderer::pcGetDevice(), nullptr);
  ScopeBlurEffect::m_alpha[0] = 0;
  MotionBlurEffect::Stop(0, 0);
  BXGLExtensions::SetChipMaker(maker);
}

// Under "/norender" the mission's ground, sky and water are read as with a window: the terrain's
// render patches and far terrain, the dome's layer, the basin's water, which answers at its
// centre; but no buffer, primitive or shader of them is made, and the program's frames make no
// call of the graphics library.
TEST_F(AppDemoGround, UnderNoRenderTheGroundSkyAndWaterAreReadButMakeNothing) {
  gCommandLine.g_fFixedRate = 20.0f;
  ASSERT_TRUE(gCommandLine.g_bNoRender);
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  const TerrainRenderable& terrain = TerrainRenderable::Get();
  ASSERT_EQ(terrain.GetPatches().size(), 256u);
  for (const auto& p : terrain.GetPatches()) {
    EXPECT_GT(p.numPasses, 0u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(p.prims[i], nullptr);
      EXPECT_EQ(p.shaders[i], nullptr);
    }
  }
  EXPECT_EQ(terrain.GetLowResPatches().size(), 16u);
  for (const auto& l : terrain.GetLowResPatches()) EXPECT_EQ(l.prim, nullptr);
  EXPECT_EQ(terrain.GetLowResShader(), nullptr);
  EXPECT_EQ(terrain.GetCommonIndexBuffer(), nullptr);
  ASSERT_NE(SkyDome::sInstance, nullptr);
  EXPECT_EQ(SkyDome::sInstance->mNumLayers, 1);
  float height = 0.0f;
  EXPECT_TRUE(VuvWater::GetWaterHeight(DemoBasinCentre(), height));
  EXPECT_NEAR(height, DemoBasinCentre().y, 0.5f);
  EXPECT_EQ(pcVuvWater::GetHighResPrim(), nullptr);
  EXPECT_EQ(pcVuvWater::GetLowResPrim(), nullptr);
  EXPECT_EQ(pcVuvWater::GetWaterShader(), nullptr);
  EXPECT_EQ(pcVuvWater::GetPreReflectionShader(), nullptr);
  EXPECT_EQ(pcVuvWater::GetUnderWaterShader(), nullptr);
  BXGLCallCount calls;
  for (int frame = 0; frame < 10; ++frame) {
    clock.Advance(50000);
    GameState::Update();
  }
  EXPECT_EQ(calls.Total(), 0);
  EXPECT_EQ(VuvRenderer::pcGetDevice(), nullptr);
}

// The spawned player's status display, run by the program's own frames, shows what the game
// holds: his health in the person bar's length (after a hit too), his rifle's clip and
// reserve (after a shot and a reload too), frame by frame.
TEST_F(AppDemoGround, ThePlayersStatusDisplayFollowsHisHealthAndAmmunition) {
  gCommandLine.g_fFixedRate = 20.0f;
  // His pad: the moves the program's frames take for controller 0.
  static ProcessedInputs sPad;
  sPad = ProcessedInputs{};
  struct PadInstalled {
    PadInstalled() { NetGame::sFrameHooks.localInputs = [](int) -> const ProcessedInputs* { return &sPad; }; }
    ~PadInstalled() { NetGame::sFrameHooks.localInputs = saved; }
    decltype(NetGame::sFrameHooks.localInputs) saved = NetGame::sFrameHooks.localInputs;
  } pad;
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  Character* me = SpawnManager::Instance()->FindPlayer(0);
  ASSERT_NE(me, nullptr);
  me->SelectSpawn(1, 0, CommandPostManager::sInstance->FindPost("tam_post"));
  me->SetReady(true);
  for (int frame = 0; frame < 20 * 60 && me->GetUnit() == nullptr; ++frame) GameState::Update();
  ASSERT_NE(me->GetUnit(), nullptr);
  GameState::Update();
  StatusDisplay* status = StatusDisplay::Instance(0);
  ASSERT_NE(status, nullptr);
  ASSERT_EQ(status->GetBoundCharacter(), me);
  ASSERT_TRUE(status->mHealth.mVisible);
  ASSERT_NE(me->GetUnit(), nullptr);
  GameObject* body = me->GetUnit()->GetGameObject();
  Controllable* unit = me->GetUnit();
  Weapon* rifle = unit->GetWeaponPtr(unit->GetWeaponIndex(0));
  ASSERT_NE(rifle, nullptr);
  const auto check = [&](int frame) {
    SCOPED_TRACE(frame);
    float x0, y0, x1, y1;
    status->mHealth.mPersonBar.GetRect(x0, y0, x1, y1);
    EXPECT_NEAR(x1 - x0, std::clamp(84.0f * body->GetCurHealth() / body->GetMaxHealth(), 0.0f, 84.0f), 1e-3f);
    const AmmoGroup::Group& panel = status->mAmmo.mPrimary;
    ASSERT_TRUE(panel.mClipCount.mVisible && panel.mReserveCount.mVisible);
    const auto text = [](int n) {
      const std::string narrow = std::to_string(n);
      return std::u16string(narrow.begin(), narrow.end());
    };
    EXPECT_EQ(panel.mClipCount.GetText(), text(rifle->GetNumBullets()));
    EXPECT_EQ(panel.mReserveCount.GetText(), text(rifle->GetNumReserveBullets()));
  };
  int frame = 0;
  const auto run = [&](int frames, const auto& until) {
    for (int i = 0; i < frames && !until(); ++i, ++frame) {
      GameState::Update();
      ASSERT_NE(me->GetUnit(), nullptr);
      check(frame);
    }
  };
  const auto never = [] { return false; };
  run(5, never);
  // His rifle's name shows over its panel as he comes in, and goes 2 s later (below).
  const AmmoGroup::Group& primary = status->mAmmo.mPrimary;
  EXPECT_TRUE(primary.mNameGroup.mVisible);
  EXPECT_FALSE(primary.mName.GetText().empty());
  const int nameShownUntil = frame + 40;
  // A hit: the bar shrinks to his health.
  const float full = body->GetCurHealth();
  DamageDesc hit;
  hit.damage = body->GetMaxHealth() * 0.1f;
  hit.owner.team = 2;
  body->ApplyDamage(hit, Damageable::kDamageHealth);
  ASSERT_LT(body->GetCurHealth(), full);
  // Enemy fire spares him from here, so that the test sees him through.
  GameHooks::isInvincible = [] { return true; };
  run(5, never);
  // Shots from his trigger: the clip counts down with them.
  const int clip = rifle->GetNumBullets();
  sPad.SetPressed(ProcessedInputs::kPrimaryFire, true);
  run(40, [&] { return rifle->GetNumBullets() <= clip - 3; });
  sPad.SetPressed(ProcessedInputs::kPrimaryFire, false);
  run(3, never);
  EXPECT_LT(rifle->GetNumBullets(), clip);
  // Firing on until the clip runs dry: the rifle reloads a clip from the reserve, and the
  // reserve counts down with it.
  const int reserve = rifle->GetNumReserveBullets();
  sPad.SetPressed(ProcessedInputs::kPrimaryFire, true);
  run(400, [&] { return rifle->GetNumReserveBullets() < reserve; });
  sPad.SetPressed(ProcessedInputs::kPrimaryFire, false);
  run(100, [&] { return rifle->GetState() != Weapon::kReload; });
  run(3, never);
  EXPECT_EQ(reserve - rifle->GetNumReserveBullets(), rifle->GetClass()->roundsPerClip);  // a whole clip
  EXPECT_GT(rifle->GetNumBullets(), 0);
  ASSERT_GT(frame, nameShownUntil);
  EXPECT_FALSE(primary.mNameGroup.mVisible);
  GameHooks::isInvincible = nullptr;

  // The player kills a bot of the other side: the kill rules' message reaches his view's game
  // messages, shown once the rules hear of the death.
  Team* other = SpawnManager::Instance()->GetTeamPtr(2);
  Character* bot = nullptr;
  for (int frame = 0; frame < 20 * 60 && bot == nullptr; ++frame) {
    for (int i = 0; i < other->GetCharacterCount() && bot == nullptr; ++i) {
      Character* c = other->GetCharacter(i);
      if (c->IsBot() && c->GetUnit() != nullptr) bot = c;
    }
    if (bot == nullptr) GameState::Update();
  }
  ASSERT_NE(bot, nullptr);
  MessageDisplay* messages = MessageDisplay::Instance(0, 0);
  ASSERT_NE(messages, nullptr);
  DamageOwner owner;
  owner.character = me;
  owner.team = 1;
  const std::string narrow = std::string(me->GetName()) + " killed " + bot->GetName();
  const std::u16string expected(narrow.begin(), narrow.end());
  const auto shown = [&]() -> const MessageDisplay::MessageElement* {
    for (int i = 0; i < messages->GetCount(); ++i) {
      if (messages->Line(i).GetText() == expected) return &messages->Line(i);
    }
    return nullptr;
  };
  bot->GetUnit()->GetGameObject()->InstantDeath(owner, false);
  for (int frame = 0; frame < 40 && shown() == nullptr; ++frame) GameState::Update();
  GameState::Update();
  const MessageDisplay::MessageElement* line = shown();
  ASSERT_NE(line, nullptr);
  // Shown unless the spawn screen is up, the player having fallen meanwhile.
  EXPECT_EQ(line->mVisible, me->GetUnit() != nullptr);
}

// The spawned player's reticule, scope and tool tips, run by the program's own frames: the
// reticule sits at the view's centre across and at his aim's height, his rifle's picture in
// the colour of what he aims at; the zoom control puts the rifle's scope up (picture, blur,
// the camera's scoped view) and his death takes it down; standing at his side's supply
// station brings up the station's tool tip.
TEST_F(AppDemoGround, ThePlayersReticuleScopeAndToolTipFollowHim) {
  gCommandLine.g_fFixedRate = 20.0f;
  // His pad: the moves the program's frames take for controller 0.
  static ProcessedInputs sPad;
  sPad = ProcessedInputs{};
  struct PadInstalled {
    PadInstalled() { NetGame::sFrameHooks.localInputs = [](int) -> const ProcessedInputs* { return &sPad; }; }
    ~PadInstalled() { NetGame::sFrameHooks.localInputs = saved; }
    decltype(NetGame::sFrameHooks.localInputs) saved = NetGame::sFrameHooks.localInputs;
  } pad;
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  Character* me = SpawnManager::Instance()->FindPlayer(0);
  ASSERT_NE(me, nullptr);
  me->SelectSpawn(1, 0, CommandPostManager::sInstance->FindPost("tam_post"));
  me->SetReady(true);
  for (int frame = 0; frame < 20 * 60 && me->GetUnit() == nullptr; ++frame) GameState::Update();
  ASSERT_NE(me->GetUnit(), nullptr);
  for (int frame = 0; frame < 3; ++frame) GameState::Update();
  Controllable* soldier = me->GetUnit();
  // Away from the post, whose tip then fades, his primary weapon-cycle control, forward and
  // back: the change-primary tip comes up.
  ToolTipsDisplay* tips = ToolTipsDisplay::Instance();
  ASSERT_NE(tips, nullptr);
  ASSERT_TRUE(ToolTipsDisplay::IsToolTipAlive(1));
  for (int frame = 0; frame < 20 * 10 && tips->GetCurrentTip() != 0; ++frame) {
    soldier->GetGameObject()->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, {-5.0f, 0.0f, -3.0f}));
    GameState::Update();
  }
  ASSERT_EQ(tips->GetCurrentTip(), 0);
  for (const auto control : {ProcessedInputs::kPrimaryNext, ProcessedInputs::kPrimaryPrevious}) {
    sPad.SetPressed(control, true);
    GameState::Update();
    sPad.SetPressed(control, false);
    GameState::Update();
  }
  EXPECT_EQ(tips->GetCurrentTip(), 1);
  Weapon* rifle = soldier->GetWeaponPtr(soldier->GetWeaponIndex(0));
  ASSERT_NE(rifle, nullptr);
  // Enemy fire spares him, so that the test sees him through.
  GameHooks::isInvincible = [] { return true; };

  ReticuleDisplay* reticule = ReticuleDisplay::Instance(0);
  ASSERT_NE(reticule, nullptr);
  ASSERT_TRUE(reticule->IsActive());
  EXPECT_EQ(reticule->GetOwner(), me);
  const auto checkReticule = [&](int frame) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(reticule->GetGroup().mVisible);
    const VuvCamera& camera = CameraManager::Instance().GetViewCamera(0);
    const VekVector3 aim = soldier->aimOrigin + soldier->aimDirection * 1024.0f;
    const VekVector3 projected = camera.TransformCameraPointToProjectionSpace(camera.GetViewMatrix().ApplyTransform(aim));
    EXPECT_FLOAT_EQ(reticule->GetGroup().mScreenX, 0.5f);
    EXPECT_NEAR(reticule->GetGroup().mScreenY, 0.5f + 0.5f * projected.y, 1e-5f);
    const VuvBitmapElement& picture = reticule->mReticules[0];
    EXPECT_TRUE(picture.mVisible);
    EXPECT_EQ(picture.GetTextureHash(), VekHash("demo_reticule").Get());
    const VuvColor want = ReticuleDisplay::ChannelColour(soldier->GetChannelAffiliation(0), rifle->GetState(),
                                                         rifle->GetStateTimer(), rifle->GetStateDuration());
    EXPECT_EQ(picture.mColor.r, want.r);
    EXPECT_EQ(picture.mColor.g, want.g);
    EXPECT_EQ(picture.mColor.a, want.a);
    EXPECT_FALSE(reticule->mReticules[1].mVisible);  // a soldier aims with one channel
  };
  for (int frame = 0; frame < 10; ++frame) {
    GameState::Update();
    checkReticule(frame);
  }
  // He looks up: the reticule follows. Whether the view has caught up with the aim within a
  // frame depends on which of the two updates first, so his new aim is measured against the
  // view as it stood before he looked up.
  const float level = reticule->GetGroup().mScreenY;
  const VekVector3 aimBefore = soldier->aimDirection;
  const VuvCamera viewBefore = CameraManager::Instance().GetViewCamera(0);
  for (int frame = 0; frame < 10; ++frame) {
    sPad.axes[3] = 0.6f;
    GameState::Update();
    checkReticule(10 + frame);
  }
  sPad.axes[3] = 0.0f;
  EXPECT_LT(DotProduct(aimBefore, soldier->aimDirection), 0.999f);
  const VekVector3 aimAfter = soldier->aimOrigin + soldier->aimDirection * 1024.0f;
  const float screenYBefore =
      0.5f + 0.5f * viewBefore.TransformCameraPointToProjectionSpace(viewBefore.GetViewMatrix().ApplyTransform(aimAfter)).y;
  EXPECT_LT(screenYBefore, level - 0.01f);  // higher on the screen

  // The zoom control: the rifle's scope comes up once the camera has zoomed.
  ScopeDisplay* scope = ScopeDisplay::Instance(0);
  ASSERT_NE(scope, nullptr);
  EXPECT_FALSE(ScopeDisplay::IsScoped(0));
  sPad.SetPressed(ProcessedInputs::kZoom, true);
  GameState::Update();
  sPad.SetPressed(ProcessedInputs::kZoom, false);
  for (int frame = 0; frame < 40 && !ScopeDisplay::IsScoped(0); ++frame) GameState::Update();
  ASSERT_TRUE(soldier->zoomed);
  ASSERT_TRUE(ScopeDisplay::IsScoped(0));
  GameState::Update();
  EXPECT_TRUE(CameraHooks::Scoped(0));
  EXPECT_TRUE(scope->GetGroup().mVisible);
  EXPECT_EQ(scope->GetScopeTexture(), VekHash("demo_scope").Get());
  EXPECT_EQ(ScopeBlurEffect::m_alpha[0], 255u);

  // He falls: the scope goes down that frame.
  DamageOwner nobody;
  soldier->GetGameObject()->InstantDeath(nobody, false);
  GameState::Update();
  EXPECT_FALSE(ScopeDisplay::IsScoped(0));
  EXPECT_FALSE(scope->GetGroup().mVisible);
  EXPECT_EQ(ScopeBlurEffect::m_alpha[0], 0u);
  EXPECT_FALSE(reticule->GetGroup().mVisible);

  // Back on his feet at his side's supply station, the station's tip fades in.
  for (int frame = 0; frame < 20 * 60 && me->GetUnit() == nullptr; ++frame) {
    me->SelectSpawn(1, 0, CommandPostManager::sInstance->FindPost("tam_post"));
    me->SetReady(true);
    GameState::Update();
  }
  ASSERT_NE(me->GetUnit(), nullptr);
  ASSERT_FALSE(tips->IsDisabled());
  ASSERT_TRUE(ToolTipsDisplay::IsToolTipAlive(10));
  GameObject* body = me->GetUnit()->GetGameObject();
  for (int frame = 0; frame < 40 && tips->GetCurrentTip() != 10; ++frame) {
    body->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, {-15.0f, 0.0f, -7.5f}));
    GameState::Update();
  }
  ASSERT_EQ(tips->GetCurrentTip(), 10);
  GameState::Update();
  EXPECT_TRUE(tips->GetGroup().mVisible);
  const std::string text = "Stand at a supply station to restock health and ammunition.";
  EXPECT_EQ(tips->mText.GetText(), std::u16string(text.begin(), text.end()));
}

// The rifle's muzzle flashes and its impacts' blasts are particle instances the program builds,
// steps and deletes: the rifleman firing at the grenadier for 3 s makes one flash instance per
// flash a view can see and one blast per impact seen, and 5 s after his last shot none is left.
TEST_F(AppDemoGround, TheRiflesFlashesAndTheImpactsBlastsComeAndGo) {
  gCommandLine.g_fFixedRate = 20.0f;
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  // The demo's rain splashes are particle instances too: the rain stops for this count.
  ASSERT_NE(PrecipitationEffect::s_pInstance, nullptr);
  PrecipitationEffect::s_pInstance->Enable(false);
  auto find = [](const char* name) {
    return dynamic_cast<const ParticleEmitterClass*>(SKEffect::FindEffectClass(VekHash(name).Get()));
  };
  const ParticleEmitterClass* flash = find("demo_muzzle_flash");
  const ParticleEmitterClass* blast = find("demo_impact_blast");
  ASSERT_TRUE(flash && blast);
  const std::vector<EntitySoldier*> soldiers = HostSoldiers();
  EntitySoldier* tam = SoldierAt(soldiers, -15.0f, -7.5f);
  EntitySoldier* dru = SoldierAt(soldiers, -15.0f, 7.5f);
  ASSERT_TRUE(tam && dru);
  const auto* rifle = dynamic_cast<const WeaponCannon*>(tam->GetCurWpn());
  ASSERT_NE(rifle, nullptr);
  const int flashesBefore = rifle->GetMuzzleFlashes();
  const uint32_t flashMadeBefore = flash->instancesMade;

  int mostLive = 0;
  for (int frame = 0; frame < 60; ++frame) {
    tam->SetTarget(dru);
    tam->SetFireRequest(true, false);
    dru->SetCurHealth(dru->GetMaxHealth(), false, nullptr);
    GameState::Update();
    mostLive = std::max(mostLive, ParticleEmitterObject::LiveCount());
  }
  tam->SetFireRequest(false, false);
  const int flashes = rifle->GetMuzzleFlashes() - flashesBefore;
  EXPECT_GT(flashes, 3);
  EXPECT_EQ(int(flash->instancesMade - flashMadeBefore), flashes);
  EXPECT_GT(blast->instancesMade, 0u);
  EXPECT_GT(mostLive, 1);
  for (int frame = 0; frame < 100; ++frame) GameState::Update();
  EXPECT_EQ(ParticleEmitterObject::LiveCount(), 0);
}

// Leaving the mission while the rifleman's flashes and his impacts' blasts are in the air deletes
// every instance with its emitters and path records (nothing of them is touched after, which the
// address checks would see), and the next entry of the mission starts with the three particle
// pools empty.
TEST_F(AppDemoGround, LeavingInMidBurstLeavesTheParticlePoolsEmpty) {
  gCommandLine.g_fFixedRate = 20.0f;
  const auto inUse = [] {
    return std::array<uint32_t, 3>{ParticleEmitterObject::sMemoryPool.GetInUse(), ParticleEmitter::sMemoryPool.GetInUse(),
                                   ParticleEmitterInfoData::sMemoryPool.GetInUse()};
  };
  const std::array<uint32_t, 3> none{0, 0, 0};
  for (int entry = 0; entry < 2; ++entry) {
    SCOPED_TRACE(entry);
    ASSERT_NO_FATAL_FAILURE(EnterDemo());
    EXPECT_EQ(inUse(), none);
    EXPECT_EQ(ParticleEmitterObject::LiveCount(), 0);
    const std::vector<EntitySoldier*> soldiers = HostSoldiers();
    EntitySoldier* tam = SoldierAt(soldiers, -15.0f, -7.5f);
    EntitySoldier* dru = SoldierAt(soldiers, -15.0f, 7.5f);
    ASSERT_TRUE(tam && dru);
    for (int frame = 0; frame < 60 && ParticleEmitterObject::LiveCount() < 3; ++frame) {
      tam->SetTarget(dru);
      tam->SetFireRequest(true, false);
      dru->SetCurHealth(dru->GetMaxHealth(), false, nullptr);
      GameState::Update();
    }
    ASSERT_GE(ParticleEmitterObject::LiveCount(), 3);
    EXPECT_GT(inUse()[1], 0u);
    EXPECT_GT(inUse()[2], 0u);
    GameState::SetState(0);
    GameState::Update();
    EXPECT_EQ(ParticleEmitterObject::LiveCount(), 0);
    EXPECT_EQ(inUse(), none);
  }
}

// The rifle's shots and the grenade's blasts start voices of the demo's sound sets on the
// effects bus, at the shooter and at the blast, each measured from the camera's listener. In a
// network game the host world starts none and the client world's local turn one; voices beyond
// the 32 real ones play on silently.
TEST_F(AppDemoGround, TheRiflesShotsAndTheGrenadesBlastsStartVoices) {
  gCommandLine.g_fFixedRate = 20.0f;
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  struct Started {
    VekVector3 at;
    const Snd::VoiceVirtual* voice;
  };
  static std::vector<Started> sShots, sBlasts;
  sShots.clear();
  sBlasts.clear();
  static const uint32_t kShot = VekHash("demo_rifle_shot").Get();
  static const uint32_t kBlast = VekHash("demo_blast_sound").Get();
  GameSoundControllable::sPlayObserver = [](const GameSoundControllable& c) {
    if (c.GetPlayingID() == kShot) sShots.push_back({c.GetPosition(), c.GetVoiceVirtual()});
  };
  GameSound::sPlayObserver = [](const GameSound& s, const VekVector3* at, const VekVector3*,
                                const Snd::VoiceVirtual* voice) {
    if (s.GetID() == kBlast && at) sBlasts.push_back({*at, voice});
  };
  const std::vector<EntitySoldier*> soldiers = HostSoldiers();
  EntitySoldier* tam = SoldierAt(soldiers, -15.0f, -7.5f);
  EntitySoldier* dru = SoldierAt(soldiers, -15.0f, 7.5f);
  ASSERT_TRUE(tam && dru);
  const Snd::Listener& ear = Snd::EngineBase::smListeners[0];
  ASSERT_TRUE(ear.IsInUse());
  const Snd::Bus* effects = Snd::Bus::FindByHashID(0xECEB308Au);
  ASSERT_NE(effects, nullptr);
  auto check = [&](const Started& s) {
    ASSERT_NE(s.voice, nullptr);
    EXPECT_EQ(*s.voice->source3D.position, s.at);
    EXPECT_EQ(static_cast<const Snd::VoiceVirtualBus*>(s.voice)->bus.GetBus(), effects);
    EXPECT_EQ(s.voice->source3D.listener, &ear);
    EXPECT_NEAR(s.voice->source3D.distance, Length(s.at - *ear.position), 1e-3f);
  };
  for (int frame = 0; frame < 200 && (sShots.size() < 3 || sBlasts.empty()); ++frame) {
    tam->SetTarget(dru);
    tam->SetFireRequest(true, false);
    dru->SetTarget(tam);
    dru->SetFireRequest(true, false);
    tam->SetCurHealth(tam->GetMaxHealth(), false, nullptr);
    dru->SetCurHealth(dru->GetMaxHealth(), false, nullptr);
    const size_t shots = sShots.size(), blasts = sBlasts.size();
    GameState::Update();
    for (size_t i = shots; i < sShots.size(); ++i) {
      check(sShots[i]);
      EXPECT_LT(Length(sShots[i].at - tam->GetPosition()), 2.0f);
    }
    for (size_t i = blasts; i < sBlasts.size(); ++i) check(sBlasts[i]);
  }
  tam->SetFireRequest(false, false);
  dru->SetFireRequest(false, false);
  EXPECT_GE(sShots.size(), 3u);
  EXPECT_GE(sBlasts.size(), 1u);
  GameSoundControllable::sPlayObserver = nullptr;

  // Network play: the host world starts nothing, the client world's first simulation of a turn
  // one voice (on a client and on a host that plays alike), its replays of older turns none.
  GameSound blast;
  blast.SetID("demo_blast_sound");
  const VekVector3 at = *ear.position + VekVector3{0.0f, 0.0f, -3.0f};
  struct Role {
    bool host, clientWorld, localTurn;
    size_t voices;
  } const roles[] = {
      {true, false, true, 0}, {false, true, true, 1}, {true, true, true, 1}, {false, true, false, 0}};
  const bool wasEnabled = netEnabled, wasHost = netIsHost, wasLocal = netIsLocalTurn,
             wasOnClient = netOnClient;
  for (const Role& r : roles) {
    netEnabled = true;
    netIsHost = r.host;
    netOnClient = r.clientWorld;
    netIsLocalTurn = r.localTurn;
    sBlasts.clear();
    blast.Play(&at, nullptr, false, true);
    netEnabled = wasEnabled;
    netIsHost = wasHost;
    netOnClient = wasOnClient;
    netIsLocalTurn = wasLocal;
    ASSERT_EQ(sBlasts.size(), 1u);
    EXPECT_EQ(sBlasts[0].voice != nullptr ? 1u : 0u, r.voices)
        << "host " << r.host << " client world " << r.clientWorld << " local " << r.localTurn;
  }

  // Forty steps at once: the 32 real voices go to the strongest, the rest play on silently.
  GameSound step;
  step.SetID("demo_step");
  for (int i = 0; i < 40; ++i) {
    const VekVector3 where = *ear.position + VekVector3{float(i), 0.0f, 0.0f};
    step.Play(&where, nullptr, false, true);
  }
  GameSound::sPlayObserver = nullptr;
  GameState::Update();  // one frame: shorter than the step's sample
  uint32_t real = 0, silent = 0;
  Snd::VoiceVirtualManager::ForEach(Snd::EngineBase::smVoiceVirtualManager.GetActiveList(),
                                    [&](Snd::VoiceVirtual* v) {
                                      if (v->GetVoice()) {
                                        ++real;
                                      } else if (v->transport.position > 0) {
                                        ++silent;
                                      }
                                    });
  // A voice that ends in its update frees its real voice after the weaker ones have looked.
  EXPECT_LE(real, Snd::EngineBase::kVoiceCount);
  EXPECT_GE(real, Snd::EngineBase::kVoiceCount - 2);
  EXPECT_GT(silent, 0u);
}

}  // namespace

// The demo's walker stands on the vehicle pad with its origin on the floor. A placed soldier
// boards it and the test's scripted controller drives it: forward runs the states 0, 5, 7, 8, 7
// at the rig's clip lengths, each walk clip landing the feet of one side; released, it stops
// through 9 or 10 to idle, having moved by the root motion of the clips it played; then a turn
// request past the threshold plays a turn clip that takes the pending turn away. Two runs end
// at the same point and record the same value checks.
TEST_F(AppDemoGround, ASoldierWalksTheWalkerOverThePad) {
  constexpr float kTurn = 0.05f;
  constexpr float kSettled = 2.0f, kWalkEnd = 5.0f, kStopEnd = 8.0f, kTurnEnd = 20.0f;
  const float clipFps = 30.0f;
  auto clipLength = [&](const char* name) { return float(WalkerRigClipNamed(name).frames) / clipFps; };
  auto clipMotion = [&](int state) {
    static const char* kNames[11] = {"idle", "turnl", "turnr", "death01", "", "idle_to_leftfoot",
                                     "idle_to_rightfoot", "walk_leftfoot_rightfoot",
                                     "walk_rightfoot_leftfoot", "leftfoot_to_idle", "rightfoot_to_idle"};
    return WalkerRigClipNamed(kNames[state]).dz;
  };
  VekVector3 ends[2];
  const RunStart start;
  for (int run = 0; run < 2; ++run) {
    if (run > 0) {
      TearDown();
      SetUp();
      start.Restore();
    }
    ASSERT_NO_FATAL_FAILURE(EnterDemo());
    VekValues::Begin(kValuesOff, kValuesWrite, kValuesWrite);
    EntityWalker* walker = OnHostTurnList<EntityWalker>();
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(VehiclePools::Walker().GetInUse(), 1u);
    EXPECT_EQ(walker->GetLegPairCount(), 2);

    Character driver;
    EntitySoldier* soldier = nullptr;
    ASSERT_NO_FATAL_FAILURE(BoardWithScript(walker, driver, soldier,
                                            {{kSettled, {0, 0, 0, 0}},
                                             {kWalkEnd, {1, 0, 0, 0}},
                                             {kStopEnd, {0, 0, 0, 0}},
                                             {kTurnEnd, {0, 0, 1, 0}}}));

    float t = 0.0f;
    std::vector<int> states{walker->GetState()};
    std::vector<float> entered{0.0f};
    std::vector<uint32_t> landed{0};
    auto runUntil = [&](float end) {
      while (t < end - 0.5f * kTurn) {
        Turn(kTurn);
        t += kTurn;
        VuvRenderer::SetFrameNumber(VuvRenderer::GetFrameNumber() + 1);
        walker->Render(0, 1.0f, 0);
        const uint32_t feet = walker->GetFootSoundFlags() & 0x3fu;
        if (walker->GetState() != states.back()) {
          // The feet are checked at the start of an update, before the clip moves on: the first
          // update of a state still lands what the clip before it set down.
          landed.back() |= feet;
          states.push_back(walker->GetState());
          entered.push_back(t);
          landed.push_back(0);
        } else {
          landed.back() |= feet;
        }
      }
    };
    ASSERT_NO_FATAL_FAILURE(runUntil(kSettled));
    const VekVector3 standing = walker->GetMatrix().GetTranslation();
    EXPECT_NEAR(standing.x, 150.0f, 1e-4f);
    EXPECT_NEAR(standing.y, 0.0f, 0.01f);  // its origin on the floor
    EXPECT_EQ(walker->GetState(), WalkerMotion::kIdle);

    ASSERT_NO_FATAL_FAILURE(runUntil(kWalkEnd));
    ASSERT_GE(states.size(), 5u);
    const std::vector<int> first(states.begin(), states.begin() + 5);
    EXPECT_EQ(first, (std::vector<int>{0, 5, 7, 8, 7}));
    // Each state lasts its clip (within the turn that crosses its end).
    EXPECT_NEAR(entered[2] - entered[1], clipLength("idle_to_leftfoot"), kTurn + 1e-4f);
    EXPECT_NEAR(entered[3] - entered[2], clipLength("walk_leftfoot_rightfoot"), kTurn + 1e-4f);
    EXPECT_NEAR(entered[4] - entered[3], clipLength("walk_rightfoot_leftfoot"), kTurn + 1e-4f);
    // A walk clip lands the feet it lifted: 7 the right ones (1 front, 3 rear), 8 the left ones.
    for (size_t i = 2; i + 1 < states.size(); ++i) {
      const uint32_t lifted = states[i] == WalkerMotion::kWalkLeftRight ? 0xau : 0x5u;
      if (states[i] != WalkerMotion::kWalkLeftRight && states[i] != WalkerMotion::kWalkRightLeft) continue;
      EXPECT_NE(landed[i] & lifted, 0u) << i << " " << landed[i];
    }

    ASSERT_NO_FATAL_FAILURE(runUntil(kStopEnd));
    EXPECT_EQ(walker->GetState(), WalkerMotion::kIdle);
    ASSERT_GE(states.size(), 3u);
    const int stopping = states[states.size() - 2];
    EXPECT_TRUE(stopping == WalkerMotion::kLeftToIdle || stopping == WalkerMotion::kRightToIdle) << stopping;
    float motion = 0.0f;
    for (size_t i = 1; i + 1 < states.size(); ++i) motion += clipMotion(states[i]);
    const VekVector3 stopped = walker->GetMatrix().GetTranslation();
    EXPECT_NEAR(stopped.z - standing.z, motion, 0.01f);
    EXPECT_NEAR(stopped.x, standing.x, 0.01f);
    EXPECT_NEAR(stopped.y, 0.0f, 0.01f);

    const size_t before = states.size();
    bool turned = false;
    while (t < kTurnEnd - 0.5f * kTurn) {
      const int state = walker->GetState();
      ASSERT_NO_FATAL_FAILURE(runUntil(t + kTurn));
      if ((state == WalkerMotion::kTurnLeftState || state == WalkerMotion::kTurnRightState) &&
          walker->GetState() == WalkerMotion::kIdle) {
        // The clip ends with the pending turn taken (less what the held request added).
        EXPECT_LT(std::fabs(walker->GetMotion().GetPendingTurn().sine), 0.1f);
        turned = true;
      }
    }
    EXPECT_TRUE(turned);
    EXPECT_GT(states.size(), before);
    ends[run] = walker->GetMatrix().GetTranslation();
    ASSERT_TRUE(soldier->ExitVehicle(false, true));
    soldier->SetCharacter(nullptr);
    VekValues::End();
  }
  EXPECT_EQ(ends[0].x, ends[1].x);
  EXPECT_EQ(ends[0].y, ends[1].y);
  EXPECT_EQ(ends[0].z, ends[1].z);
  std::vector<char> files[2];
  ASSERT_NO_FATAL_FAILURE(ReadLastTwoValueStreams(files));
  EXPECT_GT(files[0].size(), 100u);
  EXPECT_EQ(files[0], files[1]);
}

// The demo's flyer stands landed 2 m above the vehicle area. A placed soldier boards it and
// the test's scripted controller flies it: the take-off control runs states 0, 1, 2, the lift
// staying 0 until the origin is more than 7 m up and reaching 1 five seconds later; with
// thrust 0 and turn 0.25 it flies at 20 m/s at a constant height and closes its circle within
// 1 m after 4 pi s; the control again lands it (states 3, then 0), the lift falling by
// dt / LandingTime, and it stands 2 m above the floor as a static body. Two runs record the
// same value checks.
TEST_F(AppDemoGround, ASoldierFliesTheFlyerRoundAndLandsIt) {
  constexpr float kTurn = 0.05f;
  constexpr float kPi = 3.14159265f;
  VekVector3 ends[2];
  const RunStart start;
  for (int run = 0; run < 2; ++run) {
    if (run > 0) {  // a fresh program state, as a new process would have
      TearDown();
      SetUp();
      start.Restore();
    }
    ASSERT_NO_FATAL_FAILURE(EnterDemo());
    VekValues::Begin(kValuesOff, kValuesWrite, kValuesWrite);
    EntityFlyer* flyer = OnHostTurnList<EntityFlyer>();
    ASSERT_NE(flyer, nullptr);
    EXPECT_EQ(VehiclePools::Flyer().GetInUse(), 1u + 2u + 2u);  // and each side's transport and fighter
    EXPECT_NEAR(flyer->GetMatrix().GetTranslation().y, 2.0f, 1e-4f);
    EXPECT_EQ(flyer->GetFlightState(), EntityFlyer::kLanded);

    EntitySoldier* soldier = SoldierAt(HostSoldiers(), -10.0f, 0.0f);
    ASSERT_NE(soldier, nullptr);
    Character pilot;
    pilot.SetPlayerIndex(-1);
    soldier->SetCharacter(&pilot);
    ASSERT_TRUE(soldier->EnterVehicle(flyer));
    EXPECT_EQ(flyer->GetPilot(), soldier);
    flyer->ReleaseController();
    flyer->AddController(new ScriptedController(flyer, {{1e9f, {0, 0, 0, 0}}}), false);

    float t = 0.0f;
    auto step = [&] {
      Turn(kTurn);
      t += kTurn;
      VuvRenderer::SetFrameNumber(VuvRenderer::GetFrameNumber() + 1);
      flyer->Render(0, 1.0f, 0);
    };
    Turn(kTurn);
    EXPECT_EQ(flyer->GetCollisionType(), kCollisionStatic);

    // Take-off.
    flyer->GetButton(EntityFlyer::kTakeOffButton).counter = 1;
    step();
    flyer->GetButton(EntityFlyer::kTakeOffButton).counter = 0;
    EXPECT_EQ(flyer->GetFlightState(), EntityFlyer::kTakingOff);
    EXPECT_EQ(flyer->GetCollisionType(), kCollisionSoft);
    float above = -1.0f;  // when the origin first stood more than 7 m up
    while (flyer->GetFlightState() == EntityFlyer::kTakingOff && t < 30.0f) {
      const float y = flyer->GetMatrix().GetTranslation().y;
      step();
      // The turn measures the ground from where it starts.
      if (above < 0.0f && y > 7.0f) above = t - kTurn;
      if (above < 0.0f) {
        ASSERT_EQ(flyer->GetLiftFraction(), 0.0f) << t;
      }
    }
    ASSERT_EQ(flyer->GetFlightState(), EntityFlyer::kFlying);
    ASSERT_GT(above, 0.0f);
    EXPECT_NEAR(t - above, 5.0f, 2.0f * kTurn);
    EXPECT_EQ(flyer->GetLiftFraction(), 1.0f);

    // Straight on until the speed settles at 20, then a circle of 4 pi s at turn 0.25.
    while (std::fabs(DotProduct(flyer->GetVelocity(), flyer->GetMatrix().GetZAxis()) - 20.0f) >
               1e-3f && t < 40.0f) {
      step();
    }
    flyer->ReleaseController();
    flyer->AddController(new ScriptedController(flyer, {{1e9f, {0, 0, 0.25f, 0}}}), false);
    const VekVector3 circleStart = flyer->GetMatrix().GetTranslation();
    const int circleTurns = static_cast<int>(std::lround(4.0f * kPi / kTurn));
    for (int i = 0; i < circleTurns; ++i) {
      step();
      ASSERT_NEAR(Length(flyer->GetVelocity()), 20.0f, 0.01f) << t;
      ASSERT_NEAR(flyer->GetMatrix().GetTranslation().y, circleStart.y, 0.01f) << t;
    }
    EXPECT_LT(Length(flyer->GetMatrix().GetTranslation() - circleStart), 1.0f);

    // Landing.
    flyer->GetButton(EntityFlyer::kTakeOffButton).counter = 1;
    step();
    flyer->GetButton(EntityFlyer::kTakeOffButton).counter = 0;
    EXPECT_EQ(flyer->GetFlightState(), EntityFlyer::kLanding);
    float lift = flyer->GetLiftFraction();
    EXPECT_NEAR(lift, 1.0f, 1e-6f);
    while (flyer->GetFlightState() == EntityFlyer::kLanding && t < 120.0f) {
      step();
      if (flyer->GetFlightState() != EntityFlyer::kLanding) break;
      ASSERT_NEAR(flyer->GetLiftFraction(), std::max(0.0f, lift - kTurn / 5.0f), 1e-5f) << t;
      lift = flyer->GetLiftFraction();
    }
    ASSERT_EQ(flyer->GetFlightState(), EntityFlyer::kLanded);
    step();
    EXPECT_EQ(flyer->GetCollisionType(), kCollisionStatic);
    EXPECT_NEAR(flyer->GetMatrix().GetTranslation().y, 2.0f, 0.1f);
    EXPECT_EQ(Length(flyer->GetVelocity()), 0.0f);
    ends[run] = flyer->GetMatrix().GetTranslation();

    ASSERT_TRUE(soldier->ExitVehicle(false, true));
    soldier->SetCharacter(nullptr);
    VekValues::End();
  }
  EXPECT_EQ(ends[0].x, ends[1].x);
  EXPECT_EQ(ends[0].y, ends[1].y);
  EXPECT_EQ(ends[0].z, ends[1].z);
  std::vector<char> files[2];
  ASSERT_NO_FATAL_FAILURE(ReadLastTwoValueStreams(files));
  EXPECT_GT(files[0].size(), 100u);
  EXPECT_EQ(files[0], files[1]);
}

// The demo's trap lies in wait where the second side spawns. A soldier of that side stepping
// into it springs it; at the kill moment every unit in reach dies, whatever its side, and is
// gone from the host world; then the trap stands unbuilt. The demo's bunker (one turret, a
// respawn time of 10 s), killed, switches its turret off and is back with it 10 s later.
// Everything runs in the program's own frames, at 20 a second.
TEST_F(AppDemoGround, TheTrapTakesTheSecondSideAndTheBunkerComesBack) {
  gCommandLine.g_fFixedRate = 20.0f;
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  EntityTrap* trap = nullptr;
  for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode();
       n != Thread::HostTurnList().GetSentinel(); n = n->next) {
    if (auto* t = dynamic_cast<EntityTrap*>(n->object)) trap = t;
  }
  EntityBuildingArmed* bunker = nullptr;
  for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode();
       n != Thread::HostTurnList().GetSentinel(); n = n->next) {
    if (auto* b = dynamic_cast<EntityBuildingArmed*>(n->object)) bunker = b;
  }
  ASSERT_NE(trap, nullptr);
  ASSERT_NE(bunker, nullptr);
  EXPECT_EQ(trap->GetPosition(), (VekVector3{-1.5f, 0.0f, 8.0f}));
  EXPECT_EQ(trap->GetTrapClass()->targetSide, 2);
  auto frame = [] { GameState::Update(); };
  frame();  // no re-arm clip: armed at once, on the spring clip's first frame
  EXPECT_EQ(trap->GetBuildingState(), EntityBuilding::kAlive);
  EXPECT_FALSE(trap->IsRearming());
  EXPECT_FALSE(trap->IsSprung());

  const std::vector<EntitySoldier*> soldiers = HostSoldiers();
  EntitySoldier* tam = SoldierAt(soldiers, -15.0f, -7.5f);
  EntitySoldier* dru = SoldierAt(soldiers, -15.0f, 7.5f);
  ASSERT_TRUE(tam && dru);
  // Nobody drives the two: they stand where they are put.
  tam->ReleaseController();
  dru->ReleaseController();
  auto moveTo = [](EntitySoldier* s, const VekVector3& at) {
    VekMatrix m = s->GetMatrix();
    m.SetTranslation(at);
    s->SetMatrix(m);
  };
  moveTo(tam, VekVector3{-2.5f, 0.0f, 8.5f});  // the first side: springs nothing
  frame();
  EXPECT_FALSE(trap->IsSprung());
  moveTo(dru, VekVector3{-1.0f, 0.0f, 8.0f});
  VekHandle<GameObject> tamHandle(tam), druHandle(dru);
  frame();
  EXPECT_TRUE(trap->IsSprung());
  for (int i = 0; i < 8; ++i) frame();  // 0.45 s into the spring clip
  EXPECT_NE(tamHandle.Get(), nullptr);
  frame();  // the kill moment
  EXPECT_EQ(tamHandle.Get(), nullptr);
  EXPECT_EQ(druHandle.Get(), nullptr);  // deleted: the handles of the dead are empty
  for (int i = 0; i < 12; ++i) frame();  // past the clip's second
  EXPECT_EQ(trap->GetBuildingState(), EntityBuilding::kUnbuilt);
  EXPECT_FALSE(trap->IsSprung());

  ASSERT_EQ(bunker->GetTurretCount(), 1);
  EXPECT_TRUE(bunker->GetTurret(0)->IsThreadActive());
  bunker->SetCurHealth(0.0f, true, nullptr);  // shot down
  EXPECT_EQ(bunker->GetBuildingState(), EntityBuilding::kDestroyed);
  EXPECT_FALSE(bunker->GetTurret(0)->IsThreadActive());
  for (int i = 0; i < 195; ++i) frame();
  EXPECT_EQ(bunker->GetBuildingState(), EntityBuilding::kDestroyed);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(bunker->GetBuildingState(), EntityBuilding::kAlive);
  EXPECT_TRUE(bunker->GetTurret(0)->IsThreadActive());
}

// The demo's Gorvak stands in the vehicle area, driven by the test's scripted controller as an
// AI pilot: in combat it walks the states 0, 5, 7, 8 at the rig's clip lengths with the clips'
// root motion; out of combat it folds (11, 12) with its weapons deselected and rolls forward
// with its spin capped; back in combat it unfolds (13, 0) with its weapons selected. Two runs
// end at the same point and record the same value checks.
TEST_F(AppDemoGround, TheGorvakWalksFoldsRollsAndUnfolds) {
  constexpr float kTurn = 0.05f;
  constexpr float kSettled = 2.0f, kWalkEnd = 5.0f, kStopEnd = 7.0f, kRollEnd = 11.0f, kCoast = 13.0f,
                  kUnfoldEnd = 16.0f;
  auto clipLength = [](const char* name) { return float(GorvakRigClipNamed(name).frames) / 30.0f; };
  VekVector3 ends[2];
  const RunStart start;
  for (int run = 0; run < 2; ++run) {
    if (run > 0) {
      TearDown();
      SetUp();
      start.Restore();
    }
    ASSERT_NO_FATAL_FAILURE(EnterDemo());
    VekValues::Begin(kValuesOff, kValuesWrite, kValuesWrite);
    EntityGorvak* g = OnHostTurnList<EntityGorvak>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(VehiclePools::Gorvak().GetInUse(), 1u);
    g->ReleaseController();
    g->AddController(new ScriptedController(g, {{kSettled, {0, 0, 0, 0}, 1},
                                                {kWalkEnd, {1, 0, 0, 0}, 1},
                                                {kStopEnd, {0, 0, 0, 0}, 1},
                                                {kRollEnd, {1, 0, 0, 0}, 2},
                                                {kCoast, {0, 0, 0, 0}, 2},
                                                {kUnfoldEnd, {0, 0, 0, 0}, 1}}),
                     false);
    Weapon* w0 = g->GetWeaponPtr(g->GetWeaponIndex(0));
    Weapon* w1 = g->GetWeaponPtr(g->GetWeaponIndex(1));
    ASSERT_TRUE(w0 && w1);
    float t = 0.0f;
    std::vector<int> states{g->GetState()};
    std::vector<float> entered{0.0f};
    float fastest = 0.0f;
    bool deselectedWhileFolded = true;
    auto runUntil = [&](float end) {
      while (t < end - 0.5f * kTurn) {
        Turn(kTurn);
        t += kTurn;
        VuvRenderer::SetFrameNumber(VuvRenderer::GetFrameNumber() + 1);
        g->Render(0, 1.0f, 0);
        fastest = std::max(fastest, std::fabs(g->GetRollSpeed()));
        if (g->IsFolded() && (w0->IsSelected() || w1->IsSelected())) deselectedWhileFolded = false;
        if (g->GetState() != states.back()) {
          states.push_back(g->GetState());
          entered.push_back(t);
        }
      }
    };
    ASSERT_NO_FATAL_FAILURE(runUntil(kSettled));
    // Out of combat while the mission started, it folded; in combat it stood up again.
    EXPECT_EQ(g->GetState(), EntityGorvak::kIdle);
    states = {g->GetState()};
    entered = {t};
    const VekVector3 standing = g->GetMatrix().GetTranslation();
    EXPECT_NEAR(standing.x, 150.0f, 1e-3f);
    EXPECT_NEAR(standing.y, 0.0f, 0.05f);
    EXPECT_EQ(g->GetState(), EntityGorvak::kIdle);
    EXPECT_TRUE(w0->IsSelected());

    ASSERT_NO_FATAL_FAILURE(runUntil(kWalkEnd));
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(std::vector<int>(states.begin(), states.begin() + 4), (std::vector<int>{0, 5, 7, 8}));
    EXPECT_NEAR(entered[2] - entered[1], clipLength("idle_to_leftfoot"), kTurn + 1e-4f);
    EXPECT_NEAR(entered[3] - entered[2], clipLength("walk_leftfoot_rightfoot"), kTurn + 1e-4f);
    ASSERT_NO_FATAL_FAILURE(runUntil(kStopEnd));
    const VekVector3 walked = g->GetMatrix().GetTranslation();
    // idle_to_leftfoot (1 m) and at least one walk clip (2 m) by root motion, along +z.
    EXPECT_GT(walked.z - standing.z, 2.5f);
    EXPECT_NEAR(walked.x, standing.x, 0.05f);

    const size_t beforeFold = states.size();
    ASSERT_NO_FATAL_FAILURE(runUntil(kCoast));
    ASSERT_GE(states.size(), beforeFold + 2);
    EXPECT_EQ(states[beforeFold], EntityGorvak::kFolding);
    EXPECT_EQ(states[beforeFold + 1], EntityGorvak::kRolled);
    EXPECT_NEAR(entered[beforeFold + 1] - entered[beforeFold], clipLength("fold"), kTurn + 1e-4f);
    EXPECT_GT(fastest, 0.0f);
    EXPECT_LE(fastest, 10.0f * 2.0f);
    const VekVector3 rolled = g->GetMatrix().GetTranslation();
    EXPECT_GT(rolled.z - walked.z, 1.0f);  // it rolled forward

    ASSERT_NO_FATAL_FAILURE(runUntil(kUnfoldEnd));
    ASSERT_GE(states.size(), beforeFold + 4);
    EXPECT_EQ(states[beforeFold + 2], EntityGorvak::kUnfolding);
    EXPECT_EQ(states[beforeFold + 3], EntityGorvak::kIdle);
    EXPECT_TRUE(deselectedWhileFolded);
    EXPECT_TRUE(w0->IsSelected());
    EXPECT_TRUE(w1->IsSelected());
    ends[run] = g->GetMatrix().GetTranslation();
    g->ReleaseController();
    VekValues::End();
  }
  EXPECT_EQ(ends[0].x, ends[1].x);
  EXPECT_EQ(ends[0].y, ends[1].y);
  EXPECT_EQ(ends[0].z, ends[1].z);
  std::vector<char> files[2];
  ASSERT_NO_FATAL_FAILURE(ReadLastTwoValueStreams(files));
  EXPECT_EQ(files[0], files[1]);
}

// The operator in the vehicle area carries the remote weapon of the demo's droid: released
// after a press, it builds the droid and enters it; the droid, driven forward by the scripted
// controller, reaches at most its maximum speed; a weapon switch ends the remote control.
TEST_F(AppDemoGround, TheOperatorDrivesHisDroid) {
  constexpr float kTurn = 0.05f;
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  EntitySoldier* op = SoldierAt(HostSoldiers(), 140.0f, 45.0f);
  ASSERT_NE(op, nullptr);
  Character operatorCharacter;
  operatorCharacter.SetPlayerIndex(-1);
  op->SetCharacter(&operatorCharacter);
  op->ReleaseController();
  Weapon* remote = op->GetCurWpn();
  ASSERT_NE(remote, nullptr);
  ASSERT_TRUE(remote->IsRtti(WeaponRemote::rttiHashWeaponRemote));
  EXPECT_EQ(VehiclePools::Droid().GetInUse(), 0u);
  // Press the trigger for a few turns, then release it.
  for (int i = 0; i < 4; ++i) {
    op->GetButton(0).Update(true);
    Turn(kTurn);
  }
  EntityDroid* droid = nullptr;
  for (int i = 0; i < 10 && !droid; ++i) {
    op->GetButton(0).Update(false);
    Turn(kTurn);
    droid = OnHostTurnList<EntityDroid>();
  }
  ASSERT_NE(droid, nullptr);
  EXPECT_EQ(VehiclePools::Droid().GetInUse(), 1u);
  EXPECT_EQ(droid->GetPilot(), op);
  EXPECT_EQ(operatorCharacter.GetRemote(), droid);
  droid->ReleaseController();
  droid->AddController(new ScriptedController(droid, {{3.0f, {1, 0, 0, 0}}}), false);
  const VekVector3 from = droid->GetMatrix().GetTranslation();
  float fastest = 0.0f;
  for (int i = 0; i < 60; ++i) {
    Turn(kTurn);
    const VekVector3 v = droid->GetVelocity();
    fastest = std::max(fastest, std::sqrt(v.x * v.x + v.z * v.z));
  }
  EXPECT_GT(Length(droid->GetMatrix().GetTranslation() - from), 3.0f);
  EXPECT_LE(fastest, droid->GetDroidClass()->mMaxSpeed + 1e-3f);
  EXPECT_GT(fastest, 1.0f);
  droid->GetSwitchButton(0).counter = 1;
  droid->SetSwitch(1.0f, 0);
  Turn(kTurn);
  EXPECT_EQ(droid->GetPilot(), nullptr);
  EXPECT_EQ(operatorCharacter.GetRemote(), nullptr);
  op->SetCharacter(nullptr);
}

// ---- the demo's pickups and mines ----

namespace {

// Makes the first view's camera stand at a point for the rest of the test.
struct WatchFrom {
  explicit WatchFrom(const VekVector3& at) {
    CameraManager::Instance().SetActiveCameraMatrix(0, VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, at));
  }
  ~WatchFrom() { CameraManager::Instance().ClearActiveCameras(); }
};

}  // namespace

// A dead soldier of the demo drops its pack: the pack falls, comes to rest on the floor, and
// is gone once its 5 s of life and its second of fading are over.
TEST_F(AppDemoGround, ADeadSoldiersPackFallsRestsAndGoes) {
  const auto dropAndWatch = [this] {
    ASSERT_NO_FATAL_FAILURE(EnterDemo());
    EntitySoldier* standing = SoldierAt(HostSoldiers(), -10.0f, 0.0f);
    ASSERT_NE(standing, nullptr);
    ASSERT_EQ(OnHostTurnList<PowerupItem>(), nullptr);
    // A camera looks on, as a player's would: the collision step sweeps what is near it every
    // turn (far objects every other turn, which a fast fall can slip through).
    const WatchFrom camera(VekVector3{-10.0f, 2.0f, -5.0f});
    standing->InstantDeath(DamageOwner{}, false);
    // The soldier dies in its update and drops the pack: a bot's update may wait a turn.
    for (int i = 0; i < 2 && OnHostTurnList<PowerupItem>() == nullptr; ++i) Turn();
    PowerupItem* pack = OnHostTurnList<PowerupItem>();
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->GetItemClass(), EntityClass::Find(VekHash("demo_pack").Get()));
    EXPECT_GT(pack->GetPosition().y, 0.3f);  // dropped from the soldier's middle
    int turns = 0;
    for (; turns < 100 && !pack->IsAtRest(); ++turns) Turn();
    ASSERT_TRUE(pack->IsAtRest());
    EXPECT_NEAR(pack->GetPosition().y, 0.0f, 0.1f);
    EXPECT_NEAR(pack->GetMatrix().GetYAxis().y, 1.0f, 1e-3f);
    EXPECT_FALSE(pack->IsInCollisionList());
    const VekVector3 restingAt = pack->GetPosition();
    for (; turns < 200 && OnHostTurnList<PowerupItem>() == pack; ++turns) {
      EXPECT_EQ(pack->GetPosition(), restingAt);
      Turn();
    }
    EXPECT_EQ(OnHostTurnList<PowerupItem>(), nullptr);
    EXPECT_NEAR(turns * 0.05f, 6.0f, 0.1f);
  };
  for (const bool even : {true, false}) {
    SCOPED_TRACE(even);
    if (!even) {
      TearDown();
      SetUp();
    }
    // Both turn parities: which turns sweep far objects follows the scheduler's.
    gThreadIsEven = even;
    gCtrlMgrIsEven = even;
    dropAndWatch();
    if (HasFatalFailure()) return;
  }
}

// The first side's rifleman drops a mine through his dispenser: it sticks to the floor, gets a
// marker on the mine display, and goes off when the enemy grenadier stands still next to it.
TEST_F(AppDemoGround, AMineFromTheDispenserSticksShowsAndGoesOffUnderAnEnemy) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  const std::vector<EntitySoldier*> soldiers = HostSoldiers();
  EntitySoldier* tam = SoldierAt(soldiers, -15.0f, -7.5f);
  EntitySoldier* dru = SoldierAt(soldiers, -15.0f, 7.5f);
  ASSERT_TRUE(tam && dru);
  WeaponDispenser* dispenser = nullptr;
  for (int i = 0; i < tam->GetWeaponCount(); ++i) {
    Weapon* w = tam->GetWeaponPtr(i);
    if (w && w->IsRtti(WeaponDispenser::rttiHashWeaponDispenser)) dispenser = static_cast<WeaponDispenser*>(w);
  }
  ASSERT_NE(dispenser, nullptr);
  const WatchFrom camera(VekVector3{-15.0f, 2.0f, -12.0f});
  Character thrower;
  thrower.SetPlayerIndex(-1);
  tam->SetCharacter(&thrower);
  static int blasts = 0;
  blasts = 0;
  ExplosionClass::sCreateObserver = [](const ExplosionClass& e, const VekVector3&, const DamageOwner&) {
    blasts += e.GetTypeId() == VekHash("demo_mine_blast").Get();
  };

  auto* mine = dynamic_cast<EntityMine*>(dispenser->Fire());
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->GetOwnerCharacter(), &thrower);
  EXPECT_EQ(mine->GetTeam(), tam->GetTeam());
  // Markers are for the mines of the view's own player that run out: this one is made his, with
  // 20 s to live, before it settles.
  Character* me = SpawnManager::Instance()->FindPlayer(0);
  ASSERT_NE(me, nullptr);
  mine->SetOwnerCharacter(me);
  mine->SetLifeLeft(20.0f);
  // The thrower steps away, out of the mine's friend-safety radius.
  auto stand = [](EntitySoldier* s, const VekVector3& at) {
    VekMatrix m = s->GetMatrix();
    m.SetTranslation(at);
    s->SetMatrix(m);
    s->SetVelocity(VekVector3{0.0f, 0.0f, 0.0f});
  };
  const VekVector3 away = tam->GetPosition() - mine->GetMatrix().GetZAxis() * 8.0f;
  int turns = 0;
  for (; turns < 100 && mine->GetCollisionType() != kCollisionAttached; ++turns) {
    stand(tam, away);
    Turn();
  }
  ASSERT_EQ(mine->GetCollisionType(), kCollisionAttached);
  EXPECT_TRUE(mine->IsAtRest());
  EXPECT_NE(mine->GetStickInfo(), nullptr);
  EXPECT_NEAR(mine->GetPosition().y, 0.0f, 0.1f);
  ASSERT_EQ(MineDisplay::GetMarkerCount(), 1);
  EXPECT_EQ(MineDisplay::GetMarker(0), mine);
  EXPECT_EQ(blasts, 0);

  const float full = dru->GetCurHealth();
  for (turns = 0; turns < 20 && blasts == 0; ++turns) {
    stand(tam, away);
    stand(dru, mine->GetPosition() + VekVector3{1.5f, 0.0f, 0.0f});
    Turn();
  }
  EXPECT_EQ(blasts, 1);
  EXPECT_EQ(OnHostTurnList<EntityMine>(), nullptr);
  EXPECT_EQ(MineDisplay::GetMarkerCount(), 0);
  EXPECT_LT(dru->GetCurHealth(), full);
  ExplosionClass::sCreateObserver = nullptr;
  tam->SetCharacter(nullptr);
}

// Each side has a hover and a transport spawn, and each post a landing hint linked to it: after
// the first spawn delay every spawn keeps its vehicle, two hovers and two transports.
TEST_F(AppDemoGround, EachSideKeepsAHoverAndATransportAndThePostsHaveLandingHints) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_EQ(VehicleSpawn::sVehicleSpawnList.size(), 6u);
  EXPECT_GE(HintManager::GetHintCount(), 3);
  for (int turn = 0; turn < 300; ++turn) {
    ControllerManager::Update(0.05f);
    Turn();
  }
  int hovers = 0, transports = 0, fighters = 0;
  for (VehicleSpawn* spawn : VehicleSpawn::sVehicleSpawnList) {
    const GameObject* vehicle = spawn->GetVehicle();
    ASSERT_NE(vehicle, nullptr);
    hovers += vehicle->IsRtti(EntityHover::rttiHashEntityHover) ? 1 : 0;
    transports += vehicle->GetGameObjectClass()->GetVehicleType() == 5 ? 1 : 0;
    fighters += vehicle->GetGameObjectClass()->GetVehicleType() == 4 ? 1 : 0;
    // Each side's vehicle is its own: its definition is owned by the spawn's side.
    EXPECT_EQ(vehicle->GetGameObjectClass()->GetOwningTeam(), spawn->GetTeam());
  }
  EXPECT_EQ(hovers, 2);
  EXPECT_EQ(transports, 2);
  EXPECT_EQ(fighters, 2);
}

// The local player in the demo mission, driven by the moves a test writes into his record: his
// soldier walks, turns his aim and fires through his player controller; his follow order makes
// nearby bots of his side follow him and his stand-down order releases them; hurt and standing
// still, he is healed by the medic of his side.
TEST_F(AppDemoGround, TheLocalPlayerWalksFiresLeadsBotsAndIsHealed) {
  ASSERT_NO_FATAL_FAILURE(EnterDemoAsANewProcess());
  // Enemy fire spares the human, so that the test sees him through.
  GameHooks::isInvincible = [] { return true; };
  // The vehicles stay off the AI's list: his bots and his medic stay on foot near him.
  VehicleManager::Reset();
  const CommandPostManager& posts = *CommandPostManager::sInstance;
  CommandPost* home = posts.FindPost("tam_post");
  ASSERT_NE(home, nullptr);
  SpawnManager* manager = SpawnManager::Instance();
  ASSERT_NE(manager, nullptr);
  Character* me = manager->FindPlayer(0);
  ASSERT_NE(me, nullptr);
  ASSERT_EQ(me->GetTeamIndex(), 1);
  me->SelectSpawn(1, 0, home);
  me->SetReady(true);
  ProcessedInputs& move = *NetGame::GetJoystick(0);
  move = ProcessedInputs{};
  auto step = [&](int turns) {
    for (int i = 0; i < turns; ++i) {
      ControllerManager::Update(0.05f);
      Turn();
    }
  };
  for (int i = 0; i < 20 * 60 && me->GetUnit() == nullptr; ++i) step(1);
  Controllable* soldier = me->GetUnit();
  ASSERT_NE(soldier, nullptr);
  ASSERT_NE(soldier->GetController(), nullptr);
  ASSERT_TRUE(soldier->GetController()->IsRtti(PlayerController::rttiHashPlayerController));
  GameObject* body = soldier->GetGameObject();
  // Onto open floor, clear of the bots crowding the post's spawn points.
  body->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, {-10.0f, 0.0f, -3.0f}));
  step(10);

  // Walking: stick 1 forward for a second.
  const VekVector3 start = body->GetMatrix().GetTranslation();
  move.axes[1] = 1.0f;
  step(20);
  move.axes[1] = 0.0f;
  step(5);
  EXPECT_GT(LengthXZ(body->GetMatrix().GetTranslation() - start), 1.0f);

  // Aiming: look 0 turns the aim (a stick short of full deflection turns at the aiming rate).
  const VekVector3 aim = soldier->aimDirection;
  move.axes[2] = 0.5f;
  step(20);
  move.axes[2] = 0.0f;
  step(2);
  EXPECT_LT(DotProduct(aim, soldier->aimDirection), 0.99f);

  // Firing: the primary trigger spends rounds.
  Weapon* rifle = soldier->GetCurWpn();
  ASSERT_NE(rifle, nullptr);
  const int rounds = rifle->GetTotalNumBullets();
  move.SetPressed(ProcessedInputs::kPrimaryFire, true);
  step(10);
  move.SetPressed(ProcessedInputs::kPrimaryFire, false);
  step(2);
  EXPECT_LT(rifle->GetTotalNumBullets(), rounds);
  EXPECT_TRUE(soldier->HasFired());

  // The follow order (squad right): bots of his side near him follow him (a group of at most
  // three).
  auto press = [&](int action) {
    move.SetPressed(action, true);
    step(1);
    move.SetPressed(action, false);
    step(1);
  };
  int mostFollowers = 0;
  for (int attempt = 0; attempt < 20 && mostFollowers < 1; ++attempt) {
    press(ProcessedInputs::kSquadRight);
    for (int i = 0; i < 40; ++i) {
      step(1);
      mostFollowers = std::max(mostFollowers, SquadCommands::GetGroupSize(body) - 1);
    }
  }
  EXPECT_GE(mostFollowers, 1);
  EXPECT_LE(mostFollowers, 2);
  // The stand-down order (squad left) releases them. (A follower busy fighting when it comes
  // keeps following; the order is given again, as a player would, until the group is his alone.)
  for (int attempt = 0; attempt < 10 && SquadCommands::GetGroupSize(body) != 1; ++attempt) {
    press(ProcessedInputs::kSquadLeft);
    step(20);
  }
  EXPECT_EQ(SquadCommands::GetGroupSize(body), 1);

  // Hurt and standing still: the medic of his side comes and heals him. (His side is given
  // reinforcements to spare: in a side's end game nobody looks for someone to help.) He and the
  // medic are put a few steps apart on the vehicle pad, away from the fighting, so that where
  // the match has taken the medic, and whether it keeps him fighting (a medic in a fight fights
  // rather than heals), does not decide the test.
  manager->GetTeamPtr(1)->AddReinforcements(100);
  const Team& side = *manager->GetTeamPtr(1);
  const EntityClass* medicClass = side.GetClass(1);
  auto medicOnFoot = [&]() -> GameObject* {
    for (int i = 0; i < side.GetCharacterCount(); ++i) {
      const Character* c = side.GetCharacter(i);
      if (!c->IsBot() || c->GetUnit() == nullptr || c->GetVehicle() != nullptr) continue;
      GameObject* object = c->GetUnit()->GetGameObject();
      if (object == nullptr ||
          static_cast<const EntityClass*>(object->GetGameObjectClass()) != medicClass) {
        continue;
      }
      return object;
    }
    return nullptr;
  };
  GameObject* medic = nullptr;
  for (int i = 0; i < 20 * 30 && (medic = medicOnFoot()) == nullptr; ++i) step(1);
  ASSERT_NE(medic, nullptr);
  const VekVector3 quiet{150.0f, 0.0f, -20.0f};
  for (const auto& [who, at] : {std::pair<GameObject*, VekVector3>{body, quiet},
                                std::pair<GameObject*, VekVector3>{medic, quiet + VekVector3{3.0f, 0.0f, 0.0f}}}) {
    who->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, at));
    who->SetVelocity(VekVector3{0.0f, 0.0f, 0.0f});
  }
  const float hurt = body->GetMaxHealth() * 0.5f;
  body->SetCurHealth(hurt, false, nullptr);
  int turns = 0;
  for (; turns < 20 * 90 && body->GetCurHealth() <= hurt; ++turns) step(1);
  EXPECT_GT(body->GetCurHealth(), hurt);
  RecordProperty("healTurns", turns);
}

namespace {

// What bots did with the demo's vehicles in one match: when one first sat in each kind, when
// a transport first flew with a passenger, when one of its passengers was first put down, and
// when an AI flyer first fought and fired.
struct VehicleRun {
  int boardedHover = -1;      // turn a bot first sat in a hover
  int boardedTransport = -1;  // turn a bot first sat in a transport
  int boardedFighter = -1;    // turn a bot first piloted a fighter
  int carried = -1;           // turn a transport first flew with a passenger aboard
  int dropped = -1;           // turn a passenger flown in a transport was first on foot again
  float droppedFromPost = -1.0f;  // his distance (XZ) from the nearest post then
  int flyerFought = -1;       // turn an AI fighter pilot first entered combat
  int flyerFired = -1;        // turn an AI fighter first fired its weapon
  bool flyerFiredAtEnemy = false;  // at an enemy of its pilot's side, seen or last seen
  int turns = 0;
};

float DistanceToNearestPost(const VekVector3& at) {
  const CommandPostManager& posts = *CommandPostManager::sInstance;
  float nearest = 1e9f;
  for (int i = 0; i < posts.GetCount(); ++i) {
    if (const CommandPost* post = posts.FindPostFromIndex(i))
      nearest = std::min(nearest, LengthXZ(AIUtil::GetCommandPostPos(post) - at));
  }
  return nearest;
}

// The side's vehicle of that type from its vehicle spawns.
GameObject* SpawnedVehicle(int side, int type) {
  for (VehicleSpawn* spawn : VehicleSpawn::sVehicleSpawnList) {
    GameObject* vehicle = spawn->GetVehicle();
    if (vehicle != nullptr && spawn->GetTeam() == side &&
        vehicle->GetGameObjectClass()->GetVehicleType() == type) {
      return vehicle;
    }
  }
  return nullptr;
}

// Keeps a vehicle's seat from one side's bots: a reservation by a unit of the side counts
// against the whole side.
void HoldSeatFromSide(const GameObject* vehicle, int team) {
  const Team& side = *SpawnManager::Instance()->GetTeamPtr(team);
  for (int i = 0; i < side.GetCharacterCount(); ++i) {
    const Controllable* unit = side.GetCharacter(i)->GetUnit();
    if (unit == nullptr || unit->GetGameObject() == nullptr) continue;
    ReserveManager::Reserve(vehicle, unit->GetGameObject(), ReserveManager::kVehicleSeat);
    return;
  }
}

// Keeps a vehicle's seat from both sides' bots while the first wave goes out (the tests then
// order their own bot aboard, so a bot that took the vehicle on its own first would decide
// nothing of what they check).
void HoldSeatFromBothSides(const GameObject* vehicle) {
  for (int team = 1; team <= 2; ++team) HoldSeatFromSide(vehicle, team);
}

// Keeps the order standing for the bot told to board the vehicle until he sits in it, as a
// squad leader repeats it: the seat held for him (he thinks only once in a while, and a bot of
// his side told of the vehicle standing near him would claim it first), and the order given
// again when another came between (a transport's pilot waiting nearby calls bots aboard). He is
// kept whole on his way: whether an enemy's shot or grenade catches him before he sits in it is
// the match's, and a bot of his side would take the vehicle while he waits to spawn again.
void HoldSeatFor(GameObject* vehicle, const Character* pilot) {
  if (pilot->GetVehicle() != nullptr || pilot->GetUnit() == nullptr) return;
  GameObject* body = pilot->GetUnit()->GetGameObject();
  if (body->GetCurHealth() > 0.0f) body->SetCurHealth(body->GetMaxHealth(), false, nullptr);
  ReserveManager::Reserve(vehicle, body, ReserveManager::kVehicleSeat);
  auto* foot = dynamic_cast<UnitController*>(pilot->GetUnit()->GetController());
  if (foot == nullptr || foot->IsForced()) return;
  const CmdInfo& now = foot->GetCurCmd();
  if (now.command != CmdInfo::kBoard || now.who.Get() != vehicle) foot->ForceCommand(UnitBoardInfo(vehicle));
}

// The demo's three landing hints, each at a post, for tests that keep a flyer in the air: a
// hint reserved by another object is found by no flyer's search for 4 s after.
struct LandingHints {
  const BaseHint* at[8] = {};
  int count = 0;
  // asker: a unit of either side (the search filters by the posts' owners; both filters together
  // find every hint whose post stands).
  explicit LandingHints(const UnitController* asker) {
    count = HintManager::RequestLandHints(asker, VekVector3{0, 100, 0}, 1000, 4, at, true);
    count += HintManager::RequestLandHints(asker, VekVector3{0, 100, 0}, 1000, 4, at + count, false);
  }
  void Hold(const GameObject* holder) const {
    for (int k = 0; k < count; ++k) at[k]->Reserve(holder);
  }
};

// Gives the post back to the side whenever the match has taken it from him. A loaded flyer that
// is not a transport lands only at a post its own side cannot spawn at: a test that waits for a
// first-side flyer to land keeps one post out of the first side's hands, whoever the match lets
// take it.
void KeepPostForSide(const CommandPost* post, int team) {
  GameObject* carrier = post->GetCarrier();
  if (carrier == nullptr || post->GetTeam() == team) return;
  carrier->SetTeam(team);
  carrier->SetPerceivedTeam(team);
}

// Keeps the second side's bunker standing and its own. The first side's bots are kept out of its
// gun seat, it is kept whole, and it is given back to its side whenever it stands empty: a
// bunker's gunner leaves it when he cannot turn to face what shoots at it (the fighter diving at
// it does), and a bunker nobody mans belongs to no side. Whether the match's soldiers wreck it,
// man it from the other side or drive its gunner out is the match's, not the fighter's.
void KeepBunkerForSecondSide(EntityBuildingArmed* bunker) {
  HoldSeatFromSide(bunker, 1);
  if (bunker->GetBuildingState() != EntityBuilding::kAlive) return;
  bunker->SetCurHealth(bunker->GetMaxHealth(), false, nullptr);
  if (bunker->GetTeam() == 2) return;
  for (const Controllable* seat : bunker->GetControllables()) {
    if (seat->GetPilot() != nullptr) return;  // manned: its gunner's side holds it
  }
  bunker->SetTeam(2);
  bunker->SetPerceivedTeam(2);
}

// The first side's bot on foot nearest to the vehicle that is not in a fight; null while every
// one is. His fight comes before any order, and whether the match has put enemies beside the
// vehicle just then must decide nothing of what the tests check.
Character* NearestBotOutOfAFight(const GameObject* vehicle) {
  const Team& tam = *SpawnManager::Instance()->GetTeamPtr(1);
  Character* bot = nullptr;
  float nearest = 1e9f;
  for (int i = 0; i < tam.GetCharacterCount(); ++i) {
    Character* c = tam.GetCharacter(i);
    if (!c->IsBot() || c->GetUnit() == nullptr || c->GetVehicle() != nullptr) continue;
    const auto* ai = dynamic_cast<const UnitController*>(c->GetUnit()->GetController());
    if (ai == nullptr || ai->IsInCombat()) continue;
    const float d = LengthXZ(c->GetUnit()->GetMatrix().GetTranslation() -
                             vehicle->GetMatrix().GetTranslation());
    if (d < nearest) {
      nearest = d;
      bot = c;
    }
  }
  return bot;
}

// That bot, told to board the vehicle (as a squad board order would tell him).
Character* OrderNearestBotAboard(GameObject* vehicle) {
  Character* bot = NearestBotOutOfAFight(vehicle);
  auto* foot = bot != nullptr ? static_cast<UnitController*>(bot->GetUnit()->GetController())
                              : nullptr;
  if (foot == nullptr) return nullptr;
  foot->ForceCommand(UnitBoardInfo(vehicle));
  HoldSeatFor(vehicle, bot);
  return bot;
}

// The demo's sound data as the program loads it: each state's start reads the "snd_"
// configuration of "core.lvl" (five buses, a bank), the mission adds its own bank and the
// samples its external-data bank names from the common bank file; each state's clean-up
// destroys them all.
TEST_F(AppDemoGround, EachStateLoadsItsSoundAndItsCleanUpDestroysIt) {
  auto hasSample = [](const char* name) {
    return Snd::SampleBankBase::AllBanksFindSampleByHashID(VekHash(name).Get(), false) != nullptr;
  };
  auto busesFound = [] {
    int n = 0;
    for (uint32_t id : demo_sound::kBuses) n += Snd::Bus::FindByHashID(id) != nullptr;
    return n;
  };
  auto enter = [&](uint32_t state) {
    GameState::SetState(state);
    clock.Advance(16667);
    GameState::Update();
    ASSERT_EQ(GameState::GetState(), state);
  };
  ASSERT_NO_FATAL_FAILURE(enter(GameState::kShellHash));
  EXPECT_TRUE(Snd::EngineBase::smOpened);
  EXPECT_EQ(busesFound(), 5);
  for (const char* s : demo_sound::kCoreSamples) EXPECT_TRUE(hasSample(s)) << s;
  for (const char* s : demo_sound::kMissionSamples) EXPECT_FALSE(hasSample(s)) << s;

  Skarnel::SetNextMission("demo");
  ASSERT_NO_FATAL_FAILURE(enter(GameState::kMissionHash));
  EXPECT_EQ(busesFound(), 5);
  EXPECT_EQ(Snd::Bus::smRootBus->GetSubBusCount(), 5u);  // the shell's were destroyed
  for (const char* s : demo_sound::kCoreSamples) EXPECT_TRUE(hasSample(s)) << s;
  for (const char* s : demo_sound::kMissionSamples) EXPECT_TRUE(hasSample(s)) << s;
  for (const char* s : demo_sound::kMissionCommonSamples) EXPECT_TRUE(hasSample(s)) << s;
  EXPECT_FALSE(hasSample("common_wind"));  // not named by the mission

  ASSERT_NO_FATAL_FAILURE(enter(0));
  EXPECT_EQ(busesFound(), 0);
  EXPECT_EQ(Snd::SampleBankBase::GetBankCount(), 0u);
  EXPECT_EQ(Snd::Bus::smRootBus->GetSubBusCount(), 0u);
}

}  // namespace

// The demo's bots use its vehicles. Each side has a hover, a transport and a fighter at its
// vehicle spawns; its soldiers are told of its own vehicles standing near them. In the match
// (the demo's own reinforcements: both sides start above their end game) a bot boards a hover
// and another a transport within the first 30 s; the transport's AI pilot waits for
// passengers, takes off with one aboard, lands at a post's landing hint and puts him down there.
TEST_F(AppDemoGround, BotsBoardAHoverAndATransportAndFlyToAPost) {
  WithoutTheFrameBoundHooks();
  ASSERT_NO_FATAL_FAILURE(EnterDemoAsANewProcess());
  // Reinforcements enough that the match outlasts the transport's flight however the fights
  // go (bots that man the turrets make them fiercer).
  for (int team : {1, 2}) SpawnManager::Instance()->GetTeamPtr(team)->SetReinforcementCount(100);
  // Once a transport is boarded each side keeps its own post: a side that holds no post and has
  // no soldier left ends the match whatever its reinforcements, and whether the fights take
  // every post from one side before the transport's flight is the match's.
  const CommandPost* tamPost = CommandPostManager::sInstance->FindPost("tam_post");
  const CommandPost* druPost = CommandPostManager::sInstance->FindPost("dru_post");
  ASSERT_TRUE(tamPost != nullptr && druPost != nullptr);
  VehicleRun r;
  // Per transport, in the order first seen: the last passengers seen flying in it (one
  // transport still in the air must not hide another's landing).
  std::vector<std::pair<const GameObject*, std::vector<const Character*>>> aboard;
  for (; r.turns < 20 * 240 && SpawnManager::GetTeamsAtZero() == 0; ++r.turns) {
    if (r.boardedTransport >= 0) {
      KeepPostForSide(tamPost, 1);
      KeepPostForSide(druPost, 2);
    }
    // The fighters' seats are held until a hover and a transport are taken: a bot told of the
    // vehicles standing near him picks one of them at random, and one who takes a fighter is one
    // less for the others (the fighters' flights have tests of their own).
    if (r.boardedHover < 0 || r.boardedTransport < 0) {
      for (GameObject* fighter : {SpawnedVehicle(1, 4), SpawnedVehicle(2, 4)}) {
        if (fighter != nullptr) HoldSeatFromBothSides(fighter);
      }
    }
    ControllerManager::Update(0.05f);
    Turn();
    std::vector<std::pair<const GameObject*, const Character*>> flying;
    for (VehicleSpawn* spawn : VehicleSpawn::sVehicleSpawnList) {
      GameObject* vehicle = spawn->GetVehicle();
      if (vehicle == nullptr) continue;
      const int type = vehicle->GetGameObjectClass()->GetVehicleType();
      const bool hover = vehicle->IsRtti(EntityHover::rttiHashEntityHover);
      const auto* flyer = vehicle->IsRtti(EntityFlyer::rttiHashEntityFlyer)
                              ? static_cast<const EntityFlyer*>(vehicle)
                              : nullptr;
      bool driverSeat = true;
      for (Controllable* seat : vehicle->GetControllables()) {
        const bool isDriver = driverSeat;
        driverSeat = false;
        const Controllable* pilot = seat->GetPilot();
        const Character* who = pilot != nullptr ? pilot->GetCharacter() : nullptr;
        if (who == nullptr || !who->IsBot()) continue;
        if (hover && r.boardedHover < 0) r.boardedHover = r.turns;
        if (type == 5 && r.boardedTransport < 0) r.boardedTransport = r.turns;
        if (type == 5 && !isDriver && flyer != nullptr &&
            flyer->GetFlightState() == EntityFlyer::kFlying) {
          flying.emplace_back(vehicle, who);
          if (r.carried < 0) r.carried = r.turns;
        }
        if (type != 4 || !isDriver) continue;
        if (r.boardedFighter < 0) r.boardedFighter = r.turns;
        const auto* ctrl = dynamic_cast<const UnitController*>(seat->GetController());
        if (ctrl != nullptr && ctrl->IsInCombat() && r.flyerFought < 0) r.flyerFought = r.turns;
        const Weapon* gun = seat->GetCurWpn();
        if (gun != nullptr && gun->GetState() >= Weapon::kFire1 &&
            gun->GetState() <= Weapon::kFire3 && r.flyerFired < 0) {
          r.flyerFired = r.turns;
          // His target: one he sees, or one he fires at where he last saw it.
          const GameObject* aimed = ctrl != nullptr && ctrl->GetAgent() != nullptr
                                        ? ctrl->GetAgent()->GetAttackHelper().GetTarget()
                                        : nullptr;
          r.flyerFiredAtEnemy = aimed != nullptr && aimed->GetTeam() != 0 &&
                                aimed->GetTeam() != who->GetTeamIndex();
        }
      }
    }
    for (const auto& [transport, passengers] : aboard) {
      for (const Character* who : passengers) {
        if (r.dropped >= 0 || who->GetVehicle() != nullptr || who->GetUnit() == nullptr) continue;
        r.dropped = r.turns;
        r.droppedFromPost = DistanceToNearestPost(who->GetUnit()->GetMatrix().GetTranslation());
      }
    }
    for (auto& [transport, passengers] : aboard) {
      bool seen = false;
      for (const auto& [vehicle, who] : flying) seen = seen || vehicle == transport;
      if (seen) passengers.clear();
    }
    for (const auto& [vehicle, who] : flying) {
      auto at = std::find_if(aboard.begin(), aboard.end(),
                             [&](const auto& entry) { return entry.first == vehicle; });
      if (at == aboard.end()) at = aboard.insert(aboard.end(), {vehicle, {}});
      at->second.push_back(who);
    }
  }
  RecordProperty("boardedHover", r.boardedHover);
  RecordProperty("boardedTransport", r.boardedTransport);
  RecordProperty("boardedFighter", r.boardedFighter);
  RecordProperty("carried", r.carried);
  RecordProperty("dropped", r.dropped);
  RecordProperty("flyerFought", r.flyerFought);
  RecordProperty("flyerFired", r.flyerFired);
  RecordProperty("turns", r.turns);
  EXPECT_GE(r.boardedHover, 0);
  EXPECT_LT(r.boardedHover, 20 * 30);
  EXPECT_GE(r.boardedTransport, 0);
  EXPECT_LT(r.boardedTransport, 20 * 30);
  ASSERT_GE(r.carried, 0);
  EXPECT_GT(r.carried, r.boardedTransport);
  ASSERT_GE(r.dropped, 0);
  EXPECT_GT(r.dropped, r.carried);
  // Put down where the transport landed: at a post's landing hint, a few metres off the post.
  EXPECT_LT(r.droppedFromPost, 15.0f);
  // Whether a fighter's pilot meets an enemy in this match depends on the routes the bots take
  // over the ground (its strafing run at the second side's bunker has a test of its own): a
  // fighter's pilot fights only once aboard, and fires only once aboard at an enemy he targets,
  // seen now or where he last saw him, in a fight or on his way (the fighter's flight has a
  // test of its own).
  if (r.flyerFought >= 0) {
    EXPECT_GT(r.flyerFought, r.boardedFighter);
  }
  if (r.flyerFired >= 0) {
    EXPECT_GT(r.flyerFired, r.boardedFighter);
    EXPECT_TRUE(r.flyerFiredAtEnemy) << "fired at turn " << r.flyerFired;
  }
}

// The demo's fighter in a bot's hands. A first-side bot near it is told to board it (as a
// squad board order would); its AI pilot takes off, flies from post to post, fires at the
// enemies it sees on the way, lands at a post's landing hint and gets out. A flyer that is not a
// transport lands once, loaded, and only at a post its side cannot spawn at: the second side
// keeps its lookout throughout, whoever the match lets take it, and the landing hints are held
// from every flyer until this one has fired, so that where the match has put the enemies
// decides nothing of the order checked. Both sides are kept out of their end game, in which
// every bot leaves its vehicle, the pilot of a flying one too.
TEST_F(AppDemoGround, ABotFliesTheFighterFiresAtEnemiesOnItsWayAndLandsAtAPost) {
  WithoutTheFrameBoundHooks();
  ASSERT_NO_FATAL_FAILURE(EnterDemoAsANewProcess());
  SpawnManager* manager = SpawnManager::Instance();
  ASSERT_NE(manager, nullptr);
  manager->GetTeamPtr(1)->AddReinforcements(100);
  manager->GetTeamPtr(2)->AddReinforcements(100);
  GameObject* fighter = SpawnedVehicle(1, 4);
  ASSERT_NE(fighter, nullptr);
  auto* flyer = static_cast<EntityFlyer*>(fighter);
  const VekHandle<GameObject> alive(fighter);
  const CommandPost* lookout = CommandPostManager::sInstance->FindPost("dru_post");
  ASSERT_NE(lookout, nullptr);
  auto step = [] {
    ControllerManager::Update(0.05f);
    Turn();
  };
  // The first wave is out, and a bot near the fighter is out of a fight.
  for (int turn = 0; turn < 20 * 20 || (NearestBotOutOfAFight(fighter) == nullptr && turn < 20 * 90);
       ++turn) {
    HoldSeatFromBothSides(fighter);
    step();
  }
  ReserveManager::Reset();
  // The second side's bunker is kept down: a flyer that sees it flies strafing runs at it for as
  // long as it stands in sight (those runs have a test of their own), it comes back 10 s after
  // it falls, and this test is about the enemies met on the way and the landing after.
  EntityBuildingArmed* bunker = OnHostTurnList<EntityBuildingArmed>();
  ASSERT_NE(bunker, nullptr);
  auto keepBunkerDown = [bunker] {
    if (bunker->GetBuildingState() == EntityBuilding::kAlive) bunker->InstantDeath(DamageOwner{}, false);
  };
  Character* pilot = OrderNearestBotAboard(fighter);
  ASSERT_NE(pilot, nullptr);
  const LandingHints hints(static_cast<const UnitController*>(pilot->GetUnit()->GetController()));
  ASSERT_EQ(hints.count, 3);

  int boarded = -1, airborne = -1, fired = -1, landed = -1, out = -1;
  bool landedAtAnEnemyPost = false;
  // Three minutes: how long it takes to meet an enemy to fire at depends on the match (with
  // the fallen putting their weapons down, the fighter meets its first one after some 90 s).
  // The fighter is kept whole: whether the enemies it meets shoot it down is the match's, not
  // the pilot's.
  for (int t = 0; t < 20 * 180 && alive.Get() != nullptr && out < 0; ++t) {
    fighter->SetCurHealth(fighter->GetMaxHealth(), false, nullptr);
    HoldSeatFor(fighter, pilot);
    KeepPostForSide(lookout, 2);
    keepBunkerDown();
    if (fired < 0) hints.Hold(lookout->GetCarrier());
    step();
    if (alive.Get() == nullptr) break;  // gone in this turn: the checks below say so
    const Controllable* seat = fighter->GetControllable();
    const bool flown = seat->GetPilot() != nullptr && pilot->GetVehicle() == seat;
    if (flown && boarded < 0) boarded = t;
    if (flown && airborne < 0 && flyer->GetFlightState() == EntityFlyer::kFlying) airborne = t;
    const auto* ai = dynamic_cast<const UnitController*>(seat->GetController());
    const Weapon* gun = seat->GetCurWpn();
    const GameObject* target = ai != nullptr && ai->GetAgent() != nullptr
                                   ? ai->GetAgent()->GetAttackHelper().GetVisibleTarget()
                                   : nullptr;
    if (flown && airborne >= 0 && fired < 0 && gun != nullptr && target != nullptr &&
        target->GetTeam() == 2 && gun->GetState() >= Weapon::kFire1 &&
        gun->GetState() <= Weapon::kFire3) {
      fired = t;
    }
    if (flown && fired >= 0 && landed < 0 && flyer->GetFlightState() == EntityFlyer::kLanded) {
      landed = t;
      const VekVector3 at = fighter->GetMatrix().GetTranslation();
      const CommandPostManager& posts = *CommandPostManager::sInstance;
      for (int i = 0; i < posts.GetCount(); ++i) {
        const CommandPost* post = posts.FindPostFromIndex(i);
        if (post != nullptr && !post->CanTeamSpawnHere(1) &&
            LengthXZ(AIUtil::GetCommandPostPos(post) - at) < 15.0f) {
          landedAtAnEnemyPost = true;
        }
      }
    }
    if (landed >= 0 && seat->GetPilot() == nullptr) out = t;
  }
  RecordProperty("boarded", boarded);
  RecordProperty("airborne", airborne);
  RecordProperty("fired", fired);
  RecordProperty("landed", landed);
  RecordProperty("out", out);
  ASSERT_GE(boarded, 0);
  EXPECT_LT(boarded, 20 * 10);
  ASSERT_GT(airborne, boarded);
  ASSERT_GT(fired, airborne);  // at a second-side enemy it sees
  ASSERT_GT(landed, fired);
  ASSERT_GE(out, landed);
  // At a landing hint a few metres off a post the first side cannot spawn at.
  EXPECT_TRUE(landedAtAnEnemyPost);
  EXPECT_EQ(pilot->GetVehicle(), nullptr);
  ASSERT_NE(pilot->GetUnit(), nullptr);
}

// The demo's fighter in a bot's hands. Flyers attack walkers and buildings: its AI pilot takes
// off, sees the second side's bunker, and flies strafing runs at it, diving in from high up,
// firing while the bunker lies ahead and pulling out past it. The landing hints are held for
// another flyer, so the fighter stays in the air. The bunker is kept standing and the second
// side's, and the fighter whole, whatever the match's soldiers do to them.
TEST_F(AppDemoGround, TheFightersAIPilotStrafesASecondSideBunker) {
  WithoutTheFrameBoundHooks();
  ASSERT_NO_FATAL_FAILURE(EnterDemoAsANewProcess());
  SpawnManager* manager = SpawnManager::Instance();
  ASSERT_NE(manager, nullptr);
  manager->GetTeamPtr(1)->AddReinforcements(100);
  manager->GetTeamPtr(2)->AddReinforcements(100);
  GameObject* fighter = SpawnedVehicle(1, 4);
  // What holds the landing hints, alive (a dead object's pointer may be freed): the second
  // side's transport, the one its spawn brings next once it is shot down, and the bunker while
  // the spawn has none.
  VekHandle<GameObject> other(SpawnedVehicle(2, 5));
  ASSERT_TRUE(fighter && other.Get());
  auto* flyer = static_cast<EntityFlyer*>(fighter);
  EntityBuildingArmed* bunker = OnHostTurnList<EntityBuildingArmed>();
  ASSERT_NE(bunker, nullptr);
  ASSERT_EQ(bunker->GetTeam(), 2);
  VekHandle<GameObject> building(bunker);
  auto holder = [&other, &building]() -> const GameObject* {
    if (AIUtil::GetAlivePtr(other, false) == nullptr) other = VekHandle<GameObject>(SpawnedVehicle(2, 5));
    if (const GameObject* transport = AIUtil::GetAlivePtr(other, false)) return transport;
    return AIUtil::GetAlivePtr(building, false);
  };
  const VekVector3 target = bunker->GetMatrix().GetTranslation();
  const VekHandle<GameObject> alive(fighter);
  // The first wave is out, and a bot near the fighter is out of a fight.
  for (int turn = 0; turn < 20 * 20 || (NearestBotOutOfAFight(fighter) == nullptr && turn < 20 * 90);
       ++turn) {
    HoldSeatFromBothSides(fighter);
    KeepBunkerForSecondSide(bunker);
    ControllerManager::Update(0.05f);
    Turn();
  }
  ReserveManager::Reset();
  Character* pilot = OrderNearestBotAboard(fighter);
  ASSERT_NE(pilot, nullptr);
  const auto* foot = static_cast<const UnitController*>(pilot->GetUnit()->GetController());
  const LandingHints lands(foot);
  ASSERT_EQ(lands.count, 3);

  int strafing = -1, fired = -1, low = -1, pulledOut = -1;
  // Two and a half minutes: when the first run brings the bunker ahead of the guns depends on
  // the match (some 90 s in).
  for (int t = 0; t < 20 * 150 && pulledOut < 0; ++t) {
    if (const GameObject* h = holder()) lands.Hold(h);
    HoldSeatFor(fighter, pilot);
    KeepBunkerForSecondSide(bunker);
    fighter->SetCurHealth(fighter->GetMaxHealth(), false, nullptr);
    ControllerManager::Update(0.05f);
    Turn();
    ASSERT_NE(alive.Get(), nullptr) << t;
    const Controllable* seat = fighter->GetControllable();
    const auto* ai = dynamic_cast<const UnitController*>(seat->GetController());
    if (ai == nullptr || ai->GetAgentKind() != UnitController::AgentKind::kCombat) continue;
    const auto* agent = static_cast<const UnitCombatAgent*>(ai->GetAgent());
    if (agent->GetAttackPatterns().GetCurrentState() != AttackPatterns::StateFlyStrafe) continue;
    if (strafing < 0) strafing = t;
    const VekVector3 at = fighter->GetMatrix().GetTranslation();
    const Weapon* gun = seat->GetCurWpn();
    if (fired < 0 && agent->GetAttackHelper().GetTarget() == bunker && gun != nullptr &&
        gun->GetState() >= Weapon::kFire1 && gun->GetState() <= Weapon::kFire3 &&
        DotProduct(fighter->GetMatrix().GetZAxis(), target - at) > 0.5f) {
      fired = t;
    }
    if (fired >= 0 && low < 0 && at.y - target.y < 40.0f) low = t;
    if (low >= 0 && at.y - target.y > 60.0f) pulledOut = t;
  }
  RecordProperty("strafing", strafing);
  RecordProperty("fired", fired);
  RecordProperty("low", low);
  RecordProperty("pulledOut", pulledOut);
  ASSERT_GE(strafing, 0);
  EXPECT_EQ(flyer->GetFlightState(), EntityFlyer::kFlying);
  ASSERT_GE(fired, strafing);
  ASSERT_GE(low, fired);  // the dive at the bunker
  ASSERT_GT(pulledOut, low);  // and the climb away for the next run
  EXPECT_EQ(pilot->GetVehicle(), fighter->GetControllable());
}

// The local player's own keys and mouse, posted into the platform's event queue as a real
// keyboard and mouse would: the program's frame polls the devices, binds them to his move and
// hands it to the network game, whose record his player controller reads. Held W walks his
// soldier forward, mouse motion turns his aim, P asks for a screenshot and R reloads his rifle.
TEST_F(AppDemoGround, TheLocalPlayersKeysAndMouseDriveHisSoldier) {
  ASSERT_TRUE(PlatformEvents::Init());
  const PlatformEventsOpen eventsOpen;
  ASSERT_NO_FATAL_FAILURE(EnterDemoAsANewProcess());
  GameHooks::isInvincible = [] { return true; };
  VehicleManager::Reset();
  // This run has devices, as a run with a window would (the headless start gives the silent
  // substitutes); the state start-up wired slot 0 to them already.
  VuvInputManager::sNoRender = false;
  VuvInputManager::Init();
  SKInputManager::Create(1);

  CommandPost* home = CommandPostManager::sInstance->FindPost("tam_post");
  ASSERT_NE(home, nullptr);
  Character* me = SpawnManager::Instance()->FindPlayer(0);
  ASSERT_NE(me, nullptr);
  me->SelectSpawn(1, 0, home);
  me->SetReady(true);
  // One program frame of 50 ms: the event pump, then the state machine's frame.
  auto frame = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      clock.Advance(50000);
      ASSERT_TRUE(bxProcessEvents());
      GameState::Update();
    }
  };
  for (int i = 0; i < 20 * 60 && me->GetUnit() == nullptr; ++i) frame(1);
  Controllable* soldier = me->GetUnit();
  ASSERT_NE(soldier, nullptr);
  GameObject* body = soldier->GetGameObject();
  body->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, {-10.0f, 0.0f, -3.0f}));
  // His controller hands the kind of unit he drives to his slot every update: a soldier is on
  // foot, whatever mode the slot had.
  SKInputManager::GetPlayerJoystick(0)->mInputMode = kInputModeVehicle;
  frame(10);
  EXPECT_EQ(SKInputManager::GetPlayerJoystick(0)->mInputMode, kInputModeFoot);

  // W held for a second: the move's forward slot, and the soldier walks.
  const VekVector3 start = body->GetMatrix().GetTranslation();
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyW, true));
  frame(20);
  EXPECT_EQ(SKInputManager::GetPlayerInputs(0)->axes[1], 1.0f);
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyW, false));
  frame(5);
  EXPECT_EQ(NetGame::GetJoystick(0)->axes[1], 0.0f);
  EXPECT_GT(LengthXZ(body->GetMatrix().GetTranslation() - start), 1.0f);

  // The mouse moved right: the aim turns, and the move is a mouse move.
  const VekVector3 aim = soldier->aimDirection;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(PlatformEvents::PostMouseMotion(40, 0));
    frame(1);
  }
  EXPECT_TRUE(NetGame::IsMouseMode(0));
  EXPECT_TRUE(GameHooks::MouseMode(0));
  frame(2);
  EXPECT_LT(DotProduct(aim, soldier->aimDirection), 0.99f);

  // P: the screenshot action, once per press.
  const int shots = Screenshot::GetRequestCount();
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyP, true));
  frame(1);
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyP, false));
  frame(3);
  EXPECT_EQ(Screenshot::GetRequestCount(), shots + 1);

  // R: his rifle, a round short, reloads from its reserve (an empty clip is not needed).
  Weapon* rifle = soldier->GetWeaponPtr(soldier->GetWeaponIndex(0));
  ASSERT_NE(rifle, nullptr);
  rifle->SetClipFill(1.0f - 1.0f / float(rifle->GetClass()->roundsPerClip));
  const float reserve = rifle->GetReserveClips();
  frame(3);
  EXPECT_EQ(rifle->GetState(), Weapon::kIdle);
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyR, true));
  frame(2);
  EXPECT_EQ(rifle->GetState(), Weapon::kReload);
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyR, false));
  for (int i = 0; i < 100 && rifle->GetState() == Weapon::kReload; ++i) frame(1);
  EXPECT_EQ(rifle->GetState(), Weapon::kIdle);
  EXPECT_EQ(rifle->GetClipFill(), 1.0f);
  EXPECT_NEAR(rifle->GetReserveClips(), reserve - 1.0f / float(rifle->GetClass()->roundsPerClip),
              1e-4f);
}

// The local player's pad, through the program's rumble hooks and frames: his rifle's recoil and
// a grenade bursting 3 m from him set his slot's envelopes (headless, without a pad, they are
// set and wait), and standing in the rumble region round the middle post, his chase camera
// shakes and his pad rumbles on the frame the region's countdown runs out. The mission's six
// camera shots are stored, and the chase camera stood at the shot the views start at after loading
// (the floor's, for these tests).
TEST_F(AppDemoGround, TheLocalPlayersPadFollowsHisRifleAGrenadeAndTheRumbleRegion) {
  gCommandLine.g_fFixedRate = 20.0f;
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  CameraManager& cameras = CameraManager::Instance();
  EXPECT_EQ(cameras.GetShotCount(), 6);
  EXPECT_EQ(cameras.GetChaseCameraMatrix(0).GetTranslation(), (VekVector3{-4.0f, 12.0f, 22.0f}));
  ASSERT_EQ(RumbleRegionManager::GetRegionCount(), 1);
  GameHooks::isInvincible = [] { return true; };
  VehicleManager::Reset();
  SpawnManager* manager = SpawnManager::Instance();
  ASSERT_NE(manager, nullptr);
  Character* me = manager->FindPlayer(0);
  ASSERT_NE(me, nullptr);
  me->SelectSpawn(1, 0, CommandPostManager::sInstance->FindPost("tam_post"));
  me->SetReady(true);
  ProcessedInputs& move = *NetGame::GetJoystick(0);
  move = ProcessedInputs{};
  auto step = [&] {
    ControllerManager::Update(0.05f);
    Turn();
  };
  for (int i = 0; i < 20 * 60 && me->GetUnit() == nullptr; ++i) step();
  ASSERT_NE(me->GetUnit(), nullptr);
  GameObject* body = me->GetUnit()->GetGameObject();
  body->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, {-10.0f, 0.0f, -3.0f}));
  const Rumble& pad = SKInputManager::GetRumble(0);

  // The rifle's recoil: its class's eight values, decaying.
  bool recoil = false;
  move.SetPressed(ProcessedInputs::kPrimaryFire, true);
  for (int i = 0; i < 20 && !recoil; ++i) {
    step();
    recoil = pad.GetState() == Rumble::kRunning && pad.GetLightDecay() == 1.5f;
  }
  move.SetPressed(ProcessedInputs::kPrimaryFire, false);
  ASSERT_TRUE(recoil);
  EXPECT_FLOAT_EQ(pad.GetLight(), 0.3f);
  EXPECT_FLOAT_EQ(pad.GetHeavy(), 0.5f * Rumble::kHeavyScale);
  EXPECT_FLOAT_EQ(pad.GetLightDuration(), 0.2f);
  EXPECT_FLOAT_EQ(pad.GetHeavyDuration(), 0.25f);
  EXPECT_FLOAT_EQ(pad.GetHeavyDecay(), 2.0f);
  step();

  // A grenade 3 m away, seen by his camera (a frame of the program sets it behind him): the
  // blast's shake over its radius fades on his pad.
  GameState::Update();
  ASSERT_EQ(cameras.GetFollowed(0), me->GetUnit()->GetTrackable());
  const ExplosionClass* blast = ExplosionClass::Find(VekHash("demo_grenade_blast").Get());
  ASSERT_NE(blast, nullptr);
  const VekVector3 at = VekVector3(body->GetMatrix().GetTranslation()) + VekVector3{3.0f, 0.0f, 0.0f};
  const float f = body->CalcRadiusEffect(
      Length(VekVector3(body->GetMatrix().GetTranslation()) - at), blast->shakeRadiusInner,
      blast->shakeRadius);
  ASSERT_GT(f, 0.0f);
  blast->CreateExplosion(at, DamageOwner(), false);
  EXPECT_FLOAT_EQ(pad.GetLight(), blast->shakeStrength * f);
  EXPECT_FLOAT_EQ(pad.GetLightDuration(), blast->shakeLength * f);
  EXPECT_FLOAT_EQ(pad.GetLightDecay(), blast->shakeStrength / blast->shakeLength);
  EXPECT_FLOAT_EQ(pad.GetHeavy(), blast->shakeStrength * f * Rumble::kHeavyScale);

  // In the region round the middle post: the program's frames count it down and fire it once
  // its countdown runs out (4 to 8 s).
  body->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, {1.0f, 0.0f, -3.0f}));
  bool fired = false;
  int frames = 0;
  for (; frames < 20 * 12 && !fired; ++frames) {
    cameras.ClearShake();
    GameState::Update();
    fired = RumbleRegionManager::GetCountdown(0) <= 0.0f &&
            cameras.GetChaseCamera(0).GetShakeCount() > 0;
  }
  ASSERT_TRUE(fired);
  RecordProperty("regionFrames", frames);
  EXPECT_GE(pad.GetLight(), 0.4f);
  EXPECT_LE(pad.GetLight(), 0.8f);
  EXPECT_GE(pad.GetLightDuration(), 0.5f);
  EXPECT_LE(pad.GetLightDuration(), 1.0f);
  EXPECT_GE(pad.GetHeavy(), 0.6f);  // the envelope's strengths as the class gives them
  EXPECT_LE(pad.GetHeavy(), 1.0f);
}

// The AI camera through the console: "ai.camup" switches it on and steps view 0's camera to the
// next character of the sides with a unit, "ai.camdown" steps back, and "ai.cam -1" returns
// the view to the local player's own unit and switches it off.
TEST_F(AppDemoGround, TheAICameraStepsThroughTheSidesAndReturnsToThePlayer) {
  gCommandLine.g_fFixedRate = 20.0f;
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  GameHooks::isInvincible = [] { return true; };
  // The bots of both sides spawn first, then the player.
  const auto units = [](int side) {
    const Team* team = TeamManager::GetTeam(side);
    int count = 0;
    for (int i = 0; team != nullptr && i < team->GetCharacterCount(); ++i) {
      count += team->GetCharacter(i)->GetUnit() != nullptr ? 1 : 0;
    }
    return count;
  };
  for (int i = 0; i < 20 * 60 && (units(1) < 2 || units(2) < 2); ++i) {
    ControllerManager::Update(0.05f);
    Turn();
  }
  ASSERT_GE(units(1) + units(2), 4);
  Character* me = SpawnManager::Instance()->FindPlayer(0);
  ASSERT_NE(me, nullptr);
  me->SelectSpawn(1, 0, CommandPostManager::sInstance->FindPost("tam_post"));
  me->SetReady(true);
  for (int i = 0; i < 20 * 60 && me->GetUnit() == nullptr; ++i) {
    ControllerManager::Update(0.05f);
    Turn();
  }
  CameraManager& cameras = CameraManager::Instance();
  GameState::Update();
  ASSERT_NE(me->GetUnit(), nullptr);
  Trackable* mine = me->GetUnit()->GetTrackable();
  ASSERT_EQ(cameras.GetFollowed(0), mine);

  AIUtil::gAIDebugOutput = true;  // the AI debug filter shows every kind
  const auto shown = [] {
    const Team* team = TeamManager::GetTeam(AIUtil::gAICamTeam);
    const Character* c = team ? team->GetCharacter(AIUtil::gAICamIndex) : nullptr;
    if (c == nullptr) return static_cast<Trackable*>(nullptr);
    if (c->GetVehicle() != nullptr) return c->GetVehicle()->GetTrackable();
    return c->GetUnit() ? c->GetUnit()->GetTrackable() : nullptr;
  };
  VuvCommandConsole::Process(nullptr, "ai.camup 1");
  GameState::Update();
  EXPECT_EQ(AIUtil::gAICamMode, 1);
  EXPECT_FALSE(AIUtil::gAICamUp);
  Trackable* first = cameras.GetFollowed(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, shown());
  const int firstIndex = AIUtil::gAICamIndex, firstTeam = AIUtil::gAICamTeam;
  VuvCommandConsole::Process(nullptr, "ai.camup 1");
  GameState::Update();
  EXPECT_NE(cameras.GetFollowed(0), first);
  EXPECT_EQ(cameras.GetFollowed(0), shown());
  VuvCommandConsole::Process(nullptr, "ai.camdown 1");
  GameState::Update();
  EXPECT_EQ(AIUtil::gAICamIndex, firstIndex);
  EXPECT_EQ(AIUtil::gAICamTeam, firstTeam);
  EXPECT_EQ(cameras.GetFollowed(0), first);
  VuvCommandConsole::Process(nullptr, "ai.cam -1");
  GameState::Update();
  EXPECT_EQ(AIUtil::gAICamMode, 0);
  EXPECT_EQ(cameras.GetFollowed(0), mine);
  AIUtil::gAIDebugOutput = false;
  AIUtil::gAICamTeam = 1;
  AIUtil::gAICamIndex = 0;
}

// The match HUD of the spawned player, run by the program's own frames: the radar follows and
// turns with his soldier and shows the demo's three posts in their sides' colours, the team
// strip shows both sides' reinforcements as the rules hold them every frame, and standing in
// the neutral middle post's region fills the capture flag as the post's capture goes on.
TEST_F(AppDemoGround, TheMapTeamAndCaptureDisplaysFollowTheMatch) {
  gCommandLine.g_fFixedRate = 20.0f;
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  GameHooks::isInvincible = [] { return true; };  // the bots' fire spares him
  int posts = 0;
  for (const MapDisplay::PostSlot& slot : MapDisplay::sPost) posts += slot.post != nullptr ? 1 : 0;
  EXPECT_EQ(posts, 3);  // every post registered its icon
  Character* me = SpawnManager::Instance()->FindPlayer(0);
  ASSERT_NE(me, nullptr);
  me->SelectSpawn(1, 0, CommandPostManager::sInstance->FindPost("tam_post"));
  me->SetReady(true);
  for (int frame = 0; frame < 20 * 60 && me->GetUnit() == nullptr; ++frame) GameState::Update();
  ASSERT_NE(me->GetUnit(), nullptr);
  GameState::Update();
  // Standing in his own side's post's region, the approach-post tip comes up.
  ToolTipsDisplay* tips = ToolTipsDisplay::Instance();
  ASSERT_NE(tips, nullptr);
  ASSERT_TRUE(ToolTipsDisplay::IsToolTipAlive(12));
  for (int frame = 0; frame < 40 && tips->GetCurrentTip() != 12 && me->GetUnit() != nullptr; ++frame) {
    me->GetUnit()->GetGameObject()->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, {3.0f, 0.0f, -10.0f}));
    GameState::Update();
  }
  EXPECT_EQ(tips->GetCurrentTip(), 12);
  ASSERT_NE(me->GetUnit(), nullptr);
  MapDisplay* map = MapDisplay::Instance(0);
  TeamDisplay* strip = TeamDisplay::Instance(0);
  CaptureDisplay* flag = CaptureDisplay::Instance(0);
  ASSERT_TRUE(map && strip && flag);
  // The world names its terrain: the map looks for the terrain's picture.
  EXPECT_EQ(map->GetTerrainTexture(), VekHash("demo_plain_map").Get());
  const Team& mine = *me->GetTeam();
  const auto number = [](int n) {
    const std::string narrow = std::to_string(n);
    return std::u16string(narrow.begin(), narrow.end());
  };
  const auto check = [&](int frame) {
    SCOPED_TRACE(frame);
    const GameObject* body = me->GetUnit()->GetGameObject();
    const VekVector3 at = body->GetMatrix().GetTranslation();
    ASSERT_TRUE(map->GetGroup().mVisible);
    EXPECT_FLOAT_EQ(map->GetCentreX(MapDisplay::kRadar), at.x);
    EXPECT_FLOAT_EQ(map->GetCentreZ(MapDisplay::kRadar), at.z);
    // The radar turns so that the soldier's facing points up.
    const VekVector3 z = body->GetMatrix().GetZAxis();
    const float heading = std::atan2(z.x, -z.z);
    EXPECT_NEAR(map->GetGroup().mMatrix.GetXAxis().x, std::cos(heading), 1e-4f);
    EXPECT_NEAR(map->GetGroup().mMatrix.GetXAxis().y, -std::sin(heading), 1e-4f);
    for (int i = 0; i < MapDisplay::kMaxPosts; ++i) {
      const CommandPost* post = MapDisplay::sPost[i].post;
      if (post == nullptr || post->GetLastTally().capturingTeam != 0) continue;  // blinking
      const VuvColor side = mine.GetColor(post->GetTeam());
      EXPECT_EQ(map->mPostIcons[i].mColor.r, side.r) << i;
      EXPECT_EQ(map->mPostIcons[i].mColor.g, side.g) << i;
    }
    for (int record = 0; record < 2; ++record) {
      int count = 0, start = 0;
      float timer = 0.0f;
      SpawnManager::Instance()->GetTeamPtr(record + 1)->GetReinforcements(&count, &start, &timer);
      EXPECT_EQ(strip->mTeams[record].count.GetText(), number(count)) << record;
    }
  };
  const auto reinforcements = [](int side) {
    int count = 0, start = 0;
    float timer = 0.0f;
    SpawnManager::Instance()->GetTeamPtr(side)->GetReinforcements(&count, &start, &timer);
    return count;
  };
  const int startCounts[2] = {reinforcements(1), reinforcements(2)};
  for (int frame = 0; frame < 40 && me->GetUnit() != nullptr; ++frame) {
    GameState::Update();
    check(frame);
  }

  // Into the neutral middle post's region: the flag fills from the bottom as the capture runs.
  const CommandPost* middle = CommandPostManager::sInstance->FindPost("middle_post");
  ASSERT_NE(middle, nullptr);
  ASSERT_EQ(middle->GetTeam(), 0);
  GameObject* body = me->GetUnit()->GetGameObject();
  VekVector3 inside = AIUtil::GetCommandPostPos(middle) + VekVector3{3.0f, 0.0f, 2.0f};
  inside.y = VuvTerrain::GetInterpolatedHeight(inside.x, inside.z);
  float first = -1.0f, lowest = 1.0f;
  // Meanwhile the post's icon on the radar blinks towards his side's colour.
  int middleSlot = -1;
  for (int i = 0; i < MapDisplay::kMaxPosts; ++i) middleSlot = MapDisplay::sPost[i].post == middle ? i : middleSlot;
  ASSERT_GE(middleSlot, 0);
  const VuvColor neutral = mine.GetColor(0);
  int plain = 0, blinked = 0;
  for (int frame = 0; frame < 20 * 8 && me->GetUnit() != nullptr && middle->GetTeam() == 0; ++frame) {
    VekMatrix m = body->GetMatrix();
    m.SetTranslation(inside);
    body->SetMatrix(m);
    // The display runs before the post in a turn: it shows what the post's last turn left.
    const float before = middle->GetCaptureRatio();
    const int capturing = middle->GetLastTally().capturingTeam;
    GameState::Update();
    if (capturing == 1) {
      const VuvColor& icon = map->mPostIcons[middleSlot].mColor;
      const bool isNeutral = icon.r == neutral.r && icon.g == neutral.g && icon.b == neutral.b;
      (isNeutral ? plain : blinked) += 1;
    }
    if (!flag->GetGroup().mVisible) continue;
    if (capturing == 1) {
      EXPECT_NEAR(flag->GetTopFraction(), 1.0f - before, 1e-5f) << frame;
    }
    if (first < 0.0f) first = flag->GetTopFraction();
    lowest = std::min(lowest, flag->GetTopFraction());
  }
  ASSERT_GE(first, 0.0f);  // the flag was shown
  EXPECT_LT(lowest, first - 0.05f);  // and filled in the player's side's colour
  EXPECT_GT(plain, 0);
  EXPECT_GT(blinked, 0);

  // The captured post scores his post points: the statistics column shows them, flashing.
  ASSERT_EQ(middle->GetTeam(), 1);
  GameState::Update();
  const PlayerStats* stats = me->GetPlayerStats();
  ASSERT_NE(stats, nullptr);
  ASSERT_GT(stats->GetCommandPostPoints(-1), 0);
  StatIconDisplay* icons = StatIconDisplay::Instance(0);
  ASSERT_NE(icons, nullptr);
  EXPECT_TRUE(icons->GetGroup().mVisible);
  EXPECT_EQ(icons->mCounts[2].GetText(), number(stats->GetCommandPostPoints(-1)));
  EXPECT_EQ(icons->mCounts[2].mColor, VuvColor::YELLOW);
  // He falls, and so does a bot of the other side: both sides' reinforcements fall, and the
  // strip shows what is left.
  GameHooks::isInvincible = nullptr;
  me->GetUnit()->GetGameObject()->InstantDeath(DamageOwner{}, false);
  Team* other = SpawnManager::Instance()->GetTeamPtr(2);
  for (int i = 0; i < other->GetCharacterCount(); ++i) {
    Character* c = other->GetCharacter(i);
    if (!c->IsBot() || c->GetUnit() == nullptr) continue;
    c->GetUnit()->GetGameObject()->InstantDeath(DamageOwner{}, false);
    break;
  }
  for (int frame = 0; frame < 40 && (reinforcements(1) == startCounts[0] || reinforcements(2) == startCounts[1]);
       ++frame) {
    GameState::Update();
  }
  GameState::Update();
  for (int record = 0; record < 2; ++record) {
    EXPECT_LT(reinforcements(record + 1), startCounts[record]) << record;
    EXPECT_EQ(strip->mTeams[record].count.GetText(), number(reinforcements(record + 1))) << record;
  }
}




// A gunner leaving the demo's bunker's turret stands beside the building on the ground: the
// exit search's rays leave from the middle of the building's bounding sphere, not from its
// origin on the ground, where they would all start in the ground and every side would read
// as blocked (he would stand in the building's middle). The first side is behind it, the
// sphere's radius and a standing body's clearance from its axis.
TEST_F(AppDemoGround, TheBunkersGunnerLeavesBesideIt) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  EntityBuildingArmed* bunker = OnHostTurnList<EntityBuildingArmed>();
  ASSERT_NE(bunker, nullptr);
  EntitySoldier* dru = SoldierAt(HostSoldiers(), -15.0f, 7.5f);  // of the bunker's side
  ASSERT_NE(dru, nullptr);
  Character gunner;
  gunner.SetPlayerIndex(-1);
  dru->SetCharacter(&gunner);
  ASSERT_TRUE(dru->EnterVehicle(bunker));
  EXPECT_EQ(gunner.GetVehicle(), bunker->GetTurret(0));
  Turn(0.05f);
  ASSERT_TRUE(dru->ExitVehicle(false, true));
  const VekVector3 middle = bunker->GetPosition();
  const VekVector3 at = dru->GetPosition();
  const float radius = bunker->GetGridEntry().GetCollisionRadius();
  EXPECT_NEAR(at.x, middle.x, 1e-3f);
  EXPECT_NEAR(at.z, middle.z - (radius + 1.2f * 0.57f), 1e-3f);
  EXPECT_NEAR(at.y, middle.y, 0.2f);
  dru->SetCharacter(nullptr);
}

// The demo's landed flyer stands 2 m up (its landed height) and its hover floats 1.5 m up: a
// placed soldier standing on the ground beside either, as near as its collision lets him
// (1.3 m from its middle), facing it, reaches it with the use control (the board search
// measures from the middle of his bounding sphere, not from his feet), and boards it.
TEST_F(AppDemoGround, ASoldierBesideTheFlyerOrTheHoverReachesIt) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  const std::vector<EntitySoldier*> soldiers = HostSoldiers();
  const struct {
    GameObject* vehicle;
    EntitySoldier* soldier;
  } cases[] = {{OnHostTurnList<EntityFlyer>(), SoldierAt(soldiers, -10.0f, 0.0f)},
               {OnHostTurnList<EntityHover>(), SoldierAt(soldiers, -10.0f, 4.0f)}};
  for (const auto& c : cases) {
    ASSERT_TRUE(c.vehicle && c.soldier);
    SCOPED_TRACE(c.vehicle->GetDerivedRttiName());
    const VekVector3 middle = c.vehicle->GetMatrix().GetTranslation();
    ASSERT_GT(middle.y, 1.4f);  // its box more than 1.07 m above a standing soldier's feet
    Character character;
    character.SetPlayerIndex(-1);
    c.soldier->SetCharacter(&character);
    c.soldier->ReleaseController();
    // On the ground 1.3 m off its middle along -x, facing +x.
    VekMatrix m;
    m.GetXAxis() = VekVector3{0.0f, 0.0f, -1.0f};
    m.GetYAxis() = VekVector3{0.0f, 1.0f, 0.0f};
    m.GetZAxis() = VekVector3{1.0f, 0.0f, 0.0f};
    m.SetTranslation(VekVector3{middle.x - 1.3f, 0.0f, middle.z});
    c.soldier->SetMatrix(m);
    Turn(0.05f);
    bool isVehicle = false;
    EXPECT_EQ(c.soldier->TryBoard(true, &isVehicle), c.vehicle);
    EXPECT_TRUE(isVehicle);
    EXPECT_EQ(c.soldier->TryBoard(false, nullptr), c.vehicle);
    EXPECT_EQ(c.vehicle->GetControllable()->GetPilot(), c.soldier);
    if (character.GetVehicle() != nullptr) c.soldier->ExitVehicle(false, true);
    c.soldier->SetCharacter(nullptr);
  }
}
