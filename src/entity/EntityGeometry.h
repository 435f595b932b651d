#pragma once
// EntityGeometry: the instance of every modelled, collidable game object. It is a game object
// (with its damage part), a collision object (type given by its kind, the definition's
// collision model) and a scene object (level-of-detail data given by its kind) at once, and
// keeps its world matrix, its game model, its bounding sphere and volume, an effect generator
// carrying its joint-attached lights, and makes destruction debris when told to.
//
// Kinds that animate their collision keep a table of per-pose spheres (SetPoseSpheres); while
// one is set, placing the object moves the current pose sphere along with its own.
//
// No concrete kind lives here: props, buildings, vehicles and the soldier derive from it and
// give the velocity and speeds. Main thread only.

#include <cstdint>

#include "collision/CollisionObject.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VekVector4.h"
#include "entity/GameObject.h"
#include "props/EntityEffectGenerator.h"
#include "render/VuvSceneObject.h"

class EntityGeometryClass;
class GameModel;
class VuvPose;
struct VuvLodData;

class EntityGeometry : public GameObject, public CollisionObject, public VuvSceneObject {
 public:
  static constexpr uint32_t rttiHashEntityGeometry = VekHash("EntityGeometry").Get();

  // Placed at the description's matrix, with the definition's model and collision model;
  // bounding radius: the larger of the definition's collision radius and the model's.
  EntityGeometry(EntityGeometryClass* definition, const EntityDesc& desc,
                 CollisionObjectType type, const VuvLodData* lodData);
  ~EntityGeometry() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityGeometry || GameObject::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityGeometry; }
  const char* GetDerivedRttiName() const override { return "EntityGeometry"; }
  Entity* GetEntity() override { return this; }
  const Entity* GetEntity() const override { return this; }
  GameObject* GetGameObject() override { return this; }
  const GameObject* GetGameObject() const override { return this; }

  const GameModel* GetModel() const override { return mModel; }
  // Also points the scene part's level-of-detail data at the model's.
  void SetModel(const GameModel* model) override;
  const VekMatrix& GetMatrix() const override { return mMatrix; }
  // Moves the bounding sphere (and the current pose sphere) to the model's sphere centre,
  // recomputes the collision box and the render position.
  void SetMatrix(const VekMatrix& matrix) override;
  int GetTargetBodyID(const VekVector3& eye, const VekVector3& direction) const override;
  VekVector3 GetTargetPoint(const VekVector3& eye, const VekVector3& direction,
                            int body) const override;
  CollisionObject* GetCollisionObject() override { return this; }
  const CollisionObject* GetCollisionObject() const override { return this; }

  const VekVector3& GetPosition() const override { return mMatrix.GetTranslation(); }
  void SetPosition(const VekVector3& position) override;
  // The smallest extent of the model's box; twice the bounding radius without a model.
  float GetSmallestCollisionDim() const override;
  const VuvPose* GetPose() const override { return nullptr; }
  // Fills the pose with the model's skeleton pose.
  virtual void SetupPose(VuvPose& pose) const;
  // The definition's multiplier of the body, 1.0 when it has none.
  float GetDamageMultiplier(int body) const override;

  // Throws the definition's debris (host world only), each piece's velocity scaled by the
  // impulse scale.
  void CreateChunkCluster(float impulseScale);

  // The per-pose spheres of an animating kind (centre, radius in w; not owned; null: none) and
  // the current entry.
  void SetPoseSpheres(VekVector4* spheres, int current) {
    mPoseSpheres = spheres;
    mPoseIndex = current;
  }
  // The current sphere centre: the pose entry's while a table is set, else the object's own.
  VekVector3 GetCurrentSphereCentre() const;

  float GetVolume() const { return mVolume; }
  EntityGeometryClass* GetGeometryClass() const { return mDefinition; }
  const EntityEffectGenerator& GetEffectGenerator() const { return mEffects; }

 protected:
  // Stores the matrix and moves the collision sphere and box, leaving the render position to
  // kinds that place their scene object when they draw.
  void PlaceCollision(const VekMatrix& matrix);

 private:
  // Steps 2 to 5 of placement, after the matrix changed.
  void Place();
  // The sphere centre, the pose sphere and the collision box.
  void MoveCollision();
  const VekVector3& ModelSphereCentre() const;

  VekMatrix mMatrix;
  const GameModel* mModel;
  EntityEffectGenerator mEffects;
  EntityGeometryClass* mDefinition;
  float mSmallestDim = 0.0f;
  float mVolume = 0.0001f;  // product of the model box's extents + 0.0001
  VekVector4* mPoseSpheres = nullptr;
  int mPoseIndex = 0;
};
