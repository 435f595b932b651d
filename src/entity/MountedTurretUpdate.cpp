// The mounted turret's turn: pilot decisions, squad orders, weapon switching, turning within
// limits, the bone and matrix, the pilot's seat, the aim point, automatic fire and the turning
// and occupancy sounds.
#include <algorithm>
#include <cmath>

#include "collision/CollisionManager.h"
#include "collision/CollisionObject.h"
#include "core/VekByte.h"
#include "entity/ControllableClass.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/MountedTurret.h"
#include "entity/MountedTurretClass.h"
#include "entity/PositionRules.h"
#include "sound/GameSound.h"
#include "view/FirstPerson.h"
#include "weapon/Aimer.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

using entity_detail::kPitchAxis;
using entity_detail::kViewObjectControllable;
using entity_detail::kYawAxis;
using entity_detail::Pressed;

namespace {

constexpr float kPi = MountedTurretClass::kPi;
constexpr float kTwoPi = MountedTurretClass::kTwoPi;
// Limits inside these bounds clamp; wider ones (the default +-10) let the angle wrap.
constexpr float kClampLow = -3.1416926f;
constexpr float kClampHigh = 3.1414928f;
constexpr float kThreeHalfPi = 4.712389f;
constexpr float kGainStep = 0.1f;     // of the sound's gain, per turn while turning
constexpr float kFadeFactor = 0.6f;   // per turn once the turret stops
constexpr float kSilentGain = 0.0001f;

// Angles as the sounds compare them: radians x 1000, truncated. An angle beyond what an int
// holds (the middle of limits of damaged data, before the first turn wraps it) reads as 0.
int AngleKey(float angle) {
  return vek::WholePartOrZero(angle * 1000.0f);
}

// Wraps into [-pi, pi]: exactly the subtraction of one turn for the angles a turn reaches, and
// no endless loop for a wild value.
float Wrap(float angle) {
  if (!std::isfinite(angle)) return 0.0f;
  return angle > kPi || angle < -kPi ? std::remainder(angle, kTwoPi) : angle;
}

// Clamps into the limits when they lie within a turn (or the range wraps around the back);
// otherwise wraps.
float Limit(float angle, const float (&limits)[2], bool clamp) {
  return clamp ? std::clamp(angle, limits[0], limits[1]) : Wrap(angle);
}

// The turret direction for yaw y and pitch p in the pivot frame.
VekVector3 Direction(float yaw, float pitch) {
  return VekVector3{std::sin(yaw) * std::cos(pitch), -std::sin(pitch),
                    std::cos(yaw) * std::cos(pitch)};
}

void SetAimPoints(Aimer* first, const VekVector3& point) {
  for (Aimer* a = first; a != nullptr; a = a->GetNext()) {
    a->SetAimPoint(point);
    if (!a->HasSibling()) break;
  }
}

}  // namespace

bool MountedTurret::Update(float dt) {
  const MountedTurretClass& c = *mClass;
  const VekMatrix& owner = mOwner->GetMatrix();
  if (Controllable* pilot = GetPilot()) {
    if (GameHooks::LocalTurn()) entity_detail::ToggleFirstPerson(*this, *this);
    if (!GameHooks::ClientWorld()) {
      const GameObject* pilotObject = pilot->GetGameObject();
      const bool leave = Pressed(*this, entity_detail::kExitButton) ||
                         mOwner->GetDisableTime() > 0.0f ||
                         (pilotObject != nullptr && pilotObject->GetTeam() != mOwner->GetTeam());
      entity_detail::PilotExitOrCycle(*this, leave);
    }
  }
  entity_detail::ShoutSquadOrder(*this);
  if (mOwner->GetControllables().GetCount() == 1) SwitchWeapons();

  float yawRate = 1.0f;
  if (OwnerAlive()) yawRate = Turn(dt);

  VekVector3 pivot;
  VekVector3 up;
  Pivot(pivot, up);
  if (!c.noTurretBone) {
    const VekVector3 shown = Direction(mYaw * c.yawTurnFactor, mPitch * c.pitchTurnFactor);
    mBoneMatrix = Aimer::DirectionMatrix(shown, up, pivot);
    if (mPose != nullptr && c.nodeHash != 0) WriteBone(*mPose);
  }
  AnimatePilot(dt, yawRate);
  mMatrix = Aimer::DirectionMatrix(Direction(mYaw, mPitch), up, pivot) * owner;
  mEyePoint = c.camera.CalcEyePoint(mMatrix);
  mForward = mMatrix.GetZAxis();
  FindAimPoint();
  AutoFire();
  return true;
}

