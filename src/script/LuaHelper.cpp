// LuaHelper: script lifetime, protected calls into Lua, table helpers and the crossing of
// booleans and wide text.

#include "script/LuaHelper.h"

#include <lua.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "core/VekClock.h"
#include "core/VekError.h"
#include "core/VekLogBound.h"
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

// The errors whose repeats are being counted: a state and a text, its lines' bound and when
// it was last raised (a count of raises, for giving way); a free slot has no state.
struct RepeatedError {
  lua_State* state = nullptr;
  std::string text;
  uint32_t severity = VuvWarning::kError;
  VekLogBound lines{1, LuaHelper::kRepeatSeconds};
  uint64_t lastRaised = 0;
};
std::array<RepeatedError, LuaHelper::kRepeatTexts> sRepeated;
uint64_t sRaises = 0;
constexpr int kSummaryText = 120;  // characters of the error's text in a summary line

void SayUnlogged(const RepeatedError& e) {
  if (e.state && e.lines.Unlogged() > 0) {
    VEK_WARNING(e.severity, "Lua: raised %d more times and not logged: %.*s", e.lines.Unlogged(), kSummaryText,
                e.text.c_str());
  }
}

// Says what is left unsaid of a state's errors and forgets them.
void ForgetErrorsOf(lua_State* L) {
  for (RepeatedError& e : sRepeated) {
    if (e.state != L) continue;
    SayUnlogged(e);
    e = RepeatedError{};
  }
}

// Logs a script error: whole the first time its text is raised, then at most one line a
// window counting its repeats.
void LogError(lua_State* L, uint32_t severity, const char* message) {
  const char* text = message ? message : "(error object is not a string)";
  const double now = double(VekClock::Now()) * 1e-6;
  ++sRaises;
  for (RepeatedError& e : sRepeated) {
    if (e.state != L || e.text != text) continue;
    e.lastRaised = sRaises;
    int unlogged = 0;
    if (e.lines.Take(now, &unlogged)) {
      VEK_WARNING(severity, "Lua: raised again (%d times since it was last logged): %.*s", unlogged + 1,
                  kSummaryText, text);
    }
    return;
  }
  RepeatedError& slot = *std::min_element(sRepeated.begin(), sRepeated.end(), [](const auto& a, const auto& b) {
    return a.lastRaised < b.lastRaised;
  });
  SayUnlogged(slot);
  slot.state = L;
  slot.text = text;
  slot.severity = severity;
  slot.lines.Reset();
  slot.lines.Take(now);
  slot.lastRaised = sRaises;
  VEK_WARNING(severity, "Lua: %s", text);
}

long sBudget = 0;  // a shared budget set by SetInstructionBudget; 0: the per-call one
long sBudgetLeft = 0;
bool sBudgetSpent = false;
bool sBudgetErrorRaised = false;  // the error on its way to the message handler
bool sQuitErrorRaised = false;    // the same, for a call ended by a quit signal
int sCallDepth = 0;               // protected calls under way, nested ones included

// What the program called, for the budget's message: a function name, a table and its
// method, or a chunk's main body.
struct CallName {
  const char* table = nullptr;
  const char* name = nullptr;
};
CallName sCallName;

// Names the next outermost call for as long as it lasts.
class NamedCall {
 public:
  NamedCall(const char* table, const char* name) : mSaved(sCallName) {
    if (sCallDepth == 0) sCallName = CallName{table, name};
  }
  ~NamedCall() { sCallName = mSaved; }
  NamedCall(const NamedCall&) = delete;
  NamedCall& operator=(const NamedCall&) = delete;

 private:
  CallName mSaved;
};

// The message handler of every protected call: logs the error with where it was raised and
// hands the message back to the caller. A call ended by its budget is the script's fault, not
// the program's: a warning.
int LogScriptError(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  KeepError(message);
  // A call ended by a quit signal is part of an orderly quit: information, not an error.
  const uint32_t severity = sQuitErrorRaised     ? VuvWarning::kInform
                            : sBudgetErrorRaised ? VuvWarning::kWarning
                                                 : VuvWarning::kError;
  sBudgetErrorRaised = false;
  sQuitErrorRaised = false;
  LogError(L, severity, message);
  return 1;
}

void CountHook(lua_State* L, lua_Debug*);

