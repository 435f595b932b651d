#pragma once
// SoldierAnimator: animates one soldier (or one interface preview) at high detail. The 10
// animators live in SoldierAnimatorClass's pool; an owner claims the least recently drawn one
// (SetNewOwner) and, once per drawn frame, hands it its state (SetAction), weapon bank and
// state, alert situation and aim direction, then asks for the pose (SetupPose). State changes
// become action clips (jumps, landings, throws, rolls, posture changes, deaths); the pose
// mixes a lower-body and an upper-body clip into a persistent static pose, turns the legs
// against the body and the spine or head toward the aim. Main thread only.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "entity/SoldierStates.h"
#include "anim/ZephyrPoseDyn.h"
#include "anim/ZephyrPoseStatic.h"
#include "anim/ZephyrSkeleton.h"
#include "anim/ZephyrTransform.h"

class SoldierAnimView;
struct SoldierAnimation;
class VuvPose;
class ZephyrAnimBank;
class ZephyrSkeletonShared;

class SoldierAnimator {
 public:
  SoldierAnimator();
  ~SoldierAnimator();
  SoldierAnimator(const SoldierAnimator&) = delete;
  SoldierAnimator& operator=(const SoldierAnimator&) = delete;

  void Initialize(ZephyrSkeletonShared* skeleton);
  // Hands the animator to a new owner: a soldier (id 0) or a preview (its id, no soldier).
  void SetNewOwner(uint32_t ownerId, const SoldierAnimView* owner, ZephyrSkeletonShared* skeleton,
                   const ZephyrJointMask& upper, const ZephyrJointMask& lower, float scale,
                   const ZephyrAnimBank* classBank);
  // The owner's state, render matrix and pilot pose hash; the last argument is not read.
  void SetAction(int state, const VekMatrix& matrix, uint32_t pilotPose, float stateTime);
  void SetWeaponAnimationBank(int bank);
  void SetWeaponState(int state);
  void SetAlert();
  void SetAimDirection(const VekVector3& direction);
  void SetDamageDir(const VekVector3& direction);
  void SetDeflectDir(const VekVector3& direction);
  // A pilot pose given as two fractional frames and a weight (-1: none), set just before
  // SetupPose and reset just after.
  void SetPilotFrames(float frame0, float frame1, float blend) {
    mPilotFrame0 = frame0;
    mPilotFrame1 = frame1;
    mPilotBlend = blend;
  }
  // Fills the pose with the soldier's joint matrices in model space, built at most once per
  // renderer frame.
  void SetupPose(VuvPose& pose);

  const SoldierAnimView* GetOwner() const { return mOwner; }
  uint32_t GetOwnerId() const { return mOwnerId; }
  // True when the animator still belongs to this owner (a soldier, or a preview's id).
  bool IsOwnedBy(const SoldierAnimView* owner, uint32_t ownerId) const {
    return owner ? mOwner == owner : (!mOwner && mOwnerId == ownerId);
  }

  int GetAction() const { return mAction; }
  int GetPosture() const { return mPosture; }
  int GetMovement() const { return mMovement; }
  int GetWeaponBank() const { return mWeaponBank; }
  int GetWeaponState() const { return mWeaponState; }
  float GetAlertTime() const { return mAlertTime; }
  float GetStateBlendTime() const { return mStateBlendTime; }
  float GetActionTime() const { return mActionTime; }
  float GetTwist() const { return mTwist; }
  float GetAimYaw() const { return mAimYaw; }
  float GetAimPitch() const { return mAimPitch; }
  uint32_t GetOverlayAnim() const { return mOverlayAnim; }
  float GetOverlayWeight() const { return mOverlayWeight; }
  float GetSpinRate() const { return mSpinRate; }
  const ZephyrSkeleton<32>& GetSkeleton() const { return mSkeleton; }
  const ZephyrPoseStatic<32>& GetStaticPose() const { return mPose; }
  const ZephyrPoseDyn<32>& GetLowerPose() const { return mLowerPose; }
  ZephyrPoseDyn<32>& GetLowerPose() { return mLowerPose; }
  const ZephyrPoseDyn<32>& GetUpperPose() const { return mUpperPose; }

 private:
  // Joint indices of the names the pose turns, for the shared skeleton they were found in.
  struct Joints {
    const ZephyrSkeletonShared* shared = nullptr;
    int dummyRoot = -1, boneRoot = -1, neck = -1, head = -1, aSpine = -1, bSpine = -1,
        ribcage = -1;
  };

  void PostureChange(int state);
  void LandAfterTumble();
  const Joints& GetJoints();
  float Fade(float t, float blend, float alertFactor) const;
  void Mix(ZephyrPoseDyn<32>& pose, const ZephyrJointMask& mask, float weight);
  void TwistLegs(float weight);
  void UpdateWeaponClip(const SoldierAnimation* weapon, float dt);
  bool UpdateActionAnimation(int action, float dt, float twistTarget, float extraBlend,
                             bool useWeapon);
  void UpdateMovement(float dt);
  void RotateUpperBody(float weight);
  void TurnJoint(int joint, float yaw, float pitch, const VekVector3* translation);

  VekMatrix mMatrix;
  VekVector3 mAimDirection{0, 0, 1};
  VekVector3 mMoveDelta{0, 0, 0};
  int mSoldierState = 0;
  float mOverlayWeight = -1.0f;
  uint32_t mOverlayAnim = 0;
  float mOverlayStrength = 0.0f;
  float mAlertTime = -1.0f;
  float mStateTime = 0.0f;
  int mAction = 32;
  int mPosture = kPostureStand;  // a SoldierPosture
  float mActionTime = 0.0f;
  int mWeaponBank = 0;
  int mWeaponState = 0;
  float mTwist = 0.0f;
  VekVector3 mFacing{0, 0, 1};
  int mMovement = 0;
  const SoldierAnimView* mOwner = nullptr;
  uint32_t mOwnerId = 0;
  ZephyrSkeleton<32> mSkeleton;
  ZephyrPoseDyn<32> mUpperPose;
  ZephyrPoseDyn<32> mLowerPose;
  ZephyrPoseStatic<32> mPose;
  float mLowerTime = 0.0f;
  float mUpperTime = 0.0f;
  ZephyrJointMask mUpperBodyMask{~uint64_t(0)};
  ZephyrJointMask mLowerBodyMask{~uint64_t(0)};
  uint32_t mTurn = 0;
  float mPendingTime = 0.0f;
  bool mFirstFrame = true;
  const ZephyrAnimBank* mClassBank = nullptr;
  uint32_t mPilotPose = 0;
  float mAimPitch = 0.0f;
  float mAimYaw = 0.0f;
  float mSpinAngle = 0.0f;
  float mSpinRate = 0.0f;
  float mStateBlendTime = 0.0f;
  float mNextStateBlendTime = 0.0f;
  float mScale = 1.0f;
  VekVector3 mDamageDirection{0, 0, 0};
  int32_t mFrame = 0;
  float mPilotFrame0 = -1.0f;
  float mPilotFrame1 = -1.0f;
  float mPilotBlend = -1.0f;
  float mTurnAmount = 0.0f;
  Joints mJoints;
};