void MountedTurret::SwitchWeapons() {
  const int count = mClass->numWeapons;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    const int start = mChannelWeapon[channel];
    const float value = GetSwitch(channel);
    if (start < 0 || GetWeaponPtr(start) == nullptr || value == 0.0f) continue;
    GameHooks::WeaponToolTip(channel);
    const int found = NextChannelSlot(
        start, value, count, [&](int i) { return mClass->weaponChannels[i] == channel; });
    if (found >= 0) {
      mWeapons[start]->Deselect();
      mChannelWeapon[channel] = found;
      if (mWeapons[found] != nullptr) mWeapons[found]->Select();
      zoomed = false;
    } else if (GameHooks::JoystickIndex(GetPlayerIndex()) >= 0) {
      // Only the local player who asked hears the refusal.
      const VekVector3 at = mMatrix.GetTranslation();
      WeaponClass::sWeaponChangeUnableSound.Play(&at, nullptr, false, false);
    }
  }
}

float MountedTurret::Turn(float dt) {
  const MountedTurretClass& c = *mClass;
  const int player = GetPlayerIndex();
  Weapon* const primary = GetWeaponPtr(mChannelWeapon[0]);
  if (player >= 0) {
    if (primary != nullptr && primary->GetClass()->zoomLevels[0] > 1.0f &&
        Pressed(*this, entity_detail::kZoomButton) && GameHooks::LocalTurn()) {
      zoomed = primary->CycleZoom(zoomed);
    }
    const int view = LocalFirstPersonView();
    if (view >= 0) {
      FirstPerson::Update(static_cast<unsigned int>(view), kViewObjectControllable,
                          c.firstPersonModel, this, nullptr);
    }
  }
  float zoom = 1.0f;
  if (zoomed && primary != nullptr) {
    // A turn factor of 0 or less would stop the turret or turn it backwards: it counts as 1.
    const float factor = primary->GetZoomTurnFactor();
    zoom = factor > 0.0f ? 1.0f / factor : 1.0f;
  }
  const int oldPitch = AngleKey(mPitch);
  const int oldYaw = AngleKey(mYaw);
  float pitchRate = c.pitchRate;
  float yawRate = c.turnRate;
  if (player >= 0 && GameHooks::MouseMode(player)) {
    pitchRate = c.turnRate;
  } else if (player >= 0) {
    yawRate = c.pitchRate + GetTurnRamp() * (c.turnRate - c.pitchRate);
  }
  pitchRate *= zoom;
  yawRate *= zoom;

  const float pitchInput = GetAxis(kPitchAxis);
  const float yawInput = GetAxis(kYawAxis);
  mPitchVel += std::min(c.pitchTurnBlend * dt, 1.0f) * (-pitchInput * pitchRate - mPitchVel);
  mYawVel += std::min(c.yawTurnBlend * dt, 1.0f) * (-yawInput * yawRate - mYawVel);
  // Rates of damaged data (or a zoom turn factor next to 0) can overflow the speeds, or the step
  // between two speeds near the largest float can: a turret without a finite speed stops, so
  // that its angles, matrix and aim stay numbers.
  if (!std::isfinite(mPitchVel)) mPitchVel = 0.0f;
  if (!std::isfinite(mYawVel)) mYawVel = 0.0f;
  if (player >= 0) {
    // Without input the turret takes the angles its matrix shows; with full input it keeps
    // its own.
    const VekVector3 v = mOwner->GetMatrix().GetInverseFast().ApplyRotation(mMatrix.GetZAxis());
    float yawM = std::atan2(v.x, v.z);
    if (c.yawWraps && yawM < 0.0f) yawM += kTwoPi;
    const float pitchM = -std::asin(std::clamp(v.y, -1.0f, 1.0f));
    mYaw = yawM + std::fabs(yawInput) * (mYaw - yawM);
    mPitch = pitchM + std::fabs(pitchInput) * (mPitch - pitchM);
    if (c.yawWraps && mYaw < 0.0f) mYaw += kTwoPi;
  }
  mPitch += dt * mPitchVel;
  mYaw += dt * mYawVel;
  mPitch = Limit(mPitch, c.pitchLimits,
                 c.pitchLimits[0] > kClampLow && c.pitchLimits[1] < kClampHigh);
  mYaw = Limit(mYaw, c.yawLimits,
               c.yawWraps || (c.yawLimits[0] > kClampLow && c.yawLimits[1] < kClampHigh));

  const VekVector3 position = mOwner->GetMatrix().GetTranslation();
  const VekVector3 velocity = mOwner->GetVelocity();
  UpdateSound(oldPitch, AngleKey(mPitch), std::fabs(mPitchVel), pitchRate, c.pitchSoundPitch,
              &position, &velocity, c.pitchSound, mPitchSound);
  UpdateSound(oldYaw, AngleKey(mYaw), std::fabs(mYawVel), yawRate, c.yawSoundPitch, &position,
              &velocity, c.yawSound, mYawSound);
  return yawRate;
}

