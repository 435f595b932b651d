#pragma once
// ArenaHeap: one engine heap over an arena of the test (or benchmark), current while it lives,
// so that memory pools and heap objects have somewhere to go. Its end destroys every pool's
// storage and forgets the heap table before the arena is freed.

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/MemoryPool.h"
#include "core/VuvMemory.h"

class ArenaHeap {
 public:
  explicit ArenaHeap(size_t bytes)
      : mArena(static_cast<char*>(::operator new(bytes, std::align_val_t{64}))) {
    VuvInitHeap(mArena, mArena + bytes, 8);
    mHeap = VuvCreateHeap(mArena + 0x1000, mArena + bytes, 16, "Runtime");
    VuvSetCurrentHeap(mHeap);
  }
  ~ArenaHeap() {
    VuvSetCurrentHeap(mHeap);
    MemoryPool::DestroyAll();
    VuvForgetHeapTable();
    ::operator delete(mArena, std::align_val_t{64});
  }
  ArenaHeap(const ArenaHeap&) = delete;
  ArenaHeap& operator=(const ArenaHeap&) = delete;

  uint32_t Heap() const { return mHeap; }

 private:
  char* mArena;
  uint32_t mHeap = kVuvNoHeap;
};
