/*
 * Reads a walker definition from hashed keys with text values, and builds walkers from the result.
 * SetProperty passes a key to the shared vehicle reader along with SetOwnProperty, which tries the
 * tables of simple keys, then the leg-pair keys, then a switch. Key order matters: joints are
 * looked up in the first animation bank and bodies in the collision model, so the animation name
 * and the geometry have to come before keys that name them. The section cursors and the tow-cable
 * mask are static, shared by all definitions, so definitions must be read one after another. A
 * derived definition starts as a copy of its base and is then changed by its own keys.
 */
#include "vehicle/EntityWalkerClass.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "collision/CollisionObjectType.h"
#include "core/VekError.h"
#include "core/VekMath.h"
#include "entity/GameModel.h"
#include "entity/MountedTurretClass.h"
#include "entity/PassengerSlotClass.h"
#include "entity/PropertyValue.h"
#include "anim/ZephyrSkeletonShared.h"
#include "render/VuvAnimation.h"
#include "render/VuvModel.h"
#include "vehicle/VehiclePools.h"
#include "vehicle/WalkerAnimation.h"
#include "vehicle/detail/VehicleDefinitionReading.h"
#include "vehicle/detail/VehicleKeyOrder.h"
#include "view/FirstPerson.h"
#include "weapon/ExplosionClass.h"

// Reading position within the definition now being read; -1 means that no section is open. Both
// constructors put it back to -1, so a new definition does not continue in the section where the
// last one ended.
int EntityWalkerClass::sCurrentSection = -1;
VehicleWeaponSections::Cursor EntityWalkerClass::sWeaponCursor;
bool EntityWalkerClass::sPassengerSlotSection = false;
// Collects the tow-cable bodies of the current model. AddTowCableBody adds a bit and hands the
// whole mask to the collision model, so it must be emptied whenever a new model or a new reading
// begins.
CollisionMask EntityWalkerClass::sTowCableMask{0};

