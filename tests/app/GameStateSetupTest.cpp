#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "LevelFixture.h"
#include "app/DownloadableContent.h"
#include "app/GameState.h"
#include "app/GameStateSetup.h"
#include "app/PlayerProfile.h"
#include "app/Skarnel.h"
#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionMesh.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "tools/collision/CollisionPrimWriter.h"
#include "core/GameMemory.h"
#include "core/MemoryPool.h"
#include "core/StateReset.h"
#include "core/Thread.h"
#include "core/VekHandled.h"
#include "core/VekHash.h"
#include "core/VekJournal.h"
#include "core/VekMemChunk.h"
#include "core/VekPerformanceTimer.h"
#include "core/VekRandom.h"
#include "entity/EntitySoldierClass.h"
#include "entity/ChunkClusterManager.h"
#include "net/game/NetGame.h"
#include "rules/PlayerPrefs.h"
#include "entity/EntityClass.h"
#include "entity/GameModel.h"
#include "weapon/ExplosionClass.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/WeaponCannon.h"
#include "weapon/WeaponClass.h"
#include "tools/level/LevelWriter.h"
#include "port/d3d/BXGLExtensions.h"
#include "render/VuvAutoSettings.h"
#include "render/VuvRegionFactory.h"
#include "render/VuvRenderer.h"
#include "script/LuaHelper.h"
#include "script/LuaScriptFactory.h"
#include "tests/script/ScriptChunkFixture.h"
#include "rules/VehicleSpawn.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using Names = std::vector<std::string>;
using LevelRead = GameStateSetup::LevelRead;

Names gSteps;
void RecordStep(const char* name) { gSteps.push_back(name); }

// Level files as the fake loader sees them: the result of each read, and the script chunk a
// file carries (read into the script factory when the file is read).
std::map<std::string, LevelRead> gLevelResults;
std::map<std::string, std::string> gLevelScripts;  // file -> script source for the mission
Names gLevelsRead;

LevelRead FakeReader(const char* name, const uint32_t*, uint32_t) {
  gLevelsRead.push_back(name);
  auto found = gLevelResults.find(name);
  const LevelRead result = found == gLevelResults.end() ? LevelRead::kRead : found->second;
  auto script = gLevelScripts.find(name);
  if (result != LevelRead::kNotOpened && script != gLevelScripts.end()) {
    script_test::ReadScript(script_test::ScriptChunk(Skarnel::GetNextMission(), script->second),
                            true);
  }
  return result;
}

MemoryPool gSetupTestPool("setup test pool");

// A state reset of the test's own: counts the runs of the registry.
int gSetupTestResets = 0;
const StateReset gSetupTestReset("setup test counter", [] { ++gSetupTestResets; });

class AppGameStateSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    GameState::OneTimeInit();  // the golden orders below are those of a later entry
    LuaHelper::UseEngineMemory();
    // No player profile and no add-on mission: their steps do not run.
    PlayerProfile::SetCurProfile(-1);
    DownloadableContent::Reset();
    gSteps.clear();
    gLevelResults.clear();
    gLevelScripts.clear();
    gLevelsRead.clear();
    GameStateSetup::SetObserver(RecordStep);
    GameStateSetup::SetLevelReader(FakeReader);
    Skarnel::SetNextMission("abc1");
  }
  void TearDown() override {
    GameStateSetup::SetObserver(nullptr);
    GameStateSetup::SetLevelReader(nullptr);
    GameStateSetup::SetWallClock(nullptr);
    if (LuaHelper::IsScriptOpen()) LuaHelper::CloseScript();
    Skarnel::SetNextMission(nullptr);
    VekJournal::Reset();
    // Other tests run their scripts on the ordinary allocator.
    LuaHelper::SetMemoryBacking(nullptr);
    GameMemory::SetLuaPoolBuilder(nullptr);
  }

  // A whole state: set-up, then (as the mission's start does) the script closed, tear-down.
  void EnterAndLeave(bool mission) {
    GameState::PreStateInit(mission);
    if (LuaHelper::IsScriptOpen()) LuaHelper::CloseScript();
    GameState::PostStateCleanup(mission);
  }

  LogCapture mLog;  // subsystems that are not built yet say so
};

// The steps from the heap rebuild to the texture set-up: where the shell and the mission
// kinds differ in what they read.
Names LevelSteps(const Names& steps) {
  auto from = std::find(steps.begin(), steps.end(), "GameMemory::BuildHeaps");
  auto to = std::find(steps.begin(), steps.end(), "VuvTexture::Init");
  if (from == steps.end() || to == steps.end() || from > to) return {};
  return Names(from + 2, to);  // after BuildHeaps and the add-on mission step
}

