/*
 * Answers contact and ray tests for a body whose shape is a triangle mesh. The tester's primitive
 * sets up a contact test once, then yields one polygon at a time through the shared
 * CollisionModel::sCollisionResult, and each goes to the tester's callback before the next is
 * sought. Rays are passed to the mesh as they come.
 */
#include "collision/CollisionBodyMesh.h"

#include "collision/CollisionMesh.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionObject.h"
#include "collision/CollisionPrimitive.h"
#include "core/VekHash.h"

CollisionBodyMesh::CollisionBodyMesh(const CollisionMesh* mesh, const char* name,
                                     const VekMatrix& matrix, uint32_t parentKey)
    : CollisionBody(matrix, VekHash(name), parentKey), mMesh(mesh) {}

bool CollisionBodyMesh::ReceiveCollision(const VekMatrix& testerWorld,
                                         const CollisionPrimitive& tester,
                                         CollisionObject* testerObject, const VekMatrix& ownWorld,
                                         CollisionObject* ownObject, Restrictor* restrictor) {
  if (!mMesh) return false;
  // This must come first: the loop below works on what it sets up, and a false here ends the test
  // before the flag or a callback is touched.
  if (!tester.InitMeshCollision(testerWorld, *mMesh, ownWorld, testerObject->GetMeshMover())) {
    return false;
  }
  CollisionObject::sCollidingWithMesh = true;
  VekVector3 last = testerObject->GetPosition();
  bool contact = false;
  CollisionResult& result = CollisionModel::sCollisionResult;
  // Each step consumes the polygon it reports, so the loop ends with the candidate list.
  while (tester.CollideMesh(testerWorld, *mMesh, ownWorld, result.normal, result.depth)) {
    if (testerObject->CollisionCallback(result, ownObject, restrictor)) {
      // testerWorld stays as passed in, so the running test is told how far the callback moved the
      // tester. From x 5 to x 5.2 it passes on 0.2, and the next contact measures from 5.2.
      const VekVector3 now = testerObject->GetPosition();
      CollisionPrimitive::MoveMeshTestPos(now - last);
      last = now;
      contact = true;
    }
  }
  return contact;
}

bool CollisionBodyMesh::RayTest(const VuvPose* pose, const VekVector3& origin,
                                const VekVector3& direction, float length) const {
  (void)pose;
  return mMesh && mMesh->RayTest(origin, direction, length);
}

float CollisionBodyMesh::RayHit(const VuvPose* pose, const VekVector3& origin,
                                const VekVector3& direction, float length,
                                VekVector3* normal) const {
  (void)pose;
  if (!mMesh) return 1.0f;
  return mMesh->RayHit(origin, direction, length, normal);
}

bool CollisionBodyMesh::CollideTerrain(const VekMatrix& world, VekVector3& normal, float& depth,
                                       VekVector3& point) const {
  (void)world;
  (void)normal;
  (void)depth;
  (void)point;
  return false;
}

void CollisionBodyMesh::Render(const VekMatrix& world) const {
  if (mMesh) mMesh->Render(world);
}
