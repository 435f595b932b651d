#include "core/VuvMemory.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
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

// The index beside a heap's free list, so that neither an allocation nor a free walks the list.
// The highest free block, the top (usually the untouched rest of the heap, which shrinks with
// every allocation from it), stands apart; the index covers every other free block. The heap
// is cut into regions of 2^shift bytes. heads[r] is the lowest indexed block that starts in
// region r (0 when none): since the free list is in address order, the free blocks of one
// region are a run of the list starting there. largest is a max-tree over the regions (node 1
// the root, region r's leaf at leaves + r) holding the largest indexed block of each.
// The lowest free block that fits is then found by one descent of the tree and a walk of one
// region's run; the free neighbours of a block by a walk of its region's run and, when that
// region holds none below it, one search of the tree for the nearest region that holds any.
//
// Free blocks never touch (they merge), so a region's run is short: at most
// 2^shift / (2 x smallest block) blocks, about 85 for a 4 KiB region of the "Lua" heap and
// usually a handful.
// The index lives outside the heap's bytes, in memory taken with the heap and given back when
// the heap is destroyed; it keeps none of the block headers' room.
struct HeapIndex {
  uint32_t base = 0;     // the heap's base offset
  uint32_t shift = 0;    // log2 of the region size
  uint32_t leaves = 0;   // a power of two, at least the number of regions
  uint32_t touched = 0;  // end offset of the bytes the heap has ever written or handed out
  uint32_t top = 0;      // the highest free block, 0 when none
  uint32_t* heads = nullptr;    // [leaves]
  uint32_t* largest = nullptr;  // [2 x leaves]
};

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
  return offset >= r->base &&
         uint64_t(offset) + VuvHeapHeaderSize(r->alignment) <= uint64_t(r->base) + r->size &&
         ((offset - r->base) & (r->alignment - 1)) == 0 &&
         !IsPoisoned(Block(offset), sizeof(BlockHeader));
}

// ---- the free-list index ----

// Region size: at least 4 KiB, and room for 64 of the heap's smallest blocks. Larger regions
// make the tree shallower and the runs longer; this balance measured best under churn.
uint32_t RegionShift(uint32_t alignment) {
  const uint32_t smallest = VuvHeapHeaderSize(alignment) + alignment;
  return std::max(12u, uint32_t(std::bit_width(64u * smallest - 1u)));
}

uint32_t RegionOf(const HeapIndex& x, uint32_t offset) { return (offset - x.base) >> x.shift; }

// The region's leaf takes value; its ancestors follow until one already holds the maximum.
void SetLargest(HeapIndex& x, uint32_t region, uint32_t value) {
  uint32_t node = x.leaves + region;
  const uint32_t old = x.largest[node];
  if (old == value) return;
  x.largest[node] = value;
  if (value > old) {
    for (node >>= 1; node && x.largest[node] < value; node >>= 1) x.largest[node] = value;
    return;
  }
  for (node >>= 1; node; node >>= 1) {
    const uint32_t m = std::max(x.largest[2 * node], x.largest[2 * node + 1]);
    if (x.largest[node] == m) break;
    x.largest[node] = m;
  }
}

// Recomputes the region's largest free block from its run.
void RefreshRegion(HeapIndex& x, uint32_t region) {
  uint32_t largest = 0;
  for (uint32_t offset = x.heads[region];
       offset && offset != x.top && RegionOf(x, offset) == region; offset = Block(offset)->next) {
    largest = std::max(largest, Block(offset)->size);
  }
  SetLargest(x, region, largest);
}

// A free block of size bytes starts in region, new or grown.
void Grew(HeapIndex& x, uint32_t region, uint32_t size) {
  if (size > x.largest[x.leaves + region]) SetLargest(x, region, size);
}

// A free block of oldSize bytes in region has left it or shrunk: the region's largest needs
// its run walked again only when that block was the largest.
void Shrank(HeapIndex& x, uint32_t region, uint32_t oldSize) {
  if (oldSize >= x.largest[x.leaves + region]) RefreshRegion(x, region);
}

