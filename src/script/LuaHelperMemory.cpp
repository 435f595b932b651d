// LuaHelper's memory: the script machine's allocator over the exact-size pools and the "Lua"
// heap, the pool tables and the level memory figures.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/VekError.h"
#include "script/LuaHelper.h"

int32_t gLuaUsedMemory = 0;

LuaHelper::PoolInfo LuaHelper::gPoolInfo[kPoolCount] = {};
void* LuaHelper::gPools[kPoolCount] = {};
int32_t LuaHelper::gLuaNumBlocks = 0;

// Rows {blocks, words}, set on 2026-12-12 from a census of what Lua 5.1 on this 64-bit machine
// asks for: every request of a shell-like and a mission-like workload (the script tests'
// shell_workload.lua and mission_workload.lua, run as compiled chunks over the engine's
// allocator with pools off) counted by size, with the most blocks of each size live at once.
// Most requests are a few sizes: 40 bytes (single hash nodes, closures without upvalues,
// upvalues), 64 (tables, four-slot arrays), 28-48 (short strings: 24 bytes of header plus the
// text), 160 and 320 (four- and eight-node hash parts) and 36.
// The rows are the 32 sizes of at most 1 KiB asked for most by both workloads together, in
// order of requests (a size finds its row in one look-up, so the order costs nothing); a
// size's count is its peak in that table's workload times 3, rounded up to 8 blocks (8 at
// least): real scripts are larger than the workloads and garbage waits for the collector.
// Both tables have the same sizes. The shell table reserves 1,331,264 bytes, the mission
// table 478,464 (8-byte blocks), well within the 8 MiB "Lua" heap, which also takes the larger
// blocks, full pools' overflow and script bodies. Served from pools: 99.4% of the shell
// workload's requests, 98.7% of the mission's (none of them because a pool ran full).
// Re-measure with the census test (KORVALEN_LUA_CENSUS=1) when the script machine or the
// scripts change.
const LuaHelper::PoolInfo LuaHelper::kShellPoolInfo[kPoolCount] = {
    {6984, 10}, {2848, 16}, {1384, 9}, {976, 8}, {1408, 80}, {960, 40}, {344, 7}, {480, 12},
    {96, 4},    {152, 20},  {120, 32}, {200, 11}, {136, 13}, {88, 30}, {64, 160}, {56, 14},
    {16, 64},   {48, 15},   {8, 128},  {40, 2},  {40, 5},    {16, 24}, {16, 256}, {16, 36},
    {16, 18},   {16, 19},   {8, 31},   {8, 47},  {8, 51},    {8, 68},  {16, 22},  {8, 28},
};
const LuaHelper::PoolInfo LuaHelper::kGamePoolInfo[kPoolCount] = {
    {1712, 10}, {1048, 16}, {560, 9}, {656, 8}, {464, 80}, {360, 40}, {352, 7}, {40, 12},
    {40, 4},    {96, 20},   {72, 32}, {64, 11}, {8, 13},   {48, 30},  {24, 160}, {48, 14},
    {16, 64},   {16, 15},   {16, 128}, {16, 2}, {8, 5},    {16, 24},  {8, 256},  {8, 36},
    {8, 18},    {8, 19},    {8, 31},  {8, 47},  {16, 51},  {8, 68},   {8, 22},   {8, 28},
};

