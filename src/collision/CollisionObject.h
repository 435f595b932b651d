#pragma once
// CollisionObject: the base of everything that takes part in collision (soldiers, vehicles,
// buildings, items, props, terrain, water, debris, leaf patches, shields). It carries a
// collision type (kept as the data word of its grid entry), a collision model of bodies that
// it points to but does not own, the two foley halves of its class, the link of the collision
// manager's list that holds it, and the positions the collision step works from.
//
// Registration goes through the current world's collision manager, which overwrites the type
// with its list's value: while registered, the type names the list. An object is in at most
// one list; the destructor removes it from the manager current at that moment.
//
// During a collision step the manager asks one object to test itself against another
// (CheckForCollision); both then answer each contact through CollisionCallback, whose base
// version pushes the object out of the contact. Game thread only.

#include <cstdint>
#include <memory>

#include "collision/CollisionMeshMover.h"
#include "collision/CollisionObjectType.h"
#include "collision/TreeGridObject.h"
#include "core/VekList.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "sound/FoleyFXCollider.h"

class CollisionManager;
class CollisionModel;
class Entity;
class GameObject;
class Restrictor;
class VuvPose;
struct CollisionResult;
struct TerrainRest;

// The grid entry is the object's first base, so a grid query's entry leads back to its
// object (FromGridEntry).
class CollisionObject : private TreeGridObject {
 public:
  // Not registered; zero sphere, unfiled, type in the grid entry's data word; no ignored
  // collider; mass 1; collided last step; both positions zero. The AABB is not computed.
  CollisionObject(CollisionObjectType type, CollisionModel* model,
                  const FoleyFXColliderClass* colliderClass = nullptr,
                  const FoleyFXCollideeClass* collideeClass = nullptr);
  // Removes the object from the current world's manager.
  virtual ~CollisionObject();
  CollisionObject(const CollisionObject&) = delete;
  CollisionObject& operator=(const CollisionObject&) = delete;

  // World position and matrix of the object.
  virtual const VekVector3& GetPosition() const = 0;
  virtual void SetPosition(const VekVector3& position) { (void)position; }
  // Twice the grid entry's radius.
  virtual float GetSmallestCollisionDim() const;
  // Tests this object against other and hands every contact to both callbacks; true when
  // there was one. Objects without a model, or ignoring each other, never collide.
  virtual bool CheckForCollision(CollisionObject* other, Restrictor* restrictor);
  // The object's reaction to one contact (normal: the way this object must move); true when
  // it reacted. The base version pushes the object out by its own and the other's type.
  virtual bool CollisionCallback(const CollisionResult& result, CollisionObject* other,
                                 Restrictor* restrictor);
  // The fraction of the ray's length at the nearest hit (1.0 for none), with the world normal
  // and the body index of that hit when asked for. Without a model: 1.0, outputs untouched.
  virtual float RayHit(const VekVector3& origin, const VekVector3& direction, float length,
                       VekVector3* normal, int* body, bool ordnanceOnly) const;
  virtual bool RayTest(const VekVector3& origin, const VekVector3& direction, float length) const;
  // Receives per body the negated terrain contact depth.
  virtual void SetTerrainHeight(int body, float height) {
    (void)body;
    (void)height;
  }
  virtual Entity* GetEntity() { return nullptr; }
  virtual const Entity* GetEntity() const { return nullptr; }
  virtual GameObject* GetGameObject() { return nullptr; }
  // Called when the game objects of two touching objects meet (the first one's controls record
  // the contact); installed by the game's set-up, null: nothing.
  static inline void (*sGameContactHook)(GameObject* self, GameObject* other) = nullptr;
  virtual const GameObject* GetGameObject() const { return nullptr; }
  // Objects whose mesh contacts are offered to every one of their bodies.
  virtual bool CollideTrisWithAllPrimitives() const { return false; }
  virtual const VekMatrix& GetMatrix() const = 0;
  // The pose of animated objects; null for the rest.
  virtual const VuvPose* GetPose() const { return nullptr; }
  virtual bool IsAChunk() const { return false; }
  // The world box of the collision step: the grid sphere's centre -/+ its radius.
  virtual void RecalculateAABB();

  // --- Registration with the current world's manager (false without one or when listed) ----

  bool AddItemToCollisionManager();
  bool AddSoftToCollisionManager();
  bool AddRigidToCollisionManager();
  bool AddStaticToCollisionManager();
  bool AddAttachedToCollisionManager();
  bool AddShieldToCollisionManager();
  bool RemoveFromCollisionManager();
  bool IsInCollisionList() const { return mListLink.IsLinked(); }

