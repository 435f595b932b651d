#pragma once
// TransparentHeap: the transparent phase queues. A singly linked list over a node array fixed
// at construction, kept in rising order of the sort key's upper 16 bits (the sort priority);
// entries of equal upper halves keep their submission order. Keys are stored complemented,
// as in the opaque heaps, so a larger stored key sorts first. A push into a full list is
// refused (false). Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

template <class T, class K>
class TransparentHeap {
 public:
  explicit TransparentHeap(int32_t capacity) : mNodes(static_cast<size_t>(capacity)) {
    Clear();
  }

  // Links the entry behind every entry whose stored key's upper 16 bits are >= its own.
  bool Push(const T& value, K storedKey) {
    if (mFree < 0) return false;
    const int32_t node = mFree;
    mFree = mNodes[node].next;
    mNodes[node].value = value;
    mNodes[node].key = storedKey;
    int32_t* link = &mHead;
    while (*link >= 0 && (mNodes[*link].key >> 16) >= (storedKey >> 16)) link = &mNodes[*link].next;
    mNodes[node].next = *link;
    *link = node;
    ++mCount;
    return true;
  }

  bool IsEmpty() const { return mCount == 0; }
  int32_t GetCount() const { return mCount; }
  int32_t GetCapacity() const { return static_cast<int32_t>(mNodes.size()); }
  // The head entry; only valid when not empty.
  const T& Top() const { return mNodes[mHead].value; }
  K TopKey() const { return mNodes[mHead].key; }
  void Pop() {
    if (mHead < 0) return;
    const int32_t node = mHead;
    mHead = mNodes[node].next;
    mNodes[node].next = mFree;
    mFree = node;
    --mCount;
  }
  // Every node back on the free list.
  void Clear() {
    const int32_t n = static_cast<int32_t>(mNodes.size());
    for (int32_t i = 0; i < n; ++i) mNodes[i].next = i + 1 < n ? i + 1 : -1;
    mFree = n > 0 ? 0 : -1;
    mHead = -1;
    mCount = 0;
  }

 private:
  struct Node {
    T value{};
    K key{};
    int32_t next = -1;
  };
  std::vector<Node> mNodes;
  int32_t mFree = -1;
  int32_t mHead = -1;
  int32_t mCount = 0;
};
