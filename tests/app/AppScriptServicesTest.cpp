#include "app/AppScriptServices.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ai/AIUtil.h"
#include "ai/CombatUtil.h"
#include "ai/HintManager.h"
#include "app/CommandLineSettings.h"
#include "app/DownloadableContent.h"
#include "app/GameState.h"
#include "app/PlayerProfile.h"
#include "app/ShellLoop.h"
#include "app/Skarnel.h"
#include "core/VekHash.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetMatch.h"
#include "net/transport/MissionPlayList.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetSetup.h"
#include "rules/Objective.h"
#include "rules/PlanetaryBonusManager.h"
#include "rules/PlayerPrefs.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "sound/snd/SndEngineBase.h"
#include "support/LogCapture.h"
#include "tests/app/LevelFixture.h"
#include "tools/level/LevelWriter.h"
#include "tools/sound/StreamWriter.h"
#include "tools/sound/Waveform.h"
#include "ui/PauseMenu.h"

namespace {

int gScriptRowsPreference = 2;

// The mission script's rows through the services the program installs, on the real managers.
class AppMissionScriptRows : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellLoop::InstallScriptHooks();
    AIUtil::Hooks ai;
    ai.difficulty = [] { return gScriptRowsPreference; };
    AIUtil::SetHooks(ai);
    gScriptRowsPreference = 2;
    TeamManager::Init();
    Objective::Destroy();
    PlanetaryBonusManager::ClearBonus(1);
    PlanetaryBonusManager::ClearBonus(2);
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    Lua_Callbacks::InitMission(L);
  }
  void TearDown() override {
    lua_close(L);
    Objective::Destroy();
    PlanetaryBonusManager::ClearBonus(1);
    PlanetaryBonusManager::ClearBonus(2);
    TeamManager::Init();
    AIUtil::SetHooks({});
    CombatUtil::SetAISkill(0, 0);
    CombatUtil::Init();
    Lua_Callbacks::SetServices({});
  }
  void Run(const std::string& text) {
    EXPECT_EQ(LuaHelper::DoString(L, text.c_str()), 0) << text;
    lua_settop(L, 0);
  }
  lua_State* L = nullptr;
};

TEST_F(AppMissionScriptRows, TeamRowsWriteTheTeams) {
  Run("SetTeamAsFriend(1, 2) SetTeamAsNeutral(2, 3) SetTeamIcon(1, 'tam_icon') "
      "SetTeamAggressiveness(2, 0.8)");
  EXPECT_EQ(TeamManager::GetTeam(1)->GetAffiliation(2), 1);
  EXPECT_EQ(TeamManager::GetTeam(2)->GetAffiliation(1), -1);  // one way only
  EXPECT_EQ(TeamManager::GetTeam(2)->GetAffiliation(3), 0);
  EXPECT_EQ(TeamManager::GetTeam(1)->GetIcon(), uint32_t(VekHash("tam_icon")));
  EXPECT_FLOAT_EQ(TeamManager::GetTeam(2)->GetAggressiveness(), 0.8f);
  EXPECT_FLOAT_EQ(TeamManager::GetTeam(1)->GetAggressiveness(), 1.0f);  // left as every side starts
}

TEST_F(AppMissionScriptRows, BonusesSetTheirBits) {
  Run("ActivateBonus(1, 'HERO') ActivateBonus(1, 'sabotage') ActivateBonus(2, 'reserves') "
      "ActivateBonus(2, 'sneak_attack') ActivateBonus(2, 'training') ActivateBonus(1, 'nothing') "
      "SetHeroClass(2, 'demo_hero')");
  for (uint32_t bit = 1; bit < 256; bit <<= 1) {
    EXPECT_EQ(PlanetaryBonusManager::IsBonusActive(1, bit), bit == 8 || bit == 32) << bit;
    EXPECT_EQ(PlanetaryBonusManager::IsBonusActive(2, bit), bit == 16 || bit == 64 || bit == 128)
        << bit;
  }
  EXPECT_EQ(PlanetaryBonusManager::GetHeroClass(2), uint32_t(VekHash("demo_hero")));
}

