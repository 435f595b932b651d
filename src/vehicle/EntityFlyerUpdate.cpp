// The flyer's turn: removal below the world, the static body while landed, occupancy,
// destruction, the pilot's controls, the flight-state step with its ground measurements, the
// flight model (commanded speeds, each state's motion law, leans, integration), thrust sizes,
// the cockpit view, engine sound and music, motion blur.
#include <algorithm>
#include <cmath>
#include <limits>

#include "ai/AIUtil.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "core/VekMath.h"
#include "core/VekQuaternion.h"
#include "core/VekRandom.h"
#include "effects/MotionBlurEffect.h"
#include "effects/SKEffectClass.h"
#include "entity/ControllableClass.h"
#include "entity/GameHooks.h"
#include "entity/MountedTurret.h"
#include "entity/PositionRules.h"
#include "rules/Character.h"
#include "rules/PlayerStats.h"
#include "rules/Team.h"
#include "vehicle/EntityFlyer.h"
#include "vehicle/detail/VehicleRules.h"
#include "view/CameraManager.h"
#include "view/FirstPerson.h"
#include "weapon/ExplosionClass.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

using entity_detail::Pressed;

namespace {

constexpr int kViewObjectVehicle = 1;
// Water counts as ground here, so a descent over a lake measures its height to the surface;
// StepFlightState then refuses to land on it.
constexpr int32_t kGroundMask = kCollisionStatic | kCollisionTerrain | kCollisionWater;
// A dot product of 0.9375 is a tilt of about 20 degrees between the body's up axis and the ground
// normal.
constexpr float kUprightLanding = 0.9375f;  // up . N above it: the flyer may land

// Caps from above and lets negative values through, which MoveTakingOffOrLanding relies on for its
// share of height below the surface.
float Clamp1(float v) { return std::min(v, 1.0f); }
float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// The flight frame: the object matrix without the visual lean.
VekMatrix FlightFrame(const VekMatrix& m, float pitchTilt, float bankTilt) {
  // Undoes the lean that Fly puts on at its end: that one turns by pitch about X and then by bank
  // about Z, so this one takes the negated angles in the opposite order. The tilts passed in must
  // be those the matrix was built with, so call this before Lean changes them.
  VekMatrix lean;
  lean.SetRotateZ(-bankTilt);
  lean.RotateX(-pitchTilt);
  return lean * m;
}

// value / divisor, or 0 when the data gives no divisor.
float Over(float value, float divisor) { return divisor != 0.0f ? value / divisor : 0.0f; }

}  // namespace

// Casts straight down, ignoring the flyer itself, and returns the fraction of kGroundRayLength
// travelled. Callers multiply by that length to get a distance; a result of 0.25 is a quarter of
// the ray.
float EntityFlyer::GroundRay(const VekVector3& origin, CollisionObject*& hit,
                             VekVector3& normal) const {
  const GameObject* ignore[1] = {this};
  VekVector3 n = normal;
  const float t = CollisionManager::RayHit(origin, {0.0f, -1.0f, 0.0f}, kGroundRayLength, hit, &n,
                                           ignore, 1, kGroundMask, false);
  // The normal is written on a hit alone, so a caller's default of straight up survives a miss.
  if (t < 1.0f) normal = n;
  return t;
}

