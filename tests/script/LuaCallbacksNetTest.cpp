// The network table's rows: the row test over every row, the hosted game's settings and the
// online options, the session list's sorting and filters on a scripted browser, joining, the
// lobby's player list and grades, and the errors and friends rows.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetQOS.h"
#include "net/transport/NetSetup.h"
#include "entity/GameHooks.h"
#include "rules/Character.h"
#include "rules/PlayerPrefs.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/NetScreenDriver.h"
#include "script/callbacks/SessionSort.h"
#include "sound/GameChat.h"
#include "support/LogCapture.h"
#include "tests/script/ScriptRowHarness.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/text/LocalizeWriter.h"
#include "ui/elements/LocalizeDB.h"

namespace netrowstest {

using script_rows::Answer;
using script_rows::Arg;
using script_rows::ArgSpec;
using script_rows::Required;
using script_rows::RowSpec;

// ---- a scripted browser and join session ----

struct Session {
  // GetInfo() hands out a copy of this, and SetSortPosition() writes the sorted position back into
  // it, so a test can read positions through the browser after a sort.
  FindGameData data;
  FindGameRules rules;
  std::vector<std::pair<int, FindGamePlayer>> players;  // by slot
  // Starts as not filtered out. The browser keeps the flag per session, so it stays until
  // SetFiltered() changes it for the session that is current at that moment.
  bool filtered = false;
};

// Names longer than their fields are cut and still terminated. The ping is in seconds while the
// list shows milliseconds: 0.05f appears as pingint 50. Other fields keep the defaults of
// FindGameData, and tests set them afterwards.
Session MakeSession(const char* name, const char* map, int players, int maxPlayers, float ping) {
  Session s;
  std::snprintf(s.data.name, sizeof s.data.name, "%s", name);
  std::snprintf(s.data.map, sizeof s.data.map, "%s", map);
  s.data.numPlayers = players;
  s.data.maxPlayers = maxPlayers;
  s.data.ping = ping;
  return s;
}

// A session browser that works from a vector in memory. A cursor, mCurrent, picks the session that
// the getters and setters without an index act on, so a caller has to move it with SelectFirst()
// and Select() before it reads or marks a session.
class ScriptedBrowser final : public NetFindGame {
 public:
  std::vector<Session> sessions;
  // One-shot signal: a test sets it, the next Update() reports it and clears it.
  bool changed = false;
  bool ready = true;
  int updates = 0;

  // Returns the pending change once. Clearing the flag before returning means a second call
  // answers false unless the test sets it again.
  bool Update() override {
    ++updates;
    const bool c = changed;
    changed = false;
    return c;
  }
  void Cancel() override {}
  void Pause() override {}
  int GetGameCount() override { return int(sessions.size()); }
  // An empty list leaves the cursor at -1, and Current() turns that into null.
  void SelectFirst() override { mCurrent = sessions.empty() ? -1 : 0; }
  // Moves relative to the cursor and wraps at both ends. The extra "+ count" is needed because %
  // keeps the sign in C++: with three sessions, the cursor at 0 and n = -1, the sum is -1 % 3 + 3
  // = 2, the last session.
  void Select(int n) override {
    if (sessions.empty()) return;
    const int count = int(sessions.size());
    mCurrent = ((mCurrent + n) % count + count) % count;
  }
  // The pointer leads into the session's own storage, so it lasts only while the vector is
  // unchanged. Without a current session it is an empty text and not null, because ScriptedJoin
  // builds a std::string from it.
  const char* GetName() override { return Current() ? Current()->data.name : ""; }
  bool GetInfo(FindGameData& data) override {
    if (!Current()) return false;
    data = Current()->data;
    return true;
  }
  // With no current session the answer is true, so a cursor on nothing never looks like a session
  // to be listed.
  bool GetFiltered() override { return Current() ? Current()->filtered : true; }
  void SetFiltered(bool f) override {
    if (Current()) Current()->filtered = f;
  }
  bool GetRules(FindGameRules& rules) override {
    if (!Current()) return false;
    rules = Current()->rules;
    return true;
  }
  bool IsReady() override { return ready; }
  bool IsFinished() override { return false; }
  void Refresh() override {}
  int GetFindType() override { return 0; }
  void SetSelectedSession(int index) override { mSelected = index; }
  int GetSelectedSession() override { return mSelected; }
  // Searches by slot number and not by position in the vector. With players in slots 0 and 3,
  // slots 1 and 2 answer false, and a caller that wants both players has to go on past the gap.
  bool GetPlayerData(int slot, FindGamePlayer& player) override {
    if (!Current()) return false;
    for (const auto& [at, known] : Current()->players) {
      if (at != slot) continue;
      player = known;
      return true;
    }
    return false;
  }
  void SetDirty(bool d) override { mDirty = d; }
  bool GetDirty() override { return mDirty; }
  // Stored in the session's own data, which is where ManyEqualSessionsSortBothWaysWithinTheCaps
  // reads it back.
  void SetSortPosition(uint16_t p) override {
    if (Current()) Current()->data.sortPosition = p;
  }
  void SetNumVisible(int n) override { mVisible = n; }
  int GetNumVisible() override { return mVisible; }
  int GetPercentDone() override { return 40; }
  bool IsMetaGame() override { return false; }
  const char* GetEra() override { return ""; }
  bool GetHostAddr(NetAddr&) override { return false; }
  void AddGame(const NetAddr&) override {}
  void UpdateGame(const NetAddr&, const NetSessionId*, const char*, const FindGameData&,
                  const FindGameRules*) override {}

  int Current_() const { return mCurrent; }

 private:
  // The single bounds check behind the accessors. It covers the cursor's start at -1 and a vector
  // that became shorter than the cursor. The pointer must not be kept across a change of the
  // vector.
  Session* Current() {
    return mCurrent >= 0 && mCurrent < int(sessions.size()) ? &sessions[size_t(mCurrent)] : nullptr;
  }
  // Nothing is current until SelectFirst() or Select() runs.
  int mCurrent = -1;
  int mSelected = -1;
  bool mDirty = true;
  int mVisible = 0;
};

// A join session that makes no progress by itself: it counts what is asked of it, and it stays
// unconnected until a test sets "connected".
class ScriptedJoin final : public NetJoinGame {
 public:
  // Copies the name of the browser's current session at once, so later cursor moves do not change
  // which session this join recorded. A null browser is allowed and gives an empty name, which the
  // next-host test uses.
  explicit ScriptedJoin(NetFindGame* b) : browser(b), joined(b ? b->GetName() : "") {}
  NetFindGame* browser;
  std::string joined;  // the browser's current session when the join began
  bool connected = false;
  bool cancelled = false;
  int updates = 0;
  void Update() override { ++updates; }
  bool IsConnected() override { return connected; }
  bool IsFailed() override { return false; }
  uint32_t GetReason() override { return 0; }
  const char* GetEra() override { return ""; }
  // Start teams live in NetGame, so the answer follows whatever NetGame::SetStartTeam() stored for
  // the slot.
  int GetStartTeam(int slot) override { return NetGame::GetStartTeam(slot); }
  const char* GetPlayerName(int) override { return ""; }
  int GetPlayerCount() override { return 0; }
  int GetPlayerIndex(int) override { return -1; }
  uint32_t GetChangeCount() override { return 0; }
  void Launch() override {}
  bool IsHostPlaying() override { return false; }
  bool IsHostLaunched() override { return false; }
  void ForceWriteShellMove() override {}
  void Cancel() override { cancelled = true; }
  bool IsCancelled() override { return cancelled; }
  void NextHost() override { ++nextHosts; }
  int nextHosts = 0;  // requests for another host
};

// The sessions the next browser starts with, and what the factories made.
std::vector<Session> gNextSessions;
int gBrowsersMade = 0;
// SetUp() does not reset this, so a test has to read it right after the call that makes the
// browser.
int gLastFindType = -1;

// Stands in for the real factory through NetLobby::sFindGameFactory. The sessions are copied, so a
// later change to gNextSessions reaches the next browser and not this one. The caller owns the
// result; TearDown() deletes whatever NetLobby::findGame still holds.
NetFindGame* MakeBrowser(FindType type, const char*, const NetSessionId*) {
  auto* b = new ScriptedBrowser;
  b->sessions = gNextSessions;
  ++gBrowsersMade;
  gLastFindType = type;
  return b;
}
// Takes the session the browser stands on at this moment, so the row under test must move the
// cursor before it asks for a join.
NetJoinGame* MakeJoin(NetFindGame* browser) { return new ScriptedJoin(browser); }

// The cast holds because SetUp() installs MakeBrowser as the factory. A null findGame stays null
// here, so callers check the result before using it.
ScriptedBrowser* Browser() { return static_cast<ScriptedBrowser*>(NetLobby::findGame); }

// ---- services and the profile ----

uint32_t gState = Lua_Callbacks::kShellHash;
// When false, both profile readers below return false without writing to their output, and the
// rows have to answer with their built-in defaults.
bool gHasProfile = true;
Lua_Callbacks::OnlineOpts gOpts;
Lua_Callbacks::LoginMemory gMemory;
std::string gMemoryPassword;  // what the profile's password field would hold
// What the screen-name hook reports; null stands for no named screen. The lobby and friends tests
// set it to the screen their rows work on.
const char* gScreen = nullptr;

// Builds the services the rows call. The lambdas capture nothing and read the variables above, so
// a test can change gState, gOpts or gHasProfile at any time without installing the services
// again. Requests that would change the program are only counted, in script_rows::EffectCount().
Lua_Callbacks::Services NetServices() {
  Lua_Callbacks::Services s;
  s.currentState = [] { return gState; };
  s.requestState = [](uint32_t) { ++script_rows::EffectCount(); };
  s.guiSetScreen = [](const char*) { ++script_rows::EffectCount(); };
  s.guiPopScreen = [](const char*) { ++script_rows::EffectCount(); };
  s.setRuleFlag = [](Lua_Callbacks::RuleFlag, bool) { ++script_rows::EffectCount(); };
  // Returning false leaves the output untouched, so the caller must not use it in that case.
  s.profileOnlineOpts = [](Lua_Callbacks::OnlineOpts* out) {
    if (!gHasProfile) return false;
    *out = gOpts;
    return true;
  };
  s.setProfileOnlineOpts = [](const Lua_Callbacks::OnlineOpts& o) {
    ++script_rows::EffectCount();
    gOpts = o;
    // Narrowing to uint8_t gives the values a byte field would hold: 9 stays 9, 256 becomes 0 and
    // -1 becomes 255. Limits such as the top connection speed are not applied here, so the reading
    // side has to apply them.
    for (int& b : gOpts.bytes) b = uint8_t(b);  // stored as bytes
  };
  s.profileLoginMemory = [](Lua_Callbacks::LoginMemory* out) {
    if (!gHasProfile) return false;
    *out = gMemory;
    return true;
  };
  // Stores what the row passes without change, so a test that inspects gMemory sees exactly what
  // the row decided to remember.
  s.setProfileLoginMemory = [](const Lua_Callbacks::LoginMemory& m) {
    ++script_rows::EffectCount();
    gMemory = m;
  };
  return s;
}

// Gives each test a fresh Lua state with the network rows, scripted factories and a profile in
// memory. The rows work on program-wide variables, so SetUp() saves those and TearDown() puts them
// back; a test that changes a global not handled here has to restore it itself.
class ScriptNetRows : public ::testing::Test {
 protected:
  void SetUp() override {
    // These variables outlive a test, so each one starts from the shell state, a present but empty
    // profile and no sessions.
    gState = Lua_Callbacks::kShellHash;
    gHasProfile = true;
    gOpts = {};
    gMemory = {};
    gScreen = nullptr;
    gNextSessions.clear();
    gBrowsersMade = 0;
    Lua_Callbacks::SetServices(NetServices());
    Lua_Callbacks::ResetNetRows();
    // Both factories must be in place before a script begins a session list or a join, since the
    // rows create their sessions through them.
    NetLobby::sFindGameFactory = MakeBrowser;
    NetLobby::sJoinGameFactory = MakeJoin;
    NetScreenDriver::sHooks.screenName = [] { return gScreen; };
    // Type 1 is the local network. Tests about internet play switch to 2 themselves.
    NetComm::SetConnectType(1);
    // The values are matched to the members of Saved by position. Two neighbours of the same type
    // could be swapped here without a compile error and would then be restored into each other's
    // variable.
    mSaved = {netIsHost, netIsDedicated, netPlayerCount, autoNetEnabled, netInShell, netEnabled, netEnabledNext, netPlayerLimit, netNumBots,
              netAutoAssignTeams, netTeamDamage, netShowNames, netHeroesEnabled,
              netMinPlayersToAutoLaunchDedicated, netDifficulty, PlayerPrefs::mAllUserPrefs[0].difficulty};
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    Lua_Callbacks::InitNet(L);
  }
  void TearDown() override {
    // A test has to leave the Lua stack empty. Whoever calls a row directly from C++ or pushes
    // values must therefore finish with lua_settop(L, 0).
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);
    // The join goes before the browser because it keeps a pointer to it. Each pointer is cleared
    // after its delete, so the next test finds no session rather than a dangling one; deleting a
    // null pointer is harmless.
    delete NetLobby::joinGame;
    NetLobby::joinGame = nullptr;
    delete NetLobby::findGame;
    NetLobby::findGame = nullptr;
    // This also frees the ScriptedLobby that ScriptNetLobby::SetUp() puts here.
    delete NetLobby::hostGame;
    NetLobby::hostGame = nullptr;
    NetLobby::sFindGameFactory = nullptr;
    NetLobby::sJoinGameFactory = nullptr;
    NetScreenDriver::sHooks.screenName = nullptr;
    Lua_Callbacks::ResetNetRows();
    Lua_Callbacks::SetServices({});
    NetSetup::ClearGameError();
    NetSetup::ClearLoginError();
    // A hash of 0 stands for no password, and tests that do not give one expect to find 0.
    NetSetup::mPasswordHash = 0;
    // The connection type is not among the saved values; the fixture leaves type 2 behind,
    // whatever the test chose.
    NetComm::SetConnectType(2);
    netIsHost = mSaved.host;
    netIsDedicated = mSaved.dedicated;
    netPlayerCount = mSaved.playerCount;
    autoNetEnabled = mSaved.autoNet;
    NetSetup::mNoticeNoCable = false;
    NetSetup::mLoginErrorsAreFatal = false;
    netInShell = mSaved.inShell;
    netEnabled = mSaved.enabled;
    netEnabledNext = mSaved.enabledNext;
    netPlayerLimit = mSaved.limit;
    netNumBots = mSaved.bots;
    netAutoAssignTeams = mSaved.autoAssign;
    netTeamDamage = mSaved.teamDamage;
    netShowNames = mSaved.showNames;
    netHeroesEnabled = mSaved.heroes;
    netMinPlayersToAutoLaunchDedicated = mSaved.minPlayers;
    netDifficulty = mSaved.difficulty;
    PlayerPrefs::mAllUserPrefs[0].difficulty = mSaved.prefsDifficulty;
    // Like the connection type, automatic aim, the private flag and the session flags go back to
    // fixed values, not to saved ones.
    NetGame::SetAutoAim(true);
    NetSetup::mPrivateGame = false;
    NetSetup::SetInNetGame(false);
    isInSession = false;
  }
  // Returns whether the script ran, so callers wrap it in ASSERT_TRUE: going on after a failed
  // script would compare stale globals.
  bool Run(const std::string& text) { return script_rows::RunLua(L, text); }
  // Answers come back as text: nil compares as "nil" and the number 5 as "5". The argument has to
  // be one Lua expression, so longer code is wrapped in a function that is called at once.
  std::string Eval(const std::string& expression) { return script_rows::EvalLua(L, expression); }

