#pragma once
// VuvFreeIndex: the index beside a heap's free list (core/VuvMemory.cpp), so that neither an
// allocation nor a free walks the list. It holds the free blocks as {offset, size} entries in
// address order, cut into chunks of at most 64 entries; a directory keeps each chunk's first
// offset and largest size. The lowest block that fits is found by scanning the directory's
// largest sizes and then one chunk's sizes, short arrays of a few cache lines; a block's place
// by two binary searches without branches. Chunks split when full and go when empty, so an
// operation touches one chunk's 64 entries and the directory. Operations that follow a search
// take its slot, so that one search serves a whole allocation or free.
//
// The index knows only offsets and sizes; it lives outside the heap's bytes, in memory of the
// C library taken as entries arrive and given back by Clear or the destructor. Main thread
// only, like the heaps.

#include <algorithm>
#include <cstdint>

namespace vuv::detail {

class VuvFreeIndex {
 public:
  static constexpr uint32_t kChunkEntries = 64;

  // The place of an entry: chunk and entry in it. {chunk count, 0} is the end.
  struct Slot {
    uint32_t chunk;
    uint32_t entry;
  };

  VuvFreeIndex() = default;
  ~VuvFreeIndex() { Clear(); }
  VuvFreeIndex(const VuvFreeIndex&) = delete;
  VuvFreeIndex& operator=(const VuvFreeIndex&) = delete;

  // Forgets every entry and gives the memory back.
  void Clear();
  bool Empty() const { return mChunkCount == 0; }
  uint32_t Count() const { return mCount; }

  // The lowest entry whose size is at least need: its offset and slot; 0 when none.
  uint32_t FirstFit(uint32_t need, Slot* slot);
  // The slot of the first entry at or above offset (the end when none).
  Slot Locate(uint32_t offset) const;
  Slot End() const { return {mChunkCount, 0}; }
  bool IsFirst(Slot slot) const { return slot.chunk == 0 && slot.entry == 0; }
  // The slot before slot, which must not be the first.
  Slot Previous(Slot slot) const;
  // The slot of the highest entry; the index must not be empty.
  Slot Last() const { return Previous(End()); }
  uint32_t OffsetAt(Slot slot) const { return mChunks[slot.chunk]->offsets[slot.entry]; }

  // Adds an entry in front of the one at slot (at the end for End()); the offset must lie
  // between the neighbours. Ends the program when no memory is left.
  void InsertAt(Slot slot, uint32_t offset, uint32_t size);
  // Removes the entry at slot.
  void EraseAt(Slot slot);
  // The entry at slot takes a new offset and size, keeping its place in address order.
  void ReplaceAt(Slot slot, uint32_t offset, uint32_t size);

 private:
  struct Chunk {
    uint32_t count;
    uint32_t offsets[kChunkEntries];
    uint32_t sizes[kChunkEntries];
  };

  void RecomputeLargest(uint32_t c);
  Chunk* NewChunk();
  void InsertChunk(uint32_t at, Chunk* chunk);
  void EraseChunk(uint32_t at);

  // The directory, one element per chunk in address order.
  Chunk** mChunks = nullptr;
  uint32_t* mFirst = nullptr;    // first offset of each chunk
  uint32_t* mLargest = nullptr;  // largest size of each chunk
  uint32_t mChunkCount = 0;
  uint32_t mCapacity = 0;
  uint32_t mBound = 0;  // at least the largest size of any entry
  uint32_t mCount = 0;  // entries
};


// ---- the operations of every allocation and free, inline ----

namespace index_detail {

// The number of values below key in the sorted array, by halving without branches (the
// compiler makes the step a conditional move), so that no step mispredicts.
inline uint32_t CountBelow(const uint32_t* values, uint32_t count, uint32_t key) {
  if (count == 0) return 0;
  const uint32_t* base = values;
  uint32_t len = count;
  while (len > 1) {
    const uint32_t half = len / 2;
    base += base[half] < key ? half : 0;
    len -= half;
  }
  return uint32_t(base - values) + (*base < key);
}

}  // namespace index_detail

inline uint32_t VuvFreeIndex::FirstFit(uint32_t need, Slot* slot) {
  // Requests above every entry (those the top serves) need no scan once a scan has found the
  // true largest.
  if (need > mBound) return 0;
  uint32_t largest = 0;
  for (uint32_t c = 0; c < mChunkCount; ++c) {
    if (mLargest[c] < need) {
      largest = std::max(largest, mLargest[c]);
      continue;
    }
    const Chunk& chunk = *mChunks[c];
    for (uint32_t i = 0;; ++i) {
      if (chunk.sizes[i] >= need) {
        *slot = {c, i};
        return chunk.offsets[i];
      }
    }
  }
  mBound = largest;
  return 0;
}

inline VuvFreeIndex::Slot VuvFreeIndex::Locate(uint32_t offset) const {
  // The last chunk starting at or below offset holds the first entry at or above it, unless
  // all of that chunk lies below: then it is the next chunk's first.
  const uint32_t below = index_detail::CountBelow(mFirst, mChunkCount, offset + 1);
  if (below == 0) return {0, 0};
  const uint32_t c = below - 1;
  const uint32_t i = index_detail::CountBelow(mChunks[c]->offsets, mChunks[c]->count, offset);
  return i < mChunks[c]->count ? Slot{c, i} : Slot{c + 1, 0};
}

inline VuvFreeIndex::Slot VuvFreeIndex::Previous(Slot slot) const {
  if (slot.entry > 0) return {slot.chunk, slot.entry - 1};
  return {slot.chunk - 1, mChunks[slot.chunk - 1]->count - 1};
}

inline void VuvFreeIndex::ReplaceAt(Slot slot, uint32_t offset, uint32_t size) {
  const uint32_t c = slot.chunk;
  const uint32_t i = slot.entry;
  Chunk& chunk = *mChunks[c];
  const uint32_t oldSize = chunk.sizes[i];
  chunk.offsets[i] = offset;
  chunk.sizes[i] = size;
  if (i == 0) mFirst[c] = offset;
  mBound = std::max(mBound, size);
  if (size > mLargest[c]) {
    mLargest[c] = size;
  } else if (oldSize == mLargest[c] && size < oldSize) {
    RecomputeLargest(c);
  }
}

}  // namespace vuv::detail