void MountedTurret::AnimatePilot(float dt, float yawRate) {
  const ControllableClass& settings = mClass->controllable;
  float values[3] = {-1.0f, -1.0f, -1.0f};
  if (settings.ninePose) {
    float pitchMin = 0.0f, pitchMax = 0.0f, yawMin = 0.0f, yawMax = 0.0f;
    GetPitchYawLimits(pitchMin, pitchMax, yawMin, yawMax);
    float a = 0.5f;
    if (pitchMax > pitchMin) {
      a = std::clamp(2.0f * ((mPitch - pitchMin) / (pitchMax - pitchMin) - 0.5f), -1.0f, 1.0f);
    }
    float b = yawRate > 0.0f ? mYawVel / yawRate : mYawVel;
    if (yawMax > yawMin && yawMax - yawMin < kThreeHalfPi) {
      b = std::clamp(2.0f * ((mYaw - yawMin) / (yawMax - yawMin) - 0.5f), -1.0f, 1.0f);
    }
    values[0] = 4.0f + b;
    values[1] = (a > 0.0f ? 7.0f : 1.0f) + b;
    values[2] = std::fabs(a);
  }
  settings.UpdatePilotAnimation(GetPilot(), mPose, mOwner->GetMatrix(), mOwner->GetVelocity(),
                                dt, values[0], values[1], values[2]);
}

