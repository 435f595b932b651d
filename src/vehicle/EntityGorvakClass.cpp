/*
 * Reads the definition of a Gorvak type from key and value pairs and builds its instances. Each
 * pair goes through a fixed chain of readers (weapons, the type's own keys, engine, sounds,
 * aimers, camera, controls, then the inherited geometry), and the first one that accepts it ends
 * the search. Weapon and camera keys also depend on earlier keys, through a weapon cursor and a
 * current camera stance that are static and so shared by all types. Several keys look something up
 * in what an earlier key loaded, so geometry and collision model have to be read before the bones
 * and bodies that refer to them. A derived type starts from its base's values and shares its
 * animation tables.
 */
#include "vehicle/EntityGorvakClass.h"

#include <cmath>
#include <new>

#include "collision/CollisionModel.h"
#include "core/VekError.h"
#include "core/VuvHeapObject.h"
#include "core/VekMath.h"
#include "entity/GameModel.h"
#include "entity/PropertyValue.h"
#include "anim/ZephyrAnim.h"
#include "anim/ZephyrAnimBank.h"
#include "anim/ZephyrSkeletonShared.h"
#include "render/VuvAnimation.h"
#include "render/VuvModel.h"
#include "vehicle/VehiclePools.h"
#include "vehicle/detail/VehicleDefinitionReading.h"
#include "view/CameraManager.h"
#include "view/FirstPerson.h"
#include "weapon/ExplosionClass.h"

VehicleWeaponSections::Cursor EntityGorvakClass::sWeaponCursor;
int EntityGorvakClass::sCurrentCameraStance = 0;
bool EntityGorvakClass::sCurrentCameraSplit = false;

namespace {

using entity_detail::ReadFloat;
using vehicle_detail::ReadVector;

constexpr float kDegreesToRadians = 0.017453292f;
// Turns a clip's frame count into seconds: 45 frames give a length of 1.5.
constexpr float kClipFrameRate = 30.0f;

// The plain number keys: one "%f" into the member.
struct FloatKey {
  uint32_t hash;
  float EntityGorvakClass::*member;
};
constexpr FloatKey kFloatKeys[] = {
    {0x9f8a0040, &EntityGorvakClass::mAcceleration},
    {0x86df0364, &EntityGorvakClass::mMaxSpeed},
    {0x5433f589, &EntityGorvakClass::mTurnRate},
    {0xb5534be0, &EntityGorvakClass::mAimTurnRate},
    {0x48616a7b, &EntityGorvakClass::mMouseDecayRate},
    {0x2ef03732, &EntityGorvakClass::mCollisionInflict},
    {EntityGorvakClass::kSteerRate, &EntityGorvakClass::mRollTurnRate},
    {EntityGorvakClass::kRollFastTurnRate, &EntityGorvakClass::mRollFastTurnRate},
    {EntityGorvakClass::kBallRadius, &EntityGorvakClass::mBallRadius},
    {EntityGorvakClass::kMaxRollSpeed, &EntityGorvakClass::mMaxRollSpeed},
    {EntityGorvakClass::kRollSpeedFactor, &EntityGorvakClass::mRollSpeedFactor},
    {EntityGorvakClass::kRollAcceleration, &EntityGorvakClass::mRollAcceleration},
    {0x6560de67, &EntityGorvakClass::mRollFriction},
    {0x5b491acc, &EntityGorvakClass::mDrownTime},
    {0x829299ad, &EntityGorvakClass::mDrownDamage},
    {0xf01d5583, &EntityGorvakClass::mDrownDepth},
    {0xac229931, &EntityGorvakClass::mDrownDepthRolled},
    {0x8ae91462, &EntityGorvakClass::mFootLiftHeight},
    {0xae640110, &EntityGorvakClass::mDeathEffectDelay},
    {0x7eab3c84, &EntityGorvakClass::mStored1},
    {0xed895ee0, &EntityGorvakClass::mStored2},
    {0x0c13fc70, &EntityGorvakClass::mDeathShakeTime},
    {0x94b9538c, &EntityGorvakClass::mDeathShakeMagnitude},
    {0xbb80d985, &EntityGorvakClass::mDeathShakeDuration},
    {0xb3af758b, &EntityGorvakClass::mDeathShakeRadius},
};

// The position in this table is the foot number: the key found at index i sets mFootStepSound[i].
constexpr uint32_t kFootStepSounds[EntityGorvakClass::kMaxFeet] = {0x21f56ed0, 0x937ceaa5, 0x12b23362};

constexpr uint32_t kLowResGeometry = EntityGorvakClass::kLowResGeometryName;
constexpr uint32_t kAttachBone = 0x18be5123;
constexpr uint32_t kFirstPersonGeometry = 0x6363d774;
constexpr uint32_t kVehicleType = 0x5233b817;
constexpr uint32_t kNoInterrupt = 0x28adda49;
constexpr uint32_t kYawTurnRate = 0x7335aa87;
constexpr uint32_t kAimYawLimits = 0x2c3e8078;
constexpr uint32_t kAimPitchLimits = 0x3403b139;
constexpr uint32_t kCollisionThreshold = 0x2cdb588a;
constexpr uint32_t kCollisionDamage = 0x1a87bacf;
constexpr uint32_t kTurnThreshold = 0x46bba6d5;
constexpr uint32_t kRollLeanAngle = 0xd2da8f5e;
constexpr uint32_t kExplosion = 0x02bb1fe0;
constexpr uint32_t kDeathExplosion = 0x9b30e763;
constexpr uint32_t kFootLiftSound = 0x069134e5;
constexpr uint32_t kDriveEffect = 0x26d7a21c;
constexpr uint32_t kSkipDeathBlasts = 0x16181b74;
constexpr uint32_t kDeathEffect = 0x7c8816fc;
constexpr uint32_t kDeathEffectOffset = 0x060c07e2;
constexpr uint32_t kStoredSquared = 0x09a7a164;
constexpr uint32_t kStoredCosine = 0x47a95951;
constexpr uint32_t kFootImpactEffect = 0x07ff5a07;

// Camera stance names: the stance they open and whether only a split screen takes the keys.
struct CameraStanceName {
  uint32_t hash;
  int stance;
  bool split;
};
// The stance is the index into mCameraTrack: 0 walking, 1 zoomed, 2 folding or rolled. The last
// three names open the same settings, but their keys count only while more than one camera exists.
constexpr CameraStanceName kStanceNames[] = {
    {0x4e4fa58b, 2, false},  // "crouch"
    {0x94d7cdec, 1, false},
    {0xd8aecccd, 0, true},
    {0x1643517a, 1, true},
    {0xca780cf9, 2, true},
};

// The clip of each state; states 4 and 6 have none.
constexpr const char* kClipNames[EntityGorvakClass::kAnimationCount] = {
    "idle",
    "turnl",
    "turnr",
    "death01",
    nullptr,
    "idle_to_leftfoot",
    nullptr,
    "walk_leftfoot_rightfoot",
    "walk_rightfoot_leftfoot",
    "leftfoot_to_idle",
    "rightfoot_to_idle",
    "fold",
    "roll",
    "unfold",
};

bool Empty(const char* value) { return value[0] == '\0'; }

}  // namespace