TEST_F(AppMissionScriptRows, ASpawnDelayWithoutAStepKeepsTheTiming) {
  SpawnManager::SetSpawnDelay(15.0f, 0.5f);
  LogCapture log;
  Run("SetSpawnDelay(10, 0)");
  EXPECT_EQ(SpawnManager::GetWavePeriod(), 15.0f);
  EXPECT_EQ(SpawnManager::GetWaveStep(), 0.5f);
  EXPECT_EQ(SpawnManager::GetStepsPerWave(), 30);
  Run("SetSpawnDelay(10, 0.25)");
  EXPECT_EQ(SpawnManager::GetStepsPerWave(), 40);
  SpawnManager::SetSpawnDelay(15.0f, 0.5f);
}

// A level is set, then the aim values follow it as SetAIAimValues gives them.
TEST_F(AppMissionScriptRows, SkillLevelsClampAndSetTheAim) {
  CombatUtil::gEnemySkillLevel = 20;
  CombatUtil::SetAIAimValues();
  const float hardSpread = CombatUtil::gEnemySpread;
  CombatUtil::gEnemySkillLevel = 1;
  CombatUtil::SetAIAimValues();
  const float easySpread = CombatUtil::gEnemySpread;

  Run("SetEnemyTeamDifficulty(25)");
  EXPECT_EQ(CombatUtil::gEnemySkillLevel, 20);
  EXPECT_EQ(CombatUtil::gEnemySpread, hardSpread);
  Run("SetEnemyTeamDifficulty(0)");
  EXPECT_EQ(CombatUtil::gEnemySkillLevel, 1);
  EXPECT_EQ(CombatUtil::gEnemySpread, easySpread);

  CombatUtil::gPlayerSkillLevel = 19;
  Run("SetPlayerTeamDifficultyHard(3)");
  EXPECT_EQ(CombatUtil::gPlayerSkillLevel, 19);
  Run("SetPlayerTeamDifficultyMedium(3)");
  EXPECT_EQ(CombatUtil::gPlayerSkillLevel, 20);
}

TEST_F(AppMissionScriptRows, TuningRowsWriteTheAIsGlobals) {
  AIUtil::gStationaryWaitTime = 10.0f;
  Run("SetStayInTurrets(0)");
  EXPECT_FALSE(AIUtil::gStayInTurrets);
  EXPECT_EQ(AIUtil::gStationaryWaitTime, 10.0f);
  Run("SetStayInTurrets(1)");
  EXPECT_TRUE(AIUtil::gStayInTurrets);
  EXPECT_EQ(AIUtil::gStationaryWaitTime, 10000.0f);

  Run("SetUrbanEnvironment('TRUE')");
  EXPECT_TRUE(CombatUtil::IsDenseEnvironment());
  Run("SetUrbanEnvironment('yes')");
  EXPECT_FALSE(CombatUtil::IsDenseEnvironment());
  Run("SetDenseEnvironment()");
  EXPECT_TRUE(CombatUtil::IsDenseEnvironment());
  Run("SetDenseEnvironment(nil)");
  EXPECT_FALSE(CombatUtil::IsDenseEnvironment());

  AIUtil::gMinFlyHeight = -200.0f;
  LogCapture log;
  Run("SetMinFlyHeight(0/0)");
  EXPECT_EQ(AIUtil::gMinFlyHeight, -200.0f);
  Run("SetMinFlyHeight(-12.5) SetMaxFlyHeight(80) SetAllowBlindJetJumps(0) "
      "SetAttackerSnipeRange(90) SetDefenderSnipeRange(120)");
  EXPECT_EQ(AIUtil::gMinFlyHeight, -12.5f);
  EXPECT_EQ(AIUtil::gMaxFlyHeight, 80.0f);
  EXPECT_FALSE(AIUtil::gAIAllowBlindJetJumps);
  EXPECT_EQ(HintManager::gAttackerSnipeRange, 90);
  EXPECT_EQ(HintManager::gDefenderSnipeRange, 120);
  AIUtil::gMaxFlyHeight = 200.0f;
  AIUtil::gAIAllowBlindJetJumps = true;
  AIUtil::gStayInTurrets = false;
  AIUtil::gStationaryWaitTime = 10.0f;
  HintManager::gAttackerSnipeRange = HintManager::gDefenderSnipeRange = 140;
}

