// The developer menu, leaderboard, display-mode and profile-option rows: the row test over
// each, and what they ask of the console, the video configuration and the profile.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "core/VekHash.h"
#include "core/VuvCommandConsole.h"
#include "net/transport/NetComm.h"
#include "render/VuvVideoConfig.h"
#include "rules/StatsManager.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "support/LogCapture.h"
#include "tests/script/ScriptRowHarness.h"

namespace options_rows_test {

using script_rows::Answer;
using script_rows::Arg;
using script_rows::ArgSpec;
using script_rows::RowSpec;

// The developer menu's test commands: each records its name and arguments.
std::vector<std::string> gRan;
int RecordCommand(VuvConsoleOutput*, uint32_t, const char* args) {
  gRan.push_back(args ? args : "");
  return 1;
}
int RecordOther(VuvConsoleOutput*, uint32_t, const char* args) {
  gRan.push_back(std::string("other ") + (args ? args : ""));
  return 1;
}

std::string gJoin;
int gAllMaps = -1;  // -1: no profile
int gApplied = 0;

Lua_Callbacks::Services ProfileServices() {
  Lua_Callbacks::Services s;
  s.setProfileJoinAddress = [](const char* address) {
    ++script_rows::EffectCount();
    gJoin = address;
  };
  s.profileJoinAddress = [](char* out, size_t size) {
    if (gAllMaps >= 0) std::snprintf(out, size, "%s", gJoin.c_str());
  };
  s.setProfileAllMaps = [](bool on) {
    ++script_rows::EffectCount();
    if (gAllMaps >= 0) gAllMaps = on;
    ++gApplied;
  };
  s.profileAllMaps = [] { return gAllMaps; };
  return s;
}

// Interface table: the developer menu and the leaderboard.
const std::vector<RowSpec>& ConsoleAndLeaderBoardRows() {
  const ArgSpec name{Arg::kAny, Answer::kTaken, Answer::kTaken};
  static const std::vector<RowSpec> rows = {
      {"ScriptCB_DoConsoleCmd", {{Arg::kText, Answer::kNothing, Answer::kNothing}}, 0,
       Answer::kNothing},
      {"ScriptCB_GetConsoleCmds", {}},
      {"ScriptCB_DownloadLeaderBoardData", {name}, 1},
      {"ScriptCB_ResetLeaderBoardPlayerData", {name}, 1},
      {"ScriptCB_CancelLeaderBoardPlayerData", {}},
      {"ScriptCB_LeaderBoardDownloadDone", {}, 1},
      {"ScriptCB_GetLeaderBoardPlayerData", {}},
  };
  return rows;
}

// General table: display modes, multisampling and the two profile options.
const std::vector<RowSpec>& VideoAndProfileRows() {
  const ArgSpec size{Arg::kInteger, Answer::kNothing, Answer::kNothing};
  static const std::vector<RowSpec> rows = {
      {"IsVideoModeSupported", {size, size}, 1},
      {"IsMultisamplingModeForcedFromDriver", {}, 1, Answer::kNothing},
      {"IsMultisamplingModeSupported", {size}, 1},
      {"GetMaxScreenSizeForMultisamplingMode", {size}, 2},
      {"GetMaxMultisamplingModeForScreenSize", {size, size}, 2, Answer::kNothing},
      {"GetNumMultisamplingQualityModes", {}, 1, Answer::kNothing},
      {"GetMultisamplingModeDescription", {size}, 1},
      {"ScriptCB_SetProfileJoinIP", {{Arg::kText, Answer::kNothing, Answer::kNothing}}, 0,
       Answer::kNothing},
      {"ScriptCB_GetProfileJoinIP", {}, 1},
      {"ScriptCB_SetMetaAllMapsOn", {{Arg::kAny, Answer::kNothing, Answer::kTaken}}, 0,
       Answer::kNothing},
      {"ScriptCB_IsMetaAllMapsOn", {}, 1},
  };
  return rows;
}

class ScriptOptionRows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A test group of the developer menu, registered once for the run.
    VuvCommandConsole::AddCommand("debugmenu.rowtestfirst", RecordCommand);
    VuvCommandConsole::AddCommand("debugmenu.rowtestsecond", RecordCommand);
    VuvCommandConsole::AddCommand("rowtestelsewhere.rowtestfirst", RecordOther);
  }
  void SetUp() override {
    gRan.clear();
    gJoin.clear();
    gAllMaps = 0;
    gApplied = 0;
    VuvVideoConfig::sConfigs.clear();
    Lua_Callbacks::SetServices(ProfileServices());
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    Lua_Callbacks::Init(L);
  }
  void TearDown() override {
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);
    Lua_Callbacks::SetServices({});
    VuvVideoConfig::sConfigs.clear();
    StatsManager::Stop();
  }
  bool Run(const std::string& text) { return script_rows::RunLua(L, text); }
  std::string Eval(const std::string& e) { return script_rows::EvalLua(L, e); }

  lua_State* L = nullptr;
};

