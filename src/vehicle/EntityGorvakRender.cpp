// The Gorvak's drawing and its camera answers: near, the model on the corrected skeleton with
// its aimers, stencil shadow and reflection; far, the low-detail model standing or the ball
// model spun about its centre; the dying blasts and the delayed death effect; the first-person
// and chase cameras.
#include <algorithm>
#include <cmath>

#include "collision/CollisionManager.h"
#include "core/PerformanceTimer.h"
#include "collision/CollisionModel.h"
#include "core/VekRandom.h"
#include "effects/SKEffectClass.h"
#include "entity/AnimationClock.h"
#include "entity/GameModel.h"
#include "entity/StencilShadow.h"
#include "render/SKRenderer.h"
#include "render/VuvLight.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "vehicle/EntityGorvak.h"
#include "vehicle/detail/VehicleRules.h"
#include "view/FirstPerson.h"
#include "weapon/Aimer.h"
#include "weapon/Weapon.h"

namespace {

// The Gorvak's drawing, in the developer's frame profiler.
PerformanceTimer gGorvakRenderTimer("GorvakRender", 0, -1.0f, VuvColor::BLACK);

constexpr float kShadowReach = 150.0f;
constexpr int32_t kShadowMask = 72;  // static objects and terrain
constexpr float kBlastInterval = 0.4f;
constexpr uint32_t kReflected = 0x10000000u | 0x100u;
constexpr uint32_t kDirectDraw = 0x1000000u;
constexpr uint32_t kNoReflection = 0x200000u;
const uint32_t kBlasts[3] = {VekHash("explosion").Get(), VekHash("med_explosion").Get(),
                             VekHash("small_explosion").Get()};

// A random integer from two steps of the global generator.
uint32_t RandomInt() { return VekRandom::_Global.GetUInt32(); }

}  // namespace

bool EntityGorvak::RenderTrackable(unsigned int player) const {
  return vehicle_detail::RenderTrackable(IsAlive(), *this, *this, Primary(), player);
}

void EntityGorvak::Render(uint8_t level, float alpha, uint32_t flags) {
  if (!RenderTrackable(static_cast<unsigned int>(GetPlayerIndex()))) return;
  const PerformanceTimer::Scope timed(gGorvakRenderTimer);
  const EntityGorvakClass& c = *mGorvakClass;
  flags = c.IsDynamic() ? flags & ~VuvModel::kRenderStaticLighting : flags | VuvModel::kRenderStaticLighting;
  const VekMatrix& m = GetMatrix();
  const GameModel* model = GetModel();
  if (level == 0) {
    BuildWorldMatrices();
    const VekMatrix inverse = m.GetInverseFast();
    const int count = std::min(c.mWeapons.numWeapons, VehicleSeats::kSections);
    for (int i = 0; i < count; ++i) {
      if (mSeats.aimers[i]) mSeats.aimers[i]->SetupPose(inverse, mPose, true);
    }
    const VuvModel* render = model ? model->GetVuvModel() : nullptr;
    const VekVector3 sun = VuvLight::_vSunlightDir;
    mShadowLength = 0.0f;
    // A sun at or above the horizon casts no shadow.
    if (render && render->HasStencilShadow() && sun.y < 0.0f) {
      const float w = GetRenderRadius();
      const VekVector3 top = GetRenderPos() + VekVector3{0.0f, w, 0.0f};
      CollisionObject* hit = nullptr;
      const GameObject* self[1] = {this};
      const float t = CollisionManager::RayHit(top, sun, kShadowReach, hit, nullptr, self, 1, kShadowMask, false);
      const float length = std::max(kShadowReach * t, 2.0f * w / -sun.y);
      entity_detail::SetStencilShadow(GetRenderPos(), w, length);
      mShadowLength = length;
      flags |= VuvModel::kRenderStencilShadow;
    }
    if (model) model->Render(level, alpha, m, &mPose, VuvColor::WHITE, flags | kDirectDraw, nullptr);
    VekMatrix reflection = VekMatrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    if (!(flags & kNoReflection) && model && SKRenderer::IsReflected(GetRenderPos(), GetRenderRadius(), &reflection, false)) {
      model->Render(level, alpha, m * reflection, &mPose, VuvColor::WHITE,
                    (flags & ~VuvModel::kRenderStencilShadow) | kReflected, nullptr);
    }
  } else if (mState == kFolding || mState == kRolled) {
    if (mBallModel) {
      mBallModel->Render(level, alpha, BallMatrix(), &mPose, VuvColor::WHITE, flags | kDirectDraw, nullptr);
    }
  } else if (mLowResModel) {
    mLowResModel->Render(level, alpha, m, &mPose, VuvColor::WHITE, flags | kDirectDraw, nullptr);
  }
  if (mDead && mState != kDead) DyingEffects(m);
}

