// The soldier's drawing: whether it is seen in a view and how it fades, where it is drawn
// (carried by its vehicle, interpolated between turns), its pose through the shared animator
// pool, the jet flame, its shadows and reflection, its add-on and weapon; and the low-detail
// draw, the class's low-detail model on the cheap 11-clip animator set, with the rolls, throws
// and tumbles the set has no clip for turned in code.
#include "entity/EntitySoldier.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "collision/CollisionManager.h"
#include "core/PerformanceTimer.h"
#include "core/VekHash.h"
#include "effects/SKEffectClass.h"
#include "effects/WaterEffect.h"
#include "entity/AnimatedAddon.h"
#include "entity/AnimationClock.h"
#include "entity/ControllableClass.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/GameObjectInterpolator.h"
#include "entity/SoldierAnimator.h"
#include "entity/SoldierAnimatorClass.h"
#include "entity/SoldierAnimatorLowRes.h"
#include "entity/SoldierAnimatorLowResClass.h"
#include "entity/StencilShadow.h"
#include "anim/ZephyrSkeletonShared.h"
#include "render/SKRenderer.h"
#include "render/VuvDropShadowManager.h"
#include "render/VuvLight.h"
#include "render/VuvModel.h"
#include "render/VuvPose.h"
#include "render/VuvSceneManager.h"
#include "render/VuvShadingState.h"
#include "render/pcVuvStencilShadow.h"
#include "rules/Character.h"
#include "view/CameraManager.h"
#include "view/Tracker.h"
#include "weapon/Aimer.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"
#include "world/VuvTerrain.h"
#include "world/VuvWater.h"

namespace {

constexpr int kFlailClip = 3;          // "humanlz_rifle_stand_flail"
constexpr float kRollRise = 0.5f;      // metres a rolling body floats
constexpr float kFlailRise = 1.0f;     // metres a flailing body floats
constexpr float kRollSpinRate = 8.0f;  // radians per second about X while rolling
constexpr float kStillFlight = 0.0001f;
constexpr float kMinSoldierFadeDist = 1.2f;  // metres before the near plane a soldier fades over
constexpr float kMinFadeAlpha = 0.06f;
constexpr int kAddonSyncAction = 7;  // the add-on follows the body's pose during it
// Drop shadows: a head lower than this casts none, full strength from kShadowFullHead.
constexpr float kShadowMinHead = 0.3f;
constexpr float kShadowFullHead = 0.8f;
constexpr float kShadowRayLift = 0.5f;
constexpr float kShadowRayLength = 4.0f;
constexpr int32_t kGroundMask = kCollisionStatic | kCollisionTerrain;
const uint32_t kPlayerShadow = VekHash("player_shadow").Get();
// The two shading states a soldier type's values are written into, and their parameter.
constexpr uint32_t kShadingStates[2] = {0xDC5803E9u, 0xB98E11C1u};
constexpr uint32_t kShadingParam = 0x891891E9u;

}  // namespace

bool gShowSoldierPolyCount = false;

namespace {

PerformanceTimer sSoldierRenderTimer("SoldierRender", 0, -1.0f, VuvColor::BLACK);
PerformanceTimer sSoldierAnimateTimer("SoldierAnimate", 0, -1.0f, VuvColor::BLACK);

VuvPose& DrawnPose() {
  static VuvPose pose;
  return pose;
}

const uint32_t kHeadBone = VekTEMPHash("BONE_HEAD");
const uint32_t kRibcageBone = VekTEMPHash("bone_ribcage");
const uint32_t kRootBone = VekTEMPHash("bone_root");
const uint32_t kHandPoint = VekTEMPHash("hp_weapons");

// First person for the player of a tracker record: the followed unit's mode decides, else the
// player's wish.
bool InFirstPerson(const Tracker* tracker) { return tracker != nullptr && tracker->IsFirstPerson(); }

// The view being drawn is this player's own.
bool IsOwnView(int player) {
  return player >= 0 &&
         GameHooks::JoystickIndex(player) == static_cast<int>(SKRenderer::GetCurrentViewport());
}

// The drawing colour: grey by the terrain's baked light under the soldier while the sky asks
// soldiers to darken (full light otherwise), alpha as given.
VuvColor DrawColour(const VekVector3& at, float alpha) {
  const float light = VuvTerrain::mTerrainColorDarkeningFlag
                          ? VuvTerrain::GetInterpolatedLight(at.x, at.z)
                          : 1.0f;
  const float b = std::min(1.0f, 1.2f * light + 0.3f);
  const auto grey = static_cast<uint8_t>(b * 255.0f);
  return VuvColor{grey, grey, grey, static_cast<uint8_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f)};
}

}  // namespace

