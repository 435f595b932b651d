/*
 * Tracks a byte ring by read offset and unread count and derives the write offset from them, which
 * tells a full ring from an empty one although both offsets coincide.
 */
#include "ui/VuvCircularBuffer.h"

#include <algorithm>
#include <cstring>

uint32_t VuvCircularBuffer::GetWriteOffset() const {
  const uint64_t w = uint64_t(mReadOffset) + mUsed;
  return uint32_t(w >= mSize ? w - mSize : w);
}

void VuvCircularBuffer::UpdateWritePos(uint32_t n) { mUsed += std::min(n, GetFree()); }

void VuvCircularBuffer::UpdateReadPos(uint32_t n) {
  n = std::min(n, mUsed);
  mUsed -= n;
  const uint64_t r = uint64_t(mReadOffset) + n;
  mReadOffset = uint32_t(r >= mSize ? r - mSize : r);
}

uint32_t VuvCircularBuffer::GetFreeBlock() const {
  if (mUsed >= mSize) return 0;
  const uint32_t w = GetWriteOffset();
  // Size 16, read 4, used 8: the write offset is 12, so the block is 4 of 8 free bytes.
  return mReadOffset <= w ? mSize - w : mReadOffset - w;
}

uint32_t VuvCircularBuffer::GetFreeAligned(uint32_t alignment) const {
  if (alignment == 0 || mSize == 0) return 0;
  // Measured on the unwrapped write offset, so that a full ring has no room.
  const uint64_t read = mReadOffset / alignment * uint64_t(alignment);
  // Size 16, read 5, used 6, alignment 4: read drops to 4, write rises to 12, leaving 8.
  const uint64_t write = (uint64_t(mReadOffset) + mUsed + alignment - 1) / alignment * alignment;
  const uint64_t distance = write - read;
  return distance < mSize ? uint32_t(mSize - distance) : 0;
}

uint32_t VuvCircularBuffer::ReadData(void* dest, uint32_t n, bool consume) {
  n = std::min(n, mUsed);
  uint8_t* out = static_cast<uint8_t*>(dest);
  const uint32_t first = std::min(n, mSize - mReadOffset);
  std::memcpy(out, mBuffer + mReadOffset, first);
  std::memcpy(out + first, mBuffer, n - first);
  if (consume) UpdateReadPos(n);
  return n;
}
