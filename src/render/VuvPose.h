#pragma once
// VuvPose: the joint matrices of an animated model in one frame: a table of 128 slots from
// joint key (the animation skeleton's name hash of the joint) to the joint's matrix in model
// space, filled from animation poses, and the model skeleton it is bound to, whose bones are
// looked up in the table by name to make the palettes skinned segments draw with. The pose
// does not own the matrices it points at and must not outlive the animation poses.

#include <cstdint>

#include "core/VekHashTable.h"
#include "core/VekMatrix.h"
#include "anim/ZephyrPoseStatic.h"
#include "anim/ZephyrSkeleton.h"

class VuvSkeleton;
class VuvPose {
 public:
  static constexpr int kJointSlots = 128;

  // The matrix filed under the joint key, or null.
  const VekMatrix* FindJointMatrix(uint32_t jointKey) const {
    return mJoints.FindAs<const VekMatrix>(jointKey);
  }
  // The same, for writing the joint (aimers turn their joints in the owner's pose).
  VekMatrix* FindJointMatrix(uint32_t jointKey) { return mJoints.FindAs<VekMatrix>(jointKey); }
  // Files a joint's matrix; false for key 0 or a full table.
  bool SetJointMatrix(uint32_t jointKey, const VekMatrix* matrix) {
    return mJoints.Add(jointKey, const_cast<VekMatrix*>(matrix));
  }
  // Points a joint's entry at another matrix, filing it when absent; false for key 0 or a
  // full table.
  bool ReplaceJointMatrix(uint32_t jointKey, const VekMatrix* matrix) {
    mJoints.Remove(jointKey);
    return SetJointMatrix(jointKey, matrix);
  }
  void RemoveJointMatrix(uint32_t jointKey) { mJoints.Remove(jointKey); }
  void ClearJoints() { mJoints.Clear(); }
  uint32_t GetCount() const { return mJoints.Count(); }

  // Binds the pose to the model's skeleton; the model does it before drawing.
  void BindToSkeleton(const VuvSkeleton* skeleton) const { mSkeleton = skeleton; }
  const VuvSkeleton* GetSkeleton() const { return mSkeleton; }
  // The pose matrix of skeleton bone i, or the identity when the pose lacks that bone (or no
  // skeleton is bound, or i is beyond its bones).
  const VekMatrix& GetBoneMatrix(int i) const { return _GetBoneMatrix(i); }
  const VekMatrix& _GetBoneMatrix(int i) const;
  // Fill n palette entries for the bone map: the skeleton's offset matrix of each bone times
  // its pose matrix (the offset alone when the pose lacks the bone).
  void GetSkinMatrices(VekMatrix* out, const unsigned char* boneMap, unsigned int n) const;
  // The same with the pose matrices alone (identity when absent).
  void GetHardSkinMatrices(VekMatrix* out, const unsigned char* boneMap, unsigned int n) const;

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
  // Key 0 of a skeleton bone, a bone beyond the skeleton or no skeleton: null.
  const VekMatrix* FindBone(int i) const;

  VekHashTable<kJointSlots> mJoints;
  mutable const VuvSkeleton* mSkeleton = nullptr;
};