namespace {

const LuaMemoryBacking* sBacking = nullptr;
char sOutOfMemoryText[128] = "";
unsigned int (*sAddOnLevelMemory)(unsigned int) = nullptr;

// Pools torn down while a Lua state still held blocks of them: kept until their last block
// comes back, so that a state closed after the tear-down frees into the right place.
constexpr int kMaxRetiredPools = 2 * LuaHelper::kPoolCount;
void* sRetiredPools[kMaxRetiredPools] = {};
int sRetiredCount = 0;

// The pool row of each request size in words plus one, so that finding a block's pool costs
// one look-up instead of a scan of the rows: 0 for a size no row serves. Rows are at most
// kMaxPoolWords.
constexpr uint32_t kMaxPoolWords = 256;
uint8_t sRowOfWords[kMaxPoolWords + 1] = {};

// Blocks the machine kept in place when a shrink found no smaller block (at most: a block kept
// twice counts twice). Only such a block can lie in a pool other than its size's, so while
// there are none a release needs no search of the other pools.
uint32_t sKeptBlocks = 0;

int RowOfSize(size_t bytes) {
  const size_t words = (bytes + 3) / 4;
  return words <= kMaxPoolWords ? int(sRowOfWords[words]) - 1 : -1;
}

bool FreeToRetiredPool(const LuaMemoryBacking& backing, void* block) {
  if (sRetiredCount == 0) return false;
  for (void*& pool : sRetiredPools) {
    if (!pool || !backing.poolOwns(pool, block)) continue;
    backing.poolFree(pool, block);
    if (backing.poolInUse(pool) == 0) {
      backing.poolDestroy(pool);
      pool = nullptr;
      --sRetiredCount;
    }
    return true;
  }
  return false;
}

void RetirePool(const LuaMemoryBacking& backing, void* pool) {
  for (void*& slot : sRetiredPools) {
    if (!slot) {
      slot = pool;
      ++sRetiredCount;
      return;
    }
  }
  // No room to remember it: the pool and its blocks are leaked, never freed under a state.
  (void)backing;
}

constexpr unsigned int kShellLevelMemory = 614400;
constexpr unsigned int kDefaultLevelMemory = 2097152;

// The shipped missions' memory figures {mission name hash, bytes}. This build ships no
// missions of its own, so every mission takes the default figure unless an add-on names one.
struct LevelMemory {
  uint32_t missionHash;
  uint32_t bytes;
};
constexpr LevelMemory sLevelMemoryData[] = {{0, kDefaultLevelMemory}};

// Lua keeps doubles and pointers in its blocks: every pool block is 8-aligned, so a row's
// blocks take its size rounded up to 8.
constexpr uint32_t PoolBlockBytes(uint32_t words) { return (words * 4 + 7) & ~7u; }

const LuaMemoryBacking& Backing() {
  return sBacking ? *sBacking : LuaDefaultMemoryBacking();
}

}  // namespace

void LuaHelper::SetMemoryBacking(const LuaMemoryBacking* backing) { sBacking = backing; }
bool LuaHelper::HasAddOnLevelMemoryQuery() { return sAddOnLevelMemory != nullptr; }
const LuaMemoryBacking& LuaHelper::GetMemoryBacking() { return Backing(); }
const char* LuaHelper::GetOutOfMemoryText() { return sOutOfMemoryText; }

int LuaHelper::LocatePool(size_t bytes, const void* block) {
  const LuaMemoryBacking& backing = Backing();
  const int row = RowOfSize(bytes);
  if (block) {
    // The row of the size first; a block kept in place when a shrink found no smaller block
    // is found by its address in the other pools.
    if (row >= 0 && gPools[row] && backing.poolOwns(gPools[row], block)) return row;
    if (sKeptBlocks == 0) return -1;
    for (int other = 0; other < kPoolCount; ++other) {
      if (other != row && gPools[other] && backing.poolOwns(gPools[other], block)) return other;
    }
    return -1;
  }
  // Exact match only: a block is never served by a larger pool. A full pool sends the
  // allocation to the heap.
  if (row >= 0 && gPools[row] && backing.poolInUse(gPools[row]) < gPoolInfo[row].count) return row;
  return -1;
}

void* LuaHelper::Lua_Vuv_realloc(void* old, size_t oldSize, size_t size) {
  const LuaMemoryBacking& backing = Backing();
  void* block = nullptr;
  const int row = LocatePool(size, nullptr);
  if (row >= 0) {
    block = backing.poolAllocate(gPools[row]);
  }
  if (!block) {
    block = backing.heapAllocate(size);
    if (block) {
      gLuaUsedMemory += int32_t(size);
      gLuaNumBlocks += 1;
    }
  }
  if (!block) {
    std::snprintf(sOutOfMemoryText, sizeof sOutOfMemoryText,
                  "Lua out of memory (%d used in %d blocks, trying to alloc %d)\n",
                  gLuaUsedMemory, gLuaNumBlocks, int(size));
    return nullptr;
  }
  if (old) {
    std::memcpy(block, old, std::min(size, oldSize));
    Lua_Vuv_Free(old, oldSize);
  }
  return block;
}

