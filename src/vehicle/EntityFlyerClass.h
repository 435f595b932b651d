#pragma once
// EntityFlyerClass: the definition of an aircraft type: speeds, turn rates and responses, the
// body's lean, take-off and landing, collision allowances and damage, thrust effects, weapon
// sections, seats and turrets, explosions, chase camera, engine sound and music, cockpit model.
// The root "flyer" is made once per game state; every flyer type (and through
// EntityCarrierClass every carrier type) derives from it and is filled one hashed key at a time.
//
// Reading keeps a parse state shared by all flyer definitions: the turret section, the weapon
// section, the passenger-seat routing (each reset by both constructors, so that a type's keys
// never land in a seat definition the type read before it left open, which a derived type may
// share with its base), the open thrust-effect record and the two body masks being built (kept
// across definitions). A derived definition
// shares its base's seat and turret definitions (they live in the state's heap). Keys apply in
// order: a LandedHeight after the geometry key wins over the height the geometry gave.
// Main thread only.

#include <cstdint>

#include "collision/CollisionMask.h"
#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "entity/ControllableClass.h"
#include "entity/EntityGeometryClass.h"
#include "sound/VehicleEngine.h"
#include "sound/VehicleMusic.h"
#include "vehicle/detail/VehicleWeaponSections.h"
#include "view/CameraTrackSetting.h"

class ExplosionClass;
class MountedTurretClass;
class PassengerSlotClass;
class VuvAnimation;
class VuvModel;
class ZephyrAnim;

// One engine effect of a flyer; in use while mEffect is not 0 (the records in use come first).
struct FlyerThrustEffect {
  uint32_t mEffect = 0;      // VekHash of the effect class name
  uint32_t mAttachNode = 0;  // VekTEMPHash of a model node; 0: the flyer's own matrix
  VekVector3 mOffset{0.0f, 0.0f, 0.0f};
  float mScaleMin = 1.0f;    // scale at and below the start speed
  float mScaleMax = 1.0f;    // scale at the maximum speed
  float mScaleStart = 0.0f;  // share of MinSpeed..MaxSpeed where the scaling starts
};

class EntityFlyerClass : public EntityGeometryClass {
 public:
  static constexpr uint32_t rttiHashEntityFlyerClass = VekHash("EntityFlyerClass").Get();
  static constexpr int kMaxTurrets = 8;
  static constexpr int kMaxPassengerSlots = 4;
  static constexpr int kMaxThrustEffects = 4;

  // Property keys used outside the reader.
  static constexpr uint32_t kTurretSection = 0x4cbe283c;
  static constexpr uint32_t kPassengerSlots = 0x64c511a4;
  static constexpr uint32_t kThrustEffect = 0x0894d756;
  static constexpr uint32_t kLandedHeight = 0x7642977a;
  static constexpr uint32_t kTakeOffHeight = 0x5107fafc;
  static constexpr uint32_t kTakeOffTime = 0x61195c0a;

