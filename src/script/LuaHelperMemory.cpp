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

// Rows {blocks, words}. The counts were measured on the shell's and the missions' scripts;
// each size occurs once per table, so the order of the rows changes no result.
const LuaHelper::PoolInfo LuaHelper::kShellPoolInfo[kPoolCount] = {
    {3120, 7}, {1402, 5}, {987, 161}, {887, 81}, {840, 18}, {736, 8}, {649, 9}, {558, 21},
    {499, 10}, {470, 13}, {459, 4}, {396, 11}, {393, 12}, {280, 14}, {242, 2}, {214, 41},
    {169, 15}, {137, 16}, {127, 6}, {75, 17}, {62, 3}, {55, 19}, {52, 22}, {37, 20}, {36, 23},
    {36, 31}, {35, 25}, {32, 27}, {30, 26}, {27, 24}, {27, 34}, {27, 28},
};
const LuaHelper::PoolInfo LuaHelper::kGamePoolInfo[kPoolCount] = {
    {1569, 7}, {897, 5}, {465, 81}, {440, 21}, {414, 8}, {364, 18}, {334, 9}, {271, 13},
    {251, 161}, {250, 10}, {234, 12}, {225, 11}, {189, 14}, {163, 4}, {127, 41}, {80, 15},
    {79, 2}, {53, 6}, {42, 17}, {38, 16}, {35, 3}, {29, 19}, {26, 22}, {19, 20}, {14, 23},
    {13, 24}, {13, 31}, {13, 34}, {10, 26}, {10, 27}, {10, 25}, {8, 43},
};

namespace {

const LuaMemoryBacking* sBacking = nullptr;
char sOutOfMemoryText[128] = "";
unsigned int (*sAddOnLevelMemory)(unsigned int) = nullptr;

// Pools torn down while a Lua state still held blocks of them: kept until their last block
// comes back, so that a state closed after the tear-down frees into the right place.
constexpr int kMaxRetiredPools = 2 * LuaHelper::kPoolCount;
void* sRetiredPools[kMaxRetiredPools] = {};

bool FreeToRetiredPool(const LuaMemoryBacking& backing, void* block) {
  for (void*& pool : sRetiredPools) {
    if (!pool || !backing.poolOwns(pool, block)) continue;
    backing.poolFree(pool, block);
    if (backing.poolInUse(pool) == 0) {
      backing.poolDestroy(pool);
      pool = nullptr;
    }
    return true;
  }
  return false;
}

void RetirePool(const LuaMemoryBacking& backing, void* pool) {
  for (void*& slot : sRetiredPools) {
    if (!slot) {
      slot = pool;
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
const LuaMemoryBacking& LuaHelper::GetMemoryBacking() { return Backing(); }
const char* LuaHelper::GetOutOfMemoryText() { return sOutOfMemoryText; }

int LuaHelper::LocatePool(size_t bytes, const void* block) {
  const LuaMemoryBacking& backing = Backing();
  if (block) {
    // The row of the size first; a block kept in place when a shrink found no smaller block
    // is found by its address in the other pools.
    const size_t words = (bytes + 3) / 4;
    for (int row = 0; row < kPoolCount; ++row) {
      if (gPools[row] && gPoolInfo[row].words == words && backing.poolOwns(gPools[row], block))
        return row;
    }
    for (int row = 0; row < kPoolCount; ++row) {
      if (gPools[row] && backing.poolOwns(gPools[row], block)) return row;
    }
    return -1;
  }
  const size_t words = (bytes + 3) / 4;
  for (int row = 0; row < kPoolCount; ++row) {
    if (gPoolInfo[row].words != words) continue;
    // Exact match only: a block is never served by a larger pool. A full pool sends the
    // allocation to the heap.
    if (gPools[row] && backing.poolInUse(gPools[row]) < gPoolInfo[row].count) return row;
    return -1;
  }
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
  if (!block && ptr && nsize <= osize) return ptr;
  return block;
}

void LuaHelper::CreatePools(bool shell) {
  DestroyPools();
  const LuaMemoryBacking& backing = Backing();
  const PoolInfo* table = shell ? kShellPoolInfo : kGamePoolInfo;
  for (int row = 0; row < kPoolCount; ++row) {
    gPoolInfo[row] = table[row];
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
