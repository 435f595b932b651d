#pragma once
// One block of a weapons pool for an object of size bytes. The pool's block size is set from
// the largest kind it holds before its first block of a state (the state's end clears it); a
// pool that runs dry falls back to the current heap. No memory at all ends the program.

#include <cstddef>
#include <cstdint>

#include "core/MemoryPool.h"
#include "core/VekError.h"

namespace weapon_detail {

inline void* PoolBlock(MemoryPool& pool, uint32_t blockSize, size_t size) {
  if (!pool.IsBuilt() && pool.GetBlockSize() == 0) pool.SetBlockSize(blockSize);
  void* block = pool.Allocate(size);
  if (block == nullptr) VekFatal("out of memory for the \"%s\" pool", pool.GetName());
  return block;
}

}  // namespace weapon_detail
