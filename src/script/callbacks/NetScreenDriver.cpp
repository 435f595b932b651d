#include "script/callbacks/NetScreenDriver.h"

#include <strings.h>

#include <cstdint>
#include <cstring>

#include "core/VekClock.h"
#include "core/VekJournal.h"
#include "core/VekValues.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetMatch.h"
#include "net/transport/MissionPlayList.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetQOS.h"
#include "net/transport/NetSetup.h"
#include "rules/StatsManager.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"

extern "C" {
#include <lua.h>
}

NetScreenDriver::Hooks NetScreenDriver::sHooks;

namespace {

bool gFinishedShell = false;
bool gTimeInit = false;
uint64_t gTimeStamp = 0;
int gCounter = 0;
int gRepeat = -1;
int gLast = 0;

constexpr uint64_t kTickMicros = 100000;

void Press(lua_State* L, const char* screen, const char* handler) {
  LuaHelper::CallTableProcWThis(L, screen, handler);
}

// The rotation from the automatic missions; every entry is played on team 1.
void BuildRotation() {
  MissionPlayList::ClearEntries();
  for (int i = 0; i < NetSetup::GetAutoNetMissionCount(); ++i) {
    MissionPlayList::AddEntry(NetSetup::GetAutoNetMission(i), 1, nullptr, nullptr, i);
  }
  MissionPlayList::SelectNextEntry();
}

double TableNumber(lua_State* L, const char* table, const char* key, bool& ok) {
  lua_getglobal(L, table);
  ok = false;
  double value = 0.0;
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, key);
    if (lua_isnumber(L, -1)) {
      value = lua_tonumber(L, -1);
      ok = true;
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return value;
}

// Entry n (from 1) of the list table's "namestr" into out (cut to its size; empty without
// one), and the list's length. The driver runs inside a script call whose tables can raise the
// script machine's errors, so its texts live in fixed buffers, never in objects with a
// destructor that the error's jump would skip.
void ListName(lua_State* L, int n, int& length, char* out, size_t size) {
  out[0] = '\0';
  length = 0;
  lua_getglobal(L, "mpsessionlist_listbox_contents");
  if (lua_istable(L, -1)) {
    length = int(lua_objlen(L, -1));
    lua_rawgeti(L, -1, n);
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, "namestr");
      if (lua_isstring(L, -1)) {
        std::strncpy(out, lua_tostring(L, -1), size - 1);
        out[size - 1] = '\0';
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

// The name of the session whose rules the session list's screen was given (the first row of
// the rules the network layer fills when the host's answer is in: the name as UTF-16 text) into
// out, as 8-bit characters; empty while the screen shows no rules.
void RulesName(lua_State* L, char* out, size_t size) {
  out[0] = '\0';
  lua_getglobal(L, "mpsessionlist_serverinfo_contents");
  if (lua_istable(L, -1)) {
    lua_rawgeti(L, -1, 1);
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, "text");
      if (lua_isstring(L, -1)) {
        size_t bytes = 0;
        const char* text = lua_tolstring(L, -1, &bytes);
        size_t n = 0;
        for (size_t i = 0; i + 1 < bytes && n + 1 < size && (text[i] || text[i + 1]); i += 2) {
          out[n++] = text[i + 1] ? '?' : text[i];
        }
        out[n] = '\0';
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

void AcceptString(lua_State* L, const char* screen, const char* text) {
  uint16_t wide[64];
  size_t i = 0;
  for (; text[i] && i + 1 < sizeof wide / sizeof wide[0]; ++i) wide[i] = uint8_t(text[i]);
  wide[i] = 0;
  LuaHelper::CallTableProcWThis(L, screen, "AcceptString", wide);
}

bool Is(const char* screen, const char* name) { return std::strcmp(screen, name) == 0; }

void DriveScreen(lua_State* L, const char* s) {
  const int c = ++gCounter;
  if (Is(s, "ifs_legal")) {
    gCounter = 0;
  } else if (Is(s, "ifs_start")) {
    if (c > 10) {
      Press(L, s, "Input_Start");
      gCounter = 0;
    }
  } else if (Is(s, "ifs_login")) {
    gLast = 1;
    if (c == 30) {
      Press(L, s, "Input_Accept");
      gCounter = 0;
    }
  } else if (Is(s, "ifs_main")) {
    if (c == 10) Press(L, s, "Input_GeneralDown");
    if (c == 20) {
      Press(L, s, "Input_Accept");
      gCounter = 0;
    }
  } else if (Is(s, "ifs_mpxl_login")) {
    if (c == 10) {
      Press(L, s, "Input_Accept");
      gCounter = 0;
    }
  } else if (Is(s, "ifs_mp")) {
    if (c == 10) {
      if (!autoNetLan) Press(L, s, "Input_GeneralDown");
      if (netScript == 2) netMinPlayersToAutoLaunchDedicated = autoNetPlayers;
    }
    if (c == 20) {
      Press(L, s, "Input_Accept");
      gCounter = 0;
    }
  } else if (Is(s, "ifs_mp_main")) {
    gLast = 2;
    if (c == 10 && (netScript == 0 || netScript == 2)) Press(L, s, "Input_GeneralDown");
    if (c == 20) {
      Press(L, s, "Input_Accept");
      gCounter = 0;
    }
  } else if (Is(s, "ifs_vkeyboard")) {
    if (c == 20) AcceptString(L, s, gLast == 1 ? "AUTONET" : gLast == 2 ? autoNetSession : "<NULL>");
    if (c == 40) {
      Press(L, s, "Input_Accept");
      gCounter = 0;
    }
  } else if (Is(s, "ifs_mp_createopts") || Is(s, "ifs_mp_createoptsds")) {
    if (c == 10) netNumBots = 32;
    if (c == 100) {
      Press(L, s, "Input_Accept");
      gCounter = 0;
    }
  } else if (Is(s, "ifs_missionselect")) {
    if (c == 10 || c == 20) Press(L, s, "Input_Accept");
    if (c == 30) Press(L, s, "Input_GeneralLeft");
    if (c == 40) Press(L, s, "Input_GeneralUp");
    if (c == 50) {
      Press(L, s, "Input_Accept");
      gCounter = 0;
    }
  } else if (Is(s, "ifs_mp_maptype")) {
    if (c == 10) Press(L, s, "Input_GeneralDown");
    if (c == 20) {
      Press(L, s, "Input_Accept");
      gCounter = 0;
    }
  } else if (Is(s, "ifs_mp_gameopts")) {
    if (c == 10) {
      // A copy the matchmaking client launched plays the missions that client gave it.
      const Lua_Callbacks::Services& services = Lua_Callbacks::GetServices();
      const bool kit = services.launchedByMatchmaking && services.launchedByMatchmaking();
      if (!kit && NetSetup::GetAutoNetMissionCount() == 0) NetSetup::AddAutoNetMission("zun1d", 250, 250);
      BuildRotation();
      gRepeat = -1;
    }
    if (c == 20 && netScript == 2) {
      Press(L, s, "Input_GeneralDown");
      if (gRepeat == -1) gRepeat = 7;
      if (gRepeat-- > 0) gCounter = 11;
    }
    if (c == 30 && netScript == 2) Press(L, s, "Input_GeneralRight");
    if (c == 50) {
      Press(L, s, "Input_Accept");
      gCounter = 0;
    }
  } else if (Is(s, "ifs_mp_lobby") || Is(s, "ifs_lobby")) {
    NetHostGame* host = NetLobby::hostGame;
    if (netScript == 0 && c > 10 && host != nullptr && host->GetPlayerCount() >= autoNetPlayers &&
        NetQOS::IsDone()) {
      Press(L, s, "Input_Accept");
      gCounter = 0;
    }
  } else if (Is(s, "ifs_mp_lobbyds")) {
    if (c == 10) netMinPlayersToAutoLaunchDedicated = autoNetPlayers;
  } else if (Is(s, "ifs_mp_sessionlist")) {
    if (c > 500) {
      // 50 s without the session: back, and the count starts again at 90.
      gCounter = 90;
      Press(L, s, "Input_Back");
    } else if (c % 10 == 0) {
      bool ok = false;
      const int selected = int(TableNumber(L, "mpsessionlist_listbox_layout", "SelectedIdx", ok));
      int length = 0;
      char name[128] = {};  // longer than any session name the command line gives
      if (ok) ListName(L, selected, length, name, sizeof name);
      if (ok && selected <= length && name[0] && strcasecmp(name, autoNetSession) == 0) {
        // The player joins once the screen has shown him the session's rules (they come with
        // the host's answer to the browser's query, which a busy host may give late).
        char ruled[128] = {};
        RulesName(L, ruled, sizeof ruled);
        if (strcasecmp(ruled, autoNetSession) == 0) {
          Press(L, s, "Input_Accept");
          gCounter = 0;
        }
      } else if (ok && selected == length) {
        for (int i = 0; i < selected - 1; ++i) Press(L, s, "Input_GeneralUp");
      } else {
        Press(L, s, "Input_GeneralDown");
      }
    }
  }
}

}  // namespace

void NetScreenDriver::Reset() {
  gFinishedShell = false;
  gTimeInit = false;
  gTimeStamp = 0;
  gCounter = 0;
  gRepeat = -1;
  gLast = 0;
}

int NetScreenDriver::GetCounter() { return gCounter; }

void NetScreenDriver::LeaveShell() {
  if (gFinishedShell) return;
  gFinishedShell = true;
  gTimeInit = false;
}

void NetScreenDriver::UpdateScreen(lua_State* L) {
  NetSetup::DrawRandom();
  const bool inShell = sHooks.inShell ? sHooks.inShell() : netInShell;
  if (inShell) {
    // Each call leaves a marker in the value checks: two runs of a recorded session part
    // where their shell steps did.
    NetComm::AdvanceTime(true);
    VekValues::Check(kValuesFull, uint8_t{'t'});
    NetMatch::UpdateLogin();
    VekValues::Check(kValuesFull, uint8_t{'l'});
    NetMatch::UpdatePresence(false);
    VekValues::Check(kValuesFull, uint8_t{'p'});
    NetMatch::UpdateRegisterGame();
    VekValues::Check(kValuesFull, uint8_t{'r'});
    StatsManager::Update();
    VekValues::Check(kValuesFull, uint8_t{'s'});
  }
  if (NetSetup::mNoticeNoCable && !NetSetup::IsNetCableConnected()) {
    if (inShell) {
      NetMatch::SetNoCableError();
    } else {
      NetSetup::RequestQuit();
      if (sHooks.cableErrorOnEnter) sHooks.cableErrorOnEnter(NetComm::IsLAN() ? nullptr : "xlive.errors.nocable");
    }
  }
  if (!autoNetEnabled) return;
  if (!inShell) LeaveShell();
  const char* screen = sHooks.screenName ? sHooks.screenName() : nullptr;
  if (screen && Is(screen, "ifs_mp_autonet")) {
    netMinPlayersToAutoLaunchDedicated = autoNetPlayers;
    BuildRotation();
    gRepeat = -1;
  }
  if (gFinishedShell) return;
  // The ticks follow the wall clock, which a recorded run journals and its replay takes back,
  // so that the replay presses what the recorded run pressed, where it did.
  uint64_t now = VekClock::Now();
  VekJournal::PassThrough(now);
  if (!gTimeInit) {
    gTimeStamp = now;
    gTimeInit = true;
    return;
  }
  if (now - gTimeStamp < kTickMicros) return;
  gTimeStamp = now;
  if (sHooks.popupOpen && sHooks.popupOpen()) {
    const char* focus = sHooks.focusName ? sHooks.focusName() : nullptr;
    if (focus && Is(focus, "Popup_LobbyOpts")) {
      if (++gCounter == 10) {
        Press(L, focus, "Input_Accept");
        gCounter = 0;
      }
    } else if (screen && Is(screen, "ifs_mpgs_login")) {
      ++gCounter;
      if (gCounter == 10 && focus) Press(L, focus, "Input_GeneralRight");
      if (gCounter == 20) {
        if (focus) Press(L, focus, "Input_Accept");
        gCounter = 0;
      }
    }
    return;
  }
  if (screen) DriveScreen(L, screen);
}
