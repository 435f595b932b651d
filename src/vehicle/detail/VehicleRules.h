#pragma once
// The rules every drivable vehicle kind follows alike: the camera answers (whether its model
// is drawn in a viewport, the zoom factor, the field of view, the interpolated track matrix),
// where its driver aims, and the damage of a collision. The kinds pass their driver's seat
// (which is the Trackable too) and the weapon of fire channel 0.

#include "core/VekMatrix.h"
#include "core/VekVector3.h"

class Aimer;
class CameraTrackSetting;
class CollisionObject;
class Controllable;
class ControllableClass;
class GameObject;
class Trackable;
class Weapon;
struct DamageDesc;

namespace vehicle_detail {

// A dead vehicle is always drawn; a driver zoomed with a first-person zoom hides it in his own
// viewport; otherwise the tracker's rule.
bool RenderTrackable(bool alive, const Controllable& driver, const Trackable& trackable, const Weapon* primary,
                     unsigned int player);
// The weapon's zoom while zoomed, else 1.
void SetupCameraZoomFactor(const Controllable& driver, const Weapon* primary, float& zoom);
// The default once dead; the first-person field of view while zoomed or in first person, else
// the third-person one.
void SetupCameraFOV(bool alive, const Controllable& driver, const Trackable& trackable, const ControllableClass& settings,
                    float& fov);
// The local first-person aimer follows the interpolated camera (the matrix is not changed).
void SetupInterpolatedCameraTrackMatrix(bool alive, const Controllable& driver, const Trackable& trackable, VekMatrix& camera);

// The aim origin and the aim point (returned) along the look direction: a human driver with a
// camera aims from the chase camera's point moved along the aim to the eye's depth (from the
// eye when zoomed or in first person), the point where the ray meets soldiers, vehicles,
// buildings or terrain within 512 m; others aim from the eye at the channel-0 weapon's target's
// distance (a target still standing when liveTarget; else any the weapon still holds), else
// 512 m. The driver's aim origin and direction and every aimer's aim point follow.
VekVector3 FindAimPoint(Controllable& driver, const Trackable& trackable, const GameObject* self,
                        const CameraTrackSetting& camera, const VekMatrix& matrix, const VekVector3& look,
                        const VekVector3& eye, Weapon* primary, Aimer* const* aimers, int aimerCount,
                        bool liveTarget);

// Damage from running into a driven object goes to its driver.
void ChargeToDriver(CollisionObject* other, DamageDesc& desc);

// The damage of a contact closing at vn (negative) along a normal whose dot products with the
// vehicle's Y and Z axes are ny and nz: the square of the speed past the allowance (threshold
// terms x + y ny + z nz) times the damage terms, times the other's collision inflict; the owner
// is the other's driver with its team and definition. 0 (desc untouched) when within the
// allowance.
float CollisionDamage(float vn, float ny, float nz, const VekVector3& threshold, const VekVector3& terms,
                      CollisionObject* other, DamageDesc& desc);

// A soldier at the controls is drawn where he sits in the drawn vehicle (the smoothed matrix).
void PlaceDrawnPilot(Controllable& driver, const VekMatrix& matrix, const VekMatrix& smoothed);

// In network play without frame lock each turn is recorded for drawing to blend between.
bool RecordsTurns();

// Below -500, or below the level's sink plane when there is one: a unit there is removed.
bool BelowLowestHeight(float y);

}  // namespace vehicle_detail
