#include "view/CameraManager.h"

CameraManager& CameraManager::Instance() {
  static CameraManager instance;
  return instance;
}

void CameraManager::EnableScene(bool enable) { mSceneEnabled = enable; }

const VekMatrix& CameraManager::GetActiveCameraMatrix(int view) const {
  if (view < 0 || view >= mActiveCameraCount) view = 0;
  return mActiveCameras[view];
}

void CameraManager::SetActiveCameraMatrix(int view, const VekMatrix& matrix) {
  if (view < 0 || view >= kMaxViews) return;
  mActiveCameras[view] = matrix;
  if (mActiveCameraCount <= view) mActiveCameraCount = view + 1;
}
