// Lua_Callbacks: the network table's lobby: the player list with quality grades, launching
// and cancelling, boot votes, team changes, and the multiplayer conquest step that carries the
// host's campaign state and the clients' votes with the lobby messages.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "entity/GameHooks.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetQOS.h"
#include "net/transport/NetSetup.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/MetagameCallbacks.h"
#include "script/callbacks/detail/NetRows.h"
#include "sound/GameChat.h"
#include "ui/BootDisplay.h"

extern "C" {
#include <lua.h>
}

namespace netlobbyrows {

using namespace vek::script::netrows;

// This entry has no start team and cannot be voted out, so LobbyTeam, the team change and the
// calls that hand NetGame a slot to boot each keep it apart. NetComm::GetBandwidth takes it as the
// index of the host's own connection.
constexpr int kHostEntry = 50;  // the host's own entry in the lobby
// The session's change count at the last redraw. It is set to 0 when a lobby begins, so that a
// count left by an earlier session does not hide the new one's first change.
uint32_t gLastChangeCount = 0;
// Counted from 0 like ListEntry::team, not from 1 like the teams of TeamManager.
int gSortTopTeam = 0;

const Lua_Callbacks::Services& Svc() { return Lua_Callbacks::GetServices(); }

// Without a state service this is false, and the rows then behave as they do in a mission.
bool InShell() { return Svc().currentState && Svc().currentState() == Lua_Callbacks::kShellHash; }

// The players come from the host session if there is one, else from the join session, else from
// the slots playing in the mission. LobbySlot, LobbyName and StartTeam ask in the same order, so
// that a position, a slot and a name found together belong to one source.
int LobbyCount() {
  if (NetLobby::hostGame) return NetLobby::hostGame->GetPlayerCount();
  if (NetLobby::joinGame) return NetLobby::joinGame->GetPlayerCount();
  int n = 0;
  for (int slot = 0; slot < netCurMaxPlayers && slot < NetComm::kMaxPlayers; ++slot) n += NetGame::IsPlaying(slot) ? 1 : 0;
  return n;
}

int LobbySlot(int i) {
  if (NetLobby::hostGame) return NetLobby::hostGame->GetPlayerIndex(i);
  if (NetLobby::joinGame) return NetLobby::joinGame->GetPlayerIndex(i);
  for (int slot = 0; slot < netCurMaxPlayers && slot < NetComm::kMaxPlayers; ++slot) {
    // The position is counted down only at slots that are playing: with slots 0, 2 and 5 playing,
    // position 1 gives slot 2. A position past the last player ends in -1.
    if (NetGame::IsPlaying(slot) && i-- == 0) return slot;
  }
  return -1;
}

const char* LobbyName(int slot) {
  if (slot < 0) return nullptr;
  // A dedicated host has no name here, and BuildPlayerList leaves out entries without one, so it
  // does not appear as a player.
  if (slot == kHostEntry) return netIsDedicated ? nullptr : NetSetup::GetHostName();
  if (NetLobby::hostGame) return NetLobby::hostGame->GetPlayerName(slot);
  if (NetLobby::joinGame) return NetLobby::joinGame->GetPlayerName(slot);
  return NetGame::GetPlayerName(slot);
}

int StartTeam(int slot) {
  if (NetLobby::hostGame) return NetLobby::hostGame->GetStartTeam(slot);
  if (NetLobby::joinGame) return NetLobby::joinGame->GetStartTeam(slot);
  return NetGame::GetStartTeam(slot);
}

// Start teams count from 1 and the list's teams from 0, so 1 becomes 0 and 2 becomes 1. A start
// team of 0 becomes -1, which WriteColour has to refuse.
int LobbyTeam(int slot) { return slot == kHostEntry ? 0 : StartTeam(slot) - 1; }

// The lobby slot of the player of that name; -1 when none has it.
int FindByName(const char* name) {
  const int count = LobbyCount();
  for (int i = 0; i < count; ++i) {
    const int slot = LobbySlot(i);
    const char* n = LobbyName(slot);
    if (n && std::strcmp(n, name) == 0) return slot;
  }
  return -1;
}

// Slot 0 is the host's own only on a machine that hosts and plays; on a client or a dedicated host
// it is treated like any other slot.
bool IsHostsOwnEntry(int slot) { return slot == kHostEntry || (slot == 0 && netIsHost && !netIsDedicated); }

struct ListEntry {
  int slot;
  int team;
  int kills;
  // A copy: a session may answer every name in one buffer that its next answer overwrites.
  std::string name;
};

// Same team: more kills first, then names in descending order. Different teams: sortTopTeam's
// players after the others (and teams in index order among the others), so that the order is
// consistent whatever team indices the slots hold.
bool ListedBefore(const ListEntry& a, const ListEntry& b) {
  // With gSortTopTeam 0 and teams -1, 0 and 1 in the list, the order is -1, 1, 0. std::sort needs
  // such a strict order: a comparison that could say yes both ways round would be undefined
  // behaviour.
  if (a.team != b.team) {
    const bool aTop = a.team == gSortTopTeam, bTop = b.team == gSortTopTeam;
    if (aTop != bTop) return bTop;
    return a.team < b.team;
  }
  if (a.kills != b.kills) return a.kills > b.kills;
  return a.name > b.name;
}

void RefreshSortTopTeam() {
  if (SpawnManager::Instance() == nullptr) return;
  const Team* one = TeamManager::GetTeam(1);
  const Team* two = TeamManager::GetTeam(2);
  if (one == nullptr || two == nullptr) return;
  int count1 = 0, count2 = 0, start = 0;
  float timer = 0.0f;
  one->GetReinforcements(&count1, &start, &timer);
  two->GetReinforcements(&count2, &start, &timer);
  // The team with fewer reinforcements is chosen, and team 1 on a tie: 120 against 80 gives 1, so
  // the players of team 2 are listed last. When a team or the spawn manager is missing, the
  // earlier choice stays.
  gSortTopTeam = count2 < count1 ? 1 : 0;
}

void WriteColour(lua_State* L, int team) {
  const Character* local = GameHooks::LocalCharacter(0);
  if (local == nullptr || team < 0) return;  // a start team of 0 picks no colour
  const Team* t = TeamManager::GetTeam(team + 1);
  if (t == nullptr) return;
  // The colour depends on who is looking: the team is asked for it with the local character's own
  // team. The values go into the row table, which has to be on top of the stack.
  const VuvColor colour = t->GetColor(local->GetTeamIndex());
  LuaHelper::TableWriteVal(L, "ColorR", int(colour.r));
  LuaHelper::TableWriteVal(L, "ColorG", int(colour.g));
  LuaHelper::TableWriteVal(L, "ColorB", int(colour.b));
}

void BuildPlayerList(lua_State* L) {
  const char* screen = CurrentScreen();
  if (screen == nullptr || screen[0] == '\0') return;
  char global[96];
  std::snprintf(global, sizeof global, "%s_listbox_contents", screen);
  // The old list's global is cleared before the new list is built, so that the collection step can
  // reclaim the old rows first and both lists need not be held at once.
  lua_pushnil(L);
  lua_setglobal(L, global);
  Lua_Callbacks::DoPeriodicLuaGC(L, false);
  lua_newtable(L);
  // Kept between calls: the tables below can raise the script machine's memory error, whose
  // jump would skip a local list's destructor.
  static std::vector<ListEntry> entries;
  // Emptied at the start and not at the end, so that rows left over from a call that an error cut
  // short are dropped here.
  entries.clear();
  const int count = LobbyCount();
  for (int i = 0; i < count; ++i) {
    const int slot = LobbySlot(i);
    const char* name = LobbyName(slot);
    if (name == nullptr || name[0] == '\0') continue;
    entries.push_back({slot, LobbyTeam(slot), NetComm::GetPLKills(slot), name});
  }
  RefreshSortTopTeam();
  std::sort(entries.begin(), entries.end(), ListedBefore);
  int row = 0;
  for (const ListEntry& e : entries) {
    lua_newtable(L);
    LuaHelper::TableWriteVal(L, "namestr", e.name.c_str());
    char text[32];
    std::snprintf(text, sizeof text, "%d", NetComm::GetPing(e.slot));
    LuaHelper::TableWriteVal(L, "pingstr", text);
    std::snprintf(text, sizeof text, "%d", e.kills);
    LuaHelper::TableWriteVal(L, "killsstr", text);
    int up = 0, down = 0;
    if (IsHostsOwnEntry(e.slot)) {
      NetComm::GetBandwidth(kHostEntry, up, down);
    } else {
      NetComm::GetBandwidth(e.slot, up, down);
      // A host's own row shows its upstream, the other rows their downstream; the value is copied
      // so that one line below can print either. It is cut to whole units of 1024: 65536 prints as
      // 64K.
      up = down;
    }
    std::snprintf(text, sizeof text, "%dK", up / 1024);
    LuaHelper::TableWriteVal(L, "bwstr", text);
    LuaHelper::TableWriteVal(L, "iQOS", Lua_Callbacks::GetLobbyQOS(e.slot));
    LuaHelper::TableWriteVal(L, "iTeam", e.team);
    if (NetGame::GetJoystickIndex(e.slot) >= 0) LuaHelper::TableWriteVal(L, "bIsLocal", 1);
    WriteColour(L, e.team);
    // Rows are numbered from 1 without gaps, whatever slots the players hold. The call takes the
    // row off the stack and leaves the list on top for the next one.
    lua_rawseti(L, -2, ++row);
  }
  lua_setglobal(L, global);
  if (!InShell()) Lua_Callbacks::DoPeriodicLuaGC(L, true);
}

void Repaint(lua_State* L) {
  if (const char* screen = CurrentScreen()) LuaHelper::CallTableProcWThis(L, screen, "RepaintListbox");
}

// The list is rebuilt only when the session's count differs from the last one drawn, because this
// runs on each lobby update. Any difference will do, so a count that started again lower also
// redraws.
void RefreshOnChange(lua_State* L, bool force, uint32_t changeCount) {
  if (force || changeCount != gLastChangeCount) {
    gLastChangeCount = changeCount;
    BuildPlayerList(L);
    Repaint(L);
  }
}

void SetBootLobbyMode(bool on) {
  if (BootDisplay* display = BootDisplay::Instance(0)) display->SetLobbyMode(on);
  BootDisplay::EnableViewport(0, on);
}

// A negative boot player means that no vote is running.
bool NoBootVote() { return NetGame::GetBootPlayer() < 0; }

}  // namespace netlobbyrows

