// The soldier's side of the camera interface: where the chase camera sits, its zoom and field of
// view, the icons it shows, the first-person switch and whether the body is drawn in a view.

#include <algorithm>

#include "entity/ControllableClass.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameHooks.h"
#include "entity/PositionRules.h"
#include "render/SKRenderer.h"
#include "view/CameraManager.h"
#include "view/CameraTrackSetting.h"
#include "view/FirstPerson.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponRepair.h"

namespace {

// How far the first-person camera sits behind the eye, zoomed and not.
constexpr float kBackmoveZoomed = 0.6f;
constexpr float kBackmoveFirstPerson = 0.3f;

}  // namespace

int EntitySoldier::GetFirstPersonMode() const {
  const ControllableClass* c = GetControllableClass();
  return c ? c->integer1 : 0;
}

void EntitySoldier::SetupCameraZoomFactor(float& zoom) const {
  const Weapon* weapon = GetWeaponInUse();
  if (!zoomed || !IsAlive() || weapon == nullptr) {
    zoom = 1.0f;  // the last zoomed factor is kept for the next zoom
    return;
  }
  zoom = weapon->GetZoom();
  // A step between zoom levels ends the scope's zooming; the first zoom ever does not.
  if (zoom != mLastZoomFactor && mLastZoomFactor != -1.0f) GameHooks::ScopeZoomChanged(GetJoystickIndex());
  mLastZoomFactor = zoom;
}

void EntitySoldier::SetupCameraFOV(float& fov) const {
  const ControllableClass* c = GetControllableClass();
  if (!IsAlive() || c == nullptr) {
    fov = CameraManager::GetDefaultFOV();
    return;
  }
  fov = zoomed || IsFirstPersonView() ? c->firstPersonFOV : c->thirdPersonFOV;
}

void EntitySoldier::SetupCameraIconVisibility(unsigned int& flags) const {
  flags = 0;
  if (!IsAlive()) return;
  for (int i = 0; i < GetWeaponCount(); ++i) {
    const Weapon* weapon = GetWeaponPtr(i);
    if (weapon != nullptr && weapon->IsRtti(WeaponRepair::rttiHashWeaponRepair)) flags |= 1u;
  }
}

const CameraTrackSetting* EntitySoldier::GetCameraTrackSettings() const {
  const int posture = std::clamp(mPosture, int(kPostureStand), int(kPostureProne));
  return &mClass->GetCameraTrackSetting(posture, zoomed ? 1 : 0);
}

void EntitySoldier::SetupCameraTrackMatrix(VekMatrix& camera, float t) const {
  const Weapon* weapon = GetWeaponInUse();
  const bool zoomInFirstPerson = zoomed && weapon != nullptr && weapon->ZoomFirstPerson();
  const VekMatrix& body = GetSmoothedMatrix();
  // Thrown out of first person, the chase camera shows the flight until the view comes back.
  if (!IsAlive() || (!zoomInFirstPerson && !IsFirstPersonView()) || mRestoreFirstPerson) {
    GetCameraTrackSettings()->SetupCameraTrackMatrix(camera, t, body, mEyeDirection,
                                                     mPosture == kPostureProne ? 0.5f : 1.0f,
                                                     IsAlive() ? 1.0f : 0.1f, this);
    return;
  }
  const VekVector3 z = Normalize(-mEyeDirection);
  const VekVector3 x = Normalize(CrossProduct(body.GetYAxis(), z));
  const VekVector3 y = CrossProduct(z, x);
  const float back = zoomed ? kBackmoveZoomed : kBackmoveFirstPerson;
  // Zoomed, the eye is where the last turn put it (down the gun).
  camera = VekMatrix(x, y, z, (zoomed ? mEyePoint : GetEyePoint()) - mEyeDirection * back);
  const int view = GetJoystickIndex();
  if (view >= 0 && !zoomed) FirstPerson::UpdateCamera(static_cast<unsigned int>(view), camera);
}

void EntitySoldier::SetupInterpolatedCameraTrackMatrix(VekMatrix& camera) const {
  const int view = GetJoystickIndex();
  if (view < 0 || !IsAlive() || zoomed || mRestoreFirstPerson || !IsFirstPersonView()) return;
  FirstPerson::UpdateAimer(static_cast<unsigned int>(view), camera);
}

void EntitySoldier::SetFirstPersonView(int player, bool on) {
  // Seen from inside, the jet pack is quiet and the soldier's full animator is not needed.
  if (on) TurnOffJetEffect();
  if (on && GameHooks::JoystickIndex(player) >= 0) mAnimator = nullptr;
  Trackable::SetFirstPersonView(player, on);
}

bool EntitySoldier::RenderTrackable(unsigned int player) const {
  if (!IsAlive() || mRestoreFirstPerson) return true;
  const Weapon* weapon = GetWeaponInUse();
  if (zoomed && weapon != nullptr && weapon->ZoomFirstPerson() &&
      GameHooks::JoystickIndex(static_cast<int>(player)) ==
          static_cast<int>(SKRenderer::GetCurrentViewport())) {
    return false;
  }
  // A rider of a passenger seat is not drawn.
  if (RidesPassengerSeat()) return false;
  return Trackable::RenderTrackable(player);
}

void EntitySoldier::ToggleFirstPersonView() {
  if (GameHooks::LocalTurn()) entity_detail::ToggleFirstPerson(*this, *this);
}