// What a level file holds that outlives nothing: a collision mesh and a collision primitive
// of the model "crate", read as the level loader reads them.
void ReadCollisionOfTheLevel() {
  ChunkWriter mesh;
  const VekVector3 low(-1.0f, 0.0f, -1.0f);
  const VekVector3 high(1.0f, 2.0f, 1.0f);
  WriteCollisionMesh(mesh, BuildCollisionMesh(BoxMeshSource("crate", low, high)));
  std::vector<uint8_t> meshBytes = mesh.Data();
  VekMemChunk meshChunk(meshBytes.data(), meshBytes.size());
  ASSERT_TRUE(CollisionMesh::Read(meshChunk));

  ChunkWriter prim;
  CollisionPrimSource source;
  source.model = "crate";
  source.count = 1;
  source.bodies.push_back({"p_sphere", "", nullptr, 0, 0.5f, 0.0f, 0.0f});
  WriteCollisionPrim(prim, source);
  std::vector<uint8_t> primBytes = prim.Data();
  VekMemChunk primChunk(primBytes.data(), primBytes.size());
  ASSERT_TRUE(CollisionBodyPrimitive::Read(primChunk));
}

const uint32_t kCrateHash = VekHash("crate").Get();
const uint32_t kCratePrimKey = VekHash("crate0").Get();

// The shell reads the levels every state needs and no mission file, and makes no collision
// world.
TEST_F(AppGameStateSetup, ShellReadsItsLevelsAndMakesNoCollisionWorld) {
  GameState::PreStateInit(false);
  EXPECT_EQ(gLevelsRead, (Names{"core.lvl", "common/eng/common.lvl"}));
  EXPECT_EQ(CollisionManager::GetInstance(), nullptr);
  EXPECT_EQ(ChunkClusterManager::GetInstance(), nullptr);
  EXPECT_GT(EntityClass::GetCount(), 0);
  GameState::PostStateCleanup(false);
  EXPECT_EQ(EntityClass::GetCount(), 0);
}

// A mission's set-up reads its levels, runs the script's pre-initialisation and makes the
// collision world; its tear-down leaves nothing of what the state read or made: collision
// meshes and primitives, root classes, pools, the collision world. A second mission finds
// none of the first one's objects.
TEST_F(AppGameStateSetup, MissionTearDownLeavesNothingForTheNext) {
  gLevelScripts["MISSION.lvl"] = "function ScriptPreInit() preInitRan = 1 end";
  const int entities = [] {
    GameState::PreStateInit(true);
    return EntityClass::GetCount();
  }();
  EXPECT_EQ(gLevelsRead, (Names{"MISSION.lvl", "core.lvl", "common/eng/common.lvl"}));
  ASSERT_TRUE(GameStateSetup::MissionScriptOpened());
  lua_State* L = LuaHelper::GetLuaState();
  lua_getglobal(L, "preInitRan");
  EXPECT_EQ(lua_tonumber(L, -1), 1.0);
  lua_pop(L, 1);
  ASSERT_NE(CollisionManager::GetInstance(), nullptr);
  EXPECT_GT(entities, 0);
  EXPECT_GT(WeaponClass::GetCount(), 0);
  EXPECT_GT(OrdnanceClass::GetCount(), 0);
  ReadCollisionOfTheLevel();
  ASSERT_NE(CollisionMesh::Find(kCrateHash), nullptr);
  ASSERT_NE(CollisionBodyPrimitive::Find(kCratePrimKey), nullptr);
  ASSERT_TRUE(gSetupTestPool.SetBlockSize(32));
  ASSERT_TRUE(gSetupTestPool.SetCount(4));
  ASSERT_NE(gSetupTestPool.Allocate(32), nullptr);
  ASSERT_NE(ChunkClusterManager::GetInstance(), nullptr);
  EXPECT_TRUE(ChunkClusterManager::GetInstance()->IsThreadActive());
  // The debris it makes goes to the network game (which sends it only in a network session).
  EXPECT_EQ(ChunkClusterManager::sNetHooks.createCluster, &NetGame::CreateEvent_CreateChunkCluster);
  EXPECT_EQ(ChunkClusterManager::sNetHooks.correctCluster, &NetGame::CreateEvent_CorrectChunkCluster);
  // A game model the mission's levels filed.
  ChunkWriter gmod;
  gmod.Begin("gmod");
  gmod.Begin("NAME");
  gmod.String("crate");
  gmod.End();
  gmod.End();
  VekMemChunk gmodChunk(gmod.Data().data(), gmod.Data().size());
  GameModel::Read(gmodChunk);
  EXPECT_EQ(GameModel::_HashTable.Count(), 1u);
  // A seated pose's collision, as the mission's start fills it from the level's bodies.
  CollisionModel& pose = EntitySoldierClass::GetPoseCollisionData(0).model;
  ASSERT_TRUE(pose.AddBody(new CollisionBodyPrimitive(*CollisionBodyPrimitive::Find(kCratePrimKey))));

  LuaHelper::CloseScript();  // as the mission's start does
  mLog.Clear();
  GameState::PostStateCleanup(true);
  EXPECT_EQ(pose.GetBody(0), nullptr);
  EXPECT_FALSE(mLog.Contains("mPoseCollisionData"));  // a real step, not a notice
  EXPECT_EQ(CollisionManager::GetInstance(), nullptr);
  EXPECT_EQ(CollisionMesh::Count(), 0u);
  EXPECT_EQ(CollisionBodyPrimitive::_HashTable.Count(), 0u);
  EXPECT_EQ(EntityClass::GetCount(), 0);
  EXPECT_EQ(WeaponClass::GetCount(), 0);
  EXPECT_EQ(OrdnanceClass::GetCount(), 0);
  EXPECT_EQ(ExplosionClass::GetCount(), 0);
  EXPECT_FALSE(gSetupTestPool.IsBuilt());
  EXPECT_EQ(gSetupTestPool.GetCount(), 0u);
  EXPECT_EQ(gVuvMovie, nullptr);
  EXPECT_EQ(ChunkClusterManager::GetInstance(), nullptr);
  EXPECT_EQ(GameModel::_HashTable.Count(), 0u);

  // The next mission of the same models reads its own.
  GameState::PreStateInit(true);
  EXPECT_EQ(CollisionMesh::Find(kCrateHash), nullptr);
  EXPECT_EQ(CollisionBodyPrimitive::Find(kCratePrimKey), nullptr);
  EXPECT_EQ(EntityClass::GetCount(), entities);
  if (LuaHelper::IsScriptOpen()) LuaHelper::CloseScript();
  GameState::PostStateCleanup(true);
}

