#pragma once
// VuvMemory: the engine's heaps. One arena is cut into a small table of named heaps; each heap
// is a first-fit allocator over a contiguous range, with an address-ordered free list whose
// neighbours merge on free and a used list, newest first. One heap is current at any time.
//
// Layout: the table of heap records sits at the start of the arena. Every address kept inside
// the table and the block headers is a 32-bit offset from the table, so all heaps must lie in
// the 4 GiB after it (the block headers stay 16 bytes on a 64-bit machine); offset 0 is the
// table itself and means "none". Each block starts with a header {size, prev, next, heap} of
// H = 16 bytes rounded up to the heap's alignment (16 for alignments 4 to 16, 64 for 64), and
// the caller's pointer is the block address + H, so every pointer is aligned like the heap.
// Beside the table, outside the arena, each heap keeps an index of its free blocks by address
// and size, so that finding the lowest block that fits and a freed block's neighbours costs a
// few short searches however long the free list grows.
//
// A heap is destroyed by forgetting its record: whatever was allocated in it dies with it, no
// destructor runs and no block is visited. Freeing checks that the block belongs to the heap
// named in the call; a block of another heap, a destroyed heap or a block freed twice is left
// alone. This is what lets per-state objects be dropped wholesale.
//
// The C++ runtime and the libraries keep the ordinary global allocator: the engine's own
// objects reach these heaps through VuvHeapObject (core/VuvHeapObject.h) or explicit calls.
// Main thread only: nothing here takes a lock.

#include <cstddef>
#include <cstdint>

// A heap index that names no heap: the failure result of VuvCreateHeap, and the temp and
// debug heap before one is recorded.
inline constexpr uint32_t kVuvNoHeap = 0xFFFFFFFFu;

// Header bytes in front of every block of a heap with this alignment (a power of two).
constexpr uint32_t VuvHeapHeaderSize(uint32_t alignment) {
  return (alignment + 15u) & ~(alignment - 1u);
}

// Builds a table of maxHeaps free records at the start of [start, end) (rounded up to the
// record alignment) and marks the heap layer initialised; the current heap becomes 0 and no
// temp heap is recorded. Returns the first address after the table, rounded up to 4. An arena
// too small for the table ends the program.
void* VuvInitHeap(void* start, void* end, uint32_t maxHeaps);

// Makes [start, end) a heap: base = start rounded up to the alignment, size = end rounded down
// minus base. Zeroes the heap's bytes (skipping those known to read as zero already, see
// VuvDeclareZeroed), takes the lowest free record and puts one free block over the whole range.
// Returns the index, or kVuvNoHeap (with a warning) when every record is in use, the alignment
// is not a power of two from 4 to 4096, or the range is too small, overlaps the table or lies
// outside the 4 GiB the offsets can reach.
uint32_t VuvCreateHeap(void* start, void* end, uint32_t alignment, const char* name);

// A heap inside a block of another heap: takes blockBytes from parent (as VuvAllocFromHeap)
// and makes a heap of the block's first heapBytes (as VuvCreateHeap), so that the block goes
// back to the parent with VuvFreeToHeap once the inner heap is destroyed. The part of the
// block the parent never handed out before reads as zero already and is not written: its
// pages stay out of memory until the inner heap uses them. *block receives the block. On
// failure (parent exhausted or not a heap, heapBytes above blockBytes, no free record) the
// parent is left as it was, *block is null and the result kVuvNoHeap.
uint32_t VuvCreateHeapInHeap(uint32_t parent, size_t blockBytes, size_t heapBytes,
                             uint32_t alignment, const char* name, void** block);

// Frees the record; the memory is not touched. The part of the heap it never wrote rejoins the
// bytes known to be zero when it borders them. Destroying the recorded temp heap clears that
// record, so later loading falls back to the current heap.
void VuvDestroyHeap(uint32_t heap);

// Makes the heap current and returns the previous current index.
uint32_t VuvSetCurrentHeap(uint32_t heap);
uint32_t VuvGetCurrentHeap();

// The heap that loading allocates its scratch data in. kVuvNoHeap clears it.
void VuvSetTempHeap(uint32_t heap);
// The recorded temp heap, or the current heap when none is recorded (after the temp heap was
// released, loading goes on in the current heap rather than in a destroyed record).
uint32_t VuvGetTempHeap();
void VuvSetDebugHeap(uint32_t heap);
uint32_t VuvGetDebugHeap();

// size bytes from the heap (0 counts as 1), first fit: the lowest-addressed free block that is
// large enough, found through an index beside the free list rather than by walking it. Null
// when no free block is large enough, when the heap is destroyed or when the index is out of
// the table. Runs the start-up
// reservation (Startup_VuvInitHeap) first when no table has been built yet.
void* VuvAllocFromHeap(uint32_t heap, size_t size);
// As VuvAllocFromHeap for callers that cannot take null: when the heap cannot give the block,
// the program ends with a message naming the heap and the size.
void* VuvAllocFromHeapOrDie(uint32_t heap, size_t size);
// Gives the block back to the heap and merges it with its free neighbours. Null, a pointer
// that is not a live block of this heap, or a damaged header make the call a silent no-op.
void VuvFreeToHeap(uint32_t heap, void* pointer);

// Sum of the sizes of the heap's free blocks, headers included; 0 for a free record.
uint32_t VuvGetHeapFree(uint32_t heap);

// The allocator pair handed to libraries that take hooks: the current heap. The second
// argument of VuvSprAlloc is ignored. VuvSprFree ignores null.
void* VuvSprAlloc(size_t size, int unused);
void VuvSprFree(void* pointer);

// The heap's alignment, 0 for a free record or an index out of the table.
uint32_t VuvGetHeapAlignment(uint32_t heap);

// What a heap looks like now, for diagnostics and tests. False for an index out of the table.
struct VuvHeapInfo {
  void* base = nullptr;      // first byte of the heap, null for a free record
  uint32_t size = 0;         // bytes from base to the aligned end; 0 for a free record
  uint32_t alignment = 0;
  const char* name = nullptr;
  uint32_t freeBytes = 0;    // as VuvGetHeapFree
  uint32_t freeBlocks = 0;   // entries on the free list
  uint32_t usedBlocks = 0;   // entries on the used list
  uint32_t largestFree = 0;  // largest free block, header included
};
bool VuvGetHeapInfo(uint32_t heap, VuvHeapInfo* out);

bool VuvIsHeapInitialised();
uint32_t VuvGetMaxHeaps();
// The address of the table (the origin of all offsets), null before VuvInitHeap.
const void* VuvGetHeapTable();
// Forgets the table without touching it: the layer is uninitialised again. For tests and
// shut-down, before the memory under the table goes away.
void VuvForgetHeapTable();

// Declares that [start, end) reads as zero and nothing has written it: pages fresh from the
// system. A heap created over these bytes later does not zero them again (which would fault in
// every page of a fresh arena); each heap's bytes leave the range as it is created, and what a
// heap never wrote comes back when it is destroyed. Replaces any earlier declaration; cleared
// by VuvForgetHeapTable.
void VuvDeclareZeroed(void* start, void* end);