TEST_F(AppMissionScriptRows, ObjectivesTakeOnlyTheirColours) {
  Run("AddMissionObjective(1, 'orange', 'level.dmo.obj1') "
      "AddMissionObjective(1, 'blue', 'level.dmo.obj2') AddMissionObjective(2, 'VUV', 'x')");
  const Objective* first = Objective::FindFirst(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetText(), u"level.dmo.obj1");
  EXPECT_EQ(Objective::FindNext(first), nullptr);  // the unknown colour added nothing
  ASSERT_NE(Objective::FindFirst(2), nullptr);
}

// The session as the program keeps it: networking, host and client flags, the command line's
// automatic missions and the rotation's current entry decide whose counts the sides get.
TEST_F(AppMissionScriptRows, ADedicatedAutoNetHostPlaysTheCommandLinesCounts) {
  const CommandLineSettings saved = gCommandLine;
  gCommandLine.autoNetMissions = {{"dmo1", 75, 0}, {"dmo1", 10, 20}};
  MissionPlayList::ClearEntries();
  MissionPlayList::SetNextMissionHook(nullptr);
  MissionPlayList::AddEntry("dmo1", 1, nullptr, nullptr, 0);  // the first automatic mission
  ASSERT_TRUE(MissionPlayList::SelectNextEntry());
  struct Case {
    const char* machine;
    bool enabled, host, client;
    bool listed;  // the command line gave missions
    int first, second;
  };
  const Case cases[] = {
      {"dedicated host", true, true, false, true, 75, 120},  // 0 keeps the script's
      {"offline", false, true, false, true, 150, 120},
      {"client", true, false, true, true, 150, 120},
      {"host that plays", true, true, true, true, 150, 120},
      {"no missions listed", true, true, false, false, 150, 120},
  };
  for (const Case& c : cases) {
    netInShell = false;
    netEnabled = c.enabled;
    netIsHost = c.host;
    netHostIndex = c.host ? 0 : -1;
    netIsClient = c.client;
    if (!c.listed) gCommandLine.autoNetMissions.clear();
    Run("SetReinforcementCount(1, 150) SetReinforcementCount(2, 120)");
    int count = 0, start = 0;
    float timer = 0;
    TeamManager::GetTeam(1)->GetReinforcements(&count, &start, &timer);
    EXPECT_EQ(start, c.first) << c.machine;
    TeamManager::GetTeam(2)->GetReinforcements(&count, &start, &timer);
    EXPECT_EQ(start, c.second) << c.machine;
  }
  netEnabled = false;
  netIsHost = true;
  netHostIndex = 0;
  netIsClient = true;
  MissionPlayList::ClearEntries();
  gCommandLine = saved;
}

// The file is read whole: no chunk filter, no sub-level filter (its sub-level is read too).
TEST_F(AppMissionScriptRows, ALevelReadInGameReachesTheLoaderWithoutFilters) {
  level_test::DataFolder data({level_test::Recorder("tex_")});
  LevelWriter w;
  w.Chunk("tex_", level_test::Text("top"));
  w.BeginSubLevels();
  w.BeginSubLevel("extra");
  w.Chunk("tex_", level_test::Text("inner"));
  w.EndSubLevel();
  w.EndSubLevels();
  data.Write("data/_lvl_pc/dmo/extra.lvl", w);
  Run("ReadDataFileInGame('dmo/extra.lvl')");
  EXPECT_EQ(level_test::Texts(), (std::vector<std::string>{"top", "inner"}));

  LogCapture log;
  level_test::Calls().clear();
  Run("ReadDataFileInGame('../outside.lvl')");
  EXPECT_TRUE(log.Contains("refused"));
  EXPECT_TRUE(level_test::Calls().empty());
}

