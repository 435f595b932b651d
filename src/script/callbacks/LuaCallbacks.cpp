// Lua_Callbacks: registration, the shared helpers, and the general table's mission entry and
// quit functions.

#include "script/callbacks/LuaCallbacks.h"

#include <lua.hpp>

#include <cmath>
#include <limits>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "net/transport/MissionPlayList.h"
#include "net/transport/NetSetup.h"
#include "platform/PlatformEvents.h"
#include "script/LuaHelper.h"
#include "script/callbacks/detail/LuaCallbacksGeneralTable.h"

uint16_t Lua_Callbacks::sTempReturnString16[kTempUnits] = {};
char Lua_Callbacks::sTempReturnString[kTempChars] = {};
// Starting at 0 makes the very first DoPeriodicLuaGC call collect, since 0 % 64 is 0.
int Lua_Callbacks::sGcCallCount = 0;

namespace {

// Every entry is null until SetServices copies a table in, so callers test an entry before calling
// it.
Lua_Callbacks::Services sServices;

}  // namespace

void Lua_Callbacks::SetServices(const Services& services) { sServices = services; }
const Lua_Callbacks::Services& Lua_Callbacks::GetServices() { return sServices; }

// ---- registration ----

void Lua_Callbacks::RegisterTable(lua_State* L, std::span<const Row> table) {
  if (!L) return;
  for (const Row& row : table) LuaHelper::Register(L, row.name, row.function);
}

std::span<const Lua_Callbacks::Row> Lua_Callbacks::GeneralTable() {
  return vek::script::kGeneralTable;
}

void Lua_Callbacks::Init(lua_State* L) {
  RegisterTable(L, GeneralTable());
  InitMission(L);
  InitIFace(L);
  InitSound(L);
  InitNet(L);
}

// ---- shared helpers ----

int32_t Lua_Callbacks::ToInteger(double value) {
  // NaN compares false with both limits below, so without this test it would reach the cast, which
  // is undefined for it.
  if (std::isnan(value)) return std::numeric_limits<int32_t>::min();
  const double whole = std::trunc(value);
  // Both int32 limits are exact as doubles, so the comparisons are exact too: 3e9 gives
  // 2147483647, while -3.7 is truncated to -3 and passes through.
  if (whole >= double(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (whole <= double(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return int32_t(whole);
}

void Lua_Callbacks::DoPeriodicLuaGC(lua_State* L, bool force) {
  // The count is tested before it is raised, so unforced calls 1, 65 and 129 collect (counts 0, 64
  // and 128). Forced calls raise the count as well and so use up places in the interval.
  if (!force && sGcCallCount % kGcInterval != 0) {
    ++sGcCallCount;
    return;
  }
  ++sGcCallCount;
  LuaHelper::CollectGarbage(L);
}

bool Lua_Callbacks::InShell() {
  // Without a currentState entry this is false, so EnterMission does nothing while QuitToShell
  // still requests the quit.
  return sServices.currentState && sServices.currentState() == kShellHash;
}

// ---- mission entry ----

int Lua_Callbacks::ScriptCB_SetMissionNames(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
    MissionPlayList::ClearEntries();
    // The single-mission form takes its side from local user 0's preference, or side 1 without the
    // service.
    const int side = sServices.teamPreference ? sServices.teamPreference(0) : 1;
    MissionPlayList::AddEntry(lua_tostring(L, 1), uint8_t(side), nullptr, nullptr, -1);
    MissionPlayList::SetLoopForever(false);
  } else if (lua_istable(L, 1)) {
    MissionPlayList::ClearEntries();
    for (int i = 1;; ++i) {
      lua_rawgeti(L, 1, i);
      // The first element that is not a table ends the list, so a nil hole hides the entries after
      // it. An empty table leaves the play list empty, and ScriptCB_EnterMission then refuses to
      // start.
      if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      char map[64], team1[64], team2[64];
      int side = 0;
      LuaHelper::TableReadVal(L, "Map", map, sizeof map, false);
      LuaHelper::TableReadVal(L, "Side", side, false);
      LuaHelper::TableReadVal(L, "Team1", team1, sizeof team1, false);
      LuaHelper::TableReadVal(L, "Team2", team2, sizeof team2, false);
      lua_pop(L, 1);
      // Checked before the cast to uint8_t, which would wrap: 258 would silently become side 2.
      if (side < 0 || side > 255) {
        VEK_WARN("ScriptCB_SetMissionNames: entry %d has side %d; taken as 1", i, side);
        side = 1;
      }
      if (!MissionPlayList::AddEntry(map, uint8_t(side), team1[0] ? team1 : nullptr,
                                     team2[0] ? team2 : nullptr, -1)) {
        break;  // full: the first entries are kept
      }
    }
    MissionPlayList::SetLoopForever(true);
  } else {
    return 0;
  }
  // Shuffling comes before the selection, so that the entry selected is taken from the final
  // order.
  if (LuaHelper::GetBool(L, 2)) MissionPlayList::RandomizeOrder();
  MissionPlayList::SelectNextEntry();
  return 0;
}

int Lua_Callbacks::ScriptCB_EnterMission(lua_State* L) {
  if (lua_gettop(L) != 0 || !InShell() || MissionPlayList::GetCount() == 0) return 0;
  if (sServices.requestState) sServices.requestState(kMissionHash);
  return 0;
}

// True (1) unless the legal screen was shown this run; nil otherwise.
int Lua_Callbacks::ScriptCB_ShouldShowLegal(lua_State* L) {
  // The service is asked once per call because a true answer marks the screen as shown.
  if (sServices.shouldShowLegal && sServices.shouldShowLegal()) {
    lua_pushnumber(L, 1);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

// ---- quitting ----

int Lua_Callbacks::ScriptCB_QuitToShell(lua_State*) {
  if (!InShell()) NetSetup::RequestQuit();
  return 0;
}

int Lua_Callbacks::ScriptCB_QuitToWindows(lua_State*) {
  // The main loop ends at its next pass, through the event or, when it cannot be posted,
  // through the quit request it checks.
  if (!PlatformEvents::PostQuit() && GetServices().requestQuit) GetServices().requestQuit();
  return 0;
}