namespace {

using entity_detail::ReadFloat;
using vehicle_detail::ReadVector;


// The walker's plain number keys: one "%f" into the member.
struct FloatKey {
  uint32_t hash;
  float EntityWalkerClass::*member;
};
// A plain number key needs just a row here, as SetOwnProperty walks the table and writes through
// the member pointer. The tables are searched before the switch, so a hash listed here never
// reaches a case there.
constexpr FloatKey kFloatKeys[] = {
    {0x391bbcda, &EntityWalkerClass::mGroundProbeHeight},
    {0x9f8a0040, &EntityWalkerClass::mAcceleration},
    {0x86df0364, &EntityWalkerClass::mMaxSpeed},
    {0x5433f589, &EntityWalkerClass::mAimRecenterRate},
    {0xb5534be0, &EntityWalkerClass::mPitchTurnRate},
    {0x7c8f02c0, &EntityWalkerClass::mSteerRate},
    {0x0b9bb9c9, &EntityWalkerClass::mOrientationRate},
    {0x5b491acc, &EntityWalkerClass::mDrownTime},
    {0x829299ad, &EntityWalkerClass::mDrownDamage},
    {0x2ef03732, &EntityWalkerClass::mCollisionInflict},
    {0x4f08e1f5, &EntityWalkerClass::mFootImpactHeight},
    {0xe611ed7e, &EntityWalkerClass::mFootprintSize},
    {0x8ae91462, &EntityWalkerClass::mFootLiftHeight},
    {0x08080fd4, &EntityWalkerClass::mFootDownHeight},
    {0x3799c3f1, &EntityWalkerClass::mFootRumble1},
    {0x4e7dc4e6, &EntityWalkerClass::mFootRumble2},
    {0x8aeb89da, &EntityWalkerClass::mFootRumble3},
    {0xba714b21, &EntityWalkerClass::mFootRumble4},
    {0x05b435b4, &EntityWalkerClass::mCameraBoneScale},
    {0x82af5399, &EntityWalkerClass::mDropShadowSize},
    {0x871eb169, &EntityWalkerClass::mWreckEffectInterval},
    {0xae640110, &EntityWalkerClass::mDeathEffectDelay},
    {0x0c13fc70, &EntityWalkerClass::mDeathShakeTime},
    {0x94b9538c, &EntityWalkerClass::mDeathShakeMagnitude},
    {0xbb80d985, &EntityWalkerClass::mDeathShakeDuration},
    {0xb3af758b, &EntityWalkerClass::mDeathShakeRadius},
};

// Keys naming an effect, decal or sound filed by its VekHash.
struct HashKey {
  uint32_t hash;
  uint32_t EntityWalkerClass::*member;
};
constexpr HashKey kHashKeys[] = {
    {0x07ff5a07, &EntityWalkerClass::mFootImpactEffect},
    {0x057266ee, &EntityWalkerClass::mWaterSplashEffect},
    {0x9b650367, &EntityWalkerClass::mFootprintDecal},
};

// Vectors whose key is skipped when the value is empty.
struct VectorKey {
  uint32_t hash;
  VekVector3 EntityWalkerClass::*member;
};
// An empty value leaves the member as it was, which in a derived definition is the vector copied
// from its base.
constexpr VectorKey kVectorKeys[] = {
    {0x2cdb588a, &EntityWalkerClass::mCollisionThreshold},
    {0x1a87bacf, &EntityWalkerClass::mCollisionDamage},
    {0xc5637083, &EntityWalkerClass::mDeathExplosionOffset},
    {0xa47728f9, &EntityWalkerClass::mWreckExplosionOffset},
    {0x060c07e2, &EntityWalkerClass::mDeathEffectOffset},
};

// The position in this array is the foot number, the same index that mFootBodies and the foot
// sound flags use, so the order must not change.
constexpr uint32_t kFootImpactSounds[EntityWalkerClass::kMaxFeet] = {
    0x97157af6, 0x98157c89, 0x951577d0, 0x96157963, 0x9b158142, 0x9c1582d5};
// Keys that are accepted without storing anything. SetOwnProperty reports them as handled.
constexpr uint32_t kTakenKeys[] = {0xd382edb2, 0xa2f4825f, 0x7eab3c84, 0x47a95951};

constexpr uint32_t kYawTurnRate = 0x7335aa87;
constexpr uint32_t kAimYawLimits = 0x2c3e8078;
constexpr uint32_t kAimPitchLimits = 0x3403b139;
constexpr uint32_t kTurnThreshold = 0x46bba6d5;
constexpr uint32_t kLevelOnAverage = 0x65587105;
constexpr uint32_t kCollisionFlag = 0x7fdeedf1;
constexpr uint32_t kCollisionBody = 0x4aee3e6b;
constexpr uint32_t kNoInterrupt = 0x28adda49;
constexpr uint32_t kVehicleType = 0x5233b817;
constexpr uint32_t kFirstPersonGeometry = 0x6363d774;
constexpr uint32_t kFootImpactMode = 0xb32208ed;
constexpr uint32_t kFootLiftSound = 0x069134e5;
constexpr uint32_t kFootDownSound = 0x0379fd4a;
constexpr uint32_t kCockpitSound = 0x8278705f;
constexpr uint32_t kAttachBone = 0x18be5123;
constexpr uint32_t kCameraBone = 0x46c8d867;
constexpr uint32_t kExplosion = 0x02bb1fe0;
constexpr uint32_t kDeathExplosion = 0x9b30e763;
constexpr uint32_t kWreckExplosion = 0xe1b7b2ad;
constexpr uint32_t kWreckExplosionName = 0x58e1ba4e;
constexpr uint32_t kWreckEffect = 0x07fe74d0;
constexpr uint32_t kDeathEffect = 0x7c8816fc;
constexpr uint32_t kLeftFootBody = 0x21322adb;
constexpr uint32_t kRightFootBody = 0xb62deb24;
constexpr uint32_t kLeftHipJoint = 0x03fd0638;
constexpr uint32_t kRightHipJoint = 0xc42be48d;
constexpr uint32_t kLeftLiftJoint = 0x580f4d75;
constexpr uint32_t kRightLiftJoint = 0x9eb9fc8e;

// The clip-name lists of the eleven movement states; state 4 (dead) has none.
constexpr const char* kClipLists[EntityWalkerClass::kAnimationCount] = {
    "idle leftfoot_up rightfoot_up",
    "turnl turnl_leftup turnl_rightup",
    "turnr turnr_leftup turnr_rightup",
    "death01",
    nullptr,
    "idle_to_leftfoot idle_to_leftfoot_leftup idle_to_leftfoot_rightup",
    "idle_to_rightfoot idle_to_rightfoot idle_to_rightfoot",
    "walk_leftfoot_rightfoot walk_leftfoot_rightfoot_leftup walk_leftfoot_rightfoot_rightup",
    "walk_rightfoot_leftfoot walk_rightfoot_leftfoot_leftup walk_rightfoot_leftfoot_rightup",
    "leftfoot_to_idle leftfoot_to_idle_leftup leftfoot_to_idle_rightup",
    "rightfoot_to_idle rightfoot_to_idle_leftup rightfoot_to_idle_rightup",
};
// Index of the death clip's list in kClipLists. InitAnimations gives this state a plain
// WalkerAnimation, while the other states with clips get a WalkerAnimationIdle.
constexpr int kDyingState = 3;

// Needs a non-null text; SetProperty turns null values away before any key is handled.
bool Empty(const char* value) { return value[0] == '\0'; }

}  // namespace

