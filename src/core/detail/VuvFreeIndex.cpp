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
  auto* chunk = static_cast<Chunk*>(std::malloc(sizeof(Chunk)));
  if (!chunk) VekFatal("no memory for a heap index chunk");
  chunk->count = 0;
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

void VuvFreeIndex::InsertAt(Slot slot, uint32_t offset, uint32_t size) {
  if (mChunkCount == 0) InsertChunk(0, NewChunk());
  // At the end, or in front of a chunk's first entry: append to the chunk before instead, so
  // that no chunk's first offset falls.
  uint32_t c = slot.chunk;
  uint32_t i = slot.entry;
  if (i == 0 && c > 0) {
    --c;
    i = mChunks[c]->count;
  }
  if (mChunks[c]->count == kChunkEntries) {
    // Full: its upper half moves to a new chunk after it.
    Chunk* upper = NewChunk();
    Chunk& lower = *mChunks[c];
    constexpr uint32_t kHalf = kChunkEntries / 2;
    upper->count = kChunkEntries - kHalf;
    std::memcpy(upper->offsets, lower.offsets + kHalf, upper->count * sizeof(uint32_t));
    std::memcpy(upper->sizes, lower.sizes + kHalf, upper->count * sizeof(uint32_t));
    lower.count = kHalf;
    RecomputeLargest(c);
    InsertChunk(c + 1, upper);
    if (i > kHalf) {
      ++c;
      i -= kHalf;
    }
  }
  Chunk& chunk = *mChunks[c];
  const size_t move = chunk.count - i;
  std::memmove(chunk.offsets + i + 1, chunk.offsets + i, move * sizeof(uint32_t));
  std::memmove(chunk.sizes + i + 1, chunk.sizes + i, move * sizeof(uint32_t));
  chunk.offsets[i] = offset;
  chunk.sizes[i] = size;
  ++chunk.count;
  ++mCount;
  if (i == 0) mFirst[c] = offset;
  if (size > mLargest[c]) mLargest[c] = size;
  mBound = std::max(mBound, size);
}

void VuvFreeIndex::EraseAt(Slot slot) {
  const uint32_t c = slot.chunk;
  const uint32_t i = slot.entry;
  Chunk& chunk = *mChunks[c];
  const uint32_t size = chunk.sizes[i];
  --mCount;
  const size_t move = chunk.count - i - 1;
  std::memmove(chunk.offsets + i, chunk.offsets + i + 1, move * sizeof(uint32_t));
  std::memmove(chunk.sizes + i, chunk.sizes + i + 1, move * sizeof(uint32_t));
  if (--chunk.count == 0) {
    EraseChunk(c);
    return;
  }
  if (i == 0) mFirst[c] = chunk.offsets[0];
  if (size == mLargest[c]) RecomputeLargest(c);
}

}  // namespace vuv::detail