  // The member order is part of the contract with the brace list in SetUp(). A new member needs
  // its value at the same place there and a line in TearDown().
  struct Saved {
    bool host, dedicated;
    int playerCount;
    bool autoNet, inShell, enabled, enabledNext;
    int limit, bots;
    bool autoAssign, teamDamage, showNames, heroes;
    int minPlayers, difficulty, prefsDifficulty;
  } mSaved{};
  lua_State* L = nullptr;
};

// ---- the row test ----

const std::vector<RowSpec>& NetRows() {
  // These short names describe how a row treats one argument. In each, the kind comes first, then
  // the answer to a missing argument, then the answer to one of the wrong type.
  const ArgSpec any = {Arg::kAny, Answer::kTaken, Answer::kTaken};
  const ArgSpec onlyText = {Arg::kText, Answer::kNothing, Answer::kNothing};
  const ArgSpec onlyString = {Arg::kUnicode, Answer::kNothing, Answer::kNothing};
  const ArgSpec onlyNumber = {Arg::kInteger, Answer::kNothing, Answer::kNothing};
  // Differs from "any" in the missing case alone: leaving the argument out makes the row do
  // nothing, while a value of any type is taken. A setter for which nil means "off" can so tell
  // nil from no argument.
  const ArgSpec anyButRequired = {Arg::kAny, Answer::kNothing, Answer::kTaken};
  const Answer nothing = Answer::kNothing;
  // Built once, on the first call. A row's line gives its name, its arguments, the number of
  // results and, where stated, the answer to a wrong argument count. The list is compared with the
  // whole network table, so a new row there needs a line here.
  static const std::vector<RowSpec> rows = {
      // Roles and flags.
      {"ScriptCB_OpenNetShell", {any}},
      {"ScriptCB_CloseNetShell", {any}},
      {"ScriptCB_IsNetworkOn", {}, 1},
      {"ScriptCB_IsInShell", {}, 1},
      {"ScriptCB_InNetGame", {}, 1},
      {"ScriptCB_SetInNetGame", {any}, 1},
      {"ScriptCB_InNetSession", {}, 1},
      {"ScriptCB_InMultiplayer", {}, 1},
      {"ScriptCB_NetWasHost", {}, 1},
      {"ScriptCB_NetWasClient", {}, 1},
      {"ScriptCB_NetWasDedicated", {}, 1},
      {"ScriptCB_NetWasDedicatedQuit", {}, 1},
      {"ScriptCB_GetAmHost", {}, 1},
      {"ScriptCB_SetAmHost", {any}},
      {"ScriptCB_IsDedicated", {}, 1},
      {"ScriptCB_SetDedicated", {any}},
      {"ScriptCB_IsAutoNet", {}, 1},
      {"ScriptCB_EndAutoNet", {}},
      {"ScriptCB_GetAutoNetMode", {}, 1},
      {"ScriptCB_IsLaunchReady", {}, 1},
      // The hosted game's settings.
      {"ScriptCB_SetNetGameDefaults",
       {onlyNumber, onlyNumber, onlyNumber, onlyNumber, any, any, any, onlyNumber, any, onlyNumber}},
      {"ScriptCB_GetNetGameDefaults", {}, 13},
      {"ScriptCB_SetHostLimit", {onlyNumber}, 0, nothing},
      {"ScriptCB_SetGameName", {onlyText}, 0, nothing},
      {"ScriptCB_GetGameName", {}, 1},
      {"ScriptCB_SetNumBots", {onlyNumber}, 0, nothing},
      {"ScriptCB_GetAutoAssignTeams", {}, 1},
      // Connection and online options.
      {"ScriptCB_GetConnectType", {}, 1},
      {"ScriptCB_SetConnectType", {onlyText}, 0, nothing},
      {"ScriptCB_GetOnlineService", {}, 1},
      {"ScriptCB_GetOnlineOpts", {}, 9},
      {"ScriptCB_SetOnlineOpts",
       {anyButRequired, any, onlyNumber, any, any, any, any, any, any}, 0, nothing},
      {"ScriptCB_SetGSProfileInfo", {onlyString, onlyString, onlyString, onlyNumber, onlyNumber}, 0, nothing},
      {"ScriptCB_GetGSProfileInfo", {}, 5},
      {"ScriptCB_GetIPAddr", {}, 1},
      {"ScriptCB_IsNetCableIn", {}, 1},
      {"ScriptCB_IsNetHWPresent", {}, 1},
      {"ScriptCB_SetNoticeNoCable", {any}},
      // Platform services.
      {"ScriptCB_CheckForPatch", {{Arg::kAny, Answer::kNothing, Answer::kTaken}}, 1, nothing},
      {"ScriptCB_EnableJournal", {}},
      {"ScriptCB_UploadJournals", {}},
      {"ScriptCB_DownloadJournals", {}},
      {"ScriptCB_EnablePlayback", {}},
      {"ScriptCB_SkipToNTGUI", {}, 1},
      {"ScriptCB_ResetSkipToNTGUI", {}},
      {"ScriptCB_GetSkipToNTGUIProfileName", {}, 1},
      // Session lists.
      {"ScriptCB_BeginSessionList", {}, 1},
      {"ScriptCB_UpdateSessionList", {}},
      {"ScriptCB_GetSessionList", {}},
      {"ScriptCB_PauseSessionList", {}},
      {"ScriptCB_CancelSessionList", {}},
      {"ScriptCB_LaunchSessionList", {}},
      {"ScriptCB_IsSessionReady", {}, 1},
      {"ScriptCB_GetSessionListPercent", {}, 1},
      {"ScriptCB_ClearPrevSessionId", {}},
      {"ScriptCB_GetExtraSessionInfo", {}},
      {"ScriptCB_SetSessionSortMode", {onlyNumber}, 0, nothing},
      {"ScriptCB_GetSessionSortMode", {}, 1},
      {"ScriptCB_SetSortOrder", {anyButRequired}, 0, nothing},
      {"ScriptCB_GetSortOrder", {}, 1},
      {"ScriptCB_ApplyFilters",
       {onlyString, onlyString, onlyString, onlyString, onlyString, onlyString}, 0, nothing},
      {"ScriptCB_NextHost", {}},
      {"ScriptCB_PreviousHost", {}},
      {"ScriptCB_BeginDSSessionList", {}},
      {"ScriptCB_UpdateDSSessionList", {}},
      {"ScriptCB_GetDSSessionList", {}},
      {"ScriptCB_LaunchDSSessionList", {}},
      {"ScriptCB_CancelDSSessionList", {}},
      // Joining and leaving.
      {"ScriptCB_BeginJoin", {}},
      {"ScriptCB_BeginJoinIP", {onlyText}},
      {"ScriptCB_BeginJoinSpecial", {}},
      {"ScriptCB_IsSpecialJoinPending", {}, 1},
      {"ScriptCB_IsCmdlineJoinPending", {}, 1},
      {"ScriptCB_GetCmdlineLogin", {}, 3},
      {"ScriptCB_BeginQuickmatch", {}},
      {"ScriptCB_UpdateQuickmatch", {}},
      {"ScriptCB_LaunchQuickmatch", {}},
      {"ScriptCB_CancelQuickmatch", {}},
      {"ScriptCB_IsQuickmatchDone", {}, 1},
      {"ScriptCB_IsBadNetworkConnection", {}, 1},
      {"ScriptCB_CanSupportMaxPlayers", {}, 1},
      {"ScriptCB_UpdateJoin", {}},
      {"ScriptCB_LaunchJoin", {}},
      {"ScriptCB_CancelJoin", {}},
      {"ScriptCB_IsJoinDone", {}, 1},
      {"ScriptCB_BeginLeave", {}},
      {"ScriptCB_UpdateLeave", {}},
      {"ScriptCB_LaunchLeave", {}},
      {"ScriptCB_CancelLeave", {}},
      {"ScriptCB_IsLeaveDone", {}, 1},
      {"ScriptCB_AutoNetJoin", {}, 1},
      // The lobby.
      {"ScriptCB_BeginLobby", {}},
      {"ScriptCB_UpdateLobby", {}},
      {"ScriptCB_LaunchLobby", {}},
      {"ScriptCB_CancelLobby", {}},
      {"ScriptCB_HasServerLaunched", {}, 1},
      {"ScriptCB_GetLobbyPlayerlist", {}},
      {"ScriptCB_GetLobbyPlayerCount", {}, 1},
      {"ScriptCB_GetLobbyPlayerFlags", {onlyText}, 3, nothing},
      {"ScriptCB_LobbyAction", {onlyText, onlyText}, 0, nothing},
      {"ScriptCB_VoteKick", {onlyText}, 0, nothing},
      {"ScriptCB_VoteOrNominate", {}},
      {"ScriptCB_IsBootInvitePending", {}, 1},
      {"ScriptCB_SetVoiceLocalEchoEnable", {any}},
      {"ScriptCB_CanClientLeaveStats", {}, 1},
      {"ScriptCB_BeginMPMetagame", {}},
      {"ScriptCB_UpdateMPMetagame", {}},
      // Login, errors and friends.
      {"ScriptCB_SetNetLoginName", {onlyText}, 0, nothing},
      {"ScriptCB_StartLogin", {onlyString, onlyString, onlyString}},
      {"ScriptCB_StartLoginDedicatedServer", {}},
      {"ScriptCB_CancelLogin", {}},
      {"ScriptCB_IsLoginDone", {}, 1},
      {"ScriptCB_TrackLoginErrors", {any}},
      {"ScriptCB_GetError", {}, 2},
      {"ScriptCB_GetLatestError", {}, 2},
      {"ScriptCB_ClearError", {}},
      {"ScriptCB_BeginFriends", {any}},
      {"ScriptCB_UpdateFriends", {any}},
      {"ScriptCB_CancelFriends", {}},
      {"ScriptCB_GetFriendActions", {}, 1},
      {"ScriptCB_DoFriendAction", {onlyString, {Arg::kAny, Answer::kNothing, Answer::kTaken}}, 0, nothing},
      {"ScriptCB_GetFriendStateStr", {}, 1},
      {"ScriptCB_GetFriendListIcon", {}, 1},
  };
  return rows;
}

