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

// How far behind the pivot the camera may stand, looking along dir: a metre short of what the
// two rays, above and below the pivot, meet within the camera's distance. The rays pass over the
// body itself: from a pivot inside it they would stop at once.
float DeathCamera::Behind(const VekVector3& pivot, const VekVector3& dir, const GameObject* body) {
  const VekVector3 lift{0.0f, kRayHeight, 0.0f};
  const float f =
      std::min(CameraHooks::RayHit(pivot + lift, pivot + lift - dir * kDistance, body),
               CameraHooks::RayHit(pivot - lift, pivot - lift - dir * kDistance, body));
  return f * kDistance - 1.0f;
}

void DeathCamera::Update(float t) {
  mTime += t;
  const GameObject* body = mFollowed ? mFollowed->GetGameObject() : nullptr;
  if (CameraHooks::HasBody(body)) {
    mLook = CameraHooks::ObjectMatrix(body).GetTranslation() + VekVector3{0.0f, kLookHeight, 0.0f};
  }
  float k = 1.0f;
  if (mTime < kZoomOutTime) {
    k = mTime / kZoomOutTime;
  } else if (mTime > kTargetViewTime && mKiller != nullptr) {
    k = std::min(0.5f * (mTime - kTargetViewTime), 1.0f);
  }
  // The first framing: from above and behind the body toward it. Something close behind its
  // pivot holds the camera at the pivot, which stands clear of the body; a wall less than a
  // metre behind would otherwise put it a metre forward, inside the body it looks at.
  VekVector3 dir = Normalize(mLook - mStart);
  VekVector3 goal = mStart - dir * std::max(Behind(mStart, dir, body), 0.0f);
  VekVector3 eye;
  if (mTime > kTargetViewTime && mKiller != nullptr && sKillerEyePoint &&
      sKillerEyePoint(mKiller, eye) && SquaredLength(eye - mLook) > 0.0f) {
    // The swing toward the killer turns about the body: from behind it, or, with a wall close
    // behind, from between the body and the killer.
    dir = Normalize(eye - mLook);
    goal = mLook - dir * Behind(mLook, dir, body);
  }
  const VekVector3 z = Normalize(-dir);
  // A killer straight above or below the body gives no side from the vertical: the camera
  // keeps its own.
  VekVector3 side = CrossProduct(VekVector3{0.0f, 1.0f, 0.0f}, -dir);
  if (SquaredLength(side) < 1e-8f) {
    side = mMatrix.GetXAxis();
    side = side - z * DotProduct(side, z);
    if (SquaredLength(side) < 1e-8f) side = VekVector3{1.0f, 0.0f, 0.0f} - z * z.x;
  }
  const VekVector3 x = Normalize(side);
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