TEST_F(ScriptOptionRows, EveryRowAnswersTheRowTest) {
  EXPECT_EQ(script_rows::CheckRowGroup(
                L, script_rows::Joined({&ConsoleAndLeaderBoardRows(), &VideoAndProfileRows()}),
                {Lua_Callbacks::GeneralTable(), Lua_Callbacks::InterfaceTable()}),
            18u);
}

// Only an entry of the developer menu runs, by its exact name, with the rest as arguments;
// a dotted path into another group or a name outside the menu is refused.
TEST_F(ScriptOptionRows, ConsoleCommandsRunOnlyEntriesOfTheDeveloperMenu) {
  EXPECT_TRUE(Run("ScriptCB_DoConsoleCmd('rowtestfirst 3 4')"));
  EXPECT_EQ(gRan, (std::vector<std::string>{"3 4"}));
  // Nothing runs in a network game.
  gRan.clear();
  const bool wasInShell = netInShell, wasEnabled = netEnabled;
  netInShell = false;
  netEnabled = true;
  EXPECT_TRUE(Run("ScriptCB_DoConsoleCmd('rowtestfirst')"));
  netInShell = wasInShell;
  netEnabled = wasEnabled;
  EXPECT_TRUE(gRan.empty());
  struct Case {
    const char* text;
  } const kRefused[] = {{"rowtestfirst.x"}, {"rowtestelsewhere.rowtestfirst"},
                        {"../rowtestelsewhere.rowtestfirst"}, {"rowtest"}, {"nosuchentry"},
                        {""}, {" rowtestfirst"}};
  for (const Case& c : kRefused) {
    SCOPED_TRACE(c.text);
    gRan.clear();
    LogCapture log;
    EXPECT_TRUE(Run(std::string("ScriptCB_DoConsoleCmd('") + c.text + "')"));
    EXPECT_TRUE(gRan.empty());
    EXPECT_TRUE(log.Contains("refused"));
  }
}

TEST_F(ScriptOptionRows, ConsoleListHoldsTheMenuInOrder) {
  ASSERT_TRUE(Run("ScriptCB_GetConsoleCmds()"));
  const VuvCommandConsole::Group* menu = VuvCommandConsole::FindGroup("debugmenu");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Eval("getn(gConsoleCmdList)"), std::to_string(menu->EntryCount()));
  std::vector<std::string> listed, entries;
  for (int i = 0; i < menu->EntryCount(); ++i) {
    entries.push_back(menu->Entry(i).name);
    listed.push_back(Eval("gConsoleCmdList[" + std::to_string(i + 1) + "].ShowStr"));
  }
  EXPECT_EQ(listed, entries);
  int first = -1, second = -1;
  for (size_t i = 0; i < listed.size(); ++i) {
    if (listed[i] == "rowtestfirst") first = int(i);
    if (listed[i] == "rowtestsecond") second = int(i);
  }
  EXPECT_GE(first, 0);
  EXPECT_EQ(second, first + 1);
}

// Without an online login the identifier fails: download and reset answer -1, and a read
// finds no data, leaving the details nil.
TEST_F(ScriptOptionRows, LeaderBoardAnswersWithoutALogin) {
  EXPECT_EQ(Eval("ScriptCB_DownloadLeaderBoardData()"), "-1");
  EXPECT_EQ(Eval("ScriptCB_DownloadLeaderBoardData('somebody')"), "-1");
  EXPECT_EQ(Eval("ScriptCB_ResetLeaderBoardPlayerData()"), "-1");
  EXPECT_TRUE(Run("leaderboarddetails_data = 5 ScriptCB_GetLeaderBoardPlayerData()"));
  EXPECT_EQ(Eval("leaderboarddetails_data"), "nil");
  struct Case {
    int state;
    int answer;
  } const kCases[] = {{2, 1}, {0, -1}, {6, -1}, {1, 0}, {3, 0}, {5, 0}};
  for (const Case& c : kCases) {
    EXPECT_EQ(Lua_Callbacks::LeaderBoardDoneAnswer(c.state), c.answer) << c.state;
  }
  EXPECT_EQ(Eval("ScriptCB_LeaderBoardDownloadDone()"),
            std::to_string(Lua_Callbacks::LeaderBoardDoneAnswer(int(StatsManager::GetState()))));
}

