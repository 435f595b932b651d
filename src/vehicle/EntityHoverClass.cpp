/*
 * Holds the definition of a hover vehicle and fills it from key and value text. SetProperty passes
 * each key to the shared vehicle reader together with SetOwnProperty, which tries two tables of
 * number keys and then a switch. Keys depend on their order: the geometry must come before the
 * bodies and bones looked up in it, and a hover point before the keys that tune it. The reading
 * position is static and shared by all definitions, so two of them can't be read in turns. Derive
 * starts a new definition from a finished one, and Build makes a vehicle from it.
 */
#include "vehicle/EntityHoverClass.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionMesh.h"
#include "collision/CollisionObjectType.h"
#include "collision/CollisionPrimitive.h"
#include "core/VekMatrix.h"
#include "entity/GameModel.h"
#include "entity/MountedTurretClass.h"
#include "entity/PassengerSlotClass.h"
#include "entity/PropertyValue.h"
#include "anim/ZephyrAnimBank.h"
#include "render/VuvAnimation.h"
#include "render/VuvModel.h"
#include "render/VuvSkeleton.h"
#include "vehicle/VehiclePools.h"
#include "vehicle/detail/VehicleDefinitionReading.h"
#include "vehicle/detail/VehicleKeyOrder.h"
#include "view/FirstPerson.h"
#include "weapon/ExplosionClass.h"

// The constructors put this back to -1, so a new definition doesn't carry on in a section that the
// last one left open.
int EntityHoverClass::sCurrentSection = -1;
VehicleWeaponSections::Cursor EntityHoverClass::sWeaponCursor;
bool EntityHoverClass::sPassengerSlotSection = false;
// Unlike the section state, this mask and the ordnance mask are not reset by the constructors.
// ResetReadingState clears them, and SetGeometry hands both to the shared geometry reader.
CollisionMask EntityHoverClass::sSoftCollisionMask{0};
CollisionMask EntityHoverClass::sOrdnanceCollisionMask{0};
// Applies only to hover points declared after its key, because AddSpringBody multiplies it in at
// once. SetGeometry sets it back to 0.5, so a scale given before the geometry key is lost.
float EntityHoverClass::sBodySpringLengthRadiusMultiplier = 0.5f;

