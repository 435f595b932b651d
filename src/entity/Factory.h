#pragma once
// Factory<Product, Definition, Desc>: the base of every definition (entity, weapon, ordnance
// and explosion classes) and its registry. Each instantiation keeps one list of the
// definitions constructed in the current game state, in construction order: a definition's
// registry index is its place in that order (0, 1, 2, ...), Find returns the first one filed
// under a type id, FindByIndex the one at an index.
//
// Definitions live in the state's heap and die with it: at state exit UnlinkAll forgets the
// whole list without running a destructor. A definition that is destroyed on its own (a test's
// definition on the stack) unlinks itself, unless its list was emptied since it registered.
//
// Definition must derive from Factory<Product, Definition, Desc>. Main thread only.

#include <cstdint>

#include "core/VuvHeapObject.h"

template <class Product, class Definition, class Desc>
class Factory : public VuvHeapObject {
 public:
  Factory(const Factory&) = delete;
  Factory& operator=(const Factory&) = delete;
  virtual ~Factory() { Unlink(); }

  // A new definition of this one's own kind, deriving from it under the new type id, in the
  // current heap; null when the heap cannot hold it or the kind cannot be derived.
  virtual Definition* Derive(uint32_t typeId) = 0;
  // A new instance of this definition; null when its pool is full or the kind builds nothing.
  virtual Product* Build(const Desc& desc) = 0;

  Definition* GetBase() const { return mBase; }
  uint32_t GetTypeId() const { return mTypeId; }
  int GetIndex() const { return mIndex; }

  // The earliest registered definition with that type id; null when none is.
  static Definition* Find(uint32_t typeId) {
    for (Factory* f = sList.head; f; f = f->mNext) {
      if (f->mTypeId == typeId) return static_cast<Definition*>(f);
    }
    return nullptr;
  }
  // The definition at that registry index; null when none is.
  static Definition* FindByIndex(int index) {
    for (Factory* f = sList.head; f; f = f->mNext) {
      if (f->mIndex == index) return static_cast<Definition*>(f);
    }
    return nullptr;
  }
  static int GetCount() { return sList.count; }
  // The first registered definition, and the one after a definition, for walking the list.
  static Definition* GetFirst() { return static_cast<Definition*>(sList.head); }
  Definition* GetNext() const { return static_cast<Definition*>(mNext); }

  // Forgets every definition without touching it (they die with the state's heap).
  static void UnlinkAll() {
    sList.head = nullptr;
    sList.tail = nullptr;
    sList.count = 0;
    ++sList.generation;
  }

 protected:
  // Registers the definition at the tail of the list under the next index.
  Factory(Definition* base, uint32_t typeId) : mBase(base), mTypeId(typeId) {
    mIndex = sList.count++;
    mGeneration = sList.generation;
    mPrev = sList.tail;
    if (sList.tail) {
      sList.tail->mNext = this;
    } else {
      sList.head = this;
    }
    sList.tail = this;
    mLinked = true;
  }

 private:
  struct List {
    Factory* head = nullptr;
    Factory* tail = nullptr;
    int count = 0;
    uint32_t generation = 0;  // changes with every UnlinkAll
  };

  void Unlink() {
    if (!mLinked || mGeneration != sList.generation) return;
    (mPrev ? mPrev->mNext : sList.head) = mNext;
    (mNext ? mNext->mPrev : sList.tail) = mPrev;
    --sList.count;
    mLinked = false;
  }

  inline static List sList;

  Factory* mNext = nullptr;
  Factory* mPrev = nullptr;
  Definition* mBase;
  uint32_t mTypeId;
  int mIndex = 0;
  uint32_t mGeneration = 0;
  bool mLinked = false;
};
