/*
 * Turns the keys and values of a soldier type's data into its fields, camera settings and
 * collision bodies, and makes soldiers from the result. Derive starts a type as a copy of its
 * base, SetProperty then changes it one key at a time, and PostReadSetup builds the posture bodies
 * from the finished numbers, so it has to follow the last key. Weapon, drop and camera keys go to
 * the entry picked by static cursors that the types share, so types are read one after another and
 * key order matters. Build takes its soldiers from one shared memory pool.
 */
#include "entity/EntitySoldierClass.h"
#include "view/FirstPerson.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionPrimitive.h"
#include "collision/LevelGeometry.h"
#include "core/MemoryPool.h"
#include "core/VekError.h"
#include "effects/SKEffectClass.h"
#include "entity/AnimatedAddon.h"
#include "entity/EntitySoldier.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/SoldierAnimatorClass.h"
#include "entity/SoldierAnimatorLowResClass.h"
#include "entity/PropertyValue.h"
#include "render/VuvAnimation.h"
#include "view/CameraManager.h"
#include "weapon/ExplosionClass.h"
#include "weapon/Aimer.h"
#include "weapon/WeaponClass.h"

namespace {

// Property keys.
constexpr uint32_t kWeaponSection = 0xD0329E80;
constexpr uint32_t kWeapon = 0x6F332041;
constexpr uint32_t kWeaponAlt = 0xFBF47DBA;
constexpr uint32_t kAmmo = 0xDC19BD13;
constexpr uint32_t kSlotChannel = 0x16472328;
constexpr uint32_t kPitchLimits = 0x3403B139;
constexpr uint32_t kStrideLength = 0xD641F0D6;
constexpr uint32_t kCollisionScale = 0xC64A53AB;
constexpr uint32_t kImpactThreshold = 0x2CDB588A;
constexpr uint32_t kImpactDamageScale = 0x1A87BACF;
constexpr uint32_t kUnusedFloat = 0x2EF03732;
constexpr uint32_t kJetType = 0x91FABB5C;
constexpr uint32_t kJetEffect = 0x69C4D0DD;
constexpr uint32_t kSoldierKind = 0x54A7AEDF;
constexpr uint32_t kLowResModel = 0xA490EBA1;
constexpr uint32_t kAnimationBank = 0x7012F6CD;
constexpr uint32_t kLowResAnimationBank = 0x55F297D2;
constexpr uint32_t kRootJointScale = 0x4CACC3D0;
constexpr uint32_t kLowResPelvisScale = 0x26239CD4;
constexpr uint32_t kAnimatedAddon = 0xE8888B42;
constexpr uint32_t kAddonKeys[] = {0xA423E008, 0xDDDCDE45, 0x94272331};
constexpr uint32_t kFirstPersonModel = 0x6363D774;
constexpr uint32_t kExplosion = 0x02BB1FE0;
constexpr uint32_t kExplosionAlt = 0x9B30E763;
constexpr uint32_t kNextDropItem = 0x5EA04066;
constexpr uint32_t kDropItemClass = 0x406D2B75;
constexpr uint32_t kDropItemChance = 0x26996DAE;
constexpr uint32_t kControllableFlag = 0x28ADDA49;
constexpr uint32_t kCameraSection = 0xBACA6BF1;

// Keys that name a fixed loadout slot: {key, slot}.
struct FixedSlot {
  uint32_t key;
  int slot;
};
// Slots 0 and 1 have two keys each here, and the later one read stands. The fixed keys carry their
// slot with them, so the weapon section cursor has no effect on them.
constexpr FixedSlot kFixedWeaponKeys[] = {{0x2CE1A1D1, 0}, {0xDC697015, 0}, {0x29E19D18, 1},
                                          {0x4ADC9ACD, 1}, {0x2AE19EAB, 2}, {0x2FE1A68A, 3}};
constexpr FixedSlot kFixedAmmoKeys[] = {{0x9E84BC86, 0}, {0x9D84BAF3, 1}, {0x9C84B960, 2},
                                        {0xA384C465, 3}};
constexpr FixedSlot kFixedChannelKeys[] = {{0x2AFC405B, 0}, {0x2BFC41EE, 1}, {0x2CFC4381, 2},
                                           {0x2DFC4514, 3}};

// "%f" keys and their fields.
struct FloatKey {
  uint32_t key;
  float EntitySoldierClass::*field;
};
// These fields take whatever number is read. One that must stay within limits belongs in
// kBoundedFloatKeys, which SetProperty searches first.
constexpr FloatKey kFloatKeys[] = {
    {0x9F8A0040, &EntitySoldierClass::mAcceleration},
    {0x86DF0364, &EntitySoldierClass::mMaxSpeed},
    {0x3437A33D, &EntitySoldierClass::mMaxStrafe},
    {0xB421860C, &EntitySoldierClass::mJumpHeight},
    {0x5433F589, &EntitySoldierClass::mMaxTurnSpeed},
    {0xB5534BE0, &EntitySoldierClass::mAimTurnSpeed},
    {0xC4B2CB20, &EntitySoldierClass::mJetJumpSpeed},
    {0xF0B75E90, &EntitySoldierClass::mJetAcceleration},
    {0x0825C1BF, &EntitySoldierClass::mJetFuelRechargeRate},
    {0x36D9DE4D, &EntitySoldierClass::mJetFuelCost},
    {0x1EBB5841, &EntitySoldierClass::mJetFuelInitialCost},
    {0xF8A37C8A, &EntitySoldierClass::mJetFuelMinimum},
    {0x43B50014, &EntitySoldierClass::mBodyBurstChance},
    {0xC865523E, &EntitySoldierClass::mLowHealthThreshold},
    {0x20CD1D00, &EntitySoldierClass::mStunFadeOutTime},
    {0x716ADADD, &EntitySoldierClass::mStunFadeBackTime},
    {0xECF4A152, &EntitySoldierClass::mStunFadeLevel},
    {0x44C8744D, &EntitySoldierClass::mRunFootstepSpeed},
};

// "%f" keys whose numbers must lie within bounds; one outside is refused with a warning.
struct BoundedFloatKey {
  uint32_t key;
  float EntitySoldierClass::*field;
  float lowest, highest;
  const char* name;
};
// For float, numeric_limits::min() is the smallest positive normal number, not the most negative
// one. A stride length of 0 is therefore refused, while a collision scale of exactly 0 is
// accepted.
const BoundedFloatKey kBoundedFloatKeys[] = {
    // Steps are counted in whole strides: a stride of no length would never be walked.
    {kStrideLength, &EntitySoldierClass::mStrideLength, std::numeric_limits<float>::min(),
     std::numeric_limits<float>::max(), "stride length"},
    // The posture bodies grow with the scale up to 1.9 times it: none may take a negative
    // size or one beyond level geometry.
    {kCollisionScale, &EntitySoldierClass::mCollisionScale, 0.0f,
     collision::kMaxLevelGeometry / 2.0f, "collision scale"},
};

// Name keys and their hashed fields.
struct NameKey {
  uint32_t key;
  uint32_t EntitySoldierClass::*field;
};
// What is kept is the hash of the name; no effect is looked up while the data is read.
constexpr NameKey kNameKeys[] = {
    {0x68C9C2D9, &EntitySoldierClass::mHealthGainEffect},
    {0x8D8743F9, &EntitySoldierClass::mAmmoGainEffect},
    {0xDEA64CFA, &EntitySoldierClass::mWaterSplashEffect},
    {0x057266EE, &EntitySoldierClass::mWaterWadeEffect},
    {0xF44FEE52, &EntitySoldierClass::mWaterFootstepEffect},
};

// Sound keys: the seven AI reaction lines in Voice order, then the other sounds.
constexpr uint32_t kVoiceKeys[EntitySoldierClass::kVoiceCount] = {
    0x399EE477, 0xC007B675, 0xEB6089A1, 0x94353BF8, 0x130971AE, 0xD3C54780, 0x4EE58508};
struct SoundKey {
  uint32_t key;
  GameSound EntitySoldierClass::*field;
};
constexpr SoundKey kSoundKeys[] = {
    {0x65A920BA, &EntitySoldierClass::mIdleSound},
    {0xF66784C8, &EntitySoldierClass::mStunSound},
    {0x5625FC0B, &EntitySoldierClass::mStepSound},
    {0xF8D3E5D2, &EntitySoldierClass::mLowHealthSound},
};

// Camera section names: {hash, stance, zoomed, split}; unknown names select the standing
// unzoomed setting.
struct CameraSection {
  uint32_t hash;
  int stance;
  int zoomed;
  int split;
};
// Twelve rows: three stances, zoomed or not, split or not. The split column picks no storage of
// its own, because the settings table is indexed by stance and zoom alone.
constexpr CameraSection kCameraSections[] = {
    {0x75493323, 0, 0, 0}, {0x94D7CDEC, 0, 1, 0}, {0xD8AECCCD, 0, 0, 1}, {0x1643517A, 0, 1, 1},
    {0x4E4FA58B, 1, 0, 0}, {0xF648B5F4, 1, 1, 0}, {0xCA780CF9, 1, 0, 1}, {0x37E029EE, 1, 1, 1},
    {0x6DD99A25, 2, 0, 0}, {0x0016DA92, 2, 1, 0}, {0xF6D39CCB, 2, 0, 1}, {0xFE5CFC34, 2, 1, 1},
};

// Soldier kinds by name hash.
struct Kind {
  uint32_t hash;
  int kind;
};
// Several names may share a kind, as three do for kind 3. A name with no row gets 6 from
// FindSoldierType.
constexpr Kind kKinds[] = {{0xC322AD05, 0}, {0xB0143BE7, 1}, {0x66557E0C, 2},
                           {VekHash("repair").Get(), 3}, {0xD940D530, 3}, {0x3B3E18E8, 3},
                           {VekHash("pilot").Get(), 4}, {0xDF625F90, 5}};

// Camera defaults per stance: eye point offset, track centre, track offset.
struct CameraDefault {
  VekVector3 eye, centre, offset;
};
constexpr CameraDefault kCameraDefaults[EntitySoldierClass::kPostures] = {
    {{0, 1.8f, 0}, {0, 2.3f, 0}, {0, 0, 4.5f}},
    {{0, 1.2f, 0}, {0, 1.3f, 0}, {0, 0, 3.5f}},
    {{0, 0.3f, 0}, {0, 0.5f, 0}, {0, 0, 2.5f}},
};

// Returns null for a key that is not in the table, which sends SetProperty on to its next table.
template <size_t N>
const FixedSlot* FindSlot(const FixedSlot (&table)[N], uint32_t key) {
  for (const FixedSlot& s : table) {
    if (s.key == key) return &s;
  }
  return nullptr;
}

// An ammunition count: 0 or less means unlimited.
int Ammo(const char* value, int old) {
  // Starts from the old count, so text that sets no number keeps it. "30" gives 30, while "0" and
  // "-1" both become INT_MAX; an old INT_MAX also comes through unchanged.
  int n = old;
  entity_detail::SetDecimal(value, n);
  return n <= 0 ? INT_MAX : n;
}

MemoryPool sPool("EntitySoldier");
// The block size is known before any owner sizes or builds the pool.
[[maybe_unused]] const bool sPoolTyped = (sPool.SetBlockType<EntitySoldier>(), true);

}  // namespace

