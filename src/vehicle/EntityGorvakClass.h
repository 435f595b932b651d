#pragma once
// EntityGorvakClass: the definition of a Gorvak type, the three-legged unit that walks by root
// motion, folds into a ball, rolls and unfolds. It is its own pilot (pilot kind 1). The root
// "walkerdroid" is made once per game state; every Gorvak type derives from it and is filled
// one hashed key at a time.
//
// Reading keeps a parse state shared by all Gorvak definitions: the weapon section and the
// camera stance the next keys address (both constructors reset them: a type's first camera keys
// set its walking camera, whatever stance the type read before it ended on). A derived definition
// shares its base's clip and length arrays (they live in the state's heap, never freed one by
// one) and its joint indices; the seven roll values are its own (0, the ball body -1, until
// its data gives them). A clip missing from the bank has length 0 and plays nothing; a joint
// missing from the skeleton is -1 and is skipped wherever joints are used. Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "entity/ControllableClass.h"
#include "entity/EntityGeometryClass.h"
#include "entity/LodData.h"
#include "entity/PlayableEntitySoundsClass.h"
#include "sound/GameSound.h"
#include "sound/VehicleEngine.h"
#include "vehicle/detail/VehicleWeaponSections.h"
#include "view/CameraTrackSetting.h"

class ExplosionClass;
class GameModel;
class SKEffectClass;
class VuvAnimation;
class VuvModel;
class ZephyrAnim;

class EntityGorvakClass : public EntityGeometryClass {
 public:
  static constexpr uint32_t rttiHashEntityGorvakClass = VekHash("EntityGorvakClass").Get();
  static constexpr int kAnimationCount = 14;  // one clip per state
  static constexpr int kMaxFeet = 3;
  static constexpr int kMaxDustBodies = 2;
  static constexpr int kCameraStances = 3;    // walking, zoomed, folded or rolling
  static constexpr int kSpineJoints = 3;

  // Property keys used outside the reader.
  static constexpr uint32_t kAnimationName = 0x98557a5e;
  static constexpr uint32_t kAnimationTimeScale = 0x6b8d8679;
  static constexpr uint32_t kBallCollision = 0x8f720e3c;
  static constexpr uint32_t kBallGeometryName = 0x19d9ab85;
  static constexpr uint32_t kLowResGeometryName = 0xf1f9f3e3;
  static constexpr uint32_t kCameraStance = 0xbaca6bf1;
  static constexpr uint32_t kBallRadius = 0x9895bb7a;
  static constexpr uint32_t kMaxRollSpeed = 0xacacdb0c;
  static constexpr uint32_t kRollSpeedFactor = 0xdc524dd9;
  static constexpr uint32_t kRollAcceleration = 0xde6b8538;
  static constexpr uint32_t kMaxRollSlope = 0xe6f7befb;
  static constexpr uint32_t kSteerRate = 0x7c8f02c0;
  static constexpr uint32_t kRollFastTurnRate = 0x578f6ae6;

