#pragma once
// The collision object the collision benchmarks place: a matrix and a grid sphere, nothing
// of a game object.

#include "collision/CollisionModel.h"
#include "collision/CollisionObject.h"
#include "core/VekMatrix.h"

class BenchBody : public CollisionObject {
 public:
  BenchBody(CollisionModel* model, const VekVector3& position, float radius)
      : CollisionObject(kCollisionNone, model) {
    mMatrix.Reset();
    GetGridEntry().SetCollisionRadius(radius);
    BenchBody::SetPosition(position);
  }
  const VekVector3& GetPosition() const override { return mMatrix.GetTranslation(); }
  void SetPosition(const VekVector3& p) override {
    mMatrix.SetTranslation(p);
    GetGridEntry().SetCollisionCenter(p);
    RecalculateAABB();
  }
  const VekMatrix& GetMatrix() const override { return mMatrix; }

 private:
  VekMatrix mMatrix;
};
