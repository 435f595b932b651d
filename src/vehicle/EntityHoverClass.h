#pragma once
// EntityHoverClass: the definition of a hover or treaded vehicle type: movement constants, hover
// points, collision bodies, seats and turret sections, weapon sections, effects, sounds,
// suspension bones and chase-camera settings. The roots "hover" and "treaded" are identical; a
// type drives on the ground only because its data sets HoverHeight to 0 or less.
//
// Reading keeps a parse state shared by all hover definitions (turret section, weapon section,
// passenger-seat routing, body masks being built, the spring-length scale); both constructors
// reset the section cursors and the passenger routing, so one definition's keys never change
// another type's seats. A derived definition shares its base's seat and turret definitions and
// starts without hover points. Main thread only.

#include <cstdint>

#include "collision/CollisionMask.h"
#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "entity/ControllableClass.h"
#include "entity/EntityGeometryClass.h"
#include "sound/GameSound.h"
#include "sound/VehicleEngine.h"
#include "sound/VehicleMusic.h"
#include "vehicle/detail/VehicleWeaponSections.h"
#include "view/CameraTrackSetting.h"

class ExplosionClass;
class VuvAnimation;
class ZephyrAnim;
class MountedTurretClass;
class PassengerSlotClass;
class VuvModel;

// One hover point: a collision body whose contacts compress a spring.
struct HoverSpringBody {
  int32_t mBodyIndex = 0;
  float mSpringLength = 0.0f;  // penetration that gives compression 1
  float mForceScale = 1.0f;
  float mDampingScale = 1.0f;
  float mPitchSign = 0.0f;
  float mPitchDampingScale = 1.0f;
  float mRollSign = 0.0f;
  float mRollDampingScale = 1.0f;
};

class EntityHoverClass : public EntityGeometryClass {
 public:
  static constexpr uint32_t rttiHashEntityHoverClass = VekHash("EntityHoverClass").Get();
  static constexpr int kMaxTurrets = 8;
  static constexpr int kMaxPassengerSlots = 4;
  static constexpr int kMaxSpringBodies = 6;
  static constexpr int kMaxTerrainBodies = 6;

  // Property keys (those the table of the source does not list).
  static constexpr uint32_t kVehicleSection = 0x4cbe283c;
  static constexpr uint32_t kVehicleType = 0x5233b817;
  static constexpr uint32_t kPassengerSlots = 0x64c511a4;
  static constexpr uint32_t kSpringSphere = 0x5f1b7721;
  static constexpr uint32_t kSpringBody = 0x577b739e;

