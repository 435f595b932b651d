// The memory backing used until the engine installs its own: the C library's allocator for
// both heaps and one allocated array per pool with a free list through its blocks.

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

#include "script/LuaMemoryBacking.h"

namespace {

// A free block's first bytes hold the pointer to the next free block, so the list needs no memory
// of its own; taking or returning a block touches only the list head.
struct SimplePool {
  unsigned char* array = nullptr;
  uint32_t count = 0;
  uint32_t blockBytes = 0;
  uint32_t inUse = 0;
  void* freeList = nullptr;
};

void* HeapAllocate(size_t bytes) { return std::malloc(bytes); }
void HeapFree(void* block) { std::free(block); }
// The C allocator has no figure to give, so the largest size_t stands for no limit.
size_t HeapFreeBytes() { return std::numeric_limits<size_t>::max(); }

void* PoolCreate(uint32_t count, uint32_t blockBytes) {
  // Each free block must have room for the list's link: with 8-byte pointers, 4-byte blocks are
  // refused.
  if (count == 0 || blockBytes < sizeof(void*)) return nullptr;
  auto* pool = new (std::nothrow) SimplePool;
  if (!pool) return nullptr;
  pool->array = static_cast<unsigned char*>(std::malloc(size_t(count) * blockBytes));
  if (!pool->array) {
    delete pool;
    return nullptr;
  }
  pool->count = count;
  pool->blockBytes = blockBytes;
  // Thread the free list through the blocks, first block first.
  for (uint32_t i = count; i-- > 0;) {
    // Running from the last index down leaves block 0 at the head: three blocks link as 0, 1, 2,
    // null.
    void* block = pool->array + size_t(i) * blockBytes;
    *static_cast<void**>(block) = pool->freeList;
    pool->freeList = block;
  }
  return pool;
}

void PoolDestroy(void* handle) {
  auto* pool = static_cast<SimplePool*>(handle);
  if (!pool) return;
  // The array goes as a whole, so blocks still in use die with it.
  std::free(pool->array);
  delete pool;
}

void* PoolAllocate(void* handle) {
  auto* pool = static_cast<SimplePool*>(handle);
  if (!pool->freeList) return nullptr;
  void* block = pool->freeList;
  pool->freeList = *static_cast<void**>(block);
  ++pool->inUse;
  return block;
}

// The block must come from this pool and be in use; it becomes the next one handed out.
void PoolFree(void* handle, void* block) {
  auto* pool = static_cast<SimplePool*>(handle);
  *static_cast<void**>(block) = pool->freeList;
  pool->freeList = block;
  --pool->inUse;
}

uint32_t PoolInUse(const void* handle) { return static_cast<const SimplePool*>(handle)->inUse; }

bool PoolOwns(const void* handle, const void* block) {
  const auto* pool = static_cast<const SimplePool*>(handle);
  const auto p = reinterpret_cast<std::uintptr_t>(block);
  const auto first = reinterpret_cast<std::uintptr_t>(pool->array);
  // Testing p >= first beforehand keeps the unsigned subtraction from wrapping. The address just
  // past the array is outside, while free blocks count as owned.
  return p >= first && p - first < uint64_t(pool->count) * pool->blockBytes;
}

constexpr LuaMemoryBacking kDefaultBacking = {
    HeapAllocate, HeapFree, HeapFreeBytes, HeapAllocate, HeapFree,
    PoolCreate,   PoolDestroy, PoolAllocate, PoolFree,     PoolInUse, PoolOwns,
};

}  // namespace

const LuaMemoryBacking& LuaDefaultMemoryBacking() { return kDefaultBacking; }
