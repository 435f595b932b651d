#pragma once
// What the vehicle definitions' readers share: the turret-section values, three-float vectors
// and bone positions of the render model.

#include <cstdint>

#include "core/VekVector3.h"

class VuvModel;

namespace vehicle_detail {

// The turret section a section value's VekHash opens, -1 for none (the body or any other value).
int TurretSectionOf(uint32_t valueHash);
// "%f %f %f" into the vector; a value that stops early leaves the rest unchanged.
void ReadVector(const char* text, VekVector3& v);
// The model-space rest position of the bone named by the key, among the first 128 bones of the
// model's skeleton; false without a model, skeleton or such bone.
bool FindBonePosition(const VuvModel* model, uint32_t boneHash, VekVector3& position);

// Frees the collision bodies every definition of the kind (by its class type hash) copied
// into its model, as a game state's end does (derived types share nothing of them).
void ReleaseDefinitionBodies(uint32_t classRtti);

}  // namespace vehicle_detail
