#include "script/LuaEvent.h"

#include <lua.hpp>

#include "core/VekError.h"
#include "script/LuaEventManager.h"
#include "script/LuaHelper.h"
#include "script/detail/LuaRaw.h"

bool LuaEvent::Update(float dt) {
  if (mPaused) return true;
  mTimeLeft -= dt;
  if (!(mTimeLeft < 0.0f)) return true;
  lua_State* L = LuaEventManager::_pLuaState;
  // Without a state the event stays armed, with its time below zero, and fires on the first
  // update after a state exists.
  if (!L) return true;

  vek::script::PushGlobal(L, mFlagName);
  const bool raise = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER;
  lua_pop(L, 1);
  if (raise) {
    lua_pushstring(L, "true");
    vek::script::SetGlobal(L, mFlagName);
  }

  DeactivateThread();
  LuaEventManager::Append(this, LuaEventManager::kInactive);

  // A missing function, or an error inside it, is logged by the call and the game goes on.
  if (!LuaHelper::CallGlobalProc(L, mFunctionName)) {
    VEK_ERROR("script event: '%s' is not a function", mFunctionName);
  }
  return true;
}
