/*
 * Adds and removes entries in a chain of pooled blocks, keeping each object's block pointer and
 * slot index in step with where its entry lies. Both operations run on the top block and return
 * the top to use next, since adding may put a block above it and removing may free it.
 */
#include "collision/TreeGridStack.h"

#include <new>

#include "collision/TreeGridObject.h"

MemoryPool TreeGridStack::sMemoryPool("TreeGridStack");

TreeGridStack::TreeGridStack() {
  for (int i = 0; i < kEntries; ++i) {
    mData[i] = 0;
    mSpheres[i] = VekVector4(0.0f, 0.0f, 0.0f, 0.0f);
    mObjects[i] = nullptr;
  }
}

TreeGridStack* TreeGridStack::NewBlock() {
  void* block = sMemoryPool.Allocate(sizeof(TreeGridStack));
  return block ? ::new (block) TreeGridStack() : nullptr;
}

void TreeGridStack::FreeBlock(TreeGridStack* block) {
  if (!block) return;
  block->~TreeGridStack();
  sMemoryPool.Free(block);
}

void TreeGridStack::SizePool() {
  if (sMemoryPool.IsBuilt() || sMemoryPool.GetCount() != 0) return;
  sMemoryPool.SetBlockType<TreeGridStack>();
  sMemoryPool.SetCount(kMaxStacks);
}

TreeGridStack* TreeGridStack::AddObject(TreeGridObject* object, const VekVector3& centre,
                                        float diameter) {
  TreeGridStack* top = this;
  if (mCount == kEntries) {
    top = NewBlock();
    if (!top) return nullptr;
    top->mNext = this;
  }
  const int i = top->mCount;
  top->mObjects[i] = object;
  // Queries need a radius, so a diameter of 6 is stored as 3.
  top->mSpheres[i] = VekVector4(centre, diameter * 0.5f);
  top->mData[i] = object->mObjectData;
  object->mBlock = top;
  object->mIndex = i;
  ++top->mCount;
  return top;
}

TreeGridStack* TreeGridStack::RemoveObject(TreeGridObject* object) {
  TreeGridStack* const block = object->mBlock;
  const int slot = object->mIndex;
  // Copied out first, because the fill below may overwrite this slot.
  object->mSphere = block->mSpheres[slot];
  object->mObjectData = block->mData[slot];
  object->mBlock = nullptr;
  object->mIndex = -1;

  // Keep the stack dense: the top block's last entry fills the hole.
  const int last = mCount - 1;
  TreeGridObject* const moved = mObjects[last];
  // When the object is itself the top's last entry there is no hole, and filling would set its
  // cleared block and index again.
  if (moved != object) {
    block->mObjects[slot] = moved;
    block->mSpheres[slot] = mSpheres[last];
    block->mData[slot] = mData[last];
    moved->mBlock = block;
    moved->mIndex = slot;
  }
  mObjects[last] = nullptr;
  mCount = last;
  if (mCount > 0) return this;
  // Read before the block is freed.
  TreeGridStack* const next = mNext;
  FreeBlock(this);
  return next;
}
