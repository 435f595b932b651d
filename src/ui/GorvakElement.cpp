/*
 * Plays the Gorvak's clips on a skeleton of its own and draws the model with them. The owner sets
 * the class and model, then calls Setup, which opens the skeleton and enters the roll state.
 * SetState starts a clip in the dynamic pose and Update moves it on. BuildWorldMatrices copies
 * that pose to the static one, corrects a single joint, builds the matrices and puts the joint
 * back.
 */
#include "ui/GorvakElement.h"

#include "anim/ZephyrAnim.h"
#include "core/VuvWarning.h"
#include "entity/GameModel.h"
#include "render/VuvAnimation.h"
#include "render/VuvModel.h"
#include "vehicle/EntityGorvak.h"
#include "vehicle/EntityGorvakClass.h"

GorvakElement::~GorvakElement() {
  // The poses were opened on the skeleton, so they close before it.
  mDynamicPose.Close();
  mStaticPose.Close();
  mSkeleton.Close();
}

bool GorvakElement::Setup() {
  if (mClass == nullptr) return false;
  VuvAnimation* bank = mClass->mAnimationBank;
  // Closing first lets Setup run again, for instance after a change of class.
  mSkeleton.Close();
  if (bank && bank->GetSkeleton() && mSkeleton.Open(*bank->GetSkeleton(), mStaticPose)) {
    mStaticPose.Open(mSkeleton);
    mDynamicPose.Open(mSkeleton);
  }
  // SetState has to precede the conversion below, because it fills the static pose from the roll
  // clip's start.
  SetState(kRoll);
  mRenderPose.ConvertFromZephyrPose(mStaticPose);
  if (const VuvModel* model = mModel ? mModel->GetVuvModel() : nullptr) model->SetupPose(mRenderPose);
  return true;
}

float GorvakElement::ClipDuration(int state) const {
  const ZephyrAnim* clip = mClass ? mClass->GetAnimation(state) : nullptr;
  // A clip of 45 frames lasts 1.5 seconds. Without a clip the 0 makes Update take its step
  // undivided.
  return clip ? float(clip->GetFrameCount()) / kClipRate : 0.0f;
}

void GorvakElement::SetState(int state) {
  if (state < 0 || state >= EntityGorvak::kStates) {
    VEK_WARN("gorvak preview: state %d is not 0 to 13; refused", state);
    return;
  }
  if (state == kDead) {
    mState = state;
    return;
  }
  // Without a clip or an opened skeleton the state still changes, but the former pose and state
  // time stay.
  if (ZephyrAnim* clip = mClass ? mClass->GetAnimation(state) : nullptr; clip && mSkeleton.GetShared()) {
    mStateTime = 0.0f;
    mDynamicPose.mReverse = false;
    mDynamicPose.mFinished = false;
    mDynamicPose.SetAnimation(clip, kClipRate);
    mDynamicPose.mPosition = 0.0f;
    mDynamicPose.Update(0.0f);
  }
  BuildWorldMatrices();
  mState = state;
}

void GorvakElement::NextState(int input) {
  // Both indices are checked because they go straight into the state table.
  if (input < 0 || input >= EntityGorvak::kInputs || mState < 0 || mState >= EntityGorvak::kStates) return;
  SetState(EntityGorvak::sStateTable[mState][input]);
}

void GorvakElement::UpdateState(bool selected) {
  // The states being entered are not among those accepted, so repeating the same selection does
  // not restart the clip.
  if (selected && (mState == kIdle || mState == kUnfold)) {
    SetState(kFold);
  } else if (!selected && (mState == kFold || mState == kRoll)) {
    SetState(kUnfold);
  }
}

bool GorvakElement::Update(float dt) {
  if (mState == kIdle) NextState(0);  // the table keeps idle: its clip starts again
  if (dt > 0.0f) {
    // The clip's end lies inside this step: up to it first, then the rest.
    const float remaining = ClipDuration(mState) - mStateTime;
    if (remaining > 0.0f && dt >= remaining) {
      if (mDynamicPose.GetAnim()) mDynamicPose.Update(remaining);
      mStateTime += remaining;
      dt -= remaining;
    }
    if (mDynamicPose.GetAnim()) mDynamicPose.Update(dt);
    mStateTime += dt;
  }
  return true;
}

bool GorvakElement::ValidJoint(int joint) const {
  const int count = mSkeleton.GetShared() ? mSkeleton.GetShared()->GetJointCount() : 0;
  // The limit of 32 is the capacity the skeleton and poses are declared with.
  return joint >= 0 && joint < count && joint < 32;
}

void GorvakElement::CorrectJoints() {
  // Cleared before the early returns, so that RestoreJoints has nothing to undo when no joint was
  // changed.
  mCorrectedJoint = -1;
  if (mClass == nullptr) return;
  const int joint = mState == kRoll ? mClass->mCenterJoint : mClass->mRootJoint;
  if (!ValidJoint(joint)) return;
  ZephyrTransform& j = mStaticPose.GetTransform(joint);
  mSavedJoint = j;
  mCorrectedJoint = joint;
  if (mState == kRoll) {
    // The roll joint turns about the ball's centre rather than its own origin.
    j.rotation = j.rotation * VekQuaternion(mRollSine, 0.0f, 0.0f, mRollCosine);
    const VekVector3 v = VekVector3{0.0f, mClass->mBallRadius, 0.0f} - j.translation;
    // v runs from the joint to the ball's centre, and v minus its rotated self is the shift that
    // keeps the centre still. With radius 2, a joint at the origin and half a turn about X, v is
    // (0, 2, 0), turns to (0, -2, 0) and the shift is (0, 4, 0).
    mJointOffset = v - j.rotation.RotateVector(v);
  } else {
    const VekQuaternion pitch(mPitchSine, 0.0f, 0.0f, mPitchCosine);
    j.rotation = j.rotation * VekQuaternion(0.0f, mYawSine, 0.0f, mYawCosine) * pitch;
    // The same shift about mPivot, for the pitch alone. It is zero while the pitch sine is 0 and
    // its cosine 1.
    mJointOffset = mPivot - pitch.RotateVector(mPivot);
  }
  j.translation += mJointOffset;
}

void GorvakElement::RestoreJoints() {
  if (mCorrectedJoint >= 0) mStaticPose.GetTransform(mCorrectedJoint) = mSavedJoint;
  mCorrectedJoint = -1;
}

void GorvakElement::BuildWorldMatrices() {
  if (!mSkeleton.GetShared()) return;
  // The order matters: the copy would overwrite an earlier correction, and the matrices must be
  // built while the joint is corrected. Restoring afterwards leaves the static pose as the clip
  // gave it.
  mStaticPose.Set(mDynamicPose, false);
  CorrectJoints();
  mSkeleton.BuildWorldMatrices(gMatrixIdentity);
  RestoreJoints();
}

void GorvakElement::RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) {
  if (!mVisible) return;
  const VekMatrix m = ModelMatrix(matrix);
  // The matrices are rebuilt for each drawing, so they take in what Update has done to the dynamic
  // pose since the last one.
  BuildWorldMatrices();
  if (const VuvModel* model = mModel ? mModel->GetVuvModel() : nullptr) {
    model->Render(m, &mRenderPose, colour, kRenderFlags, nullptr);
  }
}
