#pragma once
// LeafPatch: one placed leaf patch. It draws its type's leaf set at its own matrix and tint
// from the scene manager's transparent list, keeps up to its type's number of falling leaves
// alive while it is drawn (it is their LeafSpawner), and, when its type sheds leaves and is not
// a vine, is a collision body (type 0x100) that answers rays against its sphere and ellipsoid,
// so bullets can knock leaves loose. Patches live in the state's heap and stay listed until
// Reset. Main thread only.

#include <cstdint>

#include "collision/CollisionObject.h"
#include "core/VekHash.h"
#include "core/VekList.h"
#include "core/VekMatrix.h"
#include "core/VuvColor.h"
#include "entity/Entity.h"
#include "render/VuvSceneObject.h"
#include "world/LeafSpawner.h"

class LeafPatchClass;

class LeafPatch : public VuvSceneObject, public Entity, public LeafSpawner, public CollisionObject {
 public:
  static constexpr uint32_t rttiHashLeafPatch = VekHash("LeafPatch").Get();
  static constexpr uint32_t kRenderDistanceKey = 0xe6915cf6;

  LeafPatch(LeafPatchClass* type, const VekMatrix& placement);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashLeafPatch || Entity::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashLeafPatch; }
  const char* GetDerivedRttiName() const override { return "LeafPatch"; }
  // Only the render distance; every other key is ignored.
  void SetProperty(uint32_t hash, const char* value) override;
  Entity* GetEntity() override { return this; }
  const Entity* GetEntity() const override { return this; }
  EntityClass* GetEntityClass() override;
  const EntityClass* GetEntityClass() const override;

  void Render(uint8_t level, float fade, uint32_t flags) override;
  void DeactivateLeaf() override;

  const VekVector3& GetPosition() const override { return mMatrix.GetTranslation(); }
  const VekMatrix& GetMatrix() const override { return mMatrix; }
  // True when the segment ends inside the sphere and starts outside it.
  bool RayTest(const VekVector3& origin, const VekVector3& direction,
               float length) const override;
  // The hit fraction on the ellipsoid (dome radius, dome height, dome radius) about the patch
  // origin, 1.0 for none; the normal in world space.
  float RayHit(const VekVector3& origin, const VekVector3& direction, float length,
               VekVector3* normal, int* body, bool ordnanceOnly) const override;

  LeafPatchClass* GetClass() const { return mClass; }
  uint8_t GetActiveLeaves() const { return mActiveLeaves; }
  const VuvColorValue& GetTint() const { return mTint; }
  float GetRenderDistance() const { return mRenderDistance; }

 private:
  VekMatrix mMatrix;
  LeafPatchClass* mClass;
  uint8_t mActiveLeaves = 0;
  VuvColorValue mTint{1.0f, 1.0f, 1.0f, 1.0f};
  float mRenderDistance;
  VekList<LeafPatch>::Node mObjectNode;
};
