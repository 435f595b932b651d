/*
 * Sets an entry's data word, at construction and later, keeping the object's copy equal to its
 * block slot's.
 */
#include "collision/TreeGridObject.h"

#include "collision/TreeGridStack.h"
#include "core/VekError.h"

TreeGridObject::TreeGridObject(int data) : mObjectData(uint32_t(data)) {}

void TreeGridObject::SetObjectData(int i, int value) {
  VEK_FAIL_COND(i != 0, "grid object data word %d does not exist", i);
  mObjectData = uint32_t(value);
  if (mBlock) mBlock->mData[mIndex] = uint32_t(value);
}
