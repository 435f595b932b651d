#pragma once
// AnimatedAddon: a small animated model a soldier definition carries: its own game model,
// its own animation bank on a skeleton of up to 32 joints, an idle and a run clip blended in
// at each state change, and the soldier's joint it hangs from. The definition fills it
// (SetProperty, PostReadSetup); soldier drawing advances it once per frame and draws it.
// Without its animation it has nothing to play and without its game model nothing to draw:
// those steps then do nothing.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VuvColor.h"
#include "anim/ZephyrPoseDyn.h"
#include "anim/ZephyrPoseStatic.h"
#include "anim/ZephyrSkeleton.h"
#include "render/VuvPose.h"

class GameModel;
class VuvAnimation;
class ZephyrAnim;
class ZephyrSkeletonShared;

class AnimatedAddon {
 public:
  enum State : int32_t { kIdle = 0, kRun = 1, kNone = 2 };

  static constexpr uint32_t kAttachJoint = 0xA423E008;
  static constexpr uint32_t kGameModel = 0x94272331;
  static constexpr uint32_t kAnimation = 0xDDDCDE45;

  static float sBlendTimeScale;  // blend weight gained per second

  explicit AnimatedAddon(ZephyrSkeletonShared& soldierSkeleton);
  ~AnimatedAddon();
  AnimatedAddon(const AnimatedAddon&) = delete;
  AnimatedAddon& operator=(const AnimatedAddon&) = delete;

  // Takes the attachment joint, game model or animation name; other keys are ignored.
  void SetProperty(uint32_t hash, const char* value);
  // Finds the idle and run clips and opens the skeleton and poses on the animation's skin.
  void PostReadSetup();
  // Advances by the mission frame time, at most once per renderer frame.
  void UpdateState(State state);
  // Puts the animation at the other pose's place.
  void SyncAnimation(State state, ZephyrPoseDyn<32>& other);
  void Render(const VekMatrix& matrix, VuvColor colour, uint32_t flags) const;

  uint32_t GetAttachJoint() const { return mAttachJoint; }
  State GetState() const { return mState; }
  float GetBlendWeight() const { return mBlendWeight; }
  const ZephyrPoseDyn<32>& GetDynamicPose() const { return mDynPose; }
  const VuvPose& GetPose() const { return mPose; }

 private:
  bool Playable() const { return mAnimation && (mIdle || mRun); }
  // Starts the state's clip when the state changes; true when a clip was started.
  bool Start(State state);
  void Mix(float dt);

  uint32_t mAttachJoint = 0xFFFFFFFFu;
  int32_t mLastFrame = -1;
  float mBlendWeight = 0.0f;
  State mState = kNone;
  ZephyrSkeleton<32> mSkeleton;
  ZephyrPoseStatic<32> mStaticPose;
  ZephyrPoseDyn<32> mDynPose;
  GameModel* mGameModel = nullptr;
  VuvPose mPose;
  ZephyrSkeletonShared& mSoldierSkeleton;
  VuvAnimation* mAnimation = nullptr;
  ZephyrAnim* mIdle = nullptr;
  ZephyrAnim* mRun = nullptr;
  bool mOpened = false;
};
