#include "collision/CollisionObject.h"

#include "collision/CollisionModel.h"
#include "collision/CollisionResult.h"
#include "core/VekNotBuilt.h"

bool CollisionObject::sCollideTrisWithAllPrimitives = false;
bool CollisionObject::sCollidingWithMesh = false;

CollisionObject::CollisionObject(CollisionObjectType type, CollisionModel* model)
    : mGridEntry(type), mModel(model) {}

float CollisionObject::GetSmallestCollisionDim() const {
  return 2.0f * mGridEntry.GetCollisionRadius();
}

bool CollisionObject::CheckForCollision(CollisionObject* other, Restrictor* restrictor) {
  CollisionModel* const selfModel = mModel;
  CollisionModel* const otherModel = other->mModel;
  if (!selfModel || !otherModel) return false;
  if (mIgnoredCollider == other || other->mIgnoredCollider == this) return false;

  // A model that counts as static makes its partners see it, or itself see them, as static or
  // rigid for the choice of masks.
  CollisionObjectType selfType = GetCollisionType();
  CollisionObjectType otherType = other->GetCollisionType();
  if (selfModel->mCountsAsStatic && otherModel->mCountsAsStatic) {
    selfType = kCollisionStatic;
    otherType = kCollisionStatic;
  } else if (selfModel->mCountsAsStatic) {
    if (otherType == kCollisionSoft) {
      selfType = kCollisionStatic;
    } else if (otherModel->mSeesStaticAsRigid) {
      selfType = kCollisionRigid;
    }
  } else if (otherModel->mCountsAsStatic) {
    if (selfModel->mSeesStaticAsRigid) {
      otherType = kCollisionRigid;
    } else if (selfType == kCollisionSoft) {
      otherType = kCollisionStatic;
    }
  }

  const CollisionMask otherMask = otherModel->GetCollisionMask(selfType);
  const CollisionMask selfMask = selfModel->GetCollisionMask(otherType);
  selfModel->PrepareCollision(this, otherModel, other, selfMask, otherMask);

  sCollidingWithMesh = false;
  sCollideTrisWithAllPrimitives = CollideTrisWithAllPrimitives();

  bool found = false;
  while (selfModel->CheckForCollision(this, other, restrictor)) {
    found = true;
    CollisionResult& result = CollisionModel::sCollisionResult;
    CollisionModel::RegisterCollision(result.body, result.otherBody);
    if (!sCollidingWithMesh) CollisionCallback(result, other, restrictor);
    // The other object sees the same contact from its side.
    const uint8_t body = result.body;
    result.body = result.otherBody;
    result.otherBody = body;
    result.normal = -result.normal;
    other->CollisionCallback(result, this, restrictor);
  }
  return found;
}

bool CollisionObject::CollisionCallback(const CollisionResult& result, CollisionObject* other,
                                        Restrictor* restrictor) {
  (void)result;
  (void)other;
  (void)restrictor;
  VEK_NOT_BUILT("CollisionObject::CollisionCallback");
  return false;
}

float CollisionObject::RayHit(const VekVector3& origin, const VekVector3& direction, float length,
                              VekVector3* normal, int* body, bool ordnanceOnly) const {
  if (!mModel) return 1.0f;
  return mModel->RayHit(GetMatrix(), GetPose(), origin, direction, length, normal, body,
                        ordnanceOnly);
}

bool CollisionObject::RayTest(const VekVector3& origin, const VekVector3& direction,
                              float length) const {
  if (!mModel) return false;
  return mModel->RayTest(GetMatrix(), GetPose(), origin, direction, length);
}