// The lowest region at or above from holding a free block of at least need bytes, when the
// regions below from hold none and the tree's root holds one. The search climbs from from's
// leaf only as far as it must: blocks that fit usually lie near the lowest free block.
uint32_t FirstRegionWith(const HeapIndex& x, uint32_t from, uint32_t need) {
  uint32_t node = x.leaves + from;
  if (x.largest[node] >= need) return from;
  while (node > 1) {
    if (!(node & 1) && x.largest[node + 1] >= need) {
      ++node;
      break;
    }
    node >>= 1;
  }
  if (node <= 1) node = 1;  // not reached while the index is sound
  while (node < x.leaves) node = x.largest[2 * node] >= need ? 2 * node : 2 * node + 1;
  return node - x.leaves;
}

// The highest region below region that holds any free block, or -1.
int64_t LastRegionBefore(const HeapIndex& x, uint32_t region) {
  uint32_t node = x.leaves + region;
  while (node > 1) {
    if ((node & 1) && x.largest[node - 1] != 0) {
      node -= 1;
      while (node < x.leaves) node = x.largest[2 * node + 1] != 0 ? 2 * node + 1 : 2 * node;
      return node - x.leaves;
    }
    node >>= 1;
  }
  return -1;
}

// The highest free block below offset, or 0.
uint32_t FreeBlockBelow(const HeapIndex& x, uint32_t offset) {
  const uint32_t region = RegionOf(x, offset);
  uint32_t lower = 0;
  for (uint32_t f = x.heads[region]; f && f < offset; f = Block(f)->next) lower = f;
  if (lower) return lower;
  const int64_t before = LastRegionBefore(x, region);
  if (before < 0) return 0;
  lower = x.heads[before];
  for (uint32_t f = Block(lower)->next; f && RegionOf(x, f) == uint32_t(before);
       f = Block(f)->next) {
    lower = f;
  }
  return lower;
}

// A block has joined the free list: it heads its region when it is the region's lowest.
void IndexAdd(HeapIndex& x, uint32_t offset) {
  uint32_t& head = x.heads[RegionOf(x, offset)];
  if (!head || offset < head) head = offset;
}

// A block has left the free list; next was its successor there.
void IndexRemove(HeapIndex& x, uint32_t offset, uint32_t next) {
  const uint32_t region = RegionOf(x, offset);
  if (x.heads[region] == offset) {
    x.heads[region] = next && next != x.top && RegionOf(x, next) == region ? next : 0;
  }
}

void ReleaseIndex(HeapIndex& x) {
  std::free(x.heads);
  x = HeapIndex{};
}

void ReleaseIndices() {
  for (uint32_t i = 0; s.indices && i < s.maxHeaps; ++i) ReleaseIndex(s.indices[i]);
  std::free(s.indices);
  s.indices = nullptr;
}

