#pragma once
// EntityGeometryClass: the definition of every object that has a model and takes part in
// collision (props, buildings, vehicles, items, the soldier). Level data fills it by hashed
// properties: the model, collision primitives and one body mask per collision-object type,
// per-body damage multipliers, lights attached to joints, and up to ten destruction-debris
// slots (ChunkDescriptor) with a collision model each.
//
// Some properties work on reading state that belongs to the level data being read, not to one
// definition: the selected debris slot, the trail and smoke positions in it, the light class
// waiting for its joint and six running body masks. That state is class-wide and carries over
// from one definition to the next (the running masks restart with every geometry name).
//
// Ownership: the collision models own their bodies, which are copies of what the named
// primitive registry holds. A debris slot's rigid-body primitive is either a registry body (not
// owned) or a bounding sphere the definition built, which it owns and deletes; derived
// definitions share their base's pointers without owning them. Main thread only.

#include <cstdint>

#include "collision/CollisionModel.h"
#include "core/VekHash.h"
#include "entity/ChunkDescriptor.h"
#include "entity/GameObjectClass.h"
#include "props/EntityEffectGenerator.h"
#include "sound/FoleyFXColliderClass.h"

class CollisionBodyPrimitive;
class GameModel;

class EntityGeometryClass : public GameObjectClass {
 public:
  static constexpr uint32_t rttiHashEntityGeometryClass = VekHash("EntityGeometryClass").Get();
  static constexpr int kChunkSlots = 10;
  static constexpr int kMaxDamageMultipliers = 10;
  // The running body masks, one per collision-object type, in this order.
  enum MaskType { kMaskSoft, kMaskRigid, kMaskStatic, kMaskTerrain, kMaskOrdnance,
                  kMaskTargetable, kMaskCount };

  // Property keys.
  static constexpr uint32_t kGeometryName = 0x47C86B4A;
  static constexpr uint32_t kTerrainCollisionPrim = 0x7CDCCF2A;
  static constexpr uint32_t kStaticCollisionPrim = 0x8CF29543;
  static constexpr uint32_t kRigidCollisionPrim = 0xFEC8CEA9;
  static constexpr uint32_t kSoftCollisionPrim = 0x07D00083;
  static constexpr uint32_t kOrdnanceCollisionPrim = 0xD0042098;
  static constexpr uint32_t kTargetableCollisionPrim = 0x74E63EE8;
  static constexpr uint32_t kTerrainCollision = 0xAFE693CE;
  static constexpr uint32_t kBuildingCollision = 0x9828F43F;
  static constexpr uint32_t kVehicleCollision = 0xDE5365A1;
  static constexpr uint32_t kSoldierCollision = 0x5DFDC07F;
  static constexpr uint32_t kOrdnanceCollision = 0xFB2BDF07;
  static constexpr uint32_t kTargetableCollision = 0xD23DBAF8;
  static constexpr uint32_t kCollisionFlag0 = 0x6D8FE606;
  static constexpr uint32_t kCollisionFlag1 = 0xD9D02E03;
  static constexpr uint32_t kGeometryType = 0x827EB1C9;
  static constexpr uint32_t kBodyDamageMultiplier = 0xCED77479;
  static constexpr uint32_t kAttachedLight = 0xA9D0D48B;
  static constexpr uint32_t kAttachedLightJoint = 0x3BE7B80A;
  static constexpr uint32_t kChunkSelect = 0xDA1DE03D;
  static constexpr uint32_t kChunkModel = 0xDA328455;
  static constexpr uint32_t kChunkStartJoint = 0xEBF014FD;
  static constexpr uint32_t kChunkSpeed = 0x945D1D15;
  static constexpr uint32_t kChunkInheritVelocity = 0xB3574D92;
  static constexpr uint32_t kChunkUpwardBias = 0xC316AE10;
  static constexpr uint32_t kChunkKind = 0xC8E32DC3;
  static constexpr uint32_t kChunkSpin = 0x166F6939;
  static constexpr uint32_t kChunkBounceAllowance = 0x0A157BE2;
  static constexpr uint32_t kChunkGroundEffect = 0x048F1226;
  static constexpr uint32_t kChunkRestitution = 0xC2F5FFD5;
  static constexpr uint32_t kChunkFriction = 0xB94AE34E;
  static constexpr uint32_t kChunkRollingFriction = 0x1CDAEBC2;
  static constexpr uint32_t kChunkCrushSpeed = 0xED35B79B;
  static constexpr uint32_t kChunkRestLifetime = 0x4F17FC11;
  static constexpr uint32_t kChunkLinearDrag = 0xFEB5ED07;
  static constexpr uint32_t kChunkAngularDrag = 0x0E3BEC8E;
  static constexpr uint32_t kChunkImpactSound = 0x10A3A3AD;
  static constexpr uint32_t kChunkRollingSound = 0xE2A4F1AD;
  static constexpr uint32_t kChunkTrailEmitter = 0x94F0544B;
  static constexpr uint32_t kChunkTrailJoint = 0xA8FB54E9;
  static constexpr uint32_t kChunkSmokeEmitter = 0xD350C3DE;
  static constexpr uint32_t kChunkSmokeJoint = 0x472E0410;

  // One body damage multiplier.
  struct DamageMultiplier {
    int32_t body = 0;
    float multiplier = 1.0f;
  };