void MountedTurret::FindAimPoint() {
  const MountedTurretClass& c = *mClass;
  const GameObject* ignore[1] = {mOwner};
  CollisionObject* hit = nullptr;
  if (GetPlayerIndex() < 0 || GetTracker() == nullptr) {
    Weapon* const primary = GetWeaponPtr(mChannelWeapon[0]);
    if (primary == nullptr) return;
    aimOrigin = mEyePoint;
    const float range = primary->GetClass()->maxRange;
    if (!c.registerAsVehicle && range > 0.0f) {
      const float t = CollisionManager::RayHit(mEyePoint, mForward, range, hit, nullptr, ignore,
                                               1, 0, false);
      primary->SetLockTarget(hit != nullptr ? hit->GetGameObject() : nullptr, -1);
      mAimPoint = mEyePoint + (t * range) * mForward;
    } else if (const GameObject* target = primary->GetLockTarget()) {
      const VekVector3 point = target->GetTargetPoint(mEyePoint, mForward, -1);
      mAimPoint = mEyePoint + Length(point - mEyePoint) * mForward;
    } else {
      mAimPoint = mEyePoint + kAimDistance * mForward;
    }
  } else {
    VekVector3 origin = mEyePoint;
    if (!zoomed && !IsFirstPersonView()) {
      // The chase camera's point, moved along the aim to the eye's depth.
      VekMatrix camera =
          Aimer::DirectionMatrix(-mForward, mMatrix.GetYAxis(), VekVector3{0.0f, 0.0f, 0.0f});
      VekMatrix tilt;
      tilt.SetRotateX(-c.camera.GetCameraTiltValue());
      camera = tilt * camera;
      const VekMatrix& base = c.cameraOnOwner ? mOwner->GetMatrix() : mMatrix;
      origin = c.camera.CalcCameraPoint(base, camera);
      origin = origin + DotProduct(mEyePoint - origin, mForward) * mForward;
    }
    aimOrigin = origin;
    const float t = CollisionManager::RayHit(origin, mForward, kAimDistance, hit, nullptr, ignore,
                                             1, kPlayerAimMask, false);
    mAimPoint = origin + (kAimDistance * t) * mForward;
  }
  aimDirection = mForward;
  for (Aimer* aimer : mAimers) SetAimPoints(aimer, mAimPoint);
}

void MountedTurret::AutoFire() {
  const int index = mChannelWeapon[0];
  if (!OwnerAlive() || GetWeaponPtr(index) == nullptr || !mClass->autoFire[index]) return;
  // The weapon of channel 0 reads channel 0's fire control: that is the one held down.
  GetButton(0).Update(true);
}

void MountedTurret::UpdateSound(int oldAngle, int newAngle, float speed, float maxSpeed,
                                float minPitch, const VekVector3* position,
                                const VekVector3* velocity, const GameSound& sound,
                                SoundSlot& slot) {
  const VekVector3 zero{0.0f, 0.0f, 0.0f};
  const VekVector3& at = position ? *position : zero;
  const VekVector3& moving = velocity ? *velocity : zero;
  if (oldAngle != newAngle) {
    if (maxSpeed <= 0.0f) return;
    const float r = speed / maxSpeed;
    if (slot.gain < sound.GetGain()) slot.gain += kGainStep * sound.GetGain();
    if (!slot.voice.IsPlaying()) {
      slot.voice.Play(sound, at, moving);
      slot.pitch = sound.GetPitch();
      slot.gain = sound.GetGain();
    }
    if (slot.voice.IsPlaying()) {
      // At least the lowest pitch, and never above the sound's own (which wins when a sound
      // pitched below the lowest pitch makes the two cross).
      slot.voicePitch = std::min(std::max(slot.pitch * ((1.0f - r) * minPitch + r), minPitch),
                                 slot.pitch);
      slot.voiceGain = std::clamp(r * slot.gain, 0.0f, 1.0f);
      slot.voice.SetPitch(slot.voicePitch);
      slot.voice.SetGain(slot.voiceGain);
    }
  } else if (slot.voice.IsPlaying()) {
    if (slot.voiceGain > kSilentGain) {
      slot.voiceGain = std::clamp(slot.voiceGain * kFadeFactor, 0.0f, 1.0f);
      slot.voice.SetGain(slot.voiceGain);
    } else {
      slot.voice.Stop();
    }
  }
  Controllable* const pilot = GetPilot();
  if (pilot != mLastPilot) {
    (pilot != nullptr ? mClass->activateSound : mClass->deactivateSound)
        .Play(&at, &moving, false, false);
    mLastPilot = pilot;
  }
  if (pilot != nullptr) {
    if (!mAmbientSound.voice.IsPlaying()) {
      mAmbientSound.voice.Play(mClass->ambientSound, at, moving);
    } else {
      mAmbientSound.voice.Update(at, moving);
    }
  } else {
    mAmbientSound.voice.Stop();
  }
}