using namespace netlobbyrows;

int vek::script::netrows::LobbySlotNamed(const char* name) { return FindByName(name); }

void vek::script::netrows::ResetLobbyRows() {
  gLastChangeCount = 0;
  gSortTopTeam = 0;
}

int Lua_Callbacks::GetLobbyQOS(int slot) {
  int first = 0, second = 0;
  if (IsHostsOwnEntry(slot)) {
    NetComm::GetBandwidth(kHostEntry, first, second);
    // The host's grade depends on its upstream alone, in whole steps of 32768: 300000 gives 9 and
    // so grade 3.
    const int b = first / 32768;
    return b < 5 ? 1 : b < 9 ? 2 : b < 17 ? 3 : b < 25 ? 4 : 5;
  }
  NetComm::GetBandwidth(slot, first, second);
  // The bandwidth gives only the two ends, 1 or 5, and the ping can then lower the grade but not
  // raise it. With enough bandwidth a ping of 160 gives 3; with too little it stays 1.
  const int base = first < 10240 || second < 32768 ? 1 : 5;
  const int p = NetComm::GetPing(slot);
  if (p < 90) return base;
  if (p < 150) return std::min(4, base);
  if (p < 210) return std::min(3, base);
  if (p < 270) return std::min(2, base);
  return 1;
}

