#pragma once
// SoldierAnimatorLowResClass: the low-detail soldier animators, one set per low-detail
// skeleton. A set holds 20 animators over the 11 clips of "human_animation_lowrez": idle
// soldiers of a skeleton share one frozen pose, runners share three running animators in
// turn, and each dying soldier gets a death animator of its own. The mission start-up
// creates the first set (Create) and finishes every set after the level data (PostLoad);
// the state's clean-up destroys them. Without "human_animation_lowrez", or when its skeleton
// has more joints than a soldier's pose holds, no set is made and GetAnimator returns null.
// Main thread only.

#include <cstdint>
#include <memory>

#include "entity/SoldierAnimatorLowRes.h"

class SoldierAnimView;
class VuvAnimation;
class ZephyrSkeletonShared;

class SoldierAnimatorLowResClass {
 public:
  using AnimationClass = SoldierAnimatorLowRes::AnimationClass;
  static constexpr int kClips = 11;
  static constexpr int kDeathClip = 2;

  // One clip of a set: its round-robin counter and its animators.
  struct Animation {
    int32_t counter = 0;
    const ZephyrAnim* ownClip = nullptr;  // the set's own bank's clip of that name
    std::unique_ptr<SoldierAnimatorLowRes[]> animators;
  };

  static void Create();
  // A set for a soldier type's low-detail resource, unless its skeleton has one or has more
  // joints than a soldier's pose holds (the type refuses such a bank, FitsSoldierPose).
  static void AddBank(VuvAnimation& animation);
  static void PostLoad();
  static void Destroy();
  // The animator to draw the soldier with at low detail, or null.
  static SoldierAnimatorLowRes* GetAnimator(const SoldierAnimView& soldier);

  static SoldierAnimatorLowResClass* GetHead() { return sHead; }
  SoldierAnimatorLowResClass* GetNext() const { return mNext; }
  const ZephyrSkeletonShared* GetSkeleton() const { return mSkeleton; }
  // The clip table (shared by every set).
  static const AnimationClass& GetAnimationClass(int index);
  SoldierAnimatorLowRes& GetLocalAnimator(int clip, int k) { return mAnimations[clip].animators[k]; }
  // The clip index for a soldier's state.
  static int ClipIndexOf(const SoldierAnimView& soldier);

 private:
  explicit SoldierAnimatorLowResClass(VuvAnimation& animation);
  SoldierAnimatorLowRes* GetAnimatorLocal(const SoldierAnimView& soldier);

  static SoldierAnimatorLowResClass* sHead;
  static SoldierAnimatorLowResClass* sTail;

  SoldierAnimatorLowResClass* mNext = nullptr;
  Animation mAnimations[kClips];
  ZephyrSkeletonShared* mSkeleton = nullptr;
};
