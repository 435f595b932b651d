// The walker's drawing and its camera answers: aimers and turrets in the shared pose, the
// stencil shadow, the model on the drawn pose, the drop shadow, footprints and the dying
// effects; the first-person camera that bobs with the camera bone, and the chase camera.
#include <cmath>

#include "collision/CollisionModel.h"
#include "core/PerformanceTimer.h"
#include "core/VekMath.h"
#include "core/VekRandom.h"
#include "effects/DecalManager.h"
#include "effects/SKEffectClass.h"
#include "entity/AnimationClock.h"
#include "entity/ControllableClass.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/GameObjectInterpolator.h"
#include "entity/MountedTurret.h"
#include "entity/PositionRules.h"
#include "entity/StencilShadow.h"
#include "render/VuvCamera.h"
#include "render/VuvDropShadowManager.h"
#include "render/VuvLight.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "vehicle/EntityWalker.h"
#include "vehicle/WalkerLegPair.h"
#include "vehicle/detail/VehicleRules.h"
#include "view/CameraManager.h"
#include "view/FirstPerson.h"
#include "weapon/Aimer.h"
#include "weapon/Weapon.h"
#include "world/VuvTerrain.h"

namespace {

// The walker's drawing, in the developer's frame profiler.
PerformanceTimer gWalkerRenderTimer("WalkerRender", 0, -1.0f, VuvColor::BLACK);

constexpr float kShadowReach = 150.0f;     // metres the stencil shadow may reach
constexpr uint32_t kNoDropShadow = 0x10000u | 0x20000u | 0x200000u;
const uint32_t kPlayerShadow = VekHash("player_shadow").Get();
const VekVector3 kBoneNotRecorded{-66.6f, 66.6f, -66.6f};

}  // namespace

bool EntityWalker::RenderTrackable(unsigned int player) const {
  return vehicle_detail::RenderTrackable(IsAlive(), *this, *this, GetWeaponPtr(GetWeaponIndex(0)), player);
}

void EntityWalker::Render(uint8_t level, float alpha, uint32_t flags) {
  if (!RenderTrackable(static_cast<unsigned int>(GetPlayerIndex()))) return;
  for (int i = 0; i < mSeats.turretCount; ++i) {
    const Controllable* gunner = mSeats.turrets[i]->GetPilot();
    const int player = gunner ? gunner->GetPlayerIndex() : -1;
    if (!mSeats.turrets[i]->RenderTrackable(static_cast<unsigned int>(player))) return;
  }
  const PerformanceTimer::Scope timed(gWalkerRenderTimer);
  const EntityWalkerClass& c = *mWalkerClass;
  flags = c.IsDynamic() ? flags & ~VuvModel::kRenderStaticLighting : flags | VuvModel::kRenderStaticLighting;

  // In network play without frame lock the drawn matrix is the blend of the recorded turns.
  VekMatrix m = GetSmoothedMatrix();
  if (RecordsTurns()) gameObjectInterpolator.GetMatrix(GetInterpolationSlot(), m);
  const VekMatrix inverse = m.GetInverseFast();
  mSeats.Render(m, inverse, mPose, flags);

  const GameModel* model = GetModel();
  const VuvModel* renderModel = model ? model->GetVuvModel() : nullptr;
  const VekVector3& sun = VuvLight::_vSunlightDir;
  if (level == 0) {
    if (renderModel && renderModel->HasStencilShadow() && sun.y < 0.0f) {
      // The shadow reaches down to the terrain under the sun; a sun at or above the horizon
      // casts none.
      const float radius = GetGridEntry().GetCollisionRadius();
      const float r = sun.y < -0.5f ? radius / (2.0f * -sun.y) : radius;
      const float w = GetRenderRadius();
      const VekVector3 base = GetRenderPos() - sun * r;
      const VekVector3 start = base + VekVector3{0.0f, w - r, 0.0f};
      const float t = VuvTerrain::RayHit(start, start + sun * kShadowReach, 0.05f, 5.0f);
      const float length = std::max(kShadowReach * t, 2.0f * w / -sun.y);
      entity_detail::SetStencilShadow(base, w - r, length);
      flags |= VuvModel::kRenderStencilShadow;
    }
    // The drawn pose blends between clip frames; the post-collision pass clears it again.
    mMotion.SetInterpolate(true);
  }
  const bool blended = RecordsTurns();
  if (blended) {
    const int slot = GetInterpolationSlot();
    if (WalkerBlend* blend = mMotion.GetBlend()) blend->SetFrameState(gameObjectInterpolator.GetFloat(slot, 0));
    if (WalkerLegPair* pair = mMotion.GetLegPair(0)) pair->SetFrameState(gameObjectInterpolator.GetFloat(slot, 1));
    if (WalkerLegPair* pair = mMotion.GetLegPair(1)) pair->SetFrameState(gameObjectInterpolator.GetFloat(slot, 2));
    mMotion.BuildWorldMatrices();
  }
  if (model) model->Render(level, alpha, m, &mPose, VuvColor::WHITE, flags, nullptr);
  if (blended) {
    // The simulation pose comes back at once: drawing shares the one skeleton.
    if (WalkerBlend* blend = mMotion.GetBlend()) blend->ResetTurnState();
    for (int i = 0; i < mMotion.GetLegPairCount(); ++i) mMotion.GetLegPair(i)->ResetTurnState();
    mMotion.BuildWorldMatrices();
  }

  if (!(flags & kNoDropShadow) && c.mDropShadowSize > 0.0f) {
    const float s = c.mDropShadowSize;
    VuvDropShadowManager::AddShadow(kPlayerShadow, m.GetTranslation(), VekVector3{0.0f, 0.8f, 0.0f} - sun * 0.2f,
                                    sun, 0.0f, s, s, 1.0f);
  }
  Footprints(m);
  if (mDead && mMotion.GetState() != WalkerMotion::kDead) DyingEffects(m);
}

