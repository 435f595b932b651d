/*
 * Steps through Hermite segments and lays their offsets over a camera matrix. SetCameraPath fills
 * the segments, also for ViewBob, and Update takes time off mTimeLeft, turns the rest into a
 * progress and moves on once that reaches 1. A negative mSegment means idle; mFade makes the
 * position shrink from mFadeOffset instead of following a segment.
 */
#include "view/FirstPersonCameraManager.h"

#include <algorithm>

// With 0.05 s left of 0.2 s this is 0.75, and an overshoot is capped at 1. A duration of 0 counts
// as finished, which avoids the division and ends the segment in one update.
float FirstPersonCameraManager::Progress() const {
  if (mSegment < 0) return 0.0f;
  const float duration = mDuration[mSegment];
  if (!(duration > 0.0f)) return 1.0f;
  return std::min(1.0f - mTimeLeft / duration, 1.0f);
}

VekVector3 FirstPersonCameraManager::GetPositionOffset() const {
  if (mSegment < 0) return {0.0f, 0.0f, 0.0f};
  return mFade ? mFadeOffset * (1.0f - Progress()) : mPosition[mSegment].Evaluate(Progress());
}

// Segment 0 leads from the present offset to key 0, segment i from key i - 1 to key i. Without
// keys, or with a null array, a running path goes on untouched.
float FirstPersonCameraManager::SetCameraPath(const VekVector3* p, const VekVector3* s,
                                              const VekVector3* o, const VekVector3* r,
                                              const float* time, unsigned int count) {
  const int n = static_cast<int>(std::min(count, static_cast<unsigned int>(kMaxSegments)));
  if (n == 0 || !p || !s || !o || !r || !time) return 0.0f;
  // The new path starts where the running one is, with its slope; from rest otherwise.
  VekVector3 startPosition{0.0f, 0.0f, 0.0f}, startPositionSlope{0.0f, 0.0f, 0.0f};
  VekVector3 startOrientation = mOrientationOffset, startOrientationSlope{0.0f, 0.0f, 0.0f};
  // The start values must be read before the loop below overwrites the segments they come from.
  if (mSegment >= 0 && !mFade) {
    const float u = Progress();
    startPosition = mPosition[mSegment].Evaluate(u);
    startPositionSlope = mPosition[mSegment].Derivative(u);
    startOrientation = mOrientation[mSegment].Evaluate(u);
    startOrientationSlope = mOrientation[mSegment].Derivative(u);
  } else if (mSegment >= 0) {
    startPosition = GetPositionOffset();
  }
  mSegmentCount = n;
  float total = 0.0f;
  for (int i = 0; i < n; ++i) {
    if (i == 0) {
      mPosition[0].Set(startPosition, p[0], startPositionSlope, s[0], 1.0f);
      mOrientation[0].Set(startOrientation, o[0], startOrientationSlope, r[0], 1.0f);
    } else {
      mPosition[i].Set(p[i - 1], p[i], s[i - 1], s[i], 1.0f);
      mOrientation[i].Set(o[i - 1], o[i], r[i - 1], r[i], 1.0f);
    }
    mDuration[i] = time[i];
    total += time[i];
  }
  mFade = false;
  mTimeLeft = mDuration[0];
  mSegment = 0;
  return total;
}

void FirstPersonCameraManager::Update(VekMatrix& camera, float t) {
  if (mSegment >= 0) {
    mTimeLeft -= t;
    const float u = Progress();
    if (!mFade) {
      // The offset is in the camera's axes, so it is rotated by the camera before the turn below
      // changes that rotation.
      camera.Translate(camera.ApplyRotation(mPosition[mSegment].Evaluate(u)));
      mOrientationOffset = mOrientation[mSegment].Evaluate(u);
      mLastPosition = camera.GetTranslation();
      VekMatrix turn = gMatrixIdentity;
      turn.RotateX(mOrientationOffset.x);
      turn.RotateY(mOrientationOffset.y);
      turn.RotateZ(mOrientationOffset.z);
      camera = turn * camera;
    } else {
      camera.Translate(camera.ApplyRotation(mFadeOffset * (1.0f - u)));
    }
    if (u >= 1.0f) {
      // The overshoot is dropped: the next segment starts from its beginning.
      if (++mSegment < mSegmentCount && !mFade) {
        mTimeLeft = mDuration[mSegment];
      } else {
        // The last key was still applied above; from the next update the offset is gone, so only a
        // path that ends at zero ends without a jump.
        Stop();
      }
    }
  }
  mLastPosition = camera.GetTranslation();
}

// The amount scales the height but not the slopes.
void FirstPersonCameraManager::ViewBob(float amount) {
  const VekVector3 up{0.0f, 0.1f * amount, 0.0f};
  const VekVector3 rest{0.0f, 0.0f, 0.0f};
  const VekVector3 position[4] = {up, rest, up, rest};
  const VekVector3 slope[4] = {{0.1f, 0.1f, 0.0f}, {0.2f, 0.2f, 0.0f}, {0.2f, 0.1f, 0.0f}, rest};
  const VekVector3 zero[4] = {rest, rest, rest, rest};
  const float time[4] = {kBobSegment, kBobSegment, kBobSegment, kBobSegment};
  SetCameraPath(position, slope, zero, zero, time, 4);
  mBob = true;
}

void FirstPersonCameraManager::FadeOut(float seconds) {
  // Taken first, because it depends on the fields set below. An offset of 0.1 faded over 0.5 s is
  // 0.05 after 0.25 s.
  mFadeOffset = GetPositionOffset();
  mSegmentCount = 1;
  mSegment = 0;
  mDuration[0] = seconds;
  mTimeLeft = seconds;
  mFade = true;
  mBob = false;
}

void FirstPersonCameraManager::Stop() {
  mSegment = -1;
  // The next path takes its starting orientation from here.
  mOrientationOffset = {0.0f, 0.0f, 0.0f};
  mBob = mFade = false;
}