// Where the mission's script is found decides which files are read and whether the script's
// set-up runs.
TEST_F(AppGameStateSetup, MissionScriptIsLookedForInTheMissionsOwnLevelNext) {
  struct Case {
    const char* what;
    const char* scriptIn;  // null: nowhere
    Names levels;
    Names steps;
  };
  const Case cases[] = {
      {"in MISSION.lvl",
       "MISSION.lvl",
       {"MISSION.lvl"},
       {"LoadUtil::ReadDataFile MISSION.lvl", "LuaHelper::OpenScript", "LuaHelper::GetLevelMemory",
        "Lua_Callbacks::InitMission", "LuaHelper::CallProc ScriptPreInit"}},
      {"in its own level",
       "MISSION/abc1.lvl",
       {"MISSION.lvl", "MISSION/abc1.lvl"},
       {"LoadUtil::ReadDataFile MISSION.lvl", "LuaHelper::OpenScript",
        "LoadUtil::ReadDataFile MISSION/%s.lvl", "LuaHelper::OpenScript",
        "LuaHelper::GetLevelMemory", "Lua_Callbacks::InitMission",
        "LuaHelper::CallProc ScriptPreInit"}},
      {"nowhere",
       nullptr,
       {"MISSION.lvl", "MISSION/abc1.lvl"},
       {"LoadUtil::ReadDataFile MISSION.lvl", "LuaHelper::OpenScript",
        "LoadUtil::ReadDataFile MISSION/%s.lvl", "LuaHelper::OpenScript",
        "LuaHelper::GetLevelMemory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gSteps.clear();
    gLevelsRead.clear();
    gLevelScripts.clear();
    if (c.scriptIn) gLevelScripts[c.scriptIn] = "x = 1";
    GameState::PreStateInit(true);
    EXPECT_EQ(LevelSteps(gSteps), c.steps);
    Names missionLevels;
    for (const std::string& n : gLevelsRead) {
      if (n.rfind("MISSION", 0) == 0) missionLevels.push_back(n);
    }
    EXPECT_EQ(missionLevels, c.levels);
    EXPECT_EQ(GameStateSetup::MissionScriptOpened(), c.scriptIn != nullptr);
    if (LuaHelper::IsScriptOpen()) LuaHelper::CloseScript();
    GameState::PostStateCleanup(true);
  }
}

TEST_F(AppGameStateSetup, OneTimeInitRunsOnceAndSetsTheAdvanceTicks) {
  GameState::sbDidOneTimeInit = false;
  GameState::_maxAdvanceTicks = 0;
  GameState::_normalAdvanceTicks = 0;
  VekPerformanceTimer::_fToSeconds = 0.0f;
  GameState::OneTimeInit();
  EXPECT_EQ(GameState::_maxAdvanceTicks, 500000u);
  EXPECT_EQ(GameState::_normalAdvanceTicks, 62500u);
  EXPECT_EQ(VekPerformanceTimer::_fToSeconds, 1e-6f);  // the clock counts microseconds
  EXPECT_EQ(std::count(gSteps.begin(), gSteps.end(), "tick rate"), 1);

  gSteps.clear();
  GameState::OneTimeInit();
  GameState::PreStateInit(false);
  EXPECT_EQ(std::count(gSteps.begin(), gSteps.end(), "tick rate"), 0);
  GameState::PostStateCleanup(false);
}

// Before anyone logs in, the one-time set-up starts both profiles as new ones with profile 0
// current, and each local player's record holds the profile of its index: the first state
// already applies the profile's pre-load display options.
TEST_F(AppGameStateSetup, OneTimeInitStartsFromNewProfilesForBothPlayers) {
  GameState::sbDidOneTimeInit = false;
  PlayerProfile::mProfiles[1].inUse = 1;
  PlayerProfile::mProfiles[1].game.firstPerson = 0;
  for (int i = 0; i < PlayerPrefs::kRecordCount; ++i) PlayerPrefs::SetProfile(i, nullptr);
  GameState::OneTimeInit();
  EXPECT_EQ(PlayerProfile::GetCurProfileIndex(), 0);
  EXPECT_EQ(PlayerProfile::mProfiles[1].inUse, 0);
  EXPECT_EQ(PlayerProfile::mProfiles[1].game.firstPerson, 1);
  for (int i = 0; i < PlayerPrefs::kRecordCount; ++i) {
    SCOPED_TRACE(i);
    const PlayerPrefs::OnePrefs* record = PlayerPrefs::GetRecord(i);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->playerId, i);
    EXPECT_TRUE(record->hasProfile);
  }
  gSteps.clear();
  GameState::PreStateInit(false);
  EXPECT_EQ(std::count(gSteps.begin(), gSteps.end(), "PlayerProfile::tPCOpt::ApplyPreLoadSettings"), 1);
  GameState::PostStateCleanup(false);
  PlayerProfile::SetCurProfile(-1);
}

// A current profile whose slot is not yet in use takes the render options that the renderer's
// set-up detected for this device, here one that rasterises on the processor (no shadow map,
// no screen copies); a profile in use keeps the player's own.
TEST_F(AppGameStateSetup, AProfileNotInUseTakesTheDetectedRenderOptions) {
  const struct Case {
    uint8_t inUse;
    bool takesDetected;
  } cases[] = {{0, true}, {1, false}};
  // The set-up hands the profile's options to the renderer; later tests read levels with the
  // renderer's own options as they were.
  const RenderOptionsT before = VuvRenderer::pcGetRenderOptions();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "in use " << int(c.inUse));
    PlayerProfile::tProfile& profile = PlayerProfile::mProfiles[0];
    profile = PlayerProfile::tProfile{};
    profile.inUse = c.inUse;
    RenderOptionsT own{};
    for (uint32_t& v : own.values) v = 7;
    for (uint8_t& f : own.flags) f = 9;
    for (float& l : own.levels) l = 0.25f;
    profile.pc.renderOptions = own;
    PlayerProfile::SetCurProfile(0);  // a made-up record: its check sum does not matter here
    BXGLExtensions::InitFromStrings("4.5", "GL_ARB_fragment_program", "Mesa", "llvmpipe");
    // What a windowed renderer's set-up detects; this one draws nothing and detects nothing.
    VuvAutoSettings::DoAutoDetection();
    GameState::PreStateInit(false);
    const RenderOptionsT expected = c.takesDetected ? VuvAutoSettings::GetRenderOptions() : own;
    const RenderOptionsT& got = profile.pc.renderOptions;
    EXPECT_TRUE(std::equal(std::begin(got.values), std::end(got.values), std::begin(expected.values)));
    EXPECT_TRUE(std::equal(std::begin(got.flags), std::end(got.flags), std::begin(expected.flags)));
    EXPECT_TRUE(std::equal(std::begin(got.levels), std::end(got.levels), std::begin(expected.levels)));
    if (c.takesDetected) {
      EXPECT_EQ(got.values[5], 1u);  // drop shadows only
      EXPECT_EQ(got.flags[1], 0);    // no motion blur
    }
    GameState::PostStateCleanup(false);
    BXGLExtensions::Reset();
    PlayerProfile::SetCurProfile(-1);
    profile = PlayerProfile::tProfile{};
  }
  VuvRenderer::pcSetRenderOptions(before);
}

