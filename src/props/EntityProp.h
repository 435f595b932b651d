#pragma once
// EntityProp: one placed prop, a static collision object, an entity and a scene object at
// once. It never moves on its own, cannot be damaged and has no game object and no update;
// everything per instance (bounds, filing radius, shadow, tint) is worked out once when it is
// built. It lives in the current heap.
//
// Bounds come from the main render model of the class's game model (its sphere and total
// box). A game model whose render models are not loaded gives none: then the class's
// collision bodies give them (mesh boxes and primitive spheres in model space), and a class
// without bodies gives radius 0 at the placement. Main thread only.

#include <cstdint>

#include "collision/CollisionObject.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "entity/Entity.h"
#include "entity/EntityDesc.h"
#include "render/VuvSceneObject.h"

class EntityPropClass;
class GameModel;
class VuvShadowProxy;

class EntityProp : public CollisionObject, public Entity, public VuvSceneObject {
 public:
  static constexpr uint32_t rttiHashEntityProp = VekHash("EntityProp").Get();
  // Render flags.
  static constexpr uint32_t kFlagStaticLighting = 0x80;
  static constexpr uint32_t kFlagProp = 0x01000000;
  static constexpr uint32_t kFlagNoReflection = 0x200000;
  static constexpr uint32_t kFlagReflectedClear = 0x10000;
  static constexpr uint32_t kFlagReflectedSet = 0x11000000 | 0x100;

  // A prop of the class at the placement; it is not yet in the collision manager.
  EntityProp(EntityPropClass* propClass, const EntityDesc& desc);
  // Deletes the shadow proxy, leaves the scene and the collision manager.
  ~EntityProp() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityProp || Entity::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityProp; }
  const char* GetDerivedRttiName() const override { return "EntityProp"; }

  // Collision object.
  const VekVector3& GetPosition() const override { return mWorld.GetTranslation(); }
  void SetPosition(const VekVector3& position) override;
  const VekMatrix& GetMatrix() const override { return mWorld; }
  // The world box: the 8 corners of the model-space box under the world matrix.
  void RecalculateAABB() override;
  Entity* GetEntity() override { return this; }
  const Entity* GetEntity() const override { return this; }
  CollisionObject* GetCollisionObject() { return this; }
  const CollisionObject* GetCollisionObject() const { return this; }

  // Scene object: draws the game model with the tint; and a reflected copy where a reflection
  // region sees the prop, for classes that ask for one.
  void Render(uint8_t level, float fade, uint32_t flags) override;
  const VekMatrix& GetBBoxMatrix() const override { return mWorld; }
  const VekBox* GetBBox() const override { return &mBox; }

  // Moves the prop: sphere (also in the grid), world box and render position follow.
  void SetMatrix(const VekMatrix& matrix);
  // Takes the prop out of collision and out of the scene.
  void Kill();

  const GameModel* GetModel() const;
  EntityPropClass* GetPropClass() const { return mClass; }
  VuvColor GetTint() const { return mTint; }
  const VuvShadowProxy* GetShadowProxy() const { return mShadowProxy; }

  // The standard six-sector conversion of hue, saturation and value (all 0..1) to red, green
  // and blue (0..1).
  static void ConvertHSVtoRGB(float* r, float* g, float* b, float h, float s, float v);

 protected:
  // Posed props cast stencil shadows instead of the precomputed proxy.
  void DeactivateShadowProxy();

 private:
  // The model-space box and sphere centre, from the render model or else the bodies.
  void ComputeModelBounds();
  void MakeTint();
  void PlaceSphere();

  VekMatrix mWorld;
  VuvShadowProxy* mShadowProxy = nullptr;  // owned
  EntityPropClass* mClass;
  VuvColor mTint;
  VekBox mBox{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};  // model space
  VekVector3 mSphereCentre{0.0f, 0.0f, 0.0f};  // model space
};