namespace {

using entity_detail::ReadFloat;

constexpr int kMaxBoneSearch = 128;

// The vehicle body's plain number keys: one "%f" into the member.
struct FloatKey {
  uint32_t hash;
  float EntityHoverClass::*member;
};
// SetOwnProperty searches this table first, so a hash listed here never reaches the switch. A new
// plain number needs a row here and also a line in the deriving constructor, or derived types
// won't inherit it.
constexpr FloatKey kFloatKeys[] = {
    {0x4f358485, &EntityHoverClass::mHoverHeight},
    {0x97f2e0f1, &EntityHoverClass::mGravityScale},
    {0x1b5071f9, &EntityHoverClass::mHoverSpring},
    {0xa37b2ec6, &EntityHoverClass::mHoverDamping},
    {0x2fa0ba9d, &EntityHoverClass::mDriveAcceleration},
    {0x8b12c806, &EntityHoverClass::mCoastDeceleration},
    {0x4fe8d3f1, &EntityHoverClass::mTraction},
    {0xd42834bd, &EntityHoverClass::mMaxSpeed},
    {0x1f069ec0, &EntityHoverClass::mMaxReverseSpeed},
    {0xfe1ce511, &EntityHoverClass::mMaxStrafe},
    {0xddd0e74b, &EntityHoverClass::mIdleTurnRate},
    {0x0f77c4e8, &EntityHoverClass::mDrivingTurnRate},
    {0xb9b8abc3, &EntityHoverClass::mAimTurnRate},
    {0xde721cb4, &EntityHoverClass::mTurnResponse},
    {0x4c5b08a6, &EntityHoverClass::mThrustPitch},
    {0xf1a4896c, &EntityHoverClass::mStrafeRoll},
    {0x6d7c9f7e, &EntityHoverClass::mBankFactor},
    {0x35de28f1, &EntityHoverClass::mTiltResponse},
    {0x02e46404, &EntityHoverClass::mRightingRate},
    {0x252dfaab, &EntityHoverClass::mTiltDamping},
    {0xf0856c5d, &EntityHoverClass::mSuspensionMin},
    {0x8eda7a09, &EntityHoverClass::mSuspensionRest},
    {0xb9282909, &EntityHoverClass::mMotionBlurAmount},
    {0x04afc6a4, &EntityHoverClass::mMotionBlurSpeed},
    {0xdf0d2c6f, &EntityHoverClass::mSpringForce},
    {0x661d8524, &EntityHoverClass::mSpringDamping},
    {0x9184393d, &EntityHoverClass::mSpringPitchTorque},
    {0x9d59000a, &EntityHoverClass::mSpringPitchDamping},
    {0x37949663, &EntityHoverClass::mSpringRollTorque},
    {0xaa764468, &EntityHoverClass::mSpringRollDamping},
};

// The keys that set a field of the last hover point.
struct SpringKey {
  uint32_t hash;
  float HoverSpringBody::*member;
};
// These rows write to the newest entry of mSpringBodies, so they must follow the key that declares
// the point. They override what AddSpringBody worked out from the body's size and place.
constexpr SpringKey kSpringKeys[] = {
    {0xeafe81d0, &HoverSpringBody::mSpringLength},
    {0xf8911430, &HoverSpringBody::mForceScale},
    {0xd3bf70df, &HoverSpringBody::mDampingScale},
    {0xa8a2ecbe, &HoverSpringBody::mPitchSign},
    {0xbf3448ed, &HoverSpringBody::mPitchDampingScale},
    {0x29be15fc, &HoverSpringBody::mRollSign},
    {0x29041feb, &HoverSpringBody::mRollDampingScale},
};

// The other keys of the vehicle body.
constexpr uint32_t kAimPitchLimits = 0x3403b139;
constexpr uint32_t kCollisionThreshold = 0x2cdb588a;
constexpr uint32_t kCollisionDamage = 0x1a87bacf;
constexpr uint32_t kCollisionInflict = 0x2ef03732;
constexpr uint32_t kIgnoredFlag = 0x337b1504;
constexpr uint32_t kNoInterrupt = 0x28adda49;
constexpr uint32_t kFirstPersonGeometry = 0x6363d774;
constexpr uint32_t kAIThrottleWhileTurning = 0x3c45420e;
constexpr uint32_t kExplosion = 0x02bb1fe0;
constexpr uint32_t kDeathExplosion = 0x9b30e763;
constexpr uint32_t kAnimationName = 0x98557a5e;
constexpr uint32_t kSteeringAnimation = 0xef563a98;
constexpr uint32_t kAttachBone = 0x18be5123;
constexpr uint32_t kSuspensionBone = 0xe534c2cb;
constexpr uint32_t kSuspensionArmBoneA = 0xabb24116;
constexpr uint32_t kSuspensionArmBoneB = 0x580b459f;
constexpr uint32_t kDriveEffect = 0x26d7a21c;
constexpr uint32_t kWaterWakeEffect = 0x87733801;
constexpr uint32_t kContactSound = 0x14d902a6;
constexpr uint32_t kContactSoundLevel = 0x3a3614a0;
constexpr uint32_t kTerrainCollisionBody = 0xafe693ce;
constexpr uint32_t kSoftCollision = 0x5dfdc07f;
constexpr uint32_t kOrdnanceCollision = 0xfb2bdf07;
constexpr uint32_t kSpringLengthScale = 0x77d6d149;
constexpr uint32_t kNoSpringJitter = 0x7a5de0fc;

// The reads are chained, so text with too few numbers ends the reading early and the later
// components keep their old values.
void ReadVector(const char* text, VekVector3& v) {
  ReadFloat(text, v.x) && ReadFloat(text, v.y) && ReadFloat(text, v.z);
}

// The model-space rest position of the bone named by the key, among the first 128 bones of
// the model's skeleton; false without a model, skeleton or such bone.
bool FindBonePosition(const VuvModel* model, uint32_t boneHash, VekVector3& position) {
  const VuvSkeleton* skeleton = model ? model->GetSkeleton() : nullptr;
  if (!skeleton) return false;
  // In a skeleton of 200 bones only the first 128 are searched; a name found further on counts as
  // missing.
  const uint32_t count = std::min<uint32_t>(skeleton->GetBoneCount(), kMaxBoneSearch);
  for (uint32_t i = 0; i < count; ++i) {
    if (skeleton->GetBone(i).nameHash == boneHash) {
      position = skeleton->GetBone(i).bind.GetTranslation();
      return true;
    }
  }
  // The position is left untouched on a miss, so callers keep the value they had before.
  return false;
}

}  // namespace

