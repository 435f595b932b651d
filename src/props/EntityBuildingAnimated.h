#pragma once
// EntityBuildingAnimated: a building that can be destroyed and rebuilt. Placeholder until the
// buildings are built: a game object standing at its placement with no model, no collision
// and no animation; its building state is 0 while it stands. Command posts ride on it.

#include <cstdint>
#include <new>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"

class EntityBuildingAnimatedClass : public GameObjectClass {
 public:
  static constexpr uint32_t rttiHashEntityBuildingAnimatedClass =
      VekHash("EntityBuildingAnimatedClass").Get();

  explicit EntityBuildingAnimatedClass(uint32_t typeId) : GameObjectClass(typeId) {}
  EntityBuildingAnimatedClass(EntityBuildingAnimatedClass* base, uint32_t typeId)
      : GameObjectClass(base, typeId) {}

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityBuildingAnimatedClass || GameObjectClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityBuildingAnimatedClass; }
  const char* GetDerivedRttiName() const override { return "EntityBuildingAnimatedClass"; }
  EntityClass* Derive(uint32_t typeId) override {
    return new (std::nothrow) EntityBuildingAnimatedClass(this, typeId);
  }
  Entity* Build(const EntityDesc& desc) override;
};

class EntityBuildingAnimated : public GameObject {
 public:
  static constexpr uint32_t rttiHashEntityBuildingAnimated = VekHash("EntityBuildingAnimated").Get();

  EntityBuildingAnimated(EntityBuildingAnimatedClass* definition, const EntityDesc& desc)
      : GameObject(definition, desc), mMatrix(desc.matrix) {}

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityBuildingAnimated || GameObject::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityBuildingAnimated; }
  const char* GetDerivedRttiName() const override { return "EntityBuildingAnimated"; }

  const VekMatrix& GetMatrix() const override { return mMatrix; }
  void SetMatrix(const VekMatrix& matrix) override { mMatrix = matrix; }
  const VekVector3& GetVelocity() const override { return mVelocity; }
  void SetVelocity(const VekVector3&) override {}
  float GetMaxSpeed() const override { return 0.0f; }
  float GetMaxStrafe() const override { return 0.0f; }
  int GetTargetBodyID(const VekVector3&, const VekVector3&) const override { return -1; }
  VekVector3 GetTargetPoint(const VekVector3&, const VekVector3&, int) const override {
    return mMatrix.GetTranslation();
  }

  // 0 while the building stands; anything else is a destroyed state.
  int GetBuildingState() const { return mBuildingState; }
  void SetBuildingState(int state) { mBuildingState = state; }
  // Destroyed: the state leaves 0. Rebuilt: health full and the state back to 0.
  virtual void Kill() { mBuildingState = 1; }
  virtual void Respawn();
  // At 0 health the building is destroyed.
  void HealthChangeCallback(bool instantDeath, float healthLost) override;

 private:
  VekMatrix mMatrix;
  VekVector3 mVelocity{0.0f, 0.0f, 0.0f};
  int mBuildingState = 0;
  bool mKilled = false;
};