// One row per posture, from standing down to prone, so the heights fall from 1.7 to 1.2 to 0.6.
const VekVector3 EntitySoldierClass::sEyePointOffset[kPostures] = {
    {0.06f, 1.7f, 0.0f}, {-0.1f, 1.2f, 0.0f}, {0.06f, 0.6f, 0.4f}};
const VekVector3 EntitySoldierClass::sEyePointRelativeWeaponOffset[kPostures] = {
    {-0.12f, -0.1f, 0.25f}, {-0.12f, -0.05f, 0.25f}, {-0.12f, -0.2f, 0.15f}};
const VekVector3 EntitySoldierClass::sTargetOffset[kPostures] = {
    {0.0f, 1.4f, 0.0f}, {0.0f, 0.6f, 0.0f}, {0.0f, 0.2f, 0.0f}};
// Sizes at collision scale 1. BuildPostureModels uses them unscaled for main_body, and applies the
// scale itself where a body should grow.
const float EntitySoldierClass::sCollisionOffset[kPostures] = {0.9f, 0.65f, 0.25f};
const float EntitySoldierClass::sCollisionRadius[kPostures] = {0.72f, 0.45f, 0.8f};
const float EntitySoldierClass::sCollisionHeight[kPostures] = {1.9f, 1.6f, 0.55f};

