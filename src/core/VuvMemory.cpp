#include "core/VuvMemory.h"

#include <cstring>
#include <new>

#include "core/GameMemory.h"
#include "core/VekError.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Under AddressSanitizer the bytes of free blocks (all but their 16-byte header) and the slack
// behind each request are poisoned, so a use after free or an overrun inside a heap is reported
// as for the ordinary allocator. Headers stay readable; a free whose header lies in poisoned
// memory is ignored like any other bad free.
#if defined(__SANITIZE_ADDRESS__)
void Poison(const void* p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void Unpoison(const void* p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
bool IsPoisoned(const void* p, size_t n) {
  return __asan_region_is_poisoned(const_cast<void*>(p), n) != nullptr;
}
#else
void Poison(const void*, size_t) {}
void Unpoison(const void*, size_t) {}
bool IsPoisoned(const void*, size_t) { return false; }
#endif

// One entry of the heap table. Addresses are 32-bit offsets from the table; only the name is a
// full pointer (it points at static text outside the arena).
struct HeapRecord {
  uint32_t base;      // first byte of the heap; 0 when the record is free
  uint32_t freeList;  // first free block, the list in address order
  uint32_t usedList;  // first used block, newest first
  uint32_t size;      // bytes from base to the aligned end; 0 marks a free record
  const char* name;   // "Empty Heap" in a built table, null after the heap is destroyed
  uint32_t alignment; // power of two; 4 in a free record
  uint8_t flag;       // always 0
};
static_assert(sizeof(HeapRecord) == GameMemory::kHeapRecordBytes,
              "the arena layout counts on this record size");

// The header at the start of every block, free or used.
struct BlockHeader {
  uint32_t size;  // bytes of the whole block, header included; a multiple of the alignment
  uint32_t prev;  // previous block in its list, 0 at the head
  uint32_t next;  // next block in its list, 0 at the end
  uint32_t heap;  // owning heap on used blocks; kFreeMark on free blocks
};
static_assert(sizeof(BlockHeader) == 16, "block headers keep the 16-byte layout");

// The heap field of a block on a free list. A free, unlike a merge, therefore never accepts a
// block twice: the second call fails the owner check.
constexpr uint32_t kFreeMark = 0xFFFFFFFFu;
constexpr const char* kEmptyName = "Empty Heap";
constexpr uint64_t kOffsetSpan = 0x100000000ull;

struct HeapState {
  char* table = nullptr;  // HeapRecord[maxHeaps]; origin of every offset
  uint32_t maxHeaps = 0;
  bool initialised = false;
  uint32_t current = 0;
  uint32_t temp = kVuvNoHeap;
  uint32_t debug = kVuvNoHeap;
};

constinit HeapState s;

HeapRecord* Record(uint32_t heap) { return reinterpret_cast<HeapRecord*>(s.table) + heap; }
BlockHeader* Block(uint32_t offset) { return reinterpret_cast<BlockHeader*>(s.table + offset); }

uintptr_t RoundUp(uintptr_t value, uintptr_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}
uintptr_t RoundDown(uintptr_t value, uintptr_t alignment) { return value & ~(alignment - 1); }

void ClearRecord(HeapRecord* r, const char* name) {
  r->base = r->freeList = r->usedList = r->size = 0;
  r->name = name;
  r->alignment = 4;
  r->flag = 0;
}

// The live record of a heap, or null for an index out of the table or a free record.
HeapRecord* LiveRecord(uint32_t heap) {
  if (!s.initialised || heap >= s.maxHeaps) return nullptr;
  HeapRecord* r = Record(heap);
  return r->size ? r : nullptr;
}

// True when offset names a possible block start inside the heap (aligned, header fits) whose
// header may be read.
bool IsBlockStart(const HeapRecord* r, uint32_t offset) {
  return offset >= r->base &&
         uint64_t(offset) + VuvHeapHeaderSize(r->alignment) <= uint64_t(r->base) + r->size &&
         ((offset - r->base) & (r->alignment - 1)) == 0 &&
         !IsPoisoned(Block(offset), sizeof(BlockHeader));
}

// Inserts the block into the address-ordered free list and merges it with the neighbour above,
// then with the neighbour below, when they touch it.
void MergeIntoFreeList(HeapRecord* r, uint32_t offset) {
  BlockHeader* b = Block(offset);
  uint32_t lower = 0;
  uint32_t higher = r->freeList;
  while (higher && higher < offset) {
    lower = higher;
    higher = Block(higher)->next;
  }
  b->prev = lower;
  b->next = higher;
  b->heap = kFreeMark;
  if (lower) {
    Block(lower)->next = offset;
  } else {
    r->freeList = offset;
  }
  if (higher) Block(higher)->prev = offset;

  Poison(reinterpret_cast<char*>(b) + sizeof(BlockHeader), b->size - sizeof(BlockHeader));

  if (higher && offset + b->size == higher) {
    const BlockHeader* h = Block(higher);
    b->size += h->size;
    b->next = h->next;
    if (b->next) Block(b->next)->prev = offset;
    Poison(h, sizeof(BlockHeader));
  }
  if (lower) {
    BlockHeader* l = Block(lower);
    if (lower + l->size == offset) {
      l->size += b->size;
      l->next = b->next;
      if (l->next) Block(l->next)->prev = lower;
      Poison(b, sizeof(BlockHeader));
    }
  }
}

}  // namespace

void* VuvInitHeap(void* start, void* end, uint32_t maxHeaps) {
  const uintptr_t table = RoundUp(reinterpret_cast<uintptr_t>(start), alignof(HeapRecord));
  const uintptr_t tableEnd = table + uintptr_t(maxHeaps) * sizeof(HeapRecord);
  if (maxHeaps == 0 || tableEnd > reinterpret_cast<uintptr_t>(end)) {
    VekFatal("heap table of %u records does not fit in an arena of %zu bytes", maxHeaps,
             size_t(static_cast<char*>(end) - static_cast<char*>(start)));
  }
  s.table = reinterpret_cast<char*>(table);
  s.maxHeaps = maxHeaps;
  Unpoison(s.table, tableEnd - table);  // a heap of an earlier layout may have lain here
  for (uint32_t i = 0; i < maxHeaps; ++i) {
    ClearRecord(new (s.table + i * sizeof(HeapRecord)) HeapRecord, kEmptyName);
  }
  s.initialised = true;
  s.current = 0;
  s.temp = kVuvNoHeap;
  s.debug = kVuvNoHeap;
  return reinterpret_cast<void*>(RoundUp(tableEnd, 4));
}

uint32_t VuvCreateHeap(void* start, void* end, uint32_t alignment, const char* name) {
  if (!s.initialised) {
    VEK_ERROR("heap \"%s\" created before the heap table exists", name ? name : "");
    return kVuvNoHeap;
  }
  if (alignment < 4 || alignment > 4096 || (alignment & (alignment - 1)) != 0) {
    VEK_ERROR("heap \"%s\": alignment %u is not a power of two from 4 to 4096",
              name ? name : "", alignment);
    return kVuvNoHeap;
  }
  const uintptr_t table = reinterpret_cast<uintptr_t>(s.table);
  const uintptr_t tableEnd = table + uintptr_t(s.maxHeaps) * sizeof(HeapRecord);
  const uintptr_t base = RoundUp(reinterpret_cast<uintptr_t>(start), alignment);
  const uintptr_t limit = RoundDown(reinterpret_cast<uintptr_t>(end), alignment);
  const uint32_t header = VuvHeapHeaderSize(alignment);
  if (reinterpret_cast<uintptr_t>(start) < tableEnd || limit <= base ||
      limit - base < header + alignment || uint64_t(limit - table) >= kOffsetSpan) {
    VEK_ERROR("heap \"%s\": range of %zu bytes is too small or outside the heap table's reach",
              name ? name : "",
              size_t(static_cast<char*>(end) - static_cast<char*>(start)));
    return kVuvNoHeap;
  }
  const uint32_t size = uint32_t(limit - base);
  Unpoison(reinterpret_cast<void*>(base), size);
  std::memset(reinterpret_cast<void*>(base), 0, size);

  uint32_t heap = 0;
  while (heap < s.maxHeaps && Record(heap)->size != 0) ++heap;
  if (heap == s.maxHeaps) {
    VEK_ERROR("heap \"%s\" refused: all %u heap records are in use", name ? name : "",
              s.maxHeaps);
    return kVuvNoHeap;
  }
  const uint32_t offset = uint32_t(base - table);
  BlockHeader* b = new (reinterpret_cast<void*>(base)) BlockHeader;
  b->size = size;
  b->prev = 0;
  b->next = 0;
  b->heap = kFreeMark;
  Poison(b + 1, size - sizeof(BlockHeader));

  HeapRecord* r = Record(heap);
  r->base = offset;
  r->freeList = offset;
  r->usedList = 0;
  r->size = size;
  r->name = name;
  r->alignment = alignment;
  r->flag = 0;
  return heap;
}

void VuvDestroyHeap(uint32_t heap) {
  if (!s.initialised || heap >= s.maxHeaps) return;
  ClearRecord(Record(heap), nullptr);
  if (s.temp == heap) s.temp = kVuvNoHeap;
}

uint32_t VuvSetCurrentHeap(uint32_t heap) {
  const uint32_t previous = s.current;
  s.current = heap;
  return previous;
}

uint32_t VuvGetCurrentHeap() { return s.current; }

void VuvSetTempHeap(uint32_t heap) { s.temp = heap; }
uint32_t VuvGetTempHeap() { return s.temp != kVuvNoHeap ? s.temp : s.current; }
void VuvSetDebugHeap(uint32_t heap) { s.debug = heap; }
uint32_t VuvGetDebugHeap() { return s.debug; }

void* VuvAllocFromHeap(uint32_t heap, size_t size) {
  if (!s.initialised) Startup_VuvInitHeap();
  HeapRecord* r = LiveRecord(heap);
  if (!r) return nullptr;
  const uint32_t alignment = r->alignment;
  const uint32_t header = VuvHeapHeaderSize(alignment);
  if (size == 0) size = 1;
  if (size > r->size) return nullptr;
  const uint64_t need = RoundUp(uint64_t(size) + header, alignment);

  for (uint32_t offset = r->freeList; offset; offset = Block(offset)->next) {
    BlockHeader* b = Block(offset);
    if (b->size < need) continue;
    const uint32_t rest = b->size - uint32_t(need);
    if (rest < header + alignment) {
      // Too little would be left for a block of its own: hand out the whole block.
      if (b->prev) {
        Block(b->prev)->next = b->next;
      } else {
        r->freeList = b->next;
      }
      if (b->next) Block(b->next)->prev = b->prev;
    } else {
      // Split: the remainder takes the block's place in the free list.
      const uint32_t restOffset = offset + uint32_t(need);
      Unpoison(Block(restOffset), sizeof(BlockHeader));
      BlockHeader* f = new (Block(restOffset)) BlockHeader;
      f->size = rest;
      f->prev = b->prev;
      f->next = b->next;
      f->heap = kFreeMark;
      if (f->prev) {
        Block(f->prev)->next = restOffset;
      } else {
        r->freeList = restOffset;
      }
      if (f->next) Block(f->next)->prev = restOffset;
      b->size = uint32_t(need);
    }
    b->prev = 0;
    b->next = r->usedList;
    if (b->next) Block(b->next)->prev = offset;
    r->usedList = offset;
    b->heap = heap;
    char* const user = reinterpret_cast<char*>(b) + header;
    Unpoison(user, size);
    return user;
  }
  return nullptr;
}

void* VuvAllocFromHeapOrDie(uint32_t heap, size_t size) {
  void* p = VuvAllocFromHeap(heap, size);
  if (!p) {
    VuvHeapInfo info;
    VuvGetHeapInfo(heap, &info);
    VekFatal("out of memory: heap %u \"%s\" cannot give %zu bytes (%u bytes free, largest "
             "free block %u bytes)",
             heap, info.name ? info.name : "none", size, info.freeBytes, info.largestFree);
  }
  return p;
}

void VuvFreeToHeap(uint32_t heap, void* pointer) {
  HeapRecord* r = LiveRecord(heap);
  if (!r || !pointer) return;
  const uint32_t header = VuvHeapHeaderSize(r->alignment);
  const uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
  const uintptr_t base = reinterpret_cast<uintptr_t>(s.table) + r->base;
  // Only a pointer inside this heap has a header that may be read.
  if (p < base + header || p >= base + r->size) return;
  const uint32_t offset = uint32_t(p - header - reinterpret_cast<uintptr_t>(s.table));
  if (!IsBlockStart(r, offset)) return;
  BlockHeader* b = Block(offset);
  if (b->heap != heap) return;
  if (b->size < header + 1 || uint64_t(offset) + b->size > uint64_t(r->base) + r->size) return;
  if (b->next && (!IsBlockStart(r, b->next) || Block(b->next)->prev != offset)) return;
  if (b->prev) {
    if (!IsBlockStart(r, b->prev) || Block(b->prev)->next != offset) return;
  } else if (r->usedList != offset) {
    return;
  }

  if (b->prev) {
    Block(b->prev)->next = b->next;
  } else {
    r->usedList = b->next;
  }
  if (b->next) Block(b->next)->prev = b->prev;
  MergeIntoFreeList(r, offset);
}

uint32_t VuvGetHeapFree(uint32_t heap) {
  const HeapRecord* r = LiveRecord(heap);
  if (!r) return 0;
  uint32_t total = 0;
  for (uint32_t offset = r->freeList; offset; offset = Block(offset)->next) {
    total += Block(offset)->size;
  }
  return total;
}

void* VuvSprAlloc(size_t size, int /*unused*/) { return VuvAllocFromHeap(s.current, size); }

void VuvSprFree(void* pointer) { VuvFreeToHeap(s.current, pointer); }

uint32_t VuvGetHeapAlignment(uint32_t heap) {
  const HeapRecord* r = LiveRecord(heap);
  return r ? r->alignment : 0;
}

bool VuvGetHeapInfo(uint32_t heap, VuvHeapInfo* out) {
  *out = VuvHeapInfo{};
  if (!s.initialised || heap >= s.maxHeaps) return false;
  const HeapRecord* r = Record(heap);
  out->size = r->size;
  out->alignment = r->alignment;
  out->name = r->name;
  if (!r->size) return true;
  out->base = s.table + r->base;
  for (uint32_t offset = r->freeList; offset; offset = Block(offset)->next) {
    const uint32_t size = Block(offset)->size;
    out->freeBytes += size;
    ++out->freeBlocks;
    if (size > out->largestFree) out->largestFree = size;
  }
  for (uint32_t offset = r->usedList; offset; offset = Block(offset)->next) ++out->usedBlocks;
  return true;
}

bool VuvIsHeapInitialised() { return s.initialised; }
uint32_t VuvGetMaxHeaps() { return s.maxHeaps; }
const void* VuvGetHeapTable() { return s.initialised ? s.table : nullptr; }

void VuvForgetHeapTable() { s = HeapState{}; }
