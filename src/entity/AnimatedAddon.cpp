/*
 * Plays an idle or a run clip on a small skeleton and draws the add-on's model. The properties
 * must be set before PostReadSetup, which looks up the clips and opens the skeleton and poses;
 * until that succeeds mOpened holds back the later steps. Each advance moves the dynamic pose
 * along its clip, brings it into the static pose by weight and rebuilds the skeleton's world
 * matrices.
 */
#include "entity/AnimatedAddon.h"

#include "core/VekHash.h"
#include "entity/AnimationClock.h"
#include "entity/GameModel.h"
#include "anim/ZephyrAnimBank.h"
#include "render/VuvAnimation.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"

float AnimatedAddon::sBlendTimeScale = 2.0f;

AnimatedAddon::AnimatedAddon(ZephyrSkeletonShared& soldierSkeleton)
    : mSoldierSkeleton(soldierSkeleton) {}

AnimatedAddon::~AnimatedAddon() {
  mDynPose.Close();
  mStaticPose.Close();
  mSkeleton.Close();
}

void AnimatedAddon::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kAttachJoint: mAttachJoint = VekTEMPHash(value); break;
    case kGameModel: mGameModel = GameModel::Find(VekHash(value).Get()); break;
    case kAnimation: mAnimation = VuvAnimation::Find(VekHash(value).Get()); break;
    default: break;
  }
}

void AnimatedAddon::PostReadSetup() {
  if (!mAnimation || !mAnimation->GetBank() || !mAnimation->GetSkeleton()) return;
  mIdle = mAnimation->GetBank()->Find(VekTEMPHash("idle"));
  mRun = mAnimation->GetBank()->Find(VekTEMPHash("runforward"));
  mOpened = mSkeleton.Open(*mAnimation->GetSkeleton(), mStaticPose);
  if (!mOpened) return;  // more joints than an add-on's skeleton holds
  mStaticPose.Open(mSkeleton);
  mDynPose.Open(mSkeleton);
  mPose.ConvertFromZephyrPose(mStaticPose);
  if (mGameModel && mGameModel->GetVuvModel()) mGameModel->GetVuvModel()->SetupPose(mPose);
}

bool AnimatedAddon::Start(State state) {
  if (state == mState) return false;
  // The state is stored before the clip is chosen, so a state without a clip is not tried again
  // until the state changes.
  mState = state;
  ZephyrAnim* clip = state == kIdle ? mIdle : (state == kRun ? mRun : nullptr);
  if (!clip) return false;  // the previous clip plays on
  mDynPose.mLooping = true;
  mDynPose.mReverse = false;
  mDynPose.SetAnimation(clip, 30.0f);
  mBlendWeight = 0.0f;
  return true;
}

void AnimatedAddon::Mix(float dt) {
  // The weight used is the one from before this step: at dt 0.125 and scale 2 the blends run at 0,
  // 0.25, 0.5 and 0.75, and the fifth call copies the pose outright.
  if (mBlendWeight >= 1.0f) {
    mStaticPose.Set(mDynPose, false);
  } else {
    mStaticPose.Blend(mDynPose, mBlendWeight);
    mBlendWeight += dt * sBlendTimeScale;
  }
  mSkeleton.BuildWorldMatrices(gMatrixIdentity);
}

void AnimatedAddon::UpdateState(State state) {
  if (!mOpened || !Playable()) return;
  const float dt = AnimationClock::DeltaTime();
  const int32_t frame = VuvRenderer::GetFrameNumber();
  if (frame == mLastFrame || dt < 0.001f) return;
  // Stored only past the check above, so a call with too small a dt does not use up the frame.
  mLastFrame = frame;
  if (Start(state)) {
    mDynPose.mPosition = 0.0f;
    ZephyrTransform root;
    mDynPose.GetJointTransform(root, 0);
    mDynPose.mRootTranslation = root.translation;
    mDynPose.Update(0.0f);
  }
  mDynPose.Update(dt);
  Mix(dt);
}

void AnimatedAddon::SyncAnimation(State state, ZephyrPoseDyn<32>& other) {
  if (!mOpened || !Playable()) return;
  Start(state);
  if (!mDynPose.GetAnim() || !other.GetAnim()) return;
  // The position is a fraction of the clip: 0.5 in a 31-frame clip gives frame 30 * 0.5 = 15.
  mDynPose.SetFrameNumFloat(float(other.GetAnim()->GetFrameCount() - 1) * other.mPosition);
  mDynPose.Update(0.0f);
  Mix(AnimationClock::DeltaTime());
}

void AnimatedAddon::Render(const VekMatrix& matrix, VuvColor colour, uint32_t flags) const {
  if (!mOpened || !mGameModel || !mGameModel->GetVuvModel()) return;
  mGameModel->GetVuvModel()->Render(matrix, &mPose, colour, flags, nullptr);
}
