#pragma once
// EntityPropClass: the definition of static level scenery (rocks, crates, walls, building
// shells that cannot be destroyed). The roots "prop" and "building" are of this kind; level
// classes derive from them, and a derived prop class starts from the defaults, not from its
// base. Its instances are EntityProp.
//
// A definition owns its collision model and every body in it: the geometry key adds copies of
// the primitive table's bodies and a body over the mesh of the same name (the mesh stays the
// mesh table's); primitive keys add bodies of their own. Bodies and attachment arrays live in
// the current heap, as the definition does.
//
// Reading state shared by all prop classes: six running body masks (one per mask key, cleared
// by each geometry key) and the attachment selection (an entity class or an effect class).
// Both carry over from one class to the next and are cleared when the roots are made at each
// state entry (ResetReadingState). Main thread only.

#include <cstdint>

#include "collision/CollisionModel.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VuvHeapObject.h"
#include "entity/EntityClass.h"
#include "sound/FoleyFXColliderClass.h"

class GameModel;
class SKEffectClass;

class EntityPropClass : public EntityClass {
 public:
  static constexpr uint32_t rttiHashEntityPropClass = VekHash("EntityPropClass").Get();
  static constexpr int kMaxAttached = 30;

  // Property keys.
  static constexpr uint32_t kGeometry = 0x47c86b4a;
  static constexpr uint32_t kLowResModel = 0x0df468ca;
  static constexpr uint32_t kLighting = 0x827eb1c9;
  static constexpr uint32_t kMinTint = 0x3f9cc4c8;
  static constexpr uint32_t kMaxTint = 0x35b1cfc2;
  static constexpr uint32_t kHSVTint = 0x8123a629;
  static constexpr uint32_t kReflection = 0xcb00fa3b;
  static constexpr uint32_t kSound = 0xf350b4e5;
  static constexpr uint32_t kAttachedObject = 0xa9d0d48b;
  static constexpr uint32_t kAttachedEffect = 0x6a6c7e0d;
  static constexpr uint32_t kAttachPoint = 0x3be7b80a;
  static constexpr uint32_t kEffectAtBone = 0x576b09cd;
  static constexpr uint32_t kLandingSurface = 0x6d8fe606;
  static constexpr uint32_t kLandingHazard = 0xd9d02e03;
  static constexpr uint32_t kRigidPartner = 0xf31d1478;
  static constexpr uint32_t kStaticBody = 0x9828f43f;
  static constexpr uint32_t kTerrainBody = 0xafe693ce;
  static constexpr uint32_t kTargetableBody = 0xd23dbaf8;
  static constexpr uint32_t kRigidBody = 0xde5365a1;
  static constexpr uint32_t kOrdnanceBody = 0xfb2bdf07;
  static constexpr uint32_t kSoftBody = 0x5dfdc07f;
  static constexpr uint32_t kRigidOnlyBody = 0xc3f25cbb;
  static constexpr uint32_t kTerrainPrimitive = 0x7cdccf2a;
  static constexpr uint32_t kStaticPrimitive = 0x8cf29543;
  static constexpr uint32_t kRigidPrimitive = 0xfec8cea9;
  static constexpr uint32_t kSoftPrimitive = 0x07d00083;
  static constexpr uint32_t kOrdnancePrimitive = 0xd0042098;
  // Accepted and without effect on props.
  static constexpr uint32_t kIgnoredModel = 0x5dc6e917;
  static constexpr uint32_t kIgnoredFloatA = 0xbebced85;
  static constexpr uint32_t kIgnoredFloatB = 0x862be6b4;
  // The maximum-distance key of sound objects: an attached object's parameter.
  static constexpr uint32_t kAttachedParameterKey = 0xe6915cf6;

  // An entity class built with every instance, at a bone of the class's model.
  struct AttachedOdfData {
    VekMatrix offset;  // the bone's matrix in model space
    EntityClass* entityClass = nullptr;
    float parameter = -1.0f;  // -1.0: none given
  };
  // An effect created with every instance, at a bone of the class's model.
  struct AttachedEffectData {
    VekMatrix offset;
    SKEffectClass* effectClass = nullptr;
  };

  // An attachment array: room for 30 records, in the current heap.
  template <class Record>
  struct Records : VuvHeapObject {
    Record records[kMaxAttached];
  };

