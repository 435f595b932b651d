// The remote droid's lifecycle, controllers and turn: construction standing level, Init,
// Kill, the player's or AI's controller, the update (falling out, death, the pilot's exit,
// weapons, view and zoom, inputs, look pitch, movement, aim, sounds), the AI's driving step and
// the camera.
#include "vehicle/EntityDroid.h"

#include <algorithm>
#include <cmath>

#include "ai/AIUtil.h"
#include "ai/PlayerController.h"
#include "ai/UnitDroidController.h"
#include "core/VekMath.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/PositionRules.h"
#include "vehicle/VehiclePools.h"
#include "vehicle/detail/VehicleRules.h"
#include "view/FirstPerson.h"
#include "view/FirstPersonHooks.h"
#include "view/Tracker.h"
#include "weapon/Aimer.h"
#include "weapon/ExplosionClass.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

using entity_detail::Pressed;

namespace {

// The placement turned upright: Y straight up, Z the placement's heading on the ground. A
// heading straight up or down keeps the placement's X axis.
VekMatrix Upright(const VekMatrix& placed) {
  const VekVector3 y{0.0f, 1.0f, 0.0f};
  // The cross product drops the heading's vertical part: a heading of (0, 0.6, 0.8) gives x =
  // (0.8, 0, 0), which normalizes to (1, 0, 0) and leads to Z = (0, 0, 1). The length tests keep a
  // near-zero vector away from Normalize.
  VekVector3 x = CrossProduct(y, placed.GetZAxis());
  if (SquaredLength(x) <= 1e-12f) {
    x = placed.GetXAxis();
    x.y = 0.0f;
    if (SquaredLength(x) <= 1e-12f) x = VekVector3{1.0f, 0.0f, 0.0f};
  }
  x = Normalize(x);
  return VekMatrix(x, y, CrossProduct(x, y), placed.GetTranslation());
}

}  // namespace

EntityDroid::EntityDroid(EntityDroidClass* definition, const EntityDesc& desc)
    : VehicleEntity(definition, desc, kCollisionSoft,
                     definition->GetModel() ? &definition->GetModel()->GetLodData() : nullptr),
      mDroidClass(definition) {
  GetControllables().Add(&mPositionLink, this);
  // Replaces the raw placement before anything below reads GetMatrix: the look direction, eye
  // point, weapons and sounds all start from the upright matrix.
  EntityGeometry::SetMatrix(Upright(desc.matrix));
  mLookDirection = GetMatrix().GetZAxis();
  mEyePoint = definition->mCameraTrack.CalcEyePoint(GetMatrix());
  if (!IsSceneActive()) Activate();
  mSeats.BuildWeapons(*this, definition->mWeapons, &GetMatrix(), nullptr);
  GameHooks::MapAddTarget(this, true);
  ClearControllable();
  mLoopSoundHandle1.Play(definition->mLoopSound1, GetMatrix().GetTranslation(), mVelocity);
  mLoopSoundHandle2.Play(definition->mLoopSound2, GetMatrix().GetTranslation(), mVelocity);
  // Comes last, when the weapons, map target and sounds are already set up.
  GameHooks::NetCreated(this);
}

EntityDroid::~EntityDroid() {
  GameHooks::NetDestroyed(this);
  DeactivatePhysics();
  // Kill or other calls may have unlinked the droid already, so the link is tested before removal.
  if (mPositionLink.IsLinked()) GetControllables().Remove(&mPositionLink);
  GameHooks::MapRemoveTarget(this);
  mSeats.Destroy(*this);
  mLoopSoundHandle1.Stop();
  mLoopSoundHandle2.Stop();
  RemoveFromCollisionManager();
}

void EntityDroid::operator delete(void* block) { VehiclePools::Droid().Free(block); }

void EntityDroid::ActivatePhysics() {
  ActivateThread(kUpdatePriority, kThreadTurnMain);
  mSeats.ActivatePhysics(mDroidClass->mWeapons.numWeapons);
}

void EntityDroid::DeactivatePhysics() {
  // The aimers stay active, as they do for the Gorvak.
  DeactivateThread();
}

void EntityDroid::Init() { mSeats.Init(mDroidClass->mWeapons.numWeapons, false); }

bool EntityDroid::FirstPersonTest() const { return GetTracker() != nullptr && IsFirstPersonView(); }

// Can run again on a droid that is already dead, since Update calls it after the death explosion.
// The first-person view is looked up and switched off before Controllable::Kill, so the lookup
// does not depend on what that call changes.
void EntityDroid::Kill() {
  SetAlive(false);
  if (FirstPersonTest()) {
    const int view = entity_detail::LocalFirstPersonView(*this, *this);
    if (view >= 0) {
      FirstPerson::Activate(static_cast<unsigned int>(view), false);
      FirstPerson::Update(static_cast<unsigned int>(view), entity_detail::kViewObjectControllable,
                          entity_detail::kNoFirstPersonModel, nullptr, nullptr);
    }
  }
  Controllable::Kill();
  mLoopSoundHandle1.Stop();
  mLoopSoundHandle2.Stop();
}