// Cursors of the reader, counted from 0 although the data numbers weapon sections from 1. They are
// static, so what one type's data selects stays selected until something resets it.
int EntitySoldierClass::sWeaponSection = 0;
int EntitySoldierClass::sCurDropItem = 0;
int EntitySoldierClass::sCurrentCameraStance = 0;
int EntitySoldierClass::sCurrentCameraZoomed = 0;
int EntitySoldierClass::sCurrentCameraSplit = 0;
// Record 0 gets its name and animation key from the deriving constructor; its collision bodies
// come later, from InitAll.
EntitySoldierClass::PoseCollisionData EntitySoldierClass::sPoseCollisionData[kPoseRecords];

MemoryPool& EntitySoldierClass::GetPool() { return sPool; }

// Builds a type with no base to copy from, so the defaults set here are what derived types inherit
// when no data changes them.
EntitySoldierClass::EntitySoldierClass(uint32_t typeId)
    : EntityGeometryClass(typeId), mLodData(nullptr, nullptr) {
  // Soldiers are lit dynamically unless a type's data says "static".
  SetDynamic(true);
  SetCopiedValue(0);
  // No level may be drawn until a model property fills the record.
  mLodData.mask = 0;
  mLodData.flags = 0;
  mLodData.distance = 1000.0f;
  mOwnAimerClass.offset = VekVector3{0.0f, 2.0f, 0.0f};
  mControllable.pilotType = ControllableClass::kPilotSelf;
  mControllable.reactionFlag = true;
  mControllable.pilotAnimationFlag = true;
  // All bits set: every joint counts as both upper and lower body until SetModel or
  // SetAnimationBank brings the real masks.
  mUpperBodyMask.bits = ~0ull;
  mLowerBodyMask.bits = ~0ull;
  for (int stance = 0; stance < kPostures; ++stance) {
    CameraTrackSetting& normal = mCameraTrackSettings[stance][0];
    normal.eyePointOffset = kCameraDefaults[stance].eye;
    normal.trackCenter = kCameraDefaults[stance].centre;
    normal.trackOffset = kCameraDefaults[stance].offset;
    std::fill(std::begin(normal.tension), std::end(normal.tension), 15.0f);
    // Entry 6 is twice as stiff as the others, 30 against 15.
    normal.tension[6] = 30.0f;
    CameraTrackSetting& zoomed = mCameraTrackSettings[stance][1];
    zoomed.eyePointOffset = kCameraDefaults[stance].eye;
    // Zoomed, the track centre is the eye point itself, at 1.8 instead of 2.3 when standing. The
    // tensions are the largest finite float, where the unzoomed ones are 15 and 30.
    zoomed.trackCenter = kCameraDefaults[stance].eye;
    std::fill(std::begin(zoomed.tension), std::end(zoomed.tension), 3.4028235e38f);
  }
  for (CollisionModel& model : mPoseCollision) model.mOwnerFlag0 = true;
}

