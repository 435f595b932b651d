#include "script/callbacks/LuaCallbacks.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "net/transport/MissionPlayList.h"
#include "net/transport/NetSetup.h"
#include "platform/PlatformEvents.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "rules/VoiceOverManager.h"
#include "script/LuaHelper.h"
#include "script/LuaScript.h"
#include "support/LogCapture.h"
#include "ui/ScopeDisplay.h"
#include "weapon/WeaponClass.h"
#include "world/BirdParticleManager.h"
#include "world/LeafParticleManager.h"

namespace {

// What the services saw.
struct HookLog {
  std::vector<std::string> files;
  std::vector<std::vector<uint32_t>> subLevels;
  std::vector<uint32_t> requestedStates;
  uint32_t state = Lua_Callbacks::kShellHash;
  std::vector<std::string> nextMissions;
  int quitRequests = 0;
};
HookLog gHooks;

void RecordReadDataFile(const char* name, const uint32_t* subLevels, uint32_t count) {
  gHooks.files.push_back(name);
  gHooks.subLevels.emplace_back(subLevels, subLevels + count);
  if (count == 0) {
    EXPECT_EQ(subLevels, nullptr);
  }
}
uint32_t CurrentState() { return gHooks.state; }
void RequestState(uint32_t hash) { gHooks.requestedStates.push_back(hash); }
int TeamPreference(int) { return 2; }
std::vector<std::pair<int, int>> gReinforcements;
void RecordReinforcements(int team, int count) { gReinforcements.emplace_back(team, count); }

// The team set-up calls, one line each, in call order.
std::vector<std::string> gTeamCalls;
void RecordCall(const char* format, auto... values) {
  char line[128];
  std::snprintf(line, sizeof line, format, values...);
  gTeamCalls.emplace_back(line);
}
void RecordTeamName(int team, const char* name) { RecordCall("name %d %s", team, name); }
void RecordUnitCount(int team, int count) { RecordCall("units %d %d", team, count); }
void RecordUnitClass(int team, const char* name, int count) {
  RecordCall("class %d %s %d", team, name, count);
}
void RecordBleed(int team, int threshold, float rate) {
  RecordCall("bleed %d %d %.2f", team, threshold, double(rate));
}
void RecordSpawnDelay(float period, float step) {
  RecordCall("delay %.2f %.2f", double(period), double(step));
}
void RecordCameraPosition(float x, float y, float z) {
  RecordCall("camera at %.2f %.2f %.2f", double(x), double(y), double(z));
}
void RecordCameraRotation(float w, float x, float y, float z) {
  RecordCall("camera turned %.2f %.2f %.2f %.2f", double(w), double(x), double(y), double(z));
}
int gLegalAnswers = 0;
bool ShouldShowLegal() { return gLegalAnswers++ == 0; }
void RecordNextMission(const char* name) { gHooks.nextMissions.push_back(name); }

class ScriptLuaCallbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    gHooks = HookLog{};
    Lua_Callbacks::Services hooks;
    hooks.readDataFile = RecordReadDataFile;
    hooks.currentState = CurrentState;
    hooks.requestState = RequestState;
    hooks.teamPreference = TeamPreference;
    hooks.setReinforcementCount = RecordReinforcements;
    hooks.setTeamName = RecordTeamName;
    hooks.setUnitCount = RecordUnitCount;
    hooks.addUnitClass = RecordUnitClass;
    hooks.addBleedThreshold = RecordBleed;
    hooks.setSpawnDelay = RecordSpawnDelay;
    hooks.setCarrierClass = [](int team, const char* name) { RecordCall("carrier %d %s", team, name); };
    hooks.setHistorical = [] { RecordCall("historical"); };
    hooks.shouldShowLegal = ShouldShowLegal;
    hooks.setCameraPosition = RecordCameraPosition;
    hooks.setCameraRotation = RecordCameraRotation;
    hooks.addCameraShot = [](float w, float x, float y, float z, float px, float py, float pz) {
      RecordCall("shot %.2f %.2f %.2f %.2f at %.2f %.2f %.2f", double(w), double(x), double(y),
                 double(z), double(px), double(py), double(pz));
    };
    hooks.requestQuit = [] { ++gHooks.quitRequests; };
    gLegalAnswers = 0;
    gReinforcements.clear();
    gTeamCalls.clear();
    Lua_Callbacks::SetServices(hooks);
    MissionPlayList::SetNextMissionHook(RecordNextMission);
    MissionPlayList::ClearEntries();
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);
    Lua_Callbacks::SetServices({});
    MissionPlayList::SetNextMissionHook(nullptr);
    MissionPlayList::ClearEntries();
  }
  // Runs Lua source; true when it ran without error.
  bool Run(const std::string& text) { return LuaHelper::DoString(L, text.c_str()) == 0; }
  double Number(const char* global) {
    lua_getglobal(L, global);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
  }
  bool IsNil(const char* global) {
    lua_getglobal(L, global);
    const bool nil = lua_isnil(L, -1);
    lua_pop(L, 1);
    return nil;
  }

  lua_State* L = nullptr;
};

