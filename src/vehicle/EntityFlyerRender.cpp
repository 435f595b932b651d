// The flyer's drawing and its camera answers: the skeleton from the take-off clip or the
// steering clip, aimers and turrets in the shared pose, the stencil shadow and the model; the
// first-person and chase camera matrices (beside the flyer while it tows a walker), zoom and
// field of view.
#include <cmath>

#include "entity/ControllableClass.h"
#include "entity/GameModel.h"
#include "entity/GameObjectInterpolator.h"
#include "entity/MountedTurret.h"
#include "entity/StencilShadow.h"
#include "anim/ZephyrAnim.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "vehicle/EntityFlyer.h"
#include "view/FirstPerson.h"
#include "weapon/Aimer.h"
#include "weapon/Weapon.h"
#include "world/VuvTerrain.h"

namespace {

constexpr float kShadowReach = 500.0f;     // metres the stencil shadow may reach
const VekVector3 kTowOffset{2.0f, 0.5f, 8.0f};  // the chase camera beside a towing flyer, x radius

}  // namespace

bool EntityFlyer::RenderTrackable(unsigned int player) const {
  for (int i = 0; i < mSeats.turretCount; ++i) {
    const int occupant = mSeats.turrets[i]->GetPlayerIndex();
    if (!mSeats.turrets[i]->RenderTrackable(static_cast<unsigned int>(occupant))) return false;
  }
  // A pilot zoomed through a first-person sight hides the flyer in his own viewport.
  return vehicle_detail::RenderTrackable(true, *this, *this, GetWeaponPtr(GetWeaponIndex(0)), player);
}

void EntityFlyer::Render(uint8_t level, float alpha, uint32_t flags) {
  if (!RenderTrackable(static_cast<unsigned int>(GetPlayerIndex()))) return;
  const EntityFlyerClass& c = *mFlyerClass;
  flags = c.IsDynamic() ? flags & ~VuvModel::kRenderStaticLighting
                        : flags | VuvModel::kRenderStaticLighting;

  if (mSkeleton.GetShared()) {
    if (ZephyrAnim* clip = c.mTakeOffAnimation) {
      // The landing gear by the lift fraction.
      mPoseFrame = mLiftFraction * float(clip->GetFrameCount() - 1);
      mPoseBlend = 0.0f;
      mDynPose.SetAnimation(clip, 30.0f);
      mDynPose.SetFrameNumFloat(mPoseFrame);
      mDynPose.Update(0.0f);
      mStaticPose.Set(mDynPose, true);
      mSkeleton.BuildWorldMatrices(gMatrixIdentity);
      mPose.ConvertFromZephyrPose(mStaticPose);
    } else if (ZephyrAnim* steering = c.mSteeringAnimation) {
      // Rows by speed (full, middle, minimum), columns by the turn input.
      const float s = mForwardSpeed;
      float t = 1.0f;
      if (s <= c.mMinSpeed) {
        t = -1.0f;
      } else if (s < c.mMidSpeed) {
        t = (s - c.mMidSpeed) / (c.mMidSpeed - c.mMinSpeed);
      } else if (s < c.mMaxSpeed) {
        t = (s - c.mMidSpeed) / (c.mMaxSpeed - c.mMidSpeed);
      }
      const float a = GetAxis(kAxisTurn);
      mPoseFrame = 4.0f + a;
      mPoseBlendFrame = t > 0.0f ? 1.0f + a : 7.0f + a;
      mPoseBlend = std::fabs(t);
      mDynPose.SetAnimation(steering, 30.0f);
      mDynPose.mLooping = false;
      mDynPose.SetFrameNumFloat(mPoseFrame);
      mDynPose.Update(0.0f);
      mStaticPose.Set(mDynPose, true);
      mDynPose.SetFrameNumFloat(mPoseBlendFrame);
      mDynPose.Update(0.0f);
      mStaticPose.Blend(mDynPose, mPoseBlend);
      mSkeleton.BuildWorldMatrices(gMatrixIdentity);
      mPose.ConvertFromZephyrPose(mStaticPose);
    }
  }

  // In network play without frame lock the drawn matrix is the blend of the recorded turns.
  VekMatrix m = GetSmoothedMatrix();
  if (RecordsTurns()) gameObjectInterpolator.GetMatrix(GetInterpolationSlot(), m);
  const VekMatrix inverse = m.GetInverseFast();
  mSeats.Render(m, inverse, mPose, flags);

  const GameModel* model = GetModel();
  if (!model) return;
  const VuvModel* renderModel = model->GetVuvModel();
  if (renderModel && renderModel->HasStencilShadow()) {
    // The shadow reaches down to the terrain under the sun, at least past the flyer itself.
    const float r = GetRenderRadius();
    const VekVector3 top = GetRenderPos() + VekVector3{0.0f, r, 0.0f};
    const VekVector3& sun = VuvLight::_vSunlightDir;
    float length = kShadowReach * VuvTerrain::RayHit(top, top + sun * kShadowReach, 0.05f, 5.0f);
    if (sun.y < 0.0f) length = std::max(length, 2.0f * r / -sun.y);
    entity_detail::SetStencilShadow(GetRenderPos(), r, length);
    flags |= VuvModel::kRenderStencilShadow;
  }
  model->Render(level, alpha, m, &mPose, VuvColor::WHITE, flags, nullptr);
}

