#pragma once
// WalkerAnimation, WalkerAnimationIdle, WalkerBlend and WalkerBlendUnit: a walker's clips.
//
// A WalkerAnimation is one movement state's clip set, read once per walker type from up to
// three clip banks: a main clip and, for the movement sets, a variant for the left foot standing
// higher and one for the right. A WalkerBlend plays one set at a time on up to eight units, each
// a dynamic pose of the 64-joint skeleton with a weight and a joint mask, and writes them into
// the walker's static pose. Every clip plays at 30 frames per second times the set's time scale,
// and all units share the main clip's frame count for their position so the variants stay in
// step with it. Blends and units come from the "WalkerBlend" and "WalkerBlendUnit" pools.
// Main thread only.

#include <cstdint>

#include "core/VuvHeapObject.h"
#include "anim/ZephyrPoseDyn.h"
#include "anim/ZephyrPoseStatic.h"
#include "anim/ZephyrSkeleton.h"

class VuvAnimation;
class WalkerBlend;

// Clip sets live in the current heap with their definition (the game state's).
class WalkerAnimation : public VuvHeapObject {
 public:
  static constexpr int kMaxClips = 3;       // main, left higher, right higher
  static constexpr int kMaxNameLength = 63;  // characters of one clip name

  // names: blank-separated clip names, each found in the first of the banks that has it. Only
  // the first three names count (the blends have three units); a name over 63 characters finds
  // no clip (with a warning).
  WalkerAnimation(VuvAnimation* const* banks, int bankCount, const char* names);
  virtual ~WalkerAnimation() = default;
  WalkerAnimation(const WalkerAnimation&) = delete;
  WalkerAnimation& operator=(const WalkerAnimation&) = delete;

  // The play rate; the duration follows. A scale of 0 or less is refused (false, a warning).
  bool SetTimeScale(float scale);
  // Starts the set on the blend at a time into it. The weights and masks are the caller's.
  virtual void Setup(WalkerBlend& blend, float time, bool loop, bool reverse) const;

  int GetClipCount() const { return mClipCount; }
  ZephyrAnim* GetClip(int i) const { return i >= 0 && i < kMaxClips ? mClips[i] : nullptr; }
  float GetTimeScale() const { return mTimeScale; }
  float GetDuration() const { return mDuration; }

 protected:
  // Starts `units` units, unit i on clip i, all at the position the time gives on clip 0.
  void Start(WalkerBlend& blend, float time, bool loop, bool reverse, int units) const;

  int32_t mClipCount = 1;
  ZephyrAnim* mClips[kMaxClips] = {};
  float mTimeScale = 1.0f;
  float mDuration = 0.0f;
};

// The movement sets (all but the dying set): all three units play when both variants exist.
class WalkerAnimationIdle : public WalkerAnimation {
 public:
  using WalkerAnimation::WalkerAnimation;
  void Setup(WalkerBlend& blend, float time, bool loop, bool reverse) const override;
};

struct WalkerBlendUnit {
  ZephyrPoseDyn<64> pose;
  float mWeight = 0.0f;
  ZephyrJointMask mMask{~uint64_t(0)};
};

class WalkerBlend {
 public:
  static constexpr int kMaxUnits = 8;

  // units (at most 8) units opened on the skeleton; unit 0 weighs 1, the others 0.
  WalkerBlend(int units, ZephyrSkeleton<64>& skeleton);
  virtual ~WalkerBlend();
  WalkerBlend(const WalkerBlend&) = delete;
  WalkerBlend& operator=(const WalkerBlend&) = delete;

  // From the "WalkerBlend" pool (its units from "WalkerBlendUnit"); back to it on Destroy.
  static WalkerBlend* Create(int units, ZephyrSkeleton<64>& skeleton);
  static void Destroy(WalkerBlend* blend);

  // Plays the other way from where the set is.
  void Reverse();
  // Advances the set by dt seconds of play time.
  virtual void Update(float dt);
  // Unit 0 into the pose on its mask (always, even with no unit active), then every further
  // active unit of positive weight blended in on its mask.
  virtual void Blend(ZephyrPoseStatic<64>& pose);

  // The frame of unit 0, recorded as the frame of the last simulated turn.
  float GetTurnState();
  // Moves the active units to a drawn frame, not past the recorded one; back again.
  void SetFrameState(float frame);
  void ResetTurnState();
  // The frame-interpolation flag of every unit.
  void SetInterpolate(bool on);

  WalkerBlendUnit* GetUnit(int i) const { return i >= 0 && i < kMaxUnits ? mUnits[i] : nullptr; }
  void SetWeight(int i, float weight) {
    if (WalkerBlendUnit* u = GetUnit(i)) u->mWeight = weight;
  }
  void SetMask(int i, uint64_t mask) {
    if (WalkerBlendUnit* u = GetUnit(i)) u->mMask.bits = mask;
  }

  bool mReversed = false;
  int32_t mActiveUnits = 0;
  int32_t mUnitCount = 0;
  float mTime = 0.0f;
  float mTimeScale = 0.0f;
  float mDuration = 0.0f;
  float mTurnState = 0.0f;

 private:
  WalkerBlendUnit* mUnits[kMaxUnits] = {};
};
