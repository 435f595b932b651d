#pragma once
// The collision object the collision benchmarks place: a matrix and a grid sphere, nothing
// of a game object.

#include "collision/CollisionModel.h"
#include "support/TestSphereBody.h"

class BenchBody : public TestSphereBody {
 public:
  BenchBody(CollisionModel* model, const VekVector3& position, float radius)
      : TestSphereBody(nullptr, position, radius, kCollisionNone, model) {}
};
