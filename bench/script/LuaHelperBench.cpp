// The script machine's memory: a state building and dropping many small tables, over the
// engine's "Lua" heap with the exact-size pools, over the heap alone, and over the C library.

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdlib>

#include "core/GameMemory.h"
#include "core/VuvMemory.h"
#include "script/LuaHelper.h"

namespace {

constexpr const char* kChurn =
    "local t = {} for i = 1, 2000 do t[i] = {x = i, y = i * 2, name = 'n' .. i} end";

enum class Backing { kPools, kHeapOnly, kCLibrary };

void RunChurn(benchmark::State& state, Backing backing) {
  constexpr size_t kArenaBytes = 16u << 20;
  constexpr GameMemory::Layout kLayout = {1u << 20, 1u << 16, 8u << 20, 1u << 19,
                                          (1u << 19) - 256};
  char* arena = static_cast<char*>(std::aligned_alloc(64, kArenaBytes));
  if (backing != Backing::kCLibrary) {
    GameMemory::InitApplicationMemory(arena, arena + kArenaBytes, kLayout);
    LuaHelper::UseEngineMemory();
    GameMemory::BuildHeaps(true);
    if (backing == Backing::kHeapOnly) LuaHelper::DestroyPools();
  }
  lua_State* L = LuaHelper::NewState();
  for (auto _ : state) {
    LuaHelper::DoString(L, kChurn);
    LuaHelper::CollectGarbage(L);
  }
  lua_close(L);
  LuaHelper::DestroyPools();
  GameMemory::SetLuaPoolBuilder(nullptr);
  LuaHelper::SetMemoryBacking(nullptr);
  if (backing != Backing::kCLibrary) VuvForgetHeapTable();
  std::free(arena);
}

void BM_LuaChurnPools(benchmark::State& state) { RunChurn(state, Backing::kPools); }
void BM_LuaChurnHeapOnly(benchmark::State& state) { RunChurn(state, Backing::kHeapOnly); }
void BM_LuaChurnCLibrary(benchmark::State& state) { RunChurn(state, Backing::kCLibrary); }

BENCHMARK(BM_LuaChurnPools);
BENCHMARK(BM_LuaChurnHeapOnly);
BENCHMARK(BM_LuaChurnCLibrary);

}  // namespace