// Runs one turn. A false result means the flyer was killed during this turn and the remaining
// steps were skipped, so nothing of it should be used afterwards. The order matters: occupancy and
// death may change the flight state, StepFlightState settles it, and Fly then applies the motion
// law of the settled state.
bool EntityFlyer::Update(float dt) {
  const bool client = GameHooks::ClientWorld();
  if (client && !GameHooks::LocalTurn() && GameHooks::Skipped(this)) return true;
  if (!client && GetMatrix().GetTranslation().y < kFallOutHeight) {
    Kill();
    return false;
  }
  // A landed flyer is a static body.
  if (mFlightState == kLanded && GetCollisionType() != kCollisionStatic) {
    // StepFlightState makes the opposite swap at take-off, from the static body to a soft one.
    RemoveFromCollisionManager();
    AddStaticToCollisionManager();
  }
  // Occupancy: an empty flyer falls; somebody aboard a living, falling one takes it up again.
  // A flyer whose own seat takes no pilot (a carrier) is crewed by itself.
  if (mFlightState == kTakingOff || mFlightState == kFlying ||
      (mFlightState == kFalling && IsAlive())) {
    // Counts the seats in use, turrets included, so a gunner alone keeps the flyer up. Landing is
    // not among the tested states: a descent carries on even with nobody aboard.
    int aboard = 0;
    for (const Controllable* seat : GetControllables()) {
      const bool crewed = seat == static_cast<const Controllable*>(this) &&
                          GetPilotType() == ControllableClass::kPilotNone;
      if (seat->GetPilot() || crewed) ++aboard;
    }
    if (aboard == 0 && mFlightState != kFalling) {
      mFlightState = kFalling;
    } else if (aboard > 0 && mFlightState == kFalling) {
      // It resumes as a take-off and not as full flight, because the fall has been draining
      // mLiftFraction and the take-off builds it up again from whatever is left.
      mFlightState = kTakingOff;
    }
  }
  if (!IsAlive()) {
    if (!HandleDeath()) return false;
  }
  UpdateStatus(dt);
  if (mFlightState != kLanded && !mEngine.IsOn()) {
    mEngine.TurnOn(&mFlyerClass->mVehicleEngineClass, GetMatrix().GetTranslation(), mVelocity,
                   HealthRatio());
  }
  if (GetPilot()) UpdatePilotControls(dt);
  entity_detail::ShoutSquadOrder(*this);
  if (GetControllables().GetCount() == 1) {
    // In network play the refusal sounds from the client world's copy, which the pilot's view shows.
    mSeats.CycleWeapons(*this, mFlyerClass->mWeapons, GetMatrix().GetTranslation(), true);
  }
  // The weapon may be null, and a second zoom level of 1 or less means there is nothing to zoom
  // to.
  Weapon* const primary = GetWeaponPtr(GetWeaponIndex(0));
  if (GetPlayerIndex() >= 0 && primary && primary->GetClass()->zoomLevels[1] > 1.0f &&
      Pressed(*this, entity_detail::kZoomButton)) {
    zoomed = primary->CycleZoom(zoomed);
  }
  // Landed, flying and falling turns measure no height, and a button press can change the state
  // before the measurement. In those cases Fly receives these defaults.
  float height = kNoHeight;
  VekVector3 normal{0.0f, 1.0f, 0.0f};
  StepFlightState(dt, height, normal);
  // The last argument is read after StepFlightState, so a flyer that leaves full flight this turn
  // already has its fire cleared.
  Fly(dt, height, normal, mFlightState != kFlying);
  UpdateThrustSizes();
  const int view = LocalFirstPersonView();
  if (IsAlive() && view >= 0) {
    FirstPerson::Update(static_cast<unsigned int>(view), kViewObjectVehicle,
                        mFlyerClass->mFirstPersonGeometry, this, nullptr);
  }
  // UpdateSound divides by dt, so a turn of zero length must not reach it.
  if (dt > 0.0f) UpdateSound(dt);
  if (GetPlayerIndex() >= 0 && (!GameHooks::NetworkPlay() || client)) {
    const int joystick = GameHooks::JoystickIndex(GetPlayerIndex());
    if (joystick >= 0) {
      // The blur is stopped and, if still deserved, started again every time this runs, so it ends
      // on the first turn the speed drops. With a top speed of 100 and a mMotionBlurSpeed of 0.8
      // it needs a speed above 80.
      MotionBlurEffect::Stop(0, joystick);
      const EntityFlyerClass& c = *mFlyerClass;
      if (c.mMotionBlurAmount > 0.0f && Length(mVelocity) > c.mMaxSpeed * c.mMotionBlurSpeed) {
        MotionBlurEffect::Start(0, c.mMotionBlurAmount, joystick);
      }
    }
  }
  AIUtil::DrawPathingRadius(*this);
  return true;
}