// With a login the download asks the statistics service for the player (the request is then
// busy); the reset still answers -1, since the service resets nobody here.
TEST_F(ScriptOptionRows, LeaderBoardDownloadStartsWithALogin) {
  Lua_Callbacks::Services s = ProfileServices();
  s.onlineIdentity = [](uint32_t* id) {
    *id = 5;
    return true;
  };
  Lua_Callbacks::SetServices(s);
  EXPECT_EQ(Eval("(ScriptCB_DownloadLeaderBoardData())"), "nil");  // no result
  EXPECT_EQ(StatsManager::GetState(), StatsManager::kBusy);
  EXPECT_EQ(Eval("ScriptCB_ResetLeaderBoardPlayerData()"), "-1");
}

// One block of a leaderboard record becomes every field of its table, as UTF-16 text: counts,
// the percentage, times as hours, minutes and seconds, the last game's date (only when stored),
// the favourites (only when their text exists) and the two names.
TEST_F(ScriptOptionRows, LeaderBoardBlockFillsEveryField) {
  StatsManager::LeaderBoardPlayerStatsT::Block b;
  b.kills = 1, b.deaths = 2, b.wins = 3, b.losses = 4, b.accuracy = 57, b.headShots = 6;
  b.narrowEscapes = 7, b.captures = 8, b.vehiclesDestroyed = 9, b.livingStreak = 3725;
  b.totalTimePlayed = 360000, b.lastGamePlayed = 1700000000, b.tankBuster = 10;
  b.killingSpree = 11, b.camper = 12, b.survivalist = 13, b.traitor = 14, b.publicEnemy = 15;
  b.meat = 16, b.deadEye = 17, b.pointMan = 18, b.experience = 5000000000LL, b.skill = 1.234f;
  b.favoriteClass = VekHash("no.such.text").Get();
  std::snprintf(b.nemesis, sizeof b.nemesis, "%s", "zed");
  b.nemesisDeaths = 19;
  std::snprintf(b.bait, sizeof b.bait, "%s", "mia");
  b.baitKills = 20;
  struct Field {
    const char* key;
    const char* text;  // null: not set
  };
  const Field fields[] = {
      {"accuracy", "57%"}, {"headShots", "6"}, {"livingStreak", "01:02:05"},
      {"narrowEscapes", "7"}, {"kills", "1"}, {"deaths", "2"}, {"captures", "8"},
      {"vehiclesDestroyed", "9"}, {"lastGamePlayed", "2023-11-14 22:13:20"},
      {"totalTimePlayed", "100:00:00"}, {"wins", "3"}, {"losses", "4"}, {"tankBuster", "10"},
      {"killingSpree", "11"}, {"camper", "12"}, {"survivalist", "13"}, {"traitor", "14"},
      {"publicEnemy", "15"}, {"meat", "16"}, {"deadEye", "17"}, {"pointMan", "18"},
      {"experience", "5000000000"}, {"skill", "1.23"}, {"favoriteClass", nullptr},
      {"favoriteVehicle", nullptr}, {"favoriteWeapon", nullptr}, {"nemesis", "zed"},
      {"nemesisDeaths", "19"}, {"bait", "mia"}, {"baitKills", "20"},
  };
  auto narrow = [&](const char* key) -> std::string {
    lua_getfield(L, -1, key);
    size_t size = 0;
    const char* bytes = lua_tolstring(L, -1, &size);
    std::string out = bytes ? "" : "(none)";
    for (size_t i = 0; bytes && i + 1 < size && (bytes[i] || bytes[i + 1]); i += 2) out += bytes[i];
    lua_pop(L, 1);
    return out;
  };
  lua_newtable(L);
  Lua_Callbacks::LeaderBoard_FilloutTableData(L, b);
  for (const Field& f : fields) EXPECT_EQ(narrow(f.key), f.text ? f.text : "(none)") << f.key;
  lua_pop(L, 1);
  // Never played: no date.
  b.lastGamePlayed = 0;
  lua_newtable(L);
  Lua_Callbacks::LeaderBoard_FilloutTableData(L, b);
  EXPECT_EQ(narrow("lastGamePlayed"), "(none)");
  lua_pop(L, 1);
}