// The count returned by the group check must equal kNetRows, so this fails when the table and the
// list in NetRows() drift apart.
TEST_F(ScriptNetRows, EveryRowAnswersTheRowTest) {
  gState = Lua_Callbacks::kMissionHash;  // the lobby's shell steps make no sessions here
  EXPECT_EQ(script_rows::CheckRowGroup(L, NetRows(), Lua_Callbacks::NetTable(), {},
                                       script_rows::Cover::kWhole),
            size_t(Lua_Callbacks::kNetRows));
}

// ---- roles, session flags and small queries ----

// The rows no screen of the demo calls, by what their answer must be after a set-up: each case
// prepares the network flags, runs a script and reads one expression.
TEST_F(ScriptNetRows, RoleFlagsAndQueriesAnswerWhatTheSessionHolds) {
  // The cases share one Lua state and one set of globals, so a case also sees what the ones before
  // it left. A case whose answer depends on a flag has to set that flag in its own preparation.
  struct Case {
    const char* what;
    // A plain function pointer, so the preparing lambdas cannot capture anything and work on the
    // global flags directly.
    void (*prepare)();
    const char* script;
    const char* expression;
    const char* expected;
  };
  auto none = [] {};
  const Case cases[] = {
      {"host", none, "ScriptCB_OpenNetShell(1) ScriptCB_SetAmHost(1)", "ScriptCB_GetAmHost()", "1"},
      {"client", none, "ScriptCB_OpenNetShell(1) ScriptCB_SetAmHost(1) ScriptCB_SetAmHost(nil)",
       "ScriptCB_GetAmHost()", "nil"},
      {"the next game a network one in a network shell", [] { netInShell = true, netEnabledNext = false; },
       "ScriptCB_OpenNetShell(1) ScriptCB_SetAmHost(1)", "ScriptCB_IsNetworkOn()", "1"},
      // Outside a network shell (a single-player mission's script) the call is refused: the next
      // mission would be a network one with no session, which never ends.
      {"no network game outside a network shell", [] { netInShell = true, netEnabledNext = false; },
       "ScriptCB_CloseNetShell(1) ScriptCB_SetAmHost(1)", "ScriptCB_IsNetworkOn()", "nil"},
      {"no client outside a network shell", [] { netInShell = true, netEnabledNext = false; },
       "ScriptCB_SetAmHost(nil)", "ScriptCB_IsNetworkOn()", "nil"},
      {"dedicated", none, "ScriptCB_SetDedicated(1)", "ScriptCB_IsDedicated()", "1"},
      {"not dedicated", [] { netIsDedicated = true; }, "ScriptCB_SetDedicated(nil)",
       "ScriptCB_IsDedicated()", "nil"},
      {"in a net game", none, "ScriptCB_SetInNetGame(1)", "ScriptCB_InNetGame()", "1"},
      {"out of a net game", none, "ScriptCB_SetInNetGame(1) ScriptCB_SetInNetGame(nil)",
       "ScriptCB_InNetGame()", "nil"},
      {"the setter's argument back", none, "", "ScriptCB_SetInNetGame('yes')", "yes"},
      {"in the shell", [] { netInShell = true; }, "", "ScriptCB_IsInShell()", "1"},
      {"in a mission", [] { netInShell = false; }, "", "ScriptCB_IsInShell()", "nil"},
      {"the shell asks the next game", [] { netInShell = true, netEnabled = false, netEnabledNext = true; },
       "", "ScriptCB_IsNetworkOn()", "1"},
      {"the shell ignores this game", [] { netInShell = true, netEnabled = true, netEnabledNext = false; },
       "", "ScriptCB_IsNetworkOn()", "nil"},
      {"a mission asks this game", [] { netInShell = false, netEnabled = true, netEnabledNext = false; },
       "", "ScriptCB_IsNetworkOn()", "1"},
      {"automatic session ended", [] { autoNetEnabled = true; }, "ScriptCB_EndAutoNet()",
       "ScriptCB_IsAutoNet()", "nil"},
      {"game name", none, "ScriptCB_SetGameName('Camp Seven')", "ScriptCB_GetGameName()", "Camp Seven"},
      {"game name needs one string", none, "ScriptCB_SetGameName('One') ScriptCB_SetGameName('Two', 1)",
       "ScriptCB_GetGameName()", "One"},
      {"bots", none, "ScriptCB_SetNumBots(9)", "({ScriptCB_GetNetGameDefaults()})[3]", "9"},
      {"bots need one number", none, "ScriptCB_SetNumBots(9) ScriptCB_SetNumBots('x')",
       "({ScriptCB_GetNetGameDefaults()})[3]", "9"},
      {"automatic teams", [] { netAutoAssignTeams = true; }, "", "ScriptCB_GetAutoAssignTeams()", "1"},
      {"chosen teams", [] { netAutoAssignTeams = false; }, "", "ScriptCB_GetAutoAssignTeams()", "nil"},
      {"network hardware", none, "", "ScriptCB_IsNetHWPresent()", "1"},
      {"no skip to the network screens", none, "ScriptCB_ResetSkipToNTGUI()", "ScriptCB_SkipToNTGUI()", "nil"},
  };
  // The cases rename the hosted game and the fixture does not save that name, so it is kept here
  // and put back after the loop.
  const std::string gameName = NetSetup::GetHostName();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    // An empty script is a valid chunk that does nothing, which the cases that only query
    // something rely on.
    ASSERT_TRUE(Run(c.script));
    EXPECT_EQ(Eval(c.expression), c.expected);
  }
  NetSetup::SetGameName(gameName.c_str());
  // The cable notice is the flag itself.
  ASSERT_TRUE(Run("ScriptCB_SetNoticeNoCable(1)"));
  EXPECT_TRUE(NetSetup::mNoticeNoCable);
  ASSERT_TRUE(Run("ScriptCB_SetNoticeNoCable(nil)"));
  EXPECT_FALSE(NetSetup::mNoticeNoCable);
}

// ---- settings ----