// Builds a definition without a base. The first six camera tensions start at 12 and the seventh at
// 30, and a derived definition receives them through the copied camera track.
EntityWalkerClass::EntityWalkerClass(uint32_t typeId) : EntityGeometryClass(typeId) {
  vehicle_detail::SetVehicleRootSettings(*this, mControllableClass);
  for (int i = 0; i < 6; ++i) mCameraTrack.tension[i] = 12.0f;
  mCameraTrack.tension[6] = 30.0f;
  sCurrentSection = -1;
  sWeaponCursor.Reset();
}

// Copies the settings member by member. A member of this class that is not named here starts from
// its own default in the derived definition, so a new setting that should be inherited needs a
// line in this list.
EntityWalkerClass::EntityWalkerClass(EntityWalkerClass* base, uint32_t typeId)
    : EntityGeometryClass(base, typeId), mControllableClass(&base->mControllableClass) {
  mVehicleMusicClass = base->mVehicleMusicClass;
  mVehicleEngineClass = base->mVehicleEngineClass;
  mFootLiftSound = base->mFootLiftSound;
  mFootLiftHeight = base->mFootLiftHeight;
  mFootDownSound = base->mFootDownSound;
  mFootDownHeight = base->mFootDownHeight;
  mCockpitSound = base->mCockpitSound;
  // Of the banks only the first (the skeleton) is inherited, with the count.
  mAnimationBanks[0] = base->mAnimationBanks[0];
  mAnimationBankCount = base->mAnimationBankCount;
  mAnimationCount = base->mAnimationCount;
  // Copies the pointer and not the table, so the derived definition plays its base's animation
  // sets until an animation name of its own replaces them.
  mAnimations = base->mAnimations;
  mGroundProbeHeight = base->mGroundProbeHeight;
  mAcceleration = base->mAcceleration;
  mMaxSpeed = base->mMaxSpeed;
  mAimRecenterRate = base->mAimRecenterRate;
  mYawTurnRate = base->mYawTurnRate;
  mAimYawMin = base->mAimYawMin;
  mAimYawMax = base->mAimYawMax;
  mPitchTurnRate = base->mPitchTurnRate;
  mAimPitchMin = base->mAimPitchMin;
  mAimPitchMax = base->mAimPitchMax;
  mCollisionThreshold = base->mCollisionThreshold;
  mCollisionDamage = base->mCollisionDamage;
  mCollisionInflict = base->mCollisionInflict;
  mWeapons.CopyFrom(base->mWeapons);
  mFootRumble1 = base->mFootRumble1;
  mFootRumble2 = base->mFootRumble2;
  mFootRumble3 = base->mFootRumble3;
  mFootRumble4 = base->mFootRumble4;
  mFootImpactEffect = base->mFootImpactEffect;
  mFootprintDecal = base->mFootprintDecal;
  mWaterSplashEffect = base->mWaterSplashEffect;
  mFootprintSize = base->mFootprintSize;
  mAnimationTimeScale = base->mAnimationTimeScale;
  mSteerRate = base->mSteerRate;
  mTurnThreshold = base->mTurnThreshold;
  mCameraTrack = base->mCameraTrack;
  mPassengerSlotClass = base->mPassengerSlotClass;
  mNumPassengerSlots = base->mNumPassengerSlots;
  for (int i = 0; i < kMaxTurrets; ++i) mTurretClass[i] = base->mTurretClass[i];
  mDeathExplosion = base->mDeathExplosion;
  mDeathExplosionOffset = base->mDeathExplosionOffset;
  mWreckExplosion = base->mWreckExplosion;
  mWreckExplosionOffset = base->mWreckExplosionOffset;
  // The count is inherited together with the list, so wreck effects named by the derived
  // definition are added after those of the base and share the same limit.
  mNumWreckEffects = base->mNumWreckEffects;
  for (int i = 0; i < kMaxWreckEffects; ++i) mWreckEffects[i] = base->mWreckEffects[i];
  mWreckEffectInterval = base->mWreckEffectInterval;
  for (int i = 0; i < kMaxFeet; ++i) {
    mFootBodies[i] = base->mFootBodies[i];
    mFootImpactSounds[i] = base->mFootImpactSounds[i];
  }
  mFootCount = base->mFootCount;
  mFootImpactMode = base->mFootImpactMode;
  mFootImpactHeight = base->mFootImpactHeight;
  mRootJoint = base->mRootJoint;
  mLegPairCount = base->mLegPairCount;
  mCurrentLegPair = base->mCurrentLegPair;
  mLegPairInfos = base->mLegPairInfos;
  mAttachOffset = base->mAttachOffset;
  mCameraBoneScale = base->mCameraBoneScale;
  mCameraBone = base->mCameraBone;
  for (int i = 0; i < kMaxTowCableBodies; ++i) {
    mTowCableBodies[i] = base->mTowCableBodies[i];
    mTowCableOffsets[i] = base->mTowCableOffsets[i];
  }
  mTowCableCount = base->mTowCableCount;
  mFirstPersonGeometry = base->mFirstPersonGeometry;
  mCollisionBodyMask = base->mCollisionBodyMask;
  mDropShadowSize = base->mDropShadowSize;
  sCurrentSection = -1;
  sWeaponCursor.Reset();
}

