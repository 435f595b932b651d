/*
 * Turns the text keys of a flyer definition into the numbers, clips, effects and explosions that
 * its flyers read, and builds flyers from the result. Each key enters through SetProperty, which
 * passes the reading state and SetOwnProperty to the shared vehicle reader; SetOwnProperty tries
 * two tables of number keys, then a switch. The reading state is static, so one definition must be
 * read to its end before the next begins. Key order matters: a thrust-effect key opens the record
 * that later keys fill, and the animation bank must be set before a steering clip can be looked up
 * in it.
 */
#include "vehicle/EntityFlyerClass.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

#include "core/VekError.h"
#include "entity/MountedTurretClass.h"
#include "entity/PassengerSlotClass.h"
#include "entity/PropertyValue.h"
#include "anim/ZephyrAnimBank.h"
#include "render/VuvAnimation.h"
#include "render/VuvModel.h"
#include "vehicle/VehiclePools.h"
#include "vehicle/detail/VehicleDefinitionReading.h"
#include "vehicle/detail/VehicleKeyOrder.h"
#include "view/FirstPerson.h"
#include "weapon/ExplosionClass.h"

// Which section the next key belongs to has to survive from one SetProperty call to the next. Both
// constructors put these cursors back, so a new definition does not start inside a section the
// previous one left open.
int EntityFlyerClass::sCurrentSection = -1;
VehicleWeaponSections::Cursor EntityFlyerClass::sWeaponCursor;
bool EntityFlyerClass::sPassengerSlotSection = false;
// Index of the thrust record that the node, offset and scale keys write to; -1 while none is open.
int EntityFlyerClass::sThrustRecord = -1;
// The two masks also outlive a single key: SetGeometry and the soft and ordnance body keys all
// work with them.
CollisionMask EntityFlyerClass::sSoftCollisionMask{0};
CollisionMask EntityFlyerClass::sOrdnanceCollisionMask{0};

namespace {

using entity_detail::ReadFloat;
using vehicle_detail::ReadVector;

// The flyer's plain number keys: one "%f" into the member.
struct FloatKey {
  uint32_t hash;
  float EntityFlyerClass::*member;
};
// One loop in SetOwnProperty serves the whole table, so a new plain number needs only a row here
// and a line in the copying constructor. The landed height is also derived from the model in
// SetGeometry, so whichever of the two keys comes later decides it.
constexpr FloatKey kFloatKeys[] = {
    {0x9f8a0040, &EntityFlyerClass::mAcceleration},
    {0xfbe2eb62, &EntityFlyerClass::mMinSpeed},
    {0x838bda20, &EntityFlyerClass::mMidSpeed},
    {0x86df0364, &EntityFlyerClass::mMaxSpeed},
    {0xfe1ce511, &EntityFlyerClass::mMaxStrafe},
    {0xb9b8abc3, &EntityFlyerClass::mAimTurnRate},
    {0x9b0ca8c3, &EntityFlyerClass::mPitchResponse},
    {0xde721cb4, &EntityFlyerClass::mTurnResponse},
    {0x4c5b08a6, &EntityFlyerClass::mThrustPitch},
    {0xf1a4896c, &EntityFlyerClass::mStrafeRoll},
    {0x6d7c9f7e, &EntityFlyerClass::mBankFactor},
    {0x35de28f1, &EntityFlyerClass::mTiltResponse},
    {0xf4f5f38f, &EntityFlyerClass::mLevelRate},
    {EntityFlyerClass::kTakeOffHeight, &EntityFlyerClass::mTakeOffHeight},
    {EntityFlyerClass::kTakeOffTime, &EntityFlyerClass::mTakeOffTime},
    {0x8255424e, &EntityFlyerClass::mTakeOffSpeed},
    {0x1283209d, &EntityFlyerClass::mLandingTime},
    {0x6ae3a957, &EntityFlyerClass::mLandingSpeed},
    {EntityFlyerClass::kLandedHeight, &EntityFlyerClass::mLandedHeight},
    {0x2ef03732, &EntityFlyerClass::mCollisionInflict},
    {0xb9282909, &EntityFlyerClass::mMotionBlurAmount},
    {0x04afc6a4, &EntityFlyerClass::mMotionBlurSpeed},
};

// The keys that set a field of the open thrust-effect record.
struct ThrustKey {
  uint32_t hash;
  float FlyerThrustEffect::*member;
};
// Kept apart from the table above because these values belong to the open thrust record, not to
// the definition itself.
constexpr ThrustKey kThrustKeys[] = {
    {0xf174a3f8, &FlyerThrustEffect::mScaleMin},
    {0xc3fd784a, &FlyerThrustEffect::mScaleMax},
    {0xe97041b8, &FlyerThrustEffect::mScaleStart},
};

// The other keys of the flyer.
constexpr uint32_t kAnimationName = 0x98557a5e;
constexpr uint32_t kSteeringAnimation = 0xef563a98;
constexpr uint32_t kTurnRate = 0x0f77c4e8;
constexpr uint32_t kCollisionThreshold = 0x2cdb588a;
constexpr uint32_t kCollisionDamage = 0x1a87bacf;
constexpr uint32_t kVehicleType = 0x5233b817;
constexpr uint32_t kFallExplosion = 0xe04f08c1;
constexpr uint32_t kExplosion = 0x02bb1fe0;
constexpr uint32_t kDeathExplosion = 0x9b30e763;
constexpr uint32_t kExplosionName = 0x8a323f32;
constexpr uint32_t kThrustEffectNode = 0x2e0557f0;
constexpr uint32_t kThrustEffectOffset = 0x34775769;
constexpr uint32_t kFirstPersonGeometry = 0x6363d774;
constexpr uint32_t kEngineLoadRiseTime = 0x58c16227;
constexpr uint32_t kEngineLoadFallTime = 0x0adfd097;
constexpr uint32_t kSoftCollision = 0x5dfdc07f;
constexpr uint32_t kOrdnanceCollision = 0xfb2bdf07;
constexpr uint32_t kNoInterrupt = 0x28adda49;

// Floor for a turn rate read from a key; it is applied only there, not to a default or inherited
// rate.
constexpr float kMinTurnRate = 1.5f;

// A rate from a time; a time of 0 or less makes the load follow its target at once.
float RateOf(const char* value, float rate) {
  // A time of 0.25 s gives a rate of 4 per second. Text that is no number returns the rate passed
  // in, so the caller's assignment changes nothing.
  float seconds = 0.0f;
  if (!ReadFloat(value, seconds)) return rate;
  return seconds > 0.0f ? 1.0f / seconds : std::numeric_limits<float>::infinity();
}

}  // namespace