EntityHoverClass::EntityHoverClass(uint32_t typeId) : EntityGeometryClass(typeId) {
  vehicle_detail::SetVehicleRootSettings(*this, mControllableClass);
  // The first six tensions are 12 and the seventh is 30. A derived type copies the whole track, so
  // these values hold only until a key or a base changes them.
  for (int i = 0; i < 6; ++i) mCameraTrack.tension[i] = 12.0f;
  mCameraTrack.tension[6] = 30.0f;
  sCurrentSection = -1;
  sWeaponCursor.Reset();
  sPassengerSlotSection = false;
}

// Copies the base member by member, so a new field has to be added here too, or derived types
// silently fall back to its default. The spring bodies and their constants are left out on
// purpose, as is the base's vehicle type.
EntityHoverClass::EntityHoverClass(EntityHoverClass* base, uint32_t typeId)
    : EntityGeometryClass(base, typeId), mControllableClass(&base->mControllableClass) {
  mHoverHeight = base->mHoverHeight;
  mGravityScale = base->mGravityScale;
  mHoverSpring = base->mHoverSpring;
  mHoverDamping = base->mHoverDamping;
  mDriveAcceleration = base->mDriveAcceleration;
  mCoastDeceleration = base->mCoastDeceleration;
  mTraction = base->mTraction;
  mMaxSpeed = base->mMaxSpeed;
  mMaxReverseSpeed = base->mMaxReverseSpeed;
  mMaxStrafe = base->mMaxStrafe;
  mIdleTurnRate = base->mIdleTurnRate;
  mDrivingTurnRate = base->mDrivingTurnRate;
  mAimYawRate = base->mAimYawRate;
  mAimTurnRate = base->mAimTurnRate;
  mTurnResponse = base->mTurnResponse;
  mAimYawMin = base->mAimYawMin;
  mAimYawMax = base->mAimYawMax;
  mAimPitchMin = base->mAimPitchMin;
  mAimPitchMax = base->mAimPitchMax;
  mThrustPitch = base->mThrustPitch;
  mStrafeRoll = base->mStrafeRoll;
  mBankFactor = base->mBankFactor;
  mTiltResponse = base->mTiltResponse;
  mRightingRate = base->mRightingRate;
  mTiltDamping = base->mTiltDamping;
  mCollisionThreshold = base->mCollisionThreshold;
  mCollisionDamage = base->mCollisionDamage;
  // The weapon sections are inherited here, while the cursor that walks them is reset below, so
  // reading starts again from the beginning.
  mWeapons.CopyFrom(base->mWeapons);
  mVehicleType = 7;  // a derived type that does not name its vehicle type has none
  mCameraTrack = base->mCameraTrack;
  mVehicleMusicClass = base->mVehicleMusicClass;
  mVehicleEngineClass = base->mVehicleEngineClass;
  mPassengerSlotClass = base->mPassengerSlotClass;
  mNumPassengerSlots = base->mNumPassengerSlots;
  for (int i = 0; i < kMaxTurrets; ++i) mTurretClass[i] = base->mTurretClass[i];
  mDeathExplosion = base->mDeathExplosion;
  mAnimationBank = base->mAnimationBank;
  mSteeringAnimation = base->mSteeringAnimation;
  mAttachBone = base->mAttachBone;
  mAttachOffset = base->mAttachOffset;
  mDriveEffect = base->mDriveEffect;
  mWaterWakeEffect = base->mWaterWakeEffect;
  mMotionBlurAmount = base->mMotionBlurAmount;
  mMotionBlurSpeed = base->mMotionBlurSpeed;
  // The entries are body indices in the collision model, and the count comes along with them.
  // AddTerrainBody appends after the inherited ones, which therefore use up part of the limit.
  for (int i = 0; i < kMaxTerrainBodies; ++i) mTerrainBodies[i] = base->mTerrainBodies[i];
  mTerrainBodyCount = base->mTerrainBodyCount;
  mContactSound = base->mContactSound;
  mContactSoundLevel = base->mContactSoundLevel;
  mFirstPersonGeometry = base->mFirstPersonGeometry;
  mSuspensionMin = base->mSuspensionMin;
  mSuspensionRest = base->mSuspensionRest;
  mSuspensionBone = base->mSuspensionBone;
  mSuspensionArmBoneA = base->mSuspensionArmBoneA;
  mSuspensionArmBoneB = base->mSuspensionArmBoneB;
  mSuspensionBonePos = base->mSuspensionBonePos;
  mSuspensionArmPosA = base->mSuspensionArmPosA;
  mSuspensionArmPosB = base->mSuspensionArmPosB;
  mAIThrottleWhileTurning = base->mAIThrottleWhileTurning;
  mSpringJitter = base->mSpringJitter;
  // Hover points are declared again with the geometry; their constants start afresh.
  mNumSpringBodies = 0;
  ResetSpringConstants();
  sCurrentSection = -1;
  sWeaponCursor.Reset();
  sPassengerSlotSection = false;
}

