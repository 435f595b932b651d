#pragma once
// Snd::FreeList: the block pool behind every small-object pool of the engine. Each block is one
// allocation holding `entries per block` entries, its header and the bitmap of its entries;
// blocks are made on demand and, with kReleaseEmpty, released as soon as all their entries are
// free. Entry addresses never depend on anything but the block they lie in.
//
// No lock: the owner calls it from one thread at a time.

#include <cstdint>

#include "sound/snd/SndAllocBitmap.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndList.h"

namespace Snd {

class FreeList {
 public:
  enum : uint8_t {
    kReleaseEmpty = 1,  // release a block as soon as all its entries are free
    kFixed = 2,         // never add a block and never release one
  };

  // Entry size in bytes (rounded up to the alignment), alignment of the entry area (a power of
  // two), entries per block, flags.
  FreeList(uint32_t entrySize, uint32_t alignment, uint32_t entriesPerBlock, uint8_t flags,
           AllocFunction alloc = nullptr, FreeFunction free = nullptr);
  ~FreeList();
  FreeList(const FreeList&) = delete;
  FreeList& operator=(const FreeList&) = delete;

  // A free entry, or null when the pool is fixed and full or no new block can be had.
  void* Alloc();
  // Returns an entry of this pool.
  void Free(void* entry);

  uint32_t GetBlockCount() const { return mBlocks.GetCount(); }
  uint32_t GetEntrySize() const { return mEntrySize; }

 private:
  struct Block {
    uint8_t kind;  // 2: the header lies inside the block's own allocation
    ListSingle::Node link;
    AllocBitmap bitmap;
    void* allocation;  // what the free function receives
  };

  uint8_t* EntryArea(Block* block) const;
  Block* NewBlock();
  Block* BlockOf(ListSingle::Node* node) const;

  uint32_t mEntrySize;
  uint32_t mAlignment;
  uint32_t mEntriesPerBlock;
  ListSingle mBlocks;  // oldest first
  AllocFunction mAllocFn;
  FreeFunction mFreeFn;
  uint8_t mFlags;
};

}  // namespace Snd
