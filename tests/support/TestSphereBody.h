#pragma once
// A collision body for tests and benchmarks: a sphere at a point that leads back to its game
// object (or none), with the box the grid files it by. Register it with the collision manager
// to have it found by the grid's queries.

#include "collision/CollisionObject.h"
#include "collision/CollisionObjectType.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"

class CollisionModel;
class GameObject;

class TestSphereBody : public CollisionObject {
 public:
  TestSphereBody(GameObject* owner, const VekVector3& centre, float radius,
                 CollisionObjectType type = kCollisionSoft, CollisionModel* model = nullptr)
      : CollisionObject(type, model), mOwner(owner) {
    mMatrix.Reset();
    GetGridEntry().SetCollisionRadius(radius);
    TestSphereBody::SetPosition(centre);
  }
  const VekVector3& GetPosition() const override { return mMatrix.GetTranslation(); }
  void SetPosition(const VekVector3& p) override {
    mMatrix.SetTranslation(p);
    GetGridEntry().SetCollisionCenter(p);
    RecalculateAABB();
  }
  const VekMatrix& GetMatrix() const override { return mMatrix; }
  GameObject* GetGameObject() override { return mOwner; }
  const GameObject* GetGameObject() const override { return mOwner; }

 private:
  VekMatrix mMatrix;
  GameObject* mOwner;
};
