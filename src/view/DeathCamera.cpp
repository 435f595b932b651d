#include "view/DeathCamera.h"

#include <algorithm>

#include "core/VekQuaternion.h"
#include "render/VuvCamera.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "view/Trackable.h"

bool (*DeathCamera::sKillerEyePoint)(const Character*, VekVector3&) = nullptr;
const Character* (*DeathCamera::sOwnCharacter)(const Trackable*) = nullptr;

void DeathCamera::SetInfo(Trackable* object, Character* killer, const VekMatrix& chase) {
  mFollowed = object;
  mMatrix = chase;
  mTime = 0.0f;
  mKiller = nullptr;
  const GameObject* body = object ? object->GetGameObject() : nullptr;
  if (!CameraHooks::HasBody(body)) return;
  const VekVector3 origin = CameraHooks::ObjectMatrix(body).GetTranslation();
  mLook = origin + VekVector3{0.0f, kLookHeight, 0.0f};
  VekVector3 d = chase.GetZAxis();
  d.y = 0.0f;
  d = Normalize(d);
  d.y = 0.5f;
  mStart = origin + VekVector3{0.0f, 1.0f, 0.0f} + d;
  const Character* own = sOwnCharacter ? sOwnCharacter(object) : nullptr;
  if (killer != nullptr && killer != own) mKiller = killer;
}

void DeathCamera::Update(float t) {
  mTime += t;
  const GameObject* body = mFollowed ? mFollowed->GetGameObject() : nullptr;
  if (CameraHooks::HasBody(body)) {
    mLook = CameraHooks::ObjectMatrix(body).GetTranslation() + VekVector3{0.0f, kLookHeight, 0.0f};
  }
  VekVector3 pivot = mStart;
  VekVector3 target = mLook;
  float k = 1.0f;
  if (mTime < kZoomOutTime) {
    k = mTime / kZoomOutTime;
  } else if (mTime > kTargetViewTime && mKiller != nullptr) {
    k = std::min(0.5f * (mTime - kTargetViewTime), 1.0f);
    VekVector3 eye;
    if (sKillerEyePoint && sKillerEyePoint(mKiller, eye)) {
      pivot = mLook;
      target = eye;
    }
  }
  const VekVector3 dir = Normalize(target - pivot);
  const VekVector3 lift{0.0f, kRayHeight, 0.0f};
  // The rays pass over the body itself: from a pivot inside it they would stop at once and put
  // the camera a metre past the pivot, inside the body.
  const float f =
      std::min(CameraHooks::RayHit(pivot + lift, pivot + lift - dir * kDistance, body),
               CameraHooks::RayHit(pivot - lift, pivot - lift - dir * kDistance, body));
  const VekVector3 goal = pivot - dir * (f * kDistance - 1.0f);
  const VekVector3 z = Normalize(-dir);
  const VekVector3 x = Normalize(CrossProduct(VekVector3{0.0f, 1.0f, 0.0f}, -dir));
  const VekVector3 y = CrossProduct(z, x);
  const VekQuaternion wanted(VekMatrix(x, y, z, VekVector3{0.0f, 0.0f, 0.0f}));
  const VekVector3 position = mMatrix.GetTranslation();
  mMatrix =
      VekMatrix(Interpolate(VekQuaternion(mMatrix), wanted, k), position + (goal - position) * k);
}

void DeathCamera::SetupCamera(VuvCamera* camera, float) {
  if (camera == nullptr) return;
  camera->SetMatrix(mMatrix);
  camera->SetZoom(1.0f);
}

void DeathCamera::SetupIconVisibility(int view) { mManager->SetIconVisibility(view, 0); }