EntityWalkerClass::~EntityWalkerClass() = default;

// Clears all four static reading values. Without it the next definition could have its keys taken
// for an open turret, weapon or passenger section, or carry over tow-cable bits.
void EntityWalkerClass::ResetReadingState() {
  sCurrentSection = -1;
  sWeaponCursor.Reset();
  sPassengerSlotSection = false;
  sTowCableMask.Set(0);
}

// The new definition takes this one as its base. The allocation does not throw, so the result is
// null when memory runs out.
EntityClass* EntityWalkerClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityWalkerClass(this, typeId);
}

void EntityWalkerClass::ReleaseBodies() { vehicle_detail::ReleaseDefinitionBodies(rttiHashEntityWalkerClass); }

// A refused build gives a warning and null, so the caller has to allow for no entity. The
// definition itself stays usable as a base for others.
Entity* EntityWalkerClass::Build(const EntityDesc& desc) {
  // Without a clip bank the walker's skeleton would open on nothing.
  if (!mAnimationBanks[0] || !mAnimationBanks[0]->GetSkeleton()) {
    VEK_WARN("walker: type %08x has no clip bank; no walker built", GetTypeId());
    return nullptr;
  }
  return VehiclePools::BuildWalker(this, desc);
}

// Null both when there is no game model and when that model has no drawable part; AfterGeometry
// and the walker's constructor test for it.
const VuvModel* EntityWalkerClass::GetRenderModel() const {
  const GameModel* model = GetModel();
  return model ? model->GetVuvModel() : nullptr;
}

// Looks in the skeleton of the first bank alone and gives -1 while no bank is loaded. A joint key
// read before the animation name therefore finds nothing.
int EntityWalkerClass::FindJoint(const char* name) const {
  const ZephyrSkeletonShared* skeleton = mAnimationBanks[0] ? mAnimationBanks[0]->GetSkeleton() : nullptr;
  return skeleton ? skeleton->FindJoint(VekTEMPHash(name)) : -1;
}

// Body names are hashed with VekHash, whereas joints and bones use VekTEMPHash; the two must not
// be swapped. The callers here treat a negative result as a body that was not found.
int EntityWalkerClass::FindBody(const char* name) const {
  return GetCollisionModel().GetMaskId(VekHash(name).Get());
}

// The shared reader gets the static section state and a callback into SetOwnProperty for the
// walker's own keys. A null value is ignored altogether.
void EntityWalkerClass::SetProperty(uint32_t hash, const char* value) {
  if (!value) return;
  vehicle_detail::SetVehicleProperty(*this, kTurretSection, hash, value,
                                     {sCurrentSection, sPassengerSlotSection, sWeaponCursor},
                                     [this](uint32_t h, const char* v) { return SetOwnProperty(h, v); });
  // The two follow-ups come after the shared reader because they use what it has just stored: the
  // box of the new model, and the collision model in which the foot body is looked up.
  if (hash == kGeometryName) AfterGeometry();
  if (hash == kTerrainCollision) AddFootBody(value);
}

