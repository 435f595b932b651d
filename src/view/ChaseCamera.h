#pragma once
// ChaseCamera: a view's third-person camera. It follows one object, asks it every set-up where
// the camera wants to be (Trackable::SetupCameraTrackMatrix), smooths a change of followed
// object over half a second along an arc, turns the picture by the camera shakes and eases zoom
// and field of view toward the object's.

#include "core/VekMatrix.h"
#include "view/GameCamera.h"

class ChaseCamera : public GameCamera {
 public:
  static constexpr int kMaxShakes = 4;
  static constexpr float kSwitchRate = 2.0f;            // the switch fraction per second
  static constexpr float kSwitchSnapSquared = 900.0f;   // longer switches are not smoothed
  static constexpr float kHeadHeight = 1.5f;            // the switch's collision ray start
  static constexpr float kShakeScale = 0.1f;            // radians per unit of shake
  static constexpr float kLensRate = 25.0f;             // zoom and field-of-view easing
  static constexpr float kDemoInterval = 10.0f;         // seconds on one demo object
  static constexpr float kDemoMoveInterpolation = 0.6f; // the demo's switch fraction at most
  static constexpr float kDemoRotInterpolation = 0.1f;  // the demo's rotation blend
  static constexpr int kDemoCutTransition = 2;          // the screen transition of demo cuts

  ChaseCamera(CameraManager* manager, int view) : GameCamera(manager, view) {}

  // A new object: the first one is taken at once, a later change blends over 0.5 s; shakes end.
  void SetOwner(Trackable* object);
  // A fifth shake is dropped; each decays at magnitude / duration per second.
  void AddShake(float magnitude, float duration);
  void ClearShake();

  void Update(float t) override;
  void SetupCamera(VuvCamera* camera, float t) override;
  void SetupInterpolatedCamera(VuvCamera* camera) override;
  void SetupIconVisibility(int view) override;
  VekVector3 GetVelocity() const override;

  const VekMatrix& GetMatrix() const { return mMatrix; }
  void SetMatrix(const VekMatrix& matrix) { mMatrix = matrix; }
  float GetShakeAmount() const { return mShakeAmount; }
  int GetShakeCount() const { return mShakeCount; }
  float GetTimeSinceChange() const { return mTimeSinceChange; }
  // A jolt of the followed object restarts the switch blend from there (the camera eases in).
  void SetTimeSinceChange(float elapsed) { mTimeSinceChange = elapsed; }
  float GetDemoCountdown() const { return mDemoCountdown; }

 private:
  VekMatrix mMatrix = gMatrixIdentity;
  float mTimeSinceChange = 1.0f;
  float mShakeAmount = 0.0f;
  int mShakeCount = 0;
  float mShakeMagnitude[kMaxShakes] = {};
  float mShakeRate[kMaxShakes] = {};
  float mDemoCountdown = kDemoInterval;
};
