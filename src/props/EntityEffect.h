#pragma once
// EntityEffectClass: the definition of an effect prop, a level placement that stands for one
// effect of the effect system. Building an instance places a new effect at a copy of the
// placement's matrix and makes no entity: Build always returns null, so the level loader
// stops with that instance. The effect system runs the effect; nothing here keeps it.
//
// The root "effectprop" is made at every state entry. Classes derived from it start from the
// root's defaults (no effect), not from their base. Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "entity/EntityClass.h"

class SKEffectClass;

class EntityEffectClass : public EntityClass {
 public:
  static constexpr uint32_t rttiHashEntityEffectClass = VekHash("EntityEffectClass").Get();
  static constexpr uint32_t kEffect = 0x6e6e8d54;  // "Effect": the effect class's name

  explicit EntityEffectClass(uint32_t typeId) : EntityClass(typeId) {}

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityEffectClass || EntityClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityEffectClass; }
  const char* GetDerivedRttiName() const override { return "EntityEffectClass"; }
  // A class with no effect, whatever this one names.
  EntityClass* Derive(uint32_t typeId) override;
  // Places an effect of the class at the placement; always null.
  Entity* Build(const EntityDesc& desc) override;
  void SetProperty(uint32_t hash, const char* value) override;

  SKEffectClass* GetEffect() const { return mEffect; }

 private:
  SKEffectClass* mEffect = nullptr;  // not owned; null: none
};
