/*
 * Plays a clip on a skeleton and samples its joints between frames. Open stores the skeleton,
 * SetAnimation matches clip joints to it by name hash, and Update then moves a position that runs
 * from 0 to 1 over the clip. GetJointTransform turns a position into two neighbouring frames,
 * decodes them through the cached getters and blends them. The decoding states are kept per clip
 * joint, so sampling changes the instance.
 */
#include "anim/ZephyrPoseDyn.h"

#include <cmath>

#include "core/VekError.h"
#include "anim/ZephyrSkeleton.h"

template <int N>
void ZephyrAnimInst<N>::SetAnim(ZephyrAnim* clip, ZephyrSkeleton<N>* skeleton) {
  // Setting the same clip again keeps its joint maps and decoding states, even if another skeleton
  // is passed.
  if (clip == mClip) return;
  mClip = clip;
  mBoundSkeleton = skeleton;
  if (!clip) return;
  for (int16_t& c : mClipJointOfSkeletonJoint) c = -1;
  const ZephyrSkeletonShared* shared = skeleton ? skeleton->GetShared() : nullptr;
  // Clip joints beyond N have no state to decode into: they stay unbound.
  const int clipJoints = clip->GetJointCount() < N ? clip->GetJointCount() : N;
  for (int c = 0; c < clipJoints; ++c) {
    int s = shared ? shared->FindJoint(clip->GetJoint(c).GetNameHash()) : -1;
    // The map below has N entries, so a skeleton joint outside it counts as not found.
    if (s >= N) s = -1;
    mSkeletonJointOfClipJoint[c] = int16_t(s);
    if (s >= 0) mClipJointOfSkeletonJoint[s] = int16_t(c);  // a later joint of a name wins
    // The states still point into the old clip's streams; kNoFrame makes the next decode start on
    // the new ones.
    mRotationStates[c].frame = ZephyrAnimJoint::kNoFrame;
    mTranslationStates[c].frame = ZephyrAnimJoint::kNoFrame;
  }
}

template <int N>
void ZephyrAnimInst<N>::GetRotationCached(VekQuaternion& out, uint16_t clipJoint, uint16_t frame) {
  VEK_ASSERT(mClip && clipJoint < N && clipJoint < mClip->GetJointCount());
  mClip->GetJoint(clipJoint).DecompQuatToFrame(out, frame, mRotationStates[clipJoint]);
}

template <int N>
void ZephyrAnimInst<N>::GetTranslationCached(VekVector3& out, uint16_t clipJoint, uint16_t frame) {
  VEK_ASSERT(mClip && clipJoint < N && clipJoint < mClip->GetJointCount());
  mClip->GetJoint(clipJoint).DecompTranToFrame(out, frame, mTranslationStates[clipJoint]);
}

template <int N>
void ZephyrPoseDyn<N>::Open(ZephyrSkeleton<N>& skeleton) {
  // Unbinding first matters: SetAnim ignores a clip that is already set, so the same clip would
  // keep its map to the former skeleton.
  this->SetAnim(nullptr, nullptr);
  mSkeleton = &skeleton;
}

template <int N>
void ZephyrPoseDyn<N>::SampleRootTranslation() {
  // Without a clip or joints the last root translation stays.
  if (!this->mClip || this->mClip->GetJointCount() == 0) return;
  ZephyrTransform root;
  GetJointTransform(root, 0, mPosition);
  mRootTranslation = root.translation;
}

template <int N>
void ZephyrPoseDyn<N>::SetAnimation(ZephyrAnim* clip, float rate) {
  this->SetAnim(clip, mSkeleton);
  // Reset before the root is sampled, because SampleRootTranslation reads the position.
  mPosition = 0.0f;
  mFinished = false;
  SampleRootTranslation();
  mRate = rate;
}