  // The root definition with every default.
  explicit EntityFlyerClass(uint32_t typeId);
  // A derived definition (see the header note).
  EntityFlyerClass(EntityFlyerClass* base, uint32_t typeId);
  ~EntityFlyerClass() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityFlyerClass || EntityGeometryClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityFlyerClass; }
  const char* GetDerivedRttiName() const override { return "EntityFlyerClass"; }
  EntityClass* Derive(uint32_t typeId) override;
  // A flyer from the "EntityFlyer" pool; null when the pool is full.
  Entity* Build(const EntityDesc& desc) override;
  void SetProperty(uint32_t hash, const char* value) override;
  int GetVehicleType() const override { return mVehicleType; }
  int GetWeaponCount() const override { return mWeapons.numWeapons; }
  WeaponClass* GetWeaponClass(int i) const override {
    return i >= 0 && i < VehicleWeaponSections::kSections ? mWeapons.weaponClass[i] : nullptr;
  }

  // The render model of the game model; null without one.
  const VuvModel* GetRenderModel() const;
  // The number of thrust-effect records in use.
  int GetThrustEffectCount() const;

  // Forgets the parse state (a new game state starts clean; the open thrust record too).
  static void ResetReadingState();
  // At the state's end the collision bodies the flyer definitions made on the general heap are
  // given back (definitions die with the state's heap without their destructors).
  static void ReleaseBodies();
  static int GetCurrentSection() { return sCurrentSection; }
  static int GetThrustRecord() { return sThrustRecord; }

  ControllableClass mControllableClass;
  VehicleMusicClass mVehicleMusicClass;
  VehicleEngineClass mVehicleEngineClass;
  VuvAnimation* mAnimationBank = nullptr;
  ZephyrAnim* mTakeOffAnimation = nullptr;   // "takeoff": the landing gear by lift fraction
  ZephyrAnim* mSteeringAnimation = nullptr;  // "fins", or the SteeringAnimation clip
  float mAcceleration = 5.0f;  // m/s per second of the commanded forward speed
  float mMinSpeed = 10.0f;     // m/s at full negative thrust
  float mMidSpeed = 20.0f;     // m/s at zero thrust
  float mMaxSpeed = 30.0f;     // m/s at full thrust
  float mMaxStrafe = 0.0f;
  float mAimTurnRate = 1.0f;   // radians per second
  float mTurnRate = 2.0f;      // radians per second; at least 1.5 once set by its key
  float mPitchResponse = 10.0f;
  float mTurnResponse = 10.0f;
  float mThrustPitch = 0.0f;
  float mStrafeRoll = 0.0f;
  float mBankFactor = 0.5f;
  float mTiltResponse = 2.0f;
  float mLevelRate = 3.0f;
  float mTakeOffHeight = 5.0f;  // m above the landed height
  float mTakeOffTime = 5.0f;    // s
  float mTakeOffSpeed = 3.0f;   // m/s
  float mLandingTime = 5.0f;    // s
  float mLandingSpeed = 3.0f;   // m/s
  float mLandedHeight = 0.0f;   // m of the origin above the ground when landed
  VekVector3 mCollisionThreshold{7.5f, 2.5f, 0.0f};
  VekVector3 mCollisionDamage{1.0f, 0.0f, 0.0f};
  float mCollisionInflict = 1.0f;  // stored and copied only
  float mFallShake = 1.0f;
  float mFallShakeHold = 0.5f;
  float mFallShakeTime = 2.0f;
  float mFallSpin = 3.0f;  // radians per second
  VehicleWeaponSections mWeapons;
  int32_t mVehicleType = 7;
  float mMotionBlurAmount = 0.0f;
  float mMotionBlurSpeed = 1.0f;
  float mSoundRadius = 1.0f;
  CameraTrackSetting mCameraTrack;
  PassengerSlotClass* mPassengerSlotClass = nullptr;  // shared with derived types
  uint8_t mNumPassengerSlots = 0;
  MountedTurretClass* mTurretClass[kMaxTurrets] = {};  // shared with derived types
  ExplosionClass* mFallExplosion = nullptr;
  ExplosionClass* mDeathExplosion = nullptr;
  FlyerThrustEffect mThrustEffects[kMaxThrustEffects];
  int32_t mFirstPersonGeometry = -1;
  float mEngineLoadRiseRate = 0.25f;  // per second; infinite: the load follows at once
  float mEngineLoadFallRate = 1.0f;

 private:
  // The flyer's own keys; false for any other key.
  bool SetOwnProperty(uint32_t hash, const char* value);
  void SetGeometry(const char* value);
  void SetAnimation(const char* value);
  void OpenThrustEffect(const char* value);
  // The thrust record key's field, or null while no record is open.
  FlyerThrustEffect* OpenRecord();

  static int sCurrentSection;
  static VehicleWeaponSections::Cursor sWeaponCursor;
  static bool sPassengerSlotSection;
  static int sThrustRecord;
  static CollisionMask sSoftCollisionMask;
  static CollisionMask sOrdnanceCollisionMask;
};
