// Lua_Callbacks: the network table.

#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/detail/LuaCallbacksNetTable.h"

std::span<const Lua_Callbacks::Row> Lua_Callbacks::NetTable() {
  return vek::script::kNetTable;
}

void Lua_Callbacks::InitNet(lua_State* L) { RegisterTable(L, NetTable()); }