  // Pushes the object out of a contact: by normal x depth, or with a restrictor by its
  // restricted movement, recording the normal while the restrictor has room.
  void RestrictObject(const VekVector3& normal, float depth, Restrictor* restrictor);
  // Plays the impact sound of the collider's current foley effect, if any.
  void PlayImpactEffects(const VekVector3& position, const VekVector3& velocity);

  // --- Fields -------------------------------------------------------------------------------

  CollisionObjectType GetCollisionType() const {
    return static_cast<CollisionObjectType>(GetObjectData());
  }
  void SetCollisionType(CollisionObjectType type) { SetObjectData(0, type); }

  CollisionModel* GetCollisionModel() const { return mModel; }
  void SetCollisionModel(CollisionModel* model) { mModel = model; }
  CollisionObject* GetIgnoredCollider() const { return mIgnoredCollider; }
  void SetIgnoredCollider(CollisionObject* object) { mIgnoredCollider = object; }
  float GetMass() const { return mMass; }
  void SetMass(float mass) { mMass = mass; }
  bool GetCollidedLastStep() const { return mCollidedLastStep; }
  void SetCollidedLastStep(bool collided) { mCollidedLastStep = collided; }
  // Where the last collision sweep left the object; the start of the next sweep.
  const VekVector3& GetStepPosition() const { return mStepPosition; }
  void SetStepPosition(const VekVector3& position) { mStepPosition = position; }
  // The position at the last registration.
  const VekVector3& GetRegistrationPosition() const { return mRegistrationPosition; }
  // Both remembered positions at once (an object moved from outside, as a network record does).
  void SetRememberedPositions(const VekVector3& position) {
    mStepPosition = position;
    mRegistrationPosition = position;
  }
  const VekVector3& GetAABBMin() const { return mAABBMin; }
  const VekVector3& GetAABBMax() const { return mAABBMax; }
  // The grid entry: bounding sphere (centre and radius) and the type as data word 0.
  TreeGridObject& GetGridEntry() { return *this; }
  const TreeGridObject& GetGridEntry() const { return *this; }
  // The object of an entry of a collision manager's grid (which files only collision objects).
  static CollisionObject* FromGridEntry(const TreeGridObject* entry) {
    return const_cast<CollisionObject*>(static_cast<const CollisionObject*>(entry));
  }
  FoleyFXCollider& GetFoleyCollider() { return mFoleyCollider; }
  const FoleyFXCollider& GetFoleyCollider() const { return mFoleyCollider; }
  FoleyFXCollidee& GetFoleyCollidee() { return mFoleyCollidee; }

  // What the primitives' mesh tests need to know of this object as the moving one: its
  // candidate box, its grid sphere and, for a soldier, its mesh cache.
  CollisionMeshMover GetMeshMover() const {
    return CollisionMeshMover::From(mAABBMin, mAABBMax, GetGridEntry(), GetMeshCache());
  }
  // The leaves of the meshes met lately, which the mesh tests reuse while the object stays near
  // where they were gathered: a soldier keeps them; null for any other object.
  virtual CollisionMeshCache* GetMeshCache() const { return nullptr; }

  // What the object's last terrain test met (made on first use; the terrain object keeps it).
  TerrainRest& GetTerrainRest();

  // The mesh tests' two flags, one copy for both worlds (kept with the mesh tests):
  // the current tester's CollideTrisWithAllPrimitives, and whether the contact being reported
  // comes from a mesh body, whose path has already called the tester's callback.
  static inline bool& sCollideTrisWithAllPrimitives =
      CollisionMeshMover::sCollideTrisWithAllPrimitives;
  static inline bool& sCollidingWithMesh = CollisionMeshMover::sCollidingWithMesh;

 protected:
  VekVector3 mAABBMin{0.0f, 0.0f, 0.0f};  // world box of the collision step
  VekVector3 mAABBMax{0.0f, 0.0f, 0.0f};

 private:
  friend class CollisionManager;

  FoleyFXCollider mFoleyCollider;
  FoleyFXCollidee mFoleyCollidee;
  VekList<CollisionObject>::Node mListLink;  // unlinked while in no manager list
  CollisionModel* mModel = nullptr;
  CollisionObject* mIgnoredCollider = nullptr;
  float mMass = 1.0f;
  bool mCollidedLastStep = true;
  VekVector3 mStepPosition{0.0f, 0.0f, 0.0f};
  VekVector3 mRegistrationPosition{0.0f, 0.0f, 0.0f};
  // The order of making, for the step's pair rule: results never depend on where the
  // allocator put an object.
  uint64_t mStableId;
  // Taken from the collision layer's own store, which keeps every record it made: an object
  // whose memory a mission heap gives back without its destructor leaves no record unowned.
  TerrainRest* mTerrainRest = nullptr;
  static inline uint64_t sNextStableId = 0;
};
