#pragma once
// CameraManager: the views of the game. Placeholder until cameras are built: it holds the
// world matrices of the views' active cameras that the views would set.

#include "core/VekMatrix.h"

class CameraManager {
 public:
  static CameraManager& Instance();
  void EnableScene(bool enable);
  bool IsSceneEnabled() const { return mSceneEnabled; }

  static constexpr int kMaxViews = 2;
  // The active cameras of the views: how many, and each one's world matrix.
  int GetActiveCameraCount() const { return mActiveCameraCount; }
  const VekMatrix& GetActiveCameraMatrix(int view) const;
  // Sets the active camera of a view (below kMaxViews); the count grows to cover it.
  void SetActiveCameraMatrix(int view, const VekMatrix& matrix);
  // No active camera.
  void ClearActiveCameras() { mActiveCameraCount = 0; }

 private:
  bool mSceneEnabled = false;
  VekMatrix mActiveCameras[kMaxViews];
  int mActiveCameraCount = 0;
};
