#pragma once
// CameraManager: the views of the game. Placeholder until cameras are built: it remembers
// the views' modes and the world matrices of their active cameras, and gives each camera of a
// state one full-screen view of the render front end whose camera follows the view's chase
// camera (which the mission script places).

#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "render/VuvCamera.h"

class CameraManager {
 public:
  static CameraManager& Instance();
  // A state's camera views, numCameras of them (1 for one player).
  static void Create(int numCameras);
  void EnableScene(bool enable);
  bool IsSceneEnabled() const { return mSceneEnabled; }
  // Views are 0 and 1. Free look and chase mode are remembered per view.
  void ClearShake();
  void Update(float seconds);
  void FreeLook(int view);
  void ChaseMode(int view);
  bool IsFreeLook(int view) const;
  void SetChaseCameraShot(int view, int shot);
  void SetChaseCameraRandomShot(int view);
  void QuickSetupCameras();

  static constexpr int kMaxViews = 2;
  // The active cameras of the views: how many, and each one's world matrix.
  int GetActiveCameraCount() const { return mActiveCameraCount; }
  const VekMatrix& GetActiveCameraMatrix(int view) const;
  // Sets the active camera of a view (below kMaxViews); the count grows to cover it.
  void SetActiveCameraMatrix(int view, const VekMatrix& matrix);
  // No active camera.
  void ClearActiveCameras() { mActiveCameraCount = 0; }
  // Whether a sphere (centre, radius) lies in some camera's view with extra metres added to
  // its range; the views have no frustum yet, so none sees it.
  static bool IsInsideAnyCamera(const VekVector3& centre, float radius, float extra);

  // The chase camera of a view (below kMaxViews): its world matrix, rows X, Y, Z axis and
  // position, looking down -Z.
  const VekMatrix& GetChaseCameraMatrix(int view) const;
  void SetChaseCameraMatrix(int view, const VekMatrix& matrix);
  // The script's placement of the first view's chase camera.
  static void ScriptSetCameraPosition(float x, float y, float z);
  static void ScriptSetCameraRotation(float w, float x, float y, float z);
  // The render camera of a view.
  const VuvCamera& GetViewCamera(int view) const {
    return mViewCameras[view < 0 || view >= kMaxViews ? 0 : view];
  }
  // The views' horizontal field of view (radians) and aspect (height over width).
  static constexpr float kFieldOfView = 1.2f;
  static constexpr float kAspect = 0.75f;

 private:
  VekMatrix mChase[kMaxViews] = {gMatrixIdentity, gMatrixIdentity};
  VuvCamera mViewCameras[kMaxViews];
  int mViewCount = 0;
  bool mSceneEnabled = false;
  bool mFreeLook[2] = {false, false};
  VekMatrix mActiveCameras[kMaxViews];
  int mActiveCameraCount = 0;
};