EntityFlyerClass::EntityFlyerClass(uint32_t typeId) : EntityGeometryClass(typeId) {
  // The settings of the inherited parts a flyer gives other values than their own.
  vehicle_detail::SetVehicleRootSettings(*this, mControllableClass);
  // The qualified call goes straight to the base, past this class's SetProperty and its section
  // handling.
  GameObjectClass::SetProperty(kAISizeType, "FLYER");
  GetCollisionModel().mOwnerFlag0 = true;  // no flyer lands on another
  // The chase camera keeps the camera settings' own tensions.
  sCurrentSection = -1;
  sWeaponCursor.Reset();
  sPassengerSlotSection = false;
}

// Makes a type that starts with its parent's values, which its own keys then override. The fields
// are copied by hand: a member added to the class but not here would silently fall back to its
// default in every derived type.
EntityFlyerClass::EntityFlyerClass(EntityFlyerClass* base, uint32_t typeId)
    : EntityGeometryClass(base, typeId),
      mControllableClass(&base->mControllableClass),
      mVehicleMusicClass(base->mVehicleMusicClass),
      mVehicleEngineClass(base->mVehicleEngineClass) {
  sCurrentSection = -1;
  sWeaponCursor.Reset();
  sPassengerSlotSection = false;
  mAnimationBank = base->mAnimationBank;
  mTakeOffAnimation = base->mTakeOffAnimation;
  mSteeringAnimation = base->mSteeringAnimation;
  mAcceleration = base->mAcceleration;
  mMinSpeed = base->mMinSpeed;
  mMidSpeed = base->mMidSpeed;
  mMaxSpeed = base->mMaxSpeed;
  mMaxStrafe = base->mMaxStrafe;
  mAimTurnRate = base->mAimTurnRate;
  mTurnRate = base->mTurnRate;
  mPitchResponse = base->mPitchResponse;
  mTurnResponse = base->mTurnResponse;
  mThrustPitch = base->mThrustPitch;
  mStrafeRoll = base->mStrafeRoll;
  mBankFactor = base->mBankFactor;
  mTiltResponse = base->mTiltResponse;
  mLevelRate = base->mLevelRate;
  mTakeOffHeight = base->mTakeOffHeight;
  mTakeOffTime = base->mTakeOffTime;
  mTakeOffSpeed = base->mTakeOffSpeed;
  mLandingTime = base->mLandingTime;
  mLandingSpeed = base->mLandingSpeed;
  mLandedHeight = base->mLandedHeight;
  mCollisionThreshold = base->mCollisionThreshold;
  mCollisionDamage = base->mCollisionDamage;
  mCollisionInflict = base->mCollisionInflict;
  mFallShake = base->mFallShake;
  mFallShakeHold = base->mFallShakeHold;
  mFallShakeTime = base->mFallShakeTime;
  mFallSpin = base->mFallSpin;
  mWeapons.CopyFrom(base->mWeapons);
  mMotionBlurAmount = base->mMotionBlurAmount;
  mMotionBlurSpeed = base->mMotionBlurSpeed;
  mFallExplosion = base->mFallExplosion;
  mDeathExplosion = base->mDeathExplosion;
  mCameraTrack = base->mCameraTrack;
  // The derived type refers to its parent's passenger seat definition until a passenger-slots key
  // of its own creates a new one.
  mPassengerSlotClass = base->mPassengerSlotClass;
  mNumPassengerSlots = base->mNumPassengerSlots;
  for (int i = 0; i < kMaxTurrets; ++i) mTurretClass[i] = base->mTurretClass[i];
  // Inherited effects keep their places, so a thrust-effect key of the derived type adds to them:
  // with two inherited, the first new one lands at index 2.
  for (int i = 0; i < kMaxThrustEffects; ++i) mThrustEffects[i] = base->mThrustEffects[i];
  mEngineLoadRiseRate = base->mEngineLoadRiseRate;
  mEngineLoadFallRate = base->mEngineLoadFallRate;
  // Not inherited: every type names its own vehicle type and cockpit.
  mVehicleType = 7;
  mSoundRadius = 1.0f;
  mFirstPersonGeometry = -1;
  SetCopiedValue(1);
  GetCollisionModel().mOwnerFlag0 = true;
}