// With rendering off the renderer's set-up runs no quality detection: the detected options,
// resolution and processor clock stay as they were.
TEST_F(AppGameStateSetup, ARendererThatDrawsNothingDetectsNothing) {
  const RenderOptionsT saved = VuvAutoSettings::_RenderSettings;
  const int savedSpeed = VuvAutoSettings::_ProcessorSpeed;
  RenderOptionsT marked{};
  for (uint32_t& v : marked.values) v = 77;
  VuvAutoSettings::_RenderSettings = marked;
  VuvAutoSettings::_ProcessorSpeed = -3;
  BXGLExtensions::InitFromStrings("4.5", "GL_ARB_fragment_program", "Mesa", "llvmpipe");
  GameState::PreStateInit(false);
  EXPECT_EQ(VuvAutoSettings::GetProcessorSpeed(), -3);
  EXPECT_EQ(VuvAutoSettings::GetRenderOptions().values[5], 77u);
  GameState::PostStateCleanup(false);
  BXGLExtensions::Reset();
  VuvAutoSettings::_RenderSettings = saved;
  VuvAutoSettings::_ProcessorSpeed = savedSpeed;
}

TEST_F(AppGameStateSetup, RootClassesComeOncePerEntry) {
  struct Registry {
    const char* kind;
    int (*count)();
    int expected;
  };
  const Registry registries[] = {
      {"explosion", ExplosionClass::GetCount, 1},
      {"ordnance", OrdnanceClass::GetCount, 14},
      {"weapon", WeaponClass::GetCount, 17},
      {"entity", EntityClass::GetCount, 39},
  };
  for (bool mission : {false, true}) {
    SCOPED_TRACE(mission ? "mission" : "shell");
    for (int entry = 0; entry < 2; ++entry) {
      GameState::PreStateInit(mission);
      for (const Registry& r : registries) EXPECT_EQ(r.count(), r.expected) << r.kind;
      if (LuaHelper::IsScriptOpen()) LuaHelper::CloseScript();
      GameState::PostStateCleanup(mission);
      for (const Registry& r : registries) EXPECT_EQ(r.count(), 0) << r.kind;
    }
  }
}

