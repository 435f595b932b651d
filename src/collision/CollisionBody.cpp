#include "collision/CollisionBody.h"

#include "render/VuvPose.h"

bool CollisionBody::CheckForCollision(CollisionObject* self, CollisionObject* other,
                                      CollisionBody* otherBody, Restrictor* restrictor) {
  (void)self;
  (void)other;
  (void)otherBody;
  (void)restrictor;
  return false;
}

VekMatrix CollisionBody::GetLocalMatrix(const VuvPose* pose) const {
  if (pose && mParentKey != 0) {
    if (const VekMatrix* joint = pose->FindJointMatrix(mParentKey)) return mMatrix * *joint;
  }
  return mMatrix;
}

VekMatrix CollisionBody::GetWorldMatrix(const VekMatrix& owner, const VuvPose* pose) const {
  // A body fixed to its owner (most are) is placed straight from its own matrix, no copy made.
  if (pose && mParentKey != 0) {
    if (const VekMatrix* joint = pose->FindJointMatrix(mParentKey)) {
      return (mMatrix * *joint) * owner;
    }
  }
  return mMatrix * owner;
}
