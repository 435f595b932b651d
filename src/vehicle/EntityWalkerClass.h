#pragma once
// EntityWalkerClass: the definition of a legged walker type: speeds, turn rates and limits,
// ground probing, foot impact effects, leg-pair records, the eleven clip sets (one per movement
// state, from up to three clip banks), weapons, seats, turrets, sounds, camera, wreck effects
// and explosions. The root "walker" is made once per game state; every walker type derives
// from it and is filled one hashed key at a time.
//
// Reading keeps a parse state shared by all walker definitions (turret section, weapon
// section, passenger-seat routing, the tow-cable body mask being built); both constructors
// reset the section cursors. A derived definition shares its base's clip sets, leg-pair
// records, seat and turret definitions (they live in the state's heap, never freed one by
// one). The clip banks must be named before the joint-name keys, the geometry before the body
// and bone keys. Main thread only.

#include <cstdint>

#include "collision/CollisionMask.h"
#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "core/VuvHeapObject.h"
#include "entity/ControllableClass.h"
#include "entity/EntityGeometryClass.h"
#include "sound/GameSound.h"
#include "sound/VehicleEngine.h"
#include "sound/VehicleMusic.h"
#include "vehicle/detail/VehicleWeaponSections.h"
#include "view/CameraTrackSetting.h"

class ExplosionClass;
class MountedTurretClass;
class PassengerSlotClass;
class SKEffectClass;
class VuvAnimation;
class VuvModel;
class WalkerAnimation;
class ZephyrSkeletonShared;

// One leg pair's record: the first foot is the left one, the second the right one. Records
// live in the current heap with their definition.
struct WalkerLegPairInfo : public VuvHeapObject {
  int32_t mFootBody[2] = {-1, -1};
  int32_t mHipJoint[2] = {-1, -1};
  uint64_t mLegMask[2] = {~uint64_t(0), ~uint64_t(0)};   // each hip with every joint below
  uint64_t mLiftMask[2] = {~uint64_t(0), ~uint64_t(0)};  // the joints the lift clips drive
};

class EntityWalkerClass : public EntityGeometryClass {
 public:
  static constexpr uint32_t rttiHashEntityWalkerClass = VekHash("EntityWalkerClass").Get();
  static constexpr int kMaxTurrets = 8;
  static constexpr int kMaxPassengerSlots = 4;
  static constexpr int kMaxLegPairs = 3;
  static constexpr int kMaxBanks = 3;
  static constexpr int kMaxFeet = 6;
  static constexpr int kMaxTowCableBodies = 12;
  static constexpr int kMaxWreckEffects = 4;
  static constexpr int kAnimationCount = 11;  // one clip set per movement state
  static constexpr int kMaxTowBodyName = 83;

  // Property keys used outside the reader.
  static constexpr uint32_t kTurretSection = 0x1cd9f762;
  static constexpr uint32_t kPassengerSlots = 0x64c511a4;
  static constexpr uint32_t kLegPairCount = 0x153289ae;
  static constexpr uint32_t kWalkerLegPair = 0x2aea4add;
  static constexpr uint32_t kAnimationName = 0x98557a5e;
  static constexpr uint32_t kAnimationTimeScale = 0x6b8d8679;
  static constexpr uint32_t kTowCableBody = 0x2436d722;

