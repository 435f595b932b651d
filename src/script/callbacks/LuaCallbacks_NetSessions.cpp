// Lua_Callbacks: the network table's session lists (filters and sorting, the dedicated-server
// list, the selected session's rules and players) and joining (by list, address, special
// request or quick match), leaving and the automatic join.

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekValues.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetSetup.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/MetagameCallbacks.h"
#include "script/callbacks/SessionSort.h"
#include "script/callbacks/detail/NetRows.h"
#include "ui/elements/LocalizeDB.h"

extern "C" {
#include <lua.h>
}

namespace netsessionrows {

using namespace vek::script::netrows;

// Sort state shared by the list callbacks. ResetSessionRows puts back these same starting values,
// so the two places must agree.
int gSortMode = 4;
bool gSortForward = true;
// One NUL-terminated text per filter, parsed anew by each Resort. ScriptCB_ApplyFilters stores an
// empty text in the map, era and server type slots when the script picks the "all" key.
char gFilters[SessionSort::kFilterCount][SessionSort::kFilterSize] = {};
// The sort array lives as long as the program: a resort makes no allocation once it has grown.
std::vector<SessionSortRecord> gRecords;
std::vector<FindGameData> gInfos;  // the records' texts point into these
std::vector<int> gPlaces;          // each browser entry's sorted position (-1: filtered out)
char gAddress[64] = {};

// Sorts the browser's admitted sessions and gives each its list position.
void Resort(NetFindGame* browser, bool selectTop) {
  const SessionSort::Filters filters = SessionSort::Parse(gFilters);
  const int count = browser->GetGameCount();
  // Entries from kMaxSorted on stay outside the sort: this function changes neither their filtered
  // flag nor their position.
  const int sorted = count < SessionSort::kMaxSorted ? count : SessionSort::kMaxSorted;
  gRecords.clear();
  std::vector<FindGameData>& infos = gInfos;
  // The full size is set before the loop because the records keep pointers to the name and map
  // texts in these elements. Growing the vector while records are being added would leave the
  // earlier pointers dangling.
  infos.resize(size_t(sorted));
  browser->SelectFirst();
  for (int i = 0; i < sorted; ++i) {
    FindGameData& data = infos[size_t(i)];
    browser->GetInfo(data);
    const bool admitted = SessionSort::Admits(filters, data);
    // GetInfo and SetFiltered both act on the browser's current entry, so the flag has to be set
    // before Select moves on. The cursor and i must advance together.
    browser->SetFiltered(!admitted);
    if (admitted) {
      // The index i goes into the record because sorting moves the records about; it is the only
      // way back from a sorted record to its browser entry.
      gRecords.push_back({data.numPlayers, data.maxPlayers, data.name, data.ping, i,
                          SessionSort::ServerRank(data.serverType), data.map});
    }
    browser->Select(1);
  }
  SessionSort::Sort(gRecords.data(), int(gRecords.size()), gSortMode, gSortForward);
  // Positions go to the entries in browser order, one walk over the browser.
  std::vector<int>& place = gPlaces;
  // Turns the sorted order into a lookup by browser entry. With three entries, entry 1 filtered
  // out and the sort giving 2, 0, the loop below yields {1, -1, 0}: entry 0 is second, entry 2 is
  // first.
  place.assign(size_t(sorted), -1);
  for (size_t p = 0; p < gRecords.size(); ++p) place[size_t(gRecords[p].browserIndex)] = int(p);
  browser->SelectFirst();
  for (int i = 0; i < sorted; ++i) {
    // A filtered entry keeps whatever position it had before, so readers must test the filtered
    // flag before they use the position, as ScriptCB_GetSessionList does.
    if (place[size_t(i)] >= 0) browser->SetSortPosition(uint16_t(place[size_t(i)]));
    browser->Select(1);
  }
  // The selection is a browser index, not a list position, so the top row is translated back
  // through its record. With nothing admitted the selection stays as it was.
  if (selectTop && !gRecords.empty()) browser->SetSelectedSession(gRecords.front().browserIndex);
  browser->SetNumVisible(int(gRecords.size()));
  // Clearing the flag last lets a ScriptCB_GetSessionList that follows directly use these
  // positions without sorting a second time.
  browser->SetDirty(false);
}

void EmptyGlobal(lua_State* L, const char* name) {
  lua_newtable(L);
  lua_setglobal(L, name);
}

// Leaves the new row table on top of the stack; the caller must store it, which also pops it.
void WriteRow(lua_State* L, const FindGameData& data, int browserIndex) {
  lua_newtable(L);
  LuaHelper::TableWriteVal(L, "namestr", data.name);
  char players[32];
  std::snprintf(players, sizeof players, "%d/%d", data.numPlayers, data.maxPlayers);
  LuaHelper::TableWriteVal(L, "numplayers", players);
  LuaHelper::TableWriteVal(L, "mapname", data.map);
  LuaHelper::TableWriteVal(L, "bLocked", data.locked != 0);
  // The field is written only on a mismatch. Otherwise it is absent, which Lua reads as nil and so
  // as false.
  if (!data.versionOk) LuaHelper::TableWriteVal(L, "bWrongVer", 1);
  LuaHelper::TableWriteVal(L, "servertype", int(data.serverType));
  // The script gets the ping times 1000 as an integer: 0.25 becomes 250.
  // ScriptCB_IsBadNetworkConnection scales it the same way.
  LuaHelper::TableWriteVal(L, "pingint", Lua_Callbacks::ToInteger(double(data.ping) * 1000.0));
  // The browser index counted from 1, not the row number: entry 0 writes 1 wherever the sort
  // places it.
  LuaHelper::TableWriteVal(L, "sessionIdx", browserIndex + 1);
}

// The UTF-16 text of a localized key hash; an empty text when the key has none.
const uint16_t* Text(uint32_t hash) {
  // Static, so the pointer handed back stays valid after the return.
  static const uint16_t kEmpty[1] = {0};
  const uint16_t* text = LocalizeDB::Find(hash, true);
  return text ? text : kEmpty;
}

// Copies at most capacity - 1 characters and always writes the end mark, so capacity must be at
// least 1. The cast to uint8_t stops bytes above 127 from being sign-extended: 0xE9 becomes
// 0x00E9, not 0xFFE9.
void Widen(uint16_t* out, size_t capacity, const char* text) {
  size_t i = 0;
  for (; i + 1 < capacity && text[i] != '\0'; ++i) out[i] = uint8_t(text[i]);
  out[i] = 0;
}

// A rule row: the format's "%s" filled with an argument (narrow text widened).
void RuleRow(lua_State* L, int row, const uint16_t* format, const char* narrowArg,
             const uint16_t* wideArg) {
  // Holds 63 characters and the end mark; Widen cuts a longer narrow argument. It is filled only
  // when narrowArg is given.
  uint16_t arg[64];
  if (narrowArg) Widen(arg, 64, narrowArg);
  // The narrow argument wins over the wide one. When both are null the formatter is told that
  // there are no arguments, which is how the rows with fixed texts are made.
  const uint16_t* args[1] = {narrowArg ? arg : wideArg};
  uint16_t text[Lua_Callbacks::kTempUnits];
  Lua_Callbacks::FormatUnicode(text, Lua_Callbacks::kTempUnits, format, args, args[0] ? 1 : 0);
  lua_newtable(L);
  LuaHelper::TableWriteVal(L, "text", text);
  // Stores the row in the table that the caller left on top of the stack, and leaves that table on
  // top again for the next row.
  lua_rawseti(L, -2, row);
}

// The selected session's players that the browser knows, rows numbered from 1 into the table
// on top of the stack.
void PlayerRows(lua_State* L, NetFindGame* browser) {
  int row = 0;
  for (int slot = 0; slot < NetComm::kMaxPlayers; ++slot) {
    FindGamePlayer player;
    // Slots without a player are skipped while row advances only for stored players, so the Lua
    // table has no gaps: players in slots 0 and 3 become rows 1 and 2.
    if (!browser->GetPlayerData(slot, player)) continue;
    // Widen reads up to a NUL, so the end of the name is forced here first.
    player.name[sizeof player.name - 1] = '\0';
    uint16_t name[sizeof player.name];
    Widen(name, sizeof player.name, player.name);
    lua_newtable(L);
    LuaHelper::TableWriteVal(L, "text", name);
    LuaHelper::TableWriteVal(L, "kills", int(player.kills));
    LuaHelper::TableWriteVal(L, "deaths", int(player.deaths));
    LuaHelper::TableWriteVal(L, "cps", int(player.posts));
    lua_rawseti(L, -2, ++row);
  }
}

const uint16_t* OnOff(bool on) { return on ? Text(0xbec02787u) : Text(VekHash("common.off").Get()); }

// A join session for the browser's current entry, when none runs.
void JoinCurrent() {
  if (NetLobby::findGame && NetLobby::joinGame == nullptr) {
    NetLobby::joinGame = NetLobby::JoinGame(NetLobby::findGame);
  }
}

// Hands the join session's era to the metagame options, but only while the metagame rules are on.
// A null session or an unset ruleFlag service makes it do nothing, so callers need not check
// first.
void MetagameEra(lua_State* L, NetJoinGame* join) {
  const Lua_Callbacks::Services& s = Lua_Callbacks::GetServices();
  if (join && s.ruleFlag && s.ruleFlag(Lua_Callbacks::RuleFlag::kMetagameRules)) {
    MetagameCallbacks::SetMetagameOptsEra(L, join->GetEra());
  }
}

// The session a leave acts on: the join session on a plain client, else nothing (the host's
// session object is gone once the mission runs).
bool LeavesAsClient() { return !netIsHost && NetGameP::GetHostIndex() < 0; }

}  // namespace netsessionrows