// The defaults a host over the internet reports are bounded by its connection speed; on the
// local network only the player limit follows the maximum; other machines see the larger of
// the two maxima.
TEST_F(ScriptNetRows, NetGameDefaultsFollowTheRoleAndTheConnection) {
  // One role and connection with the expected results 1, 2, 4 and 12 of
  // ScriptCB_GetNetGameDefaults().
  struct Case {
    const char* what;
    bool host;
    int connectType;
    int speed;
    int limit, maxPlayers, maxAI, dedicatedPlayers;
  };
  // The maxima and the limit start at 50, above what either internet case expects, so 4 and 33 can
  // come only from the bound by connection speed. For those hosts the dedicated count is one
  // lower, 3 and 32; on the local network it stays at 50.
  netMaxNonDedicatedPlayers = 50;
  netMaxDedicatedPlayers = 50;
  netPlayerLimit = 50;
  // GetHostIndex() returns a reference, so the index can be saved, replaced by -1 for the cases
  // and written back at the end. The fixture does not restore it.
  const int hostIndex = NetGameP::GetHostIndex();
  NetGameP::GetHostIndex() = -1;
  const Case cases[] = {
      {"internet host, speed 0", true, 2, 0, 4, 4, 32, 3},
      {"internet host, speed 9 counts as 5", true, 2, 9, 33, 33, 32, 32},
      {"local network host", true, 1, 0, 50, 50, 32, 50},
      {"client", false, 2, 0, 50, 50, 32, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    netIsHost = c.host;
    NetComm::SetConnectType(c.connectType);
    // Written straight into the stored options, past the setter row, so that the query itself has
    // to bring 9 down to 5.
    gOpts.bytes[Lua_Callbacks::kConnectionSpeedByte] = c.speed;
    ASSERT_TRUE(Run("r = {ScriptCB_GetNetGameDefaults()}"));
    EXPECT_EQ(Eval("r[1]"), std::to_string(c.limit));
    EXPECT_EQ(Eval("r[2]"), std::to_string(c.maxPlayers));
    EXPECT_EQ(Eval("r[4]"), std::to_string(c.maxAI));
    EXPECT_EQ(Eval("r[12]"), std::to_string(c.dedicatedPlayers));
  }
  // A client takes the dedicated maxima when they are larger.
  netIsHost = false;
  // 40 is above the 32 the cases just reported, so the larger of the two maxima changes from 32 to
  // 40. The old value goes back right after the check.
  netMaxDedicatedAI = 40;
  ASSERT_TRUE(Run("r = {ScriptCB_GetNetGameDefaults()}"));
  EXPECT_EQ(Eval("r[4]"), "40");
  netMaxDedicatedAI = 32;
  NetGameP::GetHostIndex() = hostIndex;
}

// The call with ten values differs from the first one only by the last number, so the first shows
// that the count alone decides whether anything is stored.
TEST_F(ScriptNetRows, SetNetGameDefaultsTakesTenOrElevenArguments) {
  ASSERT_TRUE(Run("ScriptCB_SetNetGameDefaults(12, 4, 1, 0, 1, nil, nil, 2, 1)"));  // nine: nothing
  // Nine arguments must leave the limit as it was; had the row stored its first argument before
  // counting, the limit would be 12 here.
  EXPECT_NE(netPlayerLimit, 12);
  ASSERT_TRUE(Run("ScriptCB_SetNetGameDefaults(12, 4, 1, 0, 1, nil, nil, 2, 1, 3)"));
  // The arguments land in order: 12 is the limit, 4 the bots, 1 team damage, 0 automatic aim, 1
  // the private flag, the two nils shown names and automatic teams, 2 the fewest players for a
  // dedicated launch, 1 heroes and 3 the difficulty.
  EXPECT_EQ(netPlayerLimit, 12);
  EXPECT_EQ(netNumBots, 4);
  EXPECT_TRUE(netTeamDamage);
  EXPECT_FALSE(NetGame::IsAutoAim());
  EXPECT_TRUE(NetSetup::mPrivateGame);
  EXPECT_FALSE(netShowNames);
  EXPECT_FALSE(netAutoAssignTeams);
  EXPECT_EQ(netMinPlayersToAutoLaunchDedicated, 2);
  EXPECT_TRUE(netHeroesEnabled);
  EXPECT_EQ(PlayerPrefs::mAllUserPrefs[0].difficulty, 3);
  // Without an eleventh argument no password is set, so the hash stays 0.
  EXPECT_EQ(NetSetup::mPasswordHash, 0u);
  ASSERT_TRUE(Run("ScriptCB_SetNetGameDefaults(8, 4, 0, 1, 0, 1, 1, 0, 0, 7, 'secret')"));
  // The limit became 8, so the second call did take effect. The unchanged difficulty below is thus
  // a refusal of the value 7 alone and not of the whole call.
  EXPECT_EQ(netPlayerLimit, 8);
  EXPECT_EQ(PlayerPrefs::mAllUserPrefs[0].difficulty, 3);  // 7 is no difficulty
  // The hash covers the six characters of the password without a terminator and starts from 0.
  EXPECT_EQ(NetSetup::mPasswordHash, CalcCRC("secret", 6, 0));
  EXPECT_EQ(Eval("({ScriptCB_GetNetGameDefaults()})[5]"), "0");
  EXPECT_EQ(Eval("({ScriptCB_GetNetGameDefaults()})[6]"), "100");
}

// A copy the matchmaking client started to host takes its command's player count as the limit,
// whatever a lobby left as the players its connection supports; any other copy keeps the
// script's limit.
TEST_F(ScriptNetRows, AMatchmakingHostsLimitIsItsCommandsPlayerCount) {
  // Not among the fixture's saved values, so it is put back at the end of the test.
  const int32_t supported = NetQOS::netMaxPlayersSupported;
  NetQOS::netMaxPlayersSupported = 3;  // as a lobby at the lowest connection speed leaves it
  struct Case {
    int commanded;  // -1: no such service
    int limit;
  };
  // A command of 24 players wins over the script's 12. A command of 0 names no count and a missing
  // service cannot name one, so both leave 12. None of them gives 3, the number a lobby left
  // behind.
  for (const Case& c : {Case{24, 24}, Case{0, 12}, Case{-1, 12}}) {
    SCOPED_TRACE(c.commanded);
    // Static, because the service lambda below captures nothing and can still read a static
    // variable.
    static int sCommanded = 0;
    sCommanded = c.commanded;
    // Starts from fresh services in each pass, so the case with -1 really lacks matchmakingPlayers
    // and does not inherit it from the pass before.
    Lua_Callbacks::Services s = NetServices();
    s.launchedByMatchmaking = [] { return true; };
    if (c.commanded >= 0) s.matchmakingPlayers = [] { return sCommanded; };
    Lua_Callbacks::SetServices(s);
    ASSERT_TRUE(Run("ScriptCB_SetNetGameDefaults(12, 4, 1, 0, 1, nil, nil, 2, 1, 3)"));
    EXPECT_EQ(netPlayerLimit, c.limit);
  }
  NetQOS::netMaxPlayersSupported = supported;
}

// A demo build's games always assign teams themselves, whatever the stored choice.
TEST_F(ScriptNetRows, ADemoBuildReportsAutomaticTeams) {
  // With the stored choice off, the "1" below can come only from the demo build.
  netAutoAssignTeams = false;
  EXPECT_EQ(Eval("({ScriptCB_GetNetGameDefaults()})[8]"), "nil");
  // Copies the installed services and changes a single member, so the profile and state services
  // keep working.
  Lua_Callbacks::Services s = Lua_Callbacks::GetServices();
  s.demoBuild = [] { return true; };
  Lua_Callbacks::SetServices(s);
  EXPECT_EQ(Eval("({ScriptCB_GetNetGameDefaults()})[8]"), "1");
  EXPECT_FALSE(netAutoAssignTeams);  // only the answer, not the stored choice
}

TEST_F(ScriptNetRows, ConnectTypeAndOnlineOptions) {
  // Starts from the internet type, so that a refused 'LAN' is visible as an unchanged 2. The
  // setter wants lower case, while the getter answers in capitals.
  NetComm::SetConnectType(2);
  ASSERT_TRUE(Run("ScriptCB_SetConnectType('LAN')"));  // capitals: nothing
  EXPECT_EQ(NetComm::GetConnectType(), 2);
  ASSERT_TRUE(Run("ScriptCB_SetConnectType('lan')"));
  EXPECT_EQ(Eval("ScriptCB_GetConnectType()"), "LAN");

  // A stored speed of 9 reads as 5; the fourth byte reads 20 while it is 0.
  ASSERT_TRUE(Run("ScriptCB_SetOnlineOpts(1, nil, 7, 1, 2, 9, 0, 4, 1)"));
  // The setter keeps the raw 9; bringing it down to 5 happens when the options are read, as r[6]
  // shows.
  EXPECT_EQ(gOpts.bytes[Lua_Callbacks::kConnectionSpeedByte], 9);
  ASSERT_TRUE(Run("r = {ScriptCB_GetOnlineOpts()}"));
  EXPECT_EQ(Eval("r[1]"), "1");
  EXPECT_EQ(Eval("r[2]"), "nil");
  EXPECT_EQ(Eval("r[3]"), "7");
  EXPECT_EQ(Eval("r[6]"), "5");
  EXPECT_EQ(Eval("r[7]"), "20");
  EXPECT_EQ(Eval("r[9]"), "1");
  // Without a profile the row still gives all its results, from built-in values.
  gHasProfile = false;
  ASSERT_TRUE(Run("r = {ScriptCB_GetOnlineOpts()}"));
  // The first value is nil and table.concat() raises an error on nil, hence tostring(). The second
  // and ninth results are not compared here.
  EXPECT_EQ(Eval("table.concat({tostring(r[1]), r[3], r[4], r[5], r[6], r[7], r[8]}, ',')"), "nil,10,10,10,0,20,0");
}

// Remember 2 keeps nick and e-mail and never the password; reading it back gives an empty one.
TEST_F(ScriptNetRows, TheLoginMemoryNeverKeepsThePassword) {
  ASSERT_TRUE(Run("ScriptCB_SetGSProfileInfo('nick', 'a@b', 'pw', 2, 5)"));
  EXPECT_STREQ(gMemory.nick, "nick");
  EXPECT_STREQ(gMemory.email, "a@b");
  // Remember 2 is stored as given, while the last argument is limited on the way in: 5 becomes 2.
  EXPECT_EQ(gMemory.remember, 2);
  EXPECT_EQ(gMemory.level, 2);  // clamped
  ASSERT_TRUE(Run("n, e, p, r, l = ScriptCB_GetGSProfileInfo()"));
  EXPECT_EQ(Eval("n .. '|' .. e .. '|' .. p .. '|' .. r"), "nick|a@b||2");
  // Remember 0 also wipes what an earlier call stored, so the nickname is empty and not merely
  // left alone.
  ASSERT_TRUE(Run("ScriptCB_SetGSProfileInfo('nick', 'a@b', 'pw', 0, 0)"));
  EXPECT_STREQ(gMemory.nick, "");
  gHasProfile = false;
  // Three empty texts, then remember 1 and level 0: joined with '|' they give "|||1|0".
  EXPECT_EQ(Eval("table.concat({ScriptCB_GetGSProfileInfo()}, '|')"), "|||1|0");
}

// The patch check runs once on its own thread; the result reads 3 once it has run.
TEST_F(ScriptNetRows, ThePatchCheckRunsOnceOnItsThread) {
  // Mode 2 only asks for the result, which is 0 before a check has run. Mode 1 starts the check
  // and itself answers 0.
  EXPECT_EQ(Eval("ScriptCB_CheckForPatch(2)"), "0");
  EXPECT_EQ(Eval("ScriptCB_CheckForPatch(1)"), "0");
  // Waits for the thread to end. Without this the next query could come before the result is
  // written and still read 0.
  Lua_Callbacks::JoinPatchCheck();
  EXPECT_EQ(Eval("ScriptCB_CheckForPatch(2)"), "3");
  EXPECT_EQ(Eval("ScriptCB_CheckForPatch(1)"), "0");  // nothing starts again
  EXPECT_EQ(Eval("ScriptCB_CheckForPatch(2)"), "3");
  // The outer parentheses cut a Lua call to exactly one value, so a row that returns no results
  // reads as nil here.
  EXPECT_EQ(Eval("(ScriptCB_CheckForPatch())"), "nil");  // no mode: no result
}

// ---- the session list ----

class ScriptNetSessions : public ScriptNetRows {
 protected:
  // Starts a list over the given sessions and runs one update step. The sessions must be set
  // before the script runs, because the factory copies them while ScriptCB_BeginSessionList() is
  // at work.
  void Begin(std::vector<Session> sessions) {
    gNextSessions = std::move(sessions);
    // The rows read and fill these globals as the session list screen would provide them, so the
    // tables have to exist before the list begins.
    ASSERT_TRUE(Run("mpsessionlist_listbox_layout = {SelectedIdx = 0, CursorIdx = 0, FirstShownIdx = 1} "
                    "ifs_mp_sessionlist = {} ScriptCB_BeginSessionList()"));
    ASSERT_NE(Browser(), nullptr);
    // Called directly as a C function, so anything it leaves on the stack has to be cleared here,
    // or the check in TearDown() fails.
    Lua_Callbacks::ScriptCB_UpdateSessionList(L);
    lua_settop(L, 0);
  }
  // The listed names in row order.
  std::string Names() {
    // Wrapped in an anonymous function that is called at once, because Eval() takes one expression
    // and the loop needs statements.
    return Eval("(function() local t = {} for i = 1, table.getn(mpsessionlist_listbox_contents) do "
                "t[i] = mpsessionlist_listbox_contents[i].namestr end return table.concat(t, ',') end)()");
  }
};

TEST_F(ScriptNetSessions, SortModesAndTheirTies) {
  // Two sessions share a ping of 0.10 and three share four players, so each mode has ties to
  // settle. The name settles the first pair: a comes before d.
  Begin({MakeSession("b", "abcdc", 4, 8, 0.20f), MakeSession("a", "abcdr", 4, 8, 0.10f),
         MakeSession("c", "abcda", 6, 8, 0.05f), MakeSession("d", "abcdi", 4, 8, 0.10f)});
  EXPECT_EQ(Names(), "c,a,d,b");  // mode 4: lower ping first, ties by name
  // Reversing turns the ties round as well: "c,a,d,b" becomes exactly "b,d,a,c", so the second
  // order is the full mirror of the first.
  ASSERT_TRUE(Run("ScriptCB_SetSessionSortMode(4)"));  // the same mode again reverses
  EXPECT_EQ(Eval("ScriptCB_GetSortOrder()"), "nil");
  EXPECT_EQ(Names(), "b,d,a,c");
  // Asking for the current mode flips the direction, so the two last calls flip it and flip it
  // back. What remains is the order set by ScriptCB_SetSortOrder(1), whatever the direction was
  // before.
  ASSERT_TRUE(Run("ScriptCB_SetSessionSortMode(1) ScriptCB_SetSortOrder(1) ScriptCB_SetSessionSortMode(1) "
                  "ScriptCB_SetSessionSortMode(1)"));
  EXPECT_EQ(Names(), "c,a,d,b");  // more players first, equal ones by ping then name
  // The first call switches to mode 2 and the two repeats cancel each other out.
  ASSERT_TRUE(Run("ScriptCB_SetSessionSortMode(2) ScriptCB_SetSessionSortMode(2) ScriptCB_SetSessionSortMode(2)"));
  EXPECT_EQ(Names(), "a,b,c,d");
  // The fifth letters are 'a' for c, 'i' for d, 'c' for b and 'r' for a. The last two count as
  // equal here, so the ping decides between them and puts a (0.10) before b (0.20).
  ASSERT_TRUE(Run("ScriptCB_SetSessionSortMode(6) ScriptCB_SetSessionSortMode(6) ScriptCB_SetSessionSortMode(6)"));
  EXPECT_EQ(Names(), "c,d,a,b");  // 'A' and 'I' before 'C' and 'R', then ping and name
  // A number past the last mode is brought down to 7 rather than refused.
  ASSERT_TRUE(Run("ScriptCB_SetSessionSortMode(99)"));
  EXPECT_EQ(Eval("ScriptCB_GetSessionSortMode()"), "7");
  // A row carries what the list shows.
  EXPECT_EQ(Eval("mpsessionlist_listbox_contents[1].numplayers .. ' ' .. mpsessionlist_listbox_contents[1].pingint"),
            "6/8 50");
  // The totals cover the whole list: four sessions, and 4 + 4 + 6 + 4 = 18 players.
  EXPECT_EQ(Eval("ifs_mp_sessionlist.iNumSessions .. ' ' .. ifs_mp_sessionlist.iNumPlayers"), "4 18");
}

// The fifth character of a short map name counts as 0, so that mode 6 never reads past it.
TEST_F(ScriptNetSessions, ShortMapNamesSortFirstInTheEraMode) {
  const SessionSortRecord shortName{0, 0, "x", 0.1f, 0, 3, "abc"};
  const SessionSortRecord eraA{0, 0, "y", 0.1f, 1, 3, "abcda"};
  EXPECT_LT(SessionSort::Compare(shortName, eraA, 6), 0);
  // Swapping the arguments has to swap the sign. A comparison that broke this would give a sort
  // contradictory answers.
  EXPECT_GT(SessionSort::Compare(eraA, shortName, 6), 0);
}

TEST_F(ScriptNetSessions, FiltersAdmitAndDrop) {
  // Each filter has something to admit and something to drop: pings of 100, 200 and 0 ms, player
  // counts of 2, 6 and 4, and one map written in both letter cases. The expected names follow the
  // default order, lowest ping first.
  Begin({MakeSession("alpha", "tat2r", 2, 8, 0.10f), MakeSession("beta", "TAT2C", 6, 8, 0.20f),
         MakeSession("gamma", "kas1a", 4, 16, 0.0f)});
  struct Case {
    const char* filters;
    const char* names;
  };
  // The six values filter, in order, by name, players, map, era and ping, with a sixth that stays
  // neutral here. A ping of '150' drops beta (200 ms), while '0' drops nothing. '4' keeps the
  // sessions with 4 and 6 players. 'Tat2' and 'ALP' match whatever the letter case.
  const Case cases[] = {
      {"'', '', '', '', '0', ''", "gamma,alpha,beta"},
      {"'', '', '', '', '9999', ''", "gamma,alpha,beta"},
      {"'', '', '', '', '150', ''", "gamma,alpha"},
      {"'', '', 'Tat2', '', '', ''", "alpha,beta"},
      {"'', '', 'ifs.gsprofile.all', 'ifs.gsprofile.all', '', 'ifs.gsprofile.all'", "gamma,alpha,beta"},
      {"'ALP', '', '', '', '', ''", "alpha"},
      {"'', '4', '', '', '', ''", "gamma,beta"},
      {"'', '', '', 'common.era.oln', '', ''", "gamma"},
      {"'', '', '', 'common.era.ry', '', ''", "alpha"},
  };
  // The cases run on one list, so each call has to replace the filters before it: beta is dropped
  // by '150' and must be listed again by 'Tat2'.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filters);
    ASSERT_TRUE(Run(std::string("ScriptCB_ApplyFilters(") + c.filters + ")"));
    EXPECT_EQ(Names(), c.names);
  }
}