  // A definition with the defaults.
  explicit EntityPropClass(uint32_t typeId);
  // A copy of base under typeId, except the collision model, which starts empty.
  EntityPropClass(EntityPropClass* base, uint32_t typeId);
  // Frees the attachment arrays; the collision model deletes the bodies.
  ~EntityPropClass() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityPropClass || EntityClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityPropClass; }
  const char* GetDerivedRttiName() const override { return "EntityPropClass"; }

  // A new definition with the defaults (not a copy of this one).
  EntityClass* Derive(uint32_t typeId) override;
  // A prop at the placement, filed as a static collision object, with its attachments; null
  // without a game model.
  Entity* Build(const EntityDesc& desc) override;
  void SetProperty(uint32_t hash, const char* value) override;

  // Which attached objects BuildAttachments builds.
  enum class AttachedObjects { kNone, kAll, kAnimatedOnly, kAllButAnimated };
  // Builds the class's attached objects at their bones under the world matrix (those with a
  // value get it as their maximum distance), and with effects its effects, placed once, in
  // the current world.
  void BuildAttachments(const VekMatrix& world, AttachedObjects objects, bool effects) const;

  // Clears the running masks and the attachment selection (each state entry).
  static void ResetReadingState();

  GameModel* GetGameModel() const { return mGameModel; }
  CollisionModel& GetCollisionModel() { return mCollisionModel; }
  const CollisionModel& GetCollisionModel() const { return mCollisionModel; }
  const FoleyFXColliderClass* GetFoleyColliderClass() const { return &mFoleyCollider; }
  const FoleyFXCollideeClass* GetFoleyCollideeClass() const { return &mFoleyCollidee; }
  bool IsDynamicLighting() const { return mDynamicLighting; }
  bool IsHSVTint() const { return mHSVTint; }
  bool IsReflective() const { return mReflection; }
  const uint8_t* GetMinTint() const { return mMinTint; }
  const uint8_t* GetMaxTint() const { return mMaxTint; }
  uint32_t GetSoundName() const { return mSoundName; }
  int GetAttachedObjectCount() const { return mAttachedObjectCount; }
  const AttachedOdfData& GetAttachedObject(int i) const { return mAttachedObjects->records[i]; }
  int GetAttachedEffectCount() const { return mAttachedEffectCount; }
  const AttachedEffectData& GetAttachedEffect(int i) const { return mAttachedEffects->records[i]; }

 private:
  // The running masks, in this order.
  enum RunningMask { kRunStatic, kRunTerrain, kRunTargetable, kRunRigid, kRunOrdnance, kRunSoft,
                     kRunningMaskCount };

  void SetGeometry(const char* value);
  void AddPrimitive(CollisionObjectType type, const char* value);
  void AddBodyToMask(RunningMask running, const char* value);
  void AddRigidOnlyBody(const char* value);
  void AttachPoint(const char* value);
  void EffectAtBone(const char* value);
  // The bone's matrix in the game model's main model; false without such a bone.
  bool FindBone(const char* bone, VekMatrix* matrix) const;
  // False, with one warning per class, while no geometry key has given a game model.
  bool NeedGameModel(const char* what);
  static void ReadTint(const char* value, uint8_t (&tint)[4]);

  FoleyFXColliderClass mFoleyCollider;
  FoleyFXCollideeClass mFoleyCollidee;
  bool mDynamicLighting = false;
  GameModel* mGameModel = nullptr;  // the game-model table's
  CollisionModel mCollisionModel;
  Records<AttachedOdfData>* mAttachedObjects = nullptr;
  int32_t mAttachedObjectCount = 0;
  Records<AttachedEffectData>* mAttachedEffects = nullptr;
  int32_t mAttachedEffectCount = 0;
  uint8_t mMinTint[4] = {255, 255, 255, 255};
  uint8_t mMaxTint[4] = {255, 255, 255, 255};
  bool mHSVTint = false;
  bool mReflection = false;
  bool mWarnedNoModel = false;
  uint32_t mSoundName = 0;  // VekHash of the static sound's name; 0: none

  static uint32_t sRunningMasks[kRunningMaskCount];
  static EntityClass* sSelectedObject;
  static SKEffectClass* sSelectedEffect;
};