TEST_F(ScriptLuaCallbacks, TablesHoldEveryNameOnce) {
  struct Case {
    std::span<const Lua_Callbacks::Row> table;
    size_t rows;
  };
  std::set<std::string> names;
  for (const Case& c : {Case{Lua_Callbacks::GeneralTable(), 195}, Case{Lua_Callbacks::MissionTable(), 55},
                        Case{Lua_Callbacks::InterfaceTable(), 123},
                        Case{Lua_Callbacks::SoundTable(), 47}, Case{Lua_Callbacks::NetTable(), 123}}) {
    EXPECT_EQ(c.table.size(), c.rows);
    for (const Lua_Callbacks::Row& row : c.table) {
      EXPECT_NE(row.function, nullptr) << row.name;
      names.insert(row.name);
    }
  }
  EXPECT_EQ(names.size(), 543u);
  EXPECT_EQ(Lua_Callbacks::MissionTable()[0].function, &Lua_Callbacks::ReadDataFile);
}

TEST_F(ScriptLuaCallbacks, MissionTableAloneBeforeTheFullRegistration) {
  LogCapture log;
  Lua_Callbacks::InitMission(L);
  // Pre-initialisation: only the mission names exist.
  EXPECT_TRUE(Run("assert(type(ReadDataFile) == 'function')"));
  EXPECT_FALSE(Run("ScriptCB_EnterMission()"));
  EXPECT_TRUE(log.Contains("ScriptCB_EnterMission"));

  Lua_Callbacks::Init(L);
  Lua_Callbacks::Init(L);  // twice is harmless
  for (auto table : {Lua_Callbacks::GeneralTable(), Lua_Callbacks::MissionTable(),
                     Lua_Callbacks::InterfaceTable(), Lua_Callbacks::SoundTable(),
                     Lua_Callbacks::NetTable()}) {
    for (const Lua_Callbacks::Row& row : table) {
      lua_getglobal(L, row.name);
      EXPECT_EQ(lua_tocfunction(L, -1), row.function) << row.name;
      lua_pop(L, 1);
    }
  }
  EXPECT_TRUE(Run("ScriptCB_EnterMission()"));
}

// A script function written by the conventions: a required number read as an integer, an
// optional flag, and both handed back (the flag as 1 or nil).
int EchoInteger(lua_State* L) {
  const int32_t value = Lua_Callbacks::ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const bool flag = LuaHelper::GetBool(L, 2);
  lua_pushnumber(L, value);
  LuaHelper::PushBool(L, flag);
  return 2;
}