// At most 1999 sessions are sorted and positions from 1000 on are not listed; 1999 equal
// sessions sort cleanly in both directions, every one at its own position.
TEST_F(ScriptNetSessions, ManyEqualSessionsSortBothWaysWithinTheCaps) {
  // 2100 is above both caps, so the cut at 1999 sorted and the cut at 1000 listed sessions are
  // both reached. Equal records leave the sort nothing to tell them apart but its own last rule.
  std::vector<Session> many(2100, MakeSession("same", "same1", 4, 8, 0.1f));
  Begin(many);
  EXPECT_EQ(Eval("table.getn(mpsessionlist_listbox_contents)"), "1000");
  EXPECT_EQ(Browser()->GetNumVisible(), SessionSort::kMaxSorted);
  ASSERT_TRUE(Run("ScriptCB_SetSessionSortMode(4)"));  // reversed
  // A set drops duplicates, so its size tells whether two sessions were given the same position.
  std::set<int> positions;
  // The walk covers the first kMaxSorted entries and leaves out the 101 behind them, which are
  // beyond the sorting cap.
  Browser()->SelectFirst();
  for (int i = 0; i < SessionSort::kMaxSorted; ++i, Browser()->Select(1)) {
    FindGameData data;
    Browser()->GetInfo(data);
    positions.insert(data.sortPosition);
  }
  EXPECT_EQ(positions.size(), size_t(SessionSort::kMaxSorted));
  // Together with the size check this fixes the positions: 1999 different values from 0 up with
  // 1998 as the largest leave no gap.
  EXPECT_EQ(*positions.rbegin(), SessionSort::kMaxSorted - 1);
  EXPECT_EQ(Eval("table.getn(mpsessionlist_listbox_contents)"), "1000");
}

// When the list is rebuilt, the cursor keeps its place relative to the first shown row.
TEST_F(ScriptNetSessions, TheUpdateStepKeepsTheCursorRelativeToTheFirstShownRow) {
  // The cursor starts one row below the first shown one (3 - 2 = 1). The repaint function moves
  // the first shown row to 1, so the cursor has to end at 1 + 1 = 2.
  Begin({MakeSession("a", "m1", 1, 8, 0.1f), MakeSession("b", "m1", 1, 8, 0.2f), MakeSession("c", "m1", 1, 8, 0.3f)});
  ASSERT_TRUE(Run("mpsessionlist_listbox_layout.FirstShownIdx = 2 mpsessionlist_listbox_layout.CursorIdx = 3 "
                  "ifs_mp_sessionlist.RepaintListbox = function() mpsessionlist_listbox_layout.FirstShownIdx = 1 end"));
  // Makes the browser report a change at its next update, which is what leads to the list being
  // rebuilt.
  Browser()->changed = true;
  ASSERT_TRUE(Run("ScriptCB_UpdateSessionList()"));
  EXPECT_EQ(Eval("mpsessionlist_listbox_layout.CursorIdx"), "2");
}

