#include "core/VuvMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/GameMemory.h"
#include "core/VekError.h"
#include "core/detail/VuvFreeIndex.h"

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

// What a heap keeps beside its records: the index of its free list and a few marks. A short
// free list is walked as it is, which costs less than keeping an index; once a walk passes
// kIndexFrom blocks, the index is built from the list, and it is dropped again when it holds
// fewer than kIndexUntil blocks (apart, so that a heap near the mark does not build and drop it
// over and over). While indexed, the highest free block, the top (usually the untouched rest of
// the heap, which shrinks with every allocation from it), stands apart and the index
// (core/detail/VuvFreeIndex.h) holds every other free block, so that allocating from the top
// never touches it. The index lives outside the heap's bytes: none of the block headers' room
// is taken.
struct alignas(64) HeapIndex {
  vuv::detail::VuvFreeIndex entries;  // every free block but the top, while indexed
  bool indexed = false;
  uint32_t top = 0;      // while indexed: the highest free block, 0 when none
  uint32_t touched = 0;  // end offset of the bytes the heap has ever written or handed out
};
constexpr uint32_t kIndexFrom = 24;
constexpr uint32_t kIndexUntil = 8;

struct HeapState {
  char* table = nullptr;  // HeapRecord[maxHeaps]; origin of every offset
  HeapIndex* indices = nullptr;  // HeapIndex[maxHeaps], beside the table
  uint32_t maxHeaps = 0;
  bool initialised = false;
  uint32_t current = 0;
  uint32_t temp = kVuvNoHeap;
  uint32_t debug = kVuvNoHeap;
  // Bytes known to read as zero (pages fresh from the system, never written since): a heap
  // created over them skips zeroing them. Empty when zeroStart == zeroEnd.
  uintptr_t zeroStart = 0;
  uintptr_t zeroEnd = 0;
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
  // One unsigned compare covers both ends: below the base the difference wraps around.
  const uint32_t from = offset - r->base;
  return from <= r->size - VuvHeapHeaderSize(r->alignment) && (from & (r->alignment - 1)) == 0 &&
         !IsPoisoned(Block(offset), sizeof(BlockHeader));
}

// ---- the free-list index ----

void ReleaseIndex(HeapIndex& x) {
  x.entries.Clear();
  x.indexed = false;
  x.top = 0;
  x.touched = 0;
}

// The free list has grown long: its last block becomes the top, every other one goes into the
// index.
void IndexFreeList(const HeapRecord* r, HeapIndex& x) {
  x.top = 0;
  for (uint32_t offset = r->freeList; offset; offset = Block(offset)->next) {
    if (x.top) x.entries.InsertAt(x.entries.End(), x.top, Block(x.top)->size);
    x.top = offset;
  }
  x.indexed = true;
}

// The free list has become short again: it is walked from now on.
void DropIndex(HeapIndex& x) {
  x.entries.Clear();
  x.indexed = false;
}

void ReleaseIndices() {
  delete[] s.indices;
  s.indices = nullptr;
}

// The index of a heap whose free list is one block at base: that block is the top.
void BuildIndex(HeapIndex& x, uint32_t base) {
  ReleaseIndex(x);
  x.top = base;
  x.touched = base + uint32_t(sizeof(BlockHeader));
}

// ---- the bytes known to be zero ----

// The bytes [start, end) are about to be written: the zero range keeps its larger part
// outside them.
void ClipZeroRange(uintptr_t start, uintptr_t end) {
  if (end <= s.zeroStart || start >= s.zeroEnd) return;
  if (start <= s.zeroStart) {
    s.zeroStart = std::min(end, s.zeroEnd);
  } else if (end >= s.zeroEnd) {
    s.zeroEnd = start;
  } else if (start - s.zeroStart >= s.zeroEnd - end) {
    s.zeroEnd = start;
  } else {
    s.zeroStart = end;
  }
}

// Zeroes [start, end) except the part known to be zero already.
void ZeroOutsideZeroRange(uintptr_t start, uintptr_t end) {
  const uintptr_t skipFrom = std::clamp(s.zeroStart, start, end);
  const uintptr_t skipTo = std::clamp(s.zeroEnd, skipFrom, end);
  std::memset(reinterpret_cast<void*>(start), 0, skipFrom - start);
  std::memset(reinterpret_cast<void*>(skipTo), 0, end - skipTo);
}