TEST_F(ScriptLuaCallbacks, RegisteredFunctionFollowsTheCallingConventions) {
  LuaHelper::Register(L, "Echo", EchoInteger);
  EXPECT_TRUE(Run("a, b = Echo(3.9)"));
  EXPECT_EQ(Number("a"), 3);
  EXPECT_EQ(Number("b"), 1);  // a missing flag reads as true
  EXPECT_TRUE(Run("a, b = Echo(-3.9, nil)"));
  EXPECT_EQ(Number("a"), -3);
  EXPECT_TRUE(IsNil("b"));  // false goes out as nil
  EXPECT_TRUE(Run("a, b = Echo('12', 0)"));
  EXPECT_EQ(Number("a"), 12);
  EXPECT_EQ(Number("b"), 1);  // 0 is not nil: true
  EXPECT_TRUE(Run("ok, message = pcall(Echo, 'twelve'); a = 7 + (ok and 1 or 0)"));
  EXPECT_EQ(Number("a"), 7);
  EXPECT_TRUE(Run("assert(string.find(message, 'bad argument sent to Lua API function'))"));
}

TEST_F(ScriptLuaCallbacks, IntegersTruncateAndSaturate) {
  struct Case {
    double in;
    int32_t out;
  };
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  for (const Case& c : {Case{3.9, 3}, Case{-3.9, -3}, Case{0.0, 0}, Case{2147483647.5, kMax},
                        Case{1e12, kMax}, Case{-1e12, kMin}, Case{std::nan(""), kMin},
                        Case{-std::numeric_limits<double>::infinity(), kMin}}) {
    EXPECT_EQ(Lua_Callbacks::ToInteger(c.in), c.out) << c.in;
  }
}

TEST_F(ScriptLuaCallbacks, PeriodicCollectionRunsEvery64thCall) {
  // Bring the counter to a multiple of 64: the next call collects.
  while (Lua_Callbacks::GetGcCallCount() % Lua_Callbacks::kGcInterval != 0) {
    Lua_Callbacks::DoPeriodicLuaGC(L, false);
  }
  auto garbageCollected = [&](bool force) {
    EXPECT_TRUE(Run("local t = {} for i = 1, 300 do t[i] = {i} end"));
    const int before = lua_gc(L, LUA_GCCOUNT, 0);
    Lua_Callbacks::DoPeriodicLuaGC(L, force);
    return lua_gc(L, LUA_GCCOUNT, 0) < before;
  };
  EXPECT_TRUE(garbageCollected(false));
  EXPECT_FALSE(garbageCollected(false));
  EXPECT_TRUE(garbageCollected(true));
  for (int i = 3; i < Lua_Callbacks::kGcInterval; ++i) Lua_Callbacks::DoPeriodicLuaGC(L, false);
  EXPECT_TRUE(garbageCollected(false));
}

TEST_F(ScriptLuaCallbacks, ReadDataFileNamesFileAndSubLevels) {
  Lua_Callbacks::InitMission(L);
  gKRVCurrentLevel = -1;
  EXPECT_TRUE(Run("ReadDataFile('dmo\\\\dmo1.lvl', 'sub1', nil, 'sub2')"));
  EXPECT_TRUE(Run("ReadDataFile('other.lvl;part', 12, {})"));
  EXPECT_TRUE(Run("ReadDataFile('plain.lvl')"));
  EXPECT_TRUE(Run("ReadDataFile() ReadDataFile({}) ReadDataFile(nil, 'x')"));
  ASSERT_EQ(gHooks.files,
            std::vector<std::string>({"dmo/dmo1.lvl", "other.lvl;part", "plain.lvl"}));
  EXPECT_EQ(gHooks.subLevels[0], std::vector<uint32_t>({VekHash("sub1"), VekHash("sub2")}));
  EXPECT_EQ(gHooks.subLevels[1], std::vector<uint32_t>({VekHash("12")}));
  EXPECT_TRUE(gHooks.subLevels[2].empty());
  EXPECT_EQ(gKRVCurrentLevel, 0);  // an unlisted file keeps the level

  gKRVCurrentLevel = -1;
  EXPECT_TRUE(Run("ReadDataFile('DMO/dmo1_H.lvl')"));  // the variant, any case
  EXPECT_EQ(gKRVCurrentLevel, 0);
}

TEST_F(ScriptLuaCallbacks, SetReinforcementCountReachesTheMatchRules) {
  Lua_Callbacks::InitMission(L);
  EXPECT_TRUE(Run("SetReinforcementCount(1, 150) SetReinforcementCount(2, 0.9)"));
  EXPECT_EQ(gReinforcements, (std::vector<std::pair<int, int>>{{1, 150}, {2, 0}}));
}

