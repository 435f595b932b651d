/*
 * Plays one low-detail clip and turns it into a pose for drawing. The dynamic pose advances the
 * clip, the static pose takes its joints, and the skeleton builds world matrices before the result
 * is converted.
 */
#include "entity/SoldierAnimatorLowRes.h"

#include "entity/AnimationClock.h"
#include "anim/ZephyrSkeletonShared.h"
#include "render/VuvRenderer.h"

// Closes in the reverse of the opening order, so the skeleton outlasts the poses opened on it.
SoldierAnimatorLowRes::~SoldierAnimatorLowRes() {
  mDynPose.Close();
  mStaticPose.Close();
  mSkeleton.Close();
}

void SoldierAnimatorLowRes::Initialize(ZephyrSkeletonShared* skeleton, const AnimationClass* clip,
                                       int k) {
  mClass = clip;
  if (skeleton) mSkeleton.Open(*skeleton, mStaticPose);
  mStaticPose.Open(mSkeleton);
  mDynPose.Open(mSkeleton);
  mDynPose.mLooping = clip->shared;
  mDynPose.mReverse = false;
  mDynPose.SetAnimation(clip->anim, 30.0f);
  // Staggers a clip's animators: the three run animators begin 0, 1 and 2 seconds in.
  mDynPose.Update(float(k));
  Build();
}

void SoldierAnimatorLowRes::Build() {
  // Joints the clip lacks (all of them when it is missing) take the base pose.
  mStaticPose.Set(mDynPose, true);
  mSkeleton.BuildWorldMatrices(gMatrixIdentity);
  mPose.ConvertFromZephyrPose(mStaticPose);
}

void SoldierAnimatorLowRes::Restart(float seconds, const SoldierAnimView* owner) {
  mDynPose.SetAnimation(mClass->anim, 30.0f);
  mDynPose.Update(seconds);
  // Forgets the last advanced frame, so GetPose may advance again within it.
  mFrame = -1;
  mOwner = owner;
}

void SoldierAnimatorLowRes::Rebuild() {
  mDynPose.Update(0.0f);
  Build();
}

const VuvPose& SoldierAnimatorLowRes::GetPose() {
  const float dt = AnimationClock::DeltaTime();
  const int32_t frame = VuvRenderer::GetFrameNumber();
  if (mClass->frozen || mFrame == frame || dt < 0.001f) return mPose;
  mFrame = frame;
  mDynPose.Update(dt);
  Build();
  return mPose;
}
