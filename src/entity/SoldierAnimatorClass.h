#pragma once
// SoldierAnimatorClass: the per-mission soldier animation tables and the pool of 10
// high-detail animators. The first soldier definition creates the singleton (taking the
// skeleton of the first standard bank "human_animation_0" .. "_alert" in the animation
// table); _PostLoad, after all level data, resolves the clip vocabulary into tables by
// posture, movement or action and weapon bank, fills their holes by fixed fallbacks,
// measures the root-motion speed of walk, run and death clips and makes the pool. Destroy at
// the state's clean-up frees everything. Main thread only.
//
// Without the standard banks there is no skeleton: _PostLoad warns once, makes no tables or
// pool, and GetAnimator returns null.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>

#include "core/VekMatrix.h"
#include "entity/SoldierStates.h"
#include "anim/ZephyrPoseDyn.h"
#include "anim/ZephyrTransform.h"

class SoldierAnimator;
class VuvAnimation;
class ZephyrAnim;
class ZephyrAnimBank;
class ZephyrSkeletonShared;

// One clip as the tables know it.
struct SoldierAnimation {
  ZephyrAnim* mAnim = nullptr;  // never null in a record
  float mVelocityX = 0.0f;      // root motion, units per second, left positive
  float mVelocityZ = 0.0f;      // forward positive
  bool mLoop = false;
  uint8_t mBlendTime = 0;       // hundredths of a second

  float GetDuration() const;    // seconds at 30 frames per second
  float GetBlendTime() const { return float(mBlendTime) / 100.0f; }
  // Starts this clip on the pose unless it already plays there, then advances by dt > 0.
  void SetupDynamicPose(ZephyrPoseDyn<32>& pose, float dt) const;
  // Starts this clip on dest at the source's normalised position.
  void SyncAnimations(ZephyrPoseDyn<32>& dest, ZephyrPoseDyn<32>& source) const;
};

class SoldierAnimatorClass {
 public:
  using Posture = SoldierPosture;
  static constexpr Posture kStand = kPostureStand;
  static constexpr Posture kCrouch = kPostureCrouch;
  static constexpr Posture kProne = kPostureProne;
  static constexpr int kPostures = kPostureCount;
  static constexpr int kMovements = 13;
  static constexpr int kActions = 31;
  static constexpr int kNoAction = 32;
  static constexpr int kBanks = 10;
  static constexpr int kWeaponStates = 6;
  static constexpr int kMaxBanks = 16;
  static constexpr int kPoolSize = 10;

  static void Create();
  static void Destroy();
  static SoldierAnimatorClass* Get() { return sInstance; }

  // Adds a soldier type's own bank (ignored when already listed; refused beyond 16).
  void _AddBank(VuvAnimation& animation);
  // Builds the tables, the pool and the jet-pack ribcage matrix. Without the singleton:
  // nothing.
  static void _PostLoad();

  // The least recently drawn animator, or null when there is no pool.
  SoldierAnimator* GetAnimator();
  void UpdateLRU(SoldierAnimator* animator);

  // The clip of a name hash from the preferred bank (may be null), else from the first bank
  // that has it; null when none has.
  ZephyrAnim* GetAnimation(uint32_t nameHash, const ZephyrAnimBank* preferred) const;
  float GetAnimationTime(int action) const;
  static bool IsVelocityAnimChange(int movement, int previous);
  // The movement for a velocity along the soldier's X (left) and Z (forward) axes; dt and
  // heading come back scaled and turned (see the .cpp).
  int GetMovementAnimation(float vx, float vz, float& dt, float& heading, int posture,
                           int previous, float scale, bool alert) const;

  const SoldierAnimation* GetLowerBodyMovementAnimation(int m, int p, int bank, bool alert) const;
  const SoldierAnimation* GetUpperBodyMovementAnimation(int m, int p, int bank, bool alert) const;
  const SoldierAnimation* GetLowerBodyActionAnimation(int action, int bank) const;
  const SoldierAnimation* GetUpperBodyActionAnimation(int action, int bank) const;
  const SoldierAnimation* GetWeaponAnimation(int p, int bank, int state) const;

  static void SetupBodyMasks(ZephyrSkeletonShared* skeleton, ZephyrJointMask& upper,
                             ZephyrJointMask& lower);
  static void SetupJointTransformAnimationFlag(ZephyrSkeletonShared* skeleton);
  // The skeleton when a soldier's pose holds its joints (at most kPoseJoints), else null with
  // a warning naming the animation resource.
  static ZephyrSkeletonShared* FitsSoldierPose(ZephyrSkeletonShared* skeleton, const char* name);
  static constexpr int kPoseJoints = 32;

  ZephyrSkeletonShared* GetSkeleton() const { return mSkeleton; }
  const ZephyrJointMask& GetUpperBodyMask() const { return mUpperBodyMask; }
  const ZephyrJointMask& GetLowerBodyMask() const { return mLowerBodyMask; }
  const VekMatrix& GetJetpackRibcageMatrix() const { return mJetpackRibcageMatrix; }
  int GetNumBanks() const { return mNumBanks; }

  // The tables, for inspection.
  const SoldierAnimation* Movement(int p, int m) const { return mMovementAnimation[p][m]; }
  const SoldierAnimation* Action(int a) const { return mActionAnimation[a]; }
  const SoldierAnimation* UpperMovement(int p, int b, int m) const {
    return mUpperBodyMovementAnimation[p][b][m];
  }
  const SoldierAnimation* UpperAction(int b, int a) const { return mUpperBodyActionAnimation[b][a]; }
  const SoldierAnimation* AlertMovement(int b, int m) const { return mAlertMovementAnimation[b][m]; }
  const SoldierAnimation* Weapon(int p, int b, int s) const { return mWeaponAnimation[p][b][s]; }

  ~SoldierAnimatorClass();

 private:
  SoldierAnimatorClass();
  void PostLoad();
  void AppendBank(ZephyrAnimBank* bank);
  ZephyrAnim* FindClip(uint32_t nameHash) const;
  // A new record for the clip of a formatted name, or null when no bank has it.
  SoldierAnimation* Lookup(const char* name, bool loop, float blendTime);
  void SetupVelocity(SoldierAnimation* record, int movement, ZephyrPoseDyn<32>* pose);
  void MeasureRootMotion(SoldierAnimation* record, ZephyrPoseDyn<32>* pose);
  void FillFallbacks();

  static SoldierAnimatorClass* sInstance;

  std::unique_ptr<std::array<SoldierAnimator, kPoolSize>> mAnimators;
  std::array<SoldierAnimator*, kPoolSize> mLRU{};  // head (most recent) first
  int mLRUCount = 0;
  ZephyrSkeletonShared* mSkeleton = nullptr;
  ZephyrJointMask mUpperBodyMask;
  ZephyrJointMask mLowerBodyMask;
  SoldierAnimation* mMovementAnimation[kPostures][kMovements] = {};
  SoldierAnimation* mActionAnimation[kActions] = {};
  SoldierAnimation* mUpperBodyMovementAnimation[kPostures][kBanks][kMovements] = {};
  SoldierAnimation* mUpperBodyActionAnimation[kBanks][kActions] = {};
  SoldierAnimation* mAlertMovementAnimation[kBanks][kMovements] = {};
  SoldierAnimation* mWeaponAnimation[kPostures][kBanks][kWeaponStates] = {};
  ZephyrAnimBank* mBanks[kMaxBanks] = {};
  int mNumBanks = 0;
  VekMatrix mJetpackRibcageMatrix;
  std::deque<SoldierAnimation> mRecords;  // every record the tables point at
};