TEST_F(ScriptLuaCallbacks, TeamSetUpReachesTheMatchRules) {
  Lua_Callbacks::InitMission(L);
  EXPECT_TRUE(Run("SetTeamName(1, 'tam') SetUnitCount(2, 16) AddUnitClass(1, 'demo_soldier', 3) "
                  "AddUnitClass(2, 'demo_soldier') "
                  "AddBleedThreshold(1, 100, 1.0) SetSpawnDelay(10, 0.25) "
                  "SetCarrierClass(2, 'lifter') SetHistorical()"));
  EXPECT_EQ(gTeamCalls, (std::vector<std::string>{
                            "name 1 tam", "units 2 16", "class 1 demo_soldier 3",
                            "class 2 demo_soldier 0",  // no number: count 0
                            "bleed 1 100 1.00", "delay 10.00 0.25",
                            "carrier 2 lifter", "historical"}));
}

// "SetSoundEffect" binds the sound slot its key's hash names (the keys exist only as hashes);
// a key that names no slot binds nothing, and no falling-leaf manager means no leaf slot.
TEST_F(ScriptLuaCallbacks, SetSoundEffectBindsTheSlotItsKeyNames) {
  Lua_Callbacks::InitSound(L);
  ASSERT_TRUE(LeafParticleManager::Create());
  GameSound& leaves = LeafParticleManager::GetInstance()->GetSound();
  GameSound& refused = WeaponClass::sWeaponChangeUnableSound;
  refused.SetID(0u, false);
  EXPECT_TRUE(Run("SetSoundEffect('leaf_glarfnsr', 'rustle') "     // hash 0x956177ff
                  "SetSoundEffect('not_a_slot', 'anything')"));
  EXPECT_EQ(leaves.GetID(), VekHash("rustle").Get());
  EXPECT_EQ(refused.GetID(), 0u);
  EXPECT_TRUE(Run("SetSoundEffect('refused_nvlkaskd', 'buzz')"));  // hash 0xd1454e62
  EXPECT_EQ(refused.GetID(), VekHash("buzz").Get());
  EXPECT_EQ(leaves.GetID(), VekHash("rustle").Get());
  EXPECT_TRUE(LeafParticleManager::Destroy());
  EXPECT_TRUE(Run("SetSoundEffect('leaf_glarfnsr', 'rustle')"));
  EXPECT_FALSE(Run("SetSoundEffect('leaf_glarfnsr')"));  // the name is not optional
  refused.SetID(0u, false);
  Thread::Reset();
}

