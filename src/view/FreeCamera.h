#pragma once
// FreeCamera: flies about the level under mouse and keyboard, independent of the game. It runs
// on the system clock, so it keeps flying while the game is paused; it stands still once the
// match is over or while stopped. Four speed keys scale its move and turn speeds, each press
// once. It carries the developer's collision view and a movable test light; the console keys
// apostrophe, I and Q stop it, invert its pitch and switch its quake mode.

#include "core/VekMatrix.h"
#include "view/CameraHooks.h"
#include "view/GameCamera.h"

class VuvOmniLight;

class FreeCamera : public GameCamera {
 public:
  static constexpr float kMoveScale = 15.0f;    // units per second at full move input
  static constexpr float kTurnScale = 1.5f;     // radians per second per unit of mouse input
  static constexpr float kHeightScale = 3.0f;   // units per second of the up and down keys
  static constexpr float kPressed = 0.125f;
  // The console toggles "FreeCameraStop", "FreeCameraInvertAxis", "FreeCameraQuakeMode".
  static bool sStop;
  static bool sInvertAxis;
  static bool sQuakeControl;
  // The console variables "rendercollision" (also "debugmenu.rendercollision") and
  // "rendersphere": the free camera's collision views.
  static bool sRenderCollision;
  static bool sRenderSphere;
  // "freecamlight": a magenta test light at the origin (radius 30) with the sun and the ambient
  // darkened to a quarter; off removes it and gives both colours back exactly. A second on (or
  // off) changes nothing.
  static void SetTestLight(bool on);
  static bool HasTestLight();
  static const VuvOmniLight* GetTestLight();
  // The test light stands on the view's line this far ahead, or this much short of the first
  // surface the line meets there.
  static constexpr float kLightDistance = 20.0f;
  static constexpr float kLightDistanceFromSurface = 0.75f;
  // The collision view's ray length.
  static constexpr float kCollisionViewLength = 500.0f;

  FreeCamera(CameraManager* manager, int view) : GameCamera(manager, view) {}

  // Starts from a camera matrix: its position, and pitch and yaw of its Z axis.
  void SetMatrix(const VekMatrix& matrix);
  void Update(float t) override;
  void SetupCamera(VuvCamera* camera, float t) override;
  void SetupIconVisibility(int view) override;
  VekVector3 GetVelocity() const override { return mVelocity; }

  // The view matrix: pitch (negated with sInvertAxis) then yaw, at the position.
  VekMatrix GetViewMatrix() const;
  const VekVector3& GetPosition() const { return mMatrix.GetTranslation(); }
  float GetPitch() const { return mPitch; }
  float GetYaw() const { return mYaw; }
  float GetMoveFactor() const { return mMoveFactor; }
  float GetTurnFactor() const { return mTurnFactor; }

  void UpdateControlSpeed(const FreeCameraInputs& inputs);
  void UpdateTranslation(const FreeCameraInputs& inputs, float s);

 private:
  // With "rendercollision" or "rendersphere": a marker where the view's line meets the world
  // (yellow on an object, red elsewhere), the hit object's shapes and the camera's and the hit's
  // places as debug text.
  void RenderCollisionView(const VekMatrix& view) const;
  // Moves the test light along the view's line.
  static void PlaceTestLight(const VekMatrix& view);

  VekMatrix mMatrix = gMatrixIdentity;
  float mPitch = 0.0f;
  float mYaw = 0.0f;
  float mMoveFactor = 1.0f;
  float mTurnFactor = 1.0f;
  bool mLatch[4] = {false, false, false, false};
  VekVector3 mVelocity{0.0f, 0.0f, 0.0f};
};
