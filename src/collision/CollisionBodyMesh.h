#pragma once
// CollisionBodyMesh: a collision body made of a triangle mesh from the mesh registry, which it
// points to but does not own. A mesh body never starts a contact test: primitives of other
// objects test against it, one polygon contact at a time, and the tester's own callback answers
// each contact as it comes. Rays reach the mesh directly, in the owner's frame, without the
// body's matrix or the pose.

#include <cstdint>

#include "collision/CollisionBody.h"

class CollisionMesh;

class CollisionBodyMesh : public CollisionBody {
 public:
  // The name is hashed (VekHash); parentKey is the VekTEMPHash of the parent joint's name. A
  // null mesh makes a body that nothing touches.
  CollisionBodyMesh(const CollisionMesh* mesh, const char* name, const VekMatrix& matrix,
                    uint32_t parentKey);

  // Runs the mesh test of the tester's primitive: every contact goes to the tester's
  // CollisionCallback at once, and each one it accepts moves the test along with the
  // tester. True when the callback accepted a contact.
  bool ReceiveCollision(const VekMatrix& testerWorld, const CollisionPrimitive& tester,
                        CollisionObject* testerObject, const VekMatrix& ownWorld,
                        CollisionObject* ownObject, Restrictor* restrictor) override;
  // The mesh's bounding box only.
  bool RayTest(const VuvPose* pose, const VekVector3& origin, const VekVector3& direction,
               float length) const override;
  float RayHit(const VuvPose* pose, const VekVector3& origin, const VekVector3& direction,
               float length, VekVector3* normal) const override;
  // Meshes never meet the terrain.
  bool CollideTerrain(const VekMatrix& world, VekVector3& normal, float& depth,
                      VekVector3& point) const override;
  void Render(const VekMatrix& world) const override;

  const CollisionMesh* GetMesh() const { return mMesh; }

 private:
  const CollisionMesh* mMesh = nullptr;
};