// A level the script names that cannot be opened is left out with a warning: the script goes
// on and reads the next one.
TEST_F(AppMissionScriptRows, ALevelThatCannotBeOpenedIsLeftOutAndTheScriptGoesOn) {
  level_test::DataFolder data({level_test::Recorder("tex_")});
  LevelWriter w;
  w.Chunk("tex_", level_test::Text("here"));
  data.Write("data/_lvl_pc/dmo/here.lvl", w);
  LogCapture log;
  Run("ReadDataFile('dmo\\\\gone.lvl') ReadDataFile('dmo/here.lvl') after = 1");
  EXPECT_TRUE(log.Contains("\"dmo/gone.lvl\" is missing or cannot be opened"));
  EXPECT_EQ(level_test::Texts(), (std::vector<std::string>{"here"}));
  lua_getglobal(L, "after");
  EXPECT_EQ(lua_tonumber(L, -1), 1.0);
  lua_pop(L, 1);
}

// A mission's frame that finds the cable out asks the shell for its error once: the watch
// stops, the login error and the game registration go, and the next frames leave the waiting
// error's count alone.
TEST_F(AppMissionScriptRows, ALostCableAsksTheShellForItsErrorOnce) {
  Lua_Callbacks::Init(L);
  netInShell = false;
  NetSetup::mNoticeNoCable = true;
  NetSetup::ForceCableState(true, false);
  NetSetup::SetLoginError(2, "xlive.errors.other", 7);
  // A hosted game is registered when the cable goes (an internet session, so no broadcast
  // socket is opened).
  NetComm::SetConnectType(2);
  NetMatch::StartRegisterGame(false);
  ASSERT_NE(NetMatch::GetRegisterState(), 0);
  Run("ScriptCB_UpdateScreen()");
  EXPECT_TRUE(ShellLoop::GetNetCableErrorOnEnter());
  EXPECT_FALSE(NetSetup::mNoticeNoCable);
  EXPECT_EQ(NetSetup::GetLoginErrorNumber(), 0);
  EXPECT_EQ(NetMatch::GetRegisterState(), 0);
  ShellLoop::mbNetCableErrorTimer = 3;  // frames the error has waited
  Run("ScriptCB_UpdateScreen() ScriptCB_UpdateScreen()");
  EXPECT_EQ(ShellLoop::mbNetCableErrorTimer, 3);
  ShellLoop::mbNetCableErrorOnEnter = false;
  ShellLoop::mbNetCableErrorTimer = 0;
  NetSetup::ForceCableState(false, true);
  NetSetup::ClearLoginError();
  NetSetup::SetErrorMode(false);
}

// Data files by the loader's rules: a name that leaves the data folder is refused unlooked.
TEST_F(AppMissionScriptRows, IsFileExistLooksInTheDataFolder) {
  level_test::DataFolder data({});
  LevelWriter w;
  w.Chunk("tex_", level_test::Text("top"));
  data.Write("data/_lvl_pc/dmo/here.lvl", w);
  data.Write("x", w);  // beside the data folder
  Lua_Callbacks::InitIFace(L);
  Run("a = ScriptCB_IsFileExist('dmo/here.lvl') b = ScriptCB_IsFileExist('dmo/gone.lvl')");
  LogCapture log;
  Run("c = ScriptCB_IsFileExist('../../x')");
  EXPECT_TRUE(log.Contains("refused"));
  struct Expect {
    const char* global;
    double value;
  };
  for (const Expect& e : {Expect{"a", 1}, Expect{"b", 0}, Expect{"c", 0}}) {
    lua_getglobal(L, e.global);
    EXPECT_EQ(lua_tonumber(L, -1), e.value) << e.global;
    lua_pop(L, 1);
  }
}

// Closing the error box of a network game's error: in a mission the lobby's during-play
// object cancels (the host's before the joiner's) and the shell is asked for; in the shell only
// the pending error goes.
class NetErrorPostLoad : public NetPostLoadHostGame {
 public:
  void Cancel() override { ++cancels; }
  void Update() override {}
  int cancels = 0;
};

