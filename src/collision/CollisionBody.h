#pragma once
// CollisionBody: one piece of a collision model, a primitive shape or a triangle mesh, placed by
// its own matrix relative to the owning object, or relative to a joint of the object's pose when
// it names a parent joint. Bodies answer the per-pair contact test, the terrain test and the ray
// tests of their model. Rays reach a body in the owning object's frame.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"

class CollisionObject;
class CollisionPrimitive;
class Restrictor;
class VuvPose;

class CollisionBody {
 public:
  virtual ~CollisionBody() = default;
  CollisionBody& operator=(const CollisionBody&) = delete;

  // Tests this body of self against otherBody of other; true on contact, which then sits in
  // CollisionModel::sCollisionResult. Only primitive bodies start a test.
  virtual bool CheckForCollision(CollisionObject* self, CollisionObject* other,
                                 CollisionBody* otherBody, Restrictor* restrictor);
  // The same test with both bodies' world matrices given (the model's pair loop builds each
  // body's once per test, not once per pair). By default they are built again.
  virtual bool CheckForCollisionAt(CollisionObject* self, const VekMatrix& ownWorld,
                                   CollisionObject* other, CollisionBody* otherBody,
                                   const VekMatrix& otherWorld, Restrictor* restrictor) {
    (void)ownWorld;
    (void)otherWorld;
    return CheckForCollision(self, other, otherBody, restrictor);
  }
  // The tester's primitive at testerWorld against this body at ownWorld.
  virtual bool ReceiveCollision(const VekMatrix& testerWorld, const CollisionPrimitive& tester,
                                CollisionObject* testerObject, const VekMatrix& ownWorld,
                                CollisionObject* ownObject, Restrictor* restrictor) = 0;
  // Rays in the owning object's frame: origin, unit direction, length.
  virtual bool RayTest(const VuvPose* pose, const VekVector3& origin, const VekVector3& direction,
                       float length) const = 0;
  // The fraction of the length at the first hit, 1.0 for none; the normal (owner's frame) of
  // a hit when asked for.
  virtual float RayHit(const VuvPose* pose, const VekVector3& origin, const VekVector3& direction,
                       float length, VekVector3* normal) const = 0;
  // The body at world against the terrain: true on contact with the normal, depth and point.
  virtual bool CollideTerrain(const VekMatrix& world, VekVector3& normal, float& depth,
                              VekVector3& point) const = 0;
  // Debug drawing at the body's world matrix.
  virtual void Render(const VekMatrix& world) const = 0;
  virtual float GetHeight() const { return 0.0f; }

  // The body's matrix, carried by its parent joint when the pose holds that joint.
  VekMatrix GetLocalMatrix(const VuvPose* pose) const;
  // GetLocalMatrix placed by the owner's world matrix.
  VekMatrix GetWorldMatrix(const VekMatrix& owner, const VuvPose* pose) const;

  const VekMatrix& GetMatrix() const { return mMatrix; }
  uint32_t GetNameHash() const { return mNameHash; }
  // VekTEMPHash of the parent joint's name; 0 for none.
  uint32_t GetParentKey() const { return mParentKey; }

 protected:
  CollisionBody(const VekMatrix& matrix, uint32_t nameHash, uint32_t parentKey)
      : mMatrix(matrix), mNameHash(nameHash), mParentKey(parentKey) {}
  // Kinds that can be copied (a primitive body) copy the placement with them.
  CollisionBody(const CollisionBody&) = default;
  // The parent joint's matrix in the pose, null when the body is fixed to its owner.
  const VekMatrix* ParentJoint(const VuvPose* pose) const;

  VekMatrix mMatrix;        // relative to the owner, or to the parent joint
  uint32_t mNameHash = 0;   // VekHash of the body's name
  uint32_t mParentKey = 0;  // key of the parent joint in the pose's joint table
};
