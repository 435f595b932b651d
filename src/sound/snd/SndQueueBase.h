#pragma once
// Snd::QueueBase: the index part of a ring queue through which one producer thread and one
// consumer thread pass items without a lock. The item array and one state byte per slot
// belong to the derived queue and come with every call, with the item size and the slot count
// N (at most 255). Slot states: 0 free, 1 filled (added, not yet taken), 2 locked (taken, not
// yet released). The producer alone moves the write index and turns slots 0 -> 1; the consumer
// alone moves the lock and read indices and turns slots 1 -> 2 -> 0.

#include <atomic>
#include <cstdint>

namespace Snd {

class QueueBase {
 public:
  using State = std::atomic<uint8_t>;
  enum : uint8_t { kFree = 0, kFilled = 1, kLocked = 2 };

  explicit QueueBase(bool overwrite) : mOverwrite(overwrite) {}

  static void InitUsed(State* states, uint32_t n);
  // Producer: the slot to fill, or null when full and overwriting is off. With overwriting on, a
  // full queue gives the slot after the write index and leaves the write index on it.
  void* Add(uint32_t itemSize, void* items, State* states, uint32_t n);
  // Consumer: takes the next filled item (test IsEmpty first).
  void* Lock(uint32_t itemSize, void* items, State* states, uint32_t n);
  // Consumer: releases the oldest taken item.
  void Unlock(void* item, uint32_t itemSize, void* items, State* states, uint32_t n);
  // The item `offset` places after the read index (offset < n).
  void* Peek(uint32_t itemSize, void* items, State* states, uint8_t n, uint32_t offset) const;
  bool IsEmpty(const State* states) const { return states[mLockIndex.load()] == kFree; }
  bool IsFull(const State* states) const { return states[mWriteIndex.load()] != kFree; }
  // Filled and locked items.
  uint16_t GetNumItems(const State* states, uint32_t n) const;
  // Consumer, holding no locked item: frees every filled item from the lock index up to the
  // write index, passing each to the callback first.
  void Empty(uint32_t itemSize, void* items, State* states, uint32_t n,
             void (*callback)(void* item, void* user), void* user);

  uint16_t GetWriteIndex() const { return mWriteIndex.load(); }

 private:
  static uint16_t Next(uint16_t i, uint32_t n) { return uint16_t(uint32_t(i) + 1 >= n ? 0 : i + 1); }
  static void* Slot(uint32_t itemSize, void* items, uint32_t i) {
    return static_cast<uint8_t*>(items) + size_t(i) * itemSize;
  }

  std::atomic<uint16_t> mWriteIndex{0};
  std::atomic<uint16_t> mReadIndex{0};
  std::atomic<uint16_t> mLockIndex{0};
  bool mOverwrite;
};

}  // namespace Snd