// Returns true when the key is one of the walker's, even if its value was unusable and nothing
// changed; false means that the key is unknown here.
bool EntityWalkerClass::SetOwnProperty(uint32_t hash, const char* value) {
  for (const FloatKey& k : kFloatKeys) {
    if (k.hash == hash) {
      ReadFloat(value, this->*k.member);
      return true;
    }
  }
  for (const HashKey& k : kHashKeys) {
    if (k.hash == hash) {
      // The effect or decal is kept as the hash of its name and is not looked up at this point.
      this->*k.member = VekHash(value).Get();
      return true;
    }
  }
  for (const VectorKey& k : kVectorKeys) {
    if (k.hash == hash) {
      if (!Empty(value)) ReadVector(value, this->*k.member);
      return true;
    }
  }
  for (int i = 0; i < kMaxFeet; ++i) {
    if (kFootImpactSounds[i] == hash) {
      mFootImpactSounds[i].SetID(value);
      return true;
    }
  }
  for (uint32_t taken : kTakenKeys) {
    if (taken == hash) return true;
  }
  // Tried before the switch. It also answers true for leg-pair keys that it had to ignore, so
  // those do not go on to the cases below.
  if (SetLegPairProperty(hash, value)) return true;
  switch (hash) {
    case kPassengerSlots: {
      mPassengerSlotClass = new (std::nothrow) PassengerSlotClass(GetTypeId());
      const int n = std::atoi(value);
      // Clamped before the cast, since a byte would wrap: 300 would turn into 44, and -1 into 255.
      mNumPassengerSlots = uint8_t(std::clamp(n, 0, kMaxPassengerSlots));
      sPassengerSlotSection = true;
      return true;
    }
    case kAnimationName: InitAnimations(value); return true;
    case kAnimationTimeScale: SetTimeScale(value); return true;
    case kYawTurnRate:
      ReadFloat(value, mYawTurnRate);
      // The yaw rate is never left below the recentering rate known at this point: 0.5 read with a
      // recentering rate of 0.8 becomes 0.8. A recentering rate read later is not compared, so
      // that key belongs first.
      if (mYawTurnRate < mAimRecenterRate) mYawTurnRate = mAimRecenterRate;
      return true;
    case kAimYawLimits:
    case kAimPitchLimits:
      if (hash == kAimYawLimits) {
        vehicle_detail::ReadAngleLimits(value, mAimYawMin, mAimYawMax);
      } else {
        vehicle_detail::ReadAngleLimits(value, mAimPitchMin, mAimPitchMax);
      }
      return true;
    case kTurnThreshold: {
      float angle = 0.0f;
      // Stores the sine of half the angle, not the angle: a threshold of 60 degrees is kept as sin
      // 30 = 0.5. An unreadable value leaves the old threshold.
      if (ReadFloat(value, angle)) mTurnThreshold = VekMath::Sin(angle * 0.5f);
      return true;
    }
    case kLevelOnAverage: {
      int n = 0;
      const char* text = value;
      // Any number other than 0 switches it on, and text that is not a number keeps the earlier
      // setting.
      if (entity_detail::ReadDecimal(text, n)) mLevelOnAverage = n != 0;
      return true;
    }
    // Unlike the key above, text that is not a number reads as 0 here and switches the flag off.
    case kCollisionFlag: mCollisionFlag = std::atoi(value) != 0; return true;
    case kCollisionBody: {
      const int body = FindBody(value);
      // Adds one body per key: bodies 1 and 3 give 2 + 8 = 10. The range test keeps out a body
      // that was not found and any index for which a 32-bit mask has no bit, where the shift would
      // be undefined.
      if (body >= 0 && body < 32) mCollisionBodyMask |= 1u << body;
      return true;
    }
    // The sense is reversed: 0 sets the reaction flag and any other number clears it.
    case kNoInterrupt: mControllableClass.reactionFlag = std::atoi(value) == 0; return true;
    case kVehicleType: mVehicleType = FindVehicleType(value); return true;
    case kFirstPersonGeometry: mFirstPersonGeometry = FirstPerson::AddGeometry(value); return true;
    case kFootImpactMode: {
      int n = 0;
      const char* text = value;
      // Just the low byte is kept, so 257 is stored as 1.
      if (entity_detail::ReadDecimal(text, n)) mFootImpactMode = uint8_t(n & 0xff);
      return true;
    }
    case kFootLiftSound: mFootLiftSound.SetID(value); return true;
    case kFootDownSound: mFootDownSound.SetID(value); return true;
    case kCockpitSound: mCockpitSound.SetID(value); return true;
    case kAttachBone: SetAttachBone(value); return true;
    case kCameraBone: mCameraBone = VekTEMPHash(value); return true;
    case kExplosion:
    // Two keys lead to the same member, and the one read last wins. The walker's Die tests the
    // pointer and skips the explosion when it is null.
    case kDeathExplosion: mDeathExplosion = ExplosionClass::Find(VekHash(value).Get()); return true;
    case kWreckExplosion:
    case kWreckExplosionName: mWreckExplosion = ExplosionClass::Find(VekHash(value).Get()); return true;
    case kWreckEffect:
      if (mNumWreckEffects < kMaxWreckEffects) {
        mWreckEffects[mNumWreckEffects++] = VekHash(value).Get();
      } else {
        VEK_WARN("walker: more than %d wreck effects; \"%s\" ignored", kMaxWreckEffects, value);
      }
      return true;
    case kDeathEffect:
      if (!Empty(value)) mDeathEffect = VekHash(value).Get();
      return true;
    case kTowCableBody: AddTowCableBody(value); return true;
    default: return false;
  }
}

