#pragma once
// EntitySoldierClass: the definition of one infantry type. The root "soldier" holds the
// defaults; every type of the level data derives from it (or from another type), is filled by
// hashed properties and finished by PostReadSetup, which builds the three posture collision
// models (stand, crouch, prone) and their body masks. Build makes an EntitySoldier from the
// soldier pool.
//
// The loadout and drop tables hold eight entries each; the section and drop-entry keys select
// the entry later slot keys write to. That selection is reading state shared by all types (a
// derived copy starts it again at entry 0); a selection outside the table is refused with a
// warning and slot keys then write nothing until a valid one is made.
//
// The aimer settings are shared by the root and every type; the animated add-on belongs to the
// type that made it, derived types only point at it. Main thread only.

#include <cstdint>

#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionModel.h"
#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "entity/ControllableClass.h"
#include "entity/EntityGeometryClass.h"
#include "entity/LodData.h"
#include "entity/PlayableEntitySoundsClass.h"
#include "entity/SoldierStates.h"
#include "sound/GameSound.h"
#include "sound/VehicleEngine.h"
#include "view/CameraTrackSetting.h"
#include "weapon/Aimer.h"
#include "anim/ZephyrTransform.h"

class AnimatedAddon;
class EntitySoldier;
class ExplosionClass;
class GameModel;
class MemoryPool;
class SKEffectClass;
class VuvModel;
class VuvShadingPose;
class WeaponClass;
class ZephyrAnimBank;
class ZephyrSkeletonShared;

class EntitySoldierClass : public EntityGeometryClass {
 public:
  static constexpr uint32_t rttiHashEntitySoldierClass = VekHash("EntitySoldierClass").Get();
  static constexpr int kPostures = kPostureCount;  // stand, crouch, prone
  static constexpr int kWeaponSlots = 8;
  static constexpr int kDropSlots = 8;
  static constexpr int kPoseRecords = 7;

  // One pose collision record: the collision bodies of a seated pose, filled at mission start.
  struct PoseCollisionData {
    uint32_t animKey = 0;    // VekTEMPHash of the pose's animation name
    uint32_t word = 0;
    char modelName[32] = {};
    CollisionModel model;
  };

  // Per-posture tables of the soldier (stand, crouch, prone), in the soldier's frame.
  static const VekVector3 sEyePointOffset[kPostures];
  static const VekVector3 sEyePointRelativeWeaponOffset[kPostures];
  static const VekVector3 sTargetOffset[kPostures];
  static const float sCollisionOffset[kPostures];
  static const float sCollisionRadius[kPostures];
  static const float sCollisionHeight[kPostures];