// Links the free block at offset between lower and higher in the address-ordered free list and
// merges it with the neighbour above, then with the neighbour below, when they touch it.
// Returns the free block that holds the freed bytes in the end; *absorbedHigher tells whether
// the neighbour above went into it.
[[gnu::always_inline]] inline uint32_t LinkFree(HeapRecord* r, uint32_t offset, uint32_t lower,
                                                uint32_t higher, bool* absorbedHigher) {
  BlockHeader* b = Block(offset);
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

  *absorbedHigher = higher && offset + b->size == higher;
  if (*absorbedHigher) {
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
      return lower;
    }
  }
  return offset;
}

// The free of a heap whose list is indexed: the index finds the neighbours and follows the
// merge. Kept apart from the walk of short lists, which it would only slow down.
[[gnu::noinline]] void FreeIndexed(HeapRecord* r, HeapIndex& x, uint32_t offset) {
  using Slot = vuv::detail::VuvFreeIndex::Slot;
  const uint32_t oldTop = x.top;
  const Slot at = x.entries.Locate(offset);  // the first indexed block above the block
  // The block just above, when free, is the higher neighbour and its predecessor the lower
  // one; a top below the block is the lower one, with nothing free above; otherwise the index
  // finds the lower one.
  uint32_t lower;
  uint32_t higher;
  const uint32_t above = offset + Block(offset)->size;
  if (IsBlockStart(r, above) && Block(above)->heap == kFreeMark) {
    higher = above;
    lower = Block(above)->prev;
  } else if (oldTop && oldTop < offset) {
    lower = oldTop;
    higher = 0;
  } else {
    lower = x.entries.IsFirst(at) ? 0 : x.entries.OffsetAt(x.entries.Previous(at));
    higher = lower ? Block(lower)->next : r->freeList;
  }
  bool absorbedHigher;
  const uint32_t merged = LinkFree(r, offset, lower, higher, &absorbedHigher);
  const bool higherIndexed = absorbedHigher && higher != oldTop;

  // The merged block becomes the top when nothing free lies above it (an indexed higher
  // neighbour always has the top above it); otherwise it joins or grows in the index, in the
  // place of an absorbed higher neighbour. Slots: an indexed higher neighbour is at at, an
  // indexed lower one just before it.
  const BlockHeader* m = Block(merged);
  if (!m->next) {
    x.top = merged;
    if (merged == lower && lower != oldTop) {
      x.entries.EraseAt(x.entries.Previous(at));
    } else if (oldTop && oldTop < merged) {
      // The old top now lies below a free block: it joins the index above everything in it.
      x.entries.InsertAt(x.entries.End(), oldTop, Block(oldTop)->size);
    }
  } else if (merged == offset) {
    if (higherIndexed) {
      x.entries.ReplaceAt(at, offset, m->size);
    } else {
      x.entries.InsertAt(at, offset, m->size);
    }
  } else {
    const Slot lowerSlot = x.entries.Previous(at);
    if (higherIndexed) x.entries.EraseAt(at);
    x.entries.ReplaceAt(lowerSlot, lower, m->size);
  }
  if (x.entries.Count() < kIndexUntil) DropIndex(x);
}

// Takes need bytes from the free block at offset: the whole block when the rest would be too
// small for a block of its own, else its front, the rest taking the block's place in the free
// list. The block joins the used list. Returns the rest's offset, 0 when the whole block went.
[[gnu::always_inline]] inline uint32_t TakeBlock(HeapRecord* r, uint32_t heap, uint32_t offset,
                                                 uint32_t need, uint32_t header,
                                                 uint32_t alignment) {
  BlockHeader* b = Block(offset);
  const uint32_t rest = b->size - need;
  uint32_t restOffset = 0;
  if (rest < header + alignment) {
    if (b->prev) {
      Block(b->prev)->next = b->next;
    } else {
      r->freeList = b->next;
    }
    if (b->next) Block(b->next)->prev = b->prev;
  } else {
    restOffset = offset + need;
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
    b->size = need;
  }
  b->prev = 0;
  b->next = r->usedList;
  if (b->next) Block(b->next)->prev = offset;
  r->usedList = offset;
  b->heap = heap;
  return restOffset;
}