const VuvPose& EntitySoldier::GetDrawnPose() { return DrawnPose(); }

const ZephyrSkeletonShared* EntitySoldier::AnimView::GetLowResSkeleton() const {
  return mSoldier->mClass->mLowResSkeleton;
}

const Controllable* EntitySoldier::AnimView::GetRiddenControllable() const {
  const Character* character = mSoldier->GetCharacter();
  return character != nullptr ? character->GetVehicle() : nullptr;
}

bool EntitySoldier::AnimView::IsFirstPersonTracked() const {
  // A remote player's soldier followed on this machine (the host keeps a camera record for
  // every player) is not seen through anyone's eyes here.
  return mSoldier->IsFirstPersonView() && GameHooks::JoystickIndex(mSoldier->GetPlayerIndex()) >= 0;
}

void EntitySoldier::SetModel(const GameModel* model) {
  EntityGeometry::SetModel(model);
  SetLodData(&mClass->GetLodData());
}

void EntitySoldier::Render(uint8_t level, float alpha, uint32_t flags) {
  mDrawn = false;
  mStencilShadowLength = 0.0f;
  mDropShadow = DropShadow{};
  // The world behind an open spawn screen is drawn at low detail, where the class has a
  // low-detail model to draw it with (without one the soldier would vanish).
  mLowDetail = level != 0 || (GameHooks::SpawnScreenShown() && mClass->mLowResModel != nullptr);
  const int player = GetPlayerIndex();
  // Seen from its own player's eyes only its shadow is drawn.
  if (!RenderTrackable(static_cast<unsigned int>(player))) alpha = 0.0f;
  if (HiddenFromView()) return;
  // A body is drawn for 4 s, fading out over the last one, except to its own view.
  if (mState == SoldierState::Dead && !IsOwnView(player)) {
    if (mStateTime > kBodyTime) return;
    if (mStateTime > kBodyTime - 1.0f) alpha *= kBodyTime - mStateTime;
  }
  flags = mClass->IsDynamic() ? flags & ~kRenderStaticLighting : flags | kRenderStaticLighting;
  UpdateJetEffect();

  const PerformanceTimer::Scope timed(sSoldierRenderTimer);
  VekMatrix m = GetSmoothedMatrix();
  // In network play without the frame lock the drawn matrix blends the last two turns.
  if (GameHooks::NetworkPlay() && !AnimationClock::FrameLock()) {
    gameObjectInterpolator.GetMatrix(GetInterpolationSlot(), m);
  }
  if (!PlaceOnVehicle(m)) return;

  const bool visible = alpha > 0.0f;
  VekMatrix camera;
  float nearPlane = 0.0f;
  if (!mLowDetail && visible && !IsFirstPersonView() && sViewCameraHook &&
      sViewCameraHook(camera, nearPlane)) {
    const VekVector3 target = m.GetTranslation() + EntitySoldierClass::sTargetOffset[mPosture];
    const float d = std::max(0.0f, DotProduct(camera.GetTranslation() - target, camera.GetZAxis()));
    if (d < kMinSoldierFadeDist + 1.0f) {
      const float f = d - nearPlane;
      if (f < 0.0f) return;  // behind the near plane
      if (f < kMinSoldierFadeDist) alpha *= f / kMinSoldierFadeDist;
      alpha = std::max(alpha, kMinFadeAlpha);
    }
  }
  mDrawn = true;
  mDrawnAlpha = alpha;
  // A fading soldier is drawn with the transparent objects, back to front; that pass calls
  // Render again.
  VuvSceneManager* scene = VuvSceneManager::sInstance;
  if (!mLowDetail && visible && alpha < 1.0f && scene && !scene->IsInTransparentPass()) {
    scene->AddTransparentObject(this);
    return;
  }
  // A bot whose turn was skipped is drawn where it will be.
  if (mSkippedTurn && player < 0) m.SetTranslation(m.GetTranslation() + mVelocity * mSkipCarryTime);
  const VuvColor colour = DrawColour(m.GetTranslation(), alpha);
  VekMatrix mirror;
  mirror.Reset();
  const VekMatrix* reflection = nullptr;
  if (!(flags & kRenderNoReflection) &&
      SKRenderer::IsReflected(GetRenderPos(), GetRenderRadius(), &mirror, false)) {
    reflection = &mirror;
  }
  if (mLowDetail) {
    RenderLowDetail(m, colour, flags, reflection);
    return;
  }

  if (!AnimateHighDetail(m, visible)) return;
  const VuvPose& pose = DrawnPose();
  // The soldier's own model, which a disguise exchanges for the other side's.
  const GameModel* model = GetModel();
  const VuvModel* renderModel = model ? model->GetVuvModel() : nullptr;
  if (renderModel && renderModel->HasStencilShadow() && VuvStencilShadow::GetShadowEnable()) {
    CastStencilShadow();
    flags |= kRenderStencilShadow;
  }
  RenderAddon(m, colour, flags, reflection);
  if (mState != SoldierState::Piloting && !(flags & kRenderNoDropShadow)) CastDropShadow(pose, m);
  if (model) DrawModel(*model, m, &pose, colour, flags | kRenderSkinned, reflection);
  if (gShowSoldierPolyCount && renderModel) GameModel::PrintDebugInfo(renderModel, m.GetTranslation());
  // The weapon in hand at the hand's hard point (a pilot's hands are on the controls unless a
  // grappling hook pulls him).
  Weapon* weapon = GetWeaponInUse();
  if (weapon != nullptr && (mState != SoldierState::Piloting || mGrapplingHook != nullptr)) {
    if (const VekMatrix* hand = pose.FindJointMatrix(kHandPoint)) {
      const VekMatrix at = *hand * m;
      weapon->Render(at, colour, flags | kRenderSkinned, false);
      if (reflection) {
        weapon->Render(at * *reflection,
                       colour, ((flags & ~kRenderStencilShadow) | kRenderReflected) | kRenderSkinned,
                       false);
      }
    }
  }
}