  // The root with every default.
  explicit EntityGorvakClass(uint32_t typeId);
  // A derived definition (see the header note).
  EntityGorvakClass(EntityGorvakClass* base, uint32_t typeId);
  ~EntityGorvakClass() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityGorvakClass || EntityGeometryClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityGorvakClass; }
  const char* GetDerivedRttiName() const override { return "EntityGorvakClass"; }
  EntityClass* Derive(uint32_t typeId) override;
  // A Gorvak from the "EntityGorvak" pool; null when the pool is full or the type has no
  // animation bank (its skeleton would open on nothing).
  Entity* Build(const EntityDesc& desc) override;
  void SetProperty(uint32_t hash, const char* value) override;
  int GetVehicleType() const override { return mVehicleType; }
  // 0 without a first weapon, else 1, plus 1 with a second.
  int GetWeaponCount() const override;
  WeaponClass* GetWeaponClass(int i) const override {
    return i >= 0 && i < VehicleWeaponSections::kSections ? mWeapons.weaponClass[i] : nullptr;
  }

  // Binds the bank of that name, resolves the 14 clips and five joints; false (nothing
  // changed) when no bank has the name.
  virtual bool InitAnimations(const char* name);

  // The render model of the game model; null without one.
  const VuvModel* GetRenderModel() const;
  // The clip of a state and its length in seconds (null and 0 outside 0..13 or without one).
  ZephyrAnim* GetAnimation(int state) const {
    return mAnimations && state >= 0 && state < mAnimationCount ? mAnimations[state] : nullptr;
  }
  float GetAnimationLength(int state) const {
    return mAnimationLengths && state >= 0 && state < mAnimationCount ? mAnimationLengths[state] : 0.0f;
  }
  const SoldierLodData& GetLodData() const { return mLodData; }

  // Frees the collision bodies the Gorvak definitions copied (the game state's end).
  static void ReleaseBodies();
  // Forgets the weapon section and the camera stance (a new game state starts clean).
  static void ResetReadingState();
  static int GetCurrentCameraStance() { return sCurrentCameraStance; }

  ControllableClass mControllableClass;
  VehicleEngineClass mVehicleEngineClass;
  PlayableEntitySoundsClass mPlayableEntitySoundsClass;
  GameSound mFootStepSound[kMaxFeet];
  GameSound mFootLiftSound;
  float mFootLiftHeight = 0.0f;  // pose space
  SoldierLodData mLodData{nullptr, nullptr};
  const GameModel* mLowResModel = nullptr;  // inherited with mLodData
  const GameModel* mBallModel = nullptr;    // inherited with mLodData
  VuvAnimation* mAnimationBank = nullptr;
  int32_t mAnimationCount = 0;
  ZephyrAnim** mAnimations = nullptr;    // shared with derived types
  float* mAnimationLengths = nullptr;     // seconds at the time scale; shared with derived types
  float mAcceleration = 5.0f;
  float mMaxSpeed = 20.0f;
  float mTurnRate = 2.0f;        // rad/s per unit input
  float mYawTurnRate = 1.0f;
  float mAimTurnRate = 0.5f;
  float mMouseDecayRate = 0.5f;
  float mAimYawMin = 0.0f;
  float mAimYawMax = 0.0f;
  float mAimPitchMin = -0.5f;
  float mAimPitchMax = 0.5f;
  VekVector3 mCollisionThreshold{7.5f, 2.5f, 0.0f};
  VekVector3 mCollisionDamage{1.0f, 0.0f, 0.0f};
  float mCollisionInflict = 1.0f;
  VehicleWeaponSections mWeapons;
  int32_t mVehicleType = 7;          // not inherited
  float mSoundRadiusFactor = 5.0f;   // not inherited, no key
  float mAnimationTimeScale = 1.0f;
  float mRollTurnRate = 0.1f;       // rad/s, rolling with no throttle
  float mTurnStepSine = 0.3f;        // sine of the twist (a sixth of it) past which a turn step starts
  CameraTrackSetting mCameraTrack[kCameraStances];
  ExplosionClass* mExplosion = nullptr;
  int32_t mSkipDeathBlasts = 0;                   // not inherited
  uint32_t mDeathEffect = 0;                      // not inherited
  SKEffectClass* mDeathEffectClass = nullptr;     // not inherited; found on first use
  float mDeathEffectDelay = 0.0f;                 // not inherited
  VekVector3 mDeathEffectOffset{0.0f, 0.0f, 0.0f};  // not inherited
  int32_t mFootBody[kMaxFeet] = {-1, -1, -1};
  uint8_t mNumFeet = 0;
  int32_t mRootJoint = -1;
  uint32_t mAttachBone = 0;
  VekVector3 mAttachOffset{0.0f, 0.0f, 0.0f};
  float mDrownTime = 1.0f;      // not inherited
  float mDrownDamage = 0.0f;    // not inherited
  // The roll values: the type's own, never inherited.
  float mBallRadius = 0.0f;       // ball centre above the origin
  float mMaxRollSpeed = 0.0f;
  float mRollFastTurnRate = 0.0f;
  float mRollSpeedFactor = 0.0f;  // spin per unit of ground speed; 0: spin never becomes speed
  float mRollLean = 0.2f;         // rad per unit turn
  float mRollAcceleration = 0.0f;
  float mRollFriction = 2.0f;     // rad/s² per ground contact
  int32_t mBallBody = -1;
  float mMaxRollSlopeCos = 0.0f;
  int32_t mCenterJoint = -1;
  int32_t mSpineJoint[kSpineJoints] = {-1, -1, -1};
  uint32_t mRollDustEffect = 0;
  int32_t mDustBody[kMaxDustBodies] = {-1, -1};
  uint8_t mNumDustBodies = 0;
  int32_t mFirstPersonGeometry = -1;  // not inherited
  float mDrownDepth = 1.5f;           // not inherited
  float mDrownDepthRolled = 0.5f;     // not inherited
  // Values kept for other readers: two plain numbers, a squared one, a cosine, the death shake
  // and the foot impact effect.
  float mStored1 = 0.0f;          // 0x7eab3c84
  float mStoredSquared = 0.0f;    // 0x09a7a164, squared
  float mStoredCosine = 0.0f;     // 0x47a95951, cosine of degrees
  float mStored2 = 0.0f;          // 0xed895ee0
  float mDeathShakeTime = 0.0f;
  float mDeathShakeMagnitude = 0.0f;
  float mDeathShakeDuration = 0.0f;
  float mDeathShakeRadius = 0.0f;
  uint32_t mFootImpactEffect = 0;

 private:
  bool SetOwnProperty(uint32_t hash, const char* value);
  void SetCameraStance(const char* value);
  void SetTimeScale(const char* value);
  void SetBallCollision(const char* value);
  void AddFootBody(const char* value);
  void AfterGeometry();
  int FindJoint(const char* name) const;

  static VehicleWeaponSections::Cursor sWeaponCursor;
  static int sCurrentCameraStance;
  static bool sCurrentCameraSplit;
};
