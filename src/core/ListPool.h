#pragma once
// ListPool: a short list of fixed capacity over one array allocated at construction. Appending
// beyond the capacity is refused with a warning; removing moves the last element into the
// removed one's place, so the order is not kept. T must be default-constructible and
// assignable; the vacated last slot is reset to T{} so that elements holding resources (such as
// handles) let go of them at once. Main thread only.

#include "core/VekError.h"

template <class T, class SizeT = int>
class ListPool {
 public:
  explicit ListPool(SizeT capacity)
      : mArray(new T[capacity > 0 ? size_t(capacity) : 0]),
        mCapacity(capacity > 0 ? capacity : SizeT(0)) {}
  ~ListPool() { delete[] mArray; }
  ListPool(const ListPool&) = delete;
  ListPool& operator=(const ListPool&) = delete;

  SizeT GetLength() const { return mLength; }
  SizeT GetCapacity() const { return mCapacity; }

  // True when an element equal to value is in the list.
  bool IsMember(const T& value) const { return IndexOf(value) >= 0; }
  // The index of the first element equal to value, or -1.
  SizeT IndexOf(const T& value) const {
    for (SizeT i = 0; i < mLength; ++i) {
      if (mArray[i] == value) return i;
    }
    return SizeT(-1);
  }

  // Appends at the end; false, with a warning, when the list is full.
  bool Add(const T& value) {
    VEK_FAIL_COND_V(mLength >= mCapacity, false, "list of capacity %d is full, element refused",
                    int(mCapacity));
    mArray[mLength++] = value;
    return true;
  }

  // Removes the element at index by moving the last element into its place. False for an
  // index out of the list.
  bool RemoveAt(SizeT index) {
    if (index < 0 || index >= mLength) return false;
    --mLength;
    if (index != mLength) mArray[index] = mArray[mLength];
    mArray[mLength] = T{};
    return true;
  }
  // Removes the first element equal to value; false when there is none.
  bool Remove(const T& value) { return RemoveAt(IndexOf(value)); }

  void Clear() {
    while (mLength > 0) mArray[--mLength] = T{};
  }

  T& operator[](SizeT index) {
    VEK_ASSERT(index >= 0 && index < mLength);
    return mArray[index];
  }
  const T& operator[](SizeT index) const {
    VEK_ASSERT(index >= 0 && index < mLength);
    return mArray[index];
  }

 private:
  T* mArray;
  SizeT mLength = 0;
  SizeT mCapacity;
};