bool EntitySoldier::HiddenFromView() const {
  const Controllable* seat = GetCharacter() ? GetCharacter()->GetVehicle() : nullptr;
  if (seat == nullptr) return false;
  // A viewer in first person inside the same vehicle sees the cabin, not its crew.
  const Trackable* viewer =
      CameraManager::Instance().GetFollowed(static_cast<int>(SKRenderer::GetCurrentViewport()));
  if (viewer != nullptr && viewer->GetGameObject() != nullptr &&
      viewer->GetGameObject() == seat->GetGameObject() && InFirstPerson(viewer->GetTracker())) {
    return true;
  }
  const int player = GetPlayerIndex();
  return (mState == SoldierState::Piloting || mState == SoldierState::Riding) &&
         IsOwnView(player) && InFirstPerson(Tracker::GetTracker(player));
}

bool EntitySoldier::PlaceOnVehicle(VekMatrix& m) const {
  const Controllable* seat = GetCharacter() ? GetCharacter()->GetVehicle() : nullptr;
  const GameObject* vehicle = seat ? seat->GetGameObject() : nullptr;
  if (vehicle == nullptr) return true;
  // A vehicle that stopped sending pilot information has lost its pilot.
  const int turn = GameHooks::TurnNumber();
  if (turn < mLastPilotTurn || !IsPilotInfoCurrent(turn)) return false;
  m = (m * mPilotMatrix.GetInverseFast()) * vehicle->GetSmoothedMatrix();
  return true;
}

void EntitySoldier::UpdateJetEffect() {
  if (mState != SoldierState::Jet) {
    TurnOffJetEffect();
    return;
  }
  if (mJetEffect.Get() != nullptr || mClass->mJetEffectClass == nullptr) return;
  mJetEffect = mClass->mJetEffectClass->BuildEffect();
  if (SKEffectObject* jet = mJetEffect.Get()) jet->AttachEffectToMatrix(GetMatrix(), true);
}

