// Lua_Callbacks: the network table's registration, the shell's network state and roles, the
// hosted game's settings, the online options, the platform services (patch check, journals),
// the online login stub, the network errors and the friends screen; and what the network
// table's files share (detail/NetRows.h).

#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/VekClock.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekValues.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetMatch.h"
#include "net/transport/MissionPlayList.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetQOS.h"
#include "net/transport/NetSetup.h"
#include "port/bxHandle.h"
#include "rules/PlayerPrefs.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/NetScreenDriver.h"
#include "script/callbacks/detail/LuaCallbacksNetTable.h"
#include "script/callbacks/detail/NetRows.h"
#include "ui/PauseMenu.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/VuvInterfaceElement.h"
#include "ui/elements/VuvTextElement.h"

extern "C" {
#include <lua.h>
}

// The highest error level already shown to the script. ScriptCB_GetLatestError raises it when it
// reports something worse, ScriptCB_GetError takes it as the least level it returns, and
// ClearError, InitNet and ResetNetRows put it back to 0. While it is above 0, an error of the same
// or a lower level is not announced again by ScriptCB_GetLatestError.
int Lua_Callbacks::HighestError = 0;

std::span<const Lua_Callbacks::Row> Lua_Callbacks::NetTable() {
  return vek::script::kNetTable;
}

// The level goes back to 0 with each registration, so that an error shown under an earlier script
// state does not keep the new one from hearing of its own.
void Lua_Callbacks::InitNet(lua_State* L) {
  RegisterTable(L, NetTable());
  HighestError = 0;
}

// ---- shared by the network table's files ----

