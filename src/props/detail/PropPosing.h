#pragma once
// What doors, animated props, animated buildings and traps share: a skeleton (32 joints, 64
// for traps) opened on an animation bank's shared skeleton, its static and dynamic poses and
// the render pose that collision bodies and drawing read; the search for one soft body near a bone of the prop's model; and
// the drawing of the posed model.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "anim/ZephyrPoseDyn.h"
#include "anim/ZephyrPoseStatic.h"
#include "anim/ZephyrSkeleton.h"
#include "render/VuvPose.h"

class EntityProp;
class GameObject;
class VuvAnimation;
class ZephyrAnim;
class ZephyrSkeletonShared;

namespace props_detail {

// Clips play at 30 frames per second.
constexpr float kFramesPerSecond = 30.0f;
// The clip's length in seconds; 0 without a clip.
float ClipLength(const ZephyrAnim* clip);
// The clip of the bank by the VekTEMPHash of its name; null without a bank or such a clip.
ZephyrAnim* FindClip(const VuvAnimation* bank, const char* name);
// The bank's shared skeleton; null without a bank or skeleton.
ZephyrSkeletonShared* SharedSkeleton(const VuvAnimation* bank);

// A skeleton of up to N joints with its poses.
template <int N>
class PosingOf {
 public:
  PosingOf() = default;
  ~PosingOf() {
    mDynPose.Close();
    mStaticPose.Close();
    mSkeleton.Close();
  }
  PosingOf(const PosingOf&) = delete;
  PosingOf& operator=(const PosingOf&) = delete;

  // Opens the skeleton on the bank's shared skeleton and both poses on it. Without a bank (or
  // a skeleton the N joints do not hold) nothing is opened: the pose stays empty and every
  // step below does nothing.
  void Open(const VuvAnimation* bank) {
    ZephyrSkeletonShared* shared = SharedSkeleton(bank);
    if (shared == nullptr) return;
    mOpen = mSkeleton.Open(*shared, mStaticPose);
    if (!mOpen) return;
    mStaticPose.Open(mSkeleton);
    mDynPose.Open(mSkeleton);
  }
  bool IsOpen() const { return mOpen; }

  // Starts the clip (or none) at 30 frames per second with the loop flag.
  void Start(ZephyrAnim* clip, bool looping) {
    if (!mOpen) return;
    mDynPose.mLooping = looping;
    mDynPose.SetAnimation(clip, kFramesPerSecond);
  }
  // Puts the dynamic pose at time seconds into its clip (time / length, a fraction of the
  // clip) and reads the root joint back.
  void SetTime(float time) {
    if (!mOpen || mDynPose.GetAnim() == nullptr) return;
    const float length = ClipLength(mDynPose.GetAnim());
    // The pose runs 0..1 over the clip whatever its length: seconds become a fraction of it.
    mDynPose.mPosition = length > 0.0f ? time / length : 0.0f;
    ZephyrTransform root;
    mDynPose.GetJointTransform(root, 0);
    mDynPose.mRootTranslation = root.translation;
  }
  // Advances the dynamic pose by dt; the static pose takes it (copied at blend >= 1,
  // blended otherwise; 64-joint skeletons always copy); world matrices and the render pose
  // follow.
  void Advance(float dt, float blend) {
    if (!mOpen) return;
    if (mDynPose.GetAnim() != nullptr) mDynPose.Update(dt);
    if constexpr (N == 32) {
      if (blend >= 1.0f) {
        mStaticPose.Set(mDynPose, false);
      } else {
        mStaticPose.Blend(mDynPose, blend);
      }
    } else {
      mStaticPose.Set(mDynPose, false);  // larger skeletons only copy
    }
    mSkeleton.BuildWorldMatrices(gMatrixIdentity);
    mPose.ConvertFromZephyrPose(mStaticPose);
  }
  // Start, SetTime and Advance by 0 in one: the clip shown at time seconds.
  void Show(ZephyrAnim* clip, bool looping, float time) {
    Start(clip, looping);
    SetTime(time);
    Advance(0.0f, 1.0f);
  }

  ZephyrAnim* GetClip() const { return mDynPose.GetAnim(); }
  const ZephyrPoseDyn<N>& GetDynamicPose() const { return mDynPose; }
  const VuvPose& GetPose() const { return mPose; }
  VuvPose& GetPose() { return mPose; }

 private:
  ZephyrSkeleton<N> mSkeleton;
  ZephyrPoseStatic<N> mStaticPose;
  ZephyrPoseDyn<N> mDynPose;
  VuvPose mPose;
  bool mOpen = false;
};

// Doors, animated props and animated buildings: 32 joints.
using PropPosing = PosingOf<32>;

// The world position of the bone of the prop's main model, looked up by name hash; false
// when the model lacks it.
bool BoneWorldPosition(const EntityProp& prop, uint32_t bone, VekVector3* position);
// At most one soldier, droid or flyer within radius of the position; null when none.
GameObject* OneSoftBodyNear(const VekVector3& position, float radius);
// Draws the prop's game model in the pose, white, with the prop's lighting and, when its model
// has a shadow volume and stencil shadows are on, its stencil shadow under the sun.
void RenderPosed(const EntityProp& prop, const VuvPose& pose, uint8_t level, float fade,
                 uint32_t flags);

}  // namespace props_detail
