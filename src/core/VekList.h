#pragma once
// VekList: an intrusive circular doubly linked list. The list object is itself the sentinel
// node (its owner points at the list, its object is null) followed by an element count. The
// nodes live inside the elements (or in a separate node array), so adding and removing never
// allocate.
//
// Invariants: a node is in at most one list; a linked node's owner is that list and its
// object is non-null; an unlinked node has owner and object null. Every walk ends at the
// sentinel, whose object is null, so an iterator reads null at the end.
//
// Removing the current element during a walk is allowed: removal clears the node's owner and
// object but keeps its next link, so advancing the iterator afterwards continues with the
// element that followed it (provided that one is still in the list).
//
// Safety beyond the bare links: a node that is destroyed while linked removes itself from its
// list, and a list that is destroyed unlinks all its nodes first, so neither leaves a dangling
// pointer behind. The constructor is constexpr so that registries kept in static lists are
// ready before any static initialiser adds to them. Main thread only.

#include <cstdint>

#include "core/VekError.h"

template <class T>
class VekList {
 public:
  class Node {
   public:
    constexpr Node() = default;
    // A copied element starts outside every list; assigning keeps the node where it is.
    constexpr Node(const Node&) {}
    Node& operator=(const Node&) { return *this; }
    ~Node() {
      if (mOwner != nullptr && mOwner->IsSentinel(this) == false) mOwner->Remove(this);
    }

    VekList* GetOwner() const { return mOwner; }
    T* GetObject() const { return mObject; }
    Node* GetNext() const { return mNext; }
    Node* GetPrev() const { return mPrev; }
    bool IsLinked() const { return mOwner != nullptr; }

   private:
    friend class VekList;
    constexpr Node(VekList* owner, Node* self) : mOwner(owner), mNext(self), mPrev(self) {}

    VekList* mOwner = nullptr;
    Node* mNext = nullptr;
    Node* mPrev = nullptr;
    T* mObject = nullptr;
  };

  // A node position; converts to the node's object, null at the end.
  class Itor {
   public:
    constexpr Itor() = default;
    constexpr explicit Itor(Node* node) : mNode(node) {}

    operator T*() const { return mNode != nullptr ? mNode->mObject : nullptr; }
    T* operator->() const { return mNode->mObject; }
    T& operator*() const { return *mNode->mObject; }
    Itor& operator++() {
      if (mNode != nullptr) mNode = mNode->mNext;
      return *this;
    }
    Itor operator++(int) {
      Itor old = *this;
      ++*this;
      return old;
    }
    Node* GetNode() const { return mNode; }
    friend bool operator==(const Itor& a, const Itor& b) { return a.mNode == b.mNode; }

   private:
    Node* mNode = nullptr;
  };

  constexpr VekList() : mHead(this, &mHead) {}
  ~VekList() {
    Clear();
    mHead.mOwner = nullptr;  // the sentinel's own destructor must not try to unlink it
  }
  VekList(const VekList&) = delete;
  VekList& operator=(const VekList&) = delete;

  // Appends the node at the tail with the given object (non-null). A node that is still in a
  // list is refused: linking it twice would corrupt both lists.
  void Add(Node* node, T* object) { InsertBefore(&mHead, node, object); }
  // Inserts at the head.
  void AddHead(Node* node, T* object) { InsertBefore(mHead.mNext, node, object); }
  // Inserts before `where`, a node of this list or the sentinel (End()).
  void InsertBefore(Node* where, Node* node, T* object) {
    VEK_ASSERT(object != nullptr);
    VEK_ASSERT(where != nullptr && where->mOwner == this);
    VEK_ASSERT(node->mOwner == nullptr);  // a node in a list cannot join another
    if (node->mOwner != nullptr) return;
    node->mOwner = this;
    node->mObject = object;
    node->mNext = where;
    node->mPrev = where->mPrev;
    where->mPrev->mNext = node;
    where->mPrev = node;
    ++mCount;
  }

  // Unlinks a node of this list (owner and object cleared, next kept for a running walk).
  // False when the node is not in this list.
  bool Remove(Node* node) {
    if (node == nullptr || node->mOwner != this || node == &mHead) return false;
    node->mPrev->mNext = node->mNext;
    node->mNext->mPrev = node->mPrev;
    node->mOwner = nullptr;
    node->mObject = nullptr;
    --mCount;
    return true;
  }

  // Unlinks every node without touching the elements.
  void Clear() {
    Node* node = mHead.mNext;
    while (node != &mHead) {
      Node* next = node->mNext;
      node->mOwner = nullptr;
      node->mObject = nullptr;
      node->mNext = nullptr;
      node->mPrev = nullptr;
      node = next;
    }
    mHead.mNext = &mHead;
    mHead.mPrev = &mHead;
    mCount = 0;
  }

  // Starts the list empty without touching its nodes: for elements whose memory is already
  // gone with them (a heap released whole).
  void Forget() {
    mHead.mNext = &mHead;
    mHead.mPrev = &mHead;
    mCount = 0;
  }

  int32_t GetCount() const { return mCount; }
  bool IsEmpty() const { return mCount == 0; }

  Itor Begin() const { return Itor(mHead.mNext); }
  Itor GetFirst() const { return Begin(); }
  Itor End() const { return Itor(const_cast<Node*>(&mHead)); }
  // The first and last objects, null when the list is empty.
  T* First() const { return mHead.mNext->mObject; }
  T* Last() const { return mHead.mPrev->mObject; }

  // Range-for over the objects: for (T* obj : list).
  class Range {
   public:
    explicit Range(Node* node) : mNode(node) {}
    T* operator*() const { return mNode->mObject; }
    Range& operator++() {
      mNode = mNode->mNext;
      return *this;
    }
    bool operator!=(const Range& other) const { return mNode != other.mNode; }

   private:
    Node* mNode;
  };
  Range begin() const { return Range(mHead.mNext); }
  Range end() const { return Range(const_cast<Node*>(&mHead)); }

 private:
  bool IsSentinel(const Node* node) const { return node == &mHead; }

  Node mHead;
  int32_t mCount = 0;
};