EntityGorvakClass::EntityGorvakClass(uint32_t typeId) : EntityGeometryClass(typeId) {
  // The settings of the inherited parts a Gorvak gives other values than their own.
  GameObjectClass::SetProperty(kHealthType, "droid");
  // The qualified calls go straight to the inherited readers. This class's own SetProperty would
  // first offer the key to the weapon cursor, which still stands where the previous definition
  // left it until the reset at the end of this constructor.
  EntityGeometryClass::SetProperty(kGeometryType, "dynamic");
  SetCopiedValue(0);
  GetCollisionModel().mOwnerFlag0 = true;
  mControllableClass.pilotType = ControllableClass::kPilotSelf;
  // The rolling sound dies away at once when the Gorvak unfolds.
  mVehicleEngineClass.turnOffTime = 0.1f;
  CameraTrackSetting& walking = mCameraTrack[0];
  walking.eyePointOffset = VekVector3{0.0f, 1.8f, 0.0f};
  walking.trackCenter = VekVector3{0.0f, 2.3f, 0.0f};
  walking.trackOffset = VekVector3{0.0f, 0.0f, 4.5f};
  CameraTrackSetting& zoomed = mCameraTrack[1];
  // With the centre on the eye point and no offset, the zoomed view keeps no distance behind the
  // unit, unlike the 4.5 of walking and the 3.5 of the ball.
  zoomed.trackCenter = zoomed.eyePointOffset;
  zoomed.trackOffset = VekVector3{0.0f, 0.0f, 0.0f};
  CameraTrackSetting& rolled = mCameraTrack[2];
  rolled.eyePointOffset = VekVector3{0.0f, 1.2f, 0.0f};
  rolled.trackCenter = VekVector3{0.0f, 1.3f, 0.0f};
  rolled.trackOffset = VekVector3{0.0f, 0.0f, 3.5f};
  for (int i = 0; i < 6; ++i) {
    walking.tension[i] = 15.0f;
    rolled.tension[i] = 15.0f;
  }
  walking.tension[6] = 30.0f;
  rolled.tension[6] = 30.0f;
  for (float& t : zoomed.tension) t = 3.4028235e38f;  // no lag
  ResetReadingState();
}

