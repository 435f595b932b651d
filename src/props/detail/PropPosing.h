#pragma once
// What doors and animated props share: a skeleton of up to 32 joints opened on an animation
// bank's shared skeleton, its static and dynamic poses and the render pose that collision
// bodies and drawing read; the search for one soft body near a bone of the prop's model; and
// the drawing of the posed model.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "entity/zephyr/ZephyrPoseDyn.h"
#include "entity/zephyr/ZephyrPoseStatic.h"
#include "entity/zephyr/ZephyrSkeleton.h"
#include "render/VuvPose.h"

class EntityProp;
class GameObject;
class VuvAnimation;
class ZephyrAnim;

namespace props_detail {

// Clips play at 30 frames per second.
constexpr float kFramesPerSecond = 30.0f;
// The clip's length in seconds; 0 without a clip.
float ClipLength(const ZephyrAnim* clip);

class PropPosing {
 public:
  PropPosing() = default;
  ~PropPosing();
  PropPosing(const PropPosing&) = delete;
  PropPosing& operator=(const PropPosing&) = delete;

  // Opens the skeleton on the bank's shared skeleton and both poses on it. Without a bank (or
  // a skeleton the 32 joints do not hold) nothing is opened: the pose stays empty and every
  // step below does nothing.
  void Open(const VuvAnimation* bank);
  bool IsOpen() const { return mOpen; }

  // Starts the clip (or none) at 30 frames per second with the loop flag.
  void Start(ZephyrAnim* clip, bool looping);
  // Puts the dynamic pose at time seconds into its clip (time / length, a fraction of the
  // clip) and reads the root joint back.
  void SetTime(float time);
  // Advances the dynamic pose by dt; the static pose takes it (copied at blend >= 1,
  // blended otherwise); world matrices and the render pose follow.
  void Advance(float dt, float blend);

  ZephyrAnim* GetClip() const { return mDynPose.GetAnim(); }
  const ZephyrPoseDyn<32>& GetDynamicPose() const { return mDynPose; }
  const VuvPose& GetPose() const { return mPose; }
  VuvPose& GetPose() { return mPose; }

 private:
  ZephyrSkeleton<32> mSkeleton;
  ZephyrPoseStatic<32> mStaticPose;
  ZephyrPoseDyn<32> mDynPose;
  VuvPose mPose;
  bool mOpen = false;
};

// The world position of the bone of the prop's main model, looked up by name hash; false
// when the model lacks it.
bool BoneWorldPosition(const EntityProp& prop, uint32_t bone, VekVector3* position);
// At most one soldier, droid or flyer within radius of the position; null when none.
GameObject* OneSoftBodyNear(const VekVector3& position, float radius);
// Draws the prop's game model in the pose, white, with the prop's lighting.
void RenderPosed(const EntityProp& prop, const VuvPose& pose, uint8_t level, float fade,
                 uint32_t flags);

}  // namespace props_detail
