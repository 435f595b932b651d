#pragma once
// StaticFloor: a static collision object at the origin for the benchmarks' floors: a model of
// their own (not owned) and a bounding sphere of the given radius.

#include "collision/CollisionModel.h"
#include "collision/CollisionObject.h"
#include "collision/CollisionObjectType.h"
#include "core/VekMatrix.h"

class StaticFloor : public CollisionObject {
 public:
  StaticFloor(CollisionModel* model, float radius) : CollisionObject(kCollisionStatic, model) {
    mMatrix.Reset();
    GetGridEntry().SetCollisionRadius(radius);
    GetGridEntry().SetCollisionCenter(mMatrix.GetTranslation());
    RecalculateAABB();
  }
  const VekVector3& GetPosition() const override { return mMatrix.GetTranslation(); }
  const VekMatrix& GetMatrix() const override { return mMatrix; }

 private:
  VekMatrix mMatrix;
};