void EntityFlyer::SetupCameraTrackMatrix(VekMatrix& out, float dt) const {
  const VekMatrix m = GetSmoothedMatrix();
  if (IsAlive() && (zoomed || IsFirstPersonView())) {
    out = Aimer::DirectionMatrix(-mLookDirection, m.GetYAxis(), mEyePoint);
    const int view = LocalFirstPersonView();
    if (view >= 0 && !zoomed) FirstPerson::UpdateCamera(static_cast<unsigned int>(view), out);
    return;
  }
  // The chase camera follows the body without its visual lean.
  VekMatrix lean;
  lean.SetRotateZ(-mBankTilt);
  lean.RotateX(-mPitchTilt);
  const VekMatrix leaned = lean * m;
  // Towing a walker, the camera moves beside the flyer on the walker's side, on a copy of the
  // type's setting.
  CameraTrackSetting track = mFlyerClass->mCameraTrack;
  if (const GameObject* walker = mTowCableWalker.Get()) {
    const CollisionObject* body = walker->GetCollisionObject();
    const VekVector3 at = body ? body->GetGridEntry().GetCollisionCenter()
                               : walker->GetMatrix().GetTranslation();
    const VekVector3 d = leaned.GetTranslation() - at;
    const float side =
        SquaredLength(d) > 0.0f && DotProduct(Normalize(d), m.GetXAxis()) > 0.0f ? 1.0f : -1.0f;
    const float radius = GetGridEntry().GetCollisionRadius();
    track.trackOffset = VekVector3{side * kTowOffset.x, kTowOffset.y, kTowOffset.z} * radius;
  }
  mLastTrackOffset = track.trackOffset;
  track.SetupCameraTrackMatrix(out, dt, leaned, mLookDirection, 1.0f, 1.0f, this);
}

void EntityFlyer::SetupCameraZoomFactor(float& zoom) const {
  const Weapon* weapon = GetWeaponPtr(GetWeaponIndex(0));
  zoom = zoomed && weapon ? weapon->GetZoomTurnFactor() : 1.0f;
}

void EntityFlyer::SetupCameraFOV(float& fov) const {
  vehicle_detail::SetupCameraFOV(IsAlive(), *this, *this, mFlyerClass->mControllableClass, fov);
}

void EntityFlyer::SetupInterpolatedCameraTrackMatrix(VekMatrix& camera) const {
  vehicle_detail::SetupInterpolatedCameraTrackMatrix(IsAlive(), *this, *this, camera);
}
