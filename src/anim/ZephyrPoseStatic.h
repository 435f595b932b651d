#pragma once
// ZephyrPoseStatic<N>: the pose a skeleton instance is built from: one transform per
// skeleton joint. Dynamic poses are copied in (Set) or blended in (Blend), on all joints
// or on those of a mask. A translation whose y is exactly kUnsetY counts as unset: Blend
// then takes the clip's sample whole. A new pose has identity rotations and unset
// translations.

#include "anim/ZephyrTransform.h"

template <int N>
class ZephyrSkeleton;
template <int N>
class ZephyrPoseDyn;

template <int N>
class ZephyrPoseStatic {
  static_assert(N == 32 || N == 64);

 public:
  static constexpr float kUnsetY = 1000000.0f;

  ZephyrPoseStatic();

  void Open(ZephyrSkeleton<N>& skeleton) { mSkeleton = &skeleton; }
  void Close() {}

  // Each skeleton joint the clip has takes the clip's sample at the dynamic pose's
  // position; a joint the clip lacks takes the bind pose when bindPose is set and keeps its
  // transform otherwise.
  void Set(ZephyrPoseDyn<N>& pose, bool bindPose);
  void Set(ZephyrPoseDyn<N>& pose, const ZephyrJointMask& mask, bool bindPose);
  // Each skeleton joint the clip has moves toward the clip's sample by weight (0 keeps, 1
  // takes); joints the clip lacks keep their transform.
  void Blend(ZephyrPoseDyn<N>& pose, float weight)
    requires(N == 32);
  void Blend(ZephyrPoseDyn<N>& pose, const ZephyrJointMask& mask, float weight);

  ZephyrSkeleton<N>* GetSkeleton() const { return mSkeleton; }
  ZephyrTransform& GetTransform(int joint) { return mTransforms[joint]; }
  const ZephyrTransform& GetTransform(int joint) const { return mTransforms[joint]; }

 private:
  // Joints the pose covers: the shared skeleton's count, at most N; 0 without a skeleton.
  int JointCount() const;
  void SetJoints(ZephyrPoseDyn<N>& pose, const ZephyrJointMask* mask, bool bindPose);
  void BlendJoints(ZephyrPoseDyn<N>& pose, const ZephyrJointMask* mask, float weight);

  ZephyrSkeleton<N>* mSkeleton = nullptr;
  ZephyrTransform mTransforms[N];
};

extern template class ZephyrPoseStatic<32>;
extern template class ZephyrPoseStatic<64>;
