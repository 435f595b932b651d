#pragma once
// VekHeap: a binary max-heap of {key, value} records in a fixed array, 1-based: record 1 is
// the top and record 0 holds a sentinel key that no pushed key should exceed. The array is
// either allocated by the heap (and freed with it) or supplied by the caller, who keeps it.
//
// Ties: a sinking record stops at the first child that is not strictly larger, and of two
// children the right one is taken only when strictly larger, so the order of equal keys is
// fixed by the push order.
//
// Guards: a push into a full heap is refused with a warning; a pop of an empty heap does
// nothing; sifting up stops at the root even when a key exceeds the sentinel. Main thread
// only.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "core/VekError.h"
#include "core/detail/VekContainerAlloc.h"

template <class T, class K>
class VekHeap {
 public:
  struct Record {
    K key{};
    T value{};
  };

  // Bytes a caller must supply as storage for a heap of this capacity (aligned for Record).
  static constexpr size_t StorageBytes(int32_t capacity) {
    return sizeof(Record) * size_t(capacity + 1);
  }

  // Without storage the heap allocates capacity + 1 records and owns them; with storage the
  // records are built in the caller's memory (StorageBytes(capacity) bytes), which the heap
  // never frees.
  VekHeap(int32_t capacity, K sentinel, void* storage = nullptr)
      : mCapacity(capacity > 0 ? capacity : 0), mOwnsStorage(storage == nullptr) {
    VEK_ASSERT(capacity > 0);
    if (storage == nullptr) {
      mRecords = vek::detail::ContainerNewArray<Record>(size_t(mCapacity) + 1);
    } else {
      VEK_ASSERT(reinterpret_cast<uintptr_t>(storage) % alignof(Record) == 0);
      mRecords = static_cast<Record*>(storage);
      for (int32_t i = 0; i <= mCapacity; ++i) new (&mRecords[i]) Record();
    }
    mRecords[0].key = sentinel;
  }
  ~VekHeap() {
    if (mOwnsStorage) {
      vek::detail::ContainerDeleteArray(mRecords);
    } else if constexpr (!std::is_trivially_destructible_v<Record>) {
      for (int32_t i = 0; i <= mCapacity; ++i) mRecords[i].~Record();
    }
  }
  VekHeap(const VekHeap&) = delete;
  VekHeap& operator=(const VekHeap&) = delete;

  // Inserts the record by sifting up from the new last place. False, with a warning and the
  // heap unchanged, when it is full.
  bool Push(const T& value, K key) {
    VEK_FAIL_COND_V(mCount >= mCapacity, false, "heap of %d records is full, push refused",
                    mCapacity);
    ++mCount;
    SiftUp(mCount, value, key);
    return true;
  }

  // Removes the top record (read it with Get(0) first). False when the heap is empty.
  bool Pop() {
    if (mCount <= 0) return false;
    Record last = mRecords[mCount];
    --mCount;
    int32_t i = 1;
    while (i <= mCount / 2) {
      int32_t j = 2 * i;
      if (j < mCount && mRecords[j].key < mRecords[j + 1].key) ++j;
      if (last.key >= mRecords[j].key) break;
      mRecords[i] = mRecords[j];
      i = j;
    }
    if (mCount > 0) mRecords[i] = last;
    mRecords[mCount + 1] = Record();  // drop what the vacated record held (a handle, say)
    return true;
  }

  // The value of record i + 1: Get(0) is the top. Only 0 <= i < GetCount() is valid; any
  // other index asserts and reads the sentinel record's value.
  const T& Get(int32_t i) const { return mRecords[Checked(i)].value; }
  const K& GetKey(int32_t i) const { return mRecords[Checked(i)].key; }

  // Moves record `index` (1-based, as the records are numbered) whose key was raised toward
  // the top, storing the given value and key: the sift-up of Push started at that record.
  void SortDown(int32_t index, const T& value, K key) {
    if (index < 1 || index > mCount) {
      VEK_ASSERT(index >= 1 && index <= mCount);
      return;
    }
    SiftUp(index, value, key);
  }

  bool IsEmpty() const { return mCount == 0; }
  int32_t GetCount() const { return mCount; }
  int32_t GetCapacity() const { return mCapacity; }
  void Clear() {
    for (int32_t i = 1; i <= mCount; ++i) mRecords[i] = Record();
    mCount = 0;
  }

 private:
  void SiftUp(int32_t i, const T& value, K key) {
    while (i > 1 && mRecords[i / 2].key < key) {
      mRecords[i] = mRecords[i / 2];
      i /= 2;
    }
    mRecords[i].key = key;
    mRecords[i].value = value;
  }
  int32_t Checked(int32_t i) const {
    if (i < 0 || i >= mCount) {
      VEK_ASSERT(i >= 0 && i < mCount);
      return 0;
    }
    return i + 1;
  }

  int32_t mCount = 0;
  int32_t mCapacity;
  Record* mRecords = nullptr;
  bool mOwnsStorage;
};
