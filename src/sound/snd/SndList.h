#pragma once
// The engine's intrusive lists. None allocates; objects embed the nodes.
//  - ListSingle: circular, singly linked. The list object is its own terminator (an empty list
//    points at itself); a node is one pointer, null while it belongs to no list. Removal walks
//    the ring to find the predecessor.
//  - ListSorted: circular, doubly linked with the list as sentinel; with the sorted flag, keys
//    run from highest to lowest and equal keys keep their insertion order.
//  - List: circular, doubly linked, unsorted.
// No list takes a lock: one thread at a time.

#include <cstddef>
#include <cstdint>

namespace Snd {

class ListSingle {
 public:
  class Node {
   public:
    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() {
      if (IsAttached()) Remove();
    }

    Node* GetNext() const { return mNext; }
    // The node whose next link is this one (walks the ring); null when not attached.
    Node* GetPrevious() const {
      if (!mNext) return nullptr;
      const Node* p = this;
      while (p->mNext != this) p = p->mNext;
      return const_cast<Node*>(p);
    }
    bool IsAttached() const { return mNext != nullptr; }
    // Unlinks the node from its ring and clears its link.
    void Remove() {
      if (!mNext) return;
      GetPrevious()->mNext = mNext;
      mNext = nullptr;
    }
    // The object holding this node at `offset`; null for the list's terminator.
    void* GetObject(const ListSingle& list, size_t offset) const {
      if (this == list.GetTerminator()) return nullptr;
      return reinterpret_cast<uint8_t*>(const_cast<Node*>(this)) - offset;
    }

   private:
    friend class ListSingle;
    Node* mNext = nullptr;
  };

  class Itor {
   public:
    Itor() = default;
    explicit Itor(const ListSingle& list) : mNode(list.GetFirst()) {}
    Itor& operator++() {
      mNode = mNode->GetNext();
      return *this;
    }
    Node* GetNode() const { return mNode; }

   private:
    Node* mNode = nullptr;
  };

  ListSingle() { mHead.mNext = &mHead; }
  ~ListSingle() { mHead.mNext = nullptr; }
  ListSingle(const ListSingle&) = delete;
  ListSingle& operator=(const ListSingle&) = delete;

  Node* GetFirst() const { return mHead.mNext; }
  const Node* GetTerminator() const { return &mHead; }
  Node* GetTerminator() { return &mHead; }
  bool IsEmpty() const { return mHead.mNext == &mHead; }
  uint32_t GetCount() const {
    uint32_t n = 0;
    for (const Node* p = mHead.mNext; p != &mHead; p = p->mNext) ++n;
    return n;
  }
  void AddHead(Node& node) {
    node.mNext = mHead.mNext;
    mHead.mNext = &node;
  }
  void AddTail(Node& node) {
    Node* last = &mHead;
    while (last->mNext != &mHead) last = last->mNext;
    node.mNext = &mHead;
    last->mNext = &node;
  }
  // Clears the list without touching the nodes (their owners forget them).
  void Reset() { mHead.mNext = &mHead; }

  // Walks the objects of type T whose node member is at `offset`.
  template <typename T, typename Fn>
  void ForEach(size_t offset, Fn fn) const {
    for (Node* p = mHead.mNext; p != &mHead;) {
      Node* next = p->mNext;
      fn(static_cast<T*>(p->GetObject(*this, offset)));
      p = next;
    }
  }

 private:
  Node mHead;  // mHead.mNext is the first node; &mHead ends the ring
};

// A ListSingle node that knows the object holding it.
template <typename T>
struct ObjectLink : ListSingle::Node {
  T* object = nullptr;
};

// Walks the objects of a list of ObjectLink<T> nodes; the next node is taken before each call.
template <typename T, typename Fn>
void ForEachObject(const ListSingle& list, Fn fn) {
  for (ListSingle::Node* p = list.GetFirst(); p != list.GetTerminator();) {
    ListSingle::Node* next = p->GetNext();
    fn(static_cast<ObjectLink<T>*>(p)->object);
    p = next;
  }
}
// The first object of the list whose `name` is that hash; null when none is.
template <typename T>
T* FindObjectByName(const ListSingle& list, uint32_t name) {
  for (ListSingle::Node* p = list.GetFirst(); p != list.GetTerminator(); p = p->GetNext()) {
    T* object = static_cast<ObjectLink<T>*>(p)->object;
    if (object->name == name) return object;
  }
  return nullptr;
}
template <typename T>
T* FirstObject(const ListSingle& list) {
  return list.IsEmpty() ? nullptr : static_cast<ObjectLink<T>*>(list.GetFirst())->object;
}

// Circular, doubly linked, unsorted; the list object is the ring's sentinel.
class List {
 public:
  struct Node {
    Node* next = nullptr;
    Node* prev = nullptr;
    bool IsAttached() const { return next != nullptr; }
  };

  List() { mHead.next = mHead.prev = &mHead; }
  ~List() { mHead.next = mHead.prev = nullptr; }
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  Node* GetFirst() const { return mHead.next; }
  Node* GetLast() const { return mHead.prev; }
  const Node* GetTerminator() const { return &mHead; }
  Node* GetTerminator() { return &mHead; }
  bool IsEmpty() const { return mHead.next == &mHead; }
  void AddTail(Node& node) { InsertBefore(node, mHead); }
  // Links node in front of `before` (the terminator: at the end).
  static void InsertBefore(Node& node, Node& before) {
    node.next = &before;
    node.prev = before.prev;
    before.prev->next = &node;
    before.prev = &node;
  }
  // Links the node's neighbours together and clears its links.
  static void Remove(Node& node) {
    if (!node.next) return;
    node.prev->next = node.next;
    node.next->prev = node.prev;
    node.next = node.prev = nullptr;
  }

 private:
  Node mHead;
};

// A List whose nodes carry a sort key. With the sorted flag, keys run from highest to lowest and
// equal keys keep their insertion order; without it nodes are appended.
class ListSorted {
 public:
  struct Node : List::Node {
    float key = 0.0f;
    Node* Next() const { return static_cast<Node*>(next); }
  };
  enum : uint8_t { kSorted = 1 };

  void SetFlags(uint8_t flags) { mFlags = flags; }
  uint8_t GetFlags() const { return mFlags; }
  Node* GetFirst() const { return static_cast<Node*>(mList.GetFirst()); }
  Node* GetLast() const { return static_cast<Node*>(mList.GetLast()); }
  const List::Node* GetTerminator() const { return mList.GetTerminator(); }
  bool IsEmpty() const { return mList.IsEmpty(); }

  void Insert(Node& node) {
    List::Node* before = mList.GetTerminator();
    if (mFlags & kSorted) {
      for (List::Node* p = mList.GetFirst(); p != mList.GetTerminator(); p = p->next) {
        if (static_cast<Node*>(p)->key < node.key) {
          before = p;
          break;
        }
      }
    }
    List::InsertBefore(node, *before);
  }
  static void Remove(Node& node) { List::Remove(node); }

 private:
  List mList;
  uint8_t mFlags = 0;
};

}  // namespace Snd