TEST_F(ScriptNetSessions, TheSelectedSessionsRulesPlayersAndBadConnections) {
  // The two pings lie on either side of the limit: 300 ms still counts as a good connection and
  // 310 ms as a bad one.
  Session fast = MakeSession("fast", "m1", 1, 8, 0.30f);
  Session slow = MakeSession("slow", "m1", 1, 8, 0.31f);
  slow.rules.bots = 7;
  // The players the browser knows of the session, in slots 0 and 3: rows 1 and 2.
  FindGamePlayer ann, bob;
  std::snprintf(ann.name, sizeof ann.name, "ann");
  std::snprintf(bob.name, sizeof bob.name, "bob");
  bob.kills = 4;
  bob.deaths = 2;
  bob.posts = 1;
  // The slots have a gap on purpose: the player rows must be packed, with bob from slot 3 in row
  // 2. The other session knows one player, so reading the wrong session would give one row instead
  // of two.
  slow.players = {{0, ann}, {3, bob}};
  fast.players = {{1, ann}};
  Begin({fast, slow});
  // SelectedIdx counts rows from 1 in the sorted list. The lower ping puts "fast" in row 1 and
  // "slow" in row 2.
  ASSERT_TRUE(Run("mpsessionlist_listbox_layout.SelectedIdx = 1"));
  EXPECT_EQ(Eval("ScriptCB_IsBadNetworkConnection()"), "nil");
  ASSERT_TRUE(Run("mpsessionlist_listbox_layout.SelectedIdx = 2"));
  EXPECT_EQ(Eval("ScriptCB_IsBadNetworkConnection()"), "1");
  // The repaint function is set before the row that is expected to call it; "painted" then shows
  // that the screen was told about the new contents.
  ASSERT_TRUE(Run("ScriptCB_UpdateSessionList() ifs_mp_sessionlist.RepaintExtraInfo = function() painted = 1 end "
                  "ScriptCB_GetExtraSessionInfo()"));
  EXPECT_EQ(Eval("table.getn(mpsessionlist_serverinfo_contents)"), "12");
  // The first byte is enough to tell the sessions apart: 's' for "slow", where "fast" would give
  // 'f'.
  EXPECT_EQ(Eval("string.sub(mpsessionlist_serverinfo_contents[1].text, 1, 1)"), "s");
  EXPECT_EQ(Eval("table.getn(mpsessionlist_playerlist_contents)"), "2");
  // The names as UTF-16 text: every other byte.
  const char* kName = "string.gsub(mpsessionlist_playerlist_contents[%d].text, '(.)%%z', '%%1')";
  char expression[128];
  // Formatting puts in the row number and turns each "%%" into "%", so Lua sees the pattern
  // '(.)%z'. There %z matches a zero byte, and keeping just the byte before it turns the UTF-16
  // text into plain "ann".
  std::snprintf(expression, sizeof expression, kName, 1);
  EXPECT_EQ(Eval(expression), "ann");
  std::snprintf(expression, sizeof expression, kName, 2);
  EXPECT_EQ(Eval(expression), "bob");
  // Kills, deaths and posts differ (4, 2 and 1), so mixed-up columns would show. The browser's
  // "posts" appears as "cps" in the row.
  EXPECT_EQ(Eval("mpsessionlist_playerlist_contents[2].kills .. '/' .. mpsessionlist_playerlist_contents[2].deaths "
                 ".. '/' .. mpsessionlist_playerlist_contents[2].cps"),
            "4/2/1");
  EXPECT_EQ(Eval("painted"), "1");
}

