#pragma once
// VuvFreeIndex: the index beside a heap's free list (core/VuvMemory.cpp), so that neither an
// allocation nor a free walks the list. It holds the free blocks as {offset, size} entries in
// address order, cut into chunks of at most 64 entries; a directory keeps each chunk's first
// offset and largest size. The lowest block that fits is found by scanning the directory's
// largest sizes and then one chunk's sizes, short arrays of a few cache lines; a block's place
// by a binary search of the directory without branches and a scan of one chunk's offsets. Both
// chunk scans compare the whole chunk at once with vector compares where the machine has them,
// and entries move in groups of four, inline. Chunks split when full and go when empty, so an
// operation touches one chunk's 64 entries and the directory. Operations that follow a search
// take its slot, so that one search serves a whole allocation or free.
//
// The index knows only offsets and sizes; it lives outside the heap's bytes, in memory of the
// C library taken as entries arrive and given back by Clear or the destructor. Main thread
// only, like the heaps.

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vuv::detail {

inline constexpr uint32_t VuvFreeIndexChunkEntries = 64;

class VuvFreeIndex {
 public:
  static constexpr uint32_t kChunkEntries = VuvFreeIndexChunkEntries;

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
  // The arrays come first and are 16-byte aligned for the scans. Their room past the last
  // entry takes the overshoot of the moves, which shift whole groups of four entries, so that
  // a move costs one loop whose length is the only thing it decides.
  static constexpr uint32_t kChunkRoom = kChunkEntries + 16;
  struct alignas(16) Chunk {
    uint32_t offsets[kChunkRoom];
    uint32_t sizes[kChunkRoom];
    uint32_t count;
  };
  // Entries [at, count) move up by one place (OpenGap) or [at + 1, count) down by one over
  // entry at (CloseGap), in both arrays.
  static void OpenGap(Chunk& chunk, uint32_t at);
  static void CloseGap(Chunk& chunk, uint32_t at);

  void RecomputeLargest(uint32_t c);
  // The rare half of InsertAt: the first chunk, or a full chunk's split.
  void InsertSplitting(Slot slot, uint32_t offset, uint32_t size);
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

// The first of a chunk's count values that is at least need (need > 0), count when none. The
// whole chunk is compared at once where the machine has vector compares: no branch depends on
// where the value lies, and the loads do not wait on one another as a binary search's do. The
// array must be readable to the chunk's full length (a chunk's arrays are, and hold zeros past
// the count until written).
inline uint32_t FirstAtLeast(const uint32_t* values, uint32_t count, uint32_t need) {
#if defined(__SSE2__)
  static_assert(VuvFreeIndexChunkEntries % 16 == 0, "the scan takes sixteen values a step");
  // Unsigned compare by the signed one on values with the top bit flipped.
  const __m128i flip = _mm_set1_epi32(int(0x80000000u));
  const __m128i below = _mm_xor_si128(_mm_set1_epi32(int(need - 1)), flip);
  const auto fits = [&](uint32_t i) {
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(values + i));
    return _mm_cmpgt_epi32(_mm_xor_si128(v, flip), below);
  };
  uint64_t mask = 0;
  for (uint32_t i = 0; i < VuvFreeIndexChunkEntries; i += 16) {
    const __m128i lo = _mm_packs_epi32(fits(i), fits(i + 4));
    const __m128i hi = _mm_packs_epi32(fits(i + 8), fits(i + 12));
    mask |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)))) << i;
  }
  return mask ? std::min(count, uint32_t(__builtin_ctzll(mask))) : count;
#else
  uint32_t i = 0;
  while (i < count && values[i] < need) ++i;
  return i;
#endif
}

// Four values moved at once (the compiler makes it one unaligned vector move).
inline void MoveFour(uint32_t* to, const uint32_t* from) {
  uint32_t four[4];
  std::memcpy(four, from, sizeof four);
  std::memcpy(to, four, sizeof four);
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
    const uint32_t i = index_detail::FirstAtLeast(chunk.sizes, chunk.count, need);
    *slot = {c, i};
    return chunk.offsets[i];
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
  const uint32_t i = index_detail::FirstAtLeast(mChunks[c]->offsets, mChunks[c]->count, offset);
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

inline void VuvFreeIndex::OpenGap(Chunk& chunk, uint32_t at) {
  // Groups of four from the top down; the highest group may reach three places past the end.
  for (uint32_t j = at + ((chunk.count - at + 3) & ~3u); j > at; j -= 4) {
    index_detail::MoveFour(chunk.offsets + j - 3, chunk.offsets + j - 4);
    index_detail::MoveFour(chunk.sizes + j - 3, chunk.sizes + j - 4);
  }
}

inline void VuvFreeIndex::CloseGap(Chunk& chunk, uint32_t at) {
  // Groups of four from the bottom up; the last group may read past the end.
  for (uint32_t j = at; j + 1 < chunk.count; j += 4) {
    index_detail::MoveFour(chunk.offsets + j, chunk.offsets + j + 1);
    index_detail::MoveFour(chunk.sizes + j, chunk.sizes + j + 1);
  }
}

inline void VuvFreeIndex::InsertAt(Slot slot, uint32_t offset, uint32_t size) {
  // At the end, or in front of a chunk's first entry: append to the chunk before instead, so
  // that no chunk's first offset falls.
  uint32_t c = slot.chunk;
  uint32_t i = slot.entry;
  if (i == 0 && c > 0) {
    --c;
    i = mChunks[c]->count;
  }
  if (mChunkCount == 0 || mChunks[c]->count == kChunkEntries) {
    InsertSplitting({c, i}, offset, size);
    return;
  }
  Chunk& chunk = *mChunks[c];
  OpenGap(chunk, i);
  chunk.offsets[i] = offset;
  chunk.sizes[i] = size;
  ++chunk.count;
  ++mCount;
  if (i == 0) mFirst[c] = offset;
  if (size > mLargest[c]) mLargest[c] = size;
  mBound = std::max(mBound, size);
}

inline void VuvFreeIndex::EraseAt(Slot slot) {
  const uint32_t c = slot.chunk;
  const uint32_t i = slot.entry;
  Chunk& chunk = *mChunks[c];
  --mCount;
  if (chunk.count == 1) {
    EraseChunk(c);
    return;
  }
  const uint32_t size = chunk.sizes[i];
  CloseGap(chunk, i);
  --chunk.count;
  if (i == 0) mFirst[c] = chunk.offsets[0];
  if (size == mLargest[c]) RecomputeLargest(c);
}

}  // namespace vuv::detail
