#pragma once
// What the vehicle definitions' readers share: the turret-section values, three-float vectors
// and bone positions of the render model.

#include <cstdint>

#include "collision/CollisionMask.h"
#include "collision/CollisionObjectType.h"
#include "core/VekVector3.h"

class CameraTrackSetting;
class CollisionModel;
class ControllableClass;
class EntityGeometryClass;
class VuvModel;

namespace vehicle_detail {

// The turret section a section value's VekHash opens, -1 for none (the body or any other value).
int TurretSectionOf(uint32_t valueHash);
// "%f %f %f" into the vector; a value that stops early leaves the rest unchanged.
void ReadVector(const char* text, VekVector3& v);
// An aim limit pair in degrees ("AimYawLimits", "AimPitchLimits") into radians; a value that
// stops early leaves the limits it does not give as they were.
void ReadAngleLimits(const char* text, float& low, float& high);
// The model-space rest position of the bone named by the key, among the first 128 bones of the
// model's skeleton; false without a model, skeleton or such bone.
bool FindBonePosition(const VuvModel* model, uint32_t boneHash, VekVector3& position);

// Frees the collision bodies every definition of the kind (by its class type hash) copied
// into its model, as a game state's end does (derived types share nothing of them).
void ReleaseDefinitionBodies(uint32_t classRtti);
// The render model of a definition's game model; null without one.
const VuvModel* RenderModelOf(const EntityGeometryClass& definition);

// The geometry key of a vehicle definition: the geometry part reads the model and its
// numbered bodies first; both masks are cleared; a collision mesh of the model's name joins
// as the body "CollisionMesh" in both masks; the chase camera looks at 0.9 of the model's top;
// a model that brought no bodies gets the upright cylinder "main_body" around its box; with a
// mesh, the model's masks for soft bodies and ordnance become the two masks. Returns the
// render model (null without one).
const VuvModel* ReadGeometryKey(EntityGeometryClass& definition, const char* value,
                                CollisionMask& softMask, CollisionMask& ordnanceMask,
                                CameraTrackSetting& camera);

// A body-mask key: the named body's bit joins the mask, which becomes the model's mask for
// the collision type; a name the model lacks changes nothing.
void AddMaskedBody(CollisionModel& model, const char* bodyName, CollisionMask& mask,
                   CollisionObjectType type);

// The inherited settings a vehicle root (walker, flyer, hover) gives other values than their
// own: the game-object flag set, the vehicle health type (object kind 3, so the vehicle is
// targeted and damaged as one), dynamic geometry with its copied value 1, and a seated pilot
// who leaves through the vehicle's exit.
void SetVehicleRootSettings(EntityGeometryClass& definition, ControllableClass& controls);

}  // namespace vehicle_detail
