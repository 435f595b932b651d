#pragma once
// EntityTerrain: the level's terrain height field as the collision manager's terrain object,
// so that rays and moving bodies meet the ground through the same interface as props. It is
// no placed entity: Skarnel::Init makes one in the host world. It answers rays from the
// terrain's own ray routine and tests the bodies of moving objects against the height field;
// while the terrain is switched off nothing meets it. Main thread only.

#include <cstdint>

#include "collision/CollisionObject.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"

class EntityTerrain : public CollisionObject {
 public:
  // Filed at the origin with radius 10000 and registered as the current collision manager's
  // terrain (when there is one).
  EntityTerrain();
  // Stops being the manager's terrain.
  ~EntityTerrain() override;

  const VekVector3& GetPosition() const override;
  const VekMatrix& GetMatrix() const override;
  // True when a body of other touched the ground and its callback accepted the contact.
  bool CheckForCollision(CollisionObject* other, Restrictor* restrictor) override;
  // The hit fraction (1.0: none), the terrain normal at the hit's x and z, body index 0.
  float RayHit(const VekVector3& origin, const VekVector3& direction, float length,
               VekVector3* normal, int* body, bool ordnanceOnly) const override;
  bool RayTest(const VekVector3& origin, const VekVector3& direction,
               float length) const override;
  CollisionObject* GetCollisionObject() { return this; }
  const CollisionObject* GetCollisionObject() const { return this; }

 private:
  uint32_t mGround;  // this ground's serial
};