TEST(AppScriptServices, ClosingTheErrorBoxEndsTheNetworkGamesError) {
  AppScriptServices::Install();
  lua_State* L = LuaHelper::NewState();
  ASSERT_NE(L, nullptr);
  Lua_Callbacks::InitIFace(L);
  NetErrorPostLoad host;
  NetLobby::postLoadHostGame = &host;
  struct Case {
    uint32_t state;
    int cancels;
    uint32_t next;
  };
  for (const Case& c : {Case{GameState::kMissionHash, 1, GameState::kShellHash},
                        Case{GameState::kShellHash, 0, 0}}) {
    GameState::mCurrentStateHash = c.state;
    GameState::mNextStateHash = 0;
    host.cancels = 0;
    NetSetup::SetGameError("net.errors.lost", 2);
    EXPECT_EQ(LuaHelper::DoString(L, "ScriptCB_CloseErrorBox(1)"), 0);
    const char* key = nullptr;
    int level = 0;
    EXPECT_FALSE(NetSetup::GetGameError(key, level)) << c.state;
    EXPECT_EQ(host.cancels, c.cancels) << c.state;
    EXPECT_EQ(GameState::mNextStateHash, c.next) << c.state;
  }
  NetLobby::postLoadHostGame = nullptr;
  lua_close(L);
  GameState::Reset();
  Lua_Callbacks::SetServices({});
}

// In login-error mode the box's close ends the login error alone: a lost cable (number 1) in a
// mission quits it with the network off; the pending game error stays for its own box, and
// the mode ends so that closing that box ends the game error.
int gLoginQuits = 0;

TEST(AppScriptServices, ClosingALoginErrorsBoxEndsTheLoginErrorAlone) {
  AppScriptServices::Install();
  lua_State* L = LuaHelper::NewState();
  ASSERT_NE(L, nullptr);
  Lua_Callbacks::InitIFace(L);
  NetSetup::SetQuitHook([] { ++gLoginQuits; });
  struct Case {
    uint32_t state;
    int number;
    bool quits;
  };
  for (const Case& c : {Case{GameState::kMissionHash, 1, true}, Case{GameState::kMissionHash, 2, false},
                        Case{GameState::kShellHash, 1, false}}) {
    SCOPED_TRACE(testing::Message() << c.state << " " << c.number);
    GameState::mCurrentStateHash = c.state;
    GameState::mNextStateHash = 0;
    GameState::gDisableNetworkOnCleanup = false;
    netEnabledNext = true;
    NetSetup::SetInNetGame(true);
    NetSetup::mNoticeNoCable = true;
    gLoginQuits = 0;
    NetSetup::SetGameError("net.errors.lost", 2);
    NetSetup::SetLoginError(c.number, "xlive.errors.nocable_syslink", 8);
    NetSetup::SetErrorMode(true);
    EXPECT_EQ(LuaHelper::DoString(L, "ScriptCB_CloseErrorBox(1)"), 0);
    const char* key = nullptr;
    int level = 0;
    EXPECT_FALSE(NetSetup::GetLoginError(key, level));
    EXPECT_EQ(NetSetup::GetLoginErrorNumber(), 0);
    EXPECT_FALSE(NetSetup::IsLoginErrorMode());
    EXPECT_TRUE(NetSetup::GetGameError(key, level));
    EXPECT_EQ(GameState::mNextStateHash, 0u);  // the game error's handling did not run
    EXPECT_EQ(gLoginQuits, c.quits ? 1 : 0);
    EXPECT_EQ(GameState::gDisableNetworkOnCleanup, c.quits);
    EXPECT_EQ(netEnabledNext, !c.quits);
    EXPECT_EQ(NetSetup::InNetGame(), !c.quits);
    EXPECT_EQ(NetSetup::mNoticeNoCable, !c.quits);
    EXPECT_EQ(LuaHelper::DoString(L, "ScriptCB_CloseErrorBox(1)"), 0);
    EXPECT_FALSE(NetSetup::GetGameError(key, level));
  }
  NetSetup::SetQuitHook(nullptr);
  NetSetup::SetInNetGame(false);
  NetSetup::mNoticeNoCable = false;
  netEnabledNext = false;
  GameState::gDisableNetworkOnCleanup = false;
  lua_close(L);
  GameState::Reset();
  Lua_Callbacks::SetServices({});
}

