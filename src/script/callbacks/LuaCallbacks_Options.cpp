// Lua_Callbacks: the developer menu's console commands, the online leaderboard, the display
// and multisampling questions of the options screens, and two profile options (the join
// address and the conquest all-maps flag).

#include <lua.hpp>

#include <cstdio>
#include <cstring>

#include "core/VekError.h"
#include "core/VuvCommandConsole.h"
#include "net/game/NetGame.h"
#include "render/VuvVideoConfig.h"
#include "rules/StatsManager.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"

namespace {

constexpr const char* kDebugMenu = "debugmenu";

// The online identifier of the leaderboard's player. The online login never succeeds on
// this platform (there is no online service), so neither the named lobby player's nor the
// local player's identifier can be had.
bool LeaderBoardPlayerId(lua_State* L, uint32_t& id) {
  (void)L;
  id = 0;
  return false;
}

// The optional integer argument at index: 0 when absent or no number.
uint32_t OptionalInteger(lua_State* L, int index) {
  return lua_gettop(L) >= index && lua_isnumber(L, index)
             ? uint32_t(Lua_Callbacks::ToInteger(lua_tonumber(L, index)))
             : 0u;
}

// A row of count arguments between least and most whose first `numbers` are numbers.
bool Arguments(lua_State* L, int least, int most, int numbers) {
  const int n = lua_gettop(L);
  if (n < least || n > most) return false;
  for (int i = 1; i <= numbers; ++i) {
    if (!lua_isnumber(L, i)) return false;
  }
  return true;
}

void PushPair(lua_State* L, bool ok, uint32_t a, uint32_t b) {
  if (ok) {
    lua_pushnumber(L, a);
    lua_pushnumber(L, b);
  } else {
    lua_pushnil(L);
    lua_pushnil(L);
  }
}

}  // namespace

// ---- console ----

int Lua_Callbacks::ScriptCB_DoConsoleCmd(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isstring(L, 1)) return 0;
  if (NetGameNetworkingEnabled()) return 0;
  const char* text = lua_tostring(L, 1);
  // The first word names an entry of the developer menu; the rest are its arguments.
  size_t word = 0;
  while (text[word] && text[word] != ' ') ++word;
  const VuvCommandConsole::Group* group = VuvCommandConsole::FindGroup(kDebugMenu);
  bool found = false;
  for (int i = 0; group && i < group->EntryCount() && !found; ++i) {
    const char* name = group->Entry(i).name;
    found = word > 0 && std::strlen(name) == word && std::strncmp(name, text, word) == 0;
  }
  if (!found) {
    VEK_WARN("ScriptCB_DoConsoleCmd: \"%.40s\" refused (no entry of the %s menu)", text,
             kDebugMenu);
    return 0;
  }
  char line[VuvCommandConsole::kLineSize];
  const int written = std::snprintf(line, sizeof line, "%s.%s", kDebugMenu, text);
  if (written < 0 || size_t(written) >= sizeof line) {
    VEK_WARN("ScriptCB_DoConsoleCmd: command refused (longer than %d characters)",
             VuvCommandConsole::kLineSize - 1);
    return 0;
  }
  VuvCommandConsole::Process(nullptr, line, VuvCommandConsole::kScript);
  return 0;
}

int Lua_Callbacks::ScriptCB_GetConsoleCmds(lua_State* L) {
  lua_newtable(L);
  const VuvCommandConsole::Group* group = VuvCommandConsole::FindGroup(kDebugMenu);
  for (int i = 0; group && i < group->EntryCount(); ++i) {
    lua_newtable(L);
    LuaHelper::TableWriteVal(L, "ShowStr", group->Entry(i).name);
    lua_rawseti(L, -2, i + 1);
  }
  lua_setglobal(L, "gConsoleCmdList");
  DoPeriodicLuaGC(L, false);
  return 0;
}

// ---- leaderboard ----

int Lua_Callbacks::ScriptCB_DownloadLeaderBoardData(lua_State* L) {
  uint32_t id = 0;
  if (!LeaderBoardPlayerId(L, id)) {
    lua_pushnumber(L, -1);
    return 1;
  }
  StatsManager::Stop();
  StatsManager::ReadStats(1, &id);
  StatsManager::Update();
  return 0;
}

