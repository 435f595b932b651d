#pragma once
// Raw access to globals and fields for engine code outside any protected call. Raw access
// runs no metamethod, so a script that gives its globals or tables a metatable cannot raise
// an error there (an error outside a protected call would end the program). Private to the
// script folder.

#include <lua.hpp>

namespace vek::script {

// Pushes the global name.
inline void PushGlobal(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);
}

// Pops the value on the top of the stack into the global name.
inline void SetGlobal(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_insert(L, -2);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

// Pushes field name of the table at index (a negative index counts before the push).
inline void PushField(lua_State* L, int index, const char* name) {
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  lua_pushstring(L, name);
  lua_rawget(L, index);
}

}  // namespace vek::script