// Starts a derived type from its base, so that its own keys need to name only what differs. Values
// are taken as they stand now; a key read into the base later does not reach the derived type.
EntityGorvakClass::EntityGorvakClass(EntityGorvakClass* base, uint32_t typeId)
    : EntityGeometryClass(base, typeId),
      mControllableClass(&base->mControllableClass),
      mVehicleEngineClass(base->mVehicleEngineClass),
      mLodData(base->mLodData) {
  SetCopiedValue(0);
  GetCollisionModel().mOwnerFlag0 = true;
  for (int i = 0; i < kMaxFeet; ++i) {
    mFootStepSound[i] = base->mFootStepSound[i];
    mFootBody[i] = base->mFootBody[i];
  }
  // The far models go with the level-of-detail data that names them: a type that shares its
  // base's low-detail level and drew nothing there would vanish at a distance.
  mLowResModel = base->mLowResModel;
  mBallModel = base->mBallModel;
  mFootLiftSound = base->mFootLiftSound;
  mFootLiftHeight = base->mFootLiftHeight;
  mAnimationBank = base->mAnimationBank;
  mAnimationCount = base->mAnimationCount;
  // Only the pointers are taken: base and derived type use the same clip and length arrays until
  // an animation key of the derived type makes InitAnimations give it new ones.
  mAnimations = base->mAnimations;
  mAnimationLengths = base->mAnimationLengths;
  mAcceleration = base->mAcceleration;
  mMaxSpeed = base->mMaxSpeed;
  mTurnRate = base->mTurnRate;
  mYawTurnRate = base->mYawTurnRate;
  mAimTurnRate = base->mAimTurnRate;
  mMouseDecayRate = base->mMouseDecayRate;
  mAimYawMin = base->mAimYawMin;
  mAimYawMax = base->mAimYawMax;
  mAimPitchMin = base->mAimPitchMin;
  mAimPitchMax = base->mAimPitchMax;
  mCollisionThreshold = base->mCollisionThreshold;
  mCollisionDamage = base->mCollisionDamage;
  mCollisionInflict = base->mCollisionInflict;
  mWeapons.CopyFrom(base->mWeapons);
  mAnimationTimeScale = base->mAnimationTimeScale;
  mRollTurnRate = base->mRollTurnRate;
  mTurnStepSine = base->mTurnStepSine;
  for (int i = 0; i < kCameraStances; ++i) mCameraTrack[i] = base->mCameraTrack[i];
  mExplosion = base->mExplosion;
  // The count comes along with the bodies, so further terrain collision keys of the derived type
  // fill the slots after those of the base.
  mNumFeet = base->mNumFeet;
  mRootJoint = base->mRootJoint;
  mCenterJoint = base->mCenterJoint;
  for (int i = 0; i < kSpineJoints; ++i) mSpineJoint[i] = base->mSpineJoint[i];
  mAttachBone = base->mAttachBone;
  mAttachOffset = base->mAttachOffset;
  mRollDustEffect = base->mRollDustEffect;
  for (int i = 0; i < kMaxDustBodies; ++i) mDustBody[i] = base->mDustBody[i];
  mNumDustBodies = base->mNumDustBodies;
  mStored1 = base->mStored1;
  mStoredSquared = base->mStoredSquared;
  mStoredCosine = base->mStoredCosine;
  mStored2 = base->mStored2;
  mDeathShakeTime = base->mDeathShakeTime;
  mDeathShakeMagnitude = base->mDeathShakeMagnitude;
  mDeathShakeDuration = base->mDeathShakeDuration;
  mDeathShakeRadius = base->mDeathShakeRadius;
  mFootImpactEffect = base->mFootImpactEffect;
  ResetReadingState();
}

// Does not free the animation tables, since a derived type may still point into them.
EntityGorvakClass::~EntityGorvakClass() = default;

