#include "ui/elements/Vuv3DModelElement.h"

#include <new>

#include "render/VuvModel.h"
#include "render/VuvPose.h"
#include "render/VuvStack.h"

void Vuv3DModelElement::SetModel(uint32_t nameHash) {
  mModelHash = nameHash;
  mModel = VuvModel::Find(nameHash);
}

void Vuv3DModelElement::RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) {
  const uint32_t flags = mLit ? kRenderFlagsLit : kRenderFlags;
  if (!mModel) mModel = VuvModel::Find(mModelHash);
  if (!mModel) return;
  if (mAttached) {
    if (mAttachmentReady) mModel->Render(mBoneMatrix * mParentMatrix, nullptr, colour, flags, nullptr);
    return;
  }
  const uint32_t top = VuvStack::sMemIdx;
  void* memory = VuvStack::Alloc(sizeof(VuvPose));
  if (!memory) return;  // the scratch stack is full: this drawing is skipped
  VuvPose* pose = new (memory) VuvPose();
  pose->ClearJoints();
  pose->BindToSkeleton(nullptr);

  // The interface's y grows downward and models are built with y up; depth pushes it back.
  VekMatrix world = matrix;
  world[1] = -world[1];
  const VekVector4 t = world[3];
  world[3].Set(t.x * mDepth, t.y * mDepth, t.z * mDepth, 1.0f);
  VekMatrix local(mRotation, mTranslation);
  if (mSpinRate != 0.0f) {
    VekMatrix spin = kIdentity;
    spin.SetRotateY(mSpinAngle * 0.017453292f);
    local = spin * local;
    mSpinAngle += mSpinRate;
  }
  for (int axis = 0; axis < 3; ++axis) local[axis] = local[axis] * mScale;
  const VekMatrix final = local * world;

  mModel->SetupPose(*pose);
  mModel->Render(final, pose, colour, flags, nullptr);
  if (mAttachBone != 0 && mChild) {
    if (const VekMatrix* bone = pose->FindJointMatrix(mAttachBone)) {
      mChild->mBoneMatrix = *bone;
      mChild->mParentMatrix = final;
      mChild->mAttachmentReady = true;
    }
  }
  pose->~VuvPose();
  VuvStack::sMemIdx = top;
}
