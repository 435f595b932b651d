// Lua_Callbacks: the network table.

#include <strings.h>

#include <cstring>
#include <string>

#include "core/VekClock.h"
#include "core/VekError.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/transport/MissionPlayList.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetQOS.h"
#include "net/transport/NetSetup.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/NetScreenDriver.h"
#include "script/callbacks/detail/LuaCallbacksNetTable.h"

extern "C" {
#include <lua.h>
}

std::span<const Lua_Callbacks::Row> Lua_Callbacks::NetTable() {
  return vek::script::kNetTable;
}

void Lua_Callbacks::InitNet(lua_State* L) { RegisterTable(L, NetTable()); }

// ---- the lobby's rows ----

namespace {

constexpr uint32_t kMissionState = 0x8ff60339;
uint32_t gLastChangeCount = 0;

const Lua_Callbacks::Services& Svc() { return Lua_Callbacks::GetServices(); }

const char* OneString(lua_State* L) {
  return lua_gettop(L) == 1 && lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
}

// The lobby is over: the session object goes, the shell leaves its screens for the mission.
void EnterMission() {
  if (Svc().guiSetScreen) Svc().guiSetScreen("");
  if (Svc().requestState) Svc().requestState(kMissionState);
}

void PopOnError() {
  const char* key = nullptr;
  int level = 0;
  if ((NetSetup::GetGameError(key, level) || NetSetup::GetLoginError(key, level)) && Svc().guiPopScreen) {
    Svc().guiPopScreen(nullptr);
  }
}

// Cancels a join session and waits for it to say so: at most 2 s of updates, since a session
// whose host never answers may never report cancelled; then it is deleted anyway.
void CancelJoinSession() {
  NetJoinGame* join = NetLobby::joinGame;
  if (join == nullptr) return;
  join->Cancel();
  const uint64_t start = VekClock::Now();
  while (!join->IsCancelled()) {
    if (VekClock::Now() - start > 2000000) {
      VEK_WARN("network: the join session did not finish cancelling in 2 s; it is deleted");
      break;
    }
    join->Update();
    if (NetLobby::sWaitHook) NetLobby::sWaitHook(1000);
  }
  NetLobby::joinGame = nullptr;
  delete join;
}

}  // namespace

int Lua_Callbacks::ScriptCB_UpdateScreen(lua_State* L) {
  NetScreenDriver::UpdateScreen(L);
  return 0;
}

