#pragma once
// EntityBuildingClass and EntityBuilding: a destructible building. A geometry entity with three
// geometries (normal, destroyed, unbuilt), each a model and a collision model; it takes damage,
// dies (vanishing, or changing to its destroyed or unbuilt model) with an explosion and debris,
// stands unbuilt with a hologram, and respawns when its health is full again.
//
// State: kAlive, kDestroyed, kUnbuilt and kDying (the animated kind's death clip). A class with
// an unbuilt model places its buildings unbuilt at health 0. Kill and Respawn keep the render
// bounds, reflection sphere and grid record in step with the current model. Target categories
// 4 (alive), 5 (destroyed) and 6 (unbuilt) follow the state when the class's category is 4.
//
// Plain buildings have no task: all happens in construction, the damage callbacks and drawing;
// they regenerate only in kinds that run the damage part's status update. Health reaching the
// maximum respawns a building everywhere but in a network client's world; health reaching 0
// kills it everywhere. The building plays its own hurt sound (surviving hits only) and death
// sound (once, in Kill). Instances come from the current heap. Main thread only.

#include <cstdint>
#include <limits>

#include "collision/CollisionModel.h"
#include "core/VekBox.h"
#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "entity/EntityGeometry.h"
#include "entity/EntityGeometryClass.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"

class EntityHologram;
class EntityHologramClass;
class ExplosionClass;
class GameModel;
class VuvModel;
class VuvPose;
class VuvShadowProxy;

class EntityBuildingClass : public EntityGeometryClass {
 public:
  static constexpr uint32_t rttiHashEntityBuildingClass = VekHash("EntityBuildingClass").Get();

  // Property keys.
  static constexpr uint32_t kGeometry = 0x47c86b4a;
  static constexpr uint32_t kDestroyedGeometry = 0x5dc6e917;
  static constexpr uint32_t kUnbuiltGeometry = 0x97c931c5;
  static constexpr uint32_t kHologram = 0x48542041;
  static constexpr uint32_t kExplosion = 0x02bb1fe0;
  static constexpr uint32_t kExplosionAlso = 0x9b30e763;
  static constexpr uint32_t kRespawnTime = 0xbd94b44e;
  static constexpr uint32_t kRespawnSound = 0x66aab312;
  static constexpr uint32_t kAmbientSound = 0xeba16fe4;

  // The root: target category 4 (building), no alternate models.
  explicit EntityBuildingClass(uint32_t typeId);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityBuildingClass || EntityGeometryClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityBuildingClass; }
  const char* GetDerivedRttiName() const override { return "EntityBuildingClass"; }
  // A copy keeping the models, hologram, explosion and respawn time; its destroyed and unbuilt
  // collision and its sounds start empty.
  EntityClass* Derive(uint32_t typeId) override;
  // A building from the current heap, a static body of the collision manager; null when the
  // class has no normal model.
  Entity* Build(const EntityDesc& desc) override;
  void SetProperty(uint32_t hash, const char* value) override;

  bool HasAlternateModel() const { return destroyedModel || unbuiltModel; }

  const GameModel* destroyedModel = nullptr;  // null: none
  CollisionModel destroyedCollision;          // the body "DestroyedCollisionMesh"
  const GameModel* unbuiltModel = nullptr;    // null: none
  CollisionModel unbuiltCollision;            // the body "UnbuiltCollisionMesh"
  EntityHologramClass* hologramClass = nullptr;
  ExplosionClass* explosionClass = nullptr;
  float respawnTime = std::numeric_limits<float>::max();  // seconds from 0 to full health
  GameSound respawnSound;
  GameSound ambientSound;

 protected:
  EntityBuildingClass(EntityBuildingClass* base, uint32_t typeId);
};

class EntityBuilding : public EntityGeometry {
 public:
  static constexpr uint32_t rttiHashEntityBuilding = VekHash("EntityBuilding").Get();
  // The bone the hologram of an unbuilt building stands on.
  static const uint32_t kuiHoloBeamHardpoint;  // VekTEMPHash of "hp_hologram"
  enum State : int32_t { kAlive = 0, kDestroyed = 1, kUnbuilt = 2, kDying = 3 };
  // Target categories.
  static constexpr int kCategoryAlive = 4;
  static constexpr int kCategoryDestroyed = 5;
  static constexpr int kCategoryUnbuilt = 6;
  // Model render flags the building sets or clears.
  static constexpr uint32_t kFlagStaticLighting = 0x80;
  static constexpr uint32_t kFlagMirrored = 0x100;
  static constexpr uint32_t kFlagStencilShadow = 0x10000;
  static constexpr uint32_t kFlagNoReflection = 0x200000;
  static constexpr uint32_t kFlagMatrix = 0x01000000;
  static constexpr uint32_t kFlagReflection = 0x10000000;
  // Buildings above this radius are fitted into the scene tree by their box.
  static constexpr float kBoxedRadius = 10.0f;