  // A root definition with every default.
  explicit EntityHoverClass(uint32_t typeId);
  // A derived definition (see the header note).
  EntityHoverClass(EntityHoverClass* base, uint32_t typeId);
  ~EntityHoverClass() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityHoverClass || EntityGeometryClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityHoverClass; }
  const char* GetDerivedRttiName() const override { return "EntityHoverClass"; }
  EntityClass* Derive(uint32_t typeId) override;
  // A hover from the "EntityHover" pool; null when the pool is full.
  Entity* Build(const EntityDesc& desc) override;
  void SetProperty(uint32_t hash, const char* value) override;
  int GetVehicleType() const override { return mVehicleType; }
  int GetWeaponCount() const override { return mWeapons.numWeapons; }
  WeaponClass* GetWeaponClass(int i) const override {
    return i >= 0 && i < VehicleWeaponSections::kSections ? mWeapons.weaponClass[i] : nullptr;
  }

  // The render model of the game model; null without one.
  const VuvModel* GetRenderModel() const;

  // Forgets the passenger routing and the body masks (a new game state starts clean).
  static void ResetReadingState();
  // Definitions die with the state's heap without their destructors: at the state's end the
  // collision bodies the hover definitions made on the general heap are given back first.
  static void ReleaseBodies();
  static int GetCurrentSection() { return sCurrentSection; }
  static int GetWeaponSection() { return sWeaponCursor.section; }

  ControllableClass mControllableClass;
  VehicleMusicClass mVehicleMusicClass;
  VehicleEngineClass mVehicleEngineClass;
  float mHoverHeight = 1.0f;
  float mGravityScale = 1.0f;
  float mHoverSpring = 5.0f;
  float mHoverDamping = 2.0f;
  float mDriveAcceleration = 10.0f;
  float mCoastDeceleration = 5.0f;
  float mTraction = 10.0f;
  float mMaxSpeed = 20.0f;
  float mMaxReverseSpeed = 10.0f;
  float mMaxStrafe = 15.0f;
  float mIdleTurnRate = 3.0f;     // radians per second
  float mDrivingTurnRate = 2.0f;  // radians per second
  float mAimYawRate = 1.0f;
  float mAimTurnRate = 0.5f;
  float mTurnResponse = 10.0f;
  float mAimYawMin = 0.0f;
  float mAimYawMax = 0.0f;
  float mAimPitchMin = -0.5f;  // radians
  float mAimPitchMax = 0.5f;
  float mThrustPitch = 0.0f;
  float mStrafeRoll = 0.0f;
  float mBankFactor = 0.0f;
  float mTiltResponse = 2.0f;
  float mRightingRate = 10.0f;
  float mTiltDamping = 3.0f;
  VekVector3 mCollisionThreshold{7.5f, 2.5f, 0.0f};
  VekVector3 mCollisionDamage{1.0f, 0.0f, 0.0f};
  VehicleWeaponSections mWeapons;
  int32_t mVehicleType = 7;
  CameraTrackSetting mCameraTrack;
  PassengerSlotClass* mPassengerSlotClass = nullptr;  // shared with derived types
  uint8_t mNumPassengerSlots = 0;
  MountedTurretClass* mTurretClass[kMaxTurrets] = {};  // shared with derived types
  ExplosionClass* mDeathExplosion = nullptr;
  VuvAnimation* mAnimationBank = nullptr;     // the skeleton and clips of the steering
  ZephyrAnim* mSteeringAnimation = nullptr;   // 3 x 3 frames: forward, idle, reverse by steer
  uint32_t mAttachBone = 0;  // VekTEMPHash
  VekVector3 mAttachOffset{0.0f, 0.0f, 0.0f};
  uint32_t mDriveEffect = 0;     // VekHash of the effect class
  uint32_t mWaterWakeEffect = 0;
  float mMotionBlurAmount = 0.0f;
  float mMotionBlurSpeed = 1.0f;
  int32_t mTerrainBodies[kMaxTerrainBodies] = {-1, -1, -1, -1, -1, -1};
  uint8_t mTerrainBodyCount = 0;
  GameSound mContactSound;
  float mContactSoundLevel = 0.9f;
  float mSuspensionMin = 0.0f;
  float mSuspensionRest = 0.0f;
  uint32_t mSuspensionBone = 0;
  uint32_t mSuspensionArmBoneA = 0;
  uint32_t mSuspensionArmBoneB = 0;
  VekVector3 mSuspensionBonePos{0.0f, 0.0f, 0.0f};
  VekVector3 mSuspensionArmPosA{0.0f, 0.0f, 0.0f};
  VekVector3 mSuspensionArmPosB{0.0f, 0.0f, 0.0f};
  int32_t mFirstPersonGeometry = -1;
  bool mAIThrottleWhileTurning = false;
  float mSpringForce = 15.0f;
  float mSpringDamping = 5.0f;
  float mSpringPitchTorque = 3.0f;
  float mSpringPitchDamping = 1.0f;
  float mSpringRollTorque = 3.0f;
  float mSpringRollDamping = 1.0f;
  bool mSpringJitter = true;
  HoverSpringBody mSpringBodies[kMaxSpringBodies];
  int32_t mNumSpringBodies = 0;

 private:
  // The keys of the vehicle body's own table; false for any other key.
  bool SetOwnProperty(uint32_t hash, const char* value);
  void SetGeometry(const char* value);
  void AddSpringBody(const char* bodyName);
  void AddSpringSphere(const char* value);
  void AddTerrainBody(const char* value);
  void AddMaskedBody(const char* value, CollisionMask& mask, CollisionObjectType type);
  void LookUpBone(const char* value, uint32_t& bone, VekVector3& position);
  void SetAttachBone(const char* value);
  void ResetSpringConstants();

  static int sCurrentSection;
  static VehicleWeaponSections::Cursor sWeaponCursor;
  static bool sPassengerSlotSection;
  static CollisionMask sSoftCollisionMask;
  static CollisionMask sOrdnanceCollisionMask;
  static float sBodySpringLengthRadiusMultiplier;
};
