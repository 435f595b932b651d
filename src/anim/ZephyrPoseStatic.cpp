/*
 * Fills the per-joint transforms a skeleton instance is built from with samples of a dynamic pose.
 * The Set and Blend overloads only pass a mask or null on; SetJoints and BlendJoints walk the
 * skeleton joints and ask the dynamic pose which clip joint drives each. Both poses must stand on
 * the same skeleton, as one joint index serves both. A Blend works on what earlier calls left, so
 * call order matters.
 */
#include "anim/ZephyrPoseStatic.h"

#include <algorithm>

#include "anim/ZephyrPoseDyn.h"
#include "anim/ZephyrSkeleton.h"

template <int N>
ZephyrPoseStatic<N>::ZephyrPoseStatic() {
  for (ZephyrTransform& t : mTransforms) {
    t.rotation = VekQuaternion();
    t.translation = VekVector3(0.0f, kUnsetY, 0.0f);
  }
}

template <int N>
int ZephyrPoseStatic<N>::JointCount() const {
  if (!mSkeleton || !mSkeleton->GetShared()) return 0;
  return std::min(mSkeleton->GetShared()->GetJointCount(), N);
}

template <int N>
void ZephyrPoseStatic<N>::SetJoints(ZephyrPoseDyn<N>& pose, const ZephyrJointMask* mask,
                                    bool bindPose) {
  const int count = JointCount();
  // Null only when count is 0, and then the loop below never reads it.
  const ZephyrSkeletonShared* shared = count ? mSkeleton->GetShared() : nullptr;
  for (int j = 0; j < count; ++j) {
    if (mask && !mask->Test(j)) continue;
    const int clipJoint = pose.ClipJointOf(j);
    if (clipJoint != -1) {
      pose.GetJointTransform(mTransforms[j], uint16_t(clipJoint));
    } else if (bindPose) {
      mTransforms[j].rotation = shared->GetJoint(j).bindRotation;
      mTransforms[j].translation = shared->GetJoint(j).bindTranslation;
    }
  }
}

template <int N>
void ZephyrPoseStatic<N>::BlendJoints(ZephyrPoseDyn<N>& pose, const ZephyrJointMask* mask,
                                      float weight) {
  const int count = JointCount();
  for (int j = 0; j < count; ++j) {
    if (mask && !mask->Test(j)) continue;
    const int clipJoint = pose.ClipJointOf(j);
    if (clipJoint == -1) continue;
    ZephyrTransform sample;
    pose.GetJointTransform(sample, uint16_t(clipJoint));
    ZephyrTransform& current = mTransforms[j];
    // The exact comparison works because the constructor stores this same constant. Weight plays
    // no part here: a Blend of 0 into a new pose still takes the whole sample.
    if (current.translation.y == kUnsetY) {
      current = sample;
    } else {
      current.rotation = Interpolate(current.rotation, sample.rotation, weight);
      current.translation = Interpolate(current.translation, sample.translation, weight);
    }
  }
}

template <int N>
void ZephyrPoseStatic<N>::Set(ZephyrPoseDyn<N>& pose, bool bindPose) {
  SetJoints(pose, nullptr, bindPose);
}

template <int N>
void ZephyrPoseStatic<N>::Set(ZephyrPoseDyn<N>& pose, const ZephyrJointMask& mask, bool bindPose) {
  SetJoints(pose, &mask, bindPose);
}

template <int N>
void ZephyrPoseStatic<N>::Blend(ZephyrPoseDyn<N>& pose, float weight)
  requires(N == 32)
{
  BlendJoints(pose, nullptr, weight);
}

template <int N>
void ZephyrPoseStatic<N>::Blend(ZephyrPoseDyn<N>& pose, const ZephyrJointMask& mask,
                                float weight) {
  BlendJoints(pose, &mask, weight);
}

template class ZephyrPoseStatic<32>;
template class ZephyrPoseStatic<64>;
