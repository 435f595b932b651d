// Lua_Callbacks: the developer menu's console commands, the online leaderboard, the display
// and multisampling questions of the options screens, and two profile options (the join
// address and the conquest all-maps flag).

#include <lua.hpp>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/VekError.h"
#include "core/VekUnicode.h"
#include "core/VuvCommandConsole.h"
#include "net/game/NetGame.h"
#include "render/VuvVideoConfig.h"
#include "rules/StatsManager.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/detail/NetRows.h"
#include "ui/elements/LocalizeDB.h"

namespace {

// Answers Lua calls by checking the arguments on the stack, asking the engine and pushing the
// results; a callback that returns 0 results gives the script nil. Console commands pass only if
// their first word is an entry of one console group. For the leaderboard a script starts a
// download, polls until the answer is 1 or -1, then asks for the record, which StatsManager holds
// between those calls and which arrives in a global table. The video questions go to
// VuvVideoConfig, and the profile options use hooks from GetServices() that may be unset, so they
// are tested before use.
constexpr const char* kDebugMenu = "debugmenu";

// A text field of the table on the stack top: the 8-bit text as UTF-16.
void WriteUnicodeField(lua_State* L, const char* key, const char* text) {
  // The limit of 63 keeps the last unit free for the zero written below, so the text ends inside
  // the buffer even when the conversion fills it.
  uint16_t wide[64];
  VekUnicode::ustrncnv(wide, reinterpret_cast<const unsigned char*>(text), 63);
  wide[63] = 0;
  LuaHelper::TableWriteVal(L, key, wide);
}

// A formatted field of the table on the stack top, as UTF-16.
[[gnu::format(printf, 3, 4)]] void WriteFormattedField(lua_State* L, const char* key,
                                                       const char* format, ...) {
  // vsnprintf cuts the text at 63 characters and still ends it with a zero, which matches the 64
  // units of the wide buffer in WriteUnicodeField.
  char text[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  WriteUnicodeField(L, key, text);
}

// Seconds as hours, minutes and seconds.
void WriteDurationField(lua_State* L, const char* key, int seconds) {
  // Negative times count as 0. Hours are not wrapped into days: 3725 gives 01:02:05, and 360000
  // gives 100:00:00.
  const int s = seconds < 0 ? 0 : seconds;
  WriteFormattedField(L, key, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
}

// A localized text by its key, when the key is found.
void WriteLocalizedField(lua_State* L, const char* key, uint32_t textKey) {
  // With key 0 or an unknown key the field is left out of the table, so the script reads nil
  // instead of an empty text.
  if (textKey == 0) return;
  if (const uint16_t* text = LocalizeDB::Find(textKey, true)) LuaHelper::TableWriteVal(L, key, text);
}

// The optional integer argument at index: 0 when absent or no number.
uint32_t OptionalInteger(lua_State* L, int index) {
  // lua_isnumber also accepts a string that reads as a number. An absent argument and an explicit
  // 0 can't be told apart by the caller.
  return lua_gettop(L) >= index && lua_isnumber(L, index)
             ? uint32_t(Lua_Callbacks::ToInteger(lua_tonumber(L, index)))
             : 0u;
}

// A row of count arguments between least and most whose first `numbers` are numbers.
bool Arguments(lua_State* L, int least, int most, int numbers) {
  // Arguments after the first `numbers` are counted but their kind is not checked; OptionalInteger
  // later reads an unsuitable one as 0.
  const int n = lua_gettop(L);
  if (n < least || n > most) return false;
  for (int i = 1; i <= numbers; ++i) {
    if (!lua_isnumber(L, i)) return false;
  }
  return true;
}

// Two values are pushed in both cases, so the callers can return 2 without looking at ok.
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
  // During a network game the command is dropped silently, unlike the refusals below, which leave
  // a warning.
  if (NetGameNetworkingEnabled()) return 0;
  const char* text = lua_tostring(L, 1);
  // The first word names an entry of the developer menu; the rest are its arguments.
  size_t word = 0;
  while (text[word] && text[word] != ' ') ++word;
  // If the group does not exist the loop below never runs, and the command is refused like one
  // with an unknown name.
  const VuvCommandConsole::Group* group = VuvCommandConsole::FindGroup(kDebugMenu);
  bool found = false;
  for (int i = 0; group && i < group->EntryCount() && !found; ++i) {
    const char* name = group->Entry(i).name;
    // The whole word must match, with the same case. For "abc 1" word is 3, so an entry "abc"
    // matches while "ab" and "abcd" do not. An empty text or one that begins with a space has word
    // 0 and is refused.
    found = word > 0 && std::strlen(name) == word && std::strncmp(name, text, word) == 0;
  }
  if (!found) {
    VEK_WARN("ScriptCB_DoConsoleCmd: \"%.40s\" refused (no entry of the %s menu)", text,
             kDebugMenu);
    return 0;
  }
  char line[VuvCommandConsole::kLineSize];
  const int written = std::snprintf(line, sizeof line, "%s.%s", kDebugMenu, text);
  // snprintf returns the length the full text needs, so a result of at least the buffer size means
  // the line was cut. A cut command is refused, because it could run with wrong arguments.
  if (written < 0 || size_t(written) >= sizeof line) {
    VEK_WARN("ScriptCB_DoConsoleCmd: command refused (longer than %d characters)",
             VuvCommandConsole::kLineSize - 1);
    return 0;
  }
  VuvCommandConsole::Process(nullptr, line, VuvCommandConsole::kScript);
  return 0;
}

// The list is rebuilt on each call and the global is replaced even when the group is missing; the
// script then finds an empty table.
int Lua_Callbacks::ScriptCB_GetConsoleCmds(lua_State* L) {
  lua_newtable(L);
  const VuvCommandConsole::Group* group = VuvCommandConsole::FindGroup(kDebugMenu);
  for (int i = 0; group && i < group->EntryCount(); ++i) {
    lua_newtable(L);
    LuaHelper::TableWriteVal(L, "ShowStr", group->Entry(i).name);
    // Stores the row in the list beneath it and pops it. Lua arrays start at 1, hence i + 1.
    lua_rawseti(L, -2, i + 1);
  }
  lua_setglobal(L, "gConsoleCmdList");
  DoPeriodicLuaGC(L, false);
  return 0;
}

// ---- leaderboard ----

bool Lua_Callbacks::LeaderBoardPlayerId(lua_State* L, uint32_t& id) {
  id = 0;
  uint32_t local = 0;
  // The local player must have an online identity even when the argument names somebody else.
  if (!GetServices().onlineIdentity || !GetServices().onlineIdentity(&local)) return false;
  if (lua_gettop(L) >= 1 && !lua_isnil(L, 1)) {
    // An argument that is neither nil nor text gets slot -1 and is refused; it does not fall back
    // to the local player.
    const int slot = lua_isstring(L, 1) ? vek::script::netrows::LobbySlotNamed(lua_tostring(L, 1)) : -1;
    if (slot < 0) return false;
    id = uint32_t(NetGame::GetPlayerGSID(slot));
    return true;
  }
  id = local;
  return true;
}

// Expects the table to fill on top of the stack and leaves it there. Numbers are written as
// formatted text, so the script receives strings ready for display.
void Lua_Callbacks::LeaderBoard_FilloutTableData(
    lua_State* L, const StatsManager::LeaderBoardPlayerStatsT::Block& b) {
  WriteFormattedField(L, "accuracy", "%d%%", b.accuracy);
  WriteFormattedField(L, "headShots", "%d", b.headShots);
  WriteDurationField(L, "livingStreak", b.livingStreak);
  WriteFormattedField(L, "narrowEscapes", "%d", b.narrowEscapes);
  WriteFormattedField(L, "kills", "%d", b.kills);
  WriteFormattedField(L, "deaths", "%d", b.deaths);
  WriteFormattedField(L, "captures", "%d", b.captures);
  WriteFormattedField(L, "vehiclesDestroyed", "%d", b.vehiclesDestroyed);
  // A time of 0 means no game is recorded, and the field is left out.
  if (b.lastGamePlayed != 0) {
    const std::time_t when = std::time_t(b.lastGamePlayed);
    std::tm t{};
    // gmtime_r gives UTC and returns null when the year can't be represented. It counts years from
    // 1900 and months from 0, so 124 and 0 are written as 2024-01.
    if (gmtime_r(&when, &t)) {
      WriteFormattedField(L, "lastGamePlayed", "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
                          t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    }
  }
  WriteDurationField(L, "totalTimePlayed", b.totalTimePlayed);
  const struct {
    const char* key;
    int value;
  } counts[] = {{"wins", b.wins},           {"losses", b.losses},   {"tankBuster", b.tankBuster},
                {"killingSpree", b.killingSpree}, {"camper", b.camper}, {"survivalist", b.survivalist},
                {"traitor", b.traitor},     {"publicEnemy", b.publicEnemy}, {"meat", b.meat},
                {"deadEye", b.deadEye},     {"pointMan", b.pointMan}};
  for (const auto& c : counts) WriteFormattedField(L, c.key, "%d", c.value);
  WriteFormattedField(L, "experience", "%lld", static_cast<long long>(b.experience));
  WriteFormattedField(L, "skill", "%0.2f", double(b.skill));
  WriteLocalizedField(L, "favoriteClass", b.favoriteClass);
  WriteLocalizedField(L, "favoriteVehicle", b.favoriteVehicle);
  WriteLocalizedField(L, "favoriteWeapon", b.favoriteWeapon);
  // The record's text may fill its field without a closing zero, so the copy has one extra byte
  // that stays zero.
  char name[sizeof b.nemesis + 1] = {};
  std::memcpy(name, b.nemesis, sizeof b.nemesis);
  WriteUnicodeField(L, "nemesis", name);
  WriteFormattedField(L, "nemesisDeaths", "%d", b.nemesisDeaths);
  // The buffer takes its size from nemesis and is reused here, so bait must not be the longer
  // field. With equal sizes this copy overwrites the whole earlier name.
  std::memcpy(name, b.bait, sizeof b.bait);
  WriteUnicodeField(L, "bait", name);
  WriteFormattedField(L, "baitKills", "%d", b.baitKills);
}

// Pushes -1 when no player id can be found and nothing when the request was made; the outcome is
// learned by polling ScriptCB_LeaderBoardDownloadDone.
int Lua_Callbacks::ScriptCB_DownloadLeaderBoardData(lua_State* L) {
  uint32_t id = 0;
  if (!LeaderBoardPlayerId(L, id)) {
    lua_pushnumber(L, -1);
    return 1;
  }
  // Any earlier request is stopped before the new one is handed over, by the same call the cancel
  // callback makes.
  StatsManager::Stop();
  StatsManager::ReadStats(1, &id);
  StatsManager::Update();
  return 0;
}

int Lua_Callbacks::ScriptCB_ResetLeaderBoardPlayerData(lua_State* L) {
  uint32_t id = 0;
  // The reset is attempted only when an id was found; either failure gives the same -1.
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

// 1 is done, -1 is over without data and 0 is still busy. Idle belongs to -1, so a script that
// polls when nothing was started does not wait forever.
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
  // The old table is removed before the result is examined, so a failed read can't leave the
  // previous player's data on the screen. It also lets the collector reclaim that table before the
  // new one is built.
  lua_pushnil(L);
  lua_setglobal(L, "leaderboarddetails_data");
  DoPeriodicLuaGC(L, true);
  // Nothing is invented: without a record the screen finds no data.
  if (!read) return 0;
  record.name[sizeof record.name - 1] = 0;
  lua_newtable(L);
  WriteUnicodeField(L, "name", record.name);
  WriteFormattedField(L, "level", "%d", record.level);
  WriteLocalizedField(L, "title", record.title);
  // The order must follow record.blocks, because the same index picks both the key and the block.
  static constexpr const char* kBlocks[5] = {"tam", "dru", "vor", "kel", "overall"};
  for (int b = 0; b < 5; ++b) {
    lua_pushstring(L, kBlocks[b]);
    lua_newtable(L);
    LeaderBoard_FilloutTableData(L, record.blocks[b]);
    // Key and block table lie above the outer table, which is therefore at -3. The call pops both
    // and leaves the outer table on top for the next round.
    lua_rawset(L, -3);
  }
  lua_setglobal(L, "leaderboarddetails_data");
  DoPeriodicLuaGC(L, false);
  return 0;
}

// ---- display modes and multisampling ----

int Lua_Callbacks::IsVideoModeSupported(lua_State* L) {
  // The first two arguments are required numbers; the third and fourth may be left out and are
  // then passed as 0.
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
  // Only the first character is tested, so every description that begins with a capital U is
  // answered with nil, like a missing or empty one.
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
  // At most one byte less than the buffer is copied into zeroed memory, so a longer address is cut
  // but still ends with a zero.
  std::strncpy(address, lua_tostring(L, 1), sizeof address - 1);
  if (GetServices().setProfileJoinAddress) GetServices().setProfileJoinAddress(address);
  return 0;
}

int Lua_Callbacks::ScriptCB_GetProfileJoinIP(lua_State* L) {
  char address[kJoinAddressSize] = {};
  if (GetServices().profileJoinAddress) GetServices().profileJoinAddress(address, sizeof address);
  // Closes the text even if the hook filled the whole buffer. Without a hook the script gets an
  // empty string, not nil.
  address[sizeof address - 1] = 0;
  lua_pushstring(L, address);
  return 1;
}

int Lua_Callbacks::ScriptCB_SetMetaAllMapsOn(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  // The argument's type decides, not its value: the number 0 switches the flag on, while nil, true
  // and false switch it off.
  const bool on = lua_type(L, 1) == LUA_TNUMBER || lua_type(L, 1) == LUA_TSTRING;
  if (GetServices().setProfileAllMaps) GetServices().setProfileAllMaps(on);
  return 0;
}

int Lua_Callbacks::ScriptCB_IsMetaAllMapsOn(lua_State* L) {
  // A call with any argument answers false, and so does a missing hook or a stored value other
  // than 1.
  const bool on = lua_gettop(L) == 0 && GetServices().profileAllMaps &&
                  GetServices().profileAllMaps() == 1;
  LuaHelper::PushBool(L, on);
  return 1;
}