namespace vek::script::netrows {

namespace {
constexpr uint32_t kMissionState = 0x8ff60339;
int gLastSessionCount = 0;
}  // namespace

// The lobby rows clear their session pointer and delete the session before they call this, so no
// lobby session of theirs lives on into the mission. Each service is optional and is passed over
// when it is not set.
void EnterMission() {
  const Lua_Callbacks::Services& s = Lua_Callbacks::GetServices();
  if (s.guiSetScreen) s.guiSetScreen("");
  if (s.requestState) s.requestState(kMissionState);
}

// The login error is asked for only when there is no game error. Only the screen is popped here:
// HighestError is left as it is, so ScriptCB_GetLatestError can still announce the error to the
// script afterwards.
void PopOnError() {
  const char* key = nullptr;
  int level = 0;
  const bool error = NetSetup::GetGameError(key, level) || NetSetup::GetLoginError(key, level);
  if (error && Lua_Callbacks::GetServices().guiPopScreen) Lua_Callbacks::GetServices().guiPopScreen(nullptr);
}

// A session whose host never answers may never report cancelled: at most 2 s of updates, then
// it is deleted anyway.
void CancelJoinSession() {
  NetJoinGame* join = NetLobby::joinGame;
  if (join == nullptr) return;
  join->Cancel();
  const uint64_t start = VekClock::Now();
  // Cancel only begins the cancelling; the session gets further only through Update, so the loop
  // has to keep calling it rather than just wait.
  while (!join->IsCancelled()) {
    if (VekClock::Now() - start > 2000000) {
      VEK_WARN("network: the join session did not finish cancelling in 2 s; it is deleted");
      break;
    }
    join->Update();
    if (NetLobby::sWaitHook) NetLobby::sWaitHook(1000);
  }
  // The shared pointer is cleared before the delete, so that nothing reached from the destructor
  // finds a half-destroyed session through it.
  NetLobby::joinGame = nullptr;
  delete join;
}

const char* CurrentScreen() {
  return NetScreenDriver::sHooks.screenName ? NetScreenDriver::sHooks.screenName() : nullptr;
}

// The fallback is returned when the global is no table or its field is no number. lua_isnumber
// also accepts a string that reads as a number, so "3" gives 3. On the normal path every push is
// popped again, so the caller's stack indices stay valid.
int GlobalField(lua_State* L, const char* table, const char* key, int fallback) {
  lua_getglobal(L, table);
  int value = fallback;
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, key);
    if (lua_isnumber(L, -1)) value = Lua_Callbacks::ToInteger(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return value;
}

// With no such table nothing is written and no table is made. After the value is pushed the table
// sits at -2, which is where lua_setfield expects it; that call takes the value off, and the last
// pop removes the table.
void SetGlobalField(lua_State* L, const char* table, const char* key, int value) {
  lua_getglobal(L, table);
  if (lua_istable(L, -1)) {
    lua_pushnumber(L, value);
    lua_setfield(L, -2, key);
  }
  lua_pop(L, 1);
}

// The layout holds a row number counted from 1, while the row itself may name a different session
// in its sessionIdx. With SelectedIdx 3 and a third row whose sessionIdx is 7 the result is 7;
// without that field it is 3. 0 means that nothing is selected.
int SelectedSession(lua_State* L) {
  const int selected = GlobalField(L, kSessionLayout, "SelectedIdx", 0);
  if (selected < 1) return 0;
  int index = selected;
  lua_getglobal(L, kSessionContents);
  if (lua_istable(L, -1)) {
    lua_rawgeti(L, -1, selected);
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, "sessionIdx");
      if (lua_isnumber(L, -1)) index = Lua_Callbacks::ToInteger(lua_tonumber(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return index;
}

// The index counts from 1, the argument of Select from the first entry: index 4 becomes
// SelectFirst and then Select(3). An index of 1 or below stays on the first entry.
void SelectEntry(NetFindGame* browser, int index) {
  browser->SelectFirst();
  if (index > 1) browser->Select(index - 1);
}

// A reference, so that the other network files can write the count as well as read it while the
// variable itself stays private to this one.
int& LastSessionCount() { return gLastSessionCount; }

// The speed is clamped to the table's ends before it is used as an index: 3 gives 12 players, -2
// gives 3 and 9 gives 32.
int PlayersSupported(int speed) {
  static constexpr int kPlayersSupported[6] = {3, 6, 9, 12, 19, 32};
  return kPlayersSupported[speed < 0 ? 0 : speed > 5 ? 5 : speed];
}

}  // namespace vek::script::netrows

namespace netshellrows {

using namespace vek::script::netrows;

const Lua_Callbacks::Services& Svc() { return Lua_Callbacks::GetServices(); }

// Null unless there is exactly one argument and it is a string or a number; lua_tostring turns a
// number into a string in place. The text belongs to Lua, so it may be used only while the
// argument is still on the stack.
const char* OneString(lua_State* L) {
  return lua_gettop(L) == 1 && lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
}

// In the shell the question is about the mission to come, so the pending flag answers; in a
// mission the current flag does.
bool NetworkOn() { return netInShell ? netEnabledNext : netEnabled; }


// A flag argument given as a number (true when not 0) or as anything else (true unless nil).
bool Flag(lua_State* L, int index) {
  // In Lua the number 0 is true, so lua_toboolean would switch on a setting that the script passed
  // as 0. A numeric string is not taken as a number here: "0" counts as true.
  return lua_type(L, index) == LUA_TNUMBER ? lua_tonumber(L, index) != 0.0 : !lua_isnoneornil(L, index);
}

// ---- the patch check ----

// Its thread is the port layer's; the handle is kept and the thread joined before the handle
// goes (at a reset and at the program's end).
std::atomic<int> gPatchStatus{0};
// Join waits for the thread and then drops the handle, so a second Join finds none and returns at
// once. An empty handle is also what lets ScriptCB_CheckForPatch start a thread.
struct PatchThread {
  std::unique_ptr<bxThreadH> handle;
  ~PatchThread() { Join(); }
  void Join() {
    if (handle) handle->Join();
    handle.reset();
  }
} gPatchThread;

// Runs on the patch thread and touches nothing but the atomic status, which
// ScriptCB_CheckForPatch(2) reads from the script's thread without a lock.
uint32_t PatchCheckMain(void*) {
  gPatchStatus.store(3);
  return 0;
}

// ---- errors ----

// The highest pending error: its level (0: none) and, with one, its text in the shared buffer.
int GetHighestError() {
  const char* loginKey = nullptr;
  const char* gameKey = nullptr;
  int loginLevel = 0, gameLevel = 0;
  NetSetup::GetLoginError(loginKey, loginLevel);
  NetSetup::GetGameError(gameKey, gameLevel);
  const char* key = loginKey;
  int level = loginKey ? loginLevel : 0;
  // The game error has to be strictly higher, so on a tie the login error is reported: login 5
  // with game 5 gives the login text, login 5 with game 6 the game text. A level that comes
  // without a key counts for nothing.
  if (gameKey && gameLevel > level) {
    key = gameKey;
    level = gameLevel;
    NetSetup::SetErrorMode(false);
  }
  // With nothing pending the shared buffer is not touched. ScriptCB_GetError depends on that when
  // it reports a remembered level: the text it pushes is the one an earlier call left there.
  if (level <= 0) return 0;
  Lua_Callbacks::GetLocalizedString(Lua_Callbacks::sTempReturnString16, sizeof Lua_Callbacks::sTempReturnString16, key);
  return level;
}

// The remembered level decides, not the pending one: at 7 or more the login is cancelled too,
// below that only the level is forgotten.
void ClearError() {
  if (Lua_Callbacks::HighestError >= 7) NetMatch::CancelLogin();
  Lua_Callbacks::HighestError = 0;
}

// Both error rows return through here, so the script gets a level and a text each time, with level
// 0 when there is nothing to announce.
void PushLevelAndText(lua_State* L, int level, const uint16_t* text) {
  lua_pushnumber(L, level);
  LuaHelper::PushUnicode(L, text);
}

// ---- friends ----

struct FriendAction {
  const char* name;
  bool enabled;
};
FriendAction gFriendActions[] = {
    {"INVITE", false}, {"UNINVITE", false}, {"ADD", false},       {"JOIN", false},
    {"ACCEPT", false}, {"DECLINE", false},  {"NEVER", false},     {"YESINVITE", false},
    {"NOINVITE", false}, {"FEEDBACK", false}, {"REMOVE", false}, {"BACK", false},
};

bool gSkipToNTGUI = false;       // nothing on this platform sets it
char gSkipToNTGUIProfile[32] = {};

}  // namespace netshellrows

using namespace netshellrows;

// The size is in bytes, not characters: a 64-byte buffer takes up to 31 units and a terminator.
// The buffer is zeroed first, which ends the text wherever the copy stops and leaves an empty
// string for a null or unknown key. Longer text is cut off.
void Lua_Callbacks::GetLocalizedString(uint16_t* buffer, size_t size, const char* key) {
  if (buffer == nullptr || size < sizeof(uint16_t)) return;
  std::memset(buffer, 0, size);
  if (key == nullptr) return;
  const uint16_t* text = LocalizeDB::Find(VekHash(key).Get(), true);
  if (text == nullptr) return;
  const size_t units = size / sizeof(uint16_t) - 1;
  for (size_t i = 0; i < units && text[i] != 0; ++i) buffer[i] = text[i];
}

// Blocks until a running check has ended. The status is kept, so ScriptCB_CheckForPatch(2) still
// gives the result afterwards and mode 1 does not start a second check.
void Lua_Callbacks::JoinPatchCheck() { gPatchThread.Join(); }

void Lua_Callbacks::ResetNetRows() {
  // The thread is joined before the status is cleared; the other way round, a thread still running
  // could store its 3 after the reset and the next check would look finished before it began.
  gPatchThread.Join();
  gPatchStatus.store(0);
  HighestError = 0;
  gSkipToNTGUI = false;
  for (FriendAction& a : gFriendActions) a.enabled = false;
  vek::script::netrows::ResetSessionRows();
  vek::script::netrows::ResetLobbyRows();
}

int Lua_Callbacks::NetNothing(lua_State*) { return 0; }

// ---- the automatic session and the shell's frame ----

int Lua_Callbacks::ScriptCB_UpdateScreen(lua_State* L) {
  NetScreenDriver::UpdateScreen(L);
  return 0;
}

int Lua_Callbacks::ScriptCB_SetupAutoNetMissions(lua_State*) {
  // A copy the matchmaking client launched plays the rotation that client gave it.
  if (Svc().launchedByMatchmaking && Svc().launchedByMatchmaking()) return 0;
  // The list is rebuilt from the start, so calling this again does not add the same missions
  // twice.
  MissionPlayList::ClearEntries();
  for (int i = 0; i < NetSetup::GetAutoNetMissionCount(); ++i) {
    const char* name = NetSetup::GetAutoNetMission(i);
    // The fifth character of the mission's name chooses the faction names of teams 1 and 2: for
    // "map1c_x" it is 'c'. The length test keeps a shorter name from being read past its end; it
    // gives '\0' instead.
    const char letter = std::strlen(name) >= 5 ? name[4] : '\0';
    MissionPlayList::AddEntry(name, 1, NetSetup::GetFactionName(letter, 1), NetSetup::GetFactionName(letter, 2), i);
  }
  MissionPlayList::SetLoopForever(true);
  if (autoNetRandomize) MissionPlayList::RandomizeOrder();
  // The entry is selected last, after the shuffle, so that the first mission comes from the order
  // the rotation will really follow.
  MissionPlayList::SelectNextEntry();
  return 0;
}

int Lua_Callbacks::ScriptCB_GetAutoNetGameName(lua_State* L) {
  lua_pushstring(L, NetSetup::GetAutoNetName());
  return 1;
}

int Lua_Callbacks::ScriptCB_IsAutoNet(lua_State* L) {
  LuaHelper::PushBool(L, autoNetEnabled);
  return 1;
}

int Lua_Callbacks::ScriptCB_EndAutoNet(lua_State*) {
  autoNetEnabled = false;
  return 0;
}

int Lua_Callbacks::ScriptCB_GetAutoNetMode(lua_State* L) {
  lua_pushstring(L, autoNetScript);
  return 1;
}

// ---- networking on and off, roles ----

// The optional mode of the shell rows: 1 unless exactly one number is given.
static int ShellMode(lua_State* L) {
  return lua_gettop(L) == 1 && lua_isnumber(L, 1) ? Lua_Callbacks::ToInteger(lua_tonumber(L, 1)) : 1;
}

// Between the network screens' open and close (mode 1) the shell is a network shell: only
// there may a script make the next mission a network one.
static bool sNetShellOpen = false;

// A mode other than 1 also goes to NetGame::BeginShell but does not set sNetShellOpen, so
// ScriptCB_SetAmHost stays refused after it. Called with no argument, this row uses mode 1.
int Lua_Callbacks::ScriptCB_OpenNetShell(lua_State* L) {
  const int mode = ShellMode(L);
  NetGame::BeginShell(mode);
  if (mode == 1) sNetShellOpen = true;
  return 0;
}

// Only a close in mode 1 takes back the permission for ScriptCB_SetAmHost; closing another mode
// while a network shell is open leaves it in force.
int Lua_Callbacks::ScriptCB_CloseNetShell(lua_State* L) {
  const int mode = ShellMode(L);
  NetGame::EndShell(mode);
  if (mode == 1) sNetShellOpen = false;
  return 0;
}

int Lua_Callbacks::ScriptCB_IsNetworkOn(lua_State* L) {
  LuaHelper::PushBool(L, NetworkOn());
  return 1;
}

int Lua_Callbacks::ScriptCB_IsInShell(lua_State* L) {
  LuaHelper::PushBool(L, netInShell);
  return 1;
}

int Lua_Callbacks::ScriptCB_InNetGame(lua_State* L) {
  LuaHelper::PushBool(L, NetSetup::InNetGame());
  return 1;
}

// The script gets its argument back (nil when it gave none).
int Lua_Callbacks::ScriptCB_SetInNetGame(lua_State* L) {
  NetSetup::SetInNetGame(LuaHelper::GetBool(L, 1));
  // Setting the stack to one value drops further arguments and fills a missing one with nil, so
  // exactly one result can be returned in each case.
  lua_settop(L, 1);
  return 1;
}

int Lua_Callbacks::ScriptCB_InNetSession(lua_State* L) {
  LuaHelper::PushBool(L, NetSetup::IsInSession());
  return 1;
}

int Lua_Callbacks::ScriptCB_InMultiplayer(lua_State* L) {
  LuaHelper::PushBool(L, NetSetup::InMultiplayer());
  return 1;
}

int Lua_Callbacks::ScriptCB_NetWasHost(lua_State* L) {
  LuaHelper::PushBool(L, NetSetup::WasHost());
  return 1;
}

int Lua_Callbacks::ScriptCB_NetWasClient(lua_State* L) {
  LuaHelper::PushBool(L, NetSetup::WasClient());
  return 1;
}

int Lua_Callbacks::ScriptCB_NetWasDedicated(lua_State* L) {
  LuaHelper::PushBool(L, NetSetup::WasDedicated());
  return 1;
}

// Gives the number 1 or 0, not a boolean like the rows around it. Since 0 is true in Lua, a script
// has to compare the result with a number.
int Lua_Callbacks::ScriptCB_NetWasDedicatedQuit(lua_State* L) {
  lua_pushnumber(L, PauseMenu::mPauseDedicated ? 1 : 0);
  return 1;
}

int Lua_Callbacks::ScriptCB_GetAmHost(lua_State* L) {
  LuaHelper::PushBool(L, netIsHost);
  return 1;
}

// Host or client of the next network mission: only in a network shell, where a session is
// made for it. Elsewhere it would turn the next mission into a network one with no session.
int Lua_Callbacks::ScriptCB_SetAmHost(lua_State* L) {
  if (!sNetShellOpen) {
    VEK_WARN("ScriptCB_SetAmHost: no network shell is open (ScriptCB_OpenNetShell(1)); the next "
             "mission stays as it is");
    return 0;
  }
  if (LuaHelper::GetBool(L, 1)) {
    NetSetup::SetAsHost();
  } else {
    NetSetup::SetAsClient();
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_IsDedicated(lua_State* L) {
  LuaHelper::PushBool(L, netIsDedicated);
  return 1;
}

int Lua_Callbacks::ScriptCB_SetDedicated(lua_State* L) {
  NetLobby::SetAsDedicated(LuaHelper::GetBool(L, 1));
  return 0;
}

// ---- the hosted game's settings ----

int Lua_Callbacks::ScriptCB_SetNetGameDefaults(lua_State* L) {
  const int n = lua_gettop(L);
  if (n != 10 && n != 11) return 0;
  for (int i : {1, 2, 3, 4, 8, 10}) {
    if (!lua_isnumber(L, i)) return 0;
  }
  int limit = ToInteger(lua_tonumber(L, 1));
  // A copy the matchmaking client started to host serves the players its command names (not
  // what a lobby measured the connection to support).
  if (const int commanded = Svc().matchmakingPlayers ? Svc().matchmakingPlayers() : 0; commanded > 0) {
    limit = commanded;
  }
  const bool autoAssign = Flag(L, 7);
  netPlayerLimit = limit;
  netNumBots = ToInteger(lua_tonumber(L, 2));
  // Team damage and auto aim arrive as amounts but are kept as on or off.
  // ScriptCB_GetNetGameDefaults gives back 100 or 0, so a 50 set here is read back as 100.
  netTeamDamage = ToInteger(lua_tonumber(L, 3)) > 0;
  NetGame::SetAutoAim(ToInteger(lua_tonumber(L, 4)) > 0);
  NetSetup::mPrivateGame = Flag(L, 5);
  netShowNames = Flag(L, 6);
  netAutoAssignTeams = autoAssign;
  // Switching sides is allowed exactly when teams are not assigned automatically, so the two
  // settings are written together.
  if (Svc().setRuleFlag) Svc().setRuleFlag(RuleFlag::kCanSwitchSides, !autoAssign);
  netMinPlayersToAutoLaunchDedicated = ToInteger(lua_tonumber(L, 8));
  netHeroesEnabled = Flag(L, 9);
  const int difficulty = ToInteger(lua_tonumber(L, 10));
  // A difficulty outside 1 to 3 is ignored and the earlier one stays. A valid one also goes into
  // the first user's preferences, so that both places agree.
  if (difficulty >= 1 && difficulty <= 3) {
    netDifficulty = difficulty;
    PlayerPrefs::mAllUserPrefs[0].difficulty = difficulty;
  }
  // Null is passed on unless an eleventh argument is there and is truly a string; a number is not
  // converted into a password.
  NetSetup::SetPassword(n == 11 && lua_type(L, 11) == LUA_TSTRING ? lua_tostring(L, 11) : nullptr);
  return 0;
}

// Returns 13 values whose order the script depends on. For a host the player maximums are first
// lowered to what its connection supports and the limit is then held within them; for others the
// larger of the dedicated and non-dedicated maximums is given.
int Lua_Callbacks::ScriptCB_GetNetGameDefaults(lua_State* L) {
  int limit = netPlayerLimit;
  int maxPlayers = netMaxNonDedicatedPlayers;
  int maxAI = netMaxNonDedicatedAI;
  int dedicatedPlayers = netMaxDedicatedPlayers;
  int dedicatedAI = netMaxDedicatedAI;
  if (netIsHost || NetGameP::GetHostIndex() >= 0) {
    OnlineOpts opts;
    if (!NetComm::IsLAN() && Svc().profileOnlineOpts && Svc().profileOnlineOpts(&opts)) {
      const bool unbounded = NetQOS::netThrottle != 0 || (Svc().launchedByMatchmaking && Svc().launchedByMatchmaking());
      // A host with a throttle set, or one launched by matchmaking, is not held to the profile's
      // connection speed and gets 50 as its bound. Otherwise the speed decides: 2 supports 9
      // players.
      const int supported = unbounded ? 50 : PlayersSupported(opts.bytes[kConnectionSpeedByte]);
      dedicatedPlayers = std::min(dedicatedPlayers, supported);
      // A host that is not dedicated plays too and needs no connection to itself, hence one more:
      // with 9 supported, a dedicated host offers at most 9 and a playing host at most 10.
      maxPlayers = std::min(maxPlayers, supported + 1);
    }
    // This has to follow the lowering of maxPlayers, or the limit returned could lie above the
    // maximum returned beside it.
    limit = std::min(limit, maxPlayers);
  } else {
    maxPlayers = std::max(maxPlayers, dedicatedPlayers);
    maxAI = std::max(maxAI, dedicatedAI);
  }
  // An unset difficulty of 0 is reported as 3. It has to be replaced before the clamp, which would
  // otherwise make it 1.
  int difficulty = netDifficulty == 0 ? 3 : netDifficulty;
  difficulty = difficulty < 1 ? 1 : difficulty > 3 ? 3 : difficulty;
  lua_pushnumber(L, limit);
  lua_pushnumber(L, maxPlayers);
  lua_pushnumber(L, netNumBots);
  lua_pushnumber(L, maxAI);
  lua_pushnumber(L, netTeamDamage ? 100 : 0);
  lua_pushnumber(L, NetGame::IsAutoAim() ? 100 : 0);
  LuaHelper::PushBool(L, netShowNames);
  LuaHelper::PushBool(L, netAutoAssignTeams || (Svc().demoBuild && Svc().demoBuild()));
  // With an automatic session's script set, that session's player count is reported in place of
  // the dedicated launch setting.
  lua_pushnumber(L, autoNetScript[0] != '\0' ? autoNetPlayers : netMinPlayersToAutoLaunchDedicated);
  LuaHelper::PushBool(L, netHeroesEnabled);
  lua_pushnumber(L, difficulty);
  lua_pushnumber(L, dedicatedPlayers);
  lua_pushnumber(L, dedicatedAI);
  return 13;
}

int Lua_Callbacks::ScriptCB_SetHostLimit(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isnumber(L, 1)) return 0;
  const int count = ToInteger(lua_tonumber(L, 1));
  NetLobby::SetPlayerCount(count);
  VuvInterfaceElement* element = VuvInterfaceElement::Find("ifs_mphostlimit.count");
  // Find returns the base element type, so the kind is checked before the cast to a text element.
  // When the label is not there, or is something else, the count has still been set and only the
  // display is skipped.
  if (element && (element->IsText() || element->IsFlashyText())) {
    char text[32];
    std::snprintf(text, sizeof text, "Players: 1/%d", count);
    static_cast<VuvTextElement*>(element)->SetText(text);
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_SetGameName(lua_State* L) {
  if (const char* name = OneString(L)) NetSetup::SetGameName(name);
  return 0;
}

int Lua_Callbacks::ScriptCB_GetGameName(lua_State* L) {
  lua_pushstring(L, NetSetup::GetHostName());
  return 1;
}

int Lua_Callbacks::ScriptCB_SetNumBots(lua_State* L) {
  if (lua_gettop(L) == 1 && lua_isnumber(L, 1)) netNumBots = ToInteger(lua_tonumber(L, 1));
  return 0;
}

int Lua_Callbacks::ScriptCB_GetAutoAssignTeams(lua_State* L) {
  LuaHelper::PushBool(L, netAutoAssignTeams);
  return 1;
}

// ---- connection and online options ----

int Lua_Callbacks::ScriptCB_GetConnectType(lua_State* L) {
  switch (NetComm::GetConnectType()) {
    case 0:
    case 1: lua_pushstring(L, "LAN"); return 1;
    case 2: lua_pushstring(L, NetSetup::GetOnlineService()); return 1;
    default: return 0;
  }
}

int Lua_Callbacks::ScriptCB_SetConnectType(lua_State* L) {
  const char* type = OneString(L);
  if (type == nullptr) return 0;
  if (std::strcmp(type, "lan") == 0) {
    NetComm::SetConnectType(1);
  } else if (std::strcmp(type, "wan") == 0 || std::strcmp(type, "direct") == 0) {
    // "wan" and "direct" are the same connection type and differ only in whether the online
    // service is enabled. An unknown word changes nothing.
    NetComm::SetConnectType(2);
    NetSetup::EnableOnlineService(std::strcmp(type, "wan") == 0);
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_GetOnlineService(lua_State* L) {
  lua_pushstring(L, NetSetup::GetOnlineService());
  return 1;
}

int Lua_Callbacks::ScriptCB_GetOnlineOpts(lua_State* L) {
  OnlineOpts opts;
  if (Svc().profileOnlineOpts && Svc().profileOnlineOpts(&opts)) {
    // 5 is the last speed PlayersSupported has an entry for. This and the replacement of a 0 in
    // the fourth byte by 20 touch only the local copy; the profile is not written.
    if (opts.bytes[kConnectionSpeedByte] > 5) opts.bytes[kConnectionSpeedByte] = 5;
    if (opts.bytes[3] == 0) opts.bytes[3] = 20;
  } else {
    opts = OnlineOpts{};
  }
  // The nine results stand in the order ScriptCB_SetOnlineOpts expects, with the five bytes as
  // numbers 4 to 8, so a script can change one and pass them all back.
  LuaHelper::PushBool(L, opts.flag1);
  LuaHelper::PushBool(L, opts.flag2);
  lua_pushnumber(L, opts.level);
  for (int b : opts.bytes) lua_pushnumber(L, b);
  LuaHelper::PushBool(L, opts.flag3);
  return 9;
}

int Lua_Callbacks::ScriptCB_SetOnlineOpts(lua_State* L) {
  if (lua_gettop(L) != 9 || !lua_isnumber(L, 3)) return 0;
  OnlineOpts opts;
  opts.flag1 = LuaHelper::GetBool(L, 1);
  opts.flag2 = LuaHelper::GetBool(L, 2);
  opts.level = ToInteger(lua_tonumber(L, 3));
  // Only argument 3 was checked to be a number; for these five lua_tonumber gives 0 when the
  // argument is none.
  for (int i = 0; i < 5; ++i) opts.bytes[i] = ToInteger(lua_tonumber(L, 4 + i));
  opts.flag3 = LuaHelper::GetBool(L, 9);
  if (Svc().setProfileOnlineOpts) Svc().setProfileOnlineOpts(opts);
  return 0;
}

int Lua_Callbacks::ScriptCB_SetGSProfileInfo(lua_State* L) {
  if (lua_gettop(L) != 5) return 0;
  for (int i = 1; i <= 3; ++i) {
    if (lua_type(L, i) != LUA_TSTRING) return 0;
  }
  if (lua_type(L, 4) != LUA_TNUMBER || lua_type(L, 5) != LUA_TNUMBER) return 0;
  LoginMemory memory;
  // This read only finds out whether there is a profile to write to; what it returns is replaced
  // below.
  if (!Svc().profileLoginMemory || !Svc().profileLoginMemory(&memory)) return 0;
  const int remember = ToInteger(lua_tonumber(L, 4));
  const int level = ToInteger(lua_tonumber(L, 5));
  // Starting from an empty record means that a remember level of 0 also removes a nick and an
  // email kept by an earlier call.
  memory = LoginMemory{};
  memory.remember = remember < 0 ? 0 : remember > 2 ? 2 : remember;
  memory.level = level < 0 ? 0 : level > 2 ? 2 : level;
  if (memory.remember >= 1) {
    // snprintf cuts a name that is too long to the field and still terminates it.
    std::snprintf(memory.nick, sizeof memory.nick, "%s", lua_tostring(L, 1));
    std::snprintf(memory.email, sizeof memory.email, "%s", lua_tostring(L, 2));
  }
  // The password (argument 3) is never stored, whatever the remember level.
  if (Svc().setProfileLoginMemory) Svc().setProfileLoginMemory(memory);
  VekValues::Check(0, 'W');
  return 0;
}

int Lua_Callbacks::ScriptCB_GetGSProfileInfo(lua_State* L) {
  VekValues::Check(0, 'Y');
  LoginMemory memory;
  // After a failed read the record is set back to its defaults, so that nothing half filled
  // reaches the script.
  if (!Svc().profileLoginMemory || !Svc().profileLoginMemory(&memory)) memory = LoginMemory{};
  lua_pushstring(L, memory.nick);
  lua_pushstring(L, memory.email);
  // Keeps the password's place among the results, so that they line up with the arguments of
  // ScriptCB_SetGSProfileInfo.
  lua_pushstring(L, "");
  lua_pushnumber(L, memory.remember);
  lua_pushnumber(L, memory.level);
  return 5;
}

int Lua_Callbacks::ScriptCB_GetIPAddr(lua_State* L) {
  lua_pushstring(L, NetSetup::GetIPAddr());
  return 1;
}

int Lua_Callbacks::ScriptCB_IsNetCableIn(lua_State* L) {
  LuaHelper::PushBool(L, NetSetup::IsNetCableConnected());
  return 1;
}

int Lua_Callbacks::ScriptCB_IsNetHWPresent(lua_State* L) {
  LuaHelper::PushBool(L, true);
  return 1;
}

int Lua_Callbacks::ScriptCB_SetNoticeNoCable(lua_State* L) {
  NetSetup::mNoticeNoCable = LuaHelper::GetBool(L, 1);
  return 0;
}

// ---- platform services ----

int Lua_Callbacks::ScriptCB_CheckForPatch(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  const int mode = lua_isnumber(L, 1) ? ToInteger(lua_tonumber(L, 1)) : 0;
  int result = 0;
  if (mode == 1) {
    // Both tests are needed: the handle shows a thread that is running or not yet joined, the
    // status one that has ended and been joined. Only ResetNetRows clears both and so allows
    // another check.
    if (gPatchStatus.load() == 0 && !gPatchThread.handle) {
      gPatchThread.handle = std::make_unique<bxThreadH>();
      if (!gPatchThread.handle->Start(PatchCheckMain, nullptr)) {
        VEK_WARN("ScriptCB_CheckForPatch: the patch-check thread did not start");
        // A handle whose thread never started must go, or the test above would refuse each later
        // attempt and a join would be tried on it.
        gPatchThread.handle.reset();
      }
    }
  } else if (mode == 2) {
    result = gPatchStatus.load();
  }
  lua_pushnumber(L, result);
  return 1;
}

int Lua_Callbacks::ScriptCB_EnableJournal(lua_State*) {
  NetGame::EnableJournal();
  return 0;
}

int Lua_Callbacks::ScriptCB_SkipToNTGUI(lua_State* L) {
  LuaHelper::PushBool(L, gSkipToNTGUI);
  return 1;
}

int Lua_Callbacks::ScriptCB_ResetSkipToNTGUI(lua_State*) {
  gSkipToNTGUI = false;
  return 0;
}

int Lua_Callbacks::ScriptCB_GetSkipToNTGUIProfileName(lua_State* L) {
  uint16_t name[sizeof gSkipToNTGUIProfile];
  size_t i = 0;
  for (; i + 1 < sizeof gSkipToNTGUIProfile && gSkipToNTGUIProfile[i] != '\0'; ++i) {
    // The cast to an unsigned byte keeps a character above 127 from being sign-extended: 0xE9
    // becomes 0x00E9, not 0xFFE9.
    name[i] = uint8_t(gSkipToNTGUIProfile[i]);
  }
  name[i] = 0;
  LuaHelper::PushUnicode(L, name);
  return 1;
}

// ---- the online login (a stub) ----

int Lua_Callbacks::ScriptCB_StartLogin(lua_State* L) {
  if (lua_gettop(L) < 3) return 0;
  for (int i = 1; i <= 3; ++i) {
    if (lua_type(L, i) != LUA_TSTRING) return 0;
  }
  NetSetup::ClearCmdlineLogin();
  // The fourth argument may be left out and then counts as false. It is read by Lua's own rule, so
  // unlike in Flag the number 0 is true here.
  NetSetup::StartLogin(lua_toboolean(L, 4) != 0, lua_tostring(L, 1), lua_tostring(L, 2), lua_tostring(L, 3), false);
  VekValues::Check(0, 'U');
  return 0;
}

int Lua_Callbacks::ScriptCB_CancelLogin(lua_State*) {
  NetMatch::CancelLogin();
  VekValues::Check(0, 'V');
  return 0;
}

int Lua_Callbacks::ScriptCB_IsLoginDone(lua_State* L) {
  VekValues::Check(0, 'T');
  // On a LAN there is no login to wait for, and the fixed -1 is given instead of a join result.
  lua_pushnumber(L, NetComm::IsLAN() ? -1.0 : double(NetSetup::GetJoinResult()));
  return 1;
}

int Lua_Callbacks::ScriptCB_TrackLoginErrors(lua_State* L) {
  NetSetup::mLoginErrorsAreFatal = LuaHelper::GetBool(L, 1);
  return 0;
}

int Lua_Callbacks::ScriptCB_SetNetLoginName(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isstring(L, 1)) return 0;
  // The byte length is taken from Lua because a UTF-16 name has zero bytes inside it, at which
  // strlen would stop.
  size_t bytes = 0;
  const char* text = lua_tolstring(L, 1, &bytes);
  // A UTF-16 name (two bytes a character, little-endian) narrowed to 8-bit characters;
  // characters above 255 are dropped.
  std::string narrow;
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    const uint16_t c = uint16_t(uint8_t(text[i]) | uint8_t(text[i + 1]) << 8);
    // A zero unit ends the name. The bytes 41 00 42 00 give "AB", and whatever follows a 00 00
    // pair is ignored.
    if (c == 0) break;
    if (c < 256) narrow.push_back(char(c));
  }
  // An 8-bit name of even length also lands here: "ab" is read as the single unit 0x6261, which is
  // above 255 and dropped, so nothing is left and the original text is used.
  if (bytes % 2 == 1 || narrow.empty()) narrow = text;  // an 8-bit string as it is
  NetSetup::SetLoginName(narrow.c_str());
  return 0;
}

// ---- errors ----

int Lua_Callbacks::ScriptCB_GetError(lua_State* L) {
  const int pending = GetHighestError();
  int level = pending > HighestError ? pending : HighestError;
  const char* key = nullptr;
  int gameLevel = 0;
  if (NetSetup::GetGameError(key, gameLevel) &&
      (std::strcmp(key, "ifs.mp.joinerrors.full") == 0 || std::strcmp(key, "ifs.mp.joinerrors.password") == 0)) {
    // A full game and a wrong password are reported as level 0, though their text is still
    // returned, and the remembered level is cleared so that the next failed join can be announced.
    ClearError();
    level = 0;
  }
  PushLevelAndText(L, level, sTempReturnString16);
  return 2;
}

// Announces an error only when it is worse than the last one announced: pending levels 3, 3 and 5
// on three calls give 3, 0 and 5. After ScriptCB_ClearError the same level can be announced once
// more.
int Lua_Callbacks::ScriptCB_GetLatestError(lua_State* L) {
  const int pending = GetHighestError();
  if (pending > HighestError) {
    HighestError = pending;
    PushLevelAndText(L, pending, sTempReturnString16);
  } else {
    PushLevelAndText(L, 0, nullptr);
  }
  return 2;
}

int Lua_Callbacks::ScriptCB_ClearError(lua_State*) {
  ClearError();
  return 0;
}

// ---- friends (the list stays empty) ----

int Lua_Callbacks::ScriptCB_GetFriendActions(lua_State* L) {
  lua_newtable(L);
  for (FriendAction& a : gFriendActions) {
    a.enabled = true;
    LuaHelper::TableWriteVal(L, a.name, 1);
  }
  return 1;
}

int Lua_Callbacks::ScriptCB_DoFriendAction(lua_State* L) {
  if (lua_gettop(L) != 2 || lua_type(L, 1) != LUA_TSTRING) return 0;
  const char* name = lua_tostring(L, 1);
  for (const FriendAction& a : gFriendActions) {
    if (strcasecmp(a.name, name) == 0) {
      GlobalField(L, "gsfriends_listbox_layout", "SelectedIdx", 0);  // no friend to act on
      break;
    }
  }
  return 0;
}

// The friend asked about is not looked at: each one gets the same localized text, found directly
// by its hash.
int Lua_Callbacks::ScriptCB_GetFriendStateStr(lua_State* L) {
  LuaHelper::PushUnicode(L, LocalizeDB::Find(0xfbc84220u, true));
  return 1;
}

int Lua_Callbacks::ScriptCB_GetFriendListIcon(lua_State* L) {
  lua_pushnumber(L, 0);
  return 1;
}

int Lua_Callbacks::ScriptCB_BeginFriends(lua_State* L) {
  DoPeriodicLuaGC(L, false);
  lua_newtable(L);
  // The old list loses its global here, so the collection step that follows can already reclaim
  // it. The repaint comes last, so that the screen draws the new, empty table.
  lua_setglobal(L, "friends_listbox_contents");
  DoPeriodicLuaGC(L, false);
  if (const char* screen = CurrentScreen()) LuaHelper::CallTableProcWThis(L, screen, "RepaintListbox");
  return 0;
}

int Lua_Callbacks::ScriptCB_UpdateFriends(lua_State*) { return 0; }
