#include "collision/TreeGridObject.h"

#include "collision/TreeGridStack.h"
#include "core/VekError.h"

TreeGridObject::TreeGridObject(int data) : mObjectData(uint32_t(data)) {}

VekVector3 TreeGridObject::GetCollisionCenter() const {
  return mBlock ? VekVector3(mBlock->mSpheres[mIndex]) : VekVector3(mSphere);
}

float TreeGridObject::GetCollisionRadius() const {
  return mBlock ? mBlock->mSpheres[mIndex].w : mSphere.w;
}

VekVector4 TreeGridObject::GetSphere() const {
  return mBlock ? mBlock->mSpheres[mIndex] : mSphere;
}

void TreeGridObject::SetCollisionCenter(const VekVector3& centre) {
  const VekVector3 c = centre;  // centre may be a view of the entry itself
  if (mBlock) {
    VekVector4& entry = mBlock->mSpheres[mIndex];
    entry.x = c.x;
    entry.y = c.y;
    entry.z = c.z;
  }
  mSphere.x = c.x;
  mSphere.y = c.y;
  mSphere.z = c.z;
}

void TreeGridObject::SetCollisionRadius(float radius) {
  if (mBlock) mBlock->mSpheres[mIndex].w = radius;
  mSphere.w = radius;
  mFilingRadius = radius;
}

void TreeGridObject::SetObjectData(int i, int value) {
  VEK_FAIL_COND(i != 0, "grid object data word %d does not exist", i);
  mObjectData = uint32_t(value);
  if (mBlock) mBlock->mData[mIndex] = uint32_t(value);
}

uint32_t TreeGridObject::GetObjectData() const {
  return mBlock ? mBlock->mData[mIndex] : mObjectData;
}