// In the shell with the cable out, the screens' frames count updates without a cable until the
// login error says so; the player's close of its box starts that count again, so the box does
// not come straight back on the next frame.
TEST(AppScriptServices, ClosingTheCableErrorInTheShellStartsItsCountAgain) {
  AppScriptServices::Install();
  lua_State* L = LuaHelper::NewState();
  ASSERT_NE(L, nullptr);
  Lua_Callbacks::Init(L);
  GameState::mCurrentStateHash = GameState::kShellHash;
  const bool wasInShell = netInShell;
  netInShell = true;
  NetSetup::mNoticeNoCable = true;
  NetSetup::ForceCableState(true, false);
  NetMatch::CancelLogin();
  const auto errorShown = [] {
    const char* key = nullptr;
    int level = 0;
    return NetSetup::GetLoginError(key, level) && level == 8;
  };
  // Frames until the box is up, twice: the close must give the second as many as the first.
  int frames[2] = {0, 0};
  for (int& n : frames) {
    while (!errorShown() && n < 20) {
      ASSERT_EQ(LuaHelper::DoString(L, "ScriptCB_UpdateScreen()"), 0) << LuaHelper::LastError();
      ++n;
    }
    EXPECT_TRUE(NetSetup::IsLoginErrorMode());
    EXPECT_EQ(LuaHelper::DoString(L, "ScriptCB_CloseErrorBox(1)"), 0);
    EXPECT_FALSE(errorShown());
  }
  EXPECT_GT(frames[0], 1);
  EXPECT_EQ(frames[1], frames[0]);
  NetSetup::ForceCableState(false, true);
  NetSetup::mNoticeNoCable = false;
  NetMatch::CancelLogin();
  NetSetup::SetErrorMode(false);
  netInShell = wasInShell;
  lua_close(L);
  GameState::Reset();
  Lua_Callbacks::SetServices({});
}

}  // namespace

// The network rows on the current profile through the program's services: the online options
// land in the profile's option bytes (a connection speed of 9 reads back as 5) and the login
// memory keeps nick and e-mail, never the password, whose field stays zeros in the saved image.
TEST(AppScriptServices, TheOnlineOptionsAndLoginMemoryLiveInTheProfileWithoutAPassword) {
  AppScriptServices::Install();
  PlayerProfile::ResetAllProfiles();
  const uint16_t name[] = {'N', 'e', 't', 0};
  PlayerProfile::GetProfile(0)->InitProfile(name);
  ASSERT_TRUE(PlayerProfile::SetCurProfile(0));
  lua_State* L = LuaHelper::NewState();
  ASSERT_NE(L, nullptr);
  Lua_Callbacks::InitNet(L);
  ASSERT_EQ(LuaHelper::DoString(L, "ScriptCB_SetOnlineOpts(1, nil, 7, 1, 2, 9, 0, 4, 1) "
                                   "ScriptCB_SetGSProfileInfo('nick', 'a@b', 'secret', 2, 1) "
                                   "o = {ScriptCB_GetOnlineOpts()} g = {ScriptCB_GetGSProfileInfo()} "
                                   "result = table.concat({o[3], o[6], o[7], g[1], g[2], '[' .. g[3] .. ']', g[4]}, ',')"),
            0);
  lua_getglobal(L, "result");
  EXPECT_STREQ(lua_tostring(L, -1), "7,5,20,nick,a@b,[],2");
  lua_pop(L, 1);
  const PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
  EXPECT_EQ(profile->online.bytes132[2 + Lua_Callbacks::kConnectionSpeedByte], 9);
  EXPECT_EQ(profile->crc, profile->ComputeCRC());
  for (char c : profile->online.accountText3) EXPECT_EQ(c, 0);
  lua_close(L);
  PlayerProfile::ResetAllProfiles();
  PlayerProfile::SetCurProfile(-1);
  Lua_Callbacks::SetServices({});
}