// Called at the end of both constructors, so that a new definition does not inherit the weapon or
// camera stance the last one ended on. Because the state is static, a definition has to be read to
// its end before another is constructed; otherwise the rest of its camera keys would land in
// stance 0.
void EntityGorvakClass::ResetReadingState() {
  sWeaponCursor.Reset();
  sCurrentCameraStance = 0;
  sCurrentCameraSplit = false;
}

void EntityGorvakClass::ReleaseBodies() { vehicle_detail::ReleaseDefinitionBodies(rttiHashEntityGorvakClass); }

// Gives null when the allocation fails, as the new does not throw.
EntityClass* EntityGorvakClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityGorvakClass(this, typeId);
}

// Gives null instead of an entity when the type cannot be animated, so a caller has to check the
// result.
Entity* EntityGorvakClass::Build(const EntityDesc& desc) {
  // Without a bank the skeleton would open on nothing.
  if (!mAnimationBank || !mAnimationBank->GetSkeleton()) {
    VEK_WARN("gorvak: type %08x has no animation bank; no Gorvak built", GetTypeId());
    return nullptr;
  }
  return VehiclePools::BuildGorvak(this, desc);
}

// Slots count from the first: with slot 0 empty the answer is 0, even if slot 1 holds a weapon.
int EntityGorvakClass::GetWeaponCount() const {
  if (!mWeapons.weaponClass[0]) return 0;
  return mWeapons.weaponClass[1] ? 2 : 1;
}

const VuvModel* EntityGorvakClass::GetRenderModel() const { return vehicle_detail::RenderModelOf(*this); }

// Gives -1 while there is no bank or the bank has no skeleton, so InitAnimations must set
// mAnimationBank before it looks up its joints.
int EntityGorvakClass::FindJoint(const char* name) const {
  const ZephyrSkeletonShared* skeleton = mAnimationBank ? mAnimationBank->GetSkeleton() : nullptr;
  return skeleton ? skeleton->FindJoint(VekTEMPHash(name)) : -1;
}

// The order of the readers decides who gets a key that more than one of them knows. A null value
// is dropped here because the readers below hash the text or look at its first character
// unchecked.
void EntityGorvakClass::SetProperty(uint32_t hash, const char* value) {
  if (!value) return;
  if (mWeapons.SetProperty(hash, value, sWeaponCursor)) return;
  if (SetOwnProperty(hash, value)) return;
  if (mVehicleEngineClass.SetProperty(hash, value)) return;
  if (mPlayableEntitySoundsClass.SetProperty(hash, value)) return;
  // Aimer keys come after the type's own, engine and sound keys, and use the same cursor as the
  // weapon keys, so they apply to the weapon section opened last.
  if (mWeapons.SetAimerProperty(hash, value, sWeaponCursor, GetRenderModel())) return;
  if (!sCurrentCameraSplit || CameraManager::Instance().GetNumCameras() > 1) {
    if (mCameraTrack[sCurrentCameraStance].SetProperty(hash, value)) return;
  } else if (CameraTrackSetting().SetProperty(hash, value)) {
    return;  // a split-screen camera key in a single view: consumed, nothing changes
  }
  if (mControllableClass.SetProperty(hash, value, GetRenderModel())) return;
  EntityGeometryClass::SetProperty(hash, value);
  // The inherited reader handles the key first; the body is then also noted as a foot. The key is
  // not in SetOwnProperty because that would end the search before the inherited reader saw it.
  if (hash == kTerrainCollision) AddFootBody(value);
}