// Expects the pair count first, then the pair key before the keys of each pair. Returns false for
// a key that has nothing to do with leg pairs, so that the caller goes on looking.
bool EntityWalkerClass::SetLegPairProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kLegPairCount: SetLegPairCount(value); return true;
    case kWalkerLegPair:
      // The cursor starts at -1, so the first pair key selects pair 0. With a count of 2 the third
      // pair key moves it to 2, which draws the warning, and the guard below then drops the keys
      // that follow.
      ++mCurrentLegPair;
      if (mCurrentLegPair >= mLegPairCount) {
        VEK_WARN("walker: leg pair %d beyond the %d declared; its keys are ignored", mCurrentLegPair + 1,
                 mLegPairCount);
      }
      return true;
    case kLeftFootBody:
    case kRightFootBody:
    case kLeftHipJoint:
    case kRightHipJoint:
    case kLeftLiftJoint:
    case kRightLiftJoint:
      break;
    default: return false;
  }
  // Covers a missing or failed table, a key ahead of the first pair key and a pair beyond the
  // count. The key still counts as handled.
  if (!mLegPairInfos || mCurrentLegPair < 0 || mCurrentLegPair >= mLegPairCount) {
    VEK_WARN("walker: leg-pair key outside a declared leg pair; ignored");
    return true;
  }
  WalkerLegPairInfo& r = mLegPairInfos[mCurrentLegPair];
  // May be null when no bank is loaded; FindJoint then gives -1 and HierarchyJointMask gives 0.
  const ZephyrSkeletonShared* skeleton = mAnimationBanks[0] ? mAnimationBanks[0]->GetSkeleton() : nullptr;
  switch (hash) {
    case kLeftFootBody: r.mFootBody[0] = FindBody(value); break;
    case kRightFootBody: r.mFootBody[1] = FindBody(value); break;
    case kLeftHipJoint:
    case kRightHipJoint: {
      const int side = hash == kLeftHipJoint ? 0 : 1;
      r.mHipJoint[side] = FindJoint(value);
      // The hip keeps its joint index as well as the mask of the leg from the hip down. Side 0 is
      // left and side 1 right, as with the foot bodies.
      r.mLegMask[side] = HierarchyJointMask(skeleton, r.mHipJoint[side]);
      break;
    }
    default: {
      const int side = hash == kLeftLiftJoint ? 0 : 1;
      // For the lift joint the mask alone is kept: the joint and what hangs below it.
      r.mLiftMask[side] = HierarchyJointMask(skeleton, FindJoint(value));
      break;
    }
  }
  return true;
}

// Starts a new table of leg pairs, so pairs described before this key no longer count. Text that
// is not a number gives 0 pairs.
void EntityWalkerClass::SetLegPairCount(const char* value) {
  int n = 0;
  const char* text = value;
  if (!entity_detail::ReadDecimal(text, n)) n = 0;
  if (n < 0 || n > kMaxLegPairs) {
    VEK_WARN("walker: LegPairCount %d is not 0 to %d; clamped", n, kMaxLegPairs);
    n = std::clamp(n, 0, kMaxLegPairs);
  }
  mLegPairCount = n;
  mLegPairInfos = n > 0 ? new (std::nothrow) WalkerLegPairInfo[n] : nullptr;
  // Keeps count and table in step after a failed allocation; the guard in SetLegPairProperty and
  // users of the count rely on that.
  if (!mLegPairInfos) mLegPairCount = 0;
  mCurrentLegPair = -1;
}

void EntityWalkerClass::SetTimeScale(const char* value) {
  float scale = 0.0f;
  if (!ReadFloat(value, scale)) return;
  // Written as a negated comparison so that a NaN is refused along with 0 and negative scales.
  if (!(scale > 0.0f)) {
    VEK_WARN("walker: AnimationTimeScale %g is not above 0; ignored", double(scale));
    return;
  }
  mAnimationTimeScale = scale;
  for (int i = 0; i < mAnimationCount; ++i) {
    // State 4 has no clips and therefore a null entry, so the entries are tested one by one. The
    // scale reaches the sets that exist now, which is why this key belongs after the animation
    // name.
    if (mAnimations && mAnimations[i]) mAnimations[i]->SetTimeScale(scale);
  }
}

