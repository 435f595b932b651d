/*
 * Keeps the pooled records that pin an object to a collision body, and turns a record's local pose
 * into a world pose from where that body is now.
 */
#include "weapon/StickInfo.h"

#include "collision/CollisionModel.h"
#include "collision/CollisionObject.h"

MemoryPool StickInfo::sMemoryPool("StickInfo");

bool StickInfo::PoolFull() {
  return sMemoryPool.IsBuilt() && sMemoryPool.GetInUse() >= sMemoryPool.GetCount();
}

StickInfo* StickInfo::Take() {
  // The record type is set only while the pool has neither blocks nor a block size, so a size set
  // earlier stands.
  if (!sMemoryPool.IsBuilt() && sMemoryPool.GetBlockSize() == 0) sMemoryPool.SetBlockType<StickInfo>();
  return sMemoryPool.New<StickInfo>();
}

void StickInfo::Give(StickInfo* record) { sMemoryPool.Delete(record); }

VekMatrix StickInfo::BodyMatrix() const {
  const CollisionModel* model = mCollision != nullptr ? mCollision->GetCollisionModel() : nullptr;
  if (model == nullptr || mBody < 0) {
    VekMatrix identity;
    identity.Reset();
    return identity;
  }
  return model->GetWorldMatrix(mBody, mCollision->GetMatrix(), mCollision->GetPose());
}

VekMatrix StickInfo::WorldMatrix() const { return VekMatrix(mLocalRotation, mLocalPosition) * BodyMatrix(); }