// A one-mission rotation from the shell plays on the side the local user chose with the side
// row, through the program's own services; a record without a main side gives side 1.
TEST(AppScriptServices, OneMissionPlaysOnTheLocalUsersSide) {
  AppScriptServices::Install();
  PlayerPrefs::InitAll();
  lua_State* L = LuaHelper::NewState();
  ASSERT_NE(L, nullptr);
  Lua_Callbacks::Init(L);
  struct Case {
    const char* choose;
    int side;
  };
  for (const Case& c : {Case{"ScriptCB_SetPlayerSide(2)", 2}, Case{"ScriptCB_SetPlayerSide(1)", 1},
                        Case{"ScriptCB_SetPlayerSide(2, 1)", 1}}) {
    const std::string text = std::string(c.choose) + " ScriptCB_SetMissionNames('abck_con', nil)";
    EXPECT_EQ(LuaHelper::DoString(L, text.c_str()), 0) << c.choose;
    ASSERT_EQ(MissionPlayList::GetCount(), 1) << c.choose;
    EXPECT_EQ(MissionPlayList::GetEntry(0)->team, c.side) << c.choose;
  }
  PlayerPrefs::mAllUserPrefs[0].team = 0;
  EXPECT_EQ(LuaHelper::DoString(L, "ScriptCB_SetMissionNames('abck_con', nil)"), 0);
  EXPECT_EQ(MissionPlayList::GetEntry(0)->team, 1);
  lua_close(L);
  PlayerPrefs::InitAll();
  MissionPlayList::ClearEntries();
  Lua_Callbacks::SetServices({});
}

// The entry the rotation takes sets the first local player's side preference, and under the
// historical rules the second player's too, through the hooks the shell installs.
TEST(AppScriptServices, ARotationEntrysSideBecomesTheLocalPlayersSide) {
  ShellLoop::InstallScriptHooks();
  lua_State* L = LuaHelper::NewState();
  ASSERT_NE(L, nullptr);
  Lua_Callbacks::Init(L);
  struct Case {
    bool historical;
    int first, second;  // the two records' sides after the first entry (side 2) is taken
  };
  for (const Case& c : {Case{false, 2, 1}, Case{true, 2, 2}}) {
    PlayerPrefs::InitAll();
    PlayerPrefs::mAllUserPrefs[1].team = 1;
    Skarnel::mbHistoricalRules = c.historical;
    EXPECT_EQ(LuaHelper::DoString(L, "ScriptCB_SetMissionNames({{Map = 'abck_con', Side = 2}, "
                                     "{Map = 'abct_con', Side = 1}}, nil)"),
              0);
    EXPECT_EQ(PlayerPrefs::mAllUserPrefs[0].team, c.first) << c.historical;
    EXPECT_EQ(PlayerPrefs::mAllUserPrefs[1].team, c.second) << c.historical;
  }
  lua_close(L);
  Skarnel::mbHistoricalRules = false;
  PlayerPrefs::InitAll();
  MissionPlayList::ClearEntries();
  Lua_Callbacks::SetServices({});
}

