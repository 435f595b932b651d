/*
 * Gives each drivable vehicle kind the same answers for camera, aim and collision damage. The
 * functions keep no state between calls: results go back as return values, through reference
 * parameters, or into the driver, its aimers and the seated soldier. The camera functions depend
 * on the driver's zoom flag and the tracker's view. FindAimPoint stores the aim in the driver and
 * the aimers, and CollisionDamage uses ChargeToDriver so that the amount and its owner end up in
 * one DamageDesc.
 */
#include "vehicle/detail/VehicleRules.h"

#include "collision/CollisionManager.h"
#include "collision/CollisionObject.h"
#include "entity/AnimationClock.h"
#include "entity/Controllable.h"
#include "entity/EntitySoldier.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "entity/ControllableClass.h"
#include "entity/GameHooks.h"
#include "entity/PositionRules.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "rules/TriggerRegionManager.h"
#include "view/FirstPerson.h"
#include "view/Trackable.h"
#include "view/CameraTrackSetting.h"
#include "weapon/Aimer.h"
#include "weapon/DamageDesc.h"
#include "weapon/Weapon.h"

namespace vehicle_detail {

bool RenderTrackable(bool alive, const Controllable& driver, const Trackable& trackable, const Weapon* primary,
                     unsigned int player) {
  if (!alive) return true;
  // The player's number is mapped to a joystick index before it is compared with the viewport
  // being drawn, so the model vanishes from the zooming player's own view and stays visible in the
  // others.
  if (driver.zoomed && primary && primary->ZoomFirstPerson() &&
      GameHooks::JoystickIndex(static_cast<int>(player)) == static_cast<int>(SKRenderer::GetCurrentViewport())) {
    return false;
  }
  // The qualified call bypasses any override. A vehicle whose own RenderTrackable forwards to this
  // function would otherwise be called again without end.
  return trackable.Trackable::RenderTrackable(player);
}

void SetupCameraZoomFactor(const Controllable& driver, const Weapon* primary, float& zoom) {
  zoom = driver.zoomed && primary ? primary->GetZoom() : 1.0f;
}

void SetupCameraFOV(bool alive, const Controllable& driver, const Trackable& trackable,
                    const ControllableClass& settings, float& fov) {
  if (!alive) {
    fov = ControllableClass::kDefaultFOV;
  } else {
    fov = driver.zoomed || trackable.IsFirstPersonView() ? settings.firstPersonFOV : settings.thirdPersonFOV;
  }
}

void SetupInterpolatedCameraTrackMatrix(bool alive, const Controllable& driver, const Trackable& trackable,
                                        VekMatrix& camera) {
  const int view = entity_detail::LocalFirstPersonView(driver, trackable);
  // A negative view means there is no local first-person view. It must be tested before the cast,
  // which would turn it into a huge unsigned index.
  if (alive && !driver.zoomed && view >= 0) FirstPerson::UpdateAimer(static_cast<unsigned int>(view), camera);
}

VekVector3 FindAimPoint(Controllable& driver, const Trackable& trackable, const GameObject* self,
                        const CameraTrackSetting& camera, const VekMatrix& matrix, const VekVector3& look,
                        const VekVector3& eye, Weapon* primary, Aimer* const* aimers, int aimerCount,
                        bool liveTarget) {
  constexpr int32_t kPlayerAimMask = 0x4e;  // soldiers, vehicles, buildings, terrain
  constexpr float kAimDistance = 512.0f;
  VekVector3 point;
  if (driver.GetPlayerIndex() >= 0 && trackable.GetTracker()) {
    VekVector3 origin = eye;
    if (!driver.zoomed && !trackable.IsFirstPersonView()) {
      // The chase camera's point, moved along the aim to the eye's depth.
      VekMatrix view = Aimer::DirectionMatrix(-look, matrix.GetYAxis(), VekVector3{0.0f, 0.0f, 0.0f});
      VekMatrix tilt;
      tilt.SetRotateX(-camera.GetCameraTiltValue());
      view = tilt * view;
      origin = camera.CalcCameraPoint(matrix, view);
      // Moves the origin along the look direction only, so the camera's height and side offset
      // stay. With the camera at (0, 3, -8), the eye at (0, 1, 1) and look (0, 0, 1), the dot
      // product is 9 and the origin becomes (0, 3, 1). The ray therefore cannot stop on something
      // between the camera and the vehicle.
      origin = origin + look * DotProduct(eye - origin, look);
    }
    // The ray starts level with the eye, so without this entry it could end on the vehicle's own
    // bodies.
    const GameObject* ignore[1] = {self};
    CollisionObject* hit = nullptr;
    const float t =
        CollisionManager::RayHit(origin, look, kAimDistance, hit, nullptr, ignore, 1, kPlayerAimMask, true);
    driver.aimOrigin = origin;
    // The ray's result is a fraction of its length: 0.25 gives a point 128 m out.
    point = origin + look * (t * kAimDistance);
  } else {
    driver.aimOrigin = eye;
    const GameObject* target = primary ? primary->GetLockTarget() : nullptr;
    if (target && (!liveTarget || target->IsAlive())) {
      const VekVector3 at = target->GetTargetPoint(eye, look, -1);
      // Only the distance comes from the target. The point stays on the look line, so a target 100
      // m away but off to one side gives a point 100 m straight ahead.
      point = eye + look * Length(at - eye);
    } else {
      point = eye + look * kAimDistance;
    }
  }
  driver.aimDirection = look;
  // Each entry heads a chain. The sibling test comes after the point is set, so the last aimer of
  // a run gets it too, and a null entry is skipped.
  for (int i = 0; i < aimerCount; ++i) {
    for (Aimer* a = aimers[i]; a != nullptr; a = a->GetNext()) {
      a->SetAimPoint(point);
      if (!a->HasSibling()) break;
    }
  }
  return point;
}

void ChargeToDriver(CollisionObject* other, DamageDesc& desc) {
  GameObject* otherObject = other ? other->GetGameObject() : nullptr;
  if (!otherObject) return;
  // An object that is not controllable leaves the owner fields as the caller filled them.
  if (Controllable* driver = otherObject->GetControllable()) {
    desc.owner.character = driver->GetCharacter();
    desc.owner.team = otherObject->GetTeam();
    desc.owner.objectClass = otherObject->GetGameObjectClass();
  }
}

float CollisionDamage(float vn, float ny, float nz, const VekVector3& threshold, const VekVector3& terms,
                      CollisionObject* other, DamageDesc& desc) {
  const float allowance = threshold.x + threshold.y * ny + threshold.z * nz;
  if (vn >= -allowance) return 0.0f;
  // Still negative here; squaring drops the sign. With threshold (5, 0, 0), terms (2, 0, 0) and vn
  // -8, the excess is -3 and the damage 9 * 2 = 18, which an inflict factor of 0.5 halves to 9.
  const float excess = vn + allowance;
  float damage = excess * excess * (terms.x + terms.y * ny + terms.z * nz);
  GameObject* otherObject = other ? other->GetGameObject() : nullptr;
  if (otherObject) {
    if (const GameObjectClass* definition = otherObject->GetGameObjectClass()) {
      damage *= definition->GetCollisionInflict();
    }
  }
  // Runs before the zero test, so a contact past the allowance can set the owner even when the
  // result is 0 and desc.damage keeps its old value.
  ChargeToDriver(other, desc);
  if (damage <= 0.0f) return 0.0f;
  desc.damage = damage;
  return damage;
}

void PlaceDrawnPilot(Controllable& driver, const VekMatrix& matrix, const VekMatrix& smoothed) {
  Entity* pilot = driver.GetPilot() ? driver.GetPilot()->GetEntity() : nullptr;
  if (!pilot || !pilot->IsRtti(EntitySoldier::rttiHashEntitySoldier)) return;
  auto* soldier = static_cast<EntitySoldier*>(pilot);
  // Takes the soldier from the world into the vehicle's space and out again through the smoothed
  // matrix. The first matrix must be the one his own position belongs to; if both are equal he is
  // drawn where he stands.
  const VekMatrix seat = soldier->GetMatrix() * matrix.GetInverseFast() * smoothed;
  soldier->SetRenderPos(seat.GetTranslation());
}

bool RecordsTurns() { return GameHooks::NetworkPlay() && !AnimationClock::FrameLock(); }

bool BelowLowestHeight(float y) {
  constexpr float kFallOutHeight = -500.0f;
  const TriggerRegionManager* regions = TriggerRegionManager::Get();
  // The higher of the two limits decides: with a sink height of -20 a unit at -30 is already
  // below, while a sink height of -600 never comes into play.
  return y < kFallOutHeight || (regions != nullptr && y < regions->GetSinkHeight());
}

}  // namespace vehicle_detail
