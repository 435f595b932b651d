/*
 * Owns one Lua state, runs held scripts in it and turns the camera path tables left by the
 * "globals" script into CamPathInfo records. Both LoadScript forms go through RunHeld, which calls
 * the loading hook and then LuaScriptFactory; the static form goes on to ReadGlobals when the name
 * is "globals". ReadGlobals reads one path at a time through ReadCamPath and passes it to the
 * camera hook. The hooks are shared by all instances, and the table readers pass their values on
 * the Lua stack.
 */
#include "script/LuaScript.h"

#include <lua.hpp>

#include <strings.h>

#include "core/VekError.h"
#include "script/LuaEventManager.h"
#include "script/LuaHelper.h"
#include "script/LuaScriptFactory.h"
#include "script/detail/LuaRaw.h"

// Must stay in CamPath order: ReadGlobals casts the index into this array straight to CamPath.
const char* const LuaScript::kCamPathNames[kCamPathCount] = {
    "RollLeft",     "RollRight",    "Crouch",        "CrouchToProne",
    "StandToProne", "ProneToStand", "CrouchToStand", "Land",
};

namespace {

LuaScript::Hooks sHooks;

// Runs a held script into L with the steps both LoadScript forms share.
int RunHeld(const char* name, lua_State* L) {
  if (sHooks.loadingFrame) sHooks.loadingFrame();
  const int status = LuaScriptFactory::Run(name, L);
  return status == LuaScriptFactory::kNotFound ? LuaScript::kNotFound : status;
}

// Reads element index of the table on the top of the stack as a number; anything else names
// the element in a warning and raises the script error "bad argument sent to Lua API
// function", which ends the script that read the paths.
float ReadNumberAt(lua_State* L, int index, const char* path, const char* member) {
  lua_rawgeti(L, -1, index);
  if (!lua_isnumber(L, -1)) {
    VEK_WARN("camera path '%s': %s element %d is not a number", path, member, index);
  }
  // ReadLuaNumber raises the error here, so the pop below is skipped and Lua unwinds the stack. A
  // numeric string such as "1.5" passes as 1.5.
  const float value = float(LuaScript::ReadLuaNumber(L, -1));
  lua_pop(L, 1);
  return value;
}

// Leaves the stack as it found it and writes only the keys it can read; the others keep the zeros
// ReadCamPath put there. Lua key k lands in out[k - 1], so keys must not exceed the length of out.
void ReadVectors(lua_State* L, const char* path, const char* member, int keys,
                 VekVector3* out) {
  vek::script::PushField(L, -1, member);
  if (!lua_istable(L, -1)) {
    if (keys > 0) VEK_WARN("camera path '%s': %s is not a table; read as 0", path, member);
    lua_pop(L, 1);
    return;
  }
  for (int k = 1; k <= keys; ++k) {
    lua_rawgeti(L, -1, k);
    if (lua_istable(L, -1)) {
      out[k - 1].x = ReadNumberAt(L, 1, path, member);
      out[k - 1].y = ReadNumberAt(L, 2, path, member);
      out[k - 1].z = ReadNumberAt(L, 3, path, member);
    } else {
      VEK_WARN("camera path '%s': %s key %d is not a table; read as 0", path, member, k);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

}  // namespace

void LuaScript::SetHooks(const Hooks& hooks) { sHooks = hooks; }
const LuaScript::Hooks& LuaScript::GetHooks() { return sHooks; }

LuaScript::LuaScript() {
  mLuaState = LuaHelper::NewState();
  // The newest instance takes over script events, even while an older one is still alive.
  LuaEventManager::_pLuaState = mLuaState;
}

LuaScript::~LuaScript() {
  if (!mLuaState) return;
  // A later instance may have replaced these shared pointers, so each is cleared only if it still
  // names this state, and before the state closes.
  if (LuaEventManager::_pLuaState == mLuaState) LuaEventManager::_pLuaState = nullptr;
  if (LuaHelper::GetLuaState() == mLuaState) LuaHelper::SetLuaState(nullptr);
  LuaHelper::CloseState(mLuaState);
  mLuaState = nullptr;
}

int LuaScript::LoadScript(const char* name) {
  if (!mLuaState) return kNotFound;
  const int status = RunHeld(name, mLuaState);
  // Collects after a failed run too, and in the shell as well, unlike the static form.
  if (status != kNotFound) LuaHelper::CollectGarbage(mLuaState);
  return status;
}

int LuaScript::LoadScript(const char* name, lua_State* L) {
  if (!L || !name) return kNotFound;
  const int status = RunHeld(name, L);
  if (status == kNotFound) return status;
  // The shell's scripts are small and run while its screens build: no collection there.
  if (!(sHooks.inShell && sHooks.inShell())) LuaHelper::CollectGarbage(L);
  // Also reached when the script ended in an error, so some paths may be missing.
  if (strcasecmp(name, "globals") == 0) ReadGlobals(L);
  return status;
}

void LuaScript::RemoveScript(const char* name) { LuaScriptFactory::Remove(name); }

void LuaScript::ReadGlobals(lua_State* L) {
  for (int path = 0; path < kCamPathCount; ++path) {
    CamPathInfo info{};
    ReadCamPath(L, kCamPathNames[path], &info);
    // Called even when ReadCamPath returned false; the hook then receives a path of 0 keys.
    if (sHooks.setCamPath) sHooks.setCamPath(CamPath(path), info);
  }
}

bool LuaScript::ReadCamPath(lua_State* L, const char* name, CamPathInfo* info) {
  *info = CamPathInfo{};
  vek::script::PushGlobal(L, name);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    VEK_WARN("camera path '%s' is not a table", name);
    return false;
  }
  int size = 0;
  LuaHelper::TableReadVal(L, "Size", size, false);
  if (size < 0) {
    VEK_WARN("camera path '%s': Size %d read as 0", name, size);
    size = 0;
  } else if (size > CamPathInfo::kMaxKeys) {
    VEK_WARN("camera path '%s': Size %d is more than %d keys; the first %d are read", name, size,
             CamPathInfo::kMaxKeys, CamPathInfo::kMaxKeys);
    // This limit bounds every array write below: a Size of 9 becomes 6, so the last index written
    // is 5.
    size = CamPathInfo::kMaxKeys;
  }
  info->Size = size;
  ReadVectors(L, name, "Vec", size, info->Vec);
  ReadVectors(L, name, "Slope", size, info->Slope);
  ReadVectors(L, name, "Ore", size, info->Ore);
  ReadVectors(L, name, "RSlope", size, info->RSlope);
  vek::script::PushField(L, -1, "Time");
  if (lua_istable(L, -1)) {
    for (int k = 1; k <= size; ++k) info->Time[k - 1] = ReadNumberAt(L, k, name, "Time");
  } else if (size > 0) {
    VEK_WARN("camera path '%s': Time is not a table; read as 0", name);
  }
  // Drops both the Time value and the path table pushed at the start.
  lua_pop(L, 2);

  // The path is read once: its data goes to the collector.
  lua_newtable(L);
  vek::script::SetGlobal(L, name);
  return true;
}

const char* LuaScript::ReadLuaString(lua_State* L, int index) {
  if (!lua_isstring(L, index)) luaL_error(L, "bad argument sent to Lua API function");
  // lua_tostring turns a number into a string in place on the stack. The pointer stays valid only
  // while Lua still holds that string.
  return lua_tostring(L, index);
}

double LuaScript::ReadLuaNumber(lua_State* L, int index) {
  if (!lua_isnumber(L, index)) luaL_error(L, "bad argument sent to Lua API function");
  return lua_tonumber(L, index);
}

void LuaScript::LuaScript_CallWARNINGF(const char* /*text*/) {}
