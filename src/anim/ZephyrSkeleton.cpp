/*
 * Turns a static pose and a root matrix into one world matrix per joint. Open ties the instance to
 * a shared skeleton and a pose; BuildWorldMatrices then sets joint 0 and recurses over the child
 * and sibling links, taking transforms from the pose and flags and scales from the shared joints.
 * A joint's matrix is made from its parent's, so parents must be finished first.
 * BuildChildrenWorldMatrices reruns part of that walk over matrices already built.
 */
#include "anim/ZephyrSkeleton.h"

#include "core/VekHash.h"
#include "anim/ZephyrPoseStatic.h"

namespace {

// Joints of this name take their parent's world matrix whatever their pose.
uint32_t DummyRootHash() {
  static const uint32_t hash = VekTEMPHash("DummyRoot");
  return hash;
}

}  // namespace

template <int N>
ZephyrSkeleton<N>::ZephyrSkeleton() = default;

template <int N>
bool ZephyrSkeleton<N>::Open(ZephyrSkeletonShared& shared, ZephyrPoseStatic<N>& pose) {
  if (shared.GetJointCount() > N) return false;
  mShared = &shared;
  mPose = &pose;
  return true;
}

template <int N>
void ZephyrSkeleton<N>::BuildWorldMatrices(const VekMatrix& root) {
  if (!mShared || !mPose || mShared->GetJointCount() == 0) return;
  mWorld[0] = VekMatrix(mPose->GetTransform(0).rotation, gVectorZero) * root;
  // Joint 0 has no sibling in a loaded skeleton, so its first child leads to all the rest.
  const int8_t child = mShared->GetJoint(0).firstChild;
  if (child != -1) BuildWorldMatricesRecurseFast(child);
}

template <int N>
void ZephyrSkeleton<N>::BuildWorldMatricesRecurseFast(int8_t index) {
  // The shared skeleton's links form one tree of at most N joints (checked when it was
  // read), so the recursion ends and every index is in range.
  const ZephyrSkeletonShared::Joint& joint = mShared->GetJoint(index);
  if (joint.nameHash == DummyRootHash()) {
    mWorld[index] = mWorld[joint.parent];
  } else {
    const ZephyrTransform& pose = mPose->GetTransform(index);
    VekVector3 translation = (joint.flags & ZephyrSkeletonShared::_HAS_TRANSFORM_ANIMATION)
                                 ? pose.translation
                                 : joint.bindTranslation;
    // Scale stretches only the offset from the parent: 2 turns (0, 3, 0) into (0, 6, 0), and
    // children inherit no scale.
    if (joint.flags & ZephyrSkeletonShared::_HAS_SCALE) translation *= joint.scale;
    mWorld[index] = VekMatrix(pose.rotation, translation) * mWorld[joint.parent];
  }
  if (joint.nextSibling != -1) BuildWorldMatricesRecurseFast(joint.nextSibling);
  if (joint.firstChild != -1) BuildWorldMatricesRecurseFast(joint.firstChild);
}

template <int N>
void ZephyrSkeleton<N>::BuildChildrenWorldMatrices(int index, bool)
  requires(N == 32)
{
  if (!mShared || index < 0 || index >= mShared->GetJointCount()) return;
  const ZephyrSkeletonShared::Joint& joint = mShared->GetJoint(index);
  // Siblings multiply by the parent's matrix and children by this joint's, so a change to this
  // joint's matrix reaches only its descendants. Matrices in the siblings' subtrees are remade
  // from the pose, which overwrites direct changes to them.
  if (joint.nextSibling != -1) BuildWorldMatricesRecurseFast(joint.nextSibling);
  if (joint.firstChild != -1) BuildWorldMatricesRecurseFast(joint.firstChild);
}

template class ZephyrSkeleton<32>;
template class ZephyrSkeleton<64>;
