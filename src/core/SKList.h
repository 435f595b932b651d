#pragma once
// SKList: a list of values of type T with a fixed capacity, built from two VekLists over one
// node array: the used list (the elements, in order of addition) and the free list. Every
// node's object points at its own slot of a value array, so adding and removing never
// allocate; both arrays are allocated once at construction.
//
// A full list refuses a new element with a warning. Removal returns the position that
// followed the removed element, so a walk can remove as it goes:
//   for (auto it = list.Begin(); it != list.End();) it = Drop(*it) ? list.Remove(it) : ++it;
// (a removed node goes onto the free list, so its own next link no longer leads through the
// used list). Main thread only.

#include <cstdint>

#include "core/VekError.h"
#include "core/VekList.h"
#include "core/detail/VekContainerAlloc.h"

template <class T>
class SKList {
 public:
  using Node = typename VekList<T>::Node;
  using Itor = typename VekList<T>::Itor;

  explicit SKList(int32_t capacity) : mCapacity(capacity > 0 ? capacity : 0) {
    VEK_ASSERT(capacity > 0);
    if (mCapacity == 0) return;
    mNodes = vek::detail::ContainerNewArray<Node>(size_t(mCapacity));
    mValues = vek::detail::ContainerNewArray<T>(size_t(mCapacity));
    for (int32_t i = 0; i < mCapacity; ++i) mFree.Add(&mNodes[i], &mValues[i]);
  }
  ~SKList() {
    mUsed.Clear();
    mFree.Clear();
    vek::detail::ContainerDeleteArray(mNodes);
    vek::detail::ContainerDeleteArray(mValues);
  }
  SKList(const SKList&) = delete;
  SKList& operator=(const SKList&) = delete;

  // Stores the value in a free slot and appends it to the used list; returns the slot, or
  // null with a warning when all slots are in use.
  T* Add(const T& value) {
    VEK_FAIL_COND_V(mFree.IsEmpty(), nullptr, "list of %d entries is full, element refused",
                    mCapacity);
    Node* node = mFree.Begin().GetNode();
    T* slot = node->GetObject();
    mFree.Remove(node);
    *slot = value;
    mUsed.Add(node, slot);
    return slot;
  }

  // Returns the element at the iterator's node to the free list and gives the position that
  // followed it. A position that is not an element of this list changes nothing and gives
  // End().
  Itor Remove(Itor it) {
    Node* node = it.GetNode();
    if (node == nullptr || node->GetOwner() != &mUsed || node->GetObject() == nullptr) {
      return End();  // not an element (the end position is the used list's sentinel)
    }
    Itor next(node->GetNext());
    T* slot = node->GetObject();
    mUsed.Remove(node);
    mFree.Add(node, slot);
    return next;
  }
  // Removes the first element; false when the list is empty.
  bool RemoveFirst() {
    if (mUsed.IsEmpty()) return false;
    Remove(mUsed.Begin());
    return true;
  }

  // Moves every element back to the free list.
  void Clear() {
    while (RemoveFirst()) {
    }
  }

  Itor Begin() const { return mUsed.Begin(); }
  Itor End() const { return mUsed.End(); }
  int32_t GetCount() const { return mUsed.GetCount(); }
  int32_t GetCapacity() const { return mCapacity; }
  bool IsEmpty() const { return mUsed.IsEmpty(); }
  bool IsFull() const { return mFree.IsEmpty(); }
  const VekList<T>& GetUsedList() const { return mUsed; }

 private:
  VekList<T> mUsed;
  VekList<T> mFree;
  Node* mNodes = nullptr;
  T* mValues = nullptr;
  int32_t mCapacity;
};
