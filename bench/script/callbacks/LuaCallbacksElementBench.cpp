// One frame of an interface script that turns, reorders and rescales 500 text elements of one
// group through their handles, against the same loop calling a registered function that does
// nothing 500 times. The program ends with the element frame's time as a ratio to the empty
// calls' on the same run.

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "BenchRatios.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"

namespace {

const bench::Ratio kElementsToEmptyCalls("ElementRows", "EmptyCalls");

constexpr const char* kBuild =
    "ScriptCB_AddIFScreen('ifs_bench') ScriptCB_AddIFContainer('ifs_bench.g') ScriptCB_EndIFObj() "
    "h = {} for i = 1, 500 do ScriptCB_AddIFText('ifs_bench.g.t' .. i) "
    "h[i] = ScriptCB_IFObj_GetCPointer() ScriptCB_EndIFObj() end "
    "ScriptCB_EndIFScreen('ifs_bench')";

constexpr const char* kElementFrame =
    "return function(frame) for i = 1, 500 do local e = h[i] "
    "ScriptCB_IFObj_SetRotation(e, 0, 0, 1) ScriptCB_IFObj_SetZOrder(e, (i + frame) % 256) "
    "ScriptCB_IFText_SetTextScale(e, 1, 1) end end";

constexpr const char* kEmptyFrame =
    "return function(frame) for i = 1, 500 do Nothing(h[i], frame) end end";

int Nothing(lua_State*) { return 0; }

// A state with the library registered, 500 elements built and the frame's function on the stack.
class Frame {
 public:
  explicit Frame(const char* frame) {
    Lua_Callbacks::Services services;
    services.guiViewport = [] { return 0; };
    Lua_Callbacks::SetServices(services);
    L = LuaHelper::NewState();
    Lua_Callbacks::Init(L);
    LuaHelper::Register(L, "Nothing", Nothing);
    LuaHelper::DoString(L, kBuild);
    luaL_loadstring(L, frame);
    lua_call(L, 0, 1);
  }
  ~Frame() {
    lua_close(L);
    Lua_Callbacks::ReleaseInterface();
    Lua_Callbacks::SetServices({});
  }
  void Run(int frame) {
    lua_pushvalue(L, -1);
    lua_pushnumber(L, frame);
    lua_call(L, 1, 0);
  }

 private:
  lua_State* L = nullptr;
};

void BM_ElementRows(benchmark::State& state) {
  Frame frame(kElementFrame);
  int n = 0;
  for (auto _ : state) frame.Run(n++);
}
BENCHMARK(BM_ElementRows);

void BM_EmptyCalls(benchmark::State& state) {
  Frame frame(kEmptyFrame);
  int n = 0;
  for (auto _ : state) frame.Run(n++);
}
BENCHMARK(BM_EmptyCalls);

}  // namespace
