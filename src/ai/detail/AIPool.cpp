#include "ai/detail/AIPool.h"

#include <new>

#include "core/MemoryPool.h"
#include "core/VuvHeapObject.h"

namespace ai_detail {

void* PoolNew(MemoryPool& pool, uint32_t blockSize, std::size_t size) noexcept {
  if (size > blockSize) return VuvHeapObject::operator new(size, std::nothrow);
  if (!pool.IsBuilt() && pool.GetBlockSize() == 0) pool.SetBlockSize(blockSize);
  return pool.Allocate(size);
}

void PoolDelete(MemoryPool& pool, uint32_t blockSize, void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  if (size > blockSize) {
    VuvHeapObject::operator delete(block);
  } else if (pool.GetInUse() != 0) {
    pool.Free(block);
  }
  // A pool with nothing handed out was reset or dropped with its state since the block was
  // taken: the block went with that state's heap, and the new storage must not hand it out.
}

void InitPool(MemoryPool& pool, uint32_t blockSize, uint32_t count) {
  if (pool.IsBuilt()) return;
  pool.SetBlockSize(blockSize);
  if (pool.GetCount() == 0) pool.SetCount(count);
}

}  // namespace ai_detail
