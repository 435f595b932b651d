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

const VekMatrix* CollisionBody::ParentJoint(const VuvPose* pose) const {
  return pose && mParentKey != 0 ? pose->FindJointMatrix(mParentKey) : nullptr;
}

VekMatrix CollisionBody::GetLocalMatrix(const VuvPose* pose) const {
  const VekMatrix* joint = ParentJoint(pose);
  return joint ? mMatrix * *joint : mMatrix;
}

VekMatrix CollisionBody::GetWorldMatrix(const VekMatrix& owner, const VuvPose* pose) const {
  // A body fixed to its owner (most are) is placed straight from its own matrix, no copy made.
  const VekMatrix* joint = ParentJoint(pose);
  return joint ? (mMatrix * *joint) * owner : mMatrix * owner;
}