void EntityDroid::SetupController() {
  Controller* controller = nullptr;
  const int player = GetPlayerIndex();
  if (player >= 0) {
    // In a client world a player without a local joystick gets no controller here, but is still
    // tracked. The AI controller needs a pilot and is made only outside a client world; with
    // neither player nor pilot, nothing is added.
    if (!GameHooks::ClientWorld() || GameHooks::JoystickIndex(player) >= 0) controller = new PlayerController(this);
    Track(player);
  } else if (GetPilot() && !GameHooks::ClientWorld()) {
    controller = new UnitDroidController(this);
  }
  if (controller) AddController(controller, player < 0);
}

bool EntityDroid::UpdateIndirect(float dt) {
  // When the base step returns false the AI driving is skipped, yet the result is true on both
  // paths.
  if (!Controllable::UpdateIndirect(dt)) return true;
  const EntityDroidClass& c = *mDroidClass;
  UpdatePathFollower(dt);
  // A copy, so ProcessFire can turn the aim away from the travel heading for this step without
  // changing the heading itself.
  Controllable::Heading aim = heading;
  ProcessFire(dt, &aim);
  // UpdatePhysics works through pointers, so the axes go into locals and are written back
  // afterwards; Update later reads them just like a player's input.
  float axes[4] = {GetAxis(0), GetAxis(1), GetAxis(2), GetAxis(3)};
  AIUtil::UpdatePhysics(this, dt, destination, aim, c.mMaxSpeed, c.mMaxStrafe, c.mTurnRate, c.mAimTurnRate, &axes[0],
                        &axes[1], &axes[2], &axes[3]);
  for (int i = 0; i < 4; ++i) SetAxis(i, axes[i]);
  return true;
}