EntityFlyerClass::~EntityFlyerClass() = default;

void EntityFlyerClass::ResetReadingState() {
  sCurrentSection = -1;
  sWeaponCursor.Reset();
  sPassengerSlotSection = false;
  sThrustRecord = -1;
  sSoftCollisionMask.Set(0);
  sOrdnanceCollisionMask.Set(0);
}

void EntityFlyerClass::ReleaseBodies() { vehicle_detail::ReleaseDefinitionBodies(rttiHashEntityFlyerClass); }

EntityClass* EntityFlyerClass::Derive(uint32_t typeId) {
  // Yields null when memory runs out; the constructor then does not run.
  return new (std::nothrow) EntityFlyerClass(this, typeId);
}

Entity* EntityFlyerClass::Build(const EntityDesc& desc) {
  return VehiclePools::BuildFlyer(this, desc);
}

const VuvModel* EntityFlyerClass::GetRenderModel() const {
  return vehicle_detail::RenderModelOf(*this);
}

// Counts up to the first empty record. This is the full count because OpenThrustEffect fills the
// lowest free place, leaving no gaps.
int EntityFlyerClass::GetThrustEffectCount() const {
  int n = 0;
  while (n < kMaxThrustEffects && mThrustEffects[n].mEffect != 0) ++n;
  return n;
}

void EntityFlyerClass::SetProperty(uint32_t hash, const char* value) {
  vehicle_detail::SetVehicleProperty(*this, kTurretSection, hash, value,
                                     {sCurrentSection, sPassengerSlotSection, sWeaponCursor},
                                     [this](uint32_t h, const char* v) { return SetOwnProperty(h, v); });
}

// Null when no record is open. The callers then drop the value but still report the key as
// handled.
FlyerThrustEffect* EntityFlyerClass::OpenRecord() {
  if (sThrustRecord < 0 || sThrustRecord >= kMaxThrustEffects) return nullptr;
  return &mThrustEffects[sThrustRecord];
}

void EntityFlyerClass::OpenThrustEffect(const char* value) {
  // Closed before the search, so that when all records are taken the node, offset and scale keys
  // that follow are ignored instead of altering the previous effect.
  sThrustRecord = -1;
  for (int i = 0; i < kMaxThrustEffects; ++i) {
    if (mThrustEffects[i].mEffect == 0) {
      sThrustRecord = i;
      mThrustEffects[i].mEffect = VekHash(value).Get();
      return;
    }
  }
}