// Builds the index of a heap whose free list is one block at base.
void BuildIndex(HeapIndex& x, uint32_t base, uint32_t size, uint32_t alignment) {
  ReleaseIndex(x);
  x.base = base;
  x.shift = RegionShift(alignment);
  const uint32_t regions = uint32_t((uint64_t(size) + (1u << x.shift) - 1) >> x.shift);
  x.leaves = std::bit_ceil(regions);
  // Fresh zeroed memory: every region empty.
  x.heads = static_cast<uint32_t*>(std::calloc(size_t(x.leaves) * 3, sizeof(uint32_t)));
  if (!x.heads) VekFatal("no memory for the index of a heap of %u bytes", size);
  x.largest = x.heads + x.leaves;
  x.touched = base + uint32_t(sizeof(BlockHeader));
  x.top = base;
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

// Inserts the block into the address-ordered free list and merges it with the neighbour above,
// then with the neighbour below, when they touch it. The index finds the neighbours.
void MergeIntoFreeList(HeapRecord* r, HeapIndex& x, uint32_t offset) {
  BlockHeader* b = Block(offset);
  const uint32_t oldTop = x.top;
  // The block just above, when free, is the higher neighbour and its predecessor the lower one;
  // a top below the block is the lower one, with nothing free above; otherwise the index finds
  // the lower one.
  uint32_t lower;
  uint32_t higher;
  const uint32_t above = offset + b->size;
  if (above < r->base + r->size && Block(above)->heap == kFreeMark) {
    higher = above;
    lower = Block(above)->prev;
  } else if (oldTop && oldTop < offset) {
    lower = oldTop;
    higher = 0;
  } else {
    lower = FreeBlockBelow(x, offset);
    higher = lower ? Block(lower)->next : r->freeList;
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

  uint32_t higherSize = 0;  // bytes of the higher neighbour when it was absorbed
  if (higher && offset + b->size == higher) {
    const BlockHeader* h = Block(higher);
    higherSize = h->size;
    b->size += h->size;
    b->next = h->next;
    if (b->next) Block(b->next)->prev = offset;
    Poison(h, sizeof(BlockHeader));
  }
  uint32_t merged = offset;  // the free block that holds the freed bytes in the end
  uint32_t lowerSize = 0;    // bytes of the lower neighbour before it absorbed the block
  if (lower) {
    BlockHeader* l = Block(lower);
    if (lower + l->size == offset) {
      lowerSize = l->size;
      l->size += b->size;
      l->next = b->next;
      if (l->next) Block(l->next)->prev = lower;
      Poison(b, sizeof(BlockHeader));
      merged = lower;
    }
  }

  // The index follows: an absorbed higher neighbour leaves it; the merged block becomes the top
  // when nothing free lies above it, and joins or grows in the index otherwise.
  const BlockHeader* m = Block(merged);
  if (higherSize && higher != oldTop) IndexRemove(x, higher, m->next);
  if (!m->next) {
    x.top = merged;
    if (merged == lower && lower != oldTop) {
      IndexRemove(x, lower, 0);
      Shrank(x, RegionOf(x, lower), lowerSize);
    } else if (oldTop && oldTop != merged && oldTop < merged) {
      // The old top now lies below a free block: it joins the index.
      IndexAdd(x, oldTop);
      Grew(x, RegionOf(x, oldTop), Block(oldTop)->size);
    }
  } else {
    if (merged == offset) IndexAdd(x, offset);
    Grew(x, RegionOf(x, merged), m->size);
  }
  if (higherSize && higher != oldTop) Shrank(x, RegionOf(x, higher), higherSize);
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
  s.indices = static_cast<HeapIndex*>(std::calloc(maxHeaps, sizeof(HeapIndex)));
  if (!s.indices) VekFatal("no memory for the indices of %u heaps", maxHeaps);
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
  ZeroOutsideZeroRange(base, limit);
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
  BuildIndex(s.indices[heap], offset, size, alignment);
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
  if (!s.initialised) Startup_VuvInitHeap();
  HeapRecord* r = LiveRecord(heap);
  if (!r) return nullptr;
  const uint32_t alignment = r->alignment;
  const uint32_t header = VuvHeapHeaderSize(alignment);
  if (size == 0) size = 1;
  if (size > r->size) return nullptr;
  const uint64_t need = RoundUp(uint64_t(size) + header, alignment);

  // First fit: the lowest region holding an indexed block that fits and the lowest such block
  // in it; else the top, which lies above every indexed block.
  HeapIndex& x = s.indices[heap];
  uint32_t offset;
  uint32_t region = 0;
  const bool fromTop = x.largest[1] < need;
  if (!fromTop) {
    region = FirstRegionWith(x, RegionOf(x, r->freeList), uint32_t(need));
    offset = x.heads[region];
    while (Block(offset)->size < need) offset = Block(offset)->next;
  } else if (x.top && Block(x.top)->size >= need) {
    offset = x.top;
  } else {
    return nullptr;
  }

  BlockHeader* b = Block(offset);
  const uint32_t oldSize = b->size;
  const uint32_t rest = b->size - uint32_t(need);
  if (rest < header + alignment) {
    // Too little would be left for a block of its own: hand out the whole block.
    if (b->prev) {
      Block(b->prev)->next = b->next;
    } else {
      r->freeList = b->next;
    }
    if (b->next) Block(b->next)->prev = b->prev;
    if (!fromTop) {
      IndexRemove(x, offset, b->next);
      Shrank(x, region, oldSize);
    } else {
      // The highest indexed block, if any, becomes the top.
      x.top = b->prev;
      if (x.top) {
        IndexRemove(x, x.top, 0);
        Shrank(x, RegionOf(x, x.top), Block(x.top)->size);
      }
    }
    x.touched = std::max(x.touched, offset + b->size);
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
    if (!fromTop) {
      IndexRemove(x, offset, restOffset);
      IndexAdd(x, restOffset);
      Grew(x, RegionOf(x, restOffset), rest);
      Shrank(x, region, oldSize);
    } else {
      x.top = restOffset;
    }
    x.touched = std::max(x.touched, restOffset + uint32_t(sizeof(BlockHeader)));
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
  MergeIntoFreeList(r, s.indices[heap], offset);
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
