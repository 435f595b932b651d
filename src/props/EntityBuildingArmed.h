#pragma once
// EntityBuildingArmed: a building that carries weapons on turrets. Placeholder until armed
// buildings are built: a game object with a matrix and a pose whose joint table holds the
// bone matrices (relative to the building's position) that its weapons move, such as a
// catapult's arm.

#include <cstdint>

#include "core/VekHash.h"
#include "entity/GameObjectPlaceholder.h"
#include "render/VuvPose.h"

class EntityBuildingArmed : public GameObjectPlaceholder {
 public:
  static constexpr uint32_t rttiHashEntityBuildingArmed = VekHash("EntityBuildingArmed").Get();

  using GameObjectPlaceholder::GameObjectPlaceholder;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityBuildingArmed || GameObject::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityBuildingArmed; }
  const char* GetDerivedRttiName() const override { return "EntityBuildingArmed"; }

  // The building's pose: its joint table maps a bone's VekTEMPHash to its matrix.
  VuvPose& GetPose() { return mPose; }

 private:
  VuvPose mPose;
};
