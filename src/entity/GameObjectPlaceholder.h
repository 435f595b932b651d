#pragma once
// GameObjectPlaceholder: the least a placeholder of a game-object kind not built yet (walkers,
// flyers, armed buildings) needs to be a game object: a matrix, a velocity and a collision
// object that its owner sets. A kind, once built, takes its placeholder's place.

#include "collision/CollisionObject.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "entity/EntityDesc.h"
#include "entity/GameObject.h"

class GameObjectPlaceholder : public GameObject {
 public:
  GameObjectPlaceholder(GameObjectClass* definition, const EntityDesc& desc)
      : GameObject(definition, desc), mMatrix(desc.matrix) {}

  const VekMatrix& GetMatrix() const override { return mMatrix; }
  void SetMatrix(const VekMatrix& matrix) override { mMatrix = matrix; }
  const VekVector3& GetVelocity() const override { return mVelocity; }
  void SetVelocity(const VekVector3& velocity) override { mVelocity = velocity; }
  float GetMaxSpeed() const override { return 0.0f; }
  float GetMaxStrafe() const override { return 0.0f; }
  int GetTargetBodyID(const VekVector3&, const VekVector3&) const override { return -1; }
  VekVector3 GetTargetPoint(const VekVector3&, const VekVector3&, int) const override {
    return mMatrix.GetTranslation();
  }
  const CollisionObject* GetCollisionObject() const override { return mCollision; }
  CollisionObject* GetCollisionObject() override { return mCollision; }
  // The collision object is the owner's (not deleted here).
  void SetCollisionObject(CollisionObject* collision) { mCollision = collision; }

 private:
  VekMatrix mMatrix;
  VekVector3 mVelocity{0.0f, 0.0f, 0.0f};
  CollisionObject* mCollision = nullptr;
};
