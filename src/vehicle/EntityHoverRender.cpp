// The hover's drawing and its camera answers: suspension bones, aimers and turrets in the
// shared pose, the stencil shadow and the model; the first-person and chase camera matrices,
// zoom and field of view.
#include <cmath>

#include "entity/ControllableClass.h"
#include "entity/EntityGeometryClass.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/GameObjectInterpolator.h"
#include "entity/MountedTurret.h"
#include "entity/PositionRules.h"
#include "entity/StencilShadow.h"
#include "render/SKRenderer.h"
#include "render/VuvLight.h"
#include "render/VuvCamera.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "render/VuvShadingState.h"
#include "vehicle/EntityHover.h"
#include "vehicle/detail/VehicleRules.h"
#include "view/FirstPerson.h"
#include "weapon/Aimer.h"
#include "weapon/Weapon.h"
#include "world/VuvTerrain.h"

namespace {

constexpr float kShadowReach = 150.0f;     // metres the stencil shadow may reach
constexpr float kBounceCameraLift = 1.75f;  // of the bounce, raising the chase camera
// The left and right tread materials of a ground-riding vehicle's model.
constexpr uint32_t kTreadMaterials[2] = {0xe75b2a14u, 0xe8744041u};

// An arm bone at p swung to the bounce: Z along the arm, X across it.
void ArmAxes(const VekVector3& p, float bounce, VekVector3& x, VekVector3& y, VekVector3& z) {
  const VekVector3 d = VekVector3{0.0f, p.y + bounce, p.z} - p;
  z = Normalize(d);
  x = Normalize(CrossProduct(VekVector3{0.0f, 1.0f, 0.0f}, d));
  y = CrossProduct(z, x);
}

}  // namespace

bool EntityHover::RenderTrackable(unsigned int player) const {
  return vehicle_detail::RenderTrackable(IsAlive(), *this, *this, GetWeaponPtr(GetWeaponIndex(0)), player);
}

void EntityHover::Render(uint8_t level, float alpha, uint32_t flags) {
  if (mKilled || !RenderTrackable(static_cast<unsigned int>(GetPlayerIndex()))) return;
  const EntityHoverClass& c = *mHoverClass;
  flags = c.IsDynamic() ? flags & ~VuvModel::kRenderStaticLighting
                        : flags | VuvModel::kRenderStaticLighting;

  // The steering pose from the recorded drive and steer, blended between turns.
  if (GetPilot() && c.mSteeringAnimation && mSkeleton.GetShared() && RecordsTurns()) {
    const float drive = gameObjectInterpolator.GetFloat(GetInterpolationSlot(), 0);
    const float steer = gameObjectInterpolator.GetFloat(GetInterpolationSlot(), 1);
    PoseSteering(4.0f + steer, drive > 0.0f ? steer + 1.0f : steer + 7.0f, std::fabs(drive), true);
  }

  // The suspension bone rides the bounce; its two arms swing to follow it.
  if (c.mSuspensionBone != 0) {
    if (VekMatrix* bone = mPose.FindJointMatrix(c.mSuspensionBone)) {
      bone->SetTranslation(c.mSuspensionBonePos + VekVector3{0.0f, mBounceOffset, 0.0f});
    }
    VekVector3 x, y, z;
    if (VekMatrix* arm = mPose.FindJointMatrix(c.mSuspensionArmBoneA)) {
      ArmAxes(c.mSuspensionArmPosA, mBounceOffset, x, y, z);
      arm->GetXAxis() = -z;
      arm->GetYAxis() = y;
      arm->GetZAxis() = x;
      arm->SetTranslation(c.mSuspensionArmPosA);
    }
    if (VekMatrix* arm = mPose.FindJointMatrix(c.mSuspensionArmBoneB)) {
      ArmAxes(c.mSuspensionArmPosB, mBounceOffset, x, y, z);
      arm->GetXAxis() = z;
      arm->GetYAxis() = y;
      arm->GetZAxis() = -x;
      arm->SetTranslation(c.mSuspensionArmPosB);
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
  if (level == 0 && renderModel && renderModel->HasStencilShadow()) {
    // The shadow reaches down to the terrain under the sun, at most its full reach.
    const VekVector3 top = GetRenderPos() + VekVector3{0.0f, GetRenderRadius(), 0.0f};
    const float reach =
        kShadowReach *
        VuvTerrain::RayHit(top, top + VuvLight::_vSunlightDir * kShadowReach, 0.05f, 5.0f);
    entity_detail::SetStencilShadow(GetRenderPos(), GetRenderRadius(), reach);
    flags |= VuvModel::kRenderStencilShadow;
  }
  if (c.mHoverHeight > 0.0f || level != 0 || !renderModel) {
    model->Render(level, alpha, m, &mPose, VuvColor::WHITE, flags, nullptr);
    return;
  }
  // A ground-riding vehicle's two tread materials scroll their textures by the treads' travel.
  VuvShadingPose shading;
  shading.BindToModel(renderModel);
  for (int side = 0; side < 2; ++side) {
    VuvShadingState* state = shading.CreateShadingState(kTreadMaterials[side]);
    VuvTextureTransform* scroll =
        state ? state->GetTextureTransformParam(SHADINGPARAM_TEXTURETRANSFORM) : nullptr;
    if (!scroll) continue;
    if (scroll->flag == 0) *scroll = VuvTextureTransform{1, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    scroll->e = mTreadScroll[side];
    scroll->f = 0.0f;
  }
  model->Render(level, alpha, m, &mPose, VuvColor::WHITE, flags, &shading);
  shading.Reset();
}

void EntityHover::SetupCameraTrackMatrix(VekMatrix& out, float dt) const {
  const VekMatrix m = GetSmoothedMatrix();
  if (IsAlive() && (zoomed || IsFirstPersonView())) {
    out = Aimer::DirectionMatrix(-mLookDirection, m.GetYAxis(), mEyePoint);
    const int view = LocalFirstPersonView();
    if (view >= 0 && !zoomed) FirstPerson::UpdateCamera(static_cast<unsigned int>(view), out);
    return;
  }
  const EntityHoverClass& c = *mHoverClass;
  VekMatrix body = m;
  if (c.mSuspensionBone != 0) {
    body.SetTranslation(m.GetTranslation() +
                        m.GetYAxis() * (kBounceCameraLift * (mBounceOffset - c.mSuspensionRest)));
  }
  // The chase camera follows the body without its visual lean.
  VekMatrix lean;
  lean.SetRotateZ(-mLeanRoll);
  lean.RotateX(-mLeanPitch);
  c.mCameraTrack.SetupCameraTrackMatrix(out, dt, lean * body, mLookDirection, 1.0f, 1.0f, this);
}

void EntityHover::SetupCameraZoomFactor(float& zoom) const {
  vehicle_detail::SetupCameraZoomFactor(*this, GetWeaponPtr(GetWeaponIndex(0)), zoom);
}

void EntityHover::SetupCameraFOV(float& fov) const {
  vehicle_detail::SetupCameraFOV(IsAlive(), *this, *this, mHoverClass->mControllableClass, fov);
}

void EntityHover::SetupInterpolatedCameraTrackMatrix(VekMatrix& camera) const {
  vehicle_detail::SetupInterpolatedCameraTrackMatrix(IsAlive(), *this, *this, camera);
}