void EntitySoldier::TurnOffJetEffect() {
  if (mJetEngine.IsOn()) mJetEngine.TurnOff(&mClass->mJetEngineClass, GetPosition(), mVelocity);
  // The flame is let go for good: it finishes and is deleted, never left off the frame list.
  if (SKEffectObject* jet = mJetEffect.Get()) jet->StopAndFinish();
  mJetEffect.Clear();
}

VekVector3 EntitySoldier::AnimatorAimDirection() const {
  if (GetPlayerIndex() < 0 || mAimer == nullptr) return aimDirection;
  // On an exposed position the soldier aims the position's own first weapon.
  const Controllable* seat = GetCharacter() ? GetCharacter()->GetVehicle() : nullptr;
  const ControllableClass* settings = seat ? seat->GetControllableClass() : nullptr;
  if (settings != nullptr && settings->occupantAim[1]) {
    const Weapon* mounted = seat->GetWeaponPtr(0);
    if (mounted != nullptr && mounted->GetAimer() != nullptr) return mounted->GetAimer()->GetDir();
  }
  return mAimer->GetDir();
}

bool EntitySoldier::AnimateHighDetail(const VekMatrix& m, bool visible) {
  SoldierAnimatorClass* animation = SoldierAnimatorClass::Get();
  if (!animation) return false;
  if (!mAnimator || !mAnimator->IsOwnedBy(&mAnimView, 0)) {
    mAnimator = animation->GetAnimator();
    if (!mAnimator) return false;
    ZephyrSkeletonShared* skeleton = mClass->mSkeleton ? mClass->mSkeleton : animation->GetSkeleton();
    mAnimator->SetNewOwner(0, &mAnimView, skeleton, mClass->mUpperBodyMask, mClass->mLowerBodyMask,
                           mClass->mRootJointScale, mClass->mAnimBankInfo);
  }
  {
    const PerformanceTimer::Scope timed(sSoldierAnimateTimer);
    mAnimator->SetAction(mState, m, mPilotAnimation, mStateTime);
    if (Weapon* weapon = GetWeaponInUse()) {
      mAnimator->SetWeaponAnimationBank(weapon->GetAnimationBank());
      int state = weapon->GetState();
      if (zoomed || weapon->GetLockTarget() != nullptr || state == Weapon::kCharge) {
        mAnimator->SetAlert();
      }
      // A shot shows only on the frame after it was fired; over the network every shot but
      // the later burst states shows as the first.
      if (!weapon->GetFired()) {
        if (state >= Weapon::kFire1 && state <= Weapon::kCharge) state = Weapon::kIdle;
      } else if (GameHooks::NetworkPlay() && state != Weapon::kFire2 && state != Weapon::kFire3) {
        state = Weapon::kFire1;
      }
      if (visible) weapon->ClearFired();
      mAnimator->SetWeaponState(state);
    }
  }
  mAnimator->SetAimDirection(AnimatorAimDirection());
  mAnimator->SetPilotFrames(mPilotParams[0], mPilotParams[1], mPilotParams[2]);
  // A seated pose is made for the standard body: a scaled root would lift it off its seat.
  const bool unscaled = mPilotParams[0] >= 0.0f && mClass->HasOwnScaledSkeleton();
  if (unscaled) mClass->mSkeleton->SetJointScale(kRootBone, 1.0f);
  // The shared pose is filled afresh: it must point at this soldier's animator, never at one
  // drawn before (whose matrices it would overwrite, or which may be gone).
  DrawnPose().ClearJoints();
  mAnimator->SetupPose(DrawnPose());
  if (unscaled) mClass->mSkeleton->SetJointScale(kRootBone, mClass->mRootJointScale);
  mAnimator->SetPilotFrames(-1.0f, -1.0f, -1.0f);
  if (SKEffectObject* jet = mJetEffect.Get()) {
    if (const VekMatrix* ribcage = DrawnPose().FindJointMatrix(kRibcageBone)) {
      jet->AttachEffectToMatrix(*ribcage * m, true);
    }
  }
  UpdateFoleyFX(DrawnPose(), m);
  UpdateWading(DrawnPose(), m);
  return true;
}

