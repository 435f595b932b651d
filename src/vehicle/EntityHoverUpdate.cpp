// The hover's turn: the main task (death, health, suspension, engine, pilot, orders, weapons,
// zoom and view, aim, Move, water), the post-collision task (hover points, look direction, eye
// and aim points, the pilot's seat) and the AI's driving.
#include <algorithm>
#include <cmath>

#include "ai/AIUtil.h"
#include "core/PerformanceTimer.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "core/VekMath.h"
#include "effects/MotionBlurEffect.h"
#include "entity/AnimationClock.h"
#include "entity/ControllableClass.h"
#include "entity/EntitySoldier.h"
#include "entity/GameModel.h"
#include "entity/GameObjectInterpolator.h"
#include "entity/GameHooks.h"
#include "entity/MountedTurret.h"
#include "entity/PassengerSlot.h"
#include "entity/PositionRules.h"
#include "render/VuvModel.h"
#include "render/VuvDebug.h"
#include "vehicle/EntityHover.h"
#include "vehicle/detail/VehicleRules.h"
#include "view/FirstPerson.h"
#include "view/Tracker.h"
#include "weapon/Aimer.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"
#include "world/VuvWater.h"

using entity_detail::Pressed;

namespace {

// The hover's update, in the developer's frame profiler.
PerformanceTimer gHoverUpdateTimer("EntityHover", 0, -1.0f, VuvColor::BLACK);

constexpr int kViewObjectVehicle = 3;
constexpr int32_t kSideStepMask = 0x21f;     // what the AI's look-ahead ray stops at
constexpr float kBounceSpring = 205.0f;      // the suspension spring, per second squared
constexpr float kBounceDamping = 6.5f;       // per second
constexpr float kSideStepReach = 1.5f;       // seconds of travel the AI looks ahead
constexpr float kSideStepMin = 5.0f;         // metres: shorter look-aheads are not cast

// The lower limit first: limits given the wrong way round hold the angle at the upper one.
float Limit(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

bool EntityHover::Update(float dt) {
  const bool client = GameHooks::ClientWorld();
  if (client && !GameHooks::LocalTurn() && GameHooks::Skipped(this)) return true;
  const PerformanceTimer::Scope timed(gHoverUpdateTimer);
  if (!IsAlive() && !HandleDeath()) return false;
  if (!client && GetMatrix().GetTranslation().y < kFallOutHeight) {
    // Fallen out of the world: removed without an explosion.
    Kill();
    return false;
  }
  const EntityHoverClass& c = *mHoverClass;
  UpdateStatus(dt);
  UpdateSuspension(dt);
  UpdateEngineAndPilot(dt);
  entity_detail::ShoutSquadOrder(*this);
  if (GetControllables().GetCount() == 1) {
    mSeats.CycleWeapons(*this, mHoverClass->mWeapons, GetMatrix().GetTranslation());
  }
  if (IsAlive() && HumanDriver()) UpdateZoomAndView();

  // The aim turns with the driver's turn and pitch; a zoomed weapon slows it down.
  Weapon* const primary = GetWeaponPtr(GetWeaponIndex(0));
  float aimTime = dt;
  if (zoomed && primary) {
    const float factor = primary->GetZoomTurnFactor();
    if (factor > 0.0f) aimTime = dt / factor;
  }
  const int player = GetPlayerIndex();
  float yawRate = c.mAimYawRate;
  float pitchRate = c.mAimTurnRate;
  if (player >= 0 && GameHooks::MouseMode(player)) {
    pitchRate = c.mAimYawRate;
  } else if (player >= 0) {
    yawRate = c.mAimTurnRate + GetTurnRamp() * (c.mAimYawRate - c.mAimTurnRate);
  }
  float turn = GetAxis(kAxisTurn);
  float strafe = GetAxis(kAxisStrafe);
  mAimYaw -= aimTime * turn * yawRate;
  mAimPitch += aimTime * GetAxis(kAxisPitch) * pitchRate;

  // A human driver of a hover that cannot strafe turns with the strafe input instead.
  float k = 1.0f;
  if (player >= 0 && c.mMaxStrafe == 0.0f && strafe != 0.0f) {
    k = 1.0f - std::fabs(strafe);
    turn = turn * k + strafe;
    strafe = 0.0f;
  }
  const VekVector3 oldX = GetMatrix().GetXAxis();
  const VekVector3 oldY = GetMatrix().GetYAxis();
  Move(dt, GetAxis(kAxisThrust), strafe, turn);
  // The aim stays on its target while the body turns under it.
  const VekVector3& newZ = GetMatrix().GetZAxis();
  mAimYaw -= k * DotProduct(oldX, newZ);
  mAimPitch -= DotProduct(oldY, newZ);
  mAimYaw = Limit(mAimYaw, c.mAimYawMin, c.mAimYawMax);
  mAimPitch = Limit(mAimPitch, c.mAimPitchMin, c.mAimPitchMax);

  if (player >= 0) {
    const int view = GameHooks::JoystickIndex(player);
    if (view >= 0) {
      MotionBlurEffect::Stop(0, view);
      if (c.mMotionBlurAmount > 0.0f && Length(mVelocity) > c.mMaxSpeed * c.mMotionBlurSpeed) {
        MotionBlurEffect::Start(0, c.mMotionBlurAmount, view);
      }
    }
  }
  AIUtil::DrawPathingRadius(*this);
  UpdateWaterWake();
  return true;
}

void EntityHover::UpdateSuspension(float dt) {
  const EntityHoverClass& c = *mHoverClass;
  if (c.mSuspensionBone == 0) return;
  const float rest = c.mSuspensionRest;
  mBounceVelocity += ((mBounceOffset - rest) * -kBounceSpring - mBounceVelocity * kBounceDamping) * dt;
  mBounceOffset += mBounceVelocity * dt;
  if (mBounceOffset > 0.0f) {
    mBounceOffset = 0.0f;
    mBounceVelocity = 0.0f;
  }
  if (mBounceOffset < c.mSuspensionMin) {
    mBounceOffset = c.mSuspensionMin;
    mBounceVelocity = 0.0f;
  }
  // The bounce may not pass its limit while it moves toward it; at the limit the limit
  // mirrors about the rest position.
  if (mBounceLimit < rest) {
    if (mBounceOffset < mBounceLimit || mBounceVelocity > 0.0f) {
      mBounceOffset = std::max(mBounceOffset, mBounceLimit);
      mBounceLimit = 2.0f * rest - mBounceOffset;
      mBounceVelocity = std::max(mBounceVelocity, 0.0f);
    }
  } else if (mBounceOffset > mBounceLimit || mBounceVelocity < 0.0f) {
    mBounceOffset = std::min(mBounceOffset, mBounceLimit);
    mBounceLimit = 2.0f * rest - mBounceOffset;
    mBounceVelocity = std::max(mBounceVelocity, 0.0f);
  }
}

void EntityHover::UpdateEngineAndPilot(float dt) {
  const EntityHoverClass& c = *mHoverClass;
  const VekVector3& position = GetMatrix().GetTranslation();
  Controllable* const pilot = GetPilot();
  if (!pilot) {
    if (mEngine.IsOn()) mEngine.TurnOff(&c.mVehicleEngineClass, position, mVelocity);
    return;
  }
  if (!mEngine.IsOn() || mEngine.IsTurningOff()) {
    const float health = GetMaxHealth() != 0.0f ? GetCurHealth() / GetMaxHealth() : 0.0f;
    mEngine.TurnOn(&c.mVehicleEngineClass, position, mVelocity, health);
  }
  if (GameHooks::ClientWorld()) return;
  const bool leave = Pressed(*this, entity_detail::kExitButton) || GetDisableTime() > 0.0f;
  if (leave && GetPilotType() == ControllableClass::kPilotVehicle &&
      c.mControllableClass.ninePose) {
    // The pilot leaves from his neutral seat.
    c.mControllableClass.UpdatePilotAnimation(pilot, &mPose, GetMatrix(), mVelocity, dt, -1.0f,
                                              -1.0f, -1.0f);
  }
  entity_detail::PilotExitOrCycle(*this, leave);
}

void EntityHover::UpdateZoomAndView() {
  Weapon* const primary = GetWeaponPtr(GetWeaponIndex(0));
  if (primary && primary->GetClass()->zoomLevels[1] > 1.0f &&
      Pressed(*this, entity_detail::kZoomButton)) {
    zoomed = primary->CycleZoom(zoomed);
  }
  if (!GetTracker()) return;
  if (GameHooks::LocalTurn()) entity_detail::ToggleFirstPerson(*this, *this);
  const int view = LocalFirstPersonView();
  if (view >= 0) {
    FirstPerson::Update(static_cast<unsigned int>(view), kViewObjectVehicle,
                        mHoverClass->mFirstPersonGeometry, this, nullptr);
  }
}

void EntityHover::UpdateWaterWake() {
  float height = 0.0f;
  mOverWater = VuvWater::GetWaterHeight(GetMatrix().GetTranslation(), height);
  if (mOverWater) {
    mWaterPoint = GetMatrix().GetTranslation();
    mWaterPoint.y = height;
    if (mWaterEffect.Get() == nullptr && mHoverClass->mWaterWakeEffect != 0) {
      if (const SKEffectClass* wake = SKEffect::FindEffectClass(mHoverClass->mWaterWakeEffect)) {
        SKEffectObject* effect = wake->BuildEffect();
        mWaterEffect = effect;
        if (effect != nullptr) effect->AttachEffectToVector(&mWaterPoint, true);
      }
    }
    return;
  }
  // Off the water the wake ends by itself; a new one starts only once it has gone.
  if (SKEffectObject* wake = mWaterEffect.Get()) wake->StopAndFinish();
}

bool EntityHover::PostCollisionUpdate(float dt) {
  if (GameHooks::ClientWorld() && !GameHooks::LocalTurn() && GameHooks::Skipped(this)) {
    return true;
  }
  for (int i = 0; i < mHoverClass->mNumSpringBodies; ++i) UpdateColliderBody(i, dt);
  mGroundNormal = GetMatrix().GetYAxis();
  mGroundContact = std::max(0.0f, mGroundContact - dt);

  float sy = 0.0f, cy = 1.0f, sp = 0.0f, cp = 1.0f;
  VekMath::SinCos(&sy, &cy, mAimYaw);
  VekMath::SinCos(&sp, &cp, mAimPitch);
  mLookDirection = GetMatrix().ApplyRotation(VekVector3{cp * sy, sp, cp * cy});
  mEyePoint = mHoverClass->mCameraTrack.CalcEyePoint(GetMatrix());
  FindAimPoint();
  UpdateDriveEffects();

  const ControllableClass& settings = mHoverClass->mControllableClass;
  if (Controllable* pilot = GetPilot()) {
    // A pilot who follows the steering animation takes its frames.
    const bool follow = settings.ninePose;
    settings.UpdatePilotAnimation(pilot, &mPose, GetMatrix(), mVelocity, dt,
                                  follow ? mSteerFrame : -1.0f, follow ? mDriveFrame : -1.0f,
                                  follow ? mDriveBlend : -1.0f);
  }
  // The drawn position follows the smoothed matrix (outside network play the matrix itself),
  // once the smoothing record has this turn's; in network play without frame lock drawing
  // blends the turns recorded here.
  const bool place = Smooth(dt);
  const VekMatrix& smoothed = GetSmoothedMatrix();
  if (place) {
    SetRenderPos(GetGridEntry().GetCollisionCenter() +
                 (smoothed.GetTranslation() - GetMatrix().GetTranslation()));
  }
  if (place && RecordsTurns()) {
    const int slot = GetInterpolationSlot();
    gameObjectInterpolator.SetNext(slot, &smoothed);
    gameObjectInterpolator.SetNextFloat(slot, 0, mSmoothThrust);
    gameObjectInterpolator.SetNextFloat(slot, 1, mSmoothSteer);
  }
  vehicle_detail::PlaceDrawnPilot(*this, GetMatrix(), smoothed);
  return true;
}

void EntityHover::UpdateDriveEffects() {
  const EntityHoverClass& c = *mHoverClass;
  const SKEffectClass* drive = c.mDriveEffect != 0 ? SKEffect::FindEffectClass(c.mDriveEffect) : nullptr;
  const bool driving = drive != nullptr && std::fabs(GetAxis(kAxisStrafe)) + std::fabs(GetAxis(kAxisThrust)) > 0.01f;
  const GameModel* model = GetModel();
  const VuvModel* renderModel = model ? model->GetVuvModel() : nullptr;
  const float bottom = renderModel ? renderModel->GetBoxMin().y : 0.0f;
  const CollisionModel* collision = GetCollisionModel();
  const int count = std::min<int>(c.mTerrainBodyCount, EntityHoverClass::kMaxTerrainBodies);
  for (int i = 0; i < count; ++i) {
    SKEffectHandle& handle = mDriveEffects[i];
    if (!driving) {
      if (SKEffectObject* effect = handle.Get()) {
        effect->DeactivateEffect();
        handle.Clear();
      }
      continue;
    }
    if (handle.Get() != nullptr) continue;  // a running effect stays where it was attached
    SKEffectObject* effect = drive->BuildEffect();
    handle = effect;
    if (effect == nullptr) continue;
    // Under the terrain body, at the bottom of the model.
    const VekVector3 local = collision ? collision->GetLocalMatrix(c.mTerrainBodies[i], &mPose).GetTranslation()
                                       : VekVector3{0.0f, 0.0f, 0.0f};
    VekMatrix offset = GetMatrix();
    offset.SetTranslation(VekVector3{local.x, bottom, local.z});
    effect->AttachEffectToObject(this, nullptr, offset, true);
  }
}

void EntityHover::FindAimPoint() {
  mAimPoint = vehicle_detail::FindAimPoint(*this, *this, this, mHoverClass->mCameraTrack, GetMatrix(),
                                           mLookDirection, mEyePoint, GetWeaponPtr(GetWeaponIndex(0)),
                                           mSeats.aimers, kSections, true);
}

bool EntityHover::UpdateIndirect(float dt) {
  if (!Controllable::UpdateIndirect(dt)) return true;
  UpdatePathFollower(dt);
  const EntityHoverClass& c = *mHoverClass;
  Controllable::Destination goal = destination;
  float f = 1.0f;
  const VekVector3 position = GetMatrix().GetTranslation();
  if (goal.valid && c.GetAISizeType() != GameObjectClass::kAIHuge) {
    const float lookAhead = kSideStepReach * Length(mVelocity);
    if (lookAhead > kSideStepMin) {
      VekVector3 dir = goal.steerPoint - position;
      dir.y = 0.0001f;
      dir = Normalize(dir);
      const VekVector3 side{-dir.z, 0.0f, dir.x};
      const VekVector3 from = position + VekVector3{0.0f, 1.0f, 0.0f};
      const GameObject* pilotObject = GetPilot() ? GetPilot()->GetGameObject() : nullptr;
      const GameObject* ignore[2] = {this, pilotObject};
      CollisionObject* hit = nullptr;
      VekVector3 normal{0.0f, 0.0f, 1.0f};
      const float t = CollisionManager::RayHit(from, dir, lookAhead, hit, &normal, ignore,
                                               pilotObject ? 2 : 1, kSideStepMask, true);
      if (t < 1.0f) {
        // Step aside toward where the obstacle's face points, at half speed.
        const float step = lookAhead * 0.25f;
        goal.steerPoint += DotProduct(normal, side) > 0.0f ? side * step : side * -step;
        goal.valid = true;
        f = 0.5f;
      }
      if (AIUtil::gAIDebugOutput) {
        VuvDebug::DrawLine3D(from, from + dir * lookAhead, VuvColor::YELLOW);
        if (t < 1.0f) VuvDebug::DrawLine3D(from, goal.steerPoint + VekVector3{0.0f, 1.0f, 0.0f}, VuvColor::CYAN);
      }
    }
  }

  float axes[4] = {GetAxis(0), GetAxis(1), GetAxis(2), GetAxis(3)};
  Controllable::Heading aim = heading;
  ProcessFire(dt, &aim);
  AIUtil::UpdatePhysics(this, dt, goal, aim, c.mMaxSpeed, c.mMaxStrafe, c.mDrivingTurnRate,
                        c.mAimTurnRate, &axes[0], &axes[1], &axes[2], &axes[3]);
  SetAxis(kAxisStrafe, axes[1]);
  float& thrust = axes[0];
  float& turn = axes[2];
  if (c.mAIThrottleWhileTurning && aiRequests.combat && std::fabs(turn) > 0.0001f) {
    thrust = thrust >= 0.0f ? std::max(thrust, 0.5f) : std::min(thrust, -0.5f);
  }
  thrust *= f;

  // Stuck: back out turning until the body faces away from where it stuck, then drive out
  // turning for a while; a new recovery waits for the gap after the last.
  const float now = GameHooks::MissionTime();
  if (mStuckState == 0 && IsStuck() && now > mLastUnstuckTime + kStuckGap) {
    mStuckState = 1;
    mStuckHeading = GetMatrix().GetZAxis();
  }
  if (mStuckState == 1) {
    if (DotProduct(mStuckHeading, GetMatrix().GetZAxis()) < 0.0f) {
      mStuckState = 2;
      mStuckStateTime = now;
    }
    thrust = -1.0f;
    turn = 0.5f;
  }
  if (mStuckState == 2) {
    if (now > mStuckStateTime + kStuckDriveOut) {
      mStuckState = 0;
      mLastUnstuckTime = now;
    }
    thrust = 1.0f;
    turn = 0.5f;
  }
  SetAxis(kAxisThrust, thrust);
  SetAxis(kAxisTurn, turn);
  SetAxis(kAxisPitch, axes[3]);
  return true;
}
