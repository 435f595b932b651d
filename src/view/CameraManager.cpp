#include "view/CameraManager.h"

#include "core/VekNotBuilt.h"
#include "core/VekQuaternion.h"
#include "render/SKRenderer.h"

CameraManager& CameraManager::Instance() {
  static CameraManager instance;
  return instance;
}

void CameraManager::EnableScene(bool enable) { mSceneEnabled = enable; }

void CameraManager::ClearShake() {}
void CameraManager::Update(float) {
  for (int i = 0; i < mViewCount; ++i) mViewCameras[i].SetMatrix(mChase[i]);
}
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
bool CameraManager::IsInsideAnyCamera(const VekVector3&, float, float) {
  VEK_NOT_BUILT("CameraManager::IsInsideAnyCamera");
  return false;
}

void CameraManager::Create(int numCameras) {
  CameraManager& m = Instance();
  m.mViewCount = numCameras < 1 ? 1 : numCameras > kMaxViews ? kMaxViews : numCameras;
  for (int i = 0; i < m.mViewCount; ++i) {
    m.mChase[i] = gMatrixIdentity;
    VuvCamera& camera = m.mViewCameras[i];
    camera.SetPerspective(1.0f, 100.0f, kFieldOfView, kAspect);
    camera.SetMatrix(m.mChase[i]);
    SKRenderer::AddView({0.0f, 0.0f, 1.0f, 1.0f}, &camera);
  }
}

const VekMatrix& CameraManager::GetChaseCameraMatrix(int view) const {
  return mChase[view < 0 || view >= kMaxViews ? 0 : view];
}

void CameraManager::SetChaseCameraMatrix(int view, const VekMatrix& matrix) {
  if (view < 0 || view >= kMaxViews) return;
  mChase[view] = matrix;
  mViewCameras[view].SetMatrix(matrix);
}

void CameraManager::ScriptSetCameraPosition(float x, float y, float z) {
  VekMatrix m = Instance().mChase[0];
  m.SetTranslation({x, y, z});
  Instance().SetChaseCameraMatrix(0, m);
}

void CameraManager::ScriptSetCameraRotation(float w, float x, float y, float z) {
  CameraManager& c = Instance();
  c.SetChaseCameraMatrix(0, VekMatrix(VekQuaternion(x, y, z, w), c.mChase[0].GetTranslation()));
}