// The roots take the registry indices 0, 1, 2 ... in the order of construction, entity roots
// 0 to 38; level classes come after them.
TEST_F(AppGameStateSetup, RootClassesTakeTheFirstIndices) {
  GameState::PreStateInit(false);
  struct Case {
    const char* base;
    int index;
  };
  const Case cases[] = {{"prop", 0}, {"soldier", 10}, {"SoundAmbienceStatic", 18},
                        {"vehiclepad", 26}, {"effectprop", 38}};
  for (const Case& c : cases) {
    const EntityClass* root = EntityClass::Find(VekHash(c.base).Get());
    ASSERT_NE(root, nullptr) << c.base;
    EXPECT_EQ(root->GetIndex(), c.index) << c.base;
    EXPECT_EQ(root->GetBase(), nullptr) << c.base;
  }
  EXPECT_EQ(EntityClass::FindByIndex(39), nullptr);
  EXPECT_EQ(WeaponClass::Find(VekHash("weapon").Get())->GetIndex(), 0);
  EXPECT_EQ(OrdnanceClass::Find(VekHash("beam").Get())->GetIndex(), 0);
  EXPECT_EQ(ExplosionClass::Find(VekHash("explosion").Get())->GetIndex(), 0);
  GameState::PostStateCleanup(false);
}