// Decides how a dead flyer ends and tells Update whether to go on. Landed or crashed, or airborne
// with debris, it breaks up at once. Airborne without debris, it starts to fall. One already
// falling matches neither branch and simply continues under MoveFalling.
bool EntityFlyer::HandleDeath() {
  const bool client = GameHooks::ClientWorld();
  const EntityFlyerClass& c = *mFlyerClass;
  const bool debris = c.GetNumChunks() > 0;
  const bool inAir =
      mFlightState == kTakingOff || mFlightState == kFlying || mFlightState == kLanding;
  if (mFlightState == kLanded || mFlightState == kCrashed || (inAir && debris)) {
    // A client world keeps the wreck until the network removes it, and breaks it up once.
    if (mDeathHandled) return true;
    mDeathHandled = true;
    // The vehicle kill is credited here just for a break-up on the ground, and not in a client
    // world. Both the killer and its statistics may be null.
    const bool onGround = !inAir;
    if (onGround && !client) {
      if (Character* killer = GetLastDamageOwner().character) {
        if (PlayerStats* stats = killer->GetPlayerStats()) stats->AddVehicleKill();
      }
    }
    CreateChunkCluster(1.0f);
    Kill();
    if (const ExplosionClass* explosion = c.mDeathExplosion) {
      // The blast belongs to the flyer's own character and team, not to whoever shot it down.
      DamageOwner owner;
      owner.character = GetCharacter();
      owner.team = GetTeam();
      owner.objectClass = mFlyerClass;
      explosion->CreateExplosion(GetMatrix().GetTranslation(), owner, inAir);
    }
    // A client world goes on with the turn for the wreck it keeps; elsewhere the false result ends
    // Update.
    return client;
  }
  // Setting kFalling below takes the flyer out of inAir, so the explosion, shake and spin happen
  // once per fall.
  if (inAir) {
    // Without debris it falls: the fall explosion, then a spin of random sense.
    if (const ExplosionClass* explosion = c.mFallExplosion) {
      DamageOwner owner;
      owner.character = GetCharacter();
      owner.team = GetTeam();
      owner.objectClass = mFlyerClass;
      explosion->CreateExplosion(GetMatrix().GetTranslation(), owner, true);
    }
    // A lasting part of the shake stays while the flyer goes down.
    CameraManager& cameras = CameraManager::Instance();
    if (cameras.FirstViewShows(this)) {
      // With a shake of 1.0 and a hold of 0.25, 0.75 is applied for mFallShakeTime and 0.25 with
      // practically no end.
      cameras.ApplyShake(c.mFallShake - c.mFallShakeHold, c.mFallShakeTime);
      cameras.ApplyShake(c.mFallShakeHold, std::numeric_limits<float>::max());
    }
    // One bit of the first draw picks the sense of the spin. The second draw is thrown away but
    // still advances the shared simulation generator; dropping it would shift the draws that
    // follow.
    const uint32_t first = VekRandom::_Sim.Step();
    VekRandom::_Sim.Step();
    mAngularVelocity.z += (first & 0x10000u) ? c.mFallSpin : -c.mFallSpin;
    mFlightState = kFalling;
  }
  return true;
}

void EntityFlyer::UpdatePilotControls(float) {
  // The view toggle is handled before the client world returns, since it concerns the local
  // player's screen; leaving the seat is decided outside client worlds.
  if (GetTracker() && GameHooks::LocalTurn()) entity_detail::ToggleFirstPerson(*this, *this);
  if (GameHooks::ClientWorld()) return;
  const Button& exit = GetButton(entity_detail::kExitButton);
  // One press is enough to leave a landed flyer, while any other state takes a double tap, so a
  // stray press does not drop the pilot in mid-air. A running disable time puts the pilot out
  // without a press.
  const bool leave = (exit.counter == 1 && (mFlightState == kLanded || exit.tap == 2)) ||
                     GetDisableTime() > 0.0f;
  entity_detail::PilotExitOrCycle(*this, leave);
}