bool EntityDroid::Update(float dt) {
  const EntityDroidClass& c = *mDroidClass;
  const bool client = GameHooks::ClientWorld();
  if (!client && vehicle_detail::BelowLowestHeight(GetMatrix().GetTranslation().y)) {
    // Fallen out of the world or sunk below the level's sink plane: it vanishes without an
    // explosion.
    Kill();
    return false;
  }
  if (!IsAlive()) {
    // The flag lets the explosion, the removal from collision and the Kill below happen once,
    // although a client world comes through here every turn while the wreck remains.
    if (!mExploded) {
      // A client world keeps the wreck until the host removes it: one explosion.
      mExploded = true;
      if (c.mDeathExplosion) {
        const DamageOwner& last = GetLastDamageOwner();
        // Credits the blast to the character and team that last damaged the droid, with the
        // droid's class as the object that caused it.
        DamageOwner owner;
        owner.character = last.character;
        owner.team = last.team;
        owner.objectClass = mDroidClass;
        c.mDeathExplosion->CreateExplosion(GetMatrix().GetTranslation(), owner, false);
        ++mExplosions;
      }
      RemoveFromCollisionManager();
      Deactivate();
      Kill();
    }
    if (!client) return false;
  }
  if (!client && GetPilot()) {
    // Read before the exits below, so the type is still known if leaving clears the pilot.
    const int kind = GetPilotType();
    if (Pressed(*this, entity_detail::kExitButton) || GetDisableTime() > 0.0f) {
      if (kind == ControllableClass::kPilotVehicle) {
        GetPilot()->ExitVehicle(true, true);
      } else if (kind == ControllableClass::kPilotRemote) {
        GetPilot()->ExitRemote();
      }
    }
    // The pilot is fetched again because the exit just above may already have removed it. For a
    // remote pilot, either of the first two switches also ends control.
    if (kind == ControllableClass::kPilotRemote && GetPilot() && (GetSwitch(0) > 0.0f || GetSwitch(1) > 0.0f)) {
      GetPilot()->ExitRemote();
    }
  }
  // A dead droid in a client world gets this far; it returns true but runs no weapons, movement or
  // aiming.
  if (!IsAlive()) return true;
  UpdateStatus(dt);
  // The droid's refusal is a fire-and-forget play.
  mSeats.CycleWeapons(*this, c.mWeapons, GetMatrix().GetTranslation(), false, true);
  Weapon* primary = Primary();
  const int player = GetPlayerIndex();
  if (player >= 0) {
    // The tracker keeps the player's wish, so that a second press finds it and switches back.
    if (FirstPersonHooks::Enabled() && GameHooks::LocalTurn() && GetTracker() &&
        Pressed(*this, entity_detail::kViewButton)) {
      Tracker::SetFirstPersonView(player, !FirstPersonTest());
    }
    // Zoom needs a primary weapon whose second level magnifies by more than 1; losing that weapon
    // also ends a zoom in progress.
    if (!primary || primary->GetClass()->zoomLevels[1] <= 1.0f) {
      zoomed = false;
    } else {
      if (Pressed(*this, entity_detail::kZoomButton)) zoomed = primary->CycleZoom(zoomed);
      if (primary->GetClass()->zoomRate != 0.0f) primary->UpdateZoom(dt, GetAxis(kAxisThrust));
    }
  }
  float thrust = GetAxis(kAxisThrust);
  float strafe = GetAxis(kAxisStrafe);
  // With a variable zoom the thrust axis has just driven UpdateZoom, so while zoomed it must not
  // move the droid as well; strafing is held too.
  if (zoomed && primary && primary->GetClass()->zoomRate != 0.0f) {
    thrust = 0.0f;
    strafe = 0.0f;
  }
  const float turn = GetAxis(kAxisTurn);
  float rate = player >= 0 && GameHooks::MouseMode(player) ? c.mTurnRate : c.mAimTurnRate;
  // Slows the pitch in step with the zoom: a rate of 2 with a factor of 4 becomes 0.5.
  if (zoomed && primary && primary->GetZoomTurnFactor() > 0.0f) rate /= primary->GetZoomTurnFactor();
  // From pitch 0.5, a full axis at rate 2 for 0.1 s gives 0.7 before the limits apply. The lower
  // bound is the smaller of the two limits because std::clamp requires low <= high; swapped limits
  // therefore pin the pitch at mAimPitchMax.
  mAimPitch = std::clamp(mAimPitch + dt * GetAxis(kAxisPitch) * rate, std::min(c.mAimPitchMin, c.mAimPitchMax),
                         c.mAimPitchMax);
  // Must precede the eye point, look direction and aim point, which are all taken from the moved
  // matrix.
  Move(dt, thrust, strafe, turn);
  mEyePoint = c.mCameraTrack.CalcEyePoint(GetMatrix());
  float sp = 0.0f, cp = 1.0f;
  VekMath::SinCos(&sp, &cp, mAimPitch);
  // The pitch tilts the local Z axis within the droid's YZ plane: 0 looks straight ahead, and 30
  // degrees gives (0, 0.5, 0.866) before the body's rotation is applied.
  mLookDirection = GetMatrix().ApplyRotation(VekVector3{0.0f, sp, cp});
  mAimPoint = vehicle_detail::FindAimPoint(*this, *this, this, c.mCameraTrack, GetMatrix(), mLookDirection, mEyePoint,
                                           primary, mSeats.aimers, VehicleSeats::kSections, false);
  // Cleared after Move, so contact has to be reported afresh before the next turn.
  mGroundContact = 0.0f;
  const VekVector3& at = GetMatrix().GetTranslation();
  mLoopSoundHandle1.Update(at, mVelocity);
  mLoopSoundHandle2.Update(at, mVelocity);
  // Restarts a loop that has ended or never began, at the droid's current place.
  if (!mLoopSoundHandle1.IsPlaying()) mLoopSoundHandle1.Play(c.mLoopSound1, at, mVelocity);
  if (!mLoopSoundHandle2.IsPlaying()) mLoopSoundHandle2.Play(c.mLoopSound2, at, mVelocity);
  AIUtil::DrawPathingRadius(*this);
  return true;
}

float EntityDroid::GetSoundRadius() const {
  // Grows with speed up to 50: a factor of 2 gives 20 at speed 10, and 50 from speed 25 upward.
  return std::clamp(mDroidClass->mSoundRadiusFactor * Length(mVelocity), 0.0f, 50.0f);
}

bool EntityDroid::RenderTrackable(unsigned int player) const {
  // Unlike the other kinds, a dead droid follows the same rule as a live one.
  return vehicle_detail::RenderTrackable(true, *this, *this, Primary(), player);
}

void EntityDroid::SetupCameraTrackMatrix(VekMatrix& camera, float dt) const {
  if (IsAlive() && (zoomed || FirstPersonTest())) {
    // The camera sits this far behind the eye point along the look direction. Zoom takes this
    // branch even outside first person, while a dead droid falls through to the tracking camera.
    const float k = zoomed ? 0.5f : 0.3f;
    camera = Aimer::DirectionMatrix(-mLookDirection, GetMatrix().GetYAxis(), mEyePoint - mLookDirection * k);
    return;
  }
  mDroidClass->mCameraTrack.SetupCameraTrackMatrix(camera, dt, GetMatrix(), mLookDirection, 1.0f, 1.0f, this);
}

void EntityDroid::SetupCameraZoomFactor(float& zoom) const {
  vehicle_detail::SetupCameraZoomFactor(*this, Primary(), zoom);
}

void EntityDroid::SetupCameraFOV(float& fov) const {
  vehicle_detail::SetupCameraFOV(IsAlive(), *this, *this, mDroidClass->mControllableClass, fov);
}