// True means that the key is one of the flyer's, not that its value was usable; false leaves the
// key unclaimed.
bool EntityFlyerClass::SetOwnProperty(uint32_t hash, const char* value) {
  for (const FloatKey& k : kFloatKeys) {
    if (k.hash == hash) {
      ReadFloat(value, this->*k.member);
      return true;
    }
  }
  for (const ThrustKey& k : kThrustKeys) {
    if (k.hash == hash) {
      if (FlyerThrustEffect* record = OpenRecord()) ReadFloat(value, record->*k.member);
      return true;
    }
  }
  switch (hash) {
    case kGeometryName: SetGeometry(value); return true;
    case kAnimationName: SetAnimation(value); return true;
    case kSteeringAnimation:
      // Needs the animation key first, since the clip is looked up in that bank; without a bank
      // the key has no effect. An animation key read afterwards replaces the clip again.
      if (mAnimationBank) {
        ZephyrAnimBank* bank = mAnimationBank->GetBank();
        mSteeringAnimation = bank ? bank->Find(VekTEMPHash(value)) : nullptr;
      }
      return true;
    case kTurnRate: {
      float rate = 0.0f;
      // A value of 0.5 becomes 1.5 and 3 stays 3; unreadable text leaves the present rate.
      if (ReadFloat(value, rate)) mTurnRate = std::max(rate, kMinTurnRate);
      return true;
    }
    case kCollisionThreshold: ReadVector(value, mCollisionThreshold); return true;
    case kCollisionDamage: ReadVector(value, mCollisionDamage); return true;
    case kVehicleType: mVehicleType = FindVehicleType(value); return true;
    case kPassengerSlots: {
      mPassengerSlotClass = new (std::nothrow) PassengerSlotClass(GetTypeId());
      const int n = std::atoi(value);
      // Clamped before the narrowing cast, as a count of 300 would otherwise wrap to 44. Negative
      // numbers and text without a number give 0 seats.
      mNumPassengerSlots = uint8_t(std::clamp(n, 0, kMaxPassengerSlots));
      sPassengerSlotSection = true;
      return true;
    }
    case kFallExplosion: mFallExplosion = ExplosionClass::Find(VekHash(value).Get()); return true;
    // Three spellings of one setting: they share a member, so the last one read wins.
    case kExplosion:
    case kDeathExplosion:
    case kExplosionName:
      mDeathExplosion = ExplosionClass::Find(VekHash(value).Get());
      return true;
    case kThrustEffect: OpenThrustEffect(value); return true;
    case kThrustEffectNode:
      if (FlyerThrustEffect* record = OpenRecord()) record->mAttachNode = VekTEMPHash(value);
      return true;
    case kThrustEffectOffset:
      if (FlyerThrustEffect* record = OpenRecord()) ReadVector(value, record->mOffset);
      return true;
    case kFirstPersonGeometry: mFirstPersonGeometry = FirstPerson::AddGeometry(value); return true;
    // The current rate goes in as the fallback for an unreadable time.
    case kEngineLoadRiseTime: mEngineLoadRiseRate = RateOf(value, mEngineLoadRiseRate); return true;
    case kEngineLoadFallTime: mEngineLoadFallRate = RateOf(value, mEngineLoadFallRate); return true;
    case kSoftCollision:
      vehicle_detail::AddMaskedBody(GetCollisionModel(), value, sSoftCollisionMask, kCollisionSoft);
      return true;
    case kOrdnanceCollision:
      vehicle_detail::AddMaskedBody(GetCollisionModel(), value, sOrdnanceCollisionMask,
                                    kCollisionOrdnance);
      return true;
    // The sense is inverted: "0" sets the flag and "1" clears it. Text without a number counts as
    // 0 and sets it too.
    case kNoInterrupt: mControllableClass.reactionFlag = std::atoi(value) == 0; return true;
    default: return false;
  }
}

// Picks both clips by their usual names, so a definition needs a steering key only when its clip
// is not called "fins". A clip the bank lacks becomes null.
void EntityFlyerClass::SetAnimation(const char* value) {
  mAnimationBank = VuvAnimation::Find(VekHash(value).Get());
  if (!mAnimationBank) return;
  ZephyrAnimBank* bank = mAnimationBank->GetBank();
  mTakeOffAnimation = bank ? bank->Find(VekTEMPHash("takeoff")) : nullptr;
  mSteeringAnimation = bank ? bank->Find(VekTEMPHash("fins")) : nullptr;
}

// A model whose box reaches down to y = -1.8 gives a landed height of 1.8, which puts its lowest
// point on the ground. If no model comes back, the height keeps its earlier value.
void EntityFlyerClass::SetGeometry(const char* value) {
  const VuvModel* model = vehicle_detail::ReadGeometryKey(*this, value, sSoftCollisionMask,
                                                          sOrdnanceCollisionMask, mCameraTrack);
  // The origin stands as high above the ground as the model reaches below it.
  if (model) mLandedHeight = -model->GetBoxMin().y;
  // Set whether or not a model was found.
  GetCollisionModel().mCountsAsStatic = true;
}