// Copies what a derived type inherits; a member neither listed here nor set in the body keeps its
// own default. The noise factor is set to 3 whatever the base has. Pointers such as the skeleton
// and the animated addon are shared, not cloned, so the base has to outlive the types derived from
// it. The posture bodies are not copied, because PostReadSetup builds them for each type.
EntitySoldierClass::EntitySoldierClass(EntitySoldierClass* base, uint32_t typeId)
    : EntityGeometryClass(base, typeId),
      mAcceleration(base->mAcceleration),
      mMaxSpeed(base->mMaxSpeed),
      mMaxStrafe(base->mMaxStrafe),
      mJumpHeight(base->mJumpHeight),
      mMaxTurnSpeed(base->mMaxTurnSpeed),
      mAimTurnSpeed(base->mAimTurnSpeed),
      mJetJumpSpeed(base->mJetJumpSpeed),
      mJetAcceleration(base->mJetAcceleration),
      mJetFuelRechargeRate(base->mJetFuelRechargeRate),
      mJetFuelCost(base->mJetFuelCost),
      mJetFuelInitialCost(base->mJetFuelInitialCost),
      mJetFuelMinimum(base->mJetFuelMinimum),
      mJetHover(base->mJetHover),
      mJetEffectClass(base->mJetEffectClass),
      mJetEngineClass(base->mJetEngineClass),
      mHealthGainEffect(base->mHealthGainEffect),
      mAmmoGainEffect(base->mAmmoGainEffect),
      mWaterSplashEffect(base->mWaterSplashEffect),
      mWaterWadeEffect(base->mWaterWadeEffect),
      mWaterFootstepEffect(base->mWaterFootstepEffect),
      mNoiseFactor(3.0f),
      mAnimBankInfo(base->mAnimBankInfo),
      mSkeleton(base->mSkeleton),
      mUpperBodyMask(base->mUpperBodyMask),
      mLowerBodyMask(base->mLowerBodyMask),
      mLowResSkeleton(base->mLowResSkeleton),
      mAnimatedAddon(base->mAnimatedAddon),
      mAimerClass(base->mAimerClass),
      mRootJointScale(base->mRootJointScale),
      mCollisionScale(base->mCollisionScale),
      mLowResPelvisScale(base->mLowResPelvisScale),
      mFirstPersonModel(base->mFirstPersonModel),
      mStrideLength(base->mStrideLength),
      mStunFadeOutTime(base->mStunFadeOutTime),
      mStunFadeBackTime(base->mStunFadeBackTime),
      mStunFadeLevel(base->mStunFadeLevel),
      mLowHealthThreshold(base->mLowHealthThreshold),
      mBreathTime(base->mBreathTime),
      mBodyBurstChance(base->mBodyBurstChance),
      mIdleSound(base->mIdleSound),
      mLowHealthSound(base->mLowHealthSound),
      mLodData(base->mLodData),
      mControllable(&base->mControllable),
      mPlayableSounds(&base->mPlayableSounds),
      mWeaponCount(base->mWeaponCount),
      mSoldierType(base->mSoldierType),
      mDropItemCount(base->mDropItemCount),
      mPoseCollisionKey(base->mPoseCollisionKey) {
  // Built-in arrays can't be copied from another object in the initializer list, so they are
  // copied element by element here. A new array member needs its own line.
  std::copy(std::begin(base->mPitchLimits), std::end(base->mPitchLimits), mPitchLimits);
  std::copy(std::begin(base->mImpactThreshold), std::end(base->mImpactThreshold),
            mImpactThreshold);
  std::copy(std::begin(base->mImpactDamageScale), std::end(base->mImpactDamageScale),
            mImpactDamageScale);
  std::copy(std::begin(base->mShadingValue), std::end(base->mShadingValue), mShadingValue);
  std::copy(std::begin(base->mWeaponClass), std::end(base->mWeaponClass), mWeaponClass);
  std::copy(std::begin(base->mWeaponAmmo), std::end(base->mWeaponAmmo), mWeaponAmmo);
  std::copy(std::begin(base->mWeaponSlotChannel), std::end(base->mWeaponSlotChannel),
            mWeaponSlotChannel);
  std::copy(std::begin(base->mDropItemClass), std::end(base->mDropItemClass), mDropItemClass);
  std::copy(std::begin(base->mDropItemChance), std::end(base->mDropItemChance),
            mDropItemChance);
  for (int v = 0; v < kVoiceCount; ++v) {
    // The line before an expected hit is the type's own.
    if (v != kPreparingForDamage) mVoices[v] = base->mVoices[v];
  }
  // Both zoom states are taken over whole, so a camera section in the data has to give only the
  // values that differ from the base.
  for (int stance = 0; stance < kPostures; ++stance) {
    mCameraTrackSettings[stance][0] = base->mCameraTrackSettings[stance][0];
    mCameraTrackSettings[stance][1] = base->mCameraTrackSettings[stance][1];
  }
  // The run-footstep speed is the data's own; until it sets one the default stands.
  mRunFootstepSpeed = 5.5f;
  sCurrentCameraStance = 0;
  sCurrentCameraZoomed = 0;
  sWeaponSection = 0;
  sCurDropItem = 0;

  PoseCollisionData& drive = sPoseCollisionData[0];
  // The empty name marks a record that has not been set up, so the first derived type fills it and
  // later ones leave it alone.
  if (drive.modelName[0] == '\0') {
    drive.animKey = VekTEMPHash("human_drive");
    std::snprintf(drive.modelName, sizeof(drive.modelName), "%s", "coll_drive");
  }
  // One animator class serves all soldier types. It is created with the first derived type, so
  // that SetModel and SetAnimationBank find it when the data is read.
  if (!SoldierAnimatorClass::Get()) SoldierAnimatorClass::Create();
  for (CollisionModel& model : mPoseCollision) model.mOwnerFlag0 = true;
}

// An inherited addon belongs to the type that made it, hence the ownership test. The bodies in the
// posture models are members of mPoseBodies, not heap objects, so the models are cleared with
// false; InitAll, whose bodies come from new, passes true.
EntitySoldierClass::~EntitySoldierClass() {
  if (mOwnsAddon) delete mAnimatedAddon;
  for (CollisionModel& model : mPoseCollision) model.ClearAll(false);
}

// Gives null when memory runs out, since the allocation does not throw.
EntityClass* EntitySoldierClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntitySoldierClass(this, typeId);
}

// Makes one soldier of this type, or returns null when the pool is full or yields no block;
// callers have to expect that. A soldier is constructed first, and then joins the collision
// manager, gets its physics and gets its controller.
Entity* EntitySoldierClass::Build(const EntityDesc& desc) {
  MemoryPool& pool = GetPool();
  // The default count applies only if no count was set and the pool is not built yet; a count set
  // earlier is respected.
  if (pool.GetCount() == 0 && !pool.IsBuilt()) pool.SetCount(kDefaultPoolCount);
  if (!pool.IsBuilt()) pool.SetBlockType<EntitySoldier>();
  // The count is a hard limit on living soldiers of all types together, because they share this
  // pool.
  if (pool.GetInUse() >= pool.GetCount()) return nullptr;
  EntitySoldier* soldier = pool.New<EntitySoldier>(this, desc);
  if (!soldier) return nullptr;
  soldier->AddSoftToCollisionManager();
  soldier->ActivatePhysics();
  soldier->SetupController();
  return soldier;
}

