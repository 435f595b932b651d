#pragma once
// TreeGridStack: one block of a grid cell's stack of entries. A cell points at its top block;
// each block holds up to 15 entries by value (bounding sphere, object-data word, object pointer)
// so that a query scans a cell without touching the objects, and links to the block below.
// Stacks stay dense: every block below the top is full, only the top may be partly filled, and
// a block goes back to the pool as soon as it empties.
//
// Blocks come from the pool sMemoryPool ("TreeGridStack"), sized from this type. When neither the
// pool nor the heap can give a block, AddObject refuses the entry (null) and leaves the stack as it
// was. The pool is emptied wholesale at the end of each game state: a grid never frees blocks it
// still holds.

#include <cstdint>

#include "core/MemoryPool.h"
#include "core/VekVector3.h"
#include "core/VekVector4.h"

class TreeGridObject;

class TreeGridStack {
 public:
  static constexpr int kEntries = 15;
  // Blocks the mission start gives the pool when nothing sized it before.
  static constexpr uint32_t kMaxStacks = 550;  // MAX_TREEGRID_STACKS

  // A fresh block from the pool (count 0, spheres 0, no next); null when none can be had.
  static TreeGridStack* NewBlock();
  // Returns the block to the pool.
  static void FreeBlock(TreeGridStack* block);
  // Gives the pool kMaxStacks blocks of this type's size when it has not been created yet.
  static void SizePool();

  // Adds an entry to the stack whose top is this block, in a fresh block when this one is full.
  // Returns the new top, or null (nothing changed) when a fresh block was needed and none could
  // be had.
  TreeGridStack* AddObject(TreeGridObject* object, const VekVector3& centre, float diameter);
  // Removes the object's entry from the stack whose top is this block: the entry is copied back
  // into the object, the hole is filled from this block's last entry, and an emptied block goes
  // back to the pool. Returns the new top (this, the next block, or null).
  TreeGridStack* RemoveObject(TreeGridObject* object);

  int GetCount() const { return mCount; }
  const TreeGridStack* GetNext() const { return mNext; }
  TreeGridObject* GetObject(int i) const { return mObjects[i]; }
  const VekVector4& GetSphere(int i) const { return mSpheres[i]; }
  uint32_t GetData(int i) const { return mData[i]; }

  static MemoryPool sMemoryPool;

 private:
  friend class TreeGrid;
  friend class TreeGridObject;

  TreeGridStack();

  int32_t mCount = 0;                   // entries in use, 0 to 15
  uint32_t mData[kEntries];             // object-data words
  VekVector4 mSpheres[kEntries];        // centre x, y, z; radius in w
  TreeGridObject* mObjects[kEntries];
  TreeGridStack* mNext = nullptr;       // the full block below, null at the bottom
};
