#pragma once
// TreeGridObject: the entry that every object filed in a TreeGrid embeds: its bounding sphere, a
// filing radius its owner files with, and one object-data word that queries test against their
// filter mask (for collision objects, the collision type).
//
// While the object is filed, the block entry that holds it (TreeGridStack) carries the current
// sphere and data word: reads come from the entry, writes go to both copies, and taking the object
// out of the grid copies the entry back into the object. Moving an object does not re-file it:
// its owner calls TreeGrid::Update.
//
// The object is not copyable: a copy would name the same block slot as the original.

#include <cstdint>

#include "collision/TreeGridStack.h"
#include "core/VekVector3.h"
#include "core/VekVector4.h"

class TreeGridObject {
 public:
  // Not filed: sphere all 0, block null, index -1, cell -1.
  explicit TreeGridObject(int data = 0);
  TreeGridObject(const TreeGridObject&) = delete;
  TreeGridObject& operator=(const TreeGridObject&) = delete;

  // Centre and radius: from the block entry while filed, else the object's own.
  VekVector3 GetCollisionCenter() const;
  float GetCollisionRadius() const;
  // The whole sphere (centre in x, y, z, radius in w), read the same way.
  VekVector4 GetSphere() const;
  // Writes the centre into the object and, while filed, into its entry. Does not re-file.
  void SetCollisionCenter(const VekVector3& centre);
  // Writes the radius into the object and, while filed, into its entry; sets the filing radius.
  void SetCollisionRadius(float radius);

  // The record holds one data word, index 0; another index is ignored with a warning.
  void SetObjectData(int i, int value);
  uint32_t GetObjectData() const;

  // The radius its owner computes the filing size from (set with the radius; owners may narrow it).
  float GetFilingRadius() const { return mFilingRadius; }
  void SetFilingRadius(float radius) { mFilingRadius = radius; }

  bool IsFiled() const { return mBlock != nullptr; }
  // The cell the object is filed in, -1 when not filed.
  int GetCell() const { return mCell; }
  // The block and slot holding the entry; null and -1 when not filed.
  const TreeGridStack* GetBlock() const { return mBlock; }
  int GetIndex() const { return mIndex; }

 private:
  friend class TreeGrid;
  friend class TreeGridStack;

  TreeGridStack* mBlock = nullptr;
  int32_t mIndex = -1;
  VekVector4 mSphere{0.0f, 0.0f, 0.0f, 0.0f};  // world centre, radius in w
  float mFilingRadius = 0.0f;
  uint32_t mObjectData = 0;
  int32_t mCell = -1;
};

// The accessors the grid's queries and every moving object call, defined here so that they
// inline.
inline VekVector3 TreeGridObject::GetCollisionCenter() const {
  return mBlock ? VekVector3(mBlock->mSpheres[mIndex]) : VekVector3(mSphere);
}

inline float TreeGridObject::GetCollisionRadius() const {
  return mBlock ? mBlock->mSpheres[mIndex].w : mSphere.w;
}

inline VekVector4 TreeGridObject::GetSphere() const {
  return mBlock ? mBlock->mSpheres[mIndex] : mSphere;
}

inline void TreeGridObject::SetCollisionCenter(const VekVector3& centre) {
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

inline void TreeGridObject::SetCollisionRadius(float radius) {
  if (mBlock) mBlock->mSpheres[mIndex].w = radius;
  mSphere.w = radius;
  mFilingRadius = radius;
}

inline uint32_t TreeGridObject::GetObjectData() const {
  return mBlock ? mBlock->mData[mIndex] : mObjectData;
}
