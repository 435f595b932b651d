#include "ui/elements/Vuv3DModelElement.h"

#include <new>

#include "anim/ZephyrAnim.h"
#include "anim/ZephyrAnimBank.h"
#include "anim/ZephyrPoseDyn.h"
#include "anim/ZephyrPoseStatic.h"
#include "anim/ZephyrSkeleton.h"
#include "render/VuvAnimation.h"
#include "render/VuvModel.h"
#include "render/VuvPose.h"
#include "render/VuvRenderer.h"
#include "render/VuvStack.h"

namespace {

constexpr int kJoints = 32;
constexpr float kPlayRate = 30.0f;  // clip frames per second

// The skeleton and poses an animated drawing opens, taken from the scratch stack.
struct Posing {
  ZephyrSkeleton<kJoints> skeleton;
  ZephyrPoseStatic<kJoints> staticPose;
  ZephyrPoseDyn<kJoints> dynPose;
};
static_assert(sizeof(Posing) + sizeof(VuvPose) + 32 <= VuvStack::kSize);

// The clip in the first of the banks that holds it, and the skeleton it animates: its bank's,
// else the first bank's. Null without such a clip or skeleton.
ZephyrAnim* FindClip(const uint32_t (&banks)[Vuv3DModelElement::kBankCount], uint32_t clipHash,
                     ZephyrSkeletonShared** skeleton) {
  for (const uint32_t name : banks) {
    const VuvAnimation* bank = VuvAnimation::Find(name);
    ZephyrAnim* clip = bank && bank->GetBank() ? bank->GetBank()->Find(clipHash) : nullptr;
    if (!clip) continue;
    const VuvAnimation* first = VuvAnimation::Find(banks[0]);
    *skeleton = bank->GetSkeleton() ? bank->GetSkeleton() : first ? first->GetSkeleton() : nullptr;
    return *skeleton ? clip : nullptr;
  }
  return nullptr;
}

// Opens the posing on the skeleton and puts the clip's frame of the renderer's frame number
// into the pose; false when the skeleton has more joints than the posing holds.
bool PoseAtFrame(Posing& posing, ZephyrSkeletonShared& skeleton, ZephyrAnim& clip, VuvPose& pose) {
  if (!posing.skeleton.Open(skeleton, posing.staticPose)) return false;
  posing.staticPose.Open(posing.skeleton);
  posing.dynPose.Open(posing.skeleton);
  posing.dynPose.SetAnimation(&clip, kPlayRate);
  const uint32_t frames = clip.GetFrameCount();
  posing.dynPose.SetFrameNum(frames > 0 ? int(VuvRenderer::GetFrameNumber() % frames) : 0);
  posing.dynPose.Update(0.0f);
  posing.staticPose.Set(posing.dynPose, false);
  posing.skeleton.BuildWorldMatrices(gMatrixIdentity);
  pose.ConvertFromZephyrPose(posing.staticPose);
  return true;
}

void Close(Posing* posing) {
  if (!posing) return;
  posing->dynPose.Close();
  posing->staticPose.Close();
  posing->skeleton.Close();
  posing->~Posing();
}

}  // namespace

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
  Posing* posing = nullptr;
  ZephyrSkeletonShared* skeleton = nullptr;
  if (ZephyrAnim* clip = mAnimation != 0 ? FindClip(mBanks, mAnimation, &skeleton) : nullptr) {
    void* more = VuvStack::Alloc(sizeof(Posing));
    if (!more) {  // the scratch stack is full: this drawing is skipped
      pose->~VuvPose();
      VuvStack::sMemIdx = top;
      return;
    }
    posing = new (more) Posing();
    PoseAtFrame(*posing, *skeleton, *clip, *pose);  // a skeleton too large keeps the bind pose
  }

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
  Close(posing);
  VuvStack::sMemIdx = top;
}
