#include "view/CameraManager.h"

#include "core/VekNotBuilt.h"

CameraManager& CameraManager::Instance() {
  static CameraManager instance;
  return instance;
}

void CameraManager::EnableScene(bool enable) { mSceneEnabled = enable; }

void CameraManager::Create(int) { VEK_NOT_BUILT("CameraManager::Create"); }
