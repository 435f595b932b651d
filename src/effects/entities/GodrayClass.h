#pragma once
// GodrayClass: a god-ray definition that is both an entity class (world instances of it place
// god rays) and an effect class (it builds god-ray effect objects). The root "godray" is made
// at every state entry; the god-ray manager makes root classes through MakeFromEffects for the
// god-ray scopes of the effect chunk. A derived class starts from the default values, not from
// its base's. Like every entity class it lives in the state's heap and dies with it: the effect
// registry does not delete it.

#include <cstdint>

#include "core/VekHash.h"
#include "effects/GodrayManager.h"
#include "entity/EntityClass.h"

class GodrayClass : public EntityClass, public GodrayEffectClass {
 public:
  static constexpr uint32_t rttiHashGodrayClass = VekHash("GodrayClass").Get();

  explicit GodrayClass(uint32_t typeId) : EntityClass(typeId), GodrayEffectClass(false) {}
  GodrayClass(GodrayClass* base, uint32_t typeId) : EntityClass(base, typeId), GodrayEffectClass(false) {}

  bool IsRtti(uint32_t hash) const override { return hash == rttiHashGodrayClass || EntityClass::IsRtti(hash); }
  uint32_t GetDerivedRtti() const override { return rttiHashGodrayClass; }
  const char* GetDerivedRttiName() const override { return "GodrayClass"; }
  // The god ray's keys; the rest go to EntityClass.
  void SetProperty(uint32_t hash, const char* value) override;
  EntityClass* Derive(uint32_t typeId) override;
  // Places the class's god rays at the instance's translation; builds no entity (null).
  Entity* Build(const EntityDesc& desc) override;

  // The god-ray manager's maker: a root class under the type id in the current heap.
  static GodrayEffectClass* MakeFromEffects(uint32_t typeId);
};