int Lua_Callbacks::ScriptCB_SetupAutoNetMissions(lua_State*) {
  MissionPlayList::ClearEntries();
  for (int i = 0; i < NetSetup::GetAutoNetMissionCount(); ++i) {
    const char* name = NetSetup::GetAutoNetMission(i);
    const char letter = std::strlen(name) >= 5 ? name[4] : '\0';
    MissionPlayList::AddEntry(name, 1, NetSetup::GetFactionName(letter, 1), NetSetup::GetFactionName(letter, 2), i);
  }
  MissionPlayList::SetLoopForever(true);
  if (autoNetRandomize) MissionPlayList::RandomizeOrder();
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

int Lua_Callbacks::ScriptCB_GetAutoNetMode(lua_State* L) {
  lua_pushstring(L, autoNetScript);
  return 1;
}

int Lua_Callbacks::ScriptCB_OpenNetShell(lua_State* L) {
  NetGame::BeginShell(lua_gettop(L) == 1 && lua_isnumber(L, 1) ? int(lua_tonumber(L, 1)) : 1);
  return 0;
}

int Lua_Callbacks::ScriptCB_CloseNetShell(lua_State* L) {
  NetGame::EndShell(lua_gettop(L) == 1 && lua_isnumber(L, 1) ? int(lua_tonumber(L, 1)) : 1);
  return 0;
}

int Lua_Callbacks::ScriptCB_SetAmHost(lua_State* L) {
  if (LuaHelper::GetBool(L, 1)) {
    NetSetup::SetAsHost();
  } else {
    NetSetup::SetAsClient();
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_SetConnectType(lua_State* L) {
  const char* type = OneString(L);
  if (type == nullptr) return 0;
  if (std::strcmp(type, "lan") == 0) {
    NetComm::SetConnectType(1);
  } else if (std::strcmp(type, "wan") == 0 || std::strcmp(type, "direct") == 0) {
    NetComm::SetConnectType(2);
    NetSetup::EnableOnlineService(std::strcmp(type, "wan") == 0);
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_SetGameName(lua_State* L) {
  if (const char* name = OneString(L)) NetSetup::SetGameName(name);
  return 0;
}

int Lua_Callbacks::ScriptCB_SetNetLoginName(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isstring(L, 1)) return 0;
  size_t bytes = 0;
  const char* text = lua_tolstring(L, 1, &bytes);
  // A UTF-16 name (two bytes a character, little-endian) narrowed to 8-bit characters;
  // characters above 255 are dropped.
  std::string narrow;
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    const uint16_t c = uint16_t(uint8_t(text[i]) | uint8_t(text[i + 1]) << 8);
    if (c == 0) break;
    if (c < 256) narrow.push_back(char(c));
  }
  if (bytes % 2 == 1 || narrow.empty()) narrow = text;  // an 8-bit string as it is
  NetSetup::SetLoginName(narrow.c_str());
  return 0;
}

int Lua_Callbacks::ScriptCB_BeginLobby(lua_State*) {
  if (!InShell() || !netIsHost || NetLobby::hostGame != nullptr) return 0;
  NetLobby::hostGame = NetLobby::HostGame();
  gLastChangeCount = 0;
  return 0;
}

int Lua_Callbacks::ScriptCB_UpdateLobby(lua_State* L) {
  if (!InShell()) return 0;
  const bool force = LuaHelper::GetBool(L, 1);
  if (!netIsHost && NetLobby::joinGame != nullptr) {
    NetJoinGame* join = NetLobby::joinGame;
    join->Update();
    if (!join->IsHostLaunched()) {
      if (force || join->GetChangeCount() != gLastChangeCount) gLastChangeCount = join->GetChangeCount();
    } else {
      // The join session ends here; the network game's launch takes over in the mission.
      NetLobby::joinGame = nullptr;
      delete join;
      EnterMission();
      return 0;
    }
    PopOnError();
  } else if (netIsHost && NetLobby::hostGame != nullptr) {
    NetHostGame* host = NetLobby::hostGame;
    host->Update();
    if (!netIsDedicated) {
      if (force || host->GetChangeCount() != gLastChangeCount) gLastChangeCount = host->GetChangeCount();
    } else if (host->IsLaunchReady()) {
      NetLobby::hostGame = nullptr;
      delete host;
      EnterMission();
      return 0;
    }
    PopOnError();
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_LaunchLobby(lua_State*) {
  if (!NetQOS::IsDone()) return 0;
  if (netIsHost) {
    NetHostGame* host = NetLobby::hostGame;
    if (host == nullptr || !host->IsLaunchReady()) return 0;
    NetLobby::hostGame = nullptr;
    delete host;
    EnterMission();
  } else if (NetLobby::joinGame != nullptr) {
    NetLobby::joinGame->Launch();
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_CancelLobby(lua_State*) {
  if (!InShell()) return 0;
  if (netIsHost && NetLobby::hostGame != nullptr) {
    NetHostGame* host = NetLobby::hostGame;
    host->Cancel();
    NetLobby::hostGame = nullptr;
    delete host;
  } else if (!netIsHost) {
    CancelJoinSession();
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_IsLaunchReady(lua_State* L) {
  LuaHelper::PushBool(L, NetLobby::hostGame != nullptr && NetLobby::hostGame->IsLaunchReady());
  return 1;
}

int Lua_Callbacks::ScriptCB_GetLobbyPlayerCount(lua_State* L) {
  int n = 0;
  if (NetLobby::hostGame) n = NetLobby::hostGame->GetPlayerCount();
  if (NetLobby::joinGame) n = NetLobby::joinGame->GetPlayerCount();
  lua_pushnumber(L, n);
  return 1;
}

int Lua_Callbacks::ScriptCB_BeginSessionList(lua_State* L) {
  delete NetLobby::findGame;
  const bool previous = NetSetup::InNetGame();
  NetSessionId sid = netPrevSessionId;
  NetLobby::findGame = NetLobby::FindGame(previous ? kFindPrevious : kFindBrowse, "", previous ? &sid : nullptr);
  LuaHelper::PushBool(L, previous);
  return 1;
}

int Lua_Callbacks::ScriptCB_UpdateSessionList(lua_State*) {
  if (NetLobby::findGame) NetLobby::findGame->Update();
  return 0;
}

int Lua_Callbacks::ScriptCB_GetSessionList(lua_State* L) {
  // "mpsessionlist_listbox_contents": one table per visible session, in list order.
  lua_newtable(L);
  if (NetFindGame* browser = NetLobby::findGame) {
    const int count = browser->GetGameCount();
    browser->SelectFirst();
    for (int i = 0; i < count; ++i) {
      FindGameData data;
      browser->GetInfo(data);
      lua_newtable(L);
      lua_pushstring(L, data.name);
      lua_setfield(L, -2, "namestr");
      lua_pushnumber(L, data.numPlayers);
      lua_setfield(L, -2, "numplayers");
      lua_pushnumber(L, data.maxPlayers);
      lua_setfield(L, -2, "maxplayers");
      lua_pushnumber(L, i);
      lua_setfield(L, -2, "index");
      lua_rawseti(L, -2, i + 1);
      browser->Select(1);
    }
  }
  lua_setglobal(L, "mpsessionlist_listbox_contents");
  return 0;
}

int Lua_Callbacks::ScriptCB_CancelSessionList(lua_State* L) {
  lua_newtable(L);
  lua_setglobal(L, "mpsessionlist_listbox_contents");
  CancelJoinSession();
  if (NetFindGame* browser = NetLobby::findGame) {
    browser->Cancel();
    NetLobby::findGame = nullptr;
    delete browser;
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_BeginJoin(lua_State* L) {
  NetFindGame* browser = NetLobby::findGame;
  if (browser == nullptr || NetLobby::joinGame != nullptr) return 0;
  FindGameData data;
  if (!browser->GetInfo(data) || !data.versionOk) return 0;
  NetSetup::SetPassword(OneString(L));
  NetLobby::joinGame = NetLobby::JoinGame(browser);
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

int Lua_Callbacks::ScriptCB_IsJoinDone(lua_State* L) {
  NetJoinGame* join = NetLobby::joinGame;
  lua_pushnumber(L, join == nullptr || join->IsFailed() ? -1 : join->IsConnected() ? 1 : 0);
  return 1;
}

int Lua_Callbacks::ScriptCB_AutoNetJoin(lua_State* L) {
  if (NetLobby::joinGame != nullptr) {
    NetLobby::joinGame->Update();
    LuaHelper::PushBool(L, true);
    return 1;
  }
  NetFindGame* browser = NetLobby::findGame;
  if (browser == nullptr) {
    NetLobby::findGame = browser = NetLobby::FindGame(kFindBrowse, "", nullptr);
    browser->SelectFirst();
    LuaHelper::PushBool(L, false);
    return 1;
  }
  browser->Update();
  const int count = browser->GetGameCount();
  for (int i = 0; i < count; ++i) {
    if (strcasecmp(browser->GetName(), NetSetup::GetAutoNetName()) == 0) {
      if (browser->IsReady()) NetLobby::joinGame = NetLobby::JoinGame(browser);
      break;
    }
    browser->Select(1);
  }
  if (count > 0 && NetLobby::joinGame == nullptr && strcasecmp(browser->GetName(), NetSetup::GetAutoNetName()) != 0) {
    browser->SelectFirst();
  }
  LuaHelper::PushBool(L, false);
  return 1;
}
