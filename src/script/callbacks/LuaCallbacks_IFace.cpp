// Lua_Callbacks: the interface table.

#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/detail/LuaCallbacksIFaceTable.h"

std::span<const Lua_Callbacks::Row> Lua_Callbacks::InterfaceTable() {
  return vek::script::kInterfaceTable;
}

void Lua_Callbacks::InitIFace(lua_State* L) { RegisterTable(L, InterfaceTable()); }
