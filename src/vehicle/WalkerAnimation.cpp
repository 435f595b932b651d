/*
 * Looks up a walker's clips by name and plays them on pooled pose units. A WalkerAnimation holds
 * only the clips and their rate; Setup copies the rate, direction and start position into a
 * WalkerBlend, which then carries the playing state. From there Update advances the active units
 * and Blend layers them into a static pose. For drawing between turns, GetTurnState records a
 * frame, SetFrameState moves the units to an earlier one and ResetTurnState returns them to the
 * record.
 */
#include "vehicle/WalkerAnimation.h"

#include <algorithm>
#include <cstring>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "anim/ZephyrAnim.h"
#include "anim/ZephyrAnimBank.h"
#include "render/VuvAnimation.h"
#include "vehicle/VehiclePools.h"

namespace {

constexpr float kFramesPerSecond = 30.0f;

// Banks are searched in order by the hash of the name, so an earlier bank hides a clip of the same
// name in a later one. Null when no bank has it.
ZephyrAnim* FindClip(VuvAnimation* const* banks, int bankCount, const char* name) {
  const uint32_t hash = VekTEMPHash(name);
  for (int b = 0; b < bankCount; ++b) {
    ZephyrAnimBank* bank = banks[b] ? banks[b]->GetBank() : nullptr;
    if (!bank) continue;
    if (ZephyrAnim* clip = bank->Find(hash)) return clip;
  }
  return nullptr;
}

}  // namespace

WalkerAnimation::WalkerAnimation(VuvAnimation* const* banks, int bankCount, const char* names) {
  bankCount = std::clamp(bankCount, 0, 3);
  int count = 0;
  const char* p = names ? names : "";
  while (*p != '\0') {
    while (*p == ' ') ++p;
    if (*p == '\0') break;
    const char* end = p;
    while (*end != '\0' && *end != ' ') ++end;
    const size_t length = size_t(end - p);
    // Names past the third are still counted but not looked up. A name that is too long or not
    // found keeps its place with a null clip, so the names after it do not shift to another
    // variant.
    if (count < kMaxClips) {
      if (length > size_t(kMaxNameLength)) {
        VEK_WARN("walker: clip name \"%.20s...\" is over %d characters; no clip", p, kMaxNameLength);
      } else {
        char name[kMaxNameLength + 1];
        std::memcpy(name, p, length);
        name[length] = '\0';
        mClips[count] = FindClip(banks, bankCount, name);
      }
    }
    ++count;
    p = end;
  }
  // More names than the blends have units: the first three count.
  mClipCount = std::clamp(count, 1, kMaxClips);
  // At the initial scale of 1, a main clip of 60 frames lasts 60 / 30 = 2 seconds.
  if (mClips[0]) mDuration = float(mClips[0]->GetFrameCount()) / kFramesPerSecond / mTimeScale;
  // The variants count only as a pair: with one of them missing the set falls back to its main
  // clip.
  if (mClipCount > 1 && (!mClips[1] || !mClips[2])) mClipCount = 1;
}

bool WalkerAnimation::SetTimeScale(float scale) {
  // Written as a negated comparison so that NaN is refused as well.
  if (!(scale > 0.0f)) {
    VEK_WARN("walker: animation time scale %g is not above 0; ignored", double(scale));
    return false;
  }
  // Blends already started keep the rate that Start copied into them; a new scale reaches them at
  // their next Setup.
  mTimeScale = scale;
  if (mClips[0]) mDuration = float(mClips[0]->GetFrameCount()) / kFramesPerSecond / scale;
  return true;
}

void WalkerAnimation::Start(WalkerBlend& blend, float time, bool loop, bool reverse, int units) const {
  blend.mTime = time;
  blend.mTimeScale = mTimeScale;
  blend.mReversed = reverse;
  if (!mClips[0]) {
    blend.mActiveUnits = 0;
    blend.mDuration = 0.0f;
    return;
  }
  const float frames = float(mClips[0]->GetFrameCount());
  blend.mDuration = frames / kFramesPerSecond / mTimeScale;
  float t = time;
  // Reversed play measures the time from the end. For 60 frames at scale 2 the duration is 1
  // second, so a time of 0.25 starts at position 0.75, and forwards at 0.25.
  if (reverse) {
    blend.mTime = blend.mDuration - time;
    t = mDuration - time;
  }
  const float position = t * mTimeScale * kFramesPerSecond / frames;
  // The blend may own fewer units than asked for when its pool ran short, and GetUnit would return
  // null for the rest.
  units = std::min(units, blend.mUnitCount);
  blend.mActiveUnits = units;
  for (int i = 0; i < units; ++i) {
    WalkerBlendUnit* unit = blend.GetUnit(i);
    ZephyrPoseDyn<64>& pose = unit->pose;
    pose.mLooping = loop;
    pose.mReverse = reverse;
    pose.SetAnimation(mClips[i], kFramesPerSecond);
    pose.mPosition = position;
    // The root joint's translation at the start position becomes the pose's mRootTranslation,
    // replacing what an earlier clip left there. The update by 0 then follows without advancing
    // play.
    ZephyrTransform root;
    pose.GetJointTransform(root, 0, position);
    pose.mRootTranslation = root.translation;
    pose.Update(0.0f);
  }
}