// Compares hashes, so the table can hold kinds whose name is given only as a number. The first
// matching row wins.
int EntitySoldierClass::FindSoldierType(const char* name) {
  const uint32_t hash = VekHash(name).Get();
  for (const Kind& k : kKinds) {
    if (k.hash == hash) return k.kind;
  }
  return 6;
}

// Puts every cursor back to its first entry and the camera to standing, unzoomed and not split.
// Without it, a type whose data names no section would write into the entry the previous type had
// selected.
void EntitySoldierClass::ResetReadingState() {
  sWeaponSection = 0;
  sCurDropItem = 0;
  sCurrentCameraStance = 0;
  sCurrentCameraZoomed = 0;
  sCurrentCameraSplit = 0;
}

// Picks the entry a cursor points at, or warns and returns null so the caller drops the key. The
// table size comes from the array itself, so the check follows any change to it. Indexes count
// from 0 but the warning counts from 1: index 4 in a table of four is reported as entry 5 outside
// 1..4.
template <class T, int N>
T* EntitySoldierClass::Slot(T (&table)[N], int index, const char* what) {
  if (index < 0 || index >= N) {
    VEK_WARN("soldier type: %s entry %d is outside 1..%d; key ignored", what, index + 1, N);
    return nullptr;
  }
  return &table[index];
}