void LuaHelper::Lua_Vuv_Free(void* p, size_t size) {
  if (!p) return;
  const LuaMemoryBacking& backing = Backing();
  const int row = LocatePool(size, p);
  if (row >= 0) {
    if (row != RowOfSize(size) && sKeptBlocks > 0) --sKeptBlocks;
    backing.poolFree(gPools[row], p);
    return;
  }
  if (FreeToRetiredPool(backing, p)) return;
  gLuaUsedMemory -= int32_t(size);
  gLuaNumBlocks -= 1;
  backing.heapFree(p);
}

void* LuaHelper::Lua_Vuv_Alloc(void* /*ud*/, void* ptr, size_t osize, size_t nsize) {
  if (nsize == 0) {
    Lua_Vuv_Free(ptr, osize);
    return nullptr;
  }
  void* block = Lua_Vuv_realloc(ptr, ptr ? osize : 0, nsize);
  // The machine takes a shrink as unable to fail: keep the old block, which is large enough.
  if (!block && ptr && nsize <= osize) {
    ++sKeptBlocks;
    return ptr;
  }
  return block;
}

void LuaHelper::CreatePools(bool shell) {
  DestroyPools();
  const LuaMemoryBacking& backing = Backing();
  const PoolInfo* table = shell ? kShellPoolInfo : kGamePoolInfo;
  for (int row = 0; row < kPoolCount; ++row) {
    gPoolInfo[row] = table[row];
    // Each size has one row; the first row of a size serves it, as a scan of the rows would.
    if (table[row].words <= kMaxPoolWords && sRowOfWords[table[row].words] == 0) {
      sRowOfWords[table[row].words] = uint8_t(row + 1);
    }
    gPools[row] = backing.poolCreate(table[row].count, PoolBlockBytes(table[row].words));
    if (!gPools[row]) {
      VEK_WARN("Lua pool of %u blocks of %u bytes could not be made", table[row].count,
               table[row].words * 4);
    }
  }
}

void LuaHelper::DestroyPools() {
  const LuaMemoryBacking& backing = Backing();
  for (int row = 0; row < kPoolCount; ++row) {
    if (!gPools[row]) continue;
    // A pool still lending blocks belongs to a Lua state that outlived its game state: keep
    // the pool until the state gives them back rather than free memory still in use.
    if (backing.poolInUse(gPools[row]) != 0) {
      VEK_ERROR("Lua pool of %u bytes still has %u blocks in use; a Lua state was not closed",
                gPoolInfo[row].words * 4, backing.poolInUse(gPools[row]));
      RetirePool(backing, gPools[row]);
    } else {
      backing.poolDestroy(gPools[row]);
    }
    gPools[row] = nullptr;
  }
  std::memset(gPoolInfo, 0, sizeof gPoolInfo);
  std::memset(sRowOfWords, 0, sizeof sRowOfWords);
  sKeptBlocks = 0;  // no pool is left to hold one (retired pools are searched by address)
  gLuaUsedMemory = 0;
  gLuaNumBlocks = 0;
}

void LuaHelper::SetAddOnLevelMemoryQuery(unsigned int (*query)(unsigned int)) {
  sAddOnLevelMemory = query;
}

unsigned int LuaHelper::GetLevelMemory(unsigned int missionHash, bool mission) {
  if (!mission) return kShellLevelMemory;
  if (sAddOnLevelMemory) {
    const unsigned int bytes = sAddOnLevelMemory(missionHash);
    if (bytes != 0) return bytes;
  }
  for (const LevelMemory& row : sLevelMemoryData) {
    if (row.missionHash != 0 && row.missionHash == missionHash) return row.bytes;
  }
  return kDefaultLevelMemory;
}
