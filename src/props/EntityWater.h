#pragma once
// EntityWater: the level's water surface as the collision manager's water object. It answers
// rays only (no body ever touches it) and runs the water's update as a turn task. Skarnel::Init
// makes one in the host world. Main thread only.

#include "collision/CollisionObject.h"
#include "core/Thread.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"

class EntityWater : public CollisionObject, public Thread {
 public:
  // Filed at the origin with radius 10000, registered as the current collision manager's water
  // (when there is one), and active as a turn task of priority 10000.
  EntityWater();
  // Stops its task and being the manager's water.
  ~EntityWater() override;

  const VekVector3& GetPosition() const override;
  const VekMatrix& GetMatrix() const override;
  // The hit fraction (2.0: a miss) with the normal (0, 1, 0) of a hit, body index 0.
  float RayHit(const VekVector3& origin, const VekVector3& direction, float length,
               VekVector3* normal, int* body, bool ordnanceOnly) const override;
  bool RayTest(const VekVector3& origin, const VekVector3& direction,
               float length) const override;
  // The water surface's update: adds dt to the entity's own clock and hands the water the clock.
  bool Update(float dt) override;
  // Seconds of frame time since the entity was made.
  float GetClock() const { return mClock; }
  CollisionObject* GetCollisionObject() { return this; }
  const CollisionObject* GetCollisionObject() const { return this; }

 private:
  float mClock = 0.0f;
};