int Lua_Callbacks::ScriptCB_BeginLobby(lua_State* L) {
  if (InShell()) {
    // In the shell only a host without a session makes one, so a repeated call keeps the running
    // lobby.
    if (!netIsHost || NetLobby::hostGame != nullptr) return 0;
    // The players this host can serve stand in for its measured upstream (32 on a LAN).
    Lua_Callbacks::OnlineOpts opts;
    if (Svc().profileOnlineOpts) Svc().profileOnlineOpts(&opts);
    NetQOS::netMaxPlayersSupported =
        NetComm::IsLAN() ? 32 : PlayersSupported(opts.bytes[Lua_Callbacks::kConnectionSpeedByte]);
    // Made after the supported player count is set, so that the session already finds this host's
    // value.
    NetLobby::hostGame = NetLobby::HostGame();
    gLastChangeCount = 0;
    if (!netIsDedicated) {
      if (const char* screen = CurrentScreen()) {
        lua_getglobal(L, screen);
        if (lua_istable(L, -1)) LuaHelper::TableWriteVal(L, "launchflag", 1);
        lua_pop(L, 1);
      }
    }
    return 0;
  }
  // In a mission there is no session to make: the lobby is the boot display and a fresh list.
  SetBootLobbyMode(true);
  BuildPlayerList(L);
  return 0;
}

