#pragma once
// Argument readers the interface rows share. Private to the function library.

#include <lua.hpp>

namespace vek::script {

// Reads count numbers from argument first on; false when one is missing or no number (the
// row then does nothing).
inline bool ReadNumbers(lua_State* L, int first, int count, double* out) {
  for (int i = 0; i < count; ++i) {
    if (!lua_isnumber(L, first + i)) return false;
    out[i] = luaL_checknumber(L, first + i);
  }
  return true;
}

}  // namespace vek::script