// Finds the clip banks, creates one animation set per movement state and installs the table. When
// no bank of that name exists it returns before changing anything, so inherited or earlier
// animations stay in use.
bool EntityWalkerClass::InitAnimations(const char* name) {
  char numbered[96];
  // Leaves room for one digit and the terminator: a name of 94 characters just fits in the 96, and
  // one of 95 is refused.
  if (std::strlen(name) + 2 > sizeof numbered) {
    VEK_WARN("walker: animation name \"%.32s...\" too long", name);
    return false;
  }
  VuvAnimation* banks[kMaxBanks] = {};
  int count = 0;
  banks[0] = VuvAnimation::Find(VekHash(name).Get());
  // "name", "name1", "name2": the table has room for three, and the first missing name ends it.
  while (count < kMaxBanks && banks[count]) {
    ++count;
    // Stops before a name is looked up for which the array has no slot. If \"name\" and \"name1\"
    // exist and \"name2\" does not, count ends at 2.
    if (count >= kMaxBanks) break;
    std::snprintf(numbered, sizeof numbered, "%s%d", name, count);
    banks[count] = VuvAnimation::Find(VekHash(numbered).Get());
  }
  if (count == 0) return false;
  // Slots past the count are set to null, so no bank of an earlier animation name lingers there.
  for (int i = 0; i < kMaxBanks; ++i) mAnimationBanks[i] = i < count ? banks[i] : nullptr;
  mAnimationBankCount = count;
  // The table of the sets, in the current heap like the sets themselves.
  struct SetTable : VuvHeapObject {
    WalkerAnimation* sets[kAnimationCount] = {};
  };
  SetTable* table = new (std::nothrow) SetTable;
  if (!table) return false;
  WalkerAnimation** sets = table->sets;
  for (int i = 0; i < kAnimationCount; ++i) {
    sets[i] = nullptr;
    // A state without a clip list keeps a null set, and code that reads the table has to check for
    // it.
    if (!kClipLists[i]) continue;
    if (i == kDyingState) {
      sets[i] = new (std::nothrow) WalkerAnimation(mAnimationBanks, count, kClipLists[i]);
    } else {
      sets[i] = new (std::nothrow) WalkerAnimationIdle(mAnimationBanks, count, kClipLists[i]);
    }
  }
  mAnimations = sets;
  mAnimationCount = kAnimationCount;
  // Comes after the banks are stored because FindJoint reads the first of them. The root joint is
  // -1 when the skeleton has no joint of this name.
  mRootJoint = FindJoint("DummyRoot");
  return true;
}

// Returns a mask with bit j set for the given joint and for the joints below it; a null skeleton
// or a joint out of range gives 0. If joint 2 has children 3 and 4, and 4 has child 5, the result
// is 4 + 8 + 16 + 32 = 60.
uint64_t EntityWalkerClass::HierarchyJointMask(const ZephyrSkeletonShared* skeleton, int joint) {
  if (!skeleton || joint < 0 || joint >= skeleton->GetJointCount()) return 0;
  // The tree walk with an explicit stack: the skeleton's links form one tree (checked on load).
  uint64_t mask = 0;
  int stack[64];
  int top = 0;
  mask |= uint64_t(1) << joint;
  // Starts from the first child, leaving the joint's own siblings out: they are beside the branch,
  // not part of it.
  int child = skeleton->GetJoint(joint).firstChild;
  if (child >= 0) stack[top++] = child;
  while (top > 0) {
    const int j = stack[--top];
    // The mask has 64 bits, so a joint index beyond that cannot be recorded and its links are not
    // followed.
    if (j < 0 || j >= 64) continue;
    mask |= uint64_t(1) << j;
    const ZephyrSkeletonShared::Joint& record = skeleton->GetJoint(j);
    // Siblings are reached through one another, since a joint links to just its first child. In
    // the example above, 3 leads to 4 by this line, and 4 leads to 5 by the next.
    if (record.nextSibling >= 0 && top < 64) stack[top++] = record.nextSibling;
    if (record.firstChild >= 0 && top < 64) stack[top++] = record.firstChild;
  }
  return mask;
}

// Derives two default offsets from the top of the model's box: a top of 5 puts the camera's extra
// offset at height 4 and the attach point at height 5. Without a render model both keep their
// values.
void EntityWalkerClass::AfterGeometry() {
  if (const VuvModel* model = GetRenderModel()) {
    const float top = model->GetBoxMax().y;
    mCameraTrack.extra = VekVector3(0.0f, 0.8f * top, 0.0f);
    mAttachOffset = VekVector3(0.0f, top, 0.0f);
  }
  // A new model lists its tow-cable bodies afresh.
  sTowCableMask.Set(0);
  mTowCableCount = 0;
  // -1 marks a free slot, which is what AddTowCableBody searches for.
  for (int32_t& body : mTowCableBodies) body = -1;
}

// The order of the keys numbers the feet: the first body found is foot 0, which also picks its
// impact sound and flag bits. An unknown body is passed over without using up a number.
void EntityWalkerClass::AddFootBody(const char* value) {
  const int body = FindBody(value);
  if (body < 0) return;
  if (mFootCount >= kMaxFeet) {
    VEK_WARN("walker: more than %d foot bodies; \"%s\" ignored", kMaxFeet, value);
    return;
  }
  mFootBodies[mFootCount++] = body;
}

