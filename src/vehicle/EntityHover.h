#pragma once
// EntityHover: a hover vehicle. Placeholder until the hover vehicles are built: it stands
// where it was placed (command hover vehicles ride on it).

#include <cstdint>
#include <new>

#include "core/VekHash.h"
#include "entity/GameObjectClass.h"
#include "vehicle/detail/PlacedVehicle.h"

class EntityHoverClass : public GameObjectClass {
 public:
  static constexpr uint32_t rttiHashEntityHoverClass = VekHash("EntityHoverClass").Get();

  explicit EntityHoverClass(uint32_t typeId) : GameObjectClass(typeId) {}
  EntityHoverClass(EntityHoverClass* base, uint32_t typeId) : GameObjectClass(base, typeId) {}

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityHoverClass || GameObjectClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityHoverClass; }
  const char* GetDerivedRttiName() const override { return "EntityHoverClass"; }
};

class EntityHover : public PlacedVehicle {
 public:
  static constexpr uint32_t rttiHashEntityHover = VekHash("EntityHover").Get();
  using PlacedVehicle::PlacedVehicle;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityHover || GameObject::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityHover; }
  const char* GetDerivedRttiName() const override { return "EntityHover"; }
};
