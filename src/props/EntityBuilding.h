#pragma once
// EntityBuildingClass and EntityBuilding: the building base of supply stations and other
// buildings. Placeholder until buildings are built: a plain static geometry entity with the
// fields the stations read and tests set directly (the destruction state, the render pose and
// matrix the building would draw its model with). Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "entity/EntityGeometry.h"
#include "entity/EntityGeometryClass.h"

class VuvPose;

class EntityBuildingClass : public EntityGeometryClass {
 public:
  static constexpr uint32_t rttiHashEntityBuildingClass = VekHash("EntityBuildingClass").Get();

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityBuildingClass || EntityGeometryClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityBuildingClass; }
  const char* GetDerivedRttiName() const override { return "EntityBuildingClass"; }

 protected:
  explicit EntityBuildingClass(uint32_t typeId) : EntityGeometryClass(typeId) {}
  EntityBuildingClass(EntityBuildingClass* base, uint32_t typeId) : EntityGeometryClass(base, typeId) {}
};

class EntityBuilding : public EntityGeometry {
 public:
  static constexpr uint32_t rttiHashEntityBuilding = VekHash("EntityBuilding").Get();

  // A static collision object (type 8) at the placement; intact.
  EntityBuilding(EntityBuildingClass* definition, const EntityDesc& desc)
      : EntityGeometry(definition, desc, kCollisionStatic, nullptr) {}

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityBuilding || EntityGeometry::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityBuilding; }
  const char* GetDerivedRttiName() const override { return "EntityBuilding"; }

  const VekVector3& GetVelocity() const override { return gVectorZero; }
  void SetVelocity(const VekVector3&) override {}
  float GetMaxSpeed() const override { return 0.0f; }
  float GetMaxStrafe() const override { return 0.0f; }

  // What the building draws its model with: a pose (null: none) and a matrix.
  virtual const VuvPose* GetRenderPose() const { return nullptr; }
  virtual const VekMatrix& GetRenderMatrix() const { return GetMatrix(); }

  // 0 while intact; other values after the building was killed, 0 again when it respawns.
  int GetDestructionState() const { return mDestructionState; }
  void SetDestructionState(int state) { mDestructionState = state; }

 private:
  int mDestructionState = 0;
};
