#pragma once
// Representative script workloads for measuring and checking the script machine's memory: the
// Lua fixtures in fixtures/ compiled to bytecode (as the game's level files carry them) and
// driven the way the engine drives them. The shell workload pushes every screen of
// shell_workload.lua, calls its handlers as methods for a number of frames and pops it; the
// mission workload runs mission_workload.lua's set-up over stand-ins of the engine's mission
// functions, then fires the timers and callbacks it registered, frame after frame.
//
// Each run opens its own state with LuaHelper::NewState (so every block goes through the
// engine's allocator and whatever backing and pools are installed) and closes it at the end.
// Shared by the script tests and the script benchmark; header-only.

#include <lua.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "script/LuaHelper.h"

#ifndef KORVALEN_SCRIPT_FIXTURES
#error "KORVALEN_SCRIPT_FIXTURES must name the folder of the Lua fixtures"
#endif

namespace script_test {

inline std::string ReadLuaFixture(const char* name) {
  std::ifstream in(std::string(KORVALEN_SCRIPT_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lua source compiled to a bytecode chunk in a scratch state of the C library; empty when it
// does not compile.
inline std::string CompileLua(const std::string& source, const char* chunkName) {
  lua_State* scratch = luaL_newstate();
  std::string bytecode;
  if (luaL_loadbuffer(scratch, source.data(), source.size(), chunkName) == 0) {
    lua_dump(
        scratch,
        [](lua_State*, const void* p, size_t size, void* out) {
          static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
          return 0;
        },
        &bytecode);
  }
  lua_close(scratch);
  return bytecode;
}

inline const std::string& ShellWorkloadChunk() {
  static const std::string chunk =
      CompileLua(ReadLuaFixture("shell_workload.lua"), "=shell_workload");
  return chunk;
}
inline const std::string& MissionWorkloadChunk() {
  static const std::string chunk =
      CompileLua(ReadLuaFixture("mission_workload.lua"), "=mission_workload");
  return chunk;
}

// Runs the shell workload: passes x every screen x frames frames. False when the state could
// not be made or a script call failed (the failure is logged).
inline bool RunShellWorkload(int passes = 3, int frames = 60) {
  lua_State* L = LuaHelper::NewState();
  if (!L) return false;
  const std::string& chunk = ShellWorkloadChunk();
  bool ok = !chunk.empty() &&
            LuaHelper::RunChunk(L, chunk.data(), chunk.size(), "shell_workload.lua", true) == 0;
  lua_getglobal(L, "ShellScreenOrder");
  const int screens = ok && lua_istable(L, -1) ? int(lua_objlen(L, -1)) : 0;
  ok = ok && screens > 0;
  for (int pass = 0; ok && pass < passes; ++pass) {
    for (int s = 1; ok && s <= screens; ++s) {
      lua_rawgeti(L, -1, s);
      const std::string name = lua_tostring(L, -1);
      lua_pop(L, 1);
      ok = LuaHelper::CallTableProcWThis(L, name.c_str(), "Enter");
      for (int f = 1; ok && f <= frames; ++f) {
        ok = LuaHelper::CallTableProcWThis(L, name.c_str(), "Update", 1.0f / 30.0f);
        if (f % 10 == 0) ok = ok && LuaHelper::CallTableProcWThis(L, name.c_str(), "Input_Down");
        if (f % 15 == 0) ok = ok && LuaHelper::CallTableProcWThis(L, name.c_str(), "Input_Accept");
        if (f % 40 == 0) ok = ok && LuaHelper::CallTableProcWThis(L, name.c_str(), "Input_Back");
      }
      ok = ok && LuaHelper::CallTableProcWThis(L, name.c_str(), "Exit");
    }
  }
  lua_pop(L, 1);
  lua_close(L);
  return ok;
}

namespace detail {

inline int Nop(lua_State*) { return 0; }
inline int CreateTimer(lua_State* L) {
  static int next = 0;
  lua_pushnumber(L, ++next);
  return 1;
}
inline int CharacterTeam(lua_State* L) {
  lua_pushnumber(L, 1 + int(luaL_optnumber(L, 1, 0)) % 2);
  return 1;
}
inline int CharacterUnit(lua_State* L) {
  lua_pushvalue(L, 1);
  return 1;
}

// The registry table of listeners: event name -> list of {function, argument}.
constexpr const char* kListeners = "workload.listeners";

// OnXxx(fn [, argument]): files fn under the event name held as the closure's upvalue.
inline int Listen(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_settop(L, 2);  // the argument slot is nil when none was given
  lua_getfield(L, LUA_REGISTRYINDEX, kListeners);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
  }
  lua_createtable(L, 2, 0);
  lua_pushvalue(L, 1);
  lua_rawseti(L, -2, 1);
  lua_pushvalue(L, 2);
  lua_rawseti(L, -2, 2);
  lua_rawseti(L, -2, int(lua_objlen(L, -2)) + 1);
  lua_pop(L, 2);
  return 0;
}

// Calls every listener of the event with its filed argument (if any) or the given ones.
inline bool Fire(lua_State* L, const char* event, const char* text, double a, double b) {
  lua_getfield(L, LUA_REGISTRYINDEX, kListeners);
  lua_getfield(L, -1, event);
  bool ok = true;
  if (lua_istable(L, -1)) {
    const int n = int(lua_objlen(L, -1));
    for (int i = 1; ok && i <= n; ++i) {
      lua_rawgeti(L, -1, i);
      lua_rawgeti(L, -1, 1);
      lua_rawgeti(L, -2, 2);
      int nargs = 1;
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        if (text) {
          lua_pushstring(L, text);
        } else {
          lua_pushnumber(L, a);
        }
        lua_pushnumber(L, b);
        nargs = 2;
      }
      ok = LuaHelper::ProtectedCall(L, nargs) == 0;
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 2);
  return ok;
}

}  // namespace detail

// Runs the mission workload: set-up, then frames frames of timers and callbacks. False when
// the state could not be made or a script call failed (logged).
inline bool RunMissionWorkload(int frames = 600) {
  lua_State* L = LuaHelper::NewState();
  if (!L) return false;
  lua_newtable(L);
  lua_setfield(L, LUA_REGISTRYINDEX, detail::kListeners);
  for (const char* name :
       {"SetWorldExtents", "SetMemoryPoolSize", "ReadDataFile", "SetTeamName", "SetTeamIcon",
        "AddUnitClass", "SetUnitCount", "SetReinforcementCount", "AddAIGoal", "SetHeroClass",
        "SetSpawnDelay", "SetDenseEnvironment", "AddDeathRegion", "SetAmbientMusic",
        "SetVictoryMusic", "SetDefeatMusic", "SetAttackingTeam", "SetProperty", "SetTimerValue",
        "StartTimer", "ActivateRegion", "ShowMessageText"}) {
    LuaHelper::Register(L, name, detail::Nop);
  }
  LuaHelper::Register(L, "CreateTimer", detail::CreateTimer);
  LuaHelper::Register(L, "GetCharacterTeam", detail::CharacterTeam);
  LuaHelper::Register(L, "GetCharacterUnit", detail::CharacterUnit);
  for (const char* event : {"OnTimerElapse", "OnCharacterDeath", "OnFinishCapture", "OnEnterRegion"}) {
    lua_pushstring(L, event);
    lua_pushcclosure(L, detail::Listen, 1);
    lua_setglobal(L, event);
  }
  const std::string& chunk = MissionWorkloadChunk();
  bool ok = !chunk.empty() &&
            LuaHelper::RunChunk(L, chunk.data(), chunk.size(), "mission_workload.lua", true) == 0;
  ok = ok && LuaHelper::CallGlobalProc(L, "ScriptPreInit");
  ok = ok && LuaHelper::CallGlobalProc(L, "ScriptInit");
  char post[8];
  for (int f = 1; ok && f <= frames; ++f) {
    if (f % 30 == 0) ok = detail::Fire(L, "OnTimerElapse", nullptr, 0, 0);
    ok = ok && detail::Fire(L, "OnCharacterDeath", nullptr, f, f * 3);
    std::snprintf(post, sizeof post, "cp%d", f % 6 + 1);
    if (f % 50 == 0) ok = ok && detail::Fire(L, "OnFinishCapture", post, 0, 0);
    if (f % 20 == 0) ok = ok && detail::Fire(L, "OnEnterRegion", "deathregion", 0, f);
  }
  lua_close(L);
  return ok;
}

}  // namespace script_test