void WalkerAnimation::Setup(WalkerBlend& blend, float time, bool loop, bool reverse) const {
  Start(blend, time, loop, reverse, 1);
}

void WalkerAnimationIdle::Setup(WalkerBlend& blend, float time, bool loop, bool reverse) const {
  // Without both variants the base version starts unit 0 alone, so no unit is given a null clip.
  if (!mClips[1] || !mClips[2]) {
    WalkerAnimation::Setup(blend, time, loop, reverse);
    return;
  }
  Start(blend, time, loop, reverse, mClipCount);
}

// ---- WalkerBlend ----

WalkerBlend::WalkerBlend(int units, ZephyrSkeleton<64>& skeleton) {
  mUnitCount = std::clamp(units, 0, kMaxUnits);
  for (int i = 0; i < mUnitCount; ++i) {
    WalkerBlendUnit* unit = VehiclePools::BlendUnit().New<WalkerBlendUnit>();
    if (!unit) {
      // Units are filled from slot 0 without gaps, so cutting the count here keeps every slot
      // below mUnitCount valid.
      mUnitCount = i;
      break;
    }
    unit->pose.Open(skeleton);
    unit->pose.mReverse = mReversed;
    mUnits[i] = unit;
  }
  if (mUnits[0]) mUnits[0]->mWeight = 1.0f;
}

WalkerBlend::~WalkerBlend() {
  for (WalkerBlendUnit*& unit : mUnits) {
    VehiclePools::BlendUnit().Delete(unit);
    unit = nullptr;
  }
}

WalkerBlend* WalkerBlend::Create(int units, ZephyrSkeleton<64>& skeleton) {
  return VehiclePools::Blend().New<WalkerBlend>(units, skeleton);
}

void WalkerBlend::Destroy(WalkerBlend* blend) { VehiclePools::Blend().Delete(blend); }

void WalkerBlend::Reverse() {
  mReversed = !mReversed;
  for (int i = 0; i < mActiveUnits; ++i) mUnits[i]->pose.mReverse = mReversed;
}

void WalkerBlend::Update(float dt) {
  // mTime runs in unscaled seconds while the poses get scaled ones: at scale 2, a dt of 0.1 moves
  // mTime by 0.1 and the poses by 0.2. mTime is neither wrapped nor clamped here.
  mTime += mReversed ? -dt : dt;
  for (int i = 0; i < mActiveUnits; ++i) mUnits[i]->pose.Update(dt * mTimeScale);
}

void WalkerBlend::Blend(ZephyrPoseStatic<64>& pose) {
  // Unit 0 is set, not blended, so it must come first, and its weight is not consulted.
  if (mUnits[0] && mUnits[0]->pose.GetAnim()) pose.Set(mUnits[0]->pose, mUnits[0]->mMask, false);
  for (int i = 1; i < mActiveUnits; ++i) {
    WalkerBlendUnit* unit = mUnits[i];
    if (unit->mWeight > 0.0f && unit->pose.GetAnim()) pose.Blend(unit->pose, unit->mMask, unit->mWeight);
  }
}

float WalkerBlend::GetTurnState() {
  const WalkerBlendUnit* unit = mUnits[0];
  const ZephyrAnim* clip = unit ? unit->pose.GetAnim() : nullptr;
  // Position 0.5 in a clip of 31 frames is frame 30 * 0.5 = 15. Without a clip the record becomes
  // 0.
  mTurnState = clip ? float(clip->GetFrameCount() - 1) * unit->pose.mPosition : 0.0f;
  return mTurnState;
}

void WalkerBlend::SetFrameState(float frame) {
  if (frame > mTurnState) return;  // a frame ahead of the last simulated one is not shown
  for (int i = 0; i < mActiveUnits; ++i) {
    mUnits[i]->pose.SetFrameNumFloat(frame);
    mUnits[i]->pose.Update(0.0f);
  }
}

void WalkerBlend::ResetTurnState() {
  for (int i = 0; i < mActiveUnits; ++i) {
    mUnits[i]->pose.SetFrameNumFloat(mTurnState);
    mUnits[i]->pose.Update(0.0f);
  }
}

void WalkerBlend::SetInterpolate(bool on) {
  for (WalkerBlendUnit* unit : mUnits) {
    if (unit) unit->pose.mInterpolate = on;
  }
}