  EntityBuilding(EntityBuildingClass* definition, const EntityDesc& desc);
  // Deletes the shadow proxy and the hologram.
  ~EntityBuilding() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityBuilding || EntityGeometry::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityBuilding; }
  const char* GetDerivedRttiName() const override { return "EntityBuilding"; }

  const VekVector3& GetVelocity() const override { return gVectorZero; }
  void SetVelocity(const VekVector3&) override {}
  float GetMaxSpeed() const override { return 0.0f; }
  float GetMaxStrafe() const override { return 0.0f; }
  int GetGameObjectType() override { return 1; }
  int GetEntityType() const override { return 16; }

  void SetMatrix(const VekMatrix& matrix) override;
  void SetPosition(const VekVector3& position) override;
  // The world box of the current model's local box.
  void RecalculateAABB() override;

  // Dies: vanishes, or takes the destroyed (else the unbuilt) model; explosion and debris; the
  // regeneration rate becomes maximum health / respawn time. Nothing when destroyed or unbuilt.
  void Kill() override;
  // Back to the normal model at full health. Nothing while alive.
  void Respawn() override;
  void HealthChangeCallback(bool instantDeath, float healthLost) override;
  // The hit; a surviving building plays its hurt sound. Returns whether it is still alive.
  bool ApplyDamage(const DamageDesc& desc, const VekVector3& direction, const VekVector3& point,
                   int body, uint32_t flags) override;
  // The building plays these itself (see ApplyDamage and Kill).
  void PlayHurtSound() override {}
  void PlayDeathSound() override {}

  void Render(uint8_t level, float alpha, uint32_t flags) override;
  const VekMatrix& GetBBoxMatrix() const override { return GetMatrix(); }
  const VekBox* GetBBox() const override { return &mBox; }
  // What the building draws its model with.
  virtual const VuvPose* GetRenderPose() const { return GetPose(); }
  virtual const VekMatrix& GetRenderMatrix() const { return GetMatrix(); }

  // The scene sphere from the collision sphere, or around it and its mirror image.
  void UpdateSceneObjectForReflection();

  int32_t GetBuildingState() const { return mState; }
  void SetBuildingState(int32_t state) { mState = state; }
  EntityBuildingClass* GetBuildingClass() const { return mClass; }
  EntityHologram* GetHologram() const { return mHologram; }
  const VuvShadowProxy* GetShadowProxy() const { return mShadowProxy; }
  const GameSoundControllable& GetAmbientVoice() const { return mAmbient; }
  float GetStateTime() const { return mStateTime; }

 protected:
  // The stencil shadow's length and z-fail choice for this frame.
  void SetupStencilShadow() const;
  // Flags for drawing: static lighting by the class's setting, and the stencil shadow (set up)
  // when shadowModel carries one and shadows are on; a proxy that draws the shadow instead
  // clears it.
  uint32_t LightingAndShadowFlags(uint32_t flags, bool proxyDraws,
                                  const VuvModel* shadowModel) const;
  // After a model change: centre and radius of the collision sphere, box, render sphere and
  // reflection; moved (Kill, Respawn) also re-places the matrix and the grid record.
  void RefreshBounds(bool moved);
  // Model and collision model together.
  void SetGeometry(const GameModel* model, CollisionModel* collision);
  // The class's explosion at the building, naming its last damage owner; none without one.
  void Explode();
  // When the current model casts a stencil shadow, the scene sphere grows over the shadow cast
  // away from the sun (and is no longer fitted by box).
  void StretchSceneOverShadow();
  // Render with the stencil shadow decided by shadowModel's volume (the building's own draw
  // asks the class's normal model).
  void RenderWithShadowOf(uint8_t level, float alpha, uint32_t flags, const VuvModel* shadowModel);
  const VuvModel* CurrentRenderModel() const;

 private:

  EntityBuildingClass* mClass;
  int32_t mState = kAlive;
  VuvShadowProxy* mShadowProxy = nullptr;  // owned
  EntityHologram* mHologram = nullptr;     // owned
  GameSoundControllable mAmbient;
  VekBox mBox{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};  // the current model's local box
  float mStateTime = 0.0f;                          // mission time of the last state change
};
