#pragma once
// LuaMemoryBacking: where the script machine's memory comes from. LuaHelper routes every Lua
// block either to one of its exact-size pools or to the "Lua" heap; script bodies live in the
// "Lua" heap or, when that runs low, in the "Temp" heap. This table is the one seam between
// that routing and the memory layer that supplies pools and heaps, so the routing can be
// tested over any backing and the engine's heaps can be wired in without touching it.
//
// Every block handed out must be aligned for any Lua value (8 bytes on this machine).
// Entries are plain functions; all of them must be set. Main thread only.

#include <cstddef>
#include <cstdint>

struct LuaMemoryBacking {
  // The "Lua" heap: bytes, or null when it cannot give them; free ignores null.
  void* (*heapAllocate)(size_t bytes);
  void (*heapFree)(void* block);
  // Bytes the "Lua" heap still has free (decides where script bodies go).
  size_t (*heapFreeBytes)();
  // The "Temp" heap, for script bodies while the "Lua" heap is low.
  void* (*tempAllocate)(size_t bytes);
  void (*tempFree)(void* block);

  // A pool of count blocks of blockBytes bytes each (a multiple of 8), made in the "Lua"
  // heap; null when it cannot be made. The handle is opaque to the routing.
  void* (*poolCreate)(uint32_t count, uint32_t blockBytes);
  void (*poolDestroy)(void* pool);
  // A block of the pool; the routing asks only while poolInUse is below the pool's count.
  void* (*poolAllocate)(void* pool);
  void (*poolFree)(void* pool, void* block);
  uint32_t (*poolInUse)(const void* pool);
  // True when block lies inside the pool's block array.
  bool (*poolOwns)(const void* pool, const void* block);
};

// The backing used until another is installed: the C library's allocator for both heaps
// (with no limit: heapFreeBytes reports plenty) and pools over one allocated array each.
const LuaMemoryBacking& LuaDefaultMemoryBacking();

// The engine's own memory: the "Lua" heap and the "Temp" heap of GameMemory, and MemoryPools
// whose arrays lie in the "Lua" heap (none in pass-through builds: every block then goes to
// the heap). Installed by LuaHelper::UseEngineMemory.
const LuaMemoryBacking& LuaEngineMemoryBacking();