TEST_F(AppGameStateSetup, BasesOfOneClassAreDistinctEntries) {
  GameState::PreStateInit(false);
  // Each registry's class name of a base; null when the base is not registered.
  using NameOf = const char* (*)(const char* base);
  const NameOf entity = [](const char* base) -> const char* {
    const EntityClass* c = EntityClass::Find(VekHash(base).Get());
    return c ? c->GetDerivedRttiName() : nullptr;
  };
  const NameOf weapon = [](const char* base) -> const char* {
    const WeaponClass* c = WeaponClass::Find(VekHash(base).Get());
    return c ? c->GetDerivedRttiName() : nullptr;
  };
  const NameOf ordnance = [](const char* base) -> const char* {
    const OrdnanceClass* c = OrdnanceClass::Find(VekHash(base).Get());
    return c ? c->GetDerivedRttiName() : nullptr;
  };
  struct Pair {
    NameOf nameOf;
    const char* a;
    const char* b;
    const char* className;
  };
  const Pair pairs[] = {
      {ordnance, "laser", "bolt", "OrdnanceLaserClass"},
      {entity, "prop", "building", "EntityPropClass"},
      {entity, "hover", "treaded", "EntityHoverClass"},
      {weapon, "weapon", "cannon", "WeaponCannonClass"},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.a);
    ASSERT_NE(p.nameOf(p.a), nullptr);
    ASSERT_NE(p.nameOf(p.b), nullptr);
    EXPECT_STREQ(p.nameOf(p.a), p.className);
    EXPECT_STREQ(p.nameOf(p.b), p.className);
  }
  EXPECT_NE(EntityClass::Find(VekHash("prop").Get()), EntityClass::Find(VekHash("building").Get()));
  // "grenade" and "laser" are both an ordnance base and a weapon base.
  EXPECT_STREQ(weapon("grenade"), "WeaponGrenadeClass");
  EXPECT_STREQ(ordnance("grenade"), "OrdnanceGrenadeClass");
  // Only the pad is a pad.
  const auto* spawn = static_cast<VehicleSpawnClass*>(EntityClass::Find(VekHash("vehiclespawn").Get()));
  const auto* pad = static_cast<VehicleSpawnClass*>(EntityClass::Find(VekHash("vehiclepad").Get()));
  ASSERT_TRUE(spawn->IsRtti(VehicleSpawnClass::rttiHashVehicleSpawnClass));
  ASSERT_TRUE(pad->IsRtti(VehicleSpawnClass::rttiHashVehicleSpawnClass));
  EXPECT_FALSE(spawn->IsPad());
  EXPECT_TRUE(pad->IsPad());
  GameState::PostStateCleanup(false);
}

// The region factories are linked in their order at each set-up (the rain shadows' with the
// effect managers, last) and unlinked at the end; level regions find theirs by the beginning of
// the type text.
TEST_F(AppGameStateSetup, RegionFactoriesAreLinkedForTheStateOnly) {
  for (int entry = 0; entry < 2; ++entry) {
    GameState::PreStateInit(true);
    Names linked;
    for (VuvRegionFactory* f = VuvRegionFactory::sList; f; f = VuvRegionFactory::Next(f)) {
      linked.push_back(f->GetName());
    }
    EXPECT_EQ(linked, (Names{"soundstatic", "soundstream", "soundspace", "soundtrigger", "foleyfx",
                             "danger", "rumble", "shadow", "reflection", "rainshadow"}));
    ASSERT_NE(VuvRegionFactory::Find("dangerzone"), nullptr);
    EXPECT_STREQ(VuvRegionFactory::Find("dangerzone")->GetName(), "danger");
    ASSERT_NE(VuvRegionFactory::Find("shadow1"), nullptr);
    EXPECT_STREQ(VuvRegionFactory::Find("shadow1")->GetName(), "shadow");
    ASSERT_NE(VuvRegionFactory::Find("rainshadow_porch"), nullptr);
    EXPECT_STREQ(VuvRegionFactory::Find("rainshadow_porch")->GetName(), "rainshadow");
    if (LuaHelper::IsScriptOpen()) LuaHelper::CloseScript();
    GameState::PostStateCleanup(true);
    EXPECT_EQ(VuvRegionFactory::sList, nullptr);
    EXPECT_EQ(VuvRegionFactory::Find("dangerzone"), nullptr);
  }
}

// A base whose object the heap cannot hold is left out with a warning; the rest are made.
TEST_F(AppGameStateSetup, BaseThatFindsNoRoomIsSkipped) {
  GameState::PreStateInit(false);
  WeaponClass::UnlinkAll();
  // A heap with room for a few entries only, current while the weapon bases are made.
  constexpr size_t kTinyBytes = 3 * sizeof(WeaponCannonClass) + 128;
  void* block = VuvAllocFromHeap(GameMemory::RunTimeHeap(), kTinyBytes);
  ASSERT_NE(block, nullptr);
  const uint32_t tiny = VuvCreateHeap(block, static_cast<char*>(block) + kTinyBytes, 16, "tiny");
  ASSERT_NE(tiny, kVuvNoHeap);
  mLog.Clear();
  {
    VuvHeapScope scope(tiny);
    GameState::CreateBaseWeaponClasses();
  }
  VuvDestroyHeap(tiny);
  const int made = WeaponClass::GetCount();
  EXPECT_GT(made, 0);
  EXPECT_LT(made, 17);
  EXPECT_TRUE(mLog.Contains("no memory for the root class"));
  // The ones made are the first of the table, in its order.
  ASSERT_NE(WeaponClass::GetFirst(), nullptr);
  EXPECT_EQ(WeaponClass::GetFirst()->GetTypeId(), VekHash("weapon").Get());
  GameState::PostStateCleanup(false);
}