int Lua_Callbacks::ScriptCB_ResetLeaderBoardPlayerData(lua_State* L) {
  uint32_t id = 0;
  if (!LeaderBoardPlayerId(L, id) || !StatsManager::ResetPlayer(int(id))) {
    lua_pushnumber(L, -1);
    return 1;
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_CancelLeaderBoardPlayerData(lua_State*) {
  StatsManager::Stop();
  return 0;
}

int Lua_Callbacks::LeaderBoardDoneAnswer(int state) {
  switch (state) {
    case kLeaderBoardDone: return 1;
    case kLeaderBoardIdle:
    case kLeaderBoardFailed: return -1;
    default: return 0;
  }
}

int Lua_Callbacks::ScriptCB_LeaderBoardDownloadDone(lua_State* L) {
  lua_pushnumber(L, LeaderBoardDoneAnswer(int(StatsManager::GetState())));
  return 1;
}

int Lua_Callbacks::ScriptCB_GetLeaderBoardPlayerData(lua_State* L) {
  DoPeriodicLuaGC(L, true);
  StatsManager::LeaderBoardPlayerStatsT record;
  const bool read = StatsManager::ReadStatsGetResults(1, &record);
  lua_pushnil(L);
  lua_setglobal(L, "leaderboarddetails_data");
  DoPeriodicLuaGC(L, true);
  // Nothing is invented: without a record the screen finds no data.
  if (!read) return 0;
  record.name[sizeof record.name - 1] = 0;
  uint16_t name[sizeof record.name];
  std::memset(name, 0, sizeof name);
  for (size_t i = 0; record.name[i]; ++i) name[i] = uint8_t(record.name[i]);
  lua_newtable(L);
  LuaHelper::TableWriteVal(L, "name", name);
  char number[16];
  std::snprintf(number, sizeof number, "%d", record.level);
  LuaHelper::TableWriteVal(L, "level", number);
  static constexpr const char* kBlocks[5] = {"tam", "dru", "vor", "kel", "overall"};
  for (int b = 0; b < 5; ++b) {
    lua_pushstring(L, kBlocks[b]);
    lua_newtable(L);
    const auto& block = record.blocks[b];
    const struct {
      const char* key;
      int value;
    } fields[] = {{"kills", block.kills}, {"deaths", block.deaths}, {"wins", block.wins},
                  {"losses", block.losses}};
    for (const auto& f : fields) {
      std::snprintf(number, sizeof number, "%d", f.value);
      uint16_t text[16] = {};
      for (size_t i = 0; number[i]; ++i) text[i] = uint8_t(number[i]);
      LuaHelper::TableWriteVal(L, f.key, text);
    }
    lua_rawset(L, -3);
  }
  lua_setglobal(L, "leaderboarddetails_data");
  DoPeriodicLuaGC(L, false);
  return 0;
}

// ---- display modes and multisampling ----

int Lua_Callbacks::IsVideoModeSupported(lua_State* L) {
  if (!Arguments(L, 2, 4, 2)) return 0;
  LuaHelper::PushBool(L, VuvVideoConfig::VidMode_Usable(
                             uint32_t(ToInteger(lua_tonumber(L, 1))),
                             uint32_t(ToInteger(lua_tonumber(L, 2))), OptionalInteger(L, 3),
                             OptionalInteger(L, 4)));
  return 1;
}

int Lua_Callbacks::IsMultisamplingModeForcedFromDriver(lua_State* L) {
  if (lua_gettop(L) != 0) return 0;
  LuaHelper::PushBool(L, VuvVideoConfig::VidMode_IsDriverMultisampling());
  return 1;
}

int Lua_Callbacks::IsMultisamplingModeSupported(lua_State* L) {
  if (!Arguments(L, 1, 2, 1)) return 0;
  LuaHelper::PushBool(L, VuvVideoConfig::VidMode_MultisamplingModeUseable(
                             uint32_t(ToInteger(lua_tonumber(L, 1))), OptionalInteger(L, 2)));
  return 1;
}

int Lua_Callbacks::GetMaxScreenSizeForMultisamplingMode(lua_State* L) {
  if (!Arguments(L, 1, 2, 1)) return 0;
  uint32_t width = 0, height = 0;
  const bool ok = VuvVideoConfig::VidMode_GetMaxScreenSizeForMultisamplingMode(
      uint32_t(ToInteger(lua_tonumber(L, 1))), OptionalInteger(L, 2), width, height);
  PushPair(L, ok, width, height);
  return 2;
}

int Lua_Callbacks::GetMaxMultisamplingModeForScreenSize(lua_State* L) {
  if (!Arguments(L, 2, 2, 2)) return 0;
  uint32_t type = 0, quality = 0;
  const bool ok = VuvVideoConfig::VidMode_GetMaxMultisamplingModeForScreenSize(
      uint32_t(ToInteger(lua_tonumber(L, 1))), uint32_t(ToInteger(lua_tonumber(L, 2))), type,
      quality);
  PushPair(L, ok, type, quality);
  return 2;
}

int Lua_Callbacks::GetNumMultisamplingQualityModes(lua_State* L) {
  if (lua_gettop(L) != 0) return 0;
  lua_pushnumber(L, VuvVideoConfig::VidMode_GetNumMultiSampleQualityModes());
  return 1;
}

int Lua_Callbacks::GetMultisamplingModeDescription(lua_State* L) {
  if (!Arguments(L, 1, 2, 1)) return 0;
  const char* text = VuvVideoConfig::VidMode_GetMultiSampleDescription(
      uint32_t(ToInteger(lua_tonumber(L, 1))), OptionalInteger(L, 2));
  if (!text || !text[0] || text[0] == 'U') {
    lua_pushnil(L);
  } else {
    lua_pushstring(L, text);
  }
  return 1;
}

// ---- profile options ----

int Lua_Callbacks::ScriptCB_SetProfileJoinIP(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isstring(L, 1)) return 0;
  char address[kJoinAddressSize] = {};
  std::strncpy(address, lua_tostring(L, 1), sizeof address - 1);
  if (GetServices().setProfileJoinAddress) GetServices().setProfileJoinAddress(address);
  return 0;
}

int Lua_Callbacks::ScriptCB_GetProfileJoinIP(lua_State* L) {
  char address[kJoinAddressSize] = {};
  if (GetServices().profileJoinAddress) GetServices().profileJoinAddress(address, sizeof address);
  address[sizeof address - 1] = 0;
  lua_pushstring(L, address);
  return 1;
}

int Lua_Callbacks::ScriptCB_SetMetaAllMapsOn(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  const bool on = lua_type(L, 1) == LUA_TNUMBER || lua_type(L, 1) == LUA_TSTRING;
  if (GetServices().setProfileAllMaps) GetServices().setProfileAllMaps(on);
  return 0;
}

int Lua_Callbacks::ScriptCB_IsMetaAllMapsOn(lua_State* L) {
  const bool on = lua_gettop(L) == 0 && GetServices().profileAllMaps &&
                  GetServices().profileAllMaps() == 1;
  LuaHelper::PushBool(L, on);
  return 1;
}
