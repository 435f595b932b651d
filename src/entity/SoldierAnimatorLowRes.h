#pragma once
// SoldierAnimatorLowRes: one low-detail soldier animator: one clip of the low-detail set on
// its own skeleton instance, advanced at most once per renderer frame however many soldiers
// share it. A frozen clip shows one fixed frame; a missing clip leaves the base pose.

#include <cstdint>

#include "anim/ZephyrPoseDyn.h"
#include "anim/ZephyrPoseStatic.h"
#include "anim/ZephyrSkeleton.h"
#include "render/VuvPose.h"

class SoldierAnimView;
class ZephyrAnim;
class ZephyrSkeletonShared;

class SoldierAnimatorLowRes {
 public:
  // One row of the low-detail clip table.
  struct AnimationClass {
    const char* name;
    int32_t count;    // animators per set
    bool frozen;
    bool shared;
    ZephyrAnim* anim; // filled by SoldierAnimatorLowResClass::Create
  };

  SoldierAnimatorLowRes() = default;
  ~SoldierAnimatorLowRes();
  SoldierAnimatorLowRes(const SoldierAnimatorLowRes&) = delete;
  SoldierAnimatorLowRes& operator=(const SoldierAnimatorLowRes&) = delete;

  // Starts animator k of a clip: at position 0, advanced by k seconds.
  void Initialize(ZephyrSkeletonShared* skeleton, const AnimationClass* clip, int k);
  // Restarts the clip, advanced by seconds, for a new owner.
  void Restart(float seconds, const SoldierAnimView* owner);
  // Advances by 0 and rebuilds the pose.
  void Rebuild();
  // The pose to draw with, advanced at most once per renderer frame.
  const VuvPose& GetPose();

  const AnimationClass* GetClass() const { return mClass; }
  int GetClipIndex() const { return mClipIndex; }
  void SetClipIndex(int index) { mClipIndex = index; }
  const SoldierAnimView* GetOwner() const { return mOwner; }
  float GetPosition() const { return mDynPose.mPosition; }
  const ZephyrSkeleton<32>& GetSkeleton() const { return mSkeleton; }

 private:
  void Build();

  const AnimationClass* mClass = nullptr;
  int32_t mFrame = -1;
  int mClipIndex = 0;
  const SoldierAnimView* mOwner = nullptr;
  ZephyrSkeleton<32> mSkeleton;
  ZephyrPoseDyn<32> mDynPose;
  ZephyrPoseStatic<32> mStaticPose;
  VuvPose mPose;
};
