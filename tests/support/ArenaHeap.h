#pragma once
// ArenaHeap: one engine heap over an arena of the test (or benchmark), current while it lives,
// so that memory pools and heap objects have somewhere to go. Its end destroys every pool's
// storage and forgets the heap table before the arena is freed.
//
// The arena is mapped fresh from the system, as the program's own arena is: its pages read as
// zero, so the heap need not clear them, and only the pages a test uses are ever touched
// (clearing megabytes for every fixture cost more page faults than the tests' own work).

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

#include "core/MemoryPool.h"
#include "core/VekError.h"
#include "core/VuvMemory.h"

#include <sanitizer/asan_interface.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

class ArenaHeap {
 public:
  explicit ArenaHeap(size_t bytes) : mBytes(bytes) {
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) VekFatal("cannot map a test arena of %zu bytes", bytes);
    mArena = static_cast<char*>(pages);
#if defined(__SANITIZE_ADDRESS__)
    // Objects in the arena keep blocks of the ordinary allocator alive: the leak checker must
    // scan it as a root, as it scans the program's arena.
    __lsan_register_root_region(mArena, bytes);
#endif
    VuvInitHeap(mArena, mArena + bytes, 8);
    VuvDeclareZeroed(mArena + 0x1000, mArena + bytes);
    mHeap = VuvCreateHeap(mArena + 0x1000, mArena + bytes, 16, "Runtime");
    VuvSetCurrentHeap(mHeap);
  }
  ~ArenaHeap() {
    VuvSetCurrentHeap(mHeap);
    MemoryPool::DestroyAll();
    VuvForgetHeapTable();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_unregister_root_region(mArena, mBytes);
#endif
    // The heap poisons its free blocks; pages mapped later at these addresses start clean.
    ASAN_UNPOISON_MEMORY_REGION(mArena, mBytes);
    ::munmap(mArena, mBytes);
  }
  ArenaHeap(const ArenaHeap&) = delete;
  ArenaHeap& operator=(const ArenaHeap&) = delete;

  uint32_t Heap() const { return mHeap; }

 private:
  size_t mBytes;
  char* mArena = nullptr;
  uint32_t mHeap = kVuvNoHeap;
};