// Advances the state and mLiftFraction, the blend that the motion laws share: 0 is pure vertical
// movement, 1 is full cruise. Height and normal are written just by the take-off and landing
// cases, and keep the caller's defaults otherwise.
void EntityFlyer::StepFlightState(float dt, float& height, VekVector3& normal) {
  const EntityFlyerClass& c = *mFlyerClass;
  const bool pressed = Pressed(*this, kTakeOffButton);
  const VekVector3 position = GetMatrix().GetTranslation();
  CollisionObject* hit = nullptr;
  switch (mFlightState) {
    case kLanded:
      mLiftFraction = 0.0f;
      if (pressed) {
        mFlightState = kTakingOff;
        RemoveFromCollisionManager();
        AddSoftToCollisionManager();
        TurnOnThrustEffects();
        PlayDustEffect();
        mEngine.WindUp(&c.mVehicleEngineClass, position, mVelocity);
      }
      break;
    case kTakingOff:
      // A take-off can be turned into a landing above 0.75 of lift, and a landing back into a
      // take-off below 0.25. The gap keeps repeated presses from flipping the state: after a
      // reversal at 0.8 the lift must first drain past 0.25.
      if (pressed && mLiftFraction > 0.75f) {
        mFlightState = kLanding;
        mEngine.WindDown(position, mVelocity);
        break;
      }
      height = kGroundRayLength * GroundRay(position, hit, normal);
      mHeightAboveGround = height;
      // Lift builds up only once the flyer has cleared the take-off height. With a take-off time
      // of 2 seconds and turns of 0.05, each adds 0.025, so full flight comes 40 turns later.
      if (height > mLandedHeight + c.mTakeOffHeight) {
        // A take-off time of 0 or less lifts at once.
        mLiftFraction = c.mTakeOffTime > 0.0f ? mLiftFraction + dt / c.mTakeOffTime : 1.0f;
        if (mLiftFraction >= 1.0f) {
          mLiftFraction = 1.0f;
          mFlightState = kFlying;
        }
      }
      break;
    case kFlying:
      mLiftFraction = 1.0f;
      if (pressed) {
        mFlightState = kLanding;
        // The stored height dates from the take-off; forgetting it keeps the landing's dust test
        // from comparing against it.
        mHeightAboveGround = kNoHeight;
        mEngine.WindDown(position, mVelocity);
      }
      break;
    case kLanding: {
      if (pressed && mLiftFraction < 0.25f) {
        mFlightState = kTakingOff;
        break;
      }
      mLiftFraction = c.mLandingTime > 0.0f ? std::max(0.0f, mLiftFraction - dt / c.mLandingTime)
                                            : 0.0f;
      const VekVector3 centre = GetGridEntry().GetCollisionCenter();
      const float radius = GetGridEntry().GetCollisionRadius();
      const VekMatrix f = FlightFrame(GetMatrix(), mPitchTilt, mBankTilt);
      // The ray starts at the collision centre, so the centre's height over the origin is taken
      // off again. A ray distance of 5 with the centre 2 above the origin gives a height of 3; an
      // origin under the surface gives a negative one.
      height = kGroundRayLength * GroundRay(centre, hit, normal) - (centre.y - f.GetTranslation().y);
      // True on the one turn that crosses the line downwards. With a landed height of 1 and a
      // radius of 4, going from 5.2 to 4.9 raises the dust, and going on to 4.6 does not.
      if (height <= mLandedHeight + radius && mHeightAboveGround > mLandedHeight + radius) {
        PlayDustEffect();
      }
      mHeightAboveGround = height;
      // Uses the flight frame, so the visual lean cannot prevent a landing. On ground that is too
      // steep the state stays kLanding.
      if (height < mLandedHeight && DotProduct(f.GetYAxis(), normal) > kUprightLanding) {
        const CollisionModel* model = hit ? hit->GetCollisionModel() : nullptr;
        const bool refused = (hit && hit->GetCollisionType() == kCollisionWater) ||
                             (model && model->mOwnerFlag0);
        if (refused) {
          // The lift fraction is kept, so the climb starts from what the landing left of it.
          mFlightState = kTakingOff;
        } else {
          // The body becomes static at the start of the next Update, not here.
          mFlightState = kLanded;
          DeactivateThrustEffects();
        }
      }
      break;
    }
    // Full lift drains in 5 seconds, and MoveFalling hands the motion over to gravity at the same
    // pace.
    case kFalling: mLiftFraction = std::max(0.0f, mLiftFraction - 0.2f * dt); break;
    default: break;
  }
}

