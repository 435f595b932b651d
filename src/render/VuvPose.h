#pragma once
// VuvPose: the joint matrices of an animated model in one frame. Placeholder until the
// renderer is built: it holds only the joint table (128 slots from joint key, the VekTEMPHash
// of the joint's name, to the joint's matrix in model space) that collision bodies placed on
// a joint look up, filled from animation poses. The pose does not own the matrices it points
// at.

#include <cstdint>

#include "core/VekHashTable.h"
#include "core/VekMatrix.h"
#include "entity/zephyr/ZephyrPoseStatic.h"
#include "entity/zephyr/ZephyrSkeleton.h"

class VuvPose {
 public:
  static constexpr int kJointSlots = 128;

  // The matrix filed under the joint key, or null.
  const VekMatrix* FindJointMatrix(uint32_t jointKey) const {
    return mJoints.FindAs<const VekMatrix>(jointKey);
  }
  // Files a joint's matrix; false for key 0 or a full table.
  bool SetJointMatrix(uint32_t jointKey, const VekMatrix* matrix) {
    return mJoints.Add(jointKey, const_cast<VekMatrix*>(matrix));
  }
  void ClearJoints() { mJoints.Clear(); }

  // Adds the joints of an animation pose's skeleton instance: a joint name already in the
  // table has the instance's model-space matrix copied over the matrix it points at, a new
  // name points at the instance's own matrix (which must outlive this pose). Returns the
  // skeleton's joint count; 0 for a pose without a skeleton.
  template <int N>
  int ConvertFromZephyrPose(ZephyrPoseStatic<N>& pose) {
    ZephyrSkeleton<N>* skeleton = pose.GetSkeleton();
    const ZephyrSkeletonShared* shared = skeleton ? skeleton->GetShared() : nullptr;
    if (!shared) return 0;
    const int count = shared->GetJointCount() < N ? shared->GetJointCount() : N;
    for (int i = 0; i < count; ++i) {
      const uint32_t key = shared->GetJoint(i).nameHash;
      VekMatrix* found = mJoints.FindAs<VekMatrix>(key);
      if (found) {
        if (found != &skeleton->GetWorldMatrix(i)) *found = skeleton->GetWorldMatrix(i);
      } else {
        mJoints.Add(key, &skeleton->GetWorldMatrix(i));
      }
    }
    return count;
  }

 private:
  VekHashTable<kJointSlots> mJoints;
};
