/*
 * Finds the posed matrix of a skeleton bone and builds the palettes skinned segments draw with.
 * The getters go through FindBone, which turns a bone index into a name hash and looks that up
 * among the joints, so skeleton and animation may order their bones differently.
 */
#include "render/VuvPose.h"

#include "render/VuvSkeleton.h"

const VekMatrix* VuvPose::FindBone(int i) const {
  if (!mSkeleton || i < 0 || static_cast<uint32_t>(i) >= mSkeleton->GetBoneCount()) return nullptr;
  return FindJointMatrix(mSkeleton->GetBone(static_cast<uint32_t>(i)).nameHash);
}

const VekMatrix& VuvPose::_GetBoneMatrix(int i) const {
  const VekMatrix* found = FindBone(i);
  return found ? *found : gMatrixIdentity;
}

void VuvPose::GetSkinMatrices(VekMatrix* out, const unsigned char* boneMap, unsigned int n) const {
  for (unsigned int j = 0; j < n; ++j) {
    const int bone = boneMap[j];
    const bool known = mSkeleton && static_cast<uint32_t>(bone) < mSkeleton->GetBoneCount();
    // A map entry beyond the skeleton cannot have an offset: it draws unmoved.
    const VekMatrix& offset =
        known ? mSkeleton->GetBone(static_cast<uint32_t>(bone)).offset : gMatrixIdentity;
    const VekMatrix* posed = FindBone(bone);
    out[j] = posed ? offset * *posed : offset;
  }
}

void VuvPose::GetHardSkinMatrices(VekMatrix* out, const unsigned char* boneMap,
                                  unsigned int n) const {
  // Map entry 40 on a skeleton of 30 bones finds nothing and gives the identity.
  for (unsigned int j = 0; j < n; ++j) out[j] = _GetBoneMatrix(boneMap[j]);
}
