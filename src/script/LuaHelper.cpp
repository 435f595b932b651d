// LuaHelper: script lifetime, protected calls into Lua, table helpers and the crossing of
// booleans and wide text.

#include "script/LuaHelper.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekUnicode.h"
#include "platform/PlatformEvents.h"
#include "script/LuaEventManager.h"
#include "script/LuaScriptFactory.h"
#include "script/detail/LuaCompat.h"
#include "script/detail/LuaRaw.h"

lua_State* LuaHelper::mLuaState = nullptr;
uint32_t LuaHelper::m_uiOpenScriptNameHash = 0;

namespace {

char sLastError[512] = "";

void KeepError(const char* message) {
  std::snprintf(sLastError, sizeof sLastError, "%s",
                message ? message : "(error object is not a string)");
}

// The message handler of every protected call: logs the error with where it was raised and
// hands the message back to the caller.
int LogScriptError(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  KeepError(message);
  VEK_ERROR("Lua: %s", message ? message : "(error object is not a string)");
  return 1;
}

long sBudget = 0;       // 0: no budget
long sBudgetLeft = 0;
bool sBudgetSpent = false;

// Looks in every kHookInterval instructions: a script that never returns must not keep the
// program from quitting, nor an add-on's registration run without end.
void CountHook(lua_State* L, lua_Debug*) {
  if (PlatformEvents::QuitSignalPending()) luaL_error(L, "interrupted: the program is quitting");
  if (sBudget > 0) {
    sBudgetLeft -= LuaHelper::kHookInterval;
    if (sBudgetLeft < 0) {
      sBudgetSpent = true;
      luaL_error(L, "the script ran past its budget of %d instructions", int(sBudget));
    }
  }
}

// An error outside any protected call: the machine cannot go on from it.
int Panic(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  VekFatal("Lua: unprotected error: %s", message ? message : "(not a string)");
}

}  // namespace

lua_State* LuaHelper::NewState() {
  lua_State* L = lua_newstate(&LuaHelper::Lua_Vuv_Alloc, nullptr);
  if (!L) {
    VEK_ERROR("Lua: no memory for a new state: %s", GetOutOfMemoryText());
    return nullptr;
  }
  lua_atpanic(L, Panic);
  lua_sethook(L, CountHook, LUA_MASKCOUNT, kHookInterval);
  if (!vek::script::OpenScriptLibraries(L)) {
    lua_close(L);
    return nullptr;
  }
  return L;
}

int LuaHelper::ProtectedCall(lua_State* L, int nargs) {
  const int functionIndex = lua_gettop(L) - nargs;
  lua_pushcfunction(L, LogScriptError);
  lua_insert(L, functionIndex);
  const int status = lua_pcall(L, nargs, 0, functionIndex);
  if (status != 0) {
    // The handler sees run-time errors only: a memory error, or one inside the handler,
    // is logged here.
    if (status != LUA_ERRRUN) {
      const char* message = lua_tostring(L, -1);
      KeepError(message);
      VEK_ERROR("Lua: %s", message ? message : "(error object is not a string)");
    }
    lua_pop(L, 1);  // the message
  }
  lua_remove(L, functionIndex);    // the handler
  return status;
}

void LuaHelper::CollectGarbage(lua_State* L) {
  if (!L) return;
  const int status = lua_cpcall(
      L,
      [](lua_State* S) -> int {
        lua_gc(S, LUA_GCCOLLECT, 0);
        return 0;
      },
      nullptr);
  if (status != 0) {
    const char* message = lua_tostring(L, -1);
    VEK_ERROR("Lua: error while collecting garbage: %s", message ? message : "(not a string)");
    lua_pop(L, 1);
  }
}

int LuaHelper::RunChunk(lua_State* L, const void* bytes, size_t size, const char* chunkName,
                        bool trusted) {
  if (!L) return LUA_ERRRUN;
  if (vek::script::IsBytecode(bytes, size) && !trusted) {
    VEK_WARN("Lua: '%s' is precompiled and does not come from the game's own files; not run",
             chunkName);
    return LUA_ERRSYNTAX;
  }
  const int top = lua_gettop(L);
  int status = luaL_loadbuffer(L, static_cast<const char*>(bytes), size, chunkName);
  if (status != 0) {
    const char* message = lua_tostring(L, -1);
    KeepError(message ? message : "could not load the chunk");
    VEK_ERROR("Lua: %s", message ? message : "could not load the chunk");
    lua_settop(L, top);
    return status;
  }
  status = ProtectedCall(L, 0);
  lua_settop(L, top);
  return status;
}