using namespace netsessionrows;

// Clearing the first character is enough to empty a filter. With the last count at 0, the next
// ScriptCB_UpdateSessionList that finds any session rebuilds the rows.
void vek::script::netrows::ResetSessionRows() {
  gSortMode = 4;
  gSortForward = true;
  for (auto& f : gFilters) f[0] = '\0';
  LastSessionCount() = 0;
}

// ---- the session list ----

int Lua_Callbacks::ScriptCB_BeginSessionList(lua_State* L) {
  LastSessionCount() = 0;
  delete NetLobby::findGame;
  NetLobby::findGame = nullptr;
  // When the previous net game flag is set, the search looks for that one session by its id;
  // otherwise it browses. The same flag is returned, so the script knows which search it started.
  const bool previous = NetSetup::InNetGame();
  NetSessionId sid = NetSetup::GetPrevSessionId();
  NetLobby::findGame = NetLobby::FindGame(previous ? kFindPrevious : kFindBrowse, "", previous ? &sid : nullptr);
  LuaHelper::PushBool(L, previous);
  return 1;
}

// Advances the search by one step and rebuilds the Lua rows only when the browser reports a change
// or the session count differs. While the net game flag is set, it also watches the search for the
// previous session. It returns nothing to the script.
int Lua_Callbacks::ScriptCB_UpdateSessionList(lua_State* L) {
  VekValues::Check(0, 'a');
  NetFindGame* browser = NetLobby::findGame;
  if (browser == nullptr) return 0;
  VekValues::Check(0, 'b');
  const int selected = SelectedSession(L);
  // The script's selection counts from 1 and the browser's from 0: 3 becomes 2. Anything below 1
  // falls back to the first entry.
  browser->SetSelectedSession(selected >= 1 ? selected - 1 : 0);
  const bool changed = browser->Update();
  const int count = browser->GetGameCount();
  if (changed || count != LastSessionCount()) {
    LastSessionCount() = count;
    const int first = GlobalField(L, kSessionLayout, "FirstShownIdx", 0);
    // Remembers how far the cursor stands below the first shown row, since the rebuild and repaint
    // may scroll the list. With first row 5 and cursor 8 the offset is 3; if the list then starts
    // at 4, the cursor is put on 7.
    const int offset = GlobalField(L, kSessionLayout, "CursorIdx", 0) - first;
    ScriptCB_GetSessionList(L);
    LuaHelper::CallTableProcWThis(L, kSessionScreen, "RepaintListbox");
    const int newFirst = GlobalField(L, kSessionLayout, "FirstShownIdx", 0);
    if (newFirst + offset > 0) SetGlobalField(L, kSessionLayout, "CursorIdx", newFirst + offset);
    LuaHelper::DoString(L, "if ListManager_fnMoveCursor then "
                           "ListManager_fnMoveCursor(ifs_mp_sessionlist.listbox,mpsessionlist_listbox_layout) end");
  }
  // The Lua calls above may run callbacks that delete or replace the browser. Comparing with the
  // global first keeps the local pointer from being used after that.
  if (NetSetup::InNetGame() && NetLobby::findGame == browser) {
    if (browser->IsReady()) {
      if (const char* screen = CurrentScreen()) LuaHelper::CallTableProcWThis(L, screen, "fnFindReady");
    } else if (browser->IsFinished()) {
      // The search ended without becoming ready, so it starts over for the same previous session.
      // The old browser is cancelled and deleted first, and the net game flag is set again because
      // this branch runs only while it is set.
      browser->Cancel();
      NetLobby::findGame = nullptr;
      delete browser;
      NetSetup::SetInNetGame(true);
      NetSessionId sid = NetSetup::GetPrevSessionId();
      NetLobby::findGame = NetLobby::FindGame(kFindPrevious, "", &sid);
    }
  }
  return 0;
}

