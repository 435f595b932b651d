#pragma once
// FirstPersonCameraManager: plays keyframed camera paths over one local player's first-person
// camera – a roll, going prone, standing up, landing, the walking bob. A path is up to six
// Hermite segments of a position offset (in the camera's axes) and an orientation offset
// (angles about X, Y and Z). A path started while another runs continues smoothly from the
// running one's value and slope.

#include "core/VekHermiteVector3.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "script/CamPathInfo.h"

class FirstPersonCameraManager {
 public:
  static constexpr int kMaxSegments = CamPathInfo::kMaxKeys;
  static constexpr float kBobSegment = 0.2f;

  // Starts a path of count keys (at most six are used); returns its total time. A path without
  // keys leaves the camera as it is.
  float SetCameraPath(const VekVector3* position, const VekVector3* positionSlope,
                      const VekVector3* orientation, const VekVector3* orientationSlope,
                      const float* time, unsigned int count);
  float SetCameraPath(const CamPathInfo& path) {
    return SetCameraPath(path.Vec, path.Slope, path.Ore, path.RSlope, path.Time,
                         static_cast<unsigned int>(path.Size));
  }
  // Moves the path on by t seconds and applies it to the camera matrix.
  void Update(VekMatrix& camera, float t);
  // The walking bob: up by 0.1 a and back, twice, over 0.8 s.
  void ViewBob(float amount);
  // A running bob's offset fades out over the given seconds.
  void FadeOut(float seconds);
  // Stops any path.
  void Stop();
  // Clears the bob and fade flags (a posture change takes over).
  void ClearBobAndFade() { mBob = mFade = false; }

  bool IsPlaying() const { return mSegment >= 0; }
  bool IsBobbing() const { return mBob; }
  bool IsFading() const { return mFade; }
  const VekVector3& GetOrientationOffset() const { return mOrientationOffset; }
  const VekVector3& GetLastPosition() const { return mLastPosition; }
  // The position offset of the running segment now (zero when idle).
  VekVector3 GetPositionOffset() const;

 private:
  float Progress() const;

  VekHermiteVector3 mPosition[kMaxSegments];
  VekHermiteVector3 mOrientation[kMaxSegments];
  float mDuration[kMaxSegments] = {};
  float mTimeLeft = 0.0f;
  int mSegment = -1;
  VekVector3 mLastPosition{0.0f, 0.0f, 0.0f};
  VekVector3 mOrientationOffset{0.0f, 0.0f, 0.0f};
  int mSegmentCount = 0;
  bool mBob = false;
  bool mFade = false;
  VekVector3 mFadeOffset{0.0f, 0.0f, 0.0f};
};
