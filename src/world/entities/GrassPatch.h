#pragma once
// GrassPatch: one placed grass patch. It draws its type's blade set at its own matrix from the
// scene manager's transparent list; only the placement's up axis and position count, so an
// upright placement always has the identity orientation. Patches live in the state's heap and
// stay listed in GrassPatchClass's objects until Reset. Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekList.h"
#include "core/VekMatrix.h"
#include "entity/Entity.h"
#include "render/VuvSceneObject.h"

class GrassPatchClass;

class GrassPatch : public VuvSceneObject, public Entity {
 public:
  static constexpr uint32_t rttiHashGrassPatch = VekHash("GrassPatch").Get();

  GrassPatch(GrassPatchClass* type, const VekMatrix& placement);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashGrassPatch || Entity::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashGrassPatch; }
  const char* GetDerivedRttiName() const override { return "GrassPatch"; }
  Entity* GetEntity() override { return this; }
  const Entity* GetEntity() const override { return this; }
  EntityClass* GetEntityClass() override;
  const EntityClass* GetEntityClass() const override;

  // Walking the scene: queues itself; in the transparent pass: draws.
  void Render(uint8_t level, float fade, uint32_t flags) override;

  // Up axis and position of a placement kept: the patch matrix (shared with leaf patches).
  static VekMatrix UprightMatrix(const VekMatrix& placement);

  const VekMatrix& GetMatrix() const { return mMatrix; }
  GrassPatchClass* GetClass() const { return mClass; }

 private:
  friend class GrassPatchClass;
  VekMatrix mMatrix;
  GrassPatchClass* mClass;
  VekList<GrassPatch>::Node mObjectNode;
};