// The end of the bytes a block just taken may write: the block, and the header of its rest.
uint32_t TakenEnd(uint32_t offset, uint32_t restOffset) {
  return restOffset ? restOffset + uint32_t(sizeof(BlockHeader)) : offset + Block(offset)->size;
}

// The caller's pointer into the block at offset, with the size asked for made usable.
char* UserPointer(uint32_t offset, uint32_t header, size_t size) {
  char* const user = reinterpret_cast<char*>(Block(offset)) + header;
  Unpoison(user, size);
  return user;
}

// The allocation of a heap whose list is indexed: the lowest indexed block that fits, else the
// top, which lies above them all. Returns the caller's pointer, null when nothing fits.
[[gnu::noinline]] void* AllocIndexed(HeapRecord* r, HeapIndex& x, uint32_t heap, uint32_t need,
                                     uint32_t header, uint32_t alignment, size_t size) {
  vuv::detail::VuvFreeIndex::Slot slot;
  uint32_t offset = x.entries.FirstFit(need, &slot);
  const bool fromTop = offset == 0;
  if (fromTop) {
    if (!x.top || Block(x.top)->size < need) return nullptr;
    offset = x.top;
  }
  const uint32_t below = Block(offset)->prev;
  const uint32_t restOffset = TakeBlock(r, heap, offset, need, header, alignment);
  if (!fromTop) {
    if (restOffset) {
      x.entries.ReplaceAt(slot, restOffset, Block(restOffset)->size);
    } else {
      x.entries.EraseAt(slot);
    }
  } else if (restOffset) {
    x.top = restOffset;
  } else {
    // The highest other free block, if any, becomes the top.
    x.top = below;
    if (x.top) x.entries.EraseAt(x.entries.Last());
  }
  x.touched = std::max(x.touched, TakenEnd(offset, restOffset));
  if (x.entries.Count() < kIndexUntil) DropIndex(x);
  return UserPointer(offset, header, size);
}

}  // namespace

