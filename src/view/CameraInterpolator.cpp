/*
 * Keeps the last two turn matrices of one renderer camera and writes a blend of them back into
 * that same camera every frame. Record therefore has to run after the camera was set up anew for
 * the turn, or it would store a blended matrix.
 */
#include "view/CameraInterpolator.h"

#include "core/VekQuaternion.h"
#include "render/VuvCamera.h"
#include "view/CameraHooks.h"
#include "view/GameCamera.h"

CameraInterpolator& CameraInterpolator::Instance() {
  static CameraInterpolator* instance = new CameraInterpolator();
  return *instance;
}

void CameraInterpolator::Reset() {
  mCount = 0;
  mCamera = nullptr;
  mGameCamera = nullptr;
}

void CameraInterpolator::Record(VuvCamera* camera, GameCamera* game) {
  mCamera = camera;
  mGameCamera = game;
  if (camera == nullptr) {
    mCount = 0;
    return;
  }
  mRecords[mCount % 2] = camera->GetMatrix();
  ++mCount;
}

bool CameraInterpolator::Update(float) {
  Blend(CameraHooks::TurnRatio());
  return true;
}

void CameraInterpolator::Blend(float ratio) {
  if (mCount < 2 || mCamera == nullptr) return;
  // The slots alternate: after three records the older is slot 1 and the newer slot 0.
  const VekMatrix& a = mRecords[(mCount - 2) % 2];
  const VekMatrix& b = mRecords[(mCount - 1) % 2];
  const VekVector3 position =
      a.GetTranslation() + (b.GetTranslation() - a.GetTranslation()) * ratio;
  mCamera->SetMatrix(VekMatrix(Interpolate(VekQuaternion(a), VekQuaternion(b), ratio), position));
  if (mGameCamera != nullptr) mGameCamera->SetupInterpolatedCamera(mCamera);
}