void EntityWalker::Footprints(const VekMatrix& m) {
  const EntityWalkerClass& c = *mWalkerClass;
  const CollisionModel* model = GetCollisionModel();
  if (c.mFootCount == 0 || c.mFootprintDecal == 0 || !model) return;
  for (int i = 0; i < std::min<int>(c.mFootCount, kMaxFeet); ++i) {
    if (!(mFootSoundFlags & (1u << i))) continue;
    const int body = c.mFootBodies[i];
    const VekMatrix w = model->GetWorldMatrix(body, m, &mPose);
    const VekVector3 point = w.GetTranslation() - w.GetYAxis() * (0.5f * model->GetHeightFromMaskID(body));
    DecalManager::AddDirectionalDecal(c.mFootprintDecal, point, m.GetZAxis(), c.mFootprintSize);
  }
}

void EntityWalker::DyingEffects(const VekMatrix& m) {
  const EntityWalkerClass& c = *mWalkerClass;
  const float dt = AnimationClock::DeltaTime();
  if (c.mNumWreckEffects > 0) {
    mDyingEffectTime += dt;
    if (mDyingEffectTime > c.mWreckEffectInterval) {
      mDyingEffectTime = 0.0f;
      const uint32_t pick = VekRandom::_Global.GetUInt32() % uint32_t(c.mNumWreckEffects);
      const CollisionModel* model = GetCollisionModel();
      const int bodies = model ? model->GetNumBodies() : 0;
      // A wreck without bodies shows no wreck effect (there is no body to pick).
      SKEffectClass* effect = bodies > 0 ? SKEffectClass::Find(c.mWreckEffects[pick]) : nullptr;
      if (effect) {
        SKEffectObject* made = effect->BuildEffect();
        const int body = int(VekRandom::_Global.GetUInt32() % uint32_t(bodies));
        const VekMatrix* bone = mPose.FindJointMatrix(model->GetParentNameFromMaskId(body));
        if (made == nullptr) {
          // A full emitter pool makes none: the body is still drawn, nothing is placed.
        } else if (bone) {
          // It rides the bone as the body moves through its death.
          made->AttachEffectToObject(this, bone, true);
        } else {
          made->AttachEffectToMatrix(m, false);
        }
      }
    }
  }
  const float before = mDyingTime;
  mDyingTime += dt;
  if (before <= c.mDeathShakeTime && c.mDeathShakeTime < mDyingTime) ShakeNearbyView(m);
  if (mDyingTime > c.mDeathEffectDelay && !mDeathEffectDone && c.mDeathEffect != 0) {
    mDeathEffectDone = true;
    if (!c.mDeathEffectClass) mWalkerClass->mDeathEffectClass = SKEffectClass::Find(c.mDeathEffect);
    if (c.mDeathEffectClass) {
      VekMatrix at = gMatrixIdentity;
      at.SetTranslation(c.mDeathEffectOffset);
      if (SKEffectObject* shown = c.mDeathEffectClass->BuildEffect()) shown->AttachEffectToMatrix(at * m, false);
    }
  }
}