EntityHoverClass::~EntityHoverClass() = default;

void EntityHoverClass::ReleaseBodies() { vehicle_detail::ReleaseDefinitionBodies(rttiHashEntityHoverClass); }

// Used by the deriving constructor, so a derived type gets these values even when its base was
// tuned by keys.
void EntityHoverClass::ResetSpringConstants() {
  mSpringForce = 15.0f;
  mSpringDamping = 5.0f;
  mSpringPitchTorque = 3.0f;
  mSpringPitchDamping = 1.0f;
  mSpringRollTorque = 3.0f;
  mSpringRollDamping = 1.0f;
}

// Goes further than the constructors, which reset only the section, the weapon cursor and the
// passenger flag: the two collision masks and the length scale are cleared as well.
void EntityHoverClass::ResetReadingState() {
  sCurrentSection = -1;
  sWeaponCursor.Reset();
  sPassengerSlotSection = false;
  sSoftCollisionMask.Set(0);
  sOrdnanceCollisionMask.Set(0);
  sBodySpringLengthRadiusMultiplier = 0.5f;
}

// Gives null when memory runs out, so the result has to be checked. The new definition is a copy
// and can be changed without touching this one's plain values.
EntityClass* EntityHoverClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityHoverClass(this, typeId);
}

Entity* EntityHoverClass::Build(const EntityDesc& desc) {
  return VehiclePools::BuildHover(this, desc);
}

const VuvModel* EntityHoverClass::GetRenderModel() const {
  const GameModel* model = GetModel();
  return model ? model->GetVuvModel() : nullptr;
}

void EntityHoverClass::SetProperty(uint32_t hash, const char* value) {
  vehicle_detail::SetVehicleProperty(*this, kVehicleSection, hash, value,
                                     {sCurrentSection, sPassengerSlotSection, sWeaponCursor},
                                     [this](uint32_t h, const char* v) { return SetOwnProperty(h, v); });
}