// Rebuilds the session rows, the totals and the selected row from the browser's current state. It
// goes over LastSessionCount() entries, so a caller that sees a new count must store it before
// calling.
int Lua_Callbacks::ScriptCB_GetSessionList(lua_State* L) {
  LuaHelper::CallTableProcWThis(L, kSessionScreen, "ClearListbox");
  EmptyGlobal(L, kSessionContents);
  EmptyGlobal(L, "mpsessionlist_serverinfo_contents");
  EmptyGlobal(L, "mpsessionlist_playerlist_contents");
  // The old contents were replaced by empty tables just above, so this collection can free their
  // rows before the new ones are built.
  DoPeriodicLuaGC(L, true);
  NetFindGame* browser = NetLobby::findGame;
  int rows = 0, players = 0, maxPlayers = 0, selectedRow = 0;
  lua_newtable(L);
  if (browser != nullptr) {
    // Sorts only when the browser is marked dirty, and without moving the selection to the top.
    if (browser->GetDirty()) Resort(browser, false);
    const int selected = browser->GetSelectedSession();
    browser->SelectFirst();
    // Select stands in the loop header so that each continue below still moves the browser along
    // with i.
    for (int i = 0; i < LastSessionCount(); ++i, browser->Select(1)) {
      FindGameData data;
      if (!browser->GetInfo(data) || browser->GetFiltered()) continue;
      // Entries past the listing limit get no row and are not counted in the totals either.
      if (data.sortPosition >= SessionSort::kMaxListed) continue;
      WriteRow(L, data, i);
      // The row number comes from the sorted position, so rows are filled in browser order but
      // read in sorted order: position 0 goes to row 1.
      lua_rawseti(L, -2, data.sortPosition + 1);
      players += data.numPlayers;
      maxPlayers += data.maxPlayers;
      ++rows;
      if (i == selected) selectedRow = data.sortPosition + 1;
    }
  }
  lua_setglobal(L, kSessionContents);
  DoPeriodicLuaGC(L, true);
  SetGlobalField(L, kSessionScreen, "iNumSessions", rows);
  SetGlobalField(L, kSessionScreen, "iNumPlayers", players);
  SetGlobalField(L, kSessionScreen, "iMaxPlayers", maxPlayers);
  // Zero means the selected session has no row, being filtered out, past the limit or not there.
  // The layout's selection and cursor then stay as they are.
  if (selectedRow > 0) {
    SetGlobalField(L, kSessionLayout, "SelectedIdx", selectedRow);
    SetGlobalField(L, kSessionLayout, "CursorIdx", selectedRow);
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_PauseSessionList(lua_State*) {
  if (NetLobby::findGame) NetLobby::findGame->Pause();
  return 0;
}

int Lua_Callbacks::ScriptCB_CancelSessionList(lua_State* L) {
  EmptyGlobal(L, kSessionContents);
  DoPeriodicLuaGC(L, true);
  // The join session is made from the browser, so it is cancelled before the browser goes.
  CancelJoinSession();
  if (NetFindGame* browser = NetLobby::findGame) {
    browser->Cancel();
    NetLobby::findGame = nullptr;
    delete browser;
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_LaunchSessionList(lua_State* L) {
  if (NetLobby::findGame == nullptr) return 0;
  // Moves the browser to the script's selected session, because JoinCurrent joins whatever entry
  // is current.
  SelectEntry(NetLobby::findGame, SelectedSession(L));
  JoinCurrent();
  return 0;
}

int Lua_Callbacks::ScriptCB_IsSessionReady(lua_State* L) {
  LuaHelper::PushBool(L, NetLobby::findGame && NetLobby::findGame->IsReady());
  return 1;
}

int Lua_Callbacks::ScriptCB_GetSessionListPercent(lua_State* L) {
  lua_pushnumber(L, NetLobby::findGame ? NetLobby::findGame->GetPercentDone() : 0);
  return 1;
}

int Lua_Callbacks::ScriptCB_ClearPrevSessionId(lua_State*) {
  NetSetup::ClearPrevSessionId();
  return 0;
}

int Lua_Callbacks::ScriptCB_GetExtraSessionInfo(lua_State* L) {
  NetFindGame* browser = NetLobby::findGame;
  if (browser == nullptr) return 0;
  // Both tables stay on the stack throughout, rules below players, and become globals at the end
  // in reverse order. When no entry is selected or its data is not there, the script still gets
  // two empty tables instead of stale rows.
  lua_newtable(L);  // rules
  lua_newtable(L);  // players
  const int selected = browser->GetSelectedSession();
  browser->SelectFirst();
  bool found = false;
  for (int i = 0; i < LastSessionCount(); ++i, browser->Select(1)) {
    // Breaking out before Select runs leaves the browser on the selected entry, which GetInfo,
    // GetRules and PlayerRows then read.
    if (i == selected) {
      found = true;
      break;
    }
  }
  FindGameData data;
  FindGameRules rules;
  if (found && browser->GetInfo(data) && browser->GetRules(rules)) {
    lua_pushvalue(L, -2);  // the rules table on top
    uint16_t name[Lua_Callbacks::kTempUnits];
    Widen(name, Lua_Callbacks::kTempUnits, data.name);
    lua_newtable(L);
    LuaHelper::TableWriteVal(L, "text", name);
    lua_rawseti(L, -2, 1);
    char number[32];
    std::snprintf(number, sizeof number, "%d/%d", rules.reinforcements1, rules.reinforcements2);
    RuleRow(L, 2, Text(0x3b03bdacu), number, nullptr);
    std::snprintf(number, sizeof number, "%d", rules.bots);
    RuleRow(L, 3, Text(0x67dfebeeu), number, nullptr);
    std::snprintf(number, sizeof number, "%d", rules.minPlayers);
    RuleRow(L, 4, Text(0x486244ebu), number, nullptr);
    // The flag chooses between two complete texts, so this row needs no argument; the heroes row
    // works the same way.
    RuleRow(L, 5, Text(rules.autoAssignTeams ? 0x787b04fau : 0x15946e4cu), nullptr, nullptr);
    RuleRow(L, 6, Text(0x254cb6d0u), nullptr, OnOff(rules.teamDamage != 0));
    // Only 1 and 3 have keys of their own; any other value takes the last key.
    const uint32_t difficulty = rules.difficulty == 1 ? 0x6a8a91a2u : rules.difficulty == 3 ? 0xb544abf9u : 0x6b6cfa1bu;
    RuleRow(L, 7, Text(0xde0a7ce5u), nullptr, Text(difficulty));
    RuleRow(L, 8, Text(0x6e3d2a27u), nullptr, OnOff(rules.showNames != 0));
    RuleRow(L, 9, Text(rules.heroes ? 0x46aeba83u : 0x8777ba60u), nullptr, nullptr);
    std::snprintf(number, sizeof number, "%d", rules.spawnProtection);
    RuleRow(L, 10, Text(VekHash("ifs.mp.createopts.invincibletime").Get()), number, nullptr);
    RuleRow(L, 11, Text(VekHash("ifs.mp.createopts.password").Get()), nullptr, OnOff(data.locked != 0));
    // Row 12 is written in both cases, so a filled rules table has twelve rows whether or not the
    // version is known.
    if (data.version[0] != '\0') {
      RuleRow(L, 12, Text(VekHash("ifs.mp.createopts.version").Get()), data.version, nullptr);
    } else {
      RuleRow(L, 12, Text(0), nullptr, nullptr);
    }
    // Drops the second reference to the rules table, which puts the players table on top where
    // PlayerRows expects it.
    lua_pop(L, 1);
    PlayerRows(L, browser);
  }
  lua_setglobal(L, "mpsessionlist_playerlist_contents");
  lua_setglobal(L, "mpsessionlist_serverinfo_contents");
  LuaHelper::CallTableProcWThis(L, kSessionScreen, "RepaintExtraInfo");
  return 0;
}

int Lua_Callbacks::ScriptCB_SetSessionSortMode(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isnumber(L, 1)) return 0;
  int mode = ToInteger(lua_tonumber(L, 1));
  // The clamp comes before the comparison, so an out-of-range mode counts as the nearest valid one
  // and can also flip the direction.
  mode = mode < SessionSort::kFirstMode ? SessionSort::kFirstMode : mode > SessionSort::kLastMode ? SessionSort::kLastMode : mode;
  // Choosing the current mode again reverses the order; a different mode keeps the direction. With
  // mode 4 going forward, another 4 gives backward, and a later switch to another mode stays
  // backward.
  if (mode == gSortMode) gSortForward = !gSortForward;
  gSortMode = mode;
  if (NetLobby::findGame) {
    Resort(NetLobby::findGame, true);
    ScriptCB_GetSessionList(L);
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_GetSessionSortMode(lua_State* L) {
  lua_pushnumber(L, gSortMode);
  return 1;
}

int Lua_Callbacks::ScriptCB_SetSortOrder(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  // Only stores the direction. The rows change at the next Resort.
  gSortForward = LuaHelper::GetBool(L, 1);
  return 0;
}

int Lua_Callbacks::ScriptCB_GetSortOrder(lua_State* L) {
  LuaHelper::PushBool(L, gSortForward);
  return 1;
}

int Lua_Callbacks::ScriptCB_ApplyFilters(lua_State* L) {
  if (lua_gettop(L) != SessionSort::kFilterCount) return 0;
  for (int i = 1; i <= SessionSort::kFilterCount; ++i) {
    // Every argument is checked before any is stored, so a bad call leaves all the filters as they
    // were.
    if (lua_type(L, i) != LUA_TSTRING) return 0;
  }
  for (int i = 0; i < SessionSort::kFilterCount; ++i) {
    // Texts longer than a filter slot are cut to fit and still terminated.
    std::snprintf(gFilters[i], sizeof gFilters[i], "%s", lua_tostring(L, i + 1));
  }
  for (int i : {int(SessionSort::kMap), int(SessionSort::kEra), int(SessionSort::kServerType)}) {
    // Only these three filters know the "all" key. In any other slot the same text is kept
    // literally.
    if (std::strcmp(gFilters[i], "ifs.gsprofile.all") == 0) gFilters[i][0] = '\0';
  }
  if (NetLobby::findGame) {
    Resort(NetLobby::findGame, true);
    ScriptCB_GetSessionList(L);
    LuaHelper::CallTableProcWThis(L, kSessionScreen, "RepaintListbox");
  }
  return 0;
}

// The lobby's request for another host, from either direction: the joining lobby counts
// requests (its next shell move carries the count to the host), so the next and the previous
// host both add one. Only a client in the shell asks, and only while the lobby list has a
// selected row; on the host the request means nothing.
static void RequestAnotherHost(lua_State* L) {
  lua_getglobal(L, "lobby_listbox_layout");
  bool selected = false;
  // Indexing a global that is not a table could raise a Lua error, so the type is tested first.
  // The pops leave the stack as it was on both paths.
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "SelectedIdx");
    selected = lua_type(L, -1) == LUA_TNUMBER;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  if (!selected || netIsHost || NetLobby::joinGame == nullptr) return;
  NetLobby::joinGame->NextHost();
}

int Lua_Callbacks::ScriptCB_NextHost(lua_State* L) {
  if (InShell()) RequestAnotherHost(L);
  return 0;
}

int Lua_Callbacks::ScriptCB_PreviousHost(lua_State* L) { return ScriptCB_NextHost(L); }

// ---- the dedicated-server list ----

int Lua_Callbacks::ScriptCB_BeginDSSessionList(lua_State*) {
  LastSessionCount() = 0;
  delete NetLobby::findGame;
  NetLobby::findGame = NetLobby::FindGame(kFindBrowse, "", nullptr);
  return 0;
}

int Lua_Callbacks::ScriptCB_UpdateDSSessionList(lua_State* L) {
  NetFindGame* browser = NetLobby::findGame;
  if (browser == nullptr) {
    VEK_WARN("ScriptCB_UpdateDSSessionList: no session browser runs");
    return 0;
  }
  browser->Update();
  // Here only a different session count triggers a rebuild and a repaint.
  if (browser->GetGameCount() != LastSessionCount()) {
    LastSessionCount() = browser->GetGameCount();
    ScriptCB_GetDSSessionList(L);
    LuaHelper::CallTableProcWThis(L, "ifs_mp_joinds", "RepaintListbox");
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_GetDSSessionList(lua_State* L) {
  NetFindGame* browser = NetLobby::findGame;
  if (browser == nullptr) {
    VEK_WARN("ScriptCB_GetDSSessionList: no session browser runs");
    return 0;
  }
  lua_newtable(L);
  browser->SelectFirst();
  // This list is neither filtered nor sorted: row i is browser entry i - 1.
  for (int i = 1; i <= LastSessionCount(); ++i, browser->Select(1)) {
    char index[16];
    std::snprintf(index, sizeof index, "%d", i);
    lua_newtable(L);
    LuaHelper::TableWriteVal(L, "indexstr", index);
    LuaHelper::TableWriteVal(L, "namestr", browser->GetName());
    lua_rawseti(L, -2, i);
  }
  lua_setglobal(L, "mp_joinds_listbox_contents");
  DoPeriodicLuaGC(L, false);
  return 0;
}

int Lua_Callbacks::ScriptCB_LaunchDSSessionList(lua_State*) {
  JoinCurrent();
  return 0;
}

// ---- joining ----

int Lua_Callbacks::ScriptCB_BeginJoin(lua_State* L) {
  NetFindGame* browser = NetLobby::findGame;
  if (browser == nullptr || NetLobby::joinGame != nullptr) return 0;
  SelectEntry(browser, SelectedSession(L));
  FindGameData data;
  // A session of the wrong version is not joined; the call ends here before the password or the
  // error level is touched.
  if (!browser->GetInfo(data) || !data.versionOk) return 0;
  // Anything but a single string argument passes null. The password has to be set before the join
  // session is created below.
  NetSetup::SetPassword(lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr);
  // This join's failure is news even when one of the same level was shown before (a rejoin
  // refused for the same reason): with no error pending, the level seen starts again.
  const char* key = nullptr;
  int level = 0;
  if (!NetSetup::GetGameError(key, level) && !NetSetup::GetLoginError(key, level)) HighestError = 0;
  NetLobby::joinGame = NetLobby::JoinGame(browser);
  return 0;
}

int Lua_Callbacks::ScriptCB_BeginJoinIP(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 1) != LUA_TNUMBER) return 0;
  // lua_tostring turns a number argument into a string as well, which is why both types are
  // accepted above.
  std::snprintf(gAddress, sizeof gAddress, "%s", lua_tostring(L, 1));
  const char* password = nullptr;
  // An empty password counts as none.
  if (lua_gettop(L) == 2 && lua_type(L, 2) == LUA_TSTRING && lua_objlen(L, 2) > 0) password = lua_tostring(L, 2);
  NetSetup::SetPassword(password);
  const bool commandLine = NetSetup::GetCmdlineConnectAddr()[0] != '\0';
  if (commandLine) {
    // Written after SetPassword so that the command line's hash is the one that stands. A nonzero
    // netPasswordHash takes precedence over the hash from the command line.
    NetSetup::mPasswordHash = NetSetup::netPasswordHash != 0 ? NetSetup::netPasswordHash : NetSetup::GetCmdlinePassHash();
  }
  delete NetLobby::findGame;
  NetLobby::findGame = NetLobby::FindGame(commandLine ? kFindAddressPort : kFindAddress, gAddress, nullptr);
  // Comes last because the search kind and the password hash above depend on the command-line
  // values.
  NetSetup::ClearCmdlineJoin();
  return 0;
}

int Lua_Callbacks::ScriptCB_BeginJoinSpecial(lua_State*) {
  if (!NetSetup::GetSpecialJoinValid()) return 0;
  delete NetLobby::findGame;
  NetLobby::findGame = NetLobby::FindGame(kFindAddressPort, NetSetup::GetSpecialJoinAddress(), nullptr);
  // The request is used up once its address has gone to the search, so a second call does nothing
  // until a new one is set.
  NetSetup::SetSpecialJoinValid(false);
  return 0;
}

int Lua_Callbacks::ScriptCB_IsSpecialJoinPending(lua_State* L) {
  LuaHelper::PushBool(L, NetSetup::GetSpecialJoinValid());
  return 1;
}

int Lua_Callbacks::ScriptCB_IsCmdlineJoinPending(lua_State* L) {
  const char* address = NetSetup::GetCmdlineConnectAddr();
  if (address[0] == '\0') {
    lua_pushnil(L);
  } else {
    lua_pushstring(L, address);
  }
  return 1;
}

// Returns three values in every case; only the name can be nil, which tells the script that no
// login was given.
int Lua_Callbacks::ScriptCB_GetCmdlineLogin(lua_State* L) {
  if (NetSetup::GetCmdlineName()[0] == '\0') {
    lua_pushnil(L);
  } else {
    lua_pushstring(L, NetSetup::GetCmdlineName());
  }
  lua_pushstring(L, NetSetup::GetCmdlineEmail());
  lua_pushstring(L, NetSetup::GetCmdlinePPass());
  return 3;
}

int Lua_Callbacks::ScriptCB_BeginQuickmatch(lua_State*) {
  delete NetLobby::findGame;
  NetLobby::findGame = NetLobby::FindGame(kFindQuick, "", nullptr);
  return 0;
}

int Lua_Callbacks::ScriptCB_UpdateQuickmatch(lua_State*) {
  if (NetLobby::findGame) NetLobby::findGame->Update();
  return 0;
}

int Lua_Callbacks::ScriptCB_CancelQuickmatch(lua_State*) {
  // Cancels but keeps the browser object, which the next Begin call deletes.
  if (NetLobby::findGame) NetLobby::findGame->Cancel();
  return 0;
}

int Lua_Callbacks::ScriptCB_IsQuickmatchDone(lua_State* L) {
  // A number, not a boolean: Lua treats 0 as true, so scripts must compare the result with 1.
  lua_pushnumber(L, NetLobby::findGame && NetLobby::findGame->IsReady() ? 1 : 0);
  return 1;
}

int Lua_Callbacks::ScriptCB_LaunchQuickmatch(lua_State* L) {
  JoinCurrent();
  MetagameEra(L, NetLobby::joinGame);
  return 0;
}

int Lua_Callbacks::ScriptCB_UpdateJoin(lua_State*) {
  if (NetLobby::joinGame) NetLobby::joinGame->Update();
  return 0;
}

int Lua_Callbacks::ScriptCB_CancelJoin(lua_State*) {
  CancelJoinSession();
  return 0;
}

int Lua_Callbacks::ScriptCB_LaunchJoin(lua_State* L) {
  if (NetLobby::joinGame == nullptr) {
    VEK_WARN("ScriptCB_LaunchJoin: no join session runs");
    return 0;
  }
  MetagameEra(L, NetLobby::joinGame);
  return 0;
}

int Lua_Callbacks::ScriptCB_IsJoinDone(lua_State* L) {
  NetJoinGame* join = NetLobby::joinGame;
  // -1 means failed or no join session, 1 connected, 0 still under way. Failure is tested first,
  // so it wins over a connection.
  lua_pushnumber(L, join == nullptr || join->IsFailed() ? -1 : join->IsConnected() ? 1 : 0);
  return 1;
}

int Lua_Callbacks::ScriptCB_IsBadNetworkConnection(lua_State* L) {
  bool bad = false;
  if (NetFindGame* browser = NetLobby::findGame) {
    SelectEntry(browser, SelectedSession(L));
    FindGameData data;
    // The limit itself does not count as bad: the scaled ping must be over 300, so 0.25 (250)
    // passes and 0.5 (500) is bad. As a side effect the browser is left on the selected entry.
    bad = browser->GetInfo(data) && ToInteger(double(data.ping) * 1000.0) > 300;
  }
  LuaHelper::PushBool(L, bad);
  return 1;
}

int Lua_Callbacks::ScriptCB_CanSupportMaxPlayers(lua_State* L) {
  // The answer is fixed and does not depend on any argument or session.
  LuaHelper::PushBool(L, true);
  return 1;
}

// ---- leaving ----

int Lua_Callbacks::ScriptCB_BeginLeave(lua_State*) {
  // Leaving takes three callbacks: this one cancels the session, ScriptCB_UpdateLeave keeps it
  // running, and ScriptCB_IsLeaveDone reports when it is cancelled. None of them deletes the
  // session object.
  if (LeavesAsClient()) {
    if (NetLobby::joinGame == nullptr) {
      VEK_WARN("ScriptCB_BeginLeave: no join session runs");
      return 0;
    }
    NetLobby::joinGame->Cancel();
  } else if (NetLobby::hostGame != nullptr) {
    NetLobby::hostGame->Cancel();
  } else {
    VEK_WARN("ScriptCB_BeginLeave: no host session runs");
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_UpdateLeave(lua_State*) {
  // The role decides which session must exist, and the same test chooses the one updated below.
  // The two choices have to stay in step, or a null session would be used.
  if (LeavesAsClient() ? NetLobby::joinGame == nullptr : NetLobby::hostGame == nullptr) {
    VEK_WARN("ScriptCB_UpdateLeave: no session runs");
    return 0;
  }
  if (LeavesAsClient()) {
    NetLobby::joinGame->Update();
  } else {
    NetLobby::hostGame->Update();
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_IsLeaveDone(lua_State* L) {
  // Stays false when there is no session, so the script sees 0 and not a finished leave.
  bool done = false;
  if (LeavesAsClient() ? NetLobby::joinGame == nullptr : NetLobby::hostGame == nullptr) {
    VEK_WARN("ScriptCB_IsLeaveDone: no session runs");
  } else {
    done = LeavesAsClient() ? NetLobby::joinGame->IsCancelled() : NetLobby::hostGame->IsCancelled();
  }
  lua_pushnumber(L, done ? 1 : 0);
  return 1;
}

// ---- the automatic join ----

int Lua_Callbacks::ScriptCB_AutoNetJoin(lua_State* L) {
  // The script calls this repeatedly and each call does one step. True is returned only from the
  // call after the join session was created; from then on every call just updates that session.
  if (NetLobby::joinGame != nullptr) {
    NetLobby::joinGame->Update();
    LuaHelper::PushBool(L, true);
    return 1;
  }
  NetFindGame* browser = NetLobby::findGame;
  if (browser == nullptr || !browser->IsReady()) {
    delete browser;
    NetLobby::findGame = browser = NetLobby::FindGame(kFindBrowse, "", nullptr);
    browser->SelectFirst();
    LuaHelper::PushBool(L, false);
    return 1;
  }
  browser->Update();
  const char* wanted = NetSetup::GetAutoNetName();
  // Names are compared without regard to case. Only the browser's current entry can be joined
  // here.
  if (strcasecmp(browser->GetName(), wanted) == 0) {
    NetLobby::joinGame = NetLobby::JoinGame(browser);
  } else {
    const int count = browser->GetGameCount();
    for (int i = 0; i < count; ++i) {
      browser->Select(1);
      // A match is not joined at once: the browser stays on it, and the comparison above can join
      // it on a later call.
      if (strcasecmp(browser->GetName(), wanted) == 0) break;
    }
  }
  LuaHelper::PushBool(L, false);
  return 1;
}