void EntitySoldier::CastStencilShadow() {
  mStencilShadowLength = entity_detail::CastSunStencilShadow(GetRenderPos(), GetRenderRadius(), this);
}

void EntitySoldier::CastDropShadow(const VuvPose& pose, const VekMatrix& m) {
  const VekMatrix* head = pose.FindJointMatrix(kHeadBone);
  if (head == nullptr) return;
  const float h = head->GetTranslation().y;
  if (h <= kShadowMinHead) return;
  const float strength = h < kShadowFullHead ? 2.0f * (h - kShadowMinHead) : 1.0f;
  const VekVector3& sun = VuvLight::_vSunlightDir;
  const VekVector3 lay = VekVector3{0.0f, 0.8f, 0.0f} - sun * 0.2f;
  const float width = 2.0f * mClass->mRootJointScale;
  DropShadow shadow;
  if (IsOnGround()) {
    // A sun straight above the ground throws the shadow nowhere to stretch.
    const VekVector3& n = mGroundNormal;
    if (!(-(n.x * sun.x + n.z * sun.z) < -(lay.x * sun.x + lay.z * sun.z))) return;
    shadow = DropShadow{true, m.GetTranslation(), 0.0f, h, width, strength};
  } else {
    const VekVector3 from = m.GetTranslation() + VekVector3{0.0f, kShadowRayLift, 0.0f};
    CollisionObject* hit = nullptr;
    const GameObject* self = this;
    const float t = CollisionManager::RayHit(from, VekVector3{0.0f, -1.0f, 0.0f}, kShadowRayLength,
                                             hit, nullptr, &self, 1, kGroundMask, false);
    if (t >= 1.0f) return;
    const VekVector3 ground = from - VekVector3{0.0f, kShadowRayLength * t, 0.0f};
    const float g = m.GetTranslation().y - ground.y;
    shadow = DropShadow{true, ground, g, g + h, width, strength * (1.0f - t)};
  }
  mDropShadow = shadow;
  VuvDropShadowManager::AddShadow(kPlayerShadow, shadow.at, lay, sun, shadow.start, shadow.end,
                                  shadow.width, shadow.strength);
}

void EntitySoldier::RenderAddon(const VekMatrix& m, VuvColor colour, uint32_t flags,
                                const VekMatrix* reflection) {
  AnimatedAddon* addon = mClass->mAnimatedAddon;
  if (addon == nullptr) return;
  if (mAnimator->GetAction() == kAddonSyncAction) {
    addon->SyncAnimation(AnimatedAddon::kRun, mAnimator->GetLowerPose());
  } else {
    addon->UpdateState(AnimatedAddon::kIdle);
  }
  const VekMatrix* joint = DrawnPose().FindJointMatrix(addon->GetAttachJoint());
  const VekMatrix at = joint ? *joint * m : m;
  addon->Render(at, colour, flags);
  if (reflection) addon->Render(at * *reflection, colour, (flags & ~kRenderStencilShadow) | kRenderReflected);
}

VuvShadingPose* EntitySoldierClass::ApplySkin(VuvShadingPose& shading, const VuvModel* model) const {
  if (mShadingValue[0] == 0) return nullptr;
  shading.BindToModel(model);
  for (int i = 0; i < 2; ++i) {
    if (i == 1 && mShadingValue[1] == 0) break;
    VuvShadingState* state = shading.CreateShadingState(kShadingStates[i]);
    if (state == nullptr) continue;
    uint32_t* value = state->GetIntParam(kShadingParam);
    if (value == nullptr) value = state->AddIntParam(kShadingParam);
    if (value != nullptr) *value = mShadingValue[i];
  }
  return &shading;
}

void EntitySoldier::DrawModel(const GameModel& model, const VekMatrix& m, const VuvPose* pose,
                              VuvColor colour, uint32_t flags, const VekMatrix* reflection) const {
  // The type's shading values go to its model's two shading states for this draw only.
  VuvShadingPose shading;
  VuvShadingPose* shaded = mClass->ApplySkin(shading, model.GetVuvModel());
  model.Render(0, 1.0f, m, pose, colour, flags, shaded);
  if (reflection) {
    model.Render(0, 1.0f, m * *reflection, pose, colour,
                 (flags & ~kRenderStencilShadow) | kRenderReflected, shaded);
  }
  shading.Reset();
}