// Replaces the attach point that AfterGeometry put at the top of the model. A geometry key read
// later would overwrite it again, so the bone key has to follow the geometry.
void EntityWalkerClass::SetAttachBone(const char* value) {
  vehicle_detail::FindBonePosition(GetRenderModel(), VekTEMPHash(value), mAttachOffset);
}

// The value holds a body name followed by an offset in that body's frame. The offset starts at
// zero.
void EntityWalkerClass::AddTowCableBody(const char* value) {
  // Has room for one character over the limit besides the terminator, so that a name that is too
  // long can be told from one that just fits.
  char name[kMaxTowBodyName + 2];
  const char* text = value;
  if (!entity_detail::ReadWord(text, name)) return;
  if (std::strlen(name) > size_t(kMaxTowBodyName)) {
    VEK_WARN("walker: tow-cable body name over %d characters; ignored", kMaxTowBodyName);
    return;
  }
  VekVector3 offset{0.0f, 0.0f, 0.0f};
  ReadVector(text, offset);
  const int body = FindBody(name);
  if (body < 0) return;
  sTowCableMask.SetBit(body);
  // Passes the mask gathered so far, not a single bit, so bodies added by earlier keys stay open
  // to tow cables.
  GetCollisionModel().SetCollisionMask(kCollisionTowCable, sTowCableMask);
  for (int i = 0; i < kMaxTowCableBodies; ++i) {
    if (mTowCableBodies[i] == -1) {
      // Bodies fill the slots in key order. That order decides which of the four groups a body
      // belongs to in IsTowCableCollisionValid.
      mTowCableBodies[i] = body;
      mTowCableOffsets[i] = offset;
      ++mTowCableCount;
      return;
    }
  }
}

// Splits the listed bodies into four equal groups forming a ring, and marks each body 1 (valid), 0
// (ignore) or -1 (fail). With 8 bodies, a last body in group 1 and a previous one in group 0,
// groups 0 and 3 fail, group 1 is ignored and group 2 is valid, so the cable has to keep going
// round the same way.
int EntityWalkerClass::IsTowCableCollisionValid(int body, int lastBody, int previousBody) const {
  const int n = std::min<int>(mTowCableCount, kMaxTowCableBodies);
  // With fewer than four bodies there are no groups and a listed body is valid. With 10, the
  // groups have two bodies each, the ring covers the first 8, and the last two stay at 1.
  const int g = n / 4;
  int mark[kMaxTowCableBodies];
  for (int i = 0; i < n; ++i) mark[i] = 1;
  if (g > 0) {
    // The ring of the four groups; bodies listed after them belong to none.
    const int ring = 4 * g;
    // The remainder of a negative number is negative in C++, so the ring length is added before
    // the second one: -2 on a ring of 8 becomes 6.
    auto wrap = [ring](int i) { return ((i % ring) + ring) % ring; };
    auto markGroup = [&](int first, int value) {
      for (int i = first; i < first + g; ++i) mark[i] = value;
    };
    for (int k = 0; k < 4; ++k) {
      for (int i = k * g; i < (k + 1) * g; ++i) {
        // One match fails the whole group that the cable came from. A previous body of -1 matches
        // nothing, as the first n slots are filled.
        if (mTowCableBodies[i] == previousBody) {
          markGroup(k * g, -1);
          break;
        }
      }
    }
    for (int k = 0; k < 4; ++k) {
      bool holds = false;
      for (int i = k * g; i < (k + 1) * g; ++i) holds = holds || mTowCableBodies[i] == lastBody;
      if (!holds) continue;
      const int first = k * g;
      // Written after the pass above, so when last and previous body share a group, the 0 replaces
      // the -1 and contacts there are ignored instead of failing the cable.
      markGroup(first, 0);
      const int before = wrap(first - g);
      const int after = wrap(first + g);
      // If the cable came from a neighbouring group, the group beyond that neighbour is failed
      // too, which leaves the one ahead. If it came from the opposite group, neither neighbour is
      // marked and both stay valid.
      if (mark[before] == -1) {
        markGroup(wrap(before - g), -1);
      } else if (mark[after] == -1) {
        markGroup(wrap(after + g), -1);
      }
    }
  }
  for (int i = 0; i < n; ++i) {
    // The first listing of the body decides, as it does for the offset in
    // GetTowCableCollisionOffset. A body that is not listed fails the cable.
    if (mTowCableBodies[i] == body) return mark[i];
  }
  return -1;
}