// Tries the key tables first, then the switch, then the parts the type is made of, and last the
// base class. The first taker ends the search, so a key added to an early table hides the same key
// from everything after it.
void EntitySoldierClass::SetProperty(uint32_t hash, const char* value) {
  using entity_detail::SetDecimal;
  using entity_detail::SetFloat;
  for (const BoundedFloatKey& k : kBoundedFloatKeys) {
    if (k.key != hash) continue;
    float number = this->*k.field;
    const char* text = value;
    // Text without a readable number leaves the field as it was, with no warning.
    if (!entity_detail::ReadFloat(text, number)) return;
    // Both bounds are themselves allowed. A NaN fails the comparisons and is refused like a number
    // outside them.
    if (number >= k.lowest && number <= k.highest) {
      this->*k.field = number;
    } else {
      VEK_WARN("soldier type: %s %g is not within %g to %g; %g kept", k.name, double(number),
               double(k.lowest), double(k.highest), double(this->*k.field));
    }
    return;
  }
  for (const FloatKey& k : kFloatKeys) {
    if (k.key == hash) {
      SetFloat(value, this->*k.field);
      return;
    }
  }
  for (const NameKey& k : kNameKeys) {
    if (k.key == hash) {
      this->*k.field = VekHash(value).Get();
      return;
    }
  }
  for (int v = 0; v < kVoiceCount; ++v) {
    if (kVoiceKeys[v] == hash) {
      mVoices[v].SetID(value);
      return;
    }
  }
  for (const SoundKey& k : kSoundKeys) {
    if (k.key == hash) {
      (this->*k.field).SetID(value);
      return;
    }
  }
  if (const FixedSlot* s = FindSlot(kFixedWeaponKeys, hash)) {
    mWeaponClass[s->slot] = WeaponClass::Find(VekHash(value).Get());
    // The count is the highest slot named plus one and does not shrink. Naming slot 2 alone makes
    // it at least 3, so lower slots count even if this data did not fill them.
    mWeaponCount = std::max(mWeaponCount, s->slot + 1);
    return;
  }
  if (const FixedSlot* s = FindSlot(kFixedAmmoKeys, hash)) {
    mWeaponAmmo[s->slot] = Ammo(value, mWeaponAmmo[s->slot]);
    return;
  }
  if (const FixedSlot* s = FindSlot(kFixedChannelKeys, hash)) {
    SetDecimal(value, mWeaponSlotChannel[s->slot]);
    return;
  }
  // These keys reach only an addon that already exists, so the kAnimatedAddon key has to come
  // before them, unless the addon is inherited. Without an addon they are dropped here.
  for (uint32_t key : kAddonKeys) {
    if (key == hash) {
      if (mAnimatedAddon) mAnimatedAddon->SetProperty(hash, value);
      return;
    }
  }
  switch (hash) {
    // The data counts sections from 1, so "2" sets the cursor to 1. Text without a number moves on
    // to the next section, since n starts one past the current one. A number out of range still
    // moves the cursor: Slot then rejects the weapon, ammunition and channel keys that follow,
    // instead of letting them overwrite the section before.
    case kWeaponSection: {
      int n = sWeaponSection + 1;
      SetDecimal(value, n);
      sWeaponSection = n - 1;
      if (n < 1 || n > kWeaponSlots) {
        VEK_WARN("soldier type: weapon section %d is outside 1..%d", n, kWeaponSlots);
      }
      return;
    }
    case kWeapon:
    case kWeaponAlt:
      if (WeaponClass** slot = Slot(mWeaponClass, sWeaponSection, "weapon section")) {
        *slot = WeaponClass::Find(VekHash(value).Get());
        mWeaponCount = std::max(mWeaponCount, sWeaponSection + 1);
      }
      return;
    // Ammunition and channel keys do not raise mWeaponCount; a section counts once it names a
    // weapon.
    case kAmmo:
      if (int32_t* slot = Slot(mWeaponAmmo, sWeaponSection, "weapon section")) {
        *slot = Ammo(value, *slot);
      }
      return;
    case kSlotChannel:
      if (int32_t* slot = Slot(mWeaponSlotChannel, sWeaponSection, "weapon section")) {
        SetDecimal(value, *slot);
      }
      return;
    // The data gives degrees and the fields hold radians, so the current limits are converted back
    // first to stand in for a missing number. "-60 70" is stored as about -1.047 and 1.222, while
    // "-60" alone changes just the lowest limit.
    case kPitchLimits: {
      float degrees[2] = {mPitchLimits[0] / 0.017453292f, mPitchLimits[1] / 0.017453292f};
      const char* text = value;
      for (float& d : degrees) {
        if (!entity_detail::ReadFloat(text, d)) break;
      }
      // The aim is held between the two: a lowest limit above the highest holds nothing.
      if (degrees[0] > degrees[1]) {
        VEK_WARN("soldier type: pitch limits %g to %g run backwards; kept %g to %g",
                 double(degrees[0]), double(degrees[1]), double(mPitchLimits[0] / 0.017453292f),
                 double(mPitchLimits[1] / 0.017453292f));
        return;
      }
      mPitchLimits[0] = degrees[0] * 0.017453292f;
      mPitchLimits[1] = degrees[1] * 0.017453292f;
      return;
    }
    // Takes up to three numbers in order. A shorter list leaves the remaining entries at their
    // inherited values.
    case kImpactThreshold:
    case kImpactDamageScale: {
      float* values = hash == kImpactThreshold ? mImpactThreshold : mImpactDamageScale;
      const char* text = value;
      for (int i = 0; i < 3 && entity_detail::ReadFloat(text, values[i]); ++i) {
      }
      return;
    }
    // Accepted and ignored; returning here keeps the key from reaching the parts and the base
    // class below.
    case kUnusedFloat: return;
    // Can only switch hovering on. Any other value leaves the setting inherited from the base
    // type.
    case kJetType:
      if (VekHash(value).Get() == VekHash("hover").Get()) mJetHover = true;
      return;
    case kJetEffect: mJetEffectClass = SKEffectClass::Find(VekHash(value).Get()); return;
    case 0x09DB74AC: mShadingValue[0] = VekHash(value).Get(); return;
    case 0x227894BA: mShadingValue[1] = VekHash(value).Get(); return;
    case kSoldierKind: mSoldierType = FindSoldierType(value); return;
    case kGeometryName: SetModel(value); return;
    // Has to follow the geometry name, because SetModel rebuilds the level-of-detail record
    // without a low-resolution model.
    case kLowResModel: {
      mLowResModel = GameModel::Find(VekHash(value).Get());
      const VuvModel* high = GetModel() ? GetModel()->GetVuvModel() : nullptr;
      mLodData = SoldierLodData(high, mLowResModel ? mLowResModel->GetVuvModel() : nullptr);
      return;
    }
    case kAnimationBank: SetAnimationBank(value); return;
    case kLowResAnimationBank:
      if (!GameHooks::SmallSoldierMode()) SetLowResAnimationBank(value);
      return;
    case kRootJointScale:
      SetFloat(value, mRootJointScale);
      ApplyRootJointScale();
      return;
    case kLowResPelvisScale:
      SetFloat(value, mLowResPelvisScale);
      ApplyLowResPelvisScale();
      return;
    // Needs a skeleton, so it has no effect until a geometry name or animation bank has supplied
    // one. An addon made earlier by this type is deleted, while an inherited one is just replaced.
    // If memory runs out, the type has no addon and owns none.
    case kAnimatedAddon:
      if (mSkeleton) {
        if (mOwnsAddon) delete mAnimatedAddon;
        mAnimatedAddon = new (std::nothrow) AnimatedAddon(*mSkeleton);
        mOwnsAddon = mAnimatedAddon != nullptr;
      }
      return;
    case kFirstPersonModel: mFirstPersonModel = FirstPerson::AddGeometry(value); return;
    case kExplosion:
    case kExplosionAlt: mDeathExplosion = ExplosionClass::Find(VekHash(value).Get()); return;
    // The first drop entry needs no such key, since the cursor starts at 0. Past the last entry
    // the cursor keeps going, and Slot ignores the class and chance keys that follow.
    case kNextDropItem:
      ++sCurDropItem;
      if (sCurDropItem >= kDropSlots) {
        VEK_WARN("soldier type: drop entry %d is past the %d entries", sCurDropItem + 1,
                 kDropSlots);
      }
      return;
    case kDropItemClass:
      if (EntityClass** slot = Slot(mDropItemClass, sCurDropItem, "drop entry")) {
        *slot = EntityClass::Find(VekHash(value).Get());
        mDropItemCount = std::max(mDropItemCount, sCurDropItem + 1);
      }
      return;
    case kDropItemChance:
      if (float* slot = Slot(mDropItemChance, sCurDropItem, "drop entry")) {
        SetFloat(value, *slot);
        mDropItemCount = std::max(mDropItemCount, sCurDropItem + 1);
      }
      return;
    // The sense is inverted: 0 turns the reaction flag on and any other number turns it off. Text
    // without a number counts as 0.
    case kControllableFlag: {
      int n = 0;
      SetDecimal(value, n);
      mControllable.reactionFlag = n == 0;
      return;
    }
    case kCameraSection: SetCameraSection(value); return;
    default: break;
  }
  // From here each part reports whether it knew the key. One known to two parts goes to the
  // earlier, so changing this order can change which part receives it.
  if (mJetEngineClass.SetProperty(hash, value)) return;
  if (mPlayableSounds.SetProperty(hash, value)) return;
  const VuvModel* model = GetModel() ? GetModel()->GetVuvModel() : nullptr;
  if (mAimerClass->SetProperty(hash, value, model)) return;
  // The selected camera setting; a split-screen section counts only while several views show.
  const bool splitSkipped = sCurrentCameraSplit != 0 && CameraManager::Instance().GetNumCameras() <= 1;
  // A split section writes to the same stance and zoom entry as the plain one, so with several
  // views the section read later wins. With a single view its keys skip the camera and are offered
  // to the controllable part and the base class.
  if (!splitSkipped &&
      mCameraTrackSettings[sCurrentCameraStance][sCurrentCameraZoomed].SetProperty(hash, value)) {
    return;
  }
  if (mControllable.SetProperty(hash, value, model)) return;
  EntityGeometryClass::SetProperty(hash, value);
}