// Turns the axes into commanded speeds, lets the state's law set the velocities and tilts, and
// integrates them into a new matrix. The flight frame is taken first, while the tilts still match
// the current matrix.
void EntityFlyer::Fly(float dt, float height, const VekVector3& normal, bool clearFire) {
  const EntityFlyerClass& c = *mFlyerClass;
  const VekMatrix m = GetMatrix();
  const VekMatrix f = FlightFrame(m, mPitchTilt, mBankTilt);
  const float thrust = GetAxis(kAxisThrust), strafe = GetAxis(kAxisStrafe);

  // 1. Rates at full input.
  const int player = GetPlayerIndex();
  float pitchRate = c.mAimTurnRate, yawRate = c.mTurnRate;
  if (player >= 0 && GameHooks::MouseMode(player)) {
    pitchRate = yawRate = c.mTurnRate;
  } else if (player >= 0) {
    // With an aim rate of 1, a turn rate of 3 and a ramp of 0.5, the yaw rate is 2. A flyer
    // without a player yaws at the full turn rate.
    yawRate = c.mAimTurnRate + GetTurnRamp() * (c.mTurnRate - c.mAimTurnRate);
  }

  // 2. Commanded speeds, measured against the velocity along the body's nose.
  const float a = c.mAcceleration * dt;
  // Measured along the flight frame's nose, so the visual lean never changes the path.
  const float w = DotProduct(mVelocity, f.GetZAxis());
  // Centred thrust holds the middle speed. With speeds of 20, 50 and 100, a thrust of 0.5 asks for
  // 75 and one of -0.5 for 35.
  const float target = thrust >= 0.0f ? c.mMidSpeed + thrust * (c.mMaxSpeed - c.mMidSpeed)
                                      : c.mMidSpeed + thrust * (c.mMidSpeed - c.mMinSpeed);
  // The forward limit starts from the speed really flown, so a flyer that was slowed down has to
  // accelerate again. The strafe limit starts from its own last command.
  mForwardSpeed = Clamp(target, w - a, w + a);
  mStrafeSpeed = Clamp(strafe * c.mMaxStrafe, mStrafeSpeed - a, mStrafeSpeed + a);

  // 3. The state's motion law.
  switch (mFlightState) {
    case kLanded:
      mVelocity = VekVector3{0.0f, 0.0f, 0.0f};
      mAngularVelocity = VekVector3{0.0f, 0.0f, 0.0f};
      // With both tilts at zero, the matrix written at the end is the flight frame itself.
      mPitchTilt = mBankTilt = 0.0f;
      break;
    case kTakingOff:
    case kLanding:
      MoveTakingOffOrLanding(dt, f, height, normal, pitchRate, yawRate, mFlightState == kLanding);
      break;
    case kFlying: MoveFlying(dt, f, pitchRate, yawRate); break;
    case kFalling: MoveFalling(dt, f, pitchRate, yawRate); break;
    default: break;  // crashed: the last turn's motion carries on
  }

  // Nothing fires outside full flight.
  if (clearFire) {
    // Comes after the pilot's controls and StepFlightState have read the buttons; clearing them
    // earlier would lose those presses.
    for (int b = 0; b < kChannelCount; ++b) GetButton(b) = Button{};
    for (int i = 0; i < mSeats.turretCount; ++i) {
      for (int b = 0; b < kChannelCount; ++b) mSeats.turrets[i]->GetButton(b) = Button{};
    }
  }

  // 5. Integration about the body's own axes.
  VekQuaternion q(f);
  VekVector3 p = f.GetTranslation();
  const float rate = Length(mAngularVelocity);
  // Below this rate the division for the axis would be unreliable, so the rotation is left alone.
  // The quaternion takes half the angle: 2 radians per second over 0.05 seconds turn by 0.1, so
  // 0.05 goes into the sine and cosine.
  if (rate > 0.0001f) {
    const VekVector3 axis = mAngularVelocity / rate;
    float s = 0.0f, co = 1.0f;
    VekMath::SinCos(&s, &co, rate * dt * 0.5f);
    q = q * VekQuaternion(axis.x * s, axis.y * s, axis.z * s, co);
  }
  p += mVelocity * dt;
  // Must stay the exact inverse of FlightFrame. If either order or sign changes alone, the lean
  // leaks into the flight path turn after turn.
  VekMatrix lean;
  lean.SetRotateX(mPitchTilt);
  lean.RotateZ(mBankTilt);
  SetMatrix(lean * VekMatrix(q, p));
}