  // The root definition (name "soldier") with the defaults.
  explicit EntitySoldierClass(uint32_t typeId);
  // A derived type: copies the base's settings (see the .cpp for what is not inherited).
  EntitySoldierClass(EntitySoldierClass* base, uint32_t typeId);
  ~EntitySoldierClass() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntitySoldierClass || EntityGeometryClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntitySoldierClass; }
  const char* GetDerivedRttiName() const override { return "EntitySoldierClass"; }
  EntityClass* Derive(uint32_t typeId) override;
  // A soldier from the pool; null when the pool is full. It is in the soft-body list with its
  // tasks on.
  Entity* Build(const EntityDesc& desc) override;
  void SetProperty(uint32_t hash, const char* value) override;
  // The posture collision models, the default head multiplier, the add-on and the masks.
  void PostReadSetup() override;

  // The pose collision records of every type (once per mission, after the level data).
  static void InitAll();
  // The soldier kind 0-6 of a name.
  static int FindSoldierType(const char* name);
  // Back to no weapon section, the first drop entry and the standing unzoomed camera.
  static void ResetReadingState();

  WeaponClass* GetWeaponClass(int slot) const override {
    return slot >= 0 && slot < kWeaponSlots ? mWeaponClass[slot] : nullptr;
  }
  int GetWeaponCount() const override { return mWeaponCount; }
  int GetWeaponAmmo(int slot) const { return mWeaponAmmo[slot]; }
  int GetWeaponSlotChannel(int slot) const { return mWeaponSlotChannel[slot]; }
  int GetSoldierType() const override { return mSoldierType; }
  PlayableEntitySoundsClass* GetPlayableSounds() { return &mPlayableSounds; }
  // The aimer settings every soldier's aimer is built on (shared by all types).
  AimerClass* GetAimerClass() const { return mAimerClass; }
  const PlayableEntitySoundsClass* GetPlayableSounds() const { return &mPlayableSounds; }
  ControllableClass* GetControllableClass() { return &mControllable; }
  const ControllableClass* GetControllableClass() const { return &mControllable; }
  CollisionModel& GetPoseCollision(int posture) { return mPoseCollision[posture]; }
  const CollisionModel& GetPoseCollision(int posture) const { return mPoseCollision[posture]; }
  int GetUpperBodyId(int posture) const { return mUpperBodyId[posture]; }
  int GetLowerBodyId(int posture) const { return mLowerBodyId[posture]; }
  const CameraTrackSetting& GetCameraTrackSetting(int stance, int zoomed) const {
    return mCameraTrackSettings[stance][zoomed];
  }
  const SoldierLodData& GetLodData() const { return mLodData; }
  int GetDropItemCount() const { return mDropItemCount; }
  EntityClass* GetDropItemClass(int i) const { return mDropItemClass[i]; }
  float GetDropItemChance(int i) const { return mDropItemChance[i]; }
  static PoseCollisionData& GetPoseCollisionData(int i) { return sPoseCollisionData[i]; }
  // The class word that picks this class's seated pose records.
  int32_t GetPoseCollisionKey() const { return mPoseCollisionKey; }

  // Movement and jet pack.
  float mAcceleration = 70.0f;
  float mMaxSpeed = 9.0f;
  float mMaxStrafe = 7.0f;
  float mJumpHeight = 8.0f;
  float mMaxTurnSpeed = 2.0f;
  float mAimTurnSpeed = 0.5f;
  float mPitchLimits[2] = {-0.8f, 1.1f};  // radians
  float mImpactThreshold[3] = {10.0f, 3.0f, 0.0f};
  float mImpactDamageScale[3] = {1.0f, 0.0f, 0.0f};
  float mJetJumpSpeed = 7.0f;
  float mJetAcceleration = 14.0f;
  float mJetFuelRechargeRate = 0.0f;
  float mJetFuelCost = 0.2f;
  float mJetFuelInitialCost = 0.0f;
  float mJetFuelMinimum = 0.1f;
  bool mJetHover = false;
  SKEffectClass* mJetEffectClass = nullptr;  // the flame built while jetting
  VehicleEngineClass mJetEngineClass;         // the jet pack's engine sound set
  uint32_t mShadingValue[2] = {0, 0};
  // Binds shading to model with this type's shading values (its skin), for one draw; the
  // shading to draw with, or null for a type without a first value (drawn plain).
  VuvShadingPose* ApplySkin(VuvShadingPose& shading, const VuvModel* model) const;
  uint32_t mHealthGainEffect = VekHash("Powerup_blue").Get();
  uint32_t mAmmoGainEffect = VekHash("Powerup_vuv").Get();
  uint32_t mWaterSplashEffect = VekHash("rainsplash").Get();
  uint32_t mWaterWadeEffect = VekHash("rainsplash").Get();
  uint32_t mWaterFootstepEffect = VekHash("rainsplash").Get();
  float mNoiseFactor = 3.0f;
  // Animation.
  // The type's own animation bank (null: the standard banks alone); its pilot poses come
  // first.
  const ZephyrAnimBank* mAnimBankInfo = nullptr;
  ZephyrSkeletonShared* mSkeleton = nullptr;
  ZephyrJointMask mUpperBodyMask;
  ZephyrJointMask mLowerBodyMask;
  const ZephyrSkeletonShared* mLowResSkeleton = nullptr;
  AnimatedAddon* mAnimatedAddon = nullptr;
  // The aimer settings: the root's own, which every derived type points at (the definitions
  // of a state go together, the root last).
  AimerClass mOwnAimerClass;
  AimerClass* mAimerClass = &mOwnAimerClass;
  const GameModel* mLowResModel = nullptr;
  float mRootJointScale = 1.0f;
  // The type has a skeleton of its own (not the standard one every other type shares) whose
  // root joint is scaled.
  bool HasOwnScaledSkeleton() const;
  float mCollisionScale = 1.0f;
  float mLowResPelvisScale = 1.0f;
  int mFirstPersonModel = -1;
  // Foley, stun and voices.
  float mStrideLength = 1.75f;
  float mRunFootstepSpeed = 5.5f;
  float mStunFadeOutTime = 0.5f;
  float mStunFadeBackTime = 3.0f;
  float mStunFadeLevel = 1.0f;
  float mLowHealthThreshold = 0.3f;
  float mBreathTime = 3.0f;
  float mBodyBurstChance = -1.0f;
  ExplosionClass* mDeathExplosion = nullptr;
  // The AI reaction lines, in the order of kVoiceKeys in the .cpp.
  enum Voice { kAcquiredTarget, kHiding, kApproachingTarget, kFlee, kPreparingForDamage,
               kHeardEnemy, kCharge, kVoiceCount };
  GameSound mVoices[kVoiceCount];
  GameSound mIdleSound;
  GameSound mStunSound;
  GameSound mStepSound;
  GameSound mLowHealthSound;

  // The soldier pool ("EntitySoldier"); built with kDefaultPoolCount blocks when no count is
  // set before the first soldier.
  static constexpr uint32_t kDefaultPoolCount = 128;
  static MemoryPool& GetPool();

 private:
  // A slot-indexed key's entry, or null (with a warning) when the selection is outside.
  template <class T, int N>
  T* Slot(T (&table)[N], int index, const char* what);
  void SetModel(const char* value);
  void SetAnimationBank(const char* value);
  void SetCameraSection(const char* value);
  void BuildPostureModels();
  // Animation banks and skeleton scaling (EntitySoldierClassBanks.cpp).
  void SetLowResAnimationBank(const char* value);
  void ApplyRootJointScale();
  // Scales the low-detail skeleton's pelvis when the type has a low-detail skeleton of its own.
  void ApplyLowResPelvisScale();
  void SetupSmallSoldier();

  SoldierLodData mLodData;
  ControllableClass mControllable;
  PlayableEntitySoundsClass mPlayableSounds;
  WeaponClass* mWeaponClass[kWeaponSlots] = {};
  int32_t mWeaponAmmo[kWeaponSlots] = {};
  int32_t mWeaponSlotChannel[kWeaponSlots] = {};
  int32_t mWeaponCount = 0;
  int32_t mSoldierType = 6;
  CameraTrackSetting mCameraTrackSettings[kPostures][2];
  // The bodies of the posture models live in the definition (and so in its heap); the models
  // only point at them.
  static constexpr int kPoseBodies = 17;
  CollisionBodyPrimitive mPoseBodies[kPoseBodies];
  CollisionModel mPoseCollision[kPostures];
  int32_t mDropItemCount = 0;
  EntityClass* mDropItemClass[kDropSlots] = {};
  float mDropItemChance[kDropSlots] = {};
  int32_t mPoseCollisionKey = 0;
  int32_t mUpperBodyId[kPostures] = {-1, -1, -1};
  int32_t mLowerBodyId[kPostures] = {-1, -1, -1};
  bool mOwnsAddon = false;

  static int sWeaponSection;
  static int sCurDropItem;
  static int sCurrentCameraStance;
  static int sCurrentCameraZoomed;
  static int sCurrentCameraSplit;
  static PoseCollisionData sPoseCollisionData[kPoseRecords];
};
