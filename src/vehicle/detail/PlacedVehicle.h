#pragma once
// PlacedVehicle: what the vehicle placeholders share until the vehicles are built: a game
// object that stays where it was placed, with no model, no collision and no physics.

#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "entity/EntityDesc.h"
#include "entity/GameObject.h"

class PlacedVehicle : public GameObject {
 public:
  PlacedVehicle(GameObjectClass* definition, const EntityDesc& desc)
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
  // Destroyed (nothing more yet).
  virtual void Kill() {}

 private:
  VekMatrix mMatrix;
  VekVector3 mVelocity{0.0f, 0.0f, 0.0f};
};