// Returns true for a key it knows, even if the value was unreadable or had no effect, and false
// only for an unknown hash.
bool EntityHoverClass::SetOwnProperty(uint32_t hash, const char* value) {
  for (const FloatKey& k : kFloatKeys) {
    if (k.hash == hash) {
      ReadFloat(value, this->*k.member);
      return true;
    }
  }
  for (const SpringKey& k : kSpringKeys) {
    if (k.hash == hash) {
      // Before the first hover point there is no entry to write to, and the index would be -1. The
      // key is then dropped but still counts as known.
      if (mNumSpringBodies > 0) ReadFloat(value, mSpringBodies[mNumSpringBodies - 1].*k.member);
      return true;
    }
  }
  switch (hash) {
    case kAimPitchLimits: vehicle_detail::ReadAngleLimits(value, mAimPitchMin, mAimPitchMax); return true;
    case kCollisionThreshold: ReadVector(value, mCollisionThreshold); return true;
    case kCollisionDamage: ReadVector(value, mCollisionDamage); return true;
    // Both keys are accepted and their values dropped, so a definition that has them does not
    // report an unknown key.
    case kCollisionInflict:
    case kIgnoredFlag:
      return true;
    // The sense is inverted: "1" clears the flag, while "0" or text that is not a number sets it,
    // since atoi gives 0 for both.
    case kNoInterrupt: mControllableClass.reactionFlag = std::atoi(value) == 0; return true;
    case kVehicleType: mVehicleType = FindVehicleType(value); return true;
    case kFirstPersonGeometry: mFirstPersonGeometry = FirstPerson::AddGeometry(value); return true;
    case kAIThrottleWhileTurning: mAIThrottleWhileTurning = std::atoi(value) != 0; return true;
    case kPassengerSlots: {
      mPassengerSlotClass = new (std::nothrow) PassengerSlotClass(GetTypeId());
      const int n = std::atoi(value);
      // The count is clamped before it is narrowed to a byte: -2 becomes 0, and anything above
      // kMaxPassengerSlots becomes that limit. Without the clamp, -2 would turn into 254.
      mNumPassengerSlots = uint8_t(n < 0 ? 0 : n > kMaxPassengerSlots ? kMaxPassengerSlots : n);
      sPassengerSlotSection = true;
      return true;
    }
    // Both keys write the same field, so the later one in the definition wins.
    case kExplosion:
    case kDeathExplosion:
      mDeathExplosion = ExplosionClass::Find(VekHash(value).Get());
      return true;
    case kAnimationName: mAnimationBank = VuvAnimation::Find(VekHash(value).Get()); return true;
    // Searches the bank chosen by the animation name key, or the one inherited from the base, so
    // that key has to come first. Without a bank the clip becomes null, even if one was inherited.
    case kSteeringAnimation:
      mSteeringAnimation = mAnimationBank && mAnimationBank->GetBank()
                               ? mAnimationBank->GetBank()->Find(VekTEMPHash(value))
                               : nullptr;
      return true;
    case kAttachBone: SetAttachBone(value); return true;
    case kSuspensionBone: LookUpBone(value, mSuspensionBone, mSuspensionBonePos); return true;
    case kSuspensionArmBoneA: LookUpBone(value, mSuspensionArmBoneA, mSuspensionArmPosA); return true;
    case kSuspensionArmBoneB: LookUpBone(value, mSuspensionArmBoneB, mSuspensionArmPosB); return true;
    case kDriveEffect: mDriveEffect = VekHash(value).Get(); return true;
    case kWaterWakeEffect: mWaterWakeEffect = VekHash(value).Get(); return true;
    case kContactSound: mContactSound.SetID(value); return true;
    case kContactSoundLevel: {
      float level = 0.0f;
      // Stored as the complement: a value of 0.25 is kept as 0.75. Unreadable text leaves the
      // level as it was.
      if (ReadFloat(value, level)) mContactSoundLevel = 1.0f - level;
      return true;
    }
    case kGeometryName: SetGeometry(value); return true;
    case kTerrainCollisionBody: AddTerrainBody(value); return true;
    case kSoftCollision: AddMaskedBody(value, sSoftCollisionMask, kCollisionSoft); return true;
    case kOrdnanceCollision:
      AddMaskedBody(value, sOrdnanceCollisionMask, kCollisionOrdnance);
      return true;
    case kSpringBody: AddSpringBody(value); return true;
    case kSpringSphere: AddSpringSphere(value); return true;
    case kSpringLengthScale: ReadFloat(value, sBodySpringLengthRadiusMultiplier); return true;
    // The key's presence is enough; its value is not read, so even "0" turns the jitter off.
    // Derived types inherit the result.
    case kNoSpringJitter: mSpringJitter = false; return true;
    default: return false;
  }
}

void EntityHoverClass::SetGeometry(const char* value) {
  sBodySpringLengthRadiusMultiplier = 0.5f;
  const VuvModel* model = vehicle_detail::ReadGeometryKey(
      *this, value, sSoftCollisionMask, sOrdnanceCollisionMask, mCameraTrack);
  // Puts the attach point on the top of the model's box, so a box reaching up to y = 2 gives (0,
  // 2, 0). This overwrites an offset taken from a bone, so the attach bone key must come after the
  // geometry.
  if (model) mAttachOffset = VekVector3(0.0f, model->GetBoxMax().y, 0.0f);
}

void EntityHoverClass::AddMaskedBody(const char* value, CollisionMask& mask,
                                     CollisionObjectType type) {
  vehicle_detail::AddMaskedBody(GetCollisionModel(), value, mask, type);
}

