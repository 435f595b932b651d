#include "view/CameraManager.h"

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