// Sets the model and drops whatever level-of-detail record and skeletons were there before. The
// skeleton comes from the shared animator, not from the model, so an animation bank named earlier
// in the data loses its skeleton here.
void EntitySoldierClass::SetModel(const char* value) {
  EntityGeometryClass::SetProperty(kGeometryName, value);
  mLodData = SoldierLodData(GetModel() ? GetModel()->GetVuvModel() : nullptr, nullptr);
  if (const SoldierAnimatorClass* anim = SoldierAnimatorClass::Get()) {
    mSkeleton = anim->GetSkeleton();
    mUpperBodyMask = anim->GetUpperBodyMask();
    mLowerBodyMask = anim->GetLowerBodyMask();
  } else {
    // The body masks keep their previous values in this case, and the missing skeleton makes the
    // animated addon key do nothing.
    mSkeleton = nullptr;
  }
  const SoldierAnimatorLowResClass* low = SoldierAnimatorLowResClass::GetHead();
  mLowResSkeleton = low ? low->GetSkeleton() : nullptr;
}

// Nothing changes unless the bank is found and its skeleton fits the soldier pose, so a bad name
// leaves the earlier skeleton and masks in use.
void EntitySoldierClass::SetAnimationBank(const char* value) {
  VuvAnimation* bank = VuvAnimation::Find(VekHash(value).Get());
  if (!bank || !SoldierAnimatorClass::FitsSoldierPose(bank->GetSkeleton(), value)) return;
  mSkeleton = bank->GetSkeleton();
  mAnimBankInfo = bank->GetBank();
  // The bank goes to the one animator class that all soldier types use, not to this type alone.
  if (SoldierAnimatorClass* anim = SoldierAnimatorClass::Get()) anim->_AddBank(*bank);
  SoldierAnimatorClass::SetupJointTransformAnimationFlag(mSkeleton);
  SoldierAnimatorClass::SetupBodyMasks(mSkeleton, mUpperBodyMask, mLowerBodyMask);
}

void EntitySoldierClass::SetCameraSection(const char* value) {
  const uint32_t hash = VekHash(value).Get();
  // Cleared before the search, so a name without a row does not keep the section selected before
  // it.
  sCurrentCameraStance = 0;
  sCurrentCameraZoomed = 0;
  sCurrentCameraSplit = 0;
  for (const CameraSection& c : kCameraSections) {
    if (c.hash == hash) {
      sCurrentCameraStance = c.stance;
      sCurrentCameraZoomed = c.zoomed;
      sCurrentCameraSplit = c.split;
      return;
    }
  }
}

// Finishes a type once its data is read. The bodies must be built before the loop below, because
// mask ids are looked up by body name in the finished models.
void EntitySoldierClass::PostReadSetup() {
  if (GameHooks::SmallSoldierMode() && !GameHooks::NetworkPlay()) SetupSmallSoldier();
  BuildPostureModels();
  // Applies only when neither the data nor the base supplied a multiplier: index 2 then gets 3.0.
  if (GetDamageMultiplierCount() == 0) AddDamageMultiplier(2, 3.0f);
  // An inherited addon is left to the type that owns it.
  if (mOwnsAddon && mAnimatedAddon) mAnimatedAddon->PostReadSetup();

  // Bodies against terrain, buildings and props, vehicles; against each other; as targets.
  static const char* const kWorldBodies[] = {"coll_body_lower", "coll_body_upper",
                                             "coll_body_medium", "coll_body_medium2"};
  for (int p = 0; p < kPostures; ++p) {
    // The names are those given in BuildPostureModels, so a body renamed there has to be renamed
    // here too. The two medium bodies exist only in posture 2.
    CollisionModel& model = mPoseCollision[p];
    mLowerBodyId[p] = model.GetMaskId(VekHash("coll_body_lower").Get());
    mUpperBodyId[p] = model.GetMaskId(VekHash("coll_body_upper").Get());
    CollisionMask world(0);
    for (const char* name : kWorldBodies) world.SetBit(model.GetMaskId(VekHash(name).Get()));
    model.SetCollisionMask(kCollisionTerrain, world);
    model.SetCollisionMask(kCollisionStatic, world);
    model.SetCollisionMask(kCollisionRigid, world);
    CollisionMask soft(0);
    soft.SetBit(model.GetMaskId(VekHash("main_body").Get()));
    model.SetCollisionMask(kCollisionSoft, soft);
    CollisionMask ordnance(0);
    ordnance.SetBit(model.GetMaskId(VekHash("coll_body").Get()));
    ordnance.SetBit(model.GetMaskId(VekHash("coll_head").Get()));
    model.SetCollisionMask(kCollisionOrdnance, ordnance);
  }
}