void EntityHoverClass::AddTerrainBody(const char* value) {
  // The base class gets the key first, so that the body is dealt with there before its index is
  // looked up. Bodies past the limit still pass through this call; they are just not recorded for
  // the drive effects.
  EntityGeometryClass::SetProperty(kTerrainCollisionBody, value);
  const int index = GetCollisionModel().GetMaskId(VekHash(value).Get());
  if (index < 0 || mTerrainBodyCount >= kMaxTerrainBodies) return;
  mTerrainBodies[mTerrainBodyCount++] = index;
}

// Turns a body already in the collision model into a hover point. An unknown name or a full table
// changes nothing.
void EntityHoverClass::AddSpringBody(const char* bodyName) {
  if (mNumSpringBodies >= kMaxSpringBodies) return;
  CollisionModel& collision = GetCollisionModel();
  const int index = collision.GetMaskId(VekHash(bodyName).Get());
  if (index < 0) return;
  HoverSpringBody& spring = mSpringBodies[mNumSpringBodies];
  // The slot is wiped first, so nothing remains in it from an earlier use.
  spring = HoverSpringBody{};
  spring.mBodyIndex = index;
  const auto* primitive = dynamic_cast<const CollisionBodyPrimitive*>(collision.GetBody(index));
  // Only a primitive body has a radius to read. Any other kind gets a spring length of 0 until the
  // spring length key sets one.
  const float radius = primitive ? primitive->GetRadius() : 0.0f;
  spring.mSpringLength = radius * sBodySpringLengthRadiusMultiplier;
  const VekVector3 local = collision.GetLocalMatrix(index, nullptr).GetTranslation();
  // The signs come from where the body sits, with a dead band of 0.1 around the centre. A point at
  // x = 0.8, z = 1.5 gets pitch -1 and roll 1; one at x = 0.05 gets roll 0.
  spring.mPitchSign = local.z > 0.1f ? -1.0f : local.z < -0.1f ? 1.0f : 0.0f;
  spring.mRollSign = local.x > 0.1f ? 1.0f : local.x < -0.1f ? -1.0f : 0.0f;
  AddBuildingCollision(bodyName);
  AddTerrainCollision(bodyName);
  // Counted last, once the entry is complete. From here on the spring keys apply to this point.
  ++mNumSpringBodies;
}

void EntityHoverClass::AddSpringSphere(const char* value) {
  // Checked here as well as in AddSpringBody, since otherwise a full table would still gain a
  // collision body without a hover point.
  if (mNumSpringBodies >= kMaxSpringBodies) return;
  VekVector3 centre{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;
  const char* text = value;
  if (!(ReadFloat(text, centre.x) && ReadFloat(text, centre.y) && ReadFloat(text, centre.z) &&
        ReadFloat(text, radius))) {
    return;
  }
  char name[32];
  // The name is numbered from the count, so with two points present the next is "SpringBody3".
  // AddSpringBody finds the new body again by this name.
  std::snprintf(name, sizeof name, "SpringBody%d", int(mNumSpringBodies + 1));
  CollisionPrimitive sphere;
  sphere.SetSphere(radius);
  VekMatrix placement = gMatrixIdentity;
  placement.SetTranslation(centre);
  auto* body = new CollisionBodyPrimitive(sphere, name, placement, 0);
  // A refused body still belongs to this method and is deleted here; an accepted one must not be.
  if (!GetCollisionModel().AddBody(body)) {
    delete body;
    return;
  }
  if (const VuvModel* model = GetRenderModel()) {
    // The radius has to reach the far side of the sphere: one of radius 0.5 whose centre lies 2
    // from the model's sphere centre needs 2.5.
    GrowCollisionRadius(radius + Length(centre - model->GetSphereCentre()));
  }
  AddSpringBody(name);
}

void EntityHoverClass::SetAttachBone(const char* value) {
  mAttachBone = VekTEMPHash(value);
  // If the bone is not found, the offset stays as it was, normally the top of the box set by
  // SetGeometry.
  FindBonePosition(GetRenderModel(), mAttachBone, mAttachOffset);
}

// The hash is stored even when the model has no such bone; the position then keeps its earlier or
// inherited value.
void EntityHoverClass::LookUpBone(const char* value, uint32_t& bone, VekVector3& position) {
  bone = VekTEMPHash(value);
  FindBonePosition(GetRenderModel(), bone, position);
}