// A known configuration for the adapter: its modes answer exactly, so the arguments the rows
// pass show.
TEST_F(ScriptOptionRows, VideoQueriesPassTheirArguments) {
  VuvVideoConfig::sConfigs.push_back(
      {0, 0, VuvVideoConfig::m_MemoryHint,
       {{1024, 768, true, 0, 0}, {1024, 768, true, 4, 1}, {1280, 1024, true, 4, 1},
        {1600, 1200, false, 4, 1}}});
  EXPECT_EQ(Eval("IsVideoModeSupported(1024, 768)"), "1");       // type and quality 0
  EXPECT_EQ(Eval("IsVideoModeSupported(1024, 768, 4)"), "nil");  // quality 0: no such mode
  EXPECT_EQ(Eval("IsVideoModeSupported(1024, 768, 4, 1)"), "1");
  EXPECT_EQ(Eval("IsVideoModeSupported(1024, 768, 'x', 'y')"), "1");  // taken as absent
  EXPECT_EQ(Eval("select('#', IsVideoModeSupported(1024, 768, 0, 0, 0))"), "0");
  EXPECT_EQ(Eval("select('#', IsVideoModeSupported('a', 768))"), "0");
  EXPECT_EQ(Eval("IsMultisamplingModeSupported(4, 1)"), "1");
  EXPECT_EQ(Eval("IsMultisamplingModeSupported(4)"), "nil");
  EXPECT_TRUE(Run("w, h = GetMaxScreenSizeForMultisamplingMode(4, 1)"));
  EXPECT_EQ(Eval("w .. 'x' .. h"), "1280x1024");
  EXPECT_TRUE(Run("w, h = GetMaxScreenSizeForMultisamplingMode(8, 1)"));  // fails: two nils
  EXPECT_EQ(Eval("tostring(w) .. tostring(h)"), "nilnil");
  EXPECT_TRUE(Run("t, q = GetMaxMultisamplingModeForScreenSize(1024, 768)"));
  EXPECT_EQ(Eval("t .. '/' .. q"), "4/1");
  EXPECT_TRUE(Run("t, q = GetMaxMultisamplingModeForScreenSize(640, 480)"));
  EXPECT_EQ(Eval("tostring(t) .. tostring(q)"), "nilnil");
}

TEST_F(ScriptOptionRows, MultisampleDescriptionsBeginningWithUAreNil) {
  EXPECT_EQ(Eval("GetMultisamplingModeDescription(0)"), "None");
  EXPECT_EQ(Eval("GetMultisamplingModeDescription(4, 0)"), "4x");
  EXPECT_EQ(Eval("GetMultisamplingModeDescription(17)"), "nil");  // "Unsupported"
  EXPECT_EQ(Eval("GetMultisamplingModeDescription(1, 99)"), "nil");
}

TEST_F(ScriptOptionRows, JoinAddressKeepsThirtyOneCharacters) {
  const std::string forty(40, '7');
  EXPECT_TRUE(Run("ScriptCB_SetProfileJoinIP('" + forty + "')"));
  EXPECT_EQ(gJoin, forty.substr(0, 31));
  EXPECT_EQ(Eval("ScriptCB_GetProfileJoinIP()"), forty.substr(0, 31));
  gAllMaps = -1;  // no profile: the empty text
  EXPECT_EQ(Eval("ScriptCB_GetProfileJoinIP()"), "");
}

// A number or a string sets the flag, nil clears it; both apply the profile.
TEST_F(ScriptOptionRows, AllMapsFlagFollowsTheValuesKind) {
  EXPECT_TRUE(Run("ScriptCB_SetMetaAllMapsOn(0)"));
  EXPECT_EQ(gAllMaps, 1);
  EXPECT_EQ(Eval("ScriptCB_IsMetaAllMapsOn()"), "1");
  EXPECT_EQ(Eval("ScriptCB_IsMetaAllMapsOn(1)"), "nil");  // arguments: false
  EXPECT_TRUE(Run("ScriptCB_SetMetaAllMapsOn(nil)"));
  EXPECT_EQ(gAllMaps, 0);
  EXPECT_EQ(gApplied, 2);
  EXPECT_TRUE(Run("ScriptCB_SetMetaAllMapsOn('yes') ScriptCB_SetMetaAllMapsOn({})"));
  EXPECT_EQ(gAllMaps, 0);
  EXPECT_TRUE(Run("ScriptCB_SetMetaAllMapsOn(1, 2) ScriptCB_SetMetaAllMapsOn()"));
  EXPECT_EQ(gApplied, 4);
  gAllMaps = -1;
  EXPECT_EQ(Eval("ScriptCB_IsMetaAllMapsOn()"), "nil");
}

}  // namespace options_rows_test