template <int N>
void ZephyrPoseDyn<N>::Update(float dt) {
  mPreviousPosition = mPosition;
  if (!this->mClip) return;
  // Frame count 60, rate 30 and dt 0.1 give a step of 0.05. A clip has at least one frame, so the
  // divisor is not zero.
  const float step = dt * mRate / float(this->mClip->GetFrameCount());
  if (mLooping || !mFinished) mPosition += mReverse ? -step : step;
  // NaN would fail every comparison below and stay in the position for good, so playback goes to
  // the end it was heading for.
  if (!std::isfinite(mPosition)) mPosition = mReverse ? 0.0f : 1.0f;
  if (!mReverse) {
    if (mPosition > 1.0f) {
      // Whole turns off until the position is at most 1 (1.25 -> 0.25, 2.0 -> 1.0).
      mPosition = mLooping ? mPosition - std::ceil(mPosition - 1.0f) : 1.0f;
      // In a loop this marks the update that wrapped, and the next one that does not wrap clears
      // it. Without looping it stays set and stops the advance.
      mFinished = true;
    } else if (mLooping) {
      mFinished = false;
    }
  } else {
    if (mPosition < 0.0f) {
      // Whole turns are added until the position is at least 0: -0.25 becomes 0.75 and -1.0
      // becomes 0.0.
      mPosition = mLooping ? mPosition + std::ceil(-mPosition) : 0.0f;
      mFinished = true;
    } else if (mLooping) {
      mFinished = false;
    }
  }
}

template <int N>
bool ZephyrPoseDyn<N>::SetFrameNumFloat(float frame) {
  if (!this->mClip) return true;
  const int last = this->mClip->GetFrameCount() - 1;
  // In a clip of 11 frames, frame 5 is position 0.5. A single frame has last = 0 and takes
  // position 0 without dividing.
  mPosition = last > 0 ? frame / float(last) : float(last);
  SampleRootTranslation();
  return true;
}

template <int N>
void ZephyrPoseDyn<N>::GetJointTransform(ZephyrTransform& out, uint16_t clipJoint, float position) {
  const int frames = this->mClip->GetFrameCount();
  const int last = frames - 1;
  float at = position * float(last);
  if (!(at >= 0.0f)) at = 0.0f;  // also NaN
  int frame = last;
  bool holdLast = false;
  // With 5 frames, position 1.25 gives 5.0 and holds frame 4, while 1.1 gives 4.4: frame 4 and a
  // fraction of 0.4. The test also keeps the conversion to int in range.
  if (at >= float(frames)) {
    // Beyond F / (F - 1) no frame lies ahead: the last frame holds.
    holdLast = true;
  } else {
    frame = int(at);
  }
  this->GetRotationCached(out.rotation, clipJoint, uint16_t(frame));
  this->GetTranslationCached(out.translation, clipJoint, uint16_t(frame));
  if (!mInterpolate || holdLast) return;

  // Without a loop the last frame is blended with itself.
  int next = last;
  VekVector3 carry(0.0f, 0.0f, 0.0f);
  if (frame + 1 < frames) {
    next = frame + 1;
  } else if (mLooping && frames > 1) {
    // Past the last frame a loop continues into frame 1, moved on by the whole clip's
    // travel so that the root keeps going.
    next = 1;
    // If the root is at 8 in the last frame and at 2 in frame 1, the blend heads for 10.
    carry = out.translation;
  }
  ZephyrTransform second;
  // Decoding frame and then frame + 1 leaves the state one ahead, so sampling the same pair again
  // needs no stream bytes.
  this->GetRotationCached(second.rotation, clipJoint, uint16_t(next));
  this->GetTranslationCached(second.translation, clipJoint, uint16_t(next));
  second.translation += carry;
  const float fraction = at - float(frame);
  out.rotation = Interpolate(out.rotation, second.rotation, fraction);
  out.translation = Interpolate(out.translation, second.translation, fraction);
}

// Only the 64-joint pose has this. It leaves the bound clip alone but clears the skeleton, so Open
// must follow before SetAnimation can match joints.
template <int N>
void ZephyrPoseDyn<N>::Init()
  requires(N == 64)
{
  mSkeleton = nullptr;
  mRootTranslation = VekVector3(0.0f, 0.0f, 0.0f);
  mRate = kDefaultRate;
  mPosition = 0.0f;
  mPreviousPosition = 0.0f;
  mLooping = false;
  mReverse = false;
  mFinished = false;
  mInterpolate = true;
}

// The member bodies are visible only here, so a pose of another size would need its own line.
template class ZephyrAnimInst<32>;
template class ZephyrAnimInst<64>;
template class ZephyrPoseDyn<32>;
template class ZephyrPoseDyn<64>;
