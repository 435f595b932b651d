#pragma once
// EntityWalker: a legged vehicle. Placeholder until the walkers are built: it stands where it
// was placed (command walkers ride on it).

#include <cstdint>
#include <new>

#include "core/VekHash.h"
#include "entity/GameObjectClass.h"
#include "vehicle/detail/PlacedVehicle.h"

class EntityWalkerClass : public GameObjectClass {
 public:
  static constexpr uint32_t rttiHashEntityWalkerClass = VekHash("EntityWalkerClass").Get();

  explicit EntityWalkerClass(uint32_t typeId) : GameObjectClass(typeId) {}
  EntityWalkerClass(EntityWalkerClass* base, uint32_t typeId) : GameObjectClass(base, typeId) {}

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityWalkerClass || GameObjectClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityWalkerClass; }
  const char* GetDerivedRttiName() const override { return "EntityWalkerClass"; }
};

class EntityWalker : public PlacedVehicle {
 public:
  static constexpr uint32_t rttiHashEntityWalker = VekHash("EntityWalker").Get();
  using PlacedVehicle::PlacedVehicle;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityWalker || GameObject::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityWalker; }
  const char* GetDerivedRttiName() const override { return "EntityWalker"; }
};
