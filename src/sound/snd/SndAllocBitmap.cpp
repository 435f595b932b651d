/*
 * Hands out runs of equal-sized entries, with one bit per entry that is set while the entry is
 * taken. AllocBitmap finds and marks the runs in a bit array the caller supplies; MemoryBitmap
 * turns byte sizes into entry counts and entries into addresses. Initialize must come first, as it
 * sets the bit array and clears it.
 */
#include "sound/snd/SndAllocBitmap.h"

#include <bit>
#include <cstring>

namespace Snd {

void AllocBitmap::Initialize(uint8_t* bits, uint32_t entries) {
  mBits = bits;
  mBytes = uint32_t((uint64_t(entries) + 7) / 8);
  if (mBytes) std::memset(mBits, 0, mBytes);
  const uint32_t tail = entries % 8;
  // Marks the bits past the last entry as taken so that Alloc never returns them: 10 entries use 2
  // bytes, and 0xFC in the second blocks bits 10 to 15.
  if (tail) mBits[mBytes - 1] = uint8_t(0xFFu << tail);
}

// First fit, with runs allowed to cross bytes: if entries 0 to 4 are taken and byte 1 is clear, a
// request for 5 starts at entry 5, with 3 entries from byte 0 and the rest from byte 1.
bool AllocBitmap::Alloc(uint32_t count, Handle& out) {
  if (count == 0) return false;
  uint32_t runStart = 0;
  uint32_t runLength = 0;
  bool found = false;
  for (uint32_t byte = 0; byte < mBytes && !found; ++byte) {
    const uint8_t b = mBits[byte];
    if (b == 0) {
      if (runLength == 0) runStart = byte * 8;
      runLength += 8;
      found = runLength >= count;
    } else if (b == 0xFF) {
      runLength = 0;
    } else {
      for (uint32_t bit = 0; bit < 8; ++bit) {
        if (b & (1u << bit)) {
          runLength = 0;
          continue;
        }
        if (runLength == 0) runStart = byte * 8 + bit;
        if (++runLength >= count) {
          found = true;
          break;
        }
      }
    }
  }
  if (!found) return false;
  // The run found may be longer than asked for, so only count entries are marked.
  Reserve(runStart, count, true);
  out.first = runStart;
  out.count = count;
  return true;
}

void AllocBitmap::Reserve(uint32_t first, uint32_t count, bool inUse) {
  for (uint32_t i = first; i < first + count && i / 8 < mBytes; ++i) {
    const uint8_t mask = uint8_t(1u << (i % 8));
    if (inUse) {
      mBits[i / 8] |= mask;
    } else {
      mBits[i / 8] &= uint8_t(~mask);
    }
  }
}

uint32_t AllocBitmap::GetFreeEntries() const {
  uint32_t free = 0;
  for (uint32_t i = 0; i < mBytes; ++i) free += 8 - uint32_t(std::popcount(mBits[i]));
  return free;
}

bool AllocBitmap::ForEachEntry(bool (*fn)(uint32_t entry, void* user), void* user) const {
  for (uint32_t i = 0; i < mBytes * 8; ++i) {
    if ((mBits[i / 8] & (1u << (i % 8))) && !fn(i, user)) return false;
  }
  return true;
}

void MemoryBitmap::Initialize(void* start, uint32_t size, uint32_t entrySize, uint8_t* bits) {
  mStart = start;
  mSize = size;
  mEntrySize = entrySize;
  // A remainder smaller than one entry is left out. An entry size of 0 gives an empty map, from
  // which every Alloc fails.
  mBitmap.Initialize(bits, entrySize ? size / entrySize : 0);
}

uint32_t MemoryBitmap::EntriesFor(uint32_t bytes) const {
  // Rounds up in 64 bits so the sum cannot wrap: 33 bytes in entries of 32 take 2. Zero bytes give
  // 0 entries, which Alloc refuses.
  return mEntrySize ? uint32_t((uint64_t(bytes) + mEntrySize - 1) / mEntrySize) : 0;
}

bool MemoryBitmap::Alloc(uint32_t bytes, MemoryHandle& out) {
  AllocBitmap::Handle h;
  if (!mBitmap.Alloc(EntriesFor(bytes), h)) return false;
  out.first = h.first;
  out.count = h.count;
  return true;
}

bool MemoryBitmap::Resize(uint32_t bytes, MemoryHandle& handle) {
  const uint32_t oldCount = handle.count;
  // Released before the search so that the new run may overlap the old one. The start can change,
  // and no bytes are copied here.
  mBitmap.Reserve(handle.first, handle.count, false);
  AllocBitmap::Handle h;
  if (mBitmap.Alloc(EntriesFor(bytes), h)) {
    handle.first = h.first;
    handle.count = h.count;
    return true;
  }
  if (oldCount && mBitmap.Alloc(oldCount, h)) {
    handle.first = h.first;
    handle.count = h.count;
  }
  return false;
}

void MemoryBitmap::Free(MemoryHandle& handle) {
  mBitmap.Reserve(handle.first, handle.count, false);
  handle = MemoryHandle{};
}

uint8_t* MemoryBitmap::GetAddress(uint32_t entry) const {
  if (!mStart) return nullptr;
  // Widened before the multiplication, so the offset is computed in size_t rather than 32 bits.
  return static_cast<uint8_t*>(mStart) + size_t(entry) * mEntrySize;
}

}  // namespace Snd
