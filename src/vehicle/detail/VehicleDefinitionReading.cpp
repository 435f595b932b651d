/*
 * Shared helpers that turn the text values of a vehicle definition into settings: turret sections,
 * vectors, angle limits, bone positions, collision bodies and masks. ReadGeometryKey clears the
 * two masks it is given, so bits that AddMaskedBody puts into those masks have to come after it.
 */
#include "vehicle/detail/VehicleDefinitionReading.h"

#include <algorithm>

#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionMesh.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionPrimitive.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "entity/ControllableClass.h"
#include "entity/EntityGeometryClass.h"
#include "entity/GameObjectClass.h"
#include "entity/GameModel.h"
#include "entity/PropertyValue.h"
#include "render/VuvModel.h"
#include "render/VuvSkeleton.h"
#include "view/CameraTrackSetting.h"

namespace vehicle_detail {

namespace {

struct Section {
  uint32_t valueHash;
  int index;
};
constexpr Section kSections[] = {
    {0xea20fef2, 0}, {0xfb2aa4b7, 0}, {0xe920fd5f, 1}, {0xe820fbcc, 2}, {0xe720fa39, 3},
    {0xe620f8a6, 4}, {0xe520f713, 5}, {0xe420f580, 6}, {0xf3210d1d, 7}, {0xdbaa7975, -1},
};
constexpr uint32_t kMaxBoneSearch = 128;

}  // namespace

// The result -1 has two sources, a listed value that maps to it and a value not in the table;
// callers cannot tell them apart.
int TurretSectionOf(uint32_t valueHash) {
  for (const Section& s : kSections) {
    if (s.valueHash == valueHash) return s.index;
  }
  return -1;
}

// Stops at the first component that cannot be read; those after it keep their values.
void ReadVector(const char* text, VekVector3& v) {
  using entity_detail::ReadFloat;
  ReadFloat(text, v.x) && ReadFloat(text, v.y) && ReadFloat(text, v.z);
}

void ReadAngleLimits(const char* text, float& low, float& high) {
  using entity_detail::ReadFloat;
  constexpr float kDegreesToRadians = 0.017453292f;
  // Starts from the present limits in degrees, so a limit missing from the text survives the
  // conversion back, apart from rounding. With "-30" alone, low becomes about -0.5236 and high
  // stays.
  float a = low / kDegreesToRadians, b = high / kDegreesToRadians;
  if (ReadFloat(text, a)) ReadFloat(text, b);
  low = a * kDegreesToRadians;
  high = b * kDegreesToRadians;
}

// Gives the translation of the bone's bind matrix. Only the first 128 bones are searched, and on
// failure `position` is left untouched.
bool FindBonePosition(const VuvModel* model, uint32_t boneHash, VekVector3& position) {
  const VuvSkeleton* skeleton = model ? model->GetSkeleton() : nullptr;
  if (!skeleton) return false;
  const uint32_t count = std::min<uint32_t>(skeleton->GetBoneCount(), kMaxBoneSearch);
  for (uint32_t i = 0; i < count; ++i) {
    if (skeleton->GetBone(i).nameHash == boneHash) {
      position = skeleton->GetBone(i).bind.GetTranslation();
      return true;
    }
  }
  return false;
}

// classRtti must name a class derived from EntityGeometryClass, because the cast is not checked
// beyond that test.
void ReleaseDefinitionBodies(uint32_t classRtti) {
  for (EntityClass* c = EntityClass::GetFirst(); c; c = c->GetNext()) {
    if (c->IsRtti(classRtti)) static_cast<EntityGeometryClass*>(c)->GetCollisionModel().ClearAll(true);
  }
}

const VuvModel* RenderModelOf(const EntityGeometryClass& definition) {
  const GameModel* model = definition.GetModel();
  return model ? model->GetVuvModel() : nullptr;
}

// The geometry name is set first, as the model read back further down comes from the definition.
const VuvModel* ReadGeometryKey(EntityGeometryClass& definition, const char* value,
                                CollisionMask& softMask, CollisionMask& ordnanceMask,
                                CameraTrackSetting& camera) {
  definition.EntityGeometryClass::SetProperty(EntityGeometryClass::kGeometryName, value);
  softMask.Set(0);
  ordnanceMask.Set(0);
  CollisionModel& collision = definition.GetCollisionModel();
  // Counted before the mesh body is added, so that body does not suppress the cylinder, while
  // bodies from earlier keys do.
  const int bodiesBefore = collision.GetNumBodies();
  CollisionMesh* mesh = CollisionMesh::Find(VekHash(value).Get());
  if (mesh) {
    auto* body = new CollisionBodyMesh(mesh, "CollisionMesh", gMatrixIdentity, 0);
    // A refused body still belongs to this function and is deleted here.
    if (!collision.AddBody(body)) delete body;
    const int index = collision.GetMaskId(VekHash("CollisionMesh").Get());
    softMask.SetBit(index);
    ordnanceMask.SetBit(index);
  }
  const VuvModel* model = RenderModelOf(definition);
  if (model) {
    const VekVector3& min = model->GetBoxMin();
    const VekVector3& max = model->GetBoxMax();
    camera.extra = VekVector3(0.0f, 0.9f * max.y, 0.0f);
    if (bodiesBefore == 0) {
      const VekVector3 half = (max - min) * 0.5f;
      CollisionPrimitive cylinder;
      // Approximates the model's box: from (-1, 0, -2) to (1, 3, 2) the half sizes are (1, 1.5,
      // 2), giving a radius of 1.5, a height of 3 and a centre at (0, 1.5, 0).
      cylinder.SetAACylinder((half.x + half.z) * 0.5f, 2.0f * half.y);
      VekMatrix placement = gMatrixIdentity;
      placement.SetTranslation((max + min) * 0.5f);
      auto* body = new CollisionBodyPrimitive(cylinder, "main_body", placement, 0);
      if (!collision.AddBody(body)) delete body;
    }
  }
  // Without a mesh the collision model keeps its earlier masks, though the caller's two are now
  // empty.
  if (mesh) {
    collision.SetCollisionMask(kCollisionSoft, softMask);
    collision.SetCollisionMask(kCollisionOrdnance, ordnanceMask);
  }
  return model;
}

// Adds to the bits already in `mask` and hands over the whole mask, so repeated calls collect
// bodies. An unknown body name changes nothing.
void AddMaskedBody(CollisionModel& model, const char* bodyName, CollisionMask& mask,
                   CollisionObjectType type) {
  const int index = model.GetMaskId(VekHash(bodyName).Get());
  if (index < 0) return;
  mask.SetBit(index);
  model.SetCollisionMask(type, mask);
}

// The class-qualified calls bypass virtual dispatch, so overrides of SetProperty in derived
// definitions are not entered.
void SetVehicleRootSettings(EntityGeometryClass& definition, ControllableClass& controls) {
  definition.GameObjectClass::SetProperty(GameObjectClass::kUnnamedFlag, "1");
  definition.GameObjectClass::SetProperty(GameObjectClass::kHealthType, "vehicle");
  definition.EntityGeometryClass::SetProperty(EntityGeometryClass::kGeometryType, "dynamic");
  definition.SetCopiedValue(1);
  controls.pilotType = ControllableClass::kPilotVehicle;
}

}  // namespace vehicle_detail