void EntityWalker::ShakeNearbyView(const VekMatrix& m) const {
  const EntityWalkerClass& c = *mWalkerClass;
  CameraManager& cameras = CameraManager::Instance();
  const Trackable* followed = cameras.GetFollowed(0);
  const GameObject* unit = followed ? followed->GetGameObject() : nullptr;
  const float radius = c.mDeathShakeRadius;
  if (unit == nullptr || radius <= 0.0f) return;
  const float d2 = SquaredLength(VekVector3(unit->GetMatrix().GetTranslation()) - m.GetTranslation());
  if (d2 >= radius * radius) return;
  const float k = 1.0f - d2 / (radius * radius);
  cameras.ApplyShake(c.mDeathShakeMagnitude * k, c.mDeathShakeDuration * k);
}

void EntityWalker::SetupCameraTrackMatrix(VekMatrix& out, float dt) const {
  const EntityWalkerClass& c = *mWalkerClass;
  const VekMatrix s = GetSmoothedMatrix();
  if (IsAlive() && (zoomed || IsFirstPersonView())) {
    float sy = 0.0f, cy = 1.0f, sp = 0.0f, cp = 1.0f;
    VekMath::SinCos(&sy, &cy, mAimYaw);
    VekMath::SinCos(&sp, &cp, mAimPitch);
    const VekVector3 aim = s.ApplyRotation(VekVector3{cp * sy, sp, cp * cy});
    VekVector3 position = c.mCameraTrack.CalcEyePoint(s);
    // The camera bobs with the camera bone from where it first was; a model without that
    // bone gives no bob.
    if (const VekMatrix* bone = mPose.FindJointMatrix(c.mCameraBone)) {
      if (mCameraBoneRest == kBoneNotRecorded) mCameraBoneRest = bone->GetTranslation();
      position += (bone->GetTranslation() - mCameraBoneRest) * (2.0f * c.mCameraBoneScale);
    }
    out = Aimer::DirectionMatrix(-aim, s.GetYAxis(), position);
    const int view = LocalFirstPersonView();
    if (view >= 0 && !zoomed) FirstPerson::UpdateCamera(static_cast<unsigned int>(view), out);
    return;
  }
  c.mCameraTrack.SetupCameraTrackMatrix(out, dt, s, mLookDirection, 1.0f, 1.0f, this);
}

void EntityWalker::SetupCameraZoomFactor(float& zoom) const {
  vehicle_detail::SetupCameraZoomFactor(*this, GetWeaponPtr(GetWeaponIndex(0)), zoom);
}

void EntityWalker::SetupCameraFOV(float& fov) const {
  vehicle_detail::SetupCameraFOV(IsAlive(), *this, *this, mWalkerClass->mControllableClass, fov);
}

void EntityWalker::SetupInterpolatedCameraTrackMatrix(VekMatrix& camera) const {
  vehicle_detail::SetupInterpolatedCameraTrackMatrix(IsAlive(), *this, *this, camera);
}