VekMatrix EntitySoldier::LowDetailMatrix(const VekMatrix& m, int clip) const {
  VekMatrix body = m;
  VekMatrix turn;
  switch (mState) {
    case SoldierState::RollRight:
    case SoldierState::RollLeft: {
      const float side = mState == SoldierState::RollRight ? -0.5f : 0.5f;
      turn.SetRotateX(kRollSpinRate * mStateTime + 1.0f);
      turn.RotateY(side * std::numbers::pi_v<float>);
      body = turn * m;
      VekVector3 at = body.GetTranslation();
      at.y += kRollRise;
      body.SetTranslation(at);
      return body;
    }
    case SoldierState::Thrown:
    case SoldierState::Tumble: {
      // Spin about the body's axis across its flight, faster the faster it flies.
      const float across = std::fabs(mVelocity.x) + std::fabs(mVelocity.z);
      VekVector3 axis{DotProduct(m.GetZAxis(), mVelocity), 0.0f,
                      -DotProduct(m.GetXAxis(), mVelocity)};
      if (across <= kStillFlight || SquaredLength(axis) <= 0.0f) axis = VekVector3{1.0f, 0.0f, 0.0f};
      const float rate = std::clamp(2.0f * across, 2.0f, 6.0f);
      turn.SetRotateArbitraryAxis(mStateTime * rate, axis);
      body = turn * m;
      break;
    }
    default: break;
  }
  if (clip == kFlailClip) {
    VekVector3 at = body.GetTranslation();
    at.y += kFlailRise;
    body.SetTranslation(at);
  }
  return body;
}

void EntitySoldier::RenderLowDetail(const VekMatrix& m, VuvColor colour, uint32_t flags,
                                    const VekMatrix* reflection) {
  const GameModel* model = mClass->mLowResModel;
  if (!model) return;
  mLowResAnimator = SoldierAnimatorLowResClass::GetAnimator(mAnimView);
  if (!mLowResAnimator) return;
  const VuvPose& pose = mLowResAnimator->GetPose();
  if (mState != SoldierState::Piloting && !(flags & kRenderLowDetailNoDropShadow)) {
    CastDropShadow(pose, m);
  }
  DrawModel(*model, LowDetailMatrix(m, mLowResAnimator->GetClipIndex()), &pose, colour, flags,
            reflection);
  const SoldierAnimatorClass* animation = SoldierAnimatorClass::Get();
  SKEffectObject* jet = mJetEffect.Get();
  if (jet != nullptr && animation != nullptr) {
    jet->AttachEffectToMatrix(animation->GetJetpackRibcageMatrix() * m, true);
  }
}

void EntitySoldier::UpdateWading(const VuvPose& pose, const VekMatrix& m) {
  float surface = 0.0f;
  if (!VuvWater::GetWaterHeight(GetPosition(), surface)) {
    mFlags &= static_cast<uint8_t>(~(kFlagLeftFootWet | kFlagRightFootWet));
    return;
  }
  static const uint32_t kFootKeys[2] = {VekTEMPHash("bone_r_foot"), VekTEMPHash("bone_l_foot")};
  static constexpr uint8_t kWet[2] = {kFlagRightFootWet, kFlagLeftFootWet};
  const bool moving = SquaredLength(mVelocity) > 0.0f;
  for (int foot = 0; foot < 2; ++foot) {
    const VekMatrix* joint = pose.FindJointMatrix(kFootKeys[foot]);
    if (!joint) continue;
    const VekVector3 at = m.ApplyTransform(joint->GetTranslation());
    if (at.y < surface) {
      if (!(mFlags & kWet[foot]) && moving) {
        WaterEffect::AddWaterEffect(mClass->mWaterWadeEffect, VekVector3{at.x, surface, at.z});
      }
      mFlags |= kWet[foot];
    } else {
      mFlags &= static_cast<uint8_t>(~kWet[foot]);
    }
  }
}