// Every rule row of the selected session shows its own rule, through the localized formats.
TEST_F(ScriptNetSessions, EachRuleRowShowsItsOwnRule) {
  // Formats and texts that name themselves, so a row showing another rule's value shows.
  ChunkWriter w;
  WriteLocalize(w, {{"english",
                     {{0x3b03bdacu, u"reinf %s"}, {0x67dfebeeu, u"bots %s"}, {0x486244ebu, u"min %s"},
                      {0x787b04fau, u"auto teams"}, {0x15946e4cu, u"chosen teams"},
                      {0x254cb6d0u, u"damage %s"}, {0xbec02787u, u"on"},
                      {VekHash("common.off").Get(), u"off"}, {0xde0a7ce5u, u"skill %s"},
                      {0x6a8a91a2u, u"easy"}, {0x6b6cfa1bu, u"medium"}, {0xb544abf9u, u"hard"},
                      {0x6e3d2a27u, u"names %s"}, {0x46aeba83u, u"heroes"}, {0x8777ba60u, u"no heroes"},
                      {VekHash("ifs.mp.createopts.invincibletime").Get(), u"invincible %s"},
                      {VekHash("ifs.mp.createopts.password").Get(), u"password %s"},
                      {VekHash("ifs.mp.createopts.version").Get(), u"version %s"}}}});
  // Kept in a named vector so that the memory the chunk reads from stays alive until
  // LocalizeDB::Read() is done.
  const std::vector<uint8_t> bytes = w.Data();
  VekMemChunk chunk(bytes.data(), bytes.size());
  LocalizeDB::ForceLanguageID(0);
  LocalizeDB::Read(chunk);
  struct Case {
    const char* what;
    FindGameRules rules;
    bool locked;
    const char* version;
    const char* rows;  // rows 2 to 12, joined by '|'
  };
  // The first two rule sets differ in each field, and the numbers within the first are all
  // different, so a row that showed its neighbour's rule or a fixed text would fail in at least
  // one case.
  FindGameRules first;
  first.reinforcements1 = 150, first.reinforcements2 = 175, first.bots = 7, first.minPlayers = 3;
  first.autoAssignTeams = 1, first.teamDamage = 1, first.difficulty = 1, first.showNames = 0;
  first.heroes = 1, first.spawnProtection = 4;
  FindGameRules second;
  second.reinforcements1 = 9, second.reinforcements2 = 8, second.bots = 0, second.minPlayers = 12;
  second.autoAssignTeams = 0, second.teamDamage = 0, second.difficulty = 3, second.showNames = 1;
  second.heroes = 0, second.spawnProtection = 0;
  // Copies the second set and changes the difficulty alone, to the value 7, for which the row
  // falls back to the medium text.
  FindGameRules third = second;
  third.difficulty = 7;  // neither easy nor hard
  const Case cases[] = {
      {"first", first, true, "1.3",
       "reinf 150/175|bots 7|min 3|auto teams|damage on|skill easy|names off|heroes|invincible 4|"
       "password on|version 1.3"},
      {"second", second, false, "",
       "reinf 9/8|bots 0|min 12|chosen teams|damage off|skill hard|names on|no heroes|"
       "invincible 0|password off|"},
      {"third", third, false, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session = MakeSession("host", "m1", 1, 8, 0.1f);
    session.rules = c.rules;
    session.data.locked = c.locked ? 1 : 0;
    // An empty version leaves row 12 empty instead of showing the bare format, which is why the
    // second expected text ends in '|'.
    std::snprintf(session.data.version, sizeof session.data.version, "%s", c.version);
    Begin({session});
    ASSERT_TRUE(Run("mpsessionlist_listbox_layout.SelectedIdx = 1 ScriptCB_GetExtraSessionInfo()"));
    ASSERT_EQ(Eval("table.getn(mpsessionlist_serverinfo_contents)"), "12");
    std::string rows;
    // Row 1 is left out because it does not show a rule; the separators go between rows, so an
    // empty row is still visible.
    for (int row = 2; row <= 12; ++row) {
      if (row > 2) rows += "|";
      // The texts are UTF-16, so the pattern drops the zero byte after each character before the
      // rows are compared as plain text.
      rows += Eval("string.gsub(mpsessionlist_serverinfo_contents[" + std::to_string(row) +
                   "].text, '(.)%z', '%1')");
    }
    if (c.rows) {
      EXPECT_EQ(rows, c.rows);
    } else {
      // Without an expected list only the difficulty text matters; the other rows repeat the
      // second case.
      EXPECT_NE(rows.find("skill medium"), std::string::npos) << rows;
    }
  }
  // The database is shared by the whole program, so these made-up texts have to go before another
  // test looks something up.
  LocalizeDB::Reset();
  LocalizeDB::ResetLanguage();
}

// ---- joining ----

TEST_F(ScriptNetSessions, JoiningByAddressListAndAutomaticJoin) {
  // An empty password joins without one.
  ASSERT_TRUE(Run("ScriptCB_BeginJoinIP('127.0.0.1', 'pw')"));
  EXPECT_NE(NetSetup::mPasswordHash, 0u);
  // The second join has to replace the first one's hash; a stale hash would send the old password
  // along.
  ASSERT_TRUE(Run("ScriptCB_BeginJoinIP('127.0.0.1', '')"));
  EXPECT_EQ(NetSetup::mPasswordHash, 0u);
  // An address join starts a browser too, but one that looks for an address; the type is what the
  // factory was last asked for.
  EXPECT_EQ(gLastFindType, kFindAddress);

  // A join, then a cancel: the join is gone and reads -1.
  Begin({MakeSession("one", "m1", 1, 8, 0.1f)});
  ASSERT_TRUE(Run("mpsessionlist_listbox_layout.SelectedIdx = 1 ScriptCB_BeginJoin()"));
  ASSERT_NE(NetLobby::joinGame, nullptr);
  // The row has three answers: 0 while the join is under way, 1 once it is connected and -1 when
  // there is no join.
  EXPECT_EQ(Eval("ScriptCB_IsJoinDone()"), "0");
  static_cast<ScriptedJoin*>(NetLobby::joinGame)->connected = true;
  EXPECT_EQ(Eval("ScriptCB_IsJoinDone()"), "1");
  // The row deletes the join as well as cancelling it, so a pointer to the ScriptedJoin taken
  // before this call must not be used afterwards.
  ASSERT_TRUE(Run("ScriptCB_CancelJoin()"));
  EXPECT_EQ(NetLobby::joinGame, nullptr);
  EXPECT_EQ(Eval("ScriptCB_IsJoinDone()"), "-1");

  // The automatic join answers false until the step after its join session exists.
  ASSERT_TRUE(Run("ScriptCB_CancelSessionList()"));
  std::snprintf(autoNetSession, sizeof autoNetSession, "%s", "wanted");
  // The wanted session is second and written in capitals, so taking the first entry or comparing
  // letter case would not find it.
  gNextSessions = {MakeSession("other", "m1", 1, 8, 0.1f), MakeSession("WANTED", "m1", 1, 8, 0.1f)};
  EXPECT_EQ(Eval("ScriptCB_AutoNetJoin()"), "nil");  // a browser starts
  EXPECT_EQ(Eval("ScriptCB_AutoNetJoin()"), "nil");  // the wanted session becomes current
  EXPECT_EQ(NetLobby::joinGame, nullptr);
  EXPECT_EQ(Eval("ScriptCB_AutoNetJoin()"), "nil");  // the join starts
  ASSERT_NE(NetLobby::joinGame, nullptr);
  // Four calls in all: browser, selection and join each take one, and the fourth finds the join
  // there and answers 1.
  EXPECT_EQ(Eval("ScriptCB_AutoNetJoin()"), "1");
  // The fixture does not save this name; left set, it would still name a session to join in later
  // tests.
  autoNetSession[0] = '\0';
}

// The shell's list moves its selection by "SelectedIdx" alone: the join takes the selected
// row's session, whichever row it is and whichever entry the browser stood on.
// Both directions ask the joining lobby for another host once: only a client, in the shell,
// with a selected row of the lobby list.
TEST_F(ScriptNetSessions, NextAndPreviousHostAskTheJoiningLobby) {
  // Each refused case changes one condition of the first, which asks for another host once per row
  // and so counts 2.
  struct Case {
    const char* what;
    const char* layout;
    bool host;
    uint32_t state;
    int requests;  // after one call of each row
  };
  const Case cases[] = {
      {"a client with a selected row", "lobby_listbox_layout = { SelectedIdx = 2 }", false,
       Lua_Callbacks::kShellHash, 2},
      {"no selected row", "lobby_listbox_layout = { SelectedIdx = 'x' }", false,
       Lua_Callbacks::kShellHash, 0},
      {"no lobby list", "lobby_listbox_layout = nil", false, Lua_Callbacks::kShellHash, 0},
      {"the host", "lobby_listbox_layout = { SelectedIdx = 2 }", true, Lua_Callbacks::kShellHash, 0},
      {"a mission", "lobby_listbox_layout = { SelectedIdx = 2 }", false,
       Lua_Callbacks::kMissionHash, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Frees the join of the case before, so each case counts from 0. In the first pass the pointer
    // may be null, which delete accepts.
    delete NetLobby::joinGame;
    auto* join = new ScriptedJoin(nullptr);
    NetLobby::joinGame = join;
    netIsHost = c.host;
    gState = c.state;
    ASSERT_TRUE(Run(c.layout));
    ASSERT_TRUE(Run("ScriptCB_NextHost() ScriptCB_PreviousHost()"));
    EXPECT_EQ(join->nextHosts, c.requests);
  }
  // The last case left netIsHost false and row 2 selected. With the shell state back, the missing
  // join is the one thing left that makes the two calls do nothing.
  gState = Lua_Callbacks::kShellHash;
  delete NetLobby::joinGame;
  NetLobby::joinGame = nullptr;
  EXPECT_TRUE(Run("ScriptCB_NextHost() ScriptCB_PreviousHost()"));  // no lobby: nothing
}

TEST_F(ScriptNetSessions, AJoinTakesTheSelectedRowsSession) {
  // The pings rise in the order of the names, so list rows and browser entries run in parallel and
  // each row number has a known session.
  Begin({MakeSession("first", "m1", 1, 8, 0.1f), MakeSession("second", "m1", 1, 8, 0.2f),
         MakeSession("third", "m1", 1, 8, 0.3f)});
  ASSERT_EQ(Names(), "first,second,third");
  // Goes forward and then back, so each pass asks for a row other than the one before; a join that
  // stayed on the earlier session would be noticed.
  for (const char* row : {"2", "3", "1"}) {
    SCOPED_TRACE(row);
    ASSERT_TRUE(Run(std::string("mpsessionlist_listbox_layout.SelectedIdx = ") + row +
                    " ScriptCB_UpdateSessionList() ScriptCB_BeginJoin()"));
    ASSERT_NE(NetLobby::joinGame, nullptr);
    // Compared with the name the list shows in that row, since that is what the player picked.
    EXPECT_EQ(static_cast<ScriptedJoin*>(NetLobby::joinGame)->joined,
              Eval("mpsessionlist_listbox_contents[" + std::string(row) + "].namestr"));
    ASSERT_TRUE(Run("ScriptCB_CancelJoin()"));
  }
}

// A join refused again for the reason an earlier one was (a rejoin with the wrong password)
// says why again: once the player closed the first error's box, the second is the latest error.
TEST_F(ScriptNetSessions, ARejoinRefusedForTheSameReasonShowsTheReasonAgain) {
  Begin({MakeSession("first", "m1", 1, 8, 0.1f)});
  // Two equal attempts: the first shows that the error is reported at all, the second that an
  // equal one is reported again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(Run("ScriptCB_BeginJoin()"));
    ASSERT_NE(NetLobby::joinGame, nullptr);
    NetSetup::JRR_to_Errorbox(kJoinPassword);  // the join fails as a refused one does
    // "0" would mean that there is no new error to show.
    EXPECT_NE(Eval("ScriptCB_GetLatestError()"), "0");
    ASSERT_TRUE(Run("ScriptCB_CancelJoin()"));
    // This comes after the cancel and ends the attempt with no standing error. An error that still
    // stood and was already seen would read as 0.
    NetSetup::ClearGameError();  // the player closed the error's box
  }
}

// ---- the lobby ----

class ScriptedLobby final : public NetHostGame {
 public:
  // Slot numbers in the order the players were added; they need not be consecutive.
  std::vector<int> slots;
  // Indexed by slot and not by list position, hence one entry for each possible slot.
  std::vector<std::string> names = std::vector<std::string>(NetComm::kMaxPlayers);
  uint32_t changes = 0;
  void Cancel() override {}
  void Update() override {}
  uint32_t GetChangeCount() override { return changes; }
  int GetPlayerCount() override { return int(slots.size()); }
  int GetPlayerIndex(int n) override { return n >= 0 && n < int(slots.size()) ? slots[size_t(n)] : -1; }
  // As the host's session answers: one buffer, overwritten by the next call.
  const char* GetPlayerName(int slot) override {
    // Two names asked for in a row share one address, so a caller has to copy the first before it
    // asks for the second. Code that compares or sorts by the returned pointers would see the last
    // name twice.
    std::snprintf(nameBuffer, sizeof nameBuffer, "%s", names[size_t(slot)].c_str());
    return nameBuffer;
  }
  char nameBuffer[64] = {};
  // One chosen slot answers 0 whatever NetGame holds; the others answer the stored team. With
  // noTeamSlot at -1 no real slot is affected.
  int GetStartTeam(int slot) override { return slot == noTeamSlot ? 0 : NetGame::GetStartTeam(slot); }
  int noTeamSlot = -1;  // a player whose start team is 0
  bool IsLaunchReady() override { return false; }
  bool IsFailed() override { return false; }
  bool IsCancelled() override { return false; }
  void BootPlayer(const char*) override {}
  void ForceWriteShellMove() override {}
  void ForceWriteShellUpdate() override {}
};

// Adds a hosted lobby with the lobby screen on top. The lobby object belongs to
// NetLobby::hostGame, and mLobby is only a second pointer to it.
class ScriptNetLobby : public ScriptNetRows {
 protected:
  void SetUp() override {
    // Has to come first: it creates the Lua state that Run() needs, and it clears gScreen, which
    // is set right after.
    ScriptNetRows::SetUp();
    gScreen = "ifs_mp_lobby";
    mLobby = new ScriptedLobby;
    NetLobby::hostGame = mLobby;
    // The paint function counts its calls, so a test can tell how often the rows refreshed the
    // list.
    ASSERT_TRUE(Run("ifs_mp_lobby = {paints = 0} "
                    "function ifs_mp_lobby:RepaintListbox() self.paints = self.paints + 1 end"));
  }
  void TearDown() override {
    // Kills and start teams are kept outside the lobby, by slot, and would carry over to the next
    // test. The loop runs before the base TearDown() because that one deletes the lobby.
    for (int slot : mLobby->slots) {
      NetComm::SetPLKills(slot, 0);
      NetGame::SetStartTeam(slot, 1);
    }
    ScriptNetRows::TearDown();
  }
  // Fills both places the rows read from: the lobby for slot and name, NetGame and NetComm for the
  // team and the kills.
  void AddPlayer(int slot, const char* name, int team, int kills) {
    mLobby->slots.push_back(slot);
    mLobby->names[size_t(slot)] = name;
    NetGame::SetStartTeam(slot, team);
    NetComm::SetPLKills(slot, kills);
  }
  // Joins one field of the listed rows in their order. The field must be a text or a number in
  // each row, since table.concat() raises an error on nil.
  std::string Rows(const char* field) {
    return Eval(std::string("(function() local t = {} for i = 1, table.getn(ifs_mp_lobby_listbox_contents) do "
                            "t[i] = ifs_mp_lobby_listbox_contents[i].") + field +
                " end return table.concat(t, ',') end)()");
  }
  ScriptedLobby* mLobby = nullptr;
};

TEST_F(ScriptNetLobby, OneTeamsPlayersByKillsThenLaterNamesFirst) {
  AddPlayer(3, "anna", 1, 5);
  AddPlayer(4, "zed", 1, 5);
  AddPlayer(5, "mia", 1, 9);
  ASSERT_TRUE(Run("ScriptCB_GetLobbyPlayerlist()"));
  // 9 kills put mia first. The two players with 5 are ordered by name backwards, so zed comes
  // before anna.
  EXPECT_EQ(Rows("namestr"), "mia,zed,anna");
  EXPECT_EQ(Rows("killsstr"), "9,5,5");
  EXPECT_EQ(Eval("ScriptCB_GetLobbyPlayerCount()"), "3");
}

TEST_F(ScriptNetLobby, TeamTwiceRestoresTheTeam) {
  AddPlayer(3, "anna", 1, 0);
  ASSERT_TRUE(Run("ScriptCB_LobbyAction('anna', 'team')"));
  EXPECT_EQ(NetGame::GetStartTeam(3), 2);
  // The list counts teams from 0, so start team 2 shows as 1. It is already up to date here
  // although no script asked for it, so the action rebuilds the list itself.
  EXPECT_EQ(Rows("iTeam"), "1");
  ASSERT_TRUE(Run("ScriptCB_LobbyAction('anna', 'team')"));
  EXPECT_EQ(NetGame::GetStartTeam(3), 1);
  EXPECT_EQ(Rows("iTeam"), "0");
}

// "mute" turns the first voice-chat participant's listening to the player off, then on again;
// the echo row reaches every participant. Without a participant both change nothing.
TEST_F(ScriptNetLobby, MuteAndEchoReachTheVoiceChat) {
  AddPlayer(3, "anna", 1, 0);
  // Runs before a participant exists; the later check that mute turns listening off also shows
  // that this call left no state behind.
  ASSERT_TRUE(Run("ScriptCB_LobbyAction('anna', 'mute') ScriptCB_SetVoiceLocalEchoEnable(1)"));
  // The order of creation matters: mute works on the first participant, so "first" has to be made
  // before "second".
  auto* first = new PlayerChat();
  auto* second = new PlayerChat();
  // Listening to slot 3 starts on, which gives the first mute something to turn off. The second
  // participant never adds the player and so never listens to it.
  first->ReceivePlayerAdd(3);
  ASSERT_TRUE(Run("ScriptCB_LobbyAction('anna', 'mute')"));
  EXPECT_FALSE(first->ReceivePlayerEnabled(3));
  ASSERT_TRUE(Run("ScriptCB_LobbyAction('anna', 'mute')"));
  EXPECT_TRUE(first->ReceivePlayerEnabled(3));
  ASSERT_TRUE(Run("ScriptCB_LobbyAction('nobody', 'mute')"));  // no such player: nothing
  EXPECT_TRUE(first->ReceivePlayerEnabled(3));
  EXPECT_FALSE(second->ReceivePlayerEnabled(3));  // only the first participant listens
  struct Echo {
    const char* argument;
    bool on;
  };
  // The number decides, not Lua's notion of truth, in which 0 and {} would both count as true.
  // Anything above 0 turns the echo on, and 0.5 shows that the value is not cut to a whole number
  // first.
  for (const Echo& e : {Echo{"1", true}, Echo{"0", false}, Echo{"0.5", true}, Echo{"-1", false},
                        Echo{"{}", false}}) {
    ASSERT_TRUE(Run(std::string("ScriptCB_SetVoiceLocalEchoEnable(") + e.argument + ")"));
    EXPECT_EQ(first->IsLocalEchoEnabled(), e.on) << e.argument;
    EXPECT_EQ(second->IsLocalEchoEnabled(), e.on) << e.argument;
  }
  GameChat::Destroy();
}

// The leaderboard's player: nobody without an online login; with one, the lobby player of the
// exact name given, else the local player.
uint32_t gLocalOnlineId = 0;

TEST_F(ScriptNetLobby, LeaderBoardPlayerIsTheNamedLobbyPlayerOrTheLocalOne) {
  AddPlayer(3, "anna", 1, 0);
  NetGame::SetPlayerGSID(3, 1234);
  struct Case {
    const char* argument;  // Lua source; null: none
    bool login;
    bool found;
    uint32_t id;
  };
  // Without a login nobody is found, even by a known name. With one, no argument and nil both mean
  // the local player (77), while a name must match to the letter. A table is no name and does not
  // fall back to the local player.
  const Case cases[] = {
      {nullptr, false, false, 0},  {"'anna'", false, false, 0}, {nullptr, true, true, 77},
      {"nil", true, true, 77},     {"'anna'", true, true, 1234}, {"'Anna'", true, false, 0},
      {"'bob'", true, false, 0},   {"{}", true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.argument ? c.argument : "(none)") + (c.login ? " logged in" : ""));
    // Fresh services have no onlineIdentity, which is how a case without a login is set up.
    Lua_Callbacks::Services s = NetServices();
    gLocalOnlineId = 77;
    if (c.login) {
      s.onlineIdentity = [](uint32_t* id) {
        *id = gLocalOnlineId;
        return true;
      };
    }
    Lua_Callbacks::SetServices(s);
    lua_settop(L, 0);
    if (c.argument) {
      // The chunk returns the value, which leaves it on the stack as the first argument, just
      // where a row would find it.
      ASSERT_EQ(luaL_dostring(L, (std::string("return ") + c.argument).c_str()), 0);
    }
    // 99 is none of the expected ids, so an answer of "found" that forgot to write the id would
    // fail.
    uint32_t id = 99;
    EXPECT_EQ(Lua_Callbacks::LeaderBoardPlayerId(L, id), c.found);
    if (c.found) {
      EXPECT_EQ(id, c.id);
    }
    lua_settop(L, 0);
  }
  // The id is stored by slot outside the fixture's care, so it goes back to 0.
  NetGame::SetPlayerGSID(3, 0);
}

