#pragma once
// CollisionObject: the base of everything that takes part in collision. It carries a collision
// type (kept as the data word of its grid entry), a collision model of bodies that it points to
// but does not own, and the positions the collision step works from.
//
// This is the part that collision models and bodies drive: the contact test between two objects
// and the ray tests. Registration with the collision manager, the foley halves and the links to
// game objects come with the collision manager; until then the base response to a contact does
// nothing.

#include <cstdint>

#include "collision/CollisionObjectType.h"
#include "collision/TreeGridObject.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"

class CollisionModel;
class Restrictor;
class VuvPose;
struct CollisionResult;

class CollisionObject {
 public:
  // Not registered; zero sphere; no ignored collider; mass 1; collided last step; zero positions.
  CollisionObject(CollisionObjectType type, CollisionModel* model);
  virtual ~CollisionObject() = default;
  CollisionObject(const CollisionObject&) = delete;
  CollisionObject& operator=(const CollisionObject&) = delete;

  // World position and matrix of the object.
  virtual const VekVector3& GetPosition() const = 0;
  virtual void SetPosition(const VekVector3& position) { (void)position; }
  // Twice the grid entry's radius.
  virtual float GetSmallestCollisionDim() const;
  // Tests this object against other and hands every contact to both callbacks; true when
  // there was one. Objects without a model, or ignoring each other, never collide.
  virtual bool CheckForCollision(CollisionObject* other, Restrictor* restrictor);
  // The object's reaction to one contact; true when it reacted.
  virtual bool CollisionCallback(const CollisionResult& result, CollisionObject* other,
                                 Restrictor* restrictor);
  // The fraction of the ray's length at the nearest hit (1.0 for none), with the world normal
  // and the body index of that hit when asked for. Without a model: 1.0, outputs untouched.
  virtual float RayHit(const VekVector3& origin, const VekVector3& direction, float length,
                       VekVector3* normal, int* body, bool ordnanceOnly) const;
  virtual bool RayTest(const VekVector3& origin, const VekVector3& direction, float length) const;
  // Receives per body the negated terrain contact depth.
  virtual void SetTerrainHeight(int body, float height) {
    (void)body;
    (void)height;
  }
  // Objects whose mesh contacts are offered to every one of their bodies.
  virtual bool CollideTrisWithAllPrimitives() const { return false; }
  virtual const VekMatrix& GetMatrix() const = 0;
  // The pose of animated objects; null for the rest.
  virtual const VuvPose* GetPose() const { return nullptr; }
  virtual bool IsAChunk() const { return false; }

  CollisionObjectType GetCollisionType() const {
    return static_cast<CollisionObjectType>(mGridEntry.GetObjectData());
  }
  void SetCollisionType(CollisionObjectType type) { mGridEntry.SetObjectData(0, type); }

  CollisionModel* GetCollisionModel() const { return mModel; }
  void SetCollisionModel(CollisionModel* model) { mModel = model; }
  CollisionObject* GetIgnoredCollider() const { return mIgnoredCollider; }
  void SetIgnoredCollider(CollisionObject* object) { mIgnoredCollider = object; }
  float GetMass() const { return mMass; }
  void SetMass(float mass) { mMass = mass; }
  // Where the last collision sweep left the object; the start of the next sweep.
  const VekVector3& GetStepPosition() const { return mStepPosition; }
  void SetStepPosition(const VekVector3& position) { mStepPosition = position; }
  TreeGridObject& GetGridEntry() { return mGridEntry; }
  const TreeGridObject& GetGridEntry() const { return mGridEntry; }

  // The current tester's CollideTrisWithAllPrimitives, read by the mesh tests.
  static bool sCollideTrisWithAllPrimitives;
  // Set while a contact comes from a mesh body: the mesh path has already called the
  // tester's callback.
  static bool sCollidingWithMesh;

 private:
  TreeGridObject mGridEntry;  // sphere and type; data word 0 is the collision type
  CollisionModel* mModel = nullptr;
  CollisionObject* mIgnoredCollider = nullptr;
  float mMass = 1.0f;
  bool mCollidedLastStep = true;
  VekVector3 mStepPosition{0.0f, 0.0f, 0.0f};
  VekVector3 mRegistrationPosition{0.0f, 0.0f, 0.0f};
};