// Returns true once a key is recognised, even if its value could not be read or was refused, so a
// bad value leaves the member alone and the key is not offered to later readers.
bool EntityGorvakClass::SetOwnProperty(uint32_t hash, const char* value) {
  for (const FloatKey& k : kFloatKeys) {
    if (k.hash == hash) {
      ReadFloat(value, this->*k.member);
      return true;
    }
  }
  for (int i = 0; i < kMaxFeet; ++i) {
    if (kFootStepSounds[i] == hash) {
      mFootStepSound[i].SetID(value);
      return true;
    }
  }
  switch (hash) {
    case kGeometryName:
      // The inherited reader has to load the model first, since AfterGeometry takes the render
      // model from it. Returning true keeps the key from being read a second time at the end of
      // SetProperty.
      EntityGeometryClass::SetProperty(hash, value);
      AfterGeometry();
      return true;
    case kLowResGeometry: {
      mLowResModel = GameModel::Find(VekHash(value).Get());
      const VuvModel* low = mLowResModel ? mLowResModel->GetVuvModel() : nullptr;
      // Built from the render model as it is now and the far model, which may be null. A geometry
      // key read afterwards rebuilds the data without a far model, so this key has to follow it.
      mLodData = SoldierLodData(GetRenderModel(), low);
      return true;
    }
    case kBallGeometryName: mBallModel = GameModel::Find(VekHash(value).Get()); return true;
    case kAnimationName: InitAnimations(value); return true;
    case kAnimationTimeScale: SetTimeScale(value); return true;
    case kAttachBone:
      mAttachBone = VekTEMPHash(value);
      // The bone is searched in the current render model, so the geometry key has to come before
      // this one.
      vehicle_detail::FindBonePosition(GetRenderModel(), mAttachBone, mAttachOffset);
      return true;
    case kFirstPersonGeometry: mFirstPersonGeometry = FirstPerson::AddGeometry(value); return true;
    case kVehicleType: mVehicleType = FindVehicleType(value); return true;
    // Stored inverted: "1" clears the flag and "0" sets it. Text without a number also sets it, as
    // atoi gives 0.
    case kNoInterrupt: mControllableClass.reactionFlag = std::atoi(value) == 0; return true;
    case kYawTurnRate:
      ReadFloat(value, mYawTurnRate);
      // The yaw rate is never left below the turn rate known at this point: with a turn rate of 2,
      // a value of 1.5 is stored as 2.
      if (mYawTurnRate < mTurnRate) mYawTurnRate = mTurnRate;
      return true;
    case kAimYawLimits:
    case kAimPitchLimits:
      if (hash == kAimYawLimits) {
        vehicle_detail::ReadAngleLimits(value, mAimYawMin, mAimYawMax);
      } else {
        vehicle_detail::ReadAngleLimits(value, mAimPitchMin, mAimPitchMax);
      }
      return true;
    case kCollisionThreshold: ReadVector(value, mCollisionThreshold); return true;
    case kCollisionDamage: ReadVector(value, mCollisionDamage); return true;
    case kTurnThreshold: {
      float angle = 0.0f;
      // The legs trail the heading by six times the pending angle, so a sixth of the threshold is
      // what can be compared with the pending turn's sine. The value is used as read: 0.6 stores
      // Sin(0.1), about 0.0998.
      if (ReadFloat(value, angle)) mTurnStepSine = VekMath::Sin(angle / 6.0f);
      return true;
    }
    case kRollLeanAngle: {
      float degrees = 0.0f;
      if (ReadFloat(value, degrees)) mRollLean = degrees * kDegreesToRadians;
      return true;
    }
    case kMaxRollSlope: {
      float degrees = 0.0f;
      // Kept as a cosine, so a steeper limit is a smaller number: 60 degrees store 0.5, 45 degrees
      // about 0.707.
      if (ReadFloat(value, degrees)) mMaxRollSlopeCos = VekMath::Cos(degrees * kDegreesToRadians);
      return true;
    }
    case kBallCollision: SetBallCollision(value); return true;
    case kCameraStance: SetCameraStance(value); return true;
    case kExplosion:
    // Both keys write the same member, so the one read last wins.
    case kDeathExplosion: mExplosion = ExplosionClass::Find(VekHash(value).Get()); return true;
    case kFootLiftSound: mFootLiftSound.SetID(value); return true;
    case kDriveEffect: mRollDustEffect = VekHash(value).Get(); return true;
    case kSkipDeathBlasts: {
      const char* text = value;
      if (!Empty(value)) entity_detail::ReadDecimal(text, mSkipDeathBlasts);
      return true;
    }
    case kDeathEffect:
      // An empty value keeps the effect already set instead of replacing it with the hash of an
      // empty name.
      if (!Empty(value)) mDeathEffect = VekHash(value).Get();
      return true;
    case kDeathEffectOffset:
      if (!Empty(value)) {
        // Cleared first so that a component the reader does not fill becomes 0 rather than keeping
        // its earlier value.
        mDeathEffectOffset = VekVector3{0.0f, 0.0f, 0.0f};
        ReadVector(value, mDeathEffectOffset);
      }
      return true;
    case kStoredSquared: {
      float v = 0.0f;
      // Squared once while reading: 5 is stored as 25.
      if (ReadFloat(value, v)) mStoredSquared = v * v;
      return true;
    }
    case kStoredCosine: {
      float degrees = 0.0f;
      if (ReadFloat(value, degrees)) mStoredCosine = VekMath::Cos(degrees * kDegreesToRadians);
      return true;
    }
    case kFootImpactEffect: mFootImpactEffect = VekHash(value).Get(); return true;
    default: return false;
  }
}