void* VuvInitHeap(void* start, void* end, uint32_t maxHeaps) {
  const uintptr_t table = RoundUp(reinterpret_cast<uintptr_t>(start), alignof(HeapRecord));
  const uintptr_t tableEnd = table + uintptr_t(maxHeaps) * sizeof(HeapRecord);
  if (maxHeaps == 0 || tableEnd > reinterpret_cast<uintptr_t>(end)) {
    VekFatal("heap table of %u records does not fit in an arena of %zu bytes", maxHeaps,
             size_t(static_cast<char*>(end) - static_cast<char*>(start)));
  }
  ReleaseIndices();
  s.indices = new HeapIndex[maxHeaps];
  s.table = reinterpret_cast<char*>(table);
  s.maxHeaps = maxHeaps;
  ClipZeroRange(table, tableEnd);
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

namespace {

// VuvCreateHeap, where the bytes of the range from zeroFrom on are known to read as zero
// already (UINTPTR_MAX when none are).
uint32_t CreateHeap(void* start, void* end, uint32_t alignment, const char* name,
                    uintptr_t zeroFrom) {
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
  ZeroOutsideZeroRange(base, std::clamp(zeroFrom, base, limit));
  ClipZeroRange(base, limit);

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
  BuildIndex(s.indices[heap], offset);
  return heap;
}

}  // namespace

uint32_t VuvCreateHeap(void* start, void* end, uint32_t alignment, const char* name) {
  return CreateHeap(start, end, alignment, name, UINTPTR_MAX);
}

uint32_t VuvCreateHeapInHeap(uint32_t parent, size_t blockBytes, size_t heapBytes,
                             uint32_t alignment, const char* name, void** block) {
  *block = nullptr;
  if (heapBytes > blockBytes) {
    VEK_ERROR("heap \"%s\": %zu bytes do not fit in a block of %zu", name ? name : "", heapBytes,
              blockBytes);
    return kVuvNoHeap;
  }
  // What the parent has never handed out or written, from its mark up, still reads as zero:
  // it was zero when the parent was made. A block taken there needs no zeroing again (which
  // would also bring every page of it into memory before anything uses it).
  const uint32_t mark = LiveRecord(parent) ? s.indices[parent].touched : 0;
  char* const p = static_cast<char*>(VuvAllocFromHeap(parent, blockBytes));
  if (!p) return kVuvNoHeap;
  const uintptr_t zeroFrom = mark ? reinterpret_cast<uintptr_t>(s.table) + mark : UINTPTR_MAX;
  const uint32_t heap = CreateHeap(p, p + heapBytes, alignment, name, zeroFrom);
  if (heap == kVuvNoHeap) {
    VuvFreeToHeap(parent, p);
    return kVuvNoHeap;
  }
  *block = p;
  return heap;
}

void VuvDestroyHeap(uint32_t heap) {
  if (!s.initialised || heap >= s.maxHeaps) return;
  HeapRecord* r = Record(heap);
  HeapIndex& x = s.indices[heap];
  if (r->size) {
    // What the heap never wrote is still zero: when it borders the bytes known to be zero,
    // they grow over it, so the next heap there need not zero it again.
    const uintptr_t table = reinterpret_cast<uintptr_t>(s.table);
    const uintptr_t end = table + r->base + r->size;
    if (end == s.zeroStart && s.zeroStart != 0) s.zeroStart = table + x.touched;
  }
  ReleaseIndex(x);
  ClearRecord(r, nullptr);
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
  // Before the table exists maxHeaps is 0, so one compare sends both cases here.
  if (heap >= s.maxHeaps) [[unlikely]] {
    if (s.initialised) return nullptr;
    Startup_VuvInitHeap();
    if (heap >= s.maxHeaps) return nullptr;
  }
  HeapRecord* r = Record(heap);
  // A free record's size is 0: it refuses every request here.
  if (size == 0) size = 1;
  if (size > r->size) return nullptr;
  const uint32_t alignment = r->alignment;
  const uint32_t header = VuvHeapHeaderSize(alignment);
  const uint64_t need = RoundUp(uint64_t(size) + header, alignment);
  if (need > r->size) return nullptr;

  HeapIndex& x = s.indices[heap];
  if (x.indexed) return AllocIndexed(r, x, heap, uint32_t(need), header, alignment, size);
  // First fit by a walk of the short list from its lowest block.
  uint32_t offset = r->freeList;
  uint32_t walked = 0;
  while (offset && Block(offset)->size < need) {
    offset = Block(offset)->next;
    ++walked;
  }
  if (!offset) return nullptr;
  const uint32_t restOffset = TakeBlock(r, heap, offset, uint32_t(need), header, alignment);
  x.touched = std::max(x.touched, TakenEnd(offset, restOffset));
  // After a long walk the list is indexed, from the next allocation or free on.
  if (walked > kIndexFrom) [[unlikely]] IndexFreeList(r, x);
  return UserPointer(offset, header, size);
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
  // Only a pointer inside this heap, a header's length above its base and aligned like it, may
  // have a header to read: one unsigned compare covers both ends.
  const uintptr_t from = reinterpret_cast<uintptr_t>(pointer) -
                         (reinterpret_cast<uintptr_t>(s.table) + r->base + header);
  if (from >= r->size - header || (from & (r->alignment - 1)) != 0) return;
  const uint32_t offset = r->base + uint32_t(from);
  if (IsPoisoned(Block(offset), sizeof(BlockHeader))) return;
  BlockHeader* b = Block(offset);
  // A live block of this heap: its owner, a size that stays inside the heap, and used-list
  // links that its neighbours return.
  if (b->heap != heap) return;
  if (b->size < header + 1 || b->size > r->size - uint32_t(from)) return;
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
  HeapIndex& x = s.indices[heap];
  if (x.indexed) {
    FreeIndexed(r, x, offset);
    return;
  }
  // A short list: the neighbours by a walk from its lowest block.
  uint32_t lower = 0;
  uint32_t higher = r->freeList;
  uint32_t walked = 0;
  while (higher && higher < offset) {
    lower = higher;
    higher = Block(higher)->next;
    ++walked;
  }
  bool absorbedHigher;
  LinkFree(r, offset, lower, higher, &absorbedHigher);
  if (walked > kIndexFrom) IndexFreeList(r, x);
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

void VuvForgetHeapTable() {
  ReleaseIndices();
  s = HeapState{};
}

void VuvDeclareZeroed(void* start, void* end) {
  s.zeroStart = reinterpret_cast<uintptr_t>(start);
  s.zeroEnd = std::max(s.zeroStart, reinterpret_cast<uintptr_t>(end));
}