  ~EntityGeometryClass() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityGeometryClass || GameObjectClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityGeometryClass; }
  const char* GetDerivedRttiName() const override { return "EntityGeometryClass"; }
  // The keys above; the rest go to the foley collidee, the foley collider, then
  // GameObjectClass.
  void SetProperty(uint32_t hash, const char* value) override;
  const GameModel* GetModel() const override { return mModel; }

  // The terrain and static body-mask properties for one body name: false when the name is
  // neither a clearing word nor a body of the collision model.
  bool AddTerrainCollision(const char* bodyName);
  bool AddBuildingCollision(const char* bodyName);

  // Number of debris slots whose model is set.
  int GetNumChunks() const;
  const ChunkDescriptor& GetChunk(int slot) const { return mChunks[slot]; }
  const CollisionModel& GetChunkCollisionModel(int slot) const { return mChunkCollision[slot]; }
  CollisionModel& GetChunkCollisionModel(int slot) { return mChunkCollision[slot]; }
  float GetChunkSpeed(int slot) const { return mChunkSpeed[slot]; }
  float GetChunkInheritVelocity(int slot) const { return mChunkInherit[slot]; }
  float GetChunkUpwardBias(int slot) const { return mChunkUpwardBias[slot]; }
  uint32_t GetChunkStartJoint(int slot) const { return mChunkStartJoint[slot]; }

  CollisionModel& GetCollisionModel() { return mCollisionModel; }
  const CollisionModel& GetCollisionModel() const { return mCollisionModel; }
  float GetCollisionRadius() const { return mCollisionRadius; }
  bool IsDynamic() const { return mDynamic; }
  uint32_t GetCopiedValue() const { return mCopiedValue; }
  void SetCopiedValue(uint32_t value) { mCopiedValue = value; }
  const EffectOwner& GetEffectOwner() const { return mEffectOwner; }
  int GetDamageMultiplierCount() const { return mDamageMultiplierCount; }
  const DamageMultiplier& GetDamageMultiplierRecord(int i) const { return mDamageMultipliers[i]; }
  // The multiplier of the first record of that body; 1.0 when none.
  float GetDamageMultiplier(int body) const;
  const FoleyFXColliderClass* GetFoleyColliderClass() const { return &mFoleyCollider; }
  const FoleyFXCollideeClass* GetFoleyCollideeClass() const { return &mFoleyCollidee; }

  // The class-wide reading state: back to no slot, no positions, no light, empty masks.
  static void ResetReadingState();
  static int GetCurrentChunkSlot() { return sCurrentChunk; }

 protected:
  // A root definition: everything empty or at its default.
  explicit EntityGeometryClass(uint32_t typeId);
  // A derived definition: the model, debris slots with their per-slot values, the copied
  // value, the damage multipliers, the collision radius and the dynamic flag of the base. Its
  // lights, collision model and slot collision models start empty.
  EntityGeometryClass(EntityGeometryClass* base, uint32_t typeId);
  // Adds a body damage multiplier record; false when the table is full.
  bool AddDamageMultiplier(int body, float multiplier);
  // Kinds whose root definitions draw dynamically lit unless their data says otherwise.
  void SetDynamic(bool dynamic) { mDynamic = dynamic; }
  // Kinds that add bodies of their own widen the collision radius to hold them.
  void GrowCollisionRadius(float radius) {
    if (radius > mCollisionRadius) mCollisionRadius = radius;
  }

 private:
  // A primitive line for a collision-object type; a line without its shape and position is
  // refused with a warning.
  void AddPrimitive(MaskType type, const char* value);
  // A body mask property; false when the name is neither a clearing word nor a body.
  bool AddBodyMask(MaskType type, const char* value);
  // Writes the six running masks into the collision model.
  void WriteMasks();
  void SetGeometryName(const char* value);
  void SetChunkModel(int slot, const char* value);
  // A per-slot property (a key of the debris keys above).
  void SetChunkProperty(int slot, uint32_t hash, const char* value);

  EffectOwner mEffectOwner;
  FoleyFXCollideeClass mFoleyCollidee;
  FoleyFXColliderClass mFoleyCollider;
  ChunkDescriptor mChunks[kChunkSlots];
  CollisionModel mChunkCollision[kChunkSlots];
  float mChunkSpeed[kChunkSlots];       // outward speed, m/s; below 0: none given
  float mChunkInherit[kChunkSlots];     // share of the object's velocity
  float mChunkUpwardBias[kChunkSlots];  // upward bias of the throw direction
  bool mOwnsChunkPrimitive[kChunkSlots] = {};
  bool mDynamic = false;
  uint32_t mChunkStartJoint[kChunkSlots] = {};
  const GameModel* mModel = nullptr;
  uint32_t mCopiedValue = 1;
  CollisionModel mCollisionModel;
  // The collision bodies are still the base's copies: a geometry name of the type's own
  // replaces them rather than adding to them.
  bool mInheritedCollision = false;
  float mCollisionRadius = 0.0f;
  DamageMultiplier mDamageMultipliers[kMaxDamageMultipliers];
  int32_t mDamageMultiplierCount = 0;

  static int sCurrentChunk;
  static int sTrailIndex;
  static int sSmokeIndex;
  static uint32_t sPendingLight;
  static CollisionMask sMasks[kMaskCount];
};