// A script's stream file named "dc:..." (any case) is the current add-on's: with none current
// it opens nothing; plain names stay in the game's own folder.
TEST(AppScriptServices, DcStreamFilesComeFromTheCurrentAddOn) {
  AppScriptServices::Install();
  // The stream slots: an engine an earlier test's game state left open stays open for it.
  const bool wasOpen = Snd::EngineBase::smOpened;
  Snd::EngineBase::Open();
  level_test::DataFolder data({});
  StreamDesc stream;
  stream.name = VekHash("tunes").Get();
  stream.segments.push_back(PcmSegment(VekHash("calm").Get(), 22050, Waveform::Sine(22050, 300.0f, 2205, 0.4f)));
  const std::vector<uint8_t> bytes = StreamFile({stream});
  for (const char* relative : {"AddOn/pack/Data/_lvl_pc/sound/addon.str", "data/_lvl_pc/sound/game.str"}) {
    const std::filesystem::path path = std::filesystem::path(data.Root()) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  lua_State* L = LuaHelper::NewState();
  ASSERT_NE(L, nullptr);
  Lua_Callbacks::Init(L);
  auto open = [&](const char* file) {
    const std::string text = std::string("h = OpenAudioStream('") + file + "', 'tunes')";
    EXPECT_EQ(LuaHelper::DoString(L, text.c_str()), 0) << file;
    lua_getglobal(L, "h");
    const int handle = lua_isnumber(L, -1) ? int(lua_tonumber(L, -1)) : 0;
    lua_pop(L, 1);
    if (handle > 0) LuaHelper::DoString(L, "StopAudioStream(h)");
    return handle;
  };
  {
    LogCapture log;
    EXPECT_EQ(open("dc:sound\\\\addon.str"), 0);  // no add-on is current
    EXPECT_TRUE(log.Contains("add-on"));
  }
  EXPECT_EQ(open("sound\\\\game.str"), 1);
  DownloadableContent::SetCurrentMissionDir("AddOn/pack");
  ASSERT_TRUE(DownloadableContent::AddMission("map", "mission", 0));
  EXPECT_EQ(open("dc:sound\\\\addon.str"), 1);
  EXPECT_EQ(open("DC:sound/addon.str"), 1);
  EXPECT_EQ(open("dc:sound/game.str"), 0);   // the add-on has no such file
  EXPECT_EQ(open("sound/addon.str"), 0);     // nor has the game
  EXPECT_EQ(open("dc:../../../data/_lvl_pc/sound/game.str"), 0);
  lua_close(L);
  if (!wasOpen) Snd::EngineBase::Close();
  DownloadableContent::Reset();  // no add-on stays current for the tests after
  Lua_Callbacks::SetServices({});
}

// The difficulty rows read and write the profile of the viewport whose player paused, not the
// profile made current last; a viewport holding no profile reads the first local player's
// preference.
TEST(AppScriptServices, DifficultyIsThePausingViewportsProfiles) {
  AppScriptServices::Install();
  PlayerPrefs::InitAll();
  PlayerProfile::ResetAllProfiles();
  const uint16_t first[] = {'O', 'n', 'e', 0};
  const uint16_t second[] = {'T', 'w', 'o', 0};
  PlayerProfile::GetProfile(0)->InitProfile(first);
  PlayerProfile::GetProfile(1)->InitProfile(second);
  PlayerProfile::GetProfile(0)->game.difficulty = 1;
  PlayerProfile::GetProfile(1)->game.difficulty = 3;
  PlayerProfile::SetCurProfile(0);
  lua_State* L = LuaHelper::NewState();
  ASSERT_NE(L, nullptr);
  Lua_Callbacks::Init(L);
  auto difficulty = [L] {
    EXPECT_EQ(LuaHelper::DoString(L, "gDifficulty = ScriptCB_GetDifficulty()"), 0);
    lua_getglobal(L, "gDifficulty");
    const int value = int(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return value;
  };

  PauseMenu::mPausingViewport = 1;
  EXPECT_EQ(difficulty(), 3);
  EXPECT_EQ(LuaHelper::DoString(L, "ScriptCB_SetDifficulty(2)"), 0);
  EXPECT_EQ(PlayerProfile::GetProfile(1)->game.difficulty, 2);
  EXPECT_EQ(PlayerProfile::GetProfile(0)->game.difficulty, 1);
  EXPECT_EQ(PlayerPrefs::mAllUserPrefs[0].difficulty, 2);
  EXPECT_EQ(PlayerProfile::GetProfile(1)->crc, PlayerProfile::GetProfile(1)->ComputeCRC());

  PauseMenu::mPausingViewport = 0;
  EXPECT_EQ(difficulty(), 1);

  // No profile in the pausing viewport's record: the preference answers.
  PlayerProfile::GetProfile(1)->ResetProfile();
  PauseMenu::mPausingViewport = 1;
  PlayerPrefs::mAllUserPrefs[0].difficulty = 3;
  EXPECT_EQ(difficulty(), 3);

  lua_close(L);
  PauseMenu::mPausingViewport = 0;
  PlayerProfile::ResetAllProfiles();
  PlayerProfile::SetCurProfile(-1);
  PlayerPrefs::InitAll();
  Lua_Callbacks::SetServices({});
}