void EntityFlyer::MoveTakingOffOrLanding(float dt, const VekMatrix& f, float h,
                                         const VekVector3& up, float pitchRate, float yawRate,
                                         bool landing) {
  const EntityFlyerClass& c = *mFlyerClass;
  const float lift = mLiftFraction;
  // A take-off height of 0 counts as full height. Below the ground (a landing origin under the
  // surface) the share turns negative: the descent turns into a climb out of it.
  const float r = c.mTakeOffHeight > 0.0f ? Clamp1(h / c.mTakeOffHeight) : 1.0f;
  const float pitch = GetAxis(kAxisPitch), turn = GetAxis(kAxisTurn);
  VekVector3& av = mAngularVelocity;
  // The floor of zero keeps a long turn from reversing the spin. Damping is strongest without
  // lift: a level rate of 2 and a dt of 0.1 leave 0.8 of the rate at lift 0, and 0.9 at lift 0.5.
  av.x *= std::max(0.0f, 1.0f - dt * c.mLevelRate * (1.0f - lift));
  av.x += (1.0f - lift) * 0.5f * c.mLevelRate * DotProduct(f.GetZAxis(), up);
  // Pitch input counts by the lift share, while yaw below counts by the height share, so the flyer
  // can swing round before it may dive or climb. Capping the response at 1 prevents overshooting
  // the target on a long turn.
  av.x += Clamp1(c.mPitchResponse * dt) * (lift * (-pitchRate * pitch) - av.x);
  av.y += Clamp1(c.mTurnResponse * dt) * (r * (-yawRate * turn) - av.y);
  av.z = -c.mLevelRate * DotProduct(f.GetXAxis(), up);
  // An eighth of the speed remains at ground level, so the flyer cannot stall there. A landing
  // speed of 8 gives 4.5 at half the take-off height and 1 at the ground; the sign changes once r
  // is below -1/7.
  const float climb = (landing ? -c.mLandingSpeed : c.mTakeOffSpeed) * (0.875f * r + 0.125f);
  const VekVector3 cruise = f.GetZAxis() * mForwardSpeed - f.GetXAxis() * mStrafeSpeed;
  mVelocity = VekVector3{0.0f, climb, 0.0f} * (1.0f - lift) + cruise * lift;
  Lean(dt, f, landing ? c.mMaxSpeed : c.mTurnRate * c.mMaxSpeed, lift);
}

void EntityFlyer::MoveFlying(float dt, const VekMatrix& f, float pitchRate, float yawRate) {
  const EntityFlyerClass& c = *mFlyerClass;
  float pitch = GetAxis(kAxisPitch);
  const float turn = GetAxis(kAxisTurn);
  // Player-flown (or driverless) flyers turn back from the floor and ceiling of the level.
  if (GetPlayerIndex() >= 0 || GetController() == nullptr) {
    const float y = f.GetTranslation().y;
    const VekVector3& v = mVelocity;
    float share = 1.0f;
    VekVector3 up{0.0f, 1.0f, 0.0f};
    if (v.y < 0.0f) {
      // The share is half the seconds left before the limit, so the correction starts 2 seconds
      // ahead. At 40 above the floor and sinking at 40 it is 0.5; beyond the limit it clamps to 0.
      share = Clamp(0.5f * (AIUtil::gMinPlayerFlyHeight - y) / v.y, 0.0f, 1.0f);
    } else if (v.y > 0.0f) {
      share = Clamp(0.5f * (AIUtil::gMaxPlayerFlyHeight - y) / v.y, 0.0f, 1.0f);
      up = VekVector3{0.0f, -1.0f, 0.0f};
    }
  if (share < 1.0f) {
      float e = DotProduct(up, f.GetZAxis());
      // Holds when the motion along the nose leads towards the limit, flying forwards or
      // backwards. The sign of e then depends on whether the body is upright or inverted, because
      // the same pitch input moves the nose the opposite way.
      if (e * DotProduct(v, f.GetZAxis()) <= 0.0f) {
        if (DotProduct(up, f.GetYAxis()) > 0.0f) e = -e;
        // Without an aim turn rate there is no corrective pitch.
        const float correction = Clamp(Over(e, c.mAimTurnRate * dt), -1.0f, 1.0f);
        // Squaring hands control over early: at a share of 0.5 the pilot keeps a quarter of the
        // pitch, and at 0 the correction has it all.
        pitch = correction + share * share * (pitch - correction);
      }
    }
  }
  VekVector3& av = mAngularVelocity;
  av.x += Clamp1(c.mPitchResponse * dt) * (-pitchRate * pitch - av.x);
  av.y += Clamp1(c.mTurnResponse * dt) * (-yawRate * turn - av.y);
  av.z = -c.mLevelRate * f.GetXAxis().y;
  // The velocity is set outright from the commanded speeds, so the path follows the nose at once,
  // with no drift and no gravity.
  mVelocity = f.GetZAxis() * mForwardSpeed - f.GetXAxis() * mStrafeSpeed;
  Lean(dt, f, c.mMaxSpeed, 1.0f);
  // The engine load follows the turn input.
  const float load = std::fabs(turn);
  if (mEngineLoad < load) {
    // The limits by std::min here and std::max below stop the load exactly at its target.
    // UpdateSound passes it to the engine.
    mEngineLoad = std::min(load, mEngineLoad + c.mEngineLoadRiseRate * dt);
  } else {
    mEngineLoad = std::max(load, mEngineLoad - c.mEngineLoadFallRate * dt);
  }
}

