#pragma once
// VuvPose: the joint matrices of an animated model in one frame. Placeholder until the
// renderer is built: it holds only the joint table (128 slots from joint key, the VekTEMPHash
// of the joint's name, to the joint's matrix in model space) that collision bodies placed on
// a joint look up. The pose does not own the matrices it points at.

#include <cstdint>

#include "core/VekHashTable.h"
#include "core/VekMatrix.h"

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

 private:
  VekHashTable<kJointSlots> mJoints;
};
