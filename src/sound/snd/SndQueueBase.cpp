/*
 * Moves the three ring indices and the slot states for a queue whose storage is passed in. Add
 * fills at the write index, Lock takes at the lock index and Unlock frees at the read index, so
 * items are released in the order they were taken.
 */
#include "sound/snd/SndQueueBase.h"

namespace Snd {

void QueueBase::InitUsed(State* states, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) states[i] = kFree;
}

void* QueueBase::Add(uint32_t itemSize, void* items, State* states, uint32_t n) {
  uint16_t w = mWriteIndex.load();
  if (states[w] == kFree) {
    states[w] = kFilled;
    mWriteIndex = Next(w, n);
    return Slot(itemSize, items, w);
  }
  if (!mOverwrite) return nullptr;
  w = Next(w, n);
  mWriteIndex = w;
  states[w] = kFilled;
  return Slot(itemSize, items, w);
}

void* QueueBase::Lock(uint32_t itemSize, void* items, State* states, uint32_t n) {
  const uint16_t l = mLockIndex.load();
  states[l] = kLocked;
  mLockIndex = Next(l, n);
  return Slot(itemSize, items, l);
}

void QueueBase::Unlock(void*, uint32_t, void*, State* states, uint32_t n) {
  const uint16_t r = mReadIndex.load();
  states[r] = kFree;
  mReadIndex = Next(r, n);
}

void* QueueBase::Peek(uint32_t itemSize, void* items, State*, uint8_t n, uint32_t offset) const {
  uint32_t i = mReadIndex.load() + offset;
  // One subtraction is enough as offset < n: with n = 8, read index 6 and offset 3 give slot 1.
  if (i >= n) i -= n;
  return Slot(itemSize, items, i);
}

uint16_t QueueBase::GetNumItems(const State* states, uint32_t n) const {
  const uint16_t w = mWriteIndex.load();
  const uint16_t r = mReadIndex.load();
  // Equal indices mean either full or empty; the state of the write slot tells which.
  if (states[w] != kFree) return uint16_t(n);
  if (w > r) return uint16_t(w - r);
  if (w < r) return uint16_t(w + n - r);
  return 0;
}

void QueueBase::Empty(uint32_t itemSize, void* items, State* states, uint32_t n,
                      void (*callback)(void* item, void* user), void* user) {
  const uint16_t w = mWriteIndex.load();
  uint16_t i = mLockIndex.load();
  for (uint32_t k = 0; k < n; ++k) {
    // In a full queue the lock index starts equal to the write index, so the first slot must not
    // end the loop.
    if (k > 0 && i == w) break;
    if (states[i] != kFilled) break;
    if (callback) callback(Slot(itemSize, items, i), user);
    states[i] = kFree;
    i = Next(i, n);
  }
  mReadIndex = w;
  mLockIndex = w;
}

}  // namespace Snd