  // A root definition with every default.
  explicit EntityWalkerClass(uint32_t typeId);
  // A derived definition (see the header note).
  EntityWalkerClass(EntityWalkerClass* base, uint32_t typeId);
  ~EntityWalkerClass() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityWalkerClass || EntityGeometryClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityWalkerClass; }
  const char* GetDerivedRttiName() const override { return "EntityWalkerClass"; }
  EntityClass* Derive(uint32_t typeId) override;
  // A walker from the "EntityWalker" pool; null when the pool is full or the type has no clip
  // bank (its skeleton would open on nothing).
  Entity* Build(const EntityDesc& desc) override;
  void SetProperty(uint32_t hash, const char* value) override;
  int GetVehicleType() const override { return mVehicleType; }
  int GetWeaponCount() const override { return mWeapons.numWeapons; }
  WeaponClass* GetWeaponClass(int i) const override {
    return i >= 0 && i < VehicleWeaponSections::kSections ? mWeapons.weaponClass[i] : nullptr;
  }
  float GetCollisionInflict() const override { return mCollisionInflict; }

  // Finds the banks "name", "name1" and "name2" (the first missing one ends the search) and
  // builds the eleven clip sets; false (clip sets untouched) when no bank is found.
  virtual bool InitAnimations(const char* name);

  // The joint and every joint below it; none for a negative joint.
  static uint64_t HierarchyJointMask(const ZephyrSkeletonShared* skeleton, int joint);
  // Whether a tow cable that wrapped lastBody, and before it previousBody, may wrap body next:
  // 1 yes, 0 ignore the contact, -1 no (also for a body not listed). The listed bodies form
  // four groups (one per corner of the walker); the cable must go on round in the direction it
  // has been going.
  int IsTowCableCollisionValid(int body, int lastBody, int previousBody) const;

  // The render model of the game model; null without one.
  const VuvModel* GetRenderModel() const;
  // The joint of bank 0's skeleton by name, -1 when absent.
  int FindJoint(const char* name) const;
  const WalkerAnimation* GetAnimation(int state) const {
    return mAnimations && state >= 0 && state < mAnimationCount ? mAnimations[state] : nullptr;
  }

  // Frees the collision bodies the walker definitions copied (the game state's end).
  static void ReleaseBodies();
  // Forgets the section cursors, the passenger routing and the mask being built (a new game
  // state starts clean).
  static void ResetReadingState();
  static int GetCurrentSection() { return sCurrentSection; }

  ControllableClass mControllableClass;
  VehicleMusicClass mVehicleMusicClass;
  VehicleEngineClass mVehicleEngineClass;
  GameSound mFootLiftSound;
  float mFootLiftHeight = 1.0f;
  GameSound mFootDownSound;
  float mFootDownHeight = 1.0f;
  GameSound mCockpitSound;
  VuvAnimation* mAnimationBanks[kMaxBanks] = {};
  int32_t mAnimationBankCount = 0;
  int32_t mAnimationCount = 0;
  WalkerAnimation** mAnimations = nullptr;  // shared with derived types
  float mGroundProbeHeight = 2.5f;
  float mAcceleration = 5.0f;
  float mMaxSpeed = 20.0f;
  float mAimRecenterRate = 2.0f;
  float mYawTurnRate = 1.0f;
  float mAimYawMin = 0.0f;
  float mAimYawMax = 0.0f;
  float mPitchTurnRate = 0.5f;
  float mAimPitchMin = -0.5f;
  float mAimPitchMax = 0.5f;
  VekVector3 mCollisionThreshold{7.5f, 2.5f, 0.0f};
  VekVector3 mCollisionDamage{1.0f, 0.0f, 0.0f};
  float mCollisionInflict = 1.0f;
  VehicleWeaponSections mWeapons;
  bool mCollisionFlag = false;  // not inherited
  float mFootRumble1 = 0.0f;
  float mFootRumble2 = 0.0f;
  float mFootRumble3 = 0.0f;
  float mFootRumble4 = 0.0f;
  uint32_t mFootImpactEffect = 0;
  uint32_t mFootprintDecal = 0;
  uint32_t mWaterSplashEffect = VekHash("watersplash_walker").Get();
  float mFootprintSize = 2.0f;
  int32_t mVehicleType = 7;         // not inherited
  float mSoundRadiusScale = 5.0f;   // not inherited, no key
  float mAnimationTimeScale = 1.0f;
  float mSteerRate = 0.1f;
  float mTurnThreshold = 0.3f;      // sine of half the angle
  CameraTrackSetting mCameraTrack;
  PassengerSlotClass* mPassengerSlotClass = nullptr;    // shared with derived types
  uint8_t mNumPassengerSlots = 0;
  MountedTurretClass* mTurretClass[kMaxTurrets] = {};  // shared with derived types
  ExplosionClass* mDeathExplosion = nullptr;
  VekVector3 mDeathExplosionOffset{0.0f, 0.0f, 0.0f};
  ExplosionClass* mWreckExplosion = nullptr;
  VekVector3 mWreckExplosionOffset{0.0f, 0.0f, 0.0f};
  int32_t mNumWreckEffects = 0;
  uint32_t mWreckEffects[kMaxWreckEffects] = {};
  float mWreckEffectInterval = 0.4f;
  uint32_t mDeathEffect = 0;                     // not inherited
  SKEffectClass* mDeathEffectClass = nullptr;    // not inherited
  float mDeathEffectDelay = 0.0f;                // not inherited
  VekVector3 mDeathEffectOffset{0.0f, 0.0f, 0.0f};  // not inherited
  float mDeathShakeTime = -1.0f;                 // not inherited
  float mDeathShakeMagnitude = 1.0f;             // not inherited
  float mDeathShakeDuration = 1.0f;              // not inherited
  float mDeathShakeRadius = 1.0f;                // not inherited
  int32_t mFootBodies[kMaxFeet] = {-1, -1, -1, -1, -1, -1};
  uint8_t mFootCount = 0;
  uint8_t mFootImpactMode = 0;
  float mFootImpactHeight = 0.15f;
  int32_t mRootJoint = -1;
  int32_t mLegPairCount = 0;
  int32_t mCurrentLegPair = -1;
  WalkerLegPairInfo* mLegPairInfos = nullptr;  // shared with derived types
  VekVector3 mAttachOffset{0.0f, 0.0f, 0.0f};
  float mDrownTime = 1.0f;     // not inherited
  float mDrownDamage = 0.0f;   // not inherited
  float mCameraBoneScale = 1.0f;
  uint32_t mCameraBone = VekTEMPHash("bone_root");
  int32_t mTowCableBodies[kMaxTowCableBodies] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  VekVector3 mTowCableOffsets[kMaxTowCableBodies] = {};
  uint8_t mTowCableCount = 0;
  int32_t mFirstPersonGeometry = -1;
  uint32_t mCollisionBodyMask = 0;
  float mDropShadowSize = 0.0f;
  GameSound mFootImpactSounds[kMaxFeet];
  bool mLevelOnAverage = false;  // not inherited
  float mOrientationRate = 1.0f;  // not inherited

 private:
  // The walker's own keys; false for any other key.
  bool SetOwnProperty(uint32_t hash, const char* value);
  bool SetLegPairProperty(uint32_t hash, const char* value);
  void SetLegPairCount(const char* value);
  void SetTimeScale(const char* value);
  void AddTowCableBody(const char* value);
  void AfterGeometry();
  void AddFootBody(const char* value);
  void SetAttachBone(const char* value);
  int FindBody(const char* name) const;

  static int sCurrentSection;
  static VehicleWeaponSections::Cursor sWeaponCursor;
  static bool sPassengerSlotSection;
  static CollisionMask sTowCableMask;
};
