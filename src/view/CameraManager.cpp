#include "view/CameraManager.h"

CameraManager& CameraManager::Instance() {
  static CameraManager instance;
  return instance;
}

void CameraManager::EnableScene(bool enable) { mSceneEnabled = enable; }