void EntityFlyer::MoveFalling(float dt, const VekMatrix& f, float pitchRate, float yawRate) {
  const EntityFlyerClass& c = *mFlyerClass;
  const float lift = mLiftFraction;
  const float pitch = GetAxis(kAxisPitch), turn = GetAxis(kAxisTurn);
  const float k = std::max(0.0f, 1.0f - 0.25f * c.mLevelRate * dt);
  VekVector3& av = mAngularVelocity;
  // In a nearly vertical drop the pitch is no longer steered into the path. The test also keeps a
  // zero velocity away from Normalize.
  if (mVelocity.x * mVelocity.x + mVelocity.z * mVelocity.z > 1.0f) {
    av.z *= k;
    av.x *= k;
    const VekVector3 n = Normalize(mVelocity);
    av.x += (1.0f - lift) * c.mLevelRate * -DotProduct(f.GetYAxis(), n);
    // Controls work at half strength, and their response fades with the lift until nothing is left
    // at 0.
    av.x += Clamp1(dt * c.mPitchResponse * lift) * (0.5f * (-pitchRate * pitch) - av.x);
  }
  av.y *= k;
  av.y += Clamp1(dt * c.mTurnResponse * lift) * (0.5f * (-yawRate * turn) - av.y);
  // The pull towards cruise weakens but does not vanish: with a level rate of 1 and a dt of 0.1 it
  // is 0.1 at full lift and 0.025 at none.
  const float s = Clamp1(dt * c.mLevelRate * (0.75f * lift + 0.25f));
  const VekVector3 cruise = f.GetZAxis() * mForwardSpeed - f.GetXAxis() * mStrafeSpeed;
  mVelocity = mVelocity * (1.0f - s) + cruise * s;
  // Gravity acts by the share of lift already lost; at a lift of 0.6 that is 40 percent.
  mVelocity.y += (1.0f - lift) * -kGravity * dt;
  // The nose swings into the flight path.
  av += CrossProduct(f.GetZAxis(), mVelocity) * (0.015625f * (1.0f - lift) * dt);
  // The tumble: three draws, in this order.
  const float u1 = VekRandom::_Sim.GetFloat();
  const float u2 = VekRandom::_Sim.GetFloat();
  const float u3 = VekRandom::_Sim.GetFloat();
  // Besides the random part, pitch has a bias that runs from 0.125 with the nose straight up to 0
  // with it straight down, so the tumble tends to settle nose first.
  av.x += 0.25f * (u1 - 0.5f) + 0.0625f * f.GetZAxis().y + 0.0625f;
  av.y += 0.25f * (u2 - 0.5f);
  av.z += 0.5f * (u3 - 0.5f);
  Lean(dt, f, c.mMaxSpeed, lift);
}

