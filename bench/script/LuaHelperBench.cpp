// The script machine's memory: a state building and dropping many small tables, and the shell
// and mission workloads of the script tests (LuaWorkload.h), each over the engine's "Lua" heap
// with the exact-size pools, over the heap alone, and over the C library. The program ends with
// the engine's times as ratios to the C library's on the same work.

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdlib>

#include "core/GameMemory.h"
#include "core/VuvMemory.h"
#include "script/LuaHelper.h"
#include "BenchRatios.h"
#include "LuaWorkload.h"

namespace {

const bench::Ratio kPoolsToCLibrary("Pools", "CLibrary");
const bench::Ratio kHeapOnlyToCLibrary("HeapOnly", "CLibrary");

constexpr const char* kChurn =
    "local t = {} for i = 1, 2000 do t[i] = {x = i, y = i * 2, name = 'n' .. i} end";

enum class Backing { kPools, kHeapOnly, kCLibrary };

// The engine's memory laid out in a 16 MiB arena (an 8 MiB "Lua" heap, as in the game) with the
// shell's or a mission's pools, for as long as it lives.
class Memory {
 public:
  Memory(Backing backing, bool shell) : mBacking(backing) {
    constexpr size_t kArenaBytes = 16u << 20;
    constexpr GameMemory::Layout kLayout = {1u << 20, 1u << 16, 8u << 20, 1u << 19,
                                            (1u << 19) - 256};
    mArena = static_cast<char*>(std::aligned_alloc(64, kArenaBytes));
    if (backing != Backing::kCLibrary) {
      GameMemory::InitApplicationMemory(mArena, mArena + kArenaBytes, kLayout);
      LuaHelper::UseEngineMemory();
      GameMemory::BuildHeaps(shell);
      if (backing == Backing::kHeapOnly) LuaHelper::DestroyPools();
    }
  }
  ~Memory() {
    LuaHelper::DestroyPools();
    GameMemory::SetLuaPoolBuilder(nullptr);
    LuaHelper::SetMemoryBacking(nullptr);
    if (mBacking != Backing::kCLibrary) VuvForgetHeapTable();
    std::free(mArena);
  }
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

 private:
  Backing mBacking;
  char* mArena;
};

void RunChurn(benchmark::State& state, Backing backing) {
  Memory memory(backing, true);
  lua_State* L = LuaHelper::NewState();
  for (auto _ : state) {
    LuaHelper::DoString(L, kChurn);
    LuaHelper::CollectGarbage(L);
  }
  lua_close(L);
}

// One run of a workload per iteration: a new state, the script, its frames, closed again.
void RunShell(benchmark::State& state, Backing backing) {
  Memory memory(backing, true);
  for (auto _ : state) {
    if (!script_test::RunShellWorkload()) state.SkipWithError("shell workload failed");
  }
}
void RunMission(benchmark::State& state, Backing backing) {
  Memory memory(backing, false);
  for (auto _ : state) {
    if (!script_test::RunMissionWorkload()) state.SkipWithError("mission workload failed");
  }
}

void BM_LuaChurnPools(benchmark::State& state) { RunChurn(state, Backing::kPools); }
void BM_LuaChurnHeapOnly(benchmark::State& state) { RunChurn(state, Backing::kHeapOnly); }
void BM_LuaChurnCLibrary(benchmark::State& state) { RunChurn(state, Backing::kCLibrary); }
void BM_LuaShellPools(benchmark::State& state) { RunShell(state, Backing::kPools); }
void BM_LuaShellHeapOnly(benchmark::State& state) { RunShell(state, Backing::kHeapOnly); }
void BM_LuaShellCLibrary(benchmark::State& state) { RunShell(state, Backing::kCLibrary); }
void BM_LuaMissionPools(benchmark::State& state) { RunMission(state, Backing::kPools); }
void BM_LuaMissionHeapOnly(benchmark::State& state) { RunMission(state, Backing::kHeapOnly); }
void BM_LuaMissionCLibrary(benchmark::State& state) { RunMission(state, Backing::kCLibrary); }

BENCHMARK(BM_LuaChurnPools);
BENCHMARK(BM_LuaChurnHeapOnly);
BENCHMARK(BM_LuaChurnCLibrary);
BENCHMARK(BM_LuaShellPools);
BENCHMARK(BM_LuaShellHeapOnly);
BENCHMARK(BM_LuaShellCLibrary);
BENCHMARK(BM_LuaMissionPools);
BENCHMARK(BM_LuaMissionHeapOnly);
BENCHMARK(BM_LuaMissionCLibrary);

}  // namespace
