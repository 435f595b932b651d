// Lua_Callbacks: the sound table.

#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/detail/LuaCallbacksSoundTable.h"

std::span<const Lua_Callbacks::Row> Lua_Callbacks::SoundTable() {
  return vek::script::kSoundTable;
}

void Lua_Callbacks::InitSound(lua_State* L) { RegisterTable(L, SoundTable()); }