bool LuaHelper::OpenScript(const char* name) {
  if (m_uiOpenScriptNameHash != 0) return false;
  const uint32_t hash = VekHash(name);
  LuaScriptFactory::Record* record = LuaScriptFactory::Find(hash);
  if (!record || !record->body) return false;

  lua_State* L = NewState();
  if (!L) return false;
  m_uiOpenScriptNameHash = hash;
  mLuaState = L;
  LuaEventManager::_pLuaState = L;

  const int status = LuaScriptFactory::Run(name, L);
  if (status == LUA_ERRSYNTAX || status == LUA_ERRMEM || status == LuaScriptFactory::kNotFound) {
    // Nothing of the script ran: there is no mission script to keep.
    VEK_ERROR("Lua: mission script '%s' did not load", name);
    CloseScript();
    return false;
  }
  // A script that failed part-way keeps what it set up; the error is in the log.
  LuaHelper::CollectGarbage(L);
  return true;
}

bool LuaHelper::CloseScript() {
  if (m_uiOpenScriptNameHash == 0) return false;
  if (LuaEventManager::_pLuaState == mLuaState) LuaEventManager::_pLuaState = nullptr;
  lua_close(mLuaState);
  mLuaState = nullptr;
  m_uiOpenScriptNameHash = 0;
  return true;
}

bool LuaHelper::CallProc(const char* name) {
  if (m_uiOpenScriptNameHash == 0) return false;
  return CallGlobalProc(mLuaState, name);
}

int LuaHelper::CallProcStatus(const char* name) {
  if (m_uiOpenScriptNameHash == 0) return 0;
  vek::script::PushGlobal(mLuaState, name);
  if (!lua_isfunction(mLuaState, -1)) {
    lua_pop(mLuaState, 1);
    return 0;
  }
  return ProtectedCall(mLuaState, 0);
}

const char* LuaHelper::LastError() { return sLastError; }

bool LuaHelper::Interrupted() { return PlatformEvents::QuitSignalPending(); }

void LuaHelper::SetInstructionBudget(long instructions) {
  sBudget = instructions > 0 ? instructions : 0;
  sBudgetLeft = sBudget;
  sBudgetSpent = false;
}

bool LuaHelper::BudgetSpent() { return sBudgetSpent; }

void LuaHelper::SetLuaState(lua_State* L) {
  if (m_uiOpenScriptNameHash != 0) return;
  mLuaState = L;
}

void LuaHelper::Register(lua_State* L, const char* name, int (*fn)(lua_State*)) {
  lua_pushcclosure(L, fn, 0);
  vek::script::SetGlobal(L, name);
}

int LuaHelper::DoString(lua_State* L, const char* text) {
  if (!text) return LUA_ERRSYNTAX;
  return RunChunk(L, text, std::strlen(text), text, false);
}

// --- Calls into Lua ----------------------------------------------------------------------

bool LuaHelper::CallGlobalProc(lua_State* L, const char* name) {
  vek::script::PushGlobal(L, name);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  ProtectedCall(L, 0);
  return true;
}

bool LuaHelper::CallGlobalProc(lua_State* L, const char* name, float value) {
  vek::script::PushGlobal(L, name);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  lua_pushnumber(L, value);
  ProtectedCall(L, 1);
  return true;
}

bool LuaHelper::CallGlobalProc(lua_State* L, const char* name, bool value) {
  vek::script::PushGlobal(L, name);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  PushBool(L, value);
  ProtectedCall(L, 1);
  return true;
}

namespace {

// Pushes table.field and the table; false (stack as found) when either is missing.
bool FetchMethod(lua_State* L, const char* table, const char* field) {
  vek::script::PushGlobal(L, table);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  vek::script::PushField(L, -1, field);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 2);
    return false;
  }
  lua_insert(L, -2);  // function, then the table as self
  return true;
}

}  // namespace

bool LuaHelper::CallTableProcWThis(lua_State* L, const char* table, const char* field) {
  if (!FetchMethod(L, table, field)) return false;
  ProtectedCall(L, 1);
  return true;
}

bool LuaHelper::CallTableProcWThis(lua_State* L, const char* table, const char* field,
                                   const uint16_t* text) {
  if (!FetchMethod(L, table, field)) return false;
  PushUnicode(L, text);
  ProtectedCall(L, 2);
  return true;
}

bool LuaHelper::CallTableProcWThis(lua_State* L, const char* table, const char* field, float a) {
  if (!FetchMethod(L, table, field)) return false;
  lua_pushnumber(L, a);
  ProtectedCall(L, 2);
  return true;
}

