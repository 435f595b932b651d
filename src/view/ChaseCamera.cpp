#include "view/ChaseCamera.h"

#include <cmath>

#include "core/VekQuaternion.h"
#include "core/VekRandom.h"
#include "render/VuvCamera.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "view/Trackable.h"
#include "view/Tracker.h"

namespace {

// A uniform number in [0, 1) from the global generator.
float UnitRandom() {
  return static_cast<float>(VekRandom::_Global.GetUInt32() >> 8) * (1.0f / 16777216.0f);
}

}  // namespace

void ChaseCamera::SetOwner(Trackable* object) {
  if (object == mFollowed) return;
  mTimeSinceChange = mFollowed != nullptr ? 0.0f : 1.0f;
  mFollowed = object;
  ClearShake();
  mDemoCountdown = kDemoInterval;
}

void ChaseCamera::AddShake(float magnitude, float duration) {
  if (mShakeCount >= kMaxShakes) return;
  mShakeMagnitude[mShakeCount] = magnitude;
  // No duration: the shake lasts one update (a division by zero would never end it).
  mShakeRate[mShakeCount] = duration > 0.0f ? magnitude / duration : 3.4028235e38f;
  ++mShakeCount;
}

void ChaseCamera::ClearShake() {
  mShakeCount = 0;
  mShakeAmount = 0.0f;
}

void ChaseCamera::Update(float t) {
  mTimeSinceChange += t;
  mShakeAmount = 0.0f;
  for (int i = 0; i < mShakeCount; ++i) mShakeAmount += mShakeMagnitude[i];
  int kept = 0;
  for (int i = 0; i < mShakeCount; ++i) {
    const float left = mShakeMagnitude[i] - t * mShakeRate[i];
    if (left <= 0.0f) continue;
    mShakeMagnitude[kept] = left;
    mShakeRate[kept] = mShakeRate[i];
    ++kept;
  }
  mShakeCount = kept;

  // Demo mode shows random live units, each for ten seconds; while the picks find nothing new
  // the countdown stays run out and every update picks again.
  Trackable* candidate = nullptr;
  if (CameraHooks::DemoMode()) {
    mDemoCountdown -= t;
    if (mDemoCountdown < 0.0f || mFollowed == nullptr) candidate = CameraHooks::DemoCandidate();
  } else {
    // The AI camera, when its console variables have switched it on.
    candidate = CameraHooks::AICameraCandidate(mView);
  }
  const GameObject* body = candidate ? candidate->GetGameObject() : nullptr;
  if (candidate != nullptr && candidate != mFollowed && CameraHooks::HasBody(body) &&
      CameraHooks::ObjectAlive(body)) {
    SetOwner(candidate);
  }
}

void ChaseCamera::SetupCamera(VuvCamera* camera, float t) {
  if (camera == nullptr) return;
  if (mFollowed == nullptr) {
    camera->SetMatrix(mMatrix);
    camera->SetZoom(1.0f);
    return;
  }
  const VekQuaternion q0(mMatrix);
  const VekVector3 p0 = mMatrix.GetTranslation();
  float zoom = 1.0f;
  float fov = CameraManager::GetDefaultFOV();
  mFollowed->SetupCameraZoomFactor(zoom);
  mFollowed->SetupCameraFOV(fov);
  mFollowed->SetupCameraTrackMatrix(mMatrix, t);

  // A change of followed object swings the camera along an arc over half a second.
  float b = kSwitchRate * mTimeSinceChange;
  float r = b * b;
  const bool demo = CameraHooks::DemoMode();
  if (demo) {
    // The blend never ends: a lagging, smoothed camera for the whole demo.
    b = std::fmin(b, kDemoMoveInterpolation);
    r = kDemoRotInterpolation;
  }
  const Tracker* record = mFollowed->GetTracker();
  const bool firstPerson = record != nullptr && record->IsFirstPerson();
  if (!firstPerson && b < 1.0f && zoom == 1.0f) {
    const VekVector3 p1 = mMatrix.GetTranslation();
    const float distanceSquared = SquaredLength(p1 - p0);
    if (distanceSquared < kSwitchSnapSquared) {
      const VekQuaternion q1(mMatrix);
      mMatrix = VekMatrix(Interpolate(q0, q1, r), p1);
      const VekMatrix half(Interpolate(q0, q1, 0.5f), (p1 + p0) * 0.5f);
      const float l = 0.5f * std::sqrt(distanceSquared);
      const VekVector3 arc = half.GetTranslation() + half.GetZAxis() * (l * (1.0f - b));
      mMatrix.SetTranslation(p0 + (arc - p0) * b);
      const GameObject* body = mFollowed->GetGameObject();
      if (CameraHooks::HasBody(body)) {
        const VekVector3 head =
            CameraHooks::ObjectMatrix(body).GetTranslation() + VekVector3{0.0f, kHeadHeight, 0.0f};
        const VekVector3 d = mMatrix.GetTranslation() - head;
        if (SquaredLength(d) > 0.0f) {
          // Every body of the walls counts here, not only those that ordnance may hit.
          mMatrix.SetTranslation(head + d * CameraHooks::RayHit(head, head + d, body, false));
        }
      }
    } else {
      if (demo) {
        // The demo's cut to a far unit fades in through the transition kept for the cameras.
        CameraHooks::StartTransition(kDemoCutTransition, 1);
        mMatrix.Translate(mMatrix.GetZAxis() * 2.0f);
      }
      mTimeSinceChange = 1.0f;
    }
  }

  if (mShakeAmount > 0.0f) {
    float angle[3];
    for (float& a : angle) {
      const float u = 2.0f * UnitRandom() - 1.0f;
      a = kShakeScale * mShakeAmount * u * u * u;
    }
    VekMatrix shake = gMatrixIdentity;
    shake.RotateX(angle[0]);
    shake.RotateY(angle[1]);
    shake.RotateZ(angle[2]);
    mMatrix = shake * mMatrix;
  }

  camera->SetMatrix(mMatrix);
  const float k = std::exp(-kLensRate * t);
  camera->SetZoom(zoom + (camera->GetZoom() - zoom) * k);
  camera->SetFOV(fov + (camera->GetFOV() - fov) * k, mManager->GetViewAspect(mView));
}

void ChaseCamera::SetupInterpolatedCamera(VuvCamera* camera) {
  if (mFollowed == nullptr || camera == nullptr) return;
  VekMatrix copy = camera->GetMatrix();
  mFollowed->SetupInterpolatedCameraTrackMatrix(copy);
}

void ChaseCamera::SetupIconVisibility(int view) {
  unsigned int flags = 0;
  if (mFollowed != nullptr) mFollowed->SetupCameraIconVisibility(flags);
  mManager->SetIconVisibility(view, flags);
}

VekVector3 ChaseCamera::GetVelocity() const {
  if (mFollowed == nullptr) return {0.0f, 0.0f, 0.0f};
  return CameraHooks::ObjectVelocity(mFollowed->GetGameObject());
}