// Once a call is being ended, the hook looks at every instruction: a script that catches the
// error (pcall in a loop) meets it again at its very next instruction, at every level, until
// the call the program made has ended.
[[noreturn]] void EndTheCall(lua_State* L, const char* format, ...) {
  lua_sethook(L, CountHook, LUA_MASKCOUNT, 1);
  va_list args;
  va_start(args, format);
  lua_pushvfstring(L, format, args);
  va_end(args);
  luaL_where(L, 0);  // in a hook, level 0 is the script's function that was running
  lua_insert(L, -2);
  lua_concat(L, 2);
  lua_error(L);
  std::abort();  // lua_error does not return
}

// Looks in every kHookInterval instructions: a script that never returns must not keep the
// program from quitting, nor hold a mission, a screen or an add-on's registration for ever.
void CountHook(lua_State* L, lua_Debug*) {
  if (PlatformEvents::QuitSignalPending()) {
    sQuitErrorRaised = true;
    EndTheCall(L, "interrupted: the program is quitting");
  }
  if (sBudget == 0 && sCallDepth == 0) return;  // a coroutine resumed outside any call
  sBudgetLeft -= lua_gethookcount(L);
  if (sBudgetLeft >= 0) return;
  sBudgetSpent = true;
  sBudgetErrorRaised = true;
  const long budget = sBudget > 0 ? sBudget : LuaHelper::kCallBudget;
  // The script's chunk and line go in front.
  if (sCallName.table) {
    EndTheCall(L, "%s.%s ran past its budget of %d instructions and was ended", sCallName.table,
               sCallName.name, int(budget));
  }
  EndTheCall(L, "%s ran past its budget of %d instructions and was ended",
             sCallName.name ? sCallName.name : "the script's main body", int(budget));
}

// An error outside any protected call: the machine cannot go on from it.
int Panic(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  VekFatal("Lua: unprotected error: %s", message ? message : "(not a string)");
}

}  // namespace

lua_State* LuaHelper::NewState() {
  lua_State* L = lua_newstate(&LuaHelper::Lua_Vuv_Alloc, nullptr);
  // A state closed without CloseState may have left errors under this address.
  ForgetErrorsOf(L);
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
  // The outermost call starts a fresh per-call budget; a shared one runs on.
  if (sCallDepth++ == 0 && sBudget == 0) sBudgetLeft = kCallBudget;
  const int status = lua_pcall(L, nargs, 0, functionIndex);
  if (--sCallDepth == 0) lua_sethook(L, CountHook, LUA_MASKCOUNT, kHookInterval);
  sBudgetErrorRaised = false;
  sQuitErrorRaised = false;
  if (status != 0) {
    // The handler sees run-time errors only: a memory error, or one inside the handler,
    // is logged here.
    if (status != LUA_ERRRUN) {
      const char* message = lua_tostring(L, -1);
      KeepError(message);
      LogError(L, VuvWarning::kError, message);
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
  NamedCall named(nullptr, nullptr);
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
  CloseState(mLuaState);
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
  NamedCall named(nullptr, name);
  return ProtectedCall(mLuaState, 0);
}

const char* LuaHelper::LastError() { return sLastError; }

void LuaHelper::CloseState(lua_State* L) {
  if (!L) return;
  ForgetErrorsOf(L);
  lua_close(L);
}

bool LuaHelper::Interrupted() { return PlatformEvents::QuitSignalPending(); }

void LuaHelper::SetInstructionBudget(long instructions) {
  sBudget = instructions > 0 ? instructions : 0;
  sBudgetLeft = sBudget > 0 ? sBudget : kCallBudget;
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
  NamedCall named(nullptr, name);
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
  NamedCall named(nullptr, name);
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
  NamedCall named(nullptr, name);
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
  NamedCall named(table, field);
  ProtectedCall(L, 1);
  return true;
}

bool LuaHelper::CallTableProcWThis(lua_State* L, const char* table, const char* field,
                                   const uint16_t* text) {
  if (!FetchMethod(L, table, field)) return false;
  PushUnicode(L, text);
  NamedCall named(table, field);
  ProtectedCall(L, 2);
  return true;
}

bool LuaHelper::CallTableProcWThis(lua_State* L, const char* table, const char* field, float a) {
  if (!FetchMethod(L, table, field)) return false;
  lua_pushnumber(L, a);
  NamedCall named(table, field);
  ProtectedCall(L, 2);
  return true;
}

bool LuaHelper::CallTableProcWThis(lua_State* L, const char* table, const char* field, float a,
                                   float b) {
  if (!FetchMethod(L, table, field)) return false;
  lua_pushnumber(L, a);
  lua_pushnumber(L, b);
  NamedCall named(table, field);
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
