#pragma once
// DustEffect: one placed dust effect. It draws its type's particles at its own matrix (the
// placement's up axis scaled by the type's vertical scale), fading in beyond the type's near
// limit and out toward its far limit; in follow mode it stands under the drawing camera. Effects
// live in the state's heap and stay listed in DustEffectClass's effects until Reset. Main
// thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekList.h"
#include "core/VekMatrix.h"
#include "entity/Entity.h"
#include "render/VuvLodData.h"
#include "render/VuvSceneObject.h"

class DustEffectClass;

// The level-of-detail record of dust effects and cloud clusters: every level free, levels 0 to
// 2 allowed, no budget class, seen to 1000 m.
extern const VuvLodData cloudClusterObjectLodData;

class DustEffect : public VuvSceneObject, public Entity {
 public:
  static constexpr uint32_t rttiHashDustEffect = VekHash("DustEffect").Get();

  DustEffect(DustEffectClass* type, const VekMatrix& placement);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashDustEffect || Entity::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashDustEffect; }
  const char* GetDerivedRttiName() const override { return "DustEffect"; }
  Entity* GetEntity() override { return this; }
  const Entity* GetEntity() const override { return this; }
  EntityClass* GetEntityClass() override;
  const EntityClass* GetEntityClass() const override;

  void Render(uint8_t level, float fade, uint32_t flags) override;

  // The alpha of a type's draw at depth d (along the camera's view, plus the type's radius)
  // between its near and far limits; 0 or less: not drawn.
  static float FadeAlpha(float d, float minDistance, float maxDistance);

  const VekMatrix& GetMatrix() const { return mMatrix; }
  DustEffectClass* GetClass() const { return mClass; }

 private:
  VekMatrix mMatrix;
  DustEffectClass* mClass;
  VekList<DustEffect>::Node mObjectNode;
};