TEST_F(ScriptNetLobby, QualityGrades) {
  struct Case {
    const char* what;
    int slot;
    int first, second, ping;
    int grade;
  };
  // For slot 3 the ping sets the grade while both bandwidths are high enough: 60 ms gives 5, 100
  // ms gives 4 and 300 ms gives 1. One low bandwidth is enough for a 1, even at 50 ms. For slot 50
  // the first number alone counts: 819200 gives 5, 600000 gives 4 and 131072 gives 1, with the
  // second at 0.
  const Case cases[] = {
      {"100 ms, good bandwidth", 3, 40000, 40000, 100, 4},
      {"60 ms, good bandwidth", 3, 40000, 40000, 60, 5},
      {"300 ms", 3, 40000, 40000, 300, 1},
      {"low first bandwidth", 3, 10000, 40000, 50, 1},
      {"low second bandwidth", 3, 40000, 30000, 50, 1},
      {"host's own, 600000", 50, 600000, 0, 0, 4},
      {"host's own, 25 x 32768", 50, 25 * 32768, 0, 0, 5},
      {"host's own, 4 x 32768", 50, 4 * 32768, 0, 0, 1},
  };
  netIsHost = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetComm::SetBandwidth(c.slot, c.first, c.second);
    NetComm::SetPing(c.slot, c.ping);
    EXPECT_EQ(Lua_Callbacks::GetLobbyQOS(c.slot), c.grade);
  }
  // Bandwidth and ping are kept by slot in NetComm and not saved by the fixture, so both slots get
  // neutral values again.
  NetComm::SetBandwidth(3, 65536, 65536);
  NetComm::SetBandwidth(50, 65536, 65536);
  NetComm::SetPing(3, 0);
}

// With the local player's character, each row carries the colour in which it sees that team;
// a player whose start team is 0 (team index -1) gets no colour.
Character gLocal;
TEST_F(ScriptNetLobby, RowsCarryTheLocalPlayersColourOfTheirTeamButNoneForTeamZero) {
  AddPlayer(3, "anna", 1, 1);
  AddPlayer(4, "zed", 1, 0);
  // Overrides the start team 1 that AddPlayer() has just stored for zed.
  mLobby->noTeamSlot = 4;
  GameHooks::localCharacter = [](int) { return &gLocal; };
  ASSERT_TRUE(Run("ScriptCB_GetLobbyPlayerlist()"));
  GameHooks::localCharacter = nullptr;
  // Kills do not explain this order, since anna has one and zed none; the team comes before the
  // kills in the sort.
  EXPECT_EQ(Rows("namestr"), "zed,anna");  // the top team (index 0) after the others
  EXPECT_EQ(Rows("iTeam"), "-1,0");
  // The expected colour is asked for in the same way as the list should: anna's team, seen from
  // the team of the local character.
  const VuvColor colour = TeamManager::GetTeam(1)->GetColor(gLocal.GetTeamIndex());
  EXPECT_EQ(Eval("ifs_mp_lobby_listbox_contents[1].ColorR"), "nil");
  EXPECT_EQ(Eval("ifs_mp_lobby_listbox_contents[2].ColorR"), std::to_string(int(colour.r)));
  EXPECT_EQ(Eval("ifs_mp_lobby_listbox_contents[2].ColorB"), std::to_string(int(colour.b)));
  ASSERT_TRUE(Run("ScriptCB_GetLobbyPlayerlist()"));  // without the character: no colours
  EXPECT_EQ(Eval("ifs_mp_lobby_listbox_contents[2].ColorR"), "nil");
}

// In a mission the lobby's list is rebuilt on turns divisible by 10 only.
TEST_F(ScriptNetLobby, InAMissionTheListRefreshesOnEveryTenthTurn) {
  AddPlayer(3, "anna", 1, 0);
  gState = Lua_Callbacks::kMissionHash;
  // 10 and 20 refresh the list, 11 and 15 do not. The 15 rules out a refresh on multiples of five.
  for (uint32_t turn : {10u, 11u, 15u, 20u}) {
    // The network flag is off while the turn number is put in place and on for the update step
    // itself, so each pass sees exactly the turn it set.
    netEnabled = false;
    NetGameP::SetClientTurnNumber(turn);
    NetGame::IsTurnReady();
    netEnabled = true;
    ASSERT_TRUE(Run("ScriptCB_UpdateLobby()"));
  }
  netEnabled = false;
  // One paint each for turns 10 and 20.
  EXPECT_EQ(Eval("ifs_mp_lobby.paints"), "2");
}

// ---- errors and friends ----

TEST_F(ScriptNetRows, ErrorsAreSeenOnceAsTheyRise) {
  // The level is what the latest-error row answers: 5 at first, then 0 because it has been seen. A
  // higher one, 6, counts as new again.
  NetSetup::SetGameError("ifs.mp.joinerrors.booted", 5);
  EXPECT_EQ(Eval("ScriptCB_GetLatestError()"), "5");
  EXPECT_EQ(Eval("ScriptCB_GetLatestError()"), "0");
  NetSetup::SetGameError("ifs.mp.joinerrors.banned", 6);
  EXPECT_EQ(Eval("ScriptCB_GetLatestError()"), "6");
  // The other error row answers the standing error however often it has been seen.
  EXPECT_EQ(Eval("ScriptCB_GetError()"), "6");
  // Forgets the level seen and leaves the error itself standing, so the same 6 is reported once
  // more.
  ASSERT_TRUE(Run("ScriptCB_ClearError()"));
  EXPECT_EQ(Eval("ScriptCB_GetLatestError()"), "6");
  // "Full" and "password" join errors read through GetError give 0 and clear the level seen.
  for (const char* key : {"ifs.mp.joinerrors.full", "ifs.mp.joinerrors.password"}) {
    SCOPED_TRACE(key);
    NetSetup::SetGameError(key, 3);
    EXPECT_EQ(Eval("ScriptCB_GetError()"), "0");
    EXPECT_EQ(Lua_Callbacks::HighestError, 0);
  }
}

TEST_F(ScriptNetRows, LoginOnTheLocalNetworkAndTheFriendsScreen) {
  // On the local network there is no login to wait for, and the row answers -1 rather than 0 or 1.
  NetComm::SetConnectType(1);
  EXPECT_EQ(Eval("ScriptCB_IsLoginDone()"), "-1");
  ASSERT_TRUE(Run("a = ScriptCB_GetFriendActions()"));
  // The answer is a table keyed by action name, so a missing key would read as nil and name itself
  // in the failure text.
  for (const char* action : {"INVITE", "UNINVITE", "ADD", "JOIN", "ACCEPT", "DECLINE", "NEVER", "YESINVITE",
                             "NOINVITE", "FEEDBACK", "REMOVE", "BACK"}) {
    EXPECT_EQ(Eval(std::string("a.") + action), "1") << action;
  }
  gScreen = "ifs_friends";
  // The list starts with one entry, so a length of 0 afterwards shows that it was emptied and not
  // just never filled. Joined with the paint mark this reads "01".
  ASSERT_TRUE(Run("ifs_friends = {} function ifs_friends:RepaintListbox() painted = 1 end "
                  "friends_listbox_contents = {1} ScriptCB_BeginFriends(1) ScriptCB_DoFriendAction('join', 1)"));
  EXPECT_EQ(Eval("table.getn(friends_listbox_contents) .. painted"), "01");
}

// Localized text copied into a buffer never runs past it: a two-unit buffer holds one unit
// and the terminator.
TEST_F(ScriptNetRows, LocalizedStringsStayInsideTheirBuffer) {
  // The value 7 marks units that must stay untouched. The size is given in bytes: two units make 4
  // bytes, so buffer[0] and buffer[1] may be written and buffer[2] has to keep its 7.
  uint16_t buffer[4] = {7, 7, 7, 7};
  Lua_Callbacks::GetLocalizedString(buffer, 2 * sizeof(uint16_t), nullptr);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 0);
  EXPECT_EQ(buffer[2], 7);
}

}  // namespace netrowstest