bool LuaHelper::CallTableProcWThis(lua_State* L, const char* table, const char* field, float a,
                                   float b) {
  if (!FetchMethod(L, table, field)) return false;
  lua_pushnumber(L, a);
  lua_pushnumber(L, b);
  ProtectedCall(L, 3);
  return true;
}

// --- Table helpers -------------------------------------------------------------------------

namespace {

// Stores the value on the top of the stack as table[key], the table just below it.
void RawSetField(lua_State* L, const char* key) {
  lua_pushstring(L, key);
  lua_insert(L, -2);
  lua_rawset(L, -3);
}

// Pushes table[key] of the table on the top of the stack.
void RawGetField(lua_State* L, const char* key) {
  lua_pushstring(L, key);
  lua_rawget(L, -2);
}

}  // namespace

void LuaHelper::TableWriteNil(lua_State* L, const char* key) {
  lua_pushnil(L);
  RawSetField(L, key);
}

void LuaHelper::TableWriteVal(lua_State* L, const char* key, const char* value) {
  lua_pushstring(L, value);
  RawSetField(L, key);
}

void LuaHelper::TableWriteVal(lua_State* L, const char* key, const uint16_t* value) {
  PushUnicode(L, value);
  RawSetField(L, key);
}

void LuaHelper::TableWriteVal(lua_State* L, const char* key, bool value) {
  PushBool(L, value);
  RawSetField(L, key);
}

void LuaHelper::TableWriteVal(lua_State* L, const char* key, int value) {
  lua_pushnumber(L, value);
  RawSetField(L, key);
}

void LuaHelper::TableWriteVal(lua_State* L, const char* key, float value) {
  lua_pushnumber(L, value);
  RawSetField(L, key);
}

void LuaHelper::TableReadVal(lua_State* L, const char* key, char* buf, unsigned long size,
                             bool /*warn*/) {
  if (!buf || size == 0) return;
  std::memset(buf, 0, size);
  RawGetField(L, key);
  if (lua_isstring(L, -1)) {
    size_t length = 0;
    // A number is read through a copy so that the table's own value is not converted.
    lua_pushvalue(L, -1);
    const char* text = lua_tolstring(L, -1, &length);
    std::memcpy(buf, text, length < size - 1 ? length : size - 1);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

void LuaHelper::TableReadVal(lua_State* L, const char* key, bool& out) {
  RawGetField(L, key);
  out = GetBool(L, -1);
  lua_pop(L, 1);
}

void LuaHelper::TableReadVal(lua_State* L, const char* key, int& out, bool /*warn*/) {
  RawGetField(L, key);
  out = 0;
  if (lua_isnumber(L, -1)) {
    const double value = std::trunc(lua_tonumber(L, -1));
    if (value >= double(std::numeric_limits<int>::max())) {
      out = std::numeric_limits<int>::max();
    } else if (value <= double(std::numeric_limits<int>::min())) {
      out = std::numeric_limits<int>::min();
    } else if (value == value) {
      out = int(value);
    }
  }
  lua_pop(L, 1);
}

void LuaHelper::TableReadVal(lua_State* L, const char* key, float& out, bool /*warn*/) {
  RawGetField(L, key);
  out = lua_isnumber(L, -1) ? float(lua_tonumber(L, -1)) : 0.0f;
  lua_pop(L, 1);
}

// --- Booleans and wide text ----------------------------------------------------------------

void LuaHelper::PushBool(lua_State* L, bool value) {
  if (value) {
    lua_pushnumber(L, 1);
  } else {
    lua_pushnil(L);
  }
}

bool LuaHelper::GetBool(lua_State* L, int index) {
  // Above the top there is no value to read: that counts as true, as it always has.
  if (index > 0 && index > lua_gettop(L)) return true;
  switch (lua_type(L, index)) {
    case LUA_TNIL:
      return false;
    case LUA_TBOOLEAN:
      return lua_toboolean(L, index) != 0;
    default:
      return true;
  }
}

void LuaHelper::PushUnicode(lua_State* L, const uint16_t* text) {
  static constexpr uint16_t kEmpty[1] = {0};
  if (!text) text = kEmpty;
  const size_t units = VekUnicode::ustrlen(text) + 1;
  // The units' bytes as they lie in memory: this machine's (little-endian) order.
  lua_pushlstring(L, reinterpret_cast<const char*>(text), units * sizeof(uint16_t));
}