VekMatrix EntityGorvak::BallMatrix() const {
  const VekQuaternion q = VekQuaternion(0.0f, 0.0f, mLeanRotation.sine, mLeanRotation.cosine) *
                          VekQuaternion(mRollRotation.sine, 0.0f, 0.0f, mRollRotation.cosine);
  const VekVector3 p{0.0f, mGorvakClass->mBallRadius, 0.0f};
  return VekMatrix(q, p - q.RotateVector(p)) * GetMatrix();
}

void EntityGorvak::DyingEffects(const VekMatrix& m) {
  const EntityGorvakClass& c = *mGorvakClass;
  const float dt = AnimationClock::DeltaTime();
  if (!c.mSkipDeathBlasts) {
    mDyingEffectTime += dt;
    if (mDyingEffectTime > kBlastInterval) {
      mDyingEffectTime = 0.0f;
      SKEffectClass* blast = SKEffectClass::Find(kBlasts[RandomInt() % 3u]);
      const CollisionModel* collision = GetCollisionModel();
      const int bodies = collision ? collision->GetNumBodies() : 0;
      // A model without bodies has no body to pick: no blast.
      // A full emitter pool makes no blast, and no body is picked for it.
      SKEffectObject* made = blast && bodies > 0 ? blast->BuildEffect() : nullptr;
      if (made) {
        const int body = int(RandomInt() % uint32_t(bodies));
        const VekMatrix* bone = mPose.FindJointMatrix(collision->GetParentNameFromMaskId(body));
        if (bone) {
          // It rides the bone as the body moves through its death.
          made->AttachEffectToObject(this, bone, true);
        } else {
          made->AttachEffectToMatrix(m, false);
        }
      }
    }
  }
  mDyingTime += dt;
  if (mDyingTime > c.mDeathEffectDelay && !mDeathEffectDone) {
    mDeathEffectDone = true;
    if (c.mDeathEffect != 0) {
      if (!c.mDeathEffectClass) mGorvakClass->mDeathEffectClass = SKEffectClass::Find(c.mDeathEffect);
      if (c.mDeathEffectClass) {
        VekMatrix at = gMatrixIdentity;
        at.SetTranslation(c.mDeathEffectOffset);
        if (SKEffectObject* shown = c.mDeathEffectClass->BuildEffect()) shown->AttachEffectToMatrix(at * m, false);
      }
    }
  }
}

const CameraTrackSetting* EntityGorvak::GetCameraTrackSettings() const {
  const EntityGorvakClass& c = *mGorvakClass;
  if (mState == kFolding || mState == kRolled) return &c.mCameraTrack[2];
  return zoomed ? &c.mCameraTrack[1] : &c.mCameraTrack[0];
}

void EntityGorvak::SetupCameraTrackMatrix(VekMatrix& camera, float dt) const {
  const Weapon* primary = Primary();
  const bool zoomFirstPerson = zoomed && primary && primary->IsSelected() && primary->ZoomFirstPerson();
  if (IsAlive() && (zoomFirstPerson || EffectiveFirstPerson())) {
    camera = Aimer::DirectionMatrix(-mLookDirection, GetMatrix().GetYAxis(), mEyePoint);
    const int view = LocalFirstPersonView();
    if (view >= 0 && !zoomed) FirstPerson::UpdateCamera(static_cast<unsigned int>(view), camera);
    return;
  }
  // The chase camera takes the look direction itself: a far point along it, read as a direction,
  // would turn the view aside by the unit's distance from the world's origin.
  GetCameraTrackSettings()->SetupCameraTrackMatrix(camera, dt, GetMatrix(), mLookDirection, 0.9f, 2.0f, this);
}

void EntityGorvak::SetupCameraZoomFactor(float& zoom) const {
  vehicle_detail::SetupCameraZoomFactor(*this, Primary(), zoom);
}

void EntityGorvak::SetupCameraFOV(float& fov) const {
  vehicle_detail::SetupCameraFOV(IsAlive(), *this, *this, mGorvakClass->mControllableClass, fov);
}

void EntityGorvak::SetupInterpolatedCameraTrackMatrix(VekMatrix& camera) const {
  vehicle_detail::SetupInterpolatedCameraTrackMatrix(IsAlive(), *this, *this, camera);
}