int Lua_Callbacks::ScriptCB_UpdateLobby(lua_State* L) {
  const bool force = lua_gettop(L) >= 1 && LuaHelper::GetBool(L, 1);
  if (!InShell()) {
    // In a mission the list is rebuilt on every tenth turn, and the force argument has no effect.
    if (netEnabled && NetGame::GetTurnNumber() % 10 == 0) {
      BuildPlayerList(L);
      Repaint(L);
    }
    return 0;
  }
  if (!netIsHost && NetLobby::joinGame != nullptr) {
    NetJoinGame* join = NetLobby::joinGame;
    join->Update();
    if (join->IsHostLaunched()) {
      // The join session ends here; the network game's launch takes over in the mission.
      NetLobby::joinGame = nullptr;
      delete join;
      EnterMission();
      return 0;
    }
    RefreshOnChange(L, force, join->GetChangeCount());
    PopOnError();
  } else if (netIsHost && NetLobby::hostGame != nullptr) {
    NetHostGame* host = NetLobby::hostGame;
    host->Update();
    if (!netIsDedicated) {
      RefreshOnChange(L, force, host->GetChangeCount());
    } else if (host->IsLaunchReady()) {
      // A dedicated host has nobody at the screen to press launch, so it starts by itself once the
      // session is ready. A playing host waits for ScriptCB_LaunchLobby.
      NetLobby::hostGame = nullptr;
      delete host;
      EnterMission();
      // The session is gone by now, so the function has to return before it is used again.
      return 0;
    }
    PopOnError();
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_LaunchLobby(lua_State*) {
  // Neither side can launch before the connection measurement is done.
  if (!NetQOS::IsDone()) return 0;
  if (netIsHost) {
    NetHostGame* host = NetLobby::hostGame;
    if (host == nullptr || !host->IsLaunchReady()) return 0;
    NetLobby::hostGame = nullptr;
    delete host;
    EnterMission();
  } else if (NetLobby::joinGame != nullptr) {
    // A client only passes its launch on and keeps its session; it enters the mission later, when
    // ScriptCB_UpdateLobby sees that the host has launched.
    NetLobby::joinGame->Launch();
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_CancelLobby(lua_State*) {
  if (InShell()) {
    if (netIsHost && NetLobby::hostGame != nullptr) {
      NetHostGame* host = NetLobby::hostGame;
      // A host session is deleted right after Cancel, while a join session is first given time to
      // finish by CancelJoinSession, which can hold up this call for about 2 s.
      host->Cancel();
      NetLobby::hostGame = nullptr;
      delete host;
    } else if (!netIsHost) {
      CancelJoinSession();
    }
  }
  SetBootLobbyMode(false);
  return 0;
}

int Lua_Callbacks::ScriptCB_HasServerLaunched(lua_State* L) {
  LuaHelper::PushBool(L, NetLobby::joinGame != nullptr && NetLobby::joinGame->IsHostPlaying());
  return 1;
}

int Lua_Callbacks::ScriptCB_IsLaunchReady(lua_State* L) {
  LuaHelper::PushBool(L, NetLobby::hostGame != nullptr && NetLobby::hostGame->IsLaunchReady());
  return 1;
}

// The list is not returned but left in the global named after the current screen. With no screen
// nothing is built.
int Lua_Callbacks::ScriptCB_GetLobbyPlayerlist(lua_State* L) {
  BuildPlayerList(L);
  return 0;
}

int Lua_Callbacks::ScriptCB_GetLobbyPlayerCount(lua_State* L) {
  lua_pushnumber(L, LobbyCount());
  return 1;
}

int Lua_Callbacks::ScriptCB_GetLobbyPlayerFlags(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isstring(L, 1)) return 0;
  const int slot = FindByName(lua_tostring(L, 1));
  // Without a player of its own the host is the extra entry, otherwise it is slot 0; either way it
  // cannot be booted.
  const int hostEntry = hostPlayer == -1 ? kHostEntry : 0;
  // While a vote is running only its target can be picked, since a second vote cannot start beside
  // it.
  const bool bootable = slot >= 0 && (NoBootVote() || NetGame::GetBootPlayer() == slot) && slot != hostEntry;
  LuaHelper::PushBool(L, false);
  LuaHelper::PushBool(L, false);
  LuaHelper::PushBool(L, bootable);
  return 3;
}

int Lua_Callbacks::ScriptCB_LobbyAction(lua_State* L) {
  if (lua_gettop(L) != 2 || !lua_isstring(L, 1) || !lua_isstring(L, 2)) return 0;
  const char* name = lua_tostring(L, 1);
  const char* action = lua_tostring(L, 2);
  if (std::strcmp(action, "boot") == 0) {
    if (NetLobby::hostGame) {
      // A host in its lobby removes the player at once, by name and without a vote.
      NetLobby::hostGame->BootPlayer(name);
    } else if (!InShell()) {
      const int slot = FindByName(name);
      if (NoBootVote()) {
        if (slot >= 0 && slot != kHostEntry) NetGame::NominateBootPlayer(slot);
      } else if (!NetGame::IsBootVoted()) {
        // With a vote already running, this agrees to that vote whatever name was passed, and only
        // if this player has not voted yet.
        NetGame::ConfirmBootPlayer();
      }
    }
  } else if (std::strcmp(action, "forceboot") == 0) {
    if (NetLobby::hostGame) {
      NetLobby::hostGame->BootPlayer(name);
    } else if (NetLobby::postLoadHostGame) {
      const int slot = FindByName(name);
      if (slot >= 0 && slot != kHostEntry) NetGame::ForceBootPlayer(slot);
    }
  } else if (std::strcmp(action, "team") == 0) {
    const int slot = FindByName(name);
    // The upper bound also shuts out the host's own entry, which has no start team to change.
    if (slot >= 0 && slot < NetComm::kMaxPlayers) {
      // Subtracting from 3 swaps teams 1 and 2.
      NetGame::SetStartTeam(slot, 3 - StartTeam(slot));
      BuildPlayerList(L);
    }
  } else if (std::strcmp(action, "mute") == 0) {
    // The first voice-chat participant (the sound engine makes it at start) stops or starts
    // listening to the player; without one there is nobody to mute.
    const int slot = FindByName(name);
    PlayerChat* chat = GameChat::GetByIndex(0);
    if (chat && slot >= 0) {
      if (chat->ReceivePlayerEnabled(slot)) {
        chat->ReceivePlayerRemove(slot);
      } else {
        chat->ReceivePlayerAdd(slot);
      }
    }
  }
  // "friend" looks up an online identifier: without the online service it changes nothing.
  return 0;
}

int Lua_Callbacks::ScriptCB_VoteKick(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isstring(L, 1)) return 0;
  const int slot = FindByName(lua_tostring(L, 1));
  // An unknown name ends the call before the vote is looked at, so unlike the "boot" action it
  // cannot agree to a running vote.
  if (slot < 0) return 0;
  if (NoBootVote()) {
    if (slot != kHostEntry) NetGame::NominateBootPlayer(slot);
  } else if (!NetGame::IsBootVoted()) {
    NetGame::ConfirmBootPlayer();
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_IsBootInvitePending(lua_State* L) {
  LuaHelper::PushBool(L, false);
  return 1;
}

// (number): every voice-chat participant hears itself while the number is above 0 (anything
// that is no number turns the echo off).
int Lua_Callbacks::ScriptCB_SetVoiceLocalEchoEnable(lua_State* L) {
  const bool on = lua_tonumber(L, 1) > 0.0;
  for (uint32_t i = 0; i < GameChat::GetCount(); ++i) {
    if (PlayerChat* chat = GameChat::GetByIndex(i)) chat->LocalEchoEnable(on);
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_CanClientLeaveStats(lua_State* L) {
  const bool networked = netInShell ? netEnabledNext : netEnabled;
  // Outside a network game, and for the host, leaving is allowed at once; a client has to wait
  // until the host has cycled.
  LuaHelper::PushBool(L, networked && !netIsHost ? NetGameP::HasHostCycled() : true);
  return 1;
}

// ---- the multiplayer conquest lobby ----

int Lua_Callbacks::ScriptCB_BeginMPMetagame(lua_State* L) {
  if (!InShell() || !netIsHost) return 0;
  MetagameCallbacks::SaveMetagameEra(L);
  // Drops the arguments and anything that saving the era left on the stack.
  lua_settop(L, 0);
  netAutoAssignTeams = true;
  if (NetLobby::hostGame == nullptr) NetLobby::hostGame = NetLobby::HostGame();
  gLastChangeCount = 0;
  return 0;
}

int Lua_Callbacks::ScriptCB_UpdateMPMetagame(lua_State* L) {
  if (!InShell()) return 0;
  // The stack height is noted so that values left behind by the campaign calls can be dropped
  // after each group of them; otherwise they would pile up within the call.
  const int top = lua_gettop(L);
  MetagameCallbacks::SaveMetagameLocalState(L);
  MetagameCallbacks::SetMetagameTeams(L);
  lua_settop(L, top);
  if (!netIsHost && NetLobby::joinGame != nullptr) {
    NetJoinGame* join = NetLobby::joinGame;
    // Votes are saved before Update, so that a changed one can go out with it. The host's state is
    // loaded after Update, which is where new messages are taken in.
    if (MetagameCallbacks::SaveMetagameVoteState(L)) join->ForceWriteShellMove();
    join->Update();
    MetagameCallbacks::LoadMetagameHostState(L);
    lua_settop(L, top);
    // The same handover as in ScriptCB_UpdateLobby: pointer cleared, session deleted, mission
    // entered, and a return before the session could be touched again.
    if (join->IsHostLaunched()) {
      NetLobby::joinGame = nullptr;
      delete join;
      EnterMission();
      return 0;
    }
    PopOnError();
  } else if (netIsHost && NetLobby::hostGame != nullptr) {
    NetHostGame* host = NetLobby::hostGame;
    // The host's campaign state and its own vote are stored before Update sends. The tallies are
    // read after it, so that votes that arrived in this step are counted in what the script sees.
    MetagameCallbacks::SaveMetagameHostState(L);
    lua_settop(L, top);
    if (MetagameCallbacks::SaveMetagameVoteState(L)) host->ForceWriteShellMove();
    host->Update();
    if (MetagameCallbacks::LoadMetagameVoteTallies()) host->ForceWriteShellUpdate();
    MetagameCallbacks::WriteMetagameVoteTallies(L);
    lua_settop(L, top);
    PopOnError();
  }
  return 0;
}