// A second entry into the same state starts from what the first found: the same heaps with
// the same room, pools without the first entry's sizes or blocks.
// Each entry starts from fresh heaps, pools and state resets (counters, parities, generators):
// the set-up runs the reset registry after the one-time set-up, the tear-down at its end.
TEST_F(AppGameStateSetup, SecondEntryKeepsNothingOfTheFirst) {
  const auto nextId = [] {
    const uint32_t next = VekHandled::SetNextHandleId(1);
    VekHandled::SetNextHandleId(next);
    return next;
  };
  for (bool mission : {false, true}) {
    SCOPED_TRACE(mission ? "mission" : "shell");
    VuvHeapInfo runtime[2], lua[2];
    for (int entry = 0; entry < 2; ++entry) {
      const int resets = gSetupTestResets;
      VekHandled::SetNextHandleId(123457);
      GameState::PreStateInit(mission);
      EXPECT_EQ(gSetupTestResets, resets + 1);
      EXPECT_GE(nextId(), VekHandled::kFirstStateId);
      EXPECT_LT(nextId(), 123457u);
      ASSERT_TRUE(VuvGetHeapInfo(GameMemory::RunTimeHeap(), &runtime[entry]));
      ASSERT_TRUE(VuvGetHeapInfo(GameMemory::LuaHeap(), &lua[entry]));
      EXPECT_FALSE(gSetupTestPool.IsBuilt());
      EXPECT_EQ(gSetupTestPool.GetCount(), 0u);
      EXPECT_NE(gVuvMovie, nullptr);
      // The state sizes the pool and uses it.
      ASSERT_TRUE(gSetupTestPool.SetBlockSize(32));
      ASSERT_TRUE(gSetupTestPool.SetCount(4));
      void* block = gSetupTestPool.Allocate(32);
      ASSERT_NE(block, nullptr);
      EXPECT_TRUE(gSetupTestPool.IsBuilt());
      if (LuaHelper::IsScriptOpen()) LuaHelper::CloseScript();
      gThreadIsEven = false;  // an odd turn
      GameState::PostStateCleanup(mission);
      EXPECT_EQ(gSetupTestResets, resets + 2);
      EXPECT_EQ(nextId(), VekHandled::kFirstStateId);
      EXPECT_TRUE(gThreadIsEven);
      EXPECT_FALSE(gSetupTestPool.IsBuilt());
      EXPECT_EQ(gSetupTestPool.GetCount(), 0u);
      EXPECT_EQ(gSetupTestPool.GetInUse(), 0u);
      EXPECT_EQ(gVuvMovie, nullptr);
    }
    EXPECT_EQ(runtime[0].base, runtime[1].base);
    EXPECT_EQ(runtime[0].usedBlocks, runtime[1].usedBlocks);
    EXPECT_EQ(runtime[0].freeBytes, runtime[1].freeBytes);
    EXPECT_EQ(lua[0].usedBlocks, lua[1].usedBlocks);
    EXPECT_EQ(lua[0].freeBytes, lua[1].freeBytes);
  }
}

TEST_F(AppGameStateSetup, PlaybackTakesTheRecordedSeed) {
  GameStateSetup::SetWallClock([]() -> uint32_t { return 1234567u; });
  VekJournal::Reset();
  VekJournal::Begin(kJournalRecord, kJournalOff);
  ASSERT_TRUE(VekJournal::Get(kJournalFrame)->IsActive());
  GameState::PreStateInit(false);
  EXPECT_EQ(VekRandom::_Global.GetState(), 1234567u);
  EXPECT_NE(std::find(gSteps.begin(), gSteps.end(), "oldPerfCount"), gSteps.end());
  GameState::PostStateCleanup(false);
  VekJournal::End();

  // Played back on another second of the clock.
  GameStateSetup::SetWallClock([]() -> uint32_t { return 7654321u; });
  VekJournal::Reset();
  VekJournal::Begin(kJournalPlayback, kJournalOff);
  ASSERT_TRUE(VekJournal::Get(kJournalFrame)->IsActive());
  GameState::PreStateInit(false);
  EXPECT_EQ(VekRandom::_Global.GetState(), 1234567u);
  GameState::PostStateCleanup(false);
  VekJournal::End();

  // Without a journal the clock gives the seed.
  GameState::PreStateInit(false);
  EXPECT_EQ(VekRandom::_Global.GetState(), 7654321u);
  GameState::PostStateCleanup(false);
}