// The binocular keys reach the scope displays of both viewports, and the two keys of each bird
// sound reach the bird manager (keys found for their hashes, which are all that exists of them).
TEST_F(ScriptLuaCallbacks, SetSoundEffectReachesTheScopesAndTheBirds) {
  Lua_Callbacks::InitSound(L);
  ScopeDisplay::Create();
  ASSERT_TRUE(BirdParticleManager::Create());
  BirdParticleManager& birds = *BirdParticleManager::GetInstance();
  struct Case {
    const char* key;    // its hash in the comment
    const char* sound;
    const GameSound* (*handle)(int viewport);  // the handle it must set
  };
  using Binocular = ScopeDisplay::BinocularSound;
  const Case cases[] = {
      {"zoomin_ch9jvz3", "zoom_in",  // 0x4d9f349b
       [](int v) -> const GameSound* { return &ScopeDisplay::Instance(v)->mSounds.sounds[Binocular::kZoomIn]; }},
      {"zoomout_ao2m2si", "zoom_out",  // 0x414b5348
       [](int v) -> const GameSound* { return &ScopeDisplay::Instance(v)->mSounds.sounds[Binocular::kZoomOut]; }},
      {"binoc_l1892n", "scope_hum",  // 0x651e07ad
       [](int v) -> const GameSound* { return &ScopeDisplay::Instance(v)->mSounds.sounds[Binocular::kAmbient]; }},
      {"scatter_bpofhbv", "flap",  // 0x24422c9f
       [](int) -> const GameSound* { return &BirdParticleManager::GetInstance()->GetScatterSound(); }},
      {"scatter_bwarz9s", "flap_two",  // 0x6db518d0
       [](int) -> const GameSound* { return &BirdParticleManager::GetInstance()->GetScatterSound(); }},
      {"bird_uy8unc", "chirp",  // 0x3cd0d399
       [](int) -> const GameSound* { return &BirdParticleManager::GetInstance()->GetBirdSound(); }},
      {"bird_gwxvmk5", "chirp_two",  // 0x977128b2
       [](int) -> const GameSound* { return &BirdParticleManager::GetInstance()->GetBirdSound(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_TRUE(Run(std::string("SetSoundEffect('") + c.key + "', '" + c.sound + "')"));
    for (int viewport = 0; viewport < 2; ++viewport) {
      EXPECT_EQ(c.handle(viewport)->GetID(), VekHash(c.sound).Get()) << viewport;
    }
  }
  // A bird key sets nothing else.
  EXPECT_EQ(birds.GetScatterSound().GetID(), VekHash("flap_two").Get());
  EXPECT_EQ(ScopeDisplay::Instance(1)->mSounds.sounds[Binocular::kZoomIn].GetID(), VekHash("zoom_in").Get());
  EXPECT_TRUE(BirdParticleManager::Destroy());
  ScopeDisplay::Destroy();
  EXPECT_TRUE(Run("SetSoundEffect('bird_uy8unc', 'chirp') SetSoundEffect('zoomin_ch9jvz3', 'x')"));
  Thread::Reset();
}

// The camera rows pass their numbers on in order (the rotation as w, x, y, z); a missing
// number is the script error of the checking readers, and nothing reaches the camera.
TEST_F(ScriptLuaCallbacks, CameraRowsPlaceTheFirstViewsCamera) {
  Lua_Callbacks::InitMission(L);
  EXPECT_TRUE(Run("SetCameraPosition(-4, 12, 22.5) SetCameraRotation(0.5, -0.25, 0, 1)"));
  EXPECT_FALSE(Run("SetCameraPosition(1, 2)"));
  lua_settop(L, 0);
  EXPECT_FALSE(Run("SetCameraRotation(1, 2, 'x', 4)"));
  lua_settop(L, 0);
  EXPECT_TRUE(Run("AddCameraShot(0.5, 0, -0.5, 0, 10, 2.5, -3)"));
  EXPECT_FALSE(Run("AddCameraShot(1, 0, 0, 0, 10, 2.5)"));
  lua_settop(L, 0);
  EXPECT_EQ(gTeamCalls, (std::vector<std::string>{"camera at -4.00 12.00 22.50",
                                                 "camera turned 0.50 -0.25 0.00 1.00",
                                                 "shot 0.50 0.00 -0.50 0.00 at 10.00 2.50 -3.00"}));
}

TEST_F(ScriptLuaCallbacks, ShouldShowLegalAnswersOnce) {
  Lua_Callbacks::Init(L);
  EXPECT_TRUE(Run("first = ScriptCB_ShouldShowLegal() second = ScriptCB_ShouldShowLegal()"));
  EXPECT_EQ(Number("first"), 1.0);
  EXPECT_TRUE(IsNil("second"));
}

TEST_F(ScriptLuaCallbacks, ReadDataFileBoundsNamesAndSubLevels) {
  Lua_Callbacks::InitMission(L);
  LogCapture log;
  EXPECT_TRUE(Run("ReadDataFile(string.rep('a', 300) .. '.lvl')"));
  EXPECT_TRUE(gHooks.files.empty());
  EXPECT_TRUE(log.Contains("refused"));

  EXPECT_TRUE(Run("local names = {} for i = 1, 300 do names[i] = 's' .. i end "
                  "ReadDataFile('many.lvl', unpack(names))"));
  ASSERT_EQ(gHooks.subLevels.size(), 1u);
  ASSERT_EQ(gHooks.subLevels[0].size(), size_t(Lua_Callbacks::kMaxSubLevels));
  EXPECT_EQ(gHooks.subLevels[0].back(), VekHash("s254"));
  EXPECT_TRUE(log.Contains("sub-levels"));
}

// The automatic session's missions become a looping rotation with each mission's sides, unless
// the matchmaking client launched this copy with its own rotation.
TEST_F(ScriptLuaCallbacks, AutoNetMissionsBecomeTheRotationUnlessMatchmakingLaunched) {
  struct Case {
    bool matchmaking;
    int count;
  };
  for (const Case& c : {Case{false, 2}, Case{true, 1}}) {
    SCOPED_TRACE(c.matchmaking);
    Lua_Callbacks::Services s = Lua_Callbacks::GetServices();
    static bool launched = false;
    launched = c.matchmaking;
    s.launchedByMatchmaking = [] { return launched; };
    Lua_Callbacks::SetServices(s);
    Lua_Callbacks::Init(L);
    MissionPlayList::ClearEntries();
    MissionPlayList::AddEntry("kept_con", 1, nullptr, nullptr, 0);
    NetSetup::ClearAutoNetMissions();
    NetSetup::AddAutoNetMission("abcdt1", 0, 0);
    NetSetup::AddAutoNetMission("abcdv1", 0, 0);
    EXPECT_TRUE(Run("ScriptCB_SetupAutoNetMissions()"));
    ASSERT_EQ(MissionPlayList::GetCount(), c.count);
    if (!c.matchmaking) {
      EXPECT_EQ(MissionPlayList::GetEntry(0)->team1Hash, VekHash("common.sides.tam.name"));
      EXPECT_EQ(MissionPlayList::GetEntry(1)->team2Hash, VekHash("common.sides.kel.name"));
    }
    NetSetup::ClearAutoNetMissions();
  }
}

TEST_F(ScriptLuaCallbacks, SetMissionNamesFillsTheRotation) {
  Lua_Callbacks::Init(L);
  // One name: a one-entry rotation on the local player's side, taken at once.
  EXPECT_TRUE(Run("ScriptCB_SetMissionNames('abck_con', nil)"));
  ASSERT_EQ(MissionPlayList::GetCount(), 1);
  EXPECT_EQ(MissionPlayList::GetEntry(0)->team, 2);
  EXPECT_EQ(gHooks.nextMissions, std::vector<std::string>({"abck_con"}));
  EXPECT_FALSE(MissionPlayList::SelectNextEntry());  // no looping

  // Wrong argument counts change nothing.
  EXPECT_TRUE(Run("ScriptCB_SetMissionNames('other') ScriptCB_SetMissionNames('a', nil, 1)"));
  EXPECT_EQ(MissionPlayList::GetCount(), 1);

  // A list keeps its first 64 entries and loops.
  gHooks.nextMissions.clear();
  EXPECT_TRUE(Run("local list = {} for i = 1, 70 do "
                  "list[i] = {Map = 'm' .. i, Side = 1, Team1 = 'common.sides.a', Team2 = ''} end "
                  "ScriptCB_SetMissionNames(list, nil)"));
  ASSERT_EQ(MissionPlayList::GetCount(), 64);
  EXPECT_STREQ(MissionPlayList::GetEntry(63)->name, "m64");
  EXPECT_EQ(MissionPlayList::GetEntry(0)->team1Hash, VekHash("common.sides.a"));
  EXPECT_EQ(MissionPlayList::GetEntry(0)->team2Hash, 0u);
  EXPECT_EQ(gHooks.nextMissions, std::vector<std::string>({"m1"}));
  for (int i = 1; i < 64; ++i) MissionPlayList::SelectNextEntry();
  EXPECT_TRUE(MissionPlayList::SelectNextEntry());
  EXPECT_EQ(gHooks.nextMissions.back(), "m1");

  // A true second argument shuffles: the same missions in some order.
  EXPECT_TRUE(Run("local list = {} for i = 1, 20 do list[i] = {Map = 'r' .. i} end "
                  "ScriptCB_SetMissionNames(list, 1)"));
  std::set<std::string> maps;
  for (int i = 0; i < MissionPlayList::GetCount(); ++i) maps.insert(MissionPlayList::GetEntry(i)->name);
  EXPECT_EQ(maps.size(), 20u);
}

TEST_F(ScriptLuaCallbacks, EnterMissionOnlyFromTheShellWithARotation) {
  Lua_Callbacks::Init(L);
  EXPECT_TRUE(Run("ScriptCB_EnterMission()"));  // empty rotation
  EXPECT_TRUE(Run("ScriptCB_SetMissionNames('abck_con', nil)"));
  EXPECT_TRUE(Run("ScriptCB_EnterMission('now')"));  // an argument: nothing
  gHooks.state = Lua_Callbacks::kMissionHash;
  EXPECT_TRUE(Run("ScriptCB_EnterMission()"));  // not in the shell
  EXPECT_TRUE(gHooks.requestedStates.empty());
  gHooks.state = Lua_Callbacks::kShellHash;
  EXPECT_TRUE(Run("ScriptCB_EnterMission()"));
  EXPECT_EQ(gHooks.requestedStates, std::vector<uint32_t>({0x8FF60339u}));
}

TEST_F(ScriptLuaCallbacks, QuitToShellDoesNothingInTheShell) {
  Lua_Callbacks::Init(L);
  LogCapture log;
  EXPECT_TRUE(Run("ScriptCB_QuitToShell()"));
  EXPECT_EQ(log.Count(), 0u);
  EXPECT_TRUE(gHooks.requestedStates.empty());
}

TEST_F(ScriptLuaCallbacks, QuitToWindowsPostsTheQuitEvent) {
  ASSERT_TRUE(PlatformEvents::Init());
  Lua_Callbacks::Init(L);
  EXPECT_TRUE(Run("ScriptCB_QuitToWindows()"));
  PlatformEvent event;
  bool quit = false;
  while (PlatformEvents::Poll(&event)) quit = quit || event.type == PlatformEventType::kQuit;
  EXPECT_TRUE(quit);
  EXPECT_EQ(gHooks.quitRequests, 0);
  PlatformEvents::Shutdown();
}

// Without an event queue to post to, the call asks the main loop to end instead of leaving the
// process from inside the script.
TEST_F(ScriptLuaCallbacks, QuitToWindowsWithoutAQueueRequestsTheQuit) {
  Lua_Callbacks::Init(L);
  EXPECT_TRUE(Run("ScriptCB_QuitToWindows()"));
  EXPECT_EQ(gHooks.quitRequests, 1);
}

}  // namespace

// ---- pool sizing ----

namespace {

// The pools the sizing functions reach, as the vehicle and light sources register them.
MemoryPool gWalkerPool("EntityWalker");
MemoryPool gGorvakPool("EntityGorvak");
MemoryPool gLegPairPool("WalkerLegPair");
MemoryPool gBlendPool("WalkerBlend");
MemoryPool gBlendUnitPool("WalkerBlendUnit");
MemoryPool gLightPool("EntityLight");

std::vector<uint32_t> WalkerCounts() {
  return {gWalkerPool.GetCount(), gLegPairPool.GetCount(), gBlendPool.GetCount(),
          gBlendUnitPool.GetCount(), gGorvakPool.GetCount()};
}

}  // namespace

// AddWalkerType adds to the counts (walkers, leg pairs, blends, blend units; Gorvaks below one
// leg pair); ClearWalkers empties them; counts below 0 or past a pool's range are refused with
// a warning and change nothing.
TEST_F(ScriptLuaCallbacks, WalkerTypesSizeTheWalkerPools) {
  Lua_Callbacks::InitMission(L);
  EXPECT_TRUE(Run("ClearWalkers()"));
  EXPECT_TRUE(Run("AddWalkerType(2, 3)"));
  EXPECT_EQ(WalkerCounts(), (std::vector<uint32_t>{3, 6, 9, 27, 0}));
  EXPECT_TRUE(Run("AddWalkerType(0, 4) AddWalkerType(1, 1)"));
  EXPECT_EQ(WalkerCounts(), (std::vector<uint32_t>{4, 7, 11, 33, 4}));
  {
    LogCapture log;
    EXPECT_TRUE(Run("AddWalkerType(2, -1) AddWalkerType(2000000000, 2000000000)"));
    EXPECT_EQ(log.Count(), 2u);
  }
  EXPECT_EQ(WalkerCounts(), (std::vector<uint32_t>{4, 7, 11, 33, 4}));
  EXPECT_TRUE(Run("ClearWalkers()"));
  EXPECT_EQ(WalkerCounts(), (std::vector<uint32_t>{0, 0, 0, 0, 0}));
  MemoryPool::DestroyAll();
}

// SetMemoryPoolSize replaces a count, names matched in any case; a light pool named alone gets
// one more; a third argument is the count; a negative count is refused.
TEST_F(ScriptLuaCallbacks, SetMemoryPoolSizeByName) {
  Lua_Callbacks::InitMission(L);
  EXPECT_TRUE(Run("SetMemoryPoolSize('EntityLight', 10)"));
  EXPECT_EQ(gLightPool.GetCount(), 11u);
  EXPECT_TRUE(Run("SetMemoryPoolSize('entitylight', 10, 4)"));
  EXPECT_EQ(gLightPool.GetCount(), 4u);
  EXPECT_TRUE(Run("SetMemoryPoolSize('entitywalker', 5) SetMemoryPoolSize('no_such_pool', 5)"));
  EXPECT_EQ(gWalkerPool.GetCount(), 5u);
  {
    LogCapture log;
    EXPECT_TRUE(Run("SetMemoryPoolSize('EntityWalker', -2)"));
    EXPECT_EQ(log.Count(), 1u);
  }
  EXPECT_EQ(gWalkerPool.GetCount(), 5u);
  MemoryPool::DestroyAll();
}

// "SetAmbientMusic" sets a side's music for a stage; with a fifth argument the threshold is
// that fraction of the side's reinforcements: 0.5 of 150 is 75, so the stage is reached at 75.
TEST_F(ScriptLuaCallbacks, SetAmbientMusicTakesAFractionOfTheSidesReinforcements) {
  Lua_Callbacks::InitSound(L);
  TeamManager::Init();
  VoiceOverManager::Create();
  TeamManager::GetTeam(1)->SetReinforcementCount(150);
  TeamManager::GetTeam(2)->SetReinforcementCount(150);
  EXPECT_TRUE(Run("SetAmbientMusic(1, 0.5, 'tense', 1, 1) SetAmbientMusic(1, 200, 'calm', 0) "
                  "SetAmbientMusic(1, 0, 'late', 7)"));  // a stage outside 0 to 2: refused
  VoiceOverManager* voices = VoiceOverManager::Get();
  ASSERT_NE(voices, nullptr);
  EXPECT_EQ(voices->GetCurrentStage(), VoiceOverManager::kStage0);
  TeamManager::GetTeam(1)->SetReinforcementCount(76);
  EXPECT_EQ(voices->GetCurrentStage(), VoiceOverManager::kStage0);
  TeamManager::GetTeam(1)->SetReinforcementCount(75);
  EXPECT_EQ(voices->GetCurrentStage(), VoiceOverManager::kStage1);
  VoiceOverManager::Destroy();
  TeamManager::Clear();
}

// "OpenAudioStream" answers nothing for a file outside the data folder or not there.
TEST_F(ScriptLuaCallbacks, OpenAudioStreamRefusesPathsOutsideTheDataFolder) {
  Lua_Callbacks::InitSound(L);
  LogCapture log;
  EXPECT_TRUE(Run("a = OpenAudioStream('..\\\\..\\\\secret.str', 'x') b = OpenAudioStream('missing.str', '')"));
  lua_getglobal(L, "a");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_getglobal(L, "b");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 2);
  EXPECT_TRUE(log.Contains("audio stream file"));
}
