/*
 * This is the slower half of the index: its memory, chunk splits and directory edits, behind the
 * inline operations of the header. InsertAt comes here when no chunk exists or the target chunk is
 * full; InsertSplitting makes room and calls InsertAt again to store the entry. EraseAt calls
 * EraseChunk when a chunk loses its last entry. The three directory arrays share one position and
 * one capacity, so an insertion or removal must shift all three alike.
 */
#include "core/detail/VuvFreeIndex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/VekError.h"

namespace vuv::detail {

namespace {

template <class T>
T* Grow(T* array, uint32_t capacity) {
  T* grown = static_cast<T*>(std::realloc(array, sizeof(T) * capacity));
  if (!grown) VekFatal("no memory for a heap index of %u chunks", capacity);
  return grown;
}

}  // namespace

void VuvFreeIndex::Clear() {
  for (uint32_t c = 0; c < mChunkCount; ++c) std::free(mChunks[c]);
  std::free(mChunks);
  std::free(mFirst);
  std::free(mLargest);
  mChunks = nullptr;
  mFirst = mLargest = nullptr;
  mChunkCount = mCapacity = 0;
  // With a bound of 0, FirstFit turns down any nonzero need without a scan.
  mBound = 0;
  mCount = 0;
}

void VuvFreeIndex::RecomputeLargest(uint32_t c) {
  const Chunk& chunk = *mChunks[c];
  uint32_t largest = 0;
  for (uint32_t i = 0; i < chunk.count; ++i) largest = std::max(largest, chunk.sizes[i]);
  mLargest[c] = largest;
}

VuvFreeIndex::Chunk* VuvFreeIndex::NewChunk() {
  // Zeroed, so that the scans, which read whole groups of entries, never read unset ones.
  auto* chunk = static_cast<Chunk*>(std::aligned_alloc(alignof(Chunk), sizeof(Chunk)));
  if (!chunk) VekFatal("no memory for a heap index chunk");
  std::memset(chunk, 0, sizeof(Chunk));
  return chunk;
}

void VuvFreeIndex::InsertChunk(uint32_t at, Chunk* chunk) {
  if (mChunkCount == mCapacity) {
    mCapacity = mCapacity ? 2 * mCapacity : 4;
    mChunks = Grow(mChunks, mCapacity);
    mFirst = Grow(mFirst, mCapacity);
    mLargest = Grow(mLargest, mCapacity);
  }
  const size_t move = mChunkCount - at;
  std::memmove(mChunks + at + 1, mChunks + at, move * sizeof *mChunks);
  std::memmove(mFirst + at + 1, mFirst + at, move * sizeof *mFirst);
  std::memmove(mLargest + at + 1, mLargest + at, move * sizeof *mLargest);
  mChunks[at] = chunk;
  ++mChunkCount;
  // An empty chunk gets a placeholder 0; InsertAt replaces it when it stores entry 0.
  mFirst[at] = chunk->count ? chunk->offsets[0] : 0;
  RecomputeLargest(at);
}

void VuvFreeIndex::EraseChunk(uint32_t at) {
  std::free(mChunks[at]);
  const size_t move = mChunkCount - at - 1;
  std::memmove(mChunks + at, mChunks + at + 1, move * sizeof *mChunks);
  std::memmove(mFirst + at, mFirst + at + 1, move * sizeof *mFirst);
  std::memmove(mLargest + at, mLargest + at + 1, move * sizeof *mLargest);
  --mChunkCount;
}

void VuvFreeIndex::InsertSplitting(Slot slot, uint32_t offset, uint32_t size) {
  if (mChunkCount == 0) InsertChunk(0, NewChunk());
  uint32_t c = slot.chunk;
  uint32_t i = slot.entry;
  if (mChunks[c]->count == kChunkEntries) {
    // Full: its upper half moves to a new chunk after it.
    Chunk* upper = NewChunk();
    Chunk& lower = *mChunks[c];
    constexpr uint32_t kHalf = kChunkEntries / 2;
    upper->count = kChunkEntries - kHalf;
    std::memcpy(upper->offsets, lower.offsets + kHalf, upper->count * sizeof(uint32_t));
    std::memcpy(upper->sizes, lower.sizes + kHalf, upper->count * sizeof(uint32_t));
    lower.count = kHalf;
    // The largest size may have left with the upper half; InsertChunk computes the new chunk's
    // own.
    RecomputeLargest(c);
    InsertChunk(c + 1, upper);
    // With 64 entries, entry 40 becomes entry 8 of the upper chunk. Entry 32 stays and is appended
    // to the lower half, where InsertAt would redirect an insertion before the upper chunk's first
    // entry anyway.
    if (i > kHalf) {
      ++c;
      i -= kHalf;
    }
  }
  InsertAt({c, i}, offset, size);
}

}  // namespace vuv::detail