// New geometry makes the old level-of-detail data stale, so it is rebuilt here without a far model
// until the low-detail key supplies one.
void EntityGorvakClass::AfterGeometry() {
  mLodData = SoldierLodData(GetRenderModel(), nullptr);
}

// Selects the settings that the following camera keys write to, until the next stance key or the
// next definition. An unknown name falls back to stance 0 without the split-screen condition,
// because both are reset before the search.
void EntityGorvakClass::SetCameraStance(const char* value) {
  const uint32_t hash = VekHash(value).Get();
  sCurrentCameraStance = 0;
  sCurrentCameraSplit = false;
  for (const CameraStanceName& c : kStanceNames) {
    if (c.hash == hash) {
      sCurrentCameraStance = c.stance;
      sCurrentCameraSplit = c.split;
      return;
    }
  }
}

void EntityGorvakClass::SetTimeScale(const char* value) {
  float scale = 0.0f;
  if (!ReadFloat(value, scale)) return;
  // Written as a negated comparison so that NaN is refused along with 0 and negative values; the
  // lengths are divided by the scale below.
  if (!(scale > 0.0f)) {
    VEK_WARN("gorvak: AnimationTimeScale %g is not above 0; ignored", double(scale));
    return;
  }
  mAnimationTimeScale = scale;
  if (!mAnimationLengths) return;
  // A higher scale shortens the clips: with 2, a length of 1.5 seconds becomes 0.75.
  for (int i = 0; i < mAnimationCount; ++i) mAnimationLengths[i] /= scale;
}

void EntityGorvakClass::SetBallCollision(const char* value) {
  const int body = GetCollisionModel().GetMaskId(VekHash(value).Get());
  if (body < 0) {
    // A ball that refuses every contact would fall through the world.
    VEK_WARN("gorvak: BallCollision body \"%s\" is not in the collision model; ignored", value);
    return;
  }
  // The ball body also becomes a dust body while there is a free slot; with the list full it still
  // serves as the ball.
  mBallBody = body;
  if (mNumDustBodies < kMaxDustBodies) mDustBody[mNumDustBodies++] = body;
}

// Feet are numbered in the order their bodies are read. A name the collision model lacks takes no
// slot, and bodies beyond kMaxFeet are not counted as feet.
void EntityGorvakClass::AddFootBody(const char* value) {
  const int body = GetCollisionModel().GetMaskId(VekHash(value).Get());
  if (body < 0 || mNumFeet >= kMaxFeet) return;
  mFootBody[mNumFeet++] = body;
}

// Finds the bank, fills one clip and one length per state and looks up the joints used for
// correction. If the bank is unknown or the allocation fails it returns false before touching any
// member, so the previous animations stay in use.
bool EntityGorvakClass::InitAnimations(const char* name) {
  VuvAnimation* bank = VuvAnimation::Find(VekHash(name).Get());
  if (!bank) return false;
  // The two tables live in the current heap like the definition, shared with derived types.
  struct Tables : VuvHeapObject {
    ZephyrAnim* clips[kAnimationCount] = {};
    float lengths[kAnimationCount] = {};
  };
  Tables* tables = new (std::nothrow) Tables;
  if (!tables) return false;
  mAnimationBank = bank;
  ZephyrAnimBank* clips = bank->GetBank();
  for (int i = 0; i < kAnimationCount; ++i) {
    // A bank without clips passes the null on, so each named state is warned about and gets length
    // 0; the function still succeeds.
    ZephyrAnim* clip = kClipNames[i] && clips ? clips->Find(VekTEMPHash(kClipNames[i])) : nullptr;
    if (kClipNames[i] && !clip) VEK_WARN("gorvak: bank \"%s\" has no clip \"%s\"", name, kClipNames[i]);
    tables->clips[i] = clip;
    tables->lengths[i] = clip ? float(clip->GetFrameCount()) / kClipFrameRate : 0.0f;
  }
  mAnimations = tables->clips;
  mAnimationLengths = tables->lengths;
  mAnimationCount = kAnimationCount;
  // The joints are numbered by the new bank's skeleton, so they are looked up again with every
  // bank.
  mRootJoint = FindJoint("DummyRoot");
  mCenterJoint = FindJoint("center_box");
  mSpineJoint[0] = FindJoint("bone_spine1");
  mSpineJoint[1] = FindJoint("bone_spine2");
  mSpineJoint[2] = FindJoint("bone_spine3");
  return true;
}