// Without a wall clock set, copies started in one second (a LAN test's, a series side by side)
// play different matches: the seed mixes the second with its microseconds and the process id.
TEST_F(AppGameStateSetup, CopiesStartedInOneSecondTakeDifferentSeeds) {
  struct Case {
    uint32_t seconds, microseconds, process;
  };
  const Case cases[] = {
      {1700000000u, 0, 4100},      {1700000000u, 1, 4100},      {1700000000u, 999999, 4100},
      {1700000000u, 0, 4101},      {1700000000u, 1, 4101},      {1700000000u, 250000, 4194303},
      {1700000001u, 0, 4100},      {1700000001u, 1, 4101},      {0u, 0, 1},
  };
  std::set<uint32_t> seeds;
  for (const Case& c : cases) seeds.insert(GameStateSetup::MixSeed(c.seconds, c.microseconds, c.process));
  EXPECT_EQ(seeds.size(), std::size(cases));
  EXPECT_EQ(GameStateSetup::MixSeed(1700000000u, 7, 4100), GameStateSetup::MixSeed(1700000000u, 7, 4100));
  // Two processes asking at once.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const uint32_t seed = GameStateSetup::ClockSeed();
    _exit(write(pipeEnds[1], &seed, sizeof seed) == sizeof seed ? 0 : 1);
  }
  const uint32_t own = GameStateSetup::ClockSeed();
  uint32_t other = own;
  EXPECT_EQ(read(pipeEnds[0], &other, sizeof other), ssize_t(sizeof other));
  int status = 0;
  waitpid(child, &status, 0);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  EXPECT_NE(own, other);
}

TEST_F(AppGameStateSetup, CommonLevelNameTakesThreeLettersOfTheLanguage) {
  struct Case {
    const char* language;
    const char* name;  // null: refused
  };
  const Case cases[] = {
      {"english", "common/eng/common.lvl"},
      {"eng", "common/eng/common.lvl"},
      {"fr", "common/fr/common.lvl"},  // a two-letter language gives a two-letter code
      {"", nullptr},
      {"../x", nullptr},
      {"e/g", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    char out[64] = "untouched";
    const bool made = GameStateSetup::CommonLevelName(c.language, out, sizeof out);
    EXPECT_EQ(made, c.name != nullptr);
    if (c.name) {
      EXPECT_STREQ(out, c.name);
    }
  }
  char tiny[8];
  EXPECT_FALSE(GameStateSetup::CommonLevelName("english", tiny, sizeof tiny));
}

// Through the level loader: the mission's sub-level of "MISSION.lvl" carries its script, the
// other mission's sub-level is not read.
TEST_F(AppGameStateSetup, MissionScriptComesFromItsSubLevelOfTheMissionFile) {
  level_test::DataFolder data({});  // the game's own chunk readers
  LevelWriter missions;
  missions.BeginSubLevels();
  missions.BeginSubLevel("abc1");
  missions.Script("abc1", "function ScriptPreInit() preInitRan = 'abc1' end");
  missions.EndSubLevel();
  missions.BeginSubLevel("xyz2");
  missions.Script("xyz2", "function ScriptPreInit() preInitRan = 'xyz2' end");
  missions.EndSubLevel();
  missions.EndSubLevels();
  data.Write("data/_lvl_pc/MISSION.lvl", missions);
  LevelWriter empty;  // the levels every state needs
  data.Write("data/_lvl_pc/core.lvl", empty);
  data.Write("data/_lvl_pc/common/eng/common.lvl", empty);

  GameStateSetup::SetLevelReader(nullptr);
  GameState::PreStateInit(true);
  ASSERT_TRUE(GameStateSetup::MissionScriptOpened());
  lua_State* L = LuaHelper::GetLuaState();
  lua_getglobal(L, "preInitRan");
  EXPECT_STREQ(lua_tostring(L, -1), "abc1");
  lua_pop(L, 1);
  // Only the named sub-level was read: the other mission's script is not held.
  EXPECT_EQ(LuaScriptFactory::Find(VekHash("xyz2").Get()), nullptr);
  LuaHelper::CloseScript();
  GameState::PostStateCleanup(true);
}

using AppGameStateSetupDeathTest = AppGameStateSetup;

TEST_F(AppGameStateSetupDeathTest, MissionWithoutMissionLevelEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempFolder empty;
  ASSERT_TRUE(empty.Valid());
  GameStateSetup::SetLevelReader(nullptr);  // the real reading: no "MISSION.lvl" here
  EXPECT_EXIT(
      {
        if (chdir(empty.Path().c_str()) != 0) std::_Exit(0);
        GameState::PreStateInit(true);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "Could not open mission.lvl");
}

TEST_F(AppGameStateSetupDeathTest, MissionInNeitherLevelFileEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  gLevelResults["MISSION.lvl"] = LevelRead::kSubLevelMissing;
  gLevelResults["MISSION/abc1.lvl"] = LevelRead::kNotOpened;
  EXPECT_EXIT(
      {
        GameState::PreStateInit(true);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "abc1.*neither in MISSION.lvl nor in MISSION/abc1.lvl");
}

}  // namespace
