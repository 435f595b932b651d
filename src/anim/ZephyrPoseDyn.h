#pragma once
// ZephyrAnimInst<N> and ZephyrPoseDyn<N>: one clip playing on one skeleton instance.
//
// ZephyrAnimInst binds a clip to a skeleton: it maps clip joints to skeleton joints by name
// (clip joints at or beyond N, and skeleton joints the clip lacks, map to -1) and keeps a
// decoding state per clip joint. ZephyrPoseDyn adds the playing position: 0 at the first
// frame, 1 at the last; Update keeps it within 0 to 1, SetFrameNumFloat and owners may set
// it up to F / (F - 1) (F the clip's frame count) to reach between the last frame and the
// loop's frame 1. A sampled frame never reaches F: a position beyond that bound holds the
// last frame. Clips play at 30 frames per second unless another rate is given.

#include <cstdint>

#include "core/VekVector3.h"
#include "anim/ZephyrAnim.h"
#include "anim/ZephyrAnimJoint.h"
#include "anim/ZephyrTransform.h"

template <int N>
class ZephyrSkeleton;

template <int N>
class ZephyrAnimInst {
  static_assert(N == 32 || N == 64);

 public:
  ZephyrAnimInst() = default;

  // Binds a clip (null unbinds) to a skeleton; binding the clip already bound does nothing,
  // so its decoding states are kept.
  void SetAnim(ZephyrAnim* clip, ZephyrSkeleton<N>* skeleton);

  // A clip joint's rotation or translation at an integer frame, through its own state.
  void GetRotationCached(VekQuaternion& out, uint16_t clipJoint, uint16_t frame);
  void GetTranslationCached(VekVector3& out, uint16_t clipJoint, uint16_t frame);

  ZephyrAnim* GetAnim() const { return mClip; }
  // -1 when unbound, out of range, or when the other side lacks the joint.
  int ClipJointOf(int skeletonJoint) const {
    return mClip && skeletonJoint >= 0 && skeletonJoint < N
               ? mClipJointOfSkeletonJoint[skeletonJoint]
               : -1;
  }
  int SkeletonJointOf(int clipJoint) const {
    return mClip && clipJoint >= 0 && clipJoint < N && clipJoint < mClip->GetJointCount()
               ? mSkeletonJointOfClipJoint[clipJoint]
               : -1;
  }

 protected:
  ZephyrAnimJoint::DecompQuatState mRotationStates[N];
  ZephyrAnimJoint::DecompTranState mTranslationStates[N];
  int16_t mSkeletonJointOfClipJoint[N] = {};
  int16_t mClipJointOfSkeletonJoint[N] = {};
  ZephyrAnim* mClip = nullptr;
  ZephyrSkeleton<N>* mBoundSkeleton = nullptr;
};

template <int N>
class ZephyrPoseDyn : public ZephyrAnimInst<N> {
 public:
  static constexpr float kDefaultRate = 30.0f;  // clip frames per second

  ZephyrPoseDyn() = default;
  ~ZephyrPoseDyn() { this->SetAnim(nullptr, nullptr); }
  ZephyrPoseDyn(const ZephyrPoseDyn&) = delete;
  ZephyrPoseDyn& operator=(const ZephyrPoseDyn&) = delete;

  // Unbinds any clip and stores the skeleton.
  void Open(ZephyrSkeleton<N>& skeleton);
  void Close() { this->SetAnim(nullptr, nullptr); }

  // Starts a clip (or none) at a rate in frames per second: position 0, not finished, root
  // translation from clip joint 0 at position 0. Looping, reverse and interpolate stay.
  void SetAnimation(ZephyrAnim* clip, float rate);
  // Advances by dt seconds. A looping pose wraps and is finished for that update only; a
  // non-looping pose stops at the end and stays finished until a new clip starts.
  void Update(float dt);
  // Position = frame / (F - 1) (0 for a one-frame clip); the root translation follows.
  bool SetFrameNum(int frame) { return SetFrameNumFloat(float(frame)); }
  bool SetFrameNumFloat(float frame);

  // Samples a clip joint at a position, or at the current position.
  void GetJointTransform(ZephyrTransform& out, uint16_t clipJoint, float position);
  void GetJointTransform(ZephyrTransform& out, uint16_t clipJoint) {
    GetJointTransform(out, clipJoint, mPosition);
  }

  // Puts the fields of the dynamic pose back to their construction values.
  void Init()
    requires(N == 64);

  ZephyrSkeleton<N>* GetSkeleton() const { return mSkeleton; }

  VekVector3 mRootTranslation{0.0f, 0.0f, 0.0f};  // clip joint 0 at the last position set
  float mRate = kDefaultRate;
  float mPosition = 0.0f;          // normalised: 0 the first frame, 1 the last
  float mPreviousPosition = 0.0f;  // at the start of the last Update
  bool mLooping = false;
  bool mReverse = false;
  bool mFinished = false;
  bool mInterpolate = true;        // sample between neighbouring frames

 private:
  void SampleRootTranslation();

  ZephyrSkeleton<N>* mSkeleton = nullptr;
};

extern template class ZephyrAnimInst<32>;
extern template class ZephyrAnimInst<64>;
extern template class ZephyrPoseDyn<32>;
extern template class ZephyrPoseDyn<64>;