// Eases both tilts towards targets made of the input, weighted by g, and the sideways pull of the
// turn, scaled by d. It changes the tilts alone, which Fly adds to the matrix afterwards.
void EntityFlyer::Lean(float dt, const VekMatrix& f, float d, float g) {
  const EntityFlyerClass& c = *mFlyerClass;
  // Both factors of the cross product must be in body axes. Yawing at 0.5 with a forward speed
  // equal to d gives a turning.x of 0.5.
  const VekVector3 local{DotProduct(mVelocity, f.GetXAxis()), DotProduct(mVelocity, f.GetYAxis()),
                         DotProduct(mVelocity, f.GetZAxis())};
  // Without a divisor there is no turning term.
  const VekVector3 turning =
      d != 0.0f ? CrossProduct(mAngularVelocity, local) / d : VekVector3{0.0f, 0.0f, 0.0f};
  const float k = c.mTiltResponse * dt;
  const float thrust = GetAxis(kAxisThrust), strafe = GetAxis(kAxisStrafe);
  mPitchTilt += k * (g * thrust * c.mThrustPitch + c.mBankFactor * turning.z - mPitchTilt);
  mBankTilt += k * (g * strafe * c.mStrafeRoll - c.mBankFactor * turning.x - mBankTilt);
}

void EntityFlyer::UpdateThrustSizes() {
  const EntityFlyerClass& c = *mFlyerClass;
  const int count = c.GetThrustEffectCount();
  const float top = c.mMaxSpeed != 0.0f ? c.mMaxSpeed : 1.0f;
  const float speed = Length(mVelocity);
  for (int i = 0; i < count; ++i) {
    SKEffectObject* emitter = mThrustEmitters[i].Get();
    if (!emitter || !emitter->IsActive()) continue;
    const FlyerThrustEffect& record = c.mThrustEffects[i];
    // With speeds from 20 to 100 and a mScaleStart of 0.25, growth starts at 40. At 70 the factor
    // is 0.5, and a scale from 1 to 3 becomes 2. The factor is not capped, so speeds above the top
    // enlarge the effect further.
    const float start = c.mMinSpeed + record.mScaleStart * (top - c.mMinSpeed);
    // A scale that starts at the top stays at its minimum.
    const float u = top != start ? std::max(0.0f, (speed - start) / (top - start)) : 0.0f;
    emitter->ScaleSet(record.mScaleMin + u * (record.mScaleMax - record.mScaleMin));
  }
}

// Needs a dt above zero. A pilot starts the engine even on the ground, but an empty flyer falls
// silent only once landed, so it can still be heard going down.
void EntityFlyer::UpdateSound(float dt) {
  const EntityFlyerClass& c = *mFlyerClass;
  const VekVector3 position = GetMatrix().GetTranslation();
  const float health = HealthRatio();
  const Controllable* pilot = GetPilot();
  if (pilot && !mEngine.IsOn()) {
    mEngine.TurnOn(&c.mVehicleEngineClass, position, mVelocity, health);
  } else if (!pilot && mEngine.IsOn() && mFlightState == kLanded) {
    mEngine.TurnOff(&c.mVehicleEngineClass, position, mVelocity);
  }
  if (!mEngine.IsOn()) {
    // The music still gets its turn when the engine is off, told that no local pilot is flying.
    mVehicleMusic.Update(&c.mVehicleMusicClass, dt, false, 0.0f, 0);
    return;
  }
  const float s = Length(mVelocity) / (c.mMaxSpeed != 0.0f ? c.mMaxSpeed : 1.0f);
  // The change in speed ratio per second, over the class's acceleration: from 0.50 to 0.52 in 0.05
  // seconds is 0.4.
  const float acceleration =
      (s - mLastSpeedRatio) / dt / (c.mAcceleration != 0.0f ? c.mAcceleration : 1.0f);
  mEngine.Update(&c.mVehicleEngineClass, dt, position, mVelocity, s, acceleration, health, 0.0f,
                 0.0f, 0.0f, mEngineLoad);
  mLastSpeedRatio = s;
  // One player at this machine only: a split screen plays no vehicle music.
  const bool local = pilot && pilot->GetPlayerIndex() >= 0 && GameHooks::NumLocalPlayers() == 1;
  const Character* character = pilot ? pilot->GetCharacter() : nullptr;
  const Team* team = character ? character->GetTeam() : nullptr;
  mVehicleMusic.Update(&c.mVehicleMusicClass, dt, local, s, team ? team->GetSideCode() : 0);
}
