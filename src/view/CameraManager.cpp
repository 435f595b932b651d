#include "view/CameraManager.h"

#include "core/VekNotBuilt.h"

CameraManager& CameraManager::Instance() {
  static CameraManager instance;
  return instance;
}

void CameraManager::EnableScene(bool enable) { mSceneEnabled = enable; }

void CameraManager::ClearShake() {}
void CameraManager::Update(float) {}
void CameraManager::FreeLook(int view) {
  if (view == 0 || view == 1) mFreeLook[view] = true;
}
void CameraManager::ChaseMode(int view) {
  if (view == 0 || view == 1) mFreeLook[view] = false;
}
bool CameraManager::IsFreeLook(int view) const {
  return (view == 0 || view == 1) && mFreeLook[view];
}
void CameraManager::SetChaseCameraShot(int, int) {}
void CameraManager::SetChaseCameraRandomShot(int) {}
void CameraManager::QuickSetupCameras() {}

const VekMatrix& CameraManager::GetActiveCameraMatrix(int view) const {
  if (view < 0 || view >= mActiveCameraCount) view = 0;
  return mActiveCameras[view];
}

void CameraManager::SetActiveCameraMatrix(int view, const VekMatrix& matrix) {
  if (view < 0 || view >= kMaxViews) return;
  mActiveCameras[view] = matrix;
  if (mActiveCameraCount <= view) mActiveCameraCount = view + 1;
}
void CameraManager::Create(int) { VEK_NOT_BUILT("CameraManager::Create"); }

bool CameraManager::IsInsideAnyCamera(const VekVector3&, float, float) {
  VEK_NOT_BUILT("CameraManager::IsInsideAnyCamera");
  return false;
}