// Builds the bodies of all three postures from the collision scale. main_body, the one used
// between soldiers, ignores the scale, while coll_body and coll_head follow it.
void EntitySoldierClass::BuildPostureModels() {
  const float s = mCollisionScale;
  // Keeps the head from shrinking: at scale 0.5 its radius stays 0.17, at 1.5 it grows to 0.255.
  // The term g then lifts the upright coll_body a little, by 0.085 at scale 1.5 and not at all up
  // to 1.
  const float S = std::max(s, 1.0f);
  const float g = 0.17f * (S - 1.0f);
  // Radius of the standing and crouching world spheres: 0.72 - 0.15 = 0.57. The lower sphere is
  // centred at that same height, so it just touches the ground.
  const float r = sCollisionRadius[0] - 0.15f;
  const float q = 0.7f * sCollisionHeight[2];
  // Distance of the prone end spheres from the middle. At scale 1, q is 0.7 * 0.55 = 0.385 and L
  // is 0.8 - 0.1925 = 0.6075, which puts the spheres at z 0.6075 and -0.6075.
  const float L = s * sCollisionRadius[2] - 0.5f * q;
  enum Shape { kUpright, kSphere, kBox };
  struct Body {
    int posture;
    const char* name;
    Shape shape;
    float a, b, c;  // upright cylinder radius and height; sphere radius; box half extents
    VekVector3 centre;
  };
  const Body bodies[] = {
      {0, "main_body", kUpright, r, sCollisionHeight[0] - 0.25f, 0, {0, sCollisionOffset[0], 0}},
      {0, "coll_body", kUpright, 0.35f, 1.55f * s, 0, {0, 0.8f * s + g, 0}},
      {0, "coll_head", kSphere, 0.17f * S, 0, 0, {-0.09f, 1.65f * s, 0.16f}},
      {0, "coll_body_lower", kSphere, r, 0, 0, {0, r, 0.15f}},
      {0, "coll_body_upper", kSphere, r, 0, 0, {0, 1.9f * s - r + 0.15f, 0.15f}},
      {1, "main_body", kUpright, sCollisionRadius[1], sCollisionHeight[1] - 0.15f, 0,
       {0, sCollisionOffset[1], 0}},
      {1, "coll_body", kUpright, 0.35f, 0.9f * s, 0, {0, 0.6f * s + g, 0}},
      {1, "coll_head", kSphere, 0.17f * S, 0, 0, {-0.12f, 1.2f * s, 0.25f}},
      {1, "coll_body_lower", kSphere, r, 0, 0, {0, r, 0.15f}},
      {1, "coll_body_upper", kSphere, r, 0, 0, {0, 1.6f * s - r + 0.15f, 0.15f}},
      {2, "main_body", kUpright, sCollisionRadius[2], sCollisionHeight[2] - 0.1f, 0,
       {0, sCollisionOffset[2], 0}},
      {2, "coll_body", kBox, 0.25f, 0.2f, 0.87f * s, {0, 0.2f, -0.25f * s}},
      {2, "coll_head", kSphere, 0.17f * S, 0, 0, {-0.07f, 0.28f * s, 0.75f * s}},
      {2, "coll_body_medium", kSphere, 0.8f, 0, 0, {0, 0.72f, 0.333f * L}},
      {2, "coll_body_upper", kSphere, q, 0, 0, {0, 0.9f * q, L}},
      {2, "coll_body_lower", kSphere, q, 0, 0, {0, 0.9f * q, -L}},
      {2, "coll_body_medium2", kSphere, q, 0, 0, {0, 0.9f * q, -0.333f * L}},
  };
  // Each row uses up one entry of mPoseBodies, so a row added or removed needs kPoseBodies changed
  // with it.
  static_assert(sizeof(bodies) / sizeof(bodies[0]) == kPoseBodies);
  // The models hold the addresses of the bodies, so they are emptied before those bodies are
  // initialised again. This also lets the function run more than once.
  for (CollisionModel& model : mPoseCollision) model.ClearAll(false);
  int next = 0;
  for (const Body& b : bodies) {
    CollisionPrimitive primitive;
    switch (b.shape) {
      case kUpright: primitive.SetAACylinder(b.a, b.b); break;
      case kSphere: primitive.SetSphere(b.a); break;
      case kBox: primitive.SetBox(b.a, b.b, b.c, -1.0f); break;
    }
    VekMatrix placement;
    placement.Reset();
    placement.SetTranslation(b.centre);
    CollisionBodyPrimitive& body = mPoseBodies[next++];
    body.Init(primitive, b.name, placement, 0);
    // The model keeps a pointer into this type's own array, so the type must stay where it is in
    // memory while the model is in use.
    mPoseCollision[b.posture].AddBody(&body);
    if (std::strcmp(b.name, "coll_body_upper") == 0) {
      // The camera's collision pivot is the upper body.
      mCameraTrackSettings[b.posture][0].extra = b.centre;
      mCameraTrackSettings[b.posture][1].extra = b.centre;
    }
  }
}

// Fills each named record with copies of the bodies loaded for its model. It must run after a type
// has been derived, which names the record, and after the model is loaded; a record whose model is
// not found is skipped.
void EntitySoldierClass::InitAll() {
  for (PoseCollisionData& record : sPoseCollisionData) {
    if (record.modelName[0] == '\0') continue;
    if (!GameModel::Find(VekHash(record.modelName).Get())) continue;
    // Empties the model first, so a second call does not add the same bodies twice.
    record.model.ClearAll(true);
    // Bodies are numbered from 0 without gaps: coll_drive0, coll_drive1 and so on. The first
    // number not found ends the list, so a body after a gap is not picked up.
    for (int i = 0;; ++i) {
      char name[48];
      std::snprintf(name, sizeof(name), "%s%d", record.modelName, i);
      const CollisionBodyPrimitive* found = CollisionBodyPrimitive::Find(VekHash(name).Get());
      if (!found) {
        // Not one body was found, so the record gives up its animation key.
        if (i == 0) record.animKey = 0;
        break;
      }
      // The record gets its own copy and leaves the registered body untouched. A copy the model
      // refuses has no owner and is deleted here, which also ends the loop.
      auto* body = new CollisionBodyPrimitive(*found);
      if (!record.model.AddBody(body)) {
        delete body;
        break;
      }
    }
  }
}
