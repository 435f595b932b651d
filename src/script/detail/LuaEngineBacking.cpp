// The engine's memory under the script machine: the "Lua" and "Temp" heaps of GameMemory and
// memory pools named "Lua" whose arrays lie in the "Lua" heap.

#include <cstdint>
#include <new>

#include "core/GameMemory.h"
#include "core/MemoryPool.h"
#include "core/VuvMemory.h"
#include "script/LuaHelper.h"
#include "script/LuaMemoryBacking.h"

namespace {

// Runs with the "Lua" heap current, so that pool arrays come from it and go back to it.
class LuaHeapCurrent {
 public:
  LuaHeapCurrent() : mPrevious(VuvSetCurrentHeap(GameMemory::LuaHeap())) {}
  ~LuaHeapCurrent() { VuvSetCurrentHeap(mPrevious); }

 private:
  uint32_t mPrevious;
};

void* HeapAllocate(size_t bytes) { return VuvAllocFromHeap(GameMemory::LuaHeap(), bytes); }
void HeapFree(void* block) { VuvFreeToHeap(GameMemory::LuaHeap(), block); }
size_t HeapFreeBytes() { return VuvGetHeapFree(GameMemory::LuaHeap()); }
// Bodies parked in "Temp" that outlive it die with it: freeing them then finds no live block
// and does nothing.
void* TempAllocate(size_t bytes) { return VuvAllocFromHeap(VuvGetTempHeap(), bytes); }
void TempFree(void* block) { VuvFreeToHeap(VuvGetTempHeap(), block); }

void* PoolCreate(uint32_t count, uint32_t blockBytes) {
  // Pass-through pools hand out separate allocations that no address range can tell apart:
  // every Lua block then goes to the heap.
  if (MemoryPool::kPassThrough || GameMemory::LuaHeap() == kVuvNoHeap) return nullptr;
  LuaHeapCurrent current;
  auto* pool = new (std::nothrow) MemoryPool("Lua");
  if (!pool) return nullptr;
  pool->Create(count, blockBytes);
  if (!pool->IsBuilt()) {
    delete pool;
    return nullptr;
  }
  return pool;
}

// The array is not freed: it dies with the "Lua" heap, which may already have been rebuilt
// over it when the pools are torn down at the next state's set-up.
void PoolDestroy(void* handle) {
  auto* pool = static_cast<MemoryPool*>(handle);
  pool->Reset();
  delete pool;
}

void* PoolAllocate(void* handle) {
  auto* pool = static_cast<MemoryPool*>(handle);
  return pool->Allocate(pool->GetBlockSize());
}

void PoolFree(void* handle, void* block) { static_cast<MemoryPool*>(handle)->Free(block); }

uint32_t PoolInUse(const void* handle) { return static_cast<const MemoryPool*>(handle)->GetInUse(); }

bool PoolOwns(const void* handle, const void* block) {
  const auto* pool = static_cast<const MemoryPool*>(handle);
  if (!pool->GetArray()) return false;
  const auto p = reinterpret_cast<std::uintptr_t>(block);
  const auto first = reinterpret_cast<std::uintptr_t>(pool->GetArray());
  return p >= first && p - first < uint64_t(pool->GetCount()) * pool->GetBlockSize();
}

constexpr LuaMemoryBacking kEngineBacking = {
    HeapAllocate, HeapFree,    HeapFreeBytes, TempAllocate, TempFree,  PoolCreate,
    PoolDestroy,  PoolAllocate, PoolFree,     PoolInUse,    PoolOwns,
};

}  // namespace

const LuaMemoryBacking& LuaEngineMemoryBacking() { return kEngineBacking; }

void LuaHelper::UseEngineMemory() {
  SetMemoryBacking(&kEngineBacking);
  GameMemory::SetLuaPoolBuilder(&LuaHelper::CreatePools);
}
