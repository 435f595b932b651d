/*
 * Turns the key and text pairs of a unit definition into pilot, camera and per-index settings,
 * then uses them to seat a pilot while the game runs. A block starts from defaults or as a copy of
 * a base block, and each accepted key overwrites only its own fields, so later keys win. Each
 * frame's placement reads those fields without changing them: the seat matrix is combined with the
 * carrier's pose and matrix and handed to the pilot, whose aimer may then be updated.
 */
#include "entity/ControllableClass.h"

#include <cstdio>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "entity/Controllable.h"
#include "entity/PropertyValue.h"
#include "render/VuvModel.h"
#include "render/VuvPose.h"
#include "weapon/Aimer.h"

using entity_detail::NamedValue;
using entity_detail::ReadFloat;
using entity_detail::ReadInteger;
using entity_detail::SetFlag;
using entity_detail::SetFloat;

namespace {

constexpr NamedValue kPilotTypes[] = {
    {"none", ControllableClass::kPilotNone},
    {"self", ControllableClass::kPilotSelf},
    {"vehicle", ControllableClass::kPilotVehicle},
    {"remote", ControllableClass::kPilotRemote},
};
// Each row pairs the VekHash of an accepted word with the pilotDeath value it selects; these are
// not VekTEMPHash keys like the bone and animation ones.
constexpr uint32_t kPilotDeathKeys[][2] = {{0xf85a0760, 1}, {0xbff162e2, 0}};

// "human_" + name, as the animation keys are made.
uint32_t PilotAnimationKey(const char* name) {
  // The buffer holds 255 characters and the terminator, so after the six of "human_" a name longer
  // than 249 is cut before hashing.
  char key[256];
  std::snprintf(key, sizeof key, "human_%s", name);
  return VekTEMPHash(key);
}

// "%i" then an index 0..5; false (with a warning) when the index is outside.
bool ReadIndex(const char*& value, uint32_t key, int& index) {
  // The text pointer is taken by reference so that the caller's next read continues after the
  // index.
  if (!ReadInteger(value, index)) return false;
  if (index >= 0 && index < ControllableClass::kIndexedCount) return true;
  VEK_WARN("controllable key 0x%08x: index %d outside 0..%d; ignored", key, index,
           ControllableClass::kIndexedCount - 1);
  return false;
}

}  // namespace

ControllableClass::ControllableClass() { pilotSeat.Reset(); }

// Delegating first gives a null base the plain defaults with an identity seat.
ControllableClass::ControllableClass(const ControllableClass* base) : ControllableClass() {
  if (base != nullptr) *this = *base;
}

// True means the key belongs here, even when its text was unusable and the old value stayed; false
// lets the caller offer the key elsewhere.
bool ControllableClass::SetProperty(uint32_t hash, const char* value, const VuvModel* model) {
  switch (hash) {
    case kPilotType: entity_detail::FindNamedValue(value, kPilotTypes, pilotType); return true;
    case kPilotPosition: {
      VekMatrix matrix;
      uint32_t parent = 0;
      // Seat matrix and parent bone are replaced together, and only when the model has the named
      // bone.
      if (model != nullptr && model->FindBone(VekTEMPHash(value), &matrix, &parent)) {
        pilotSeat = matrix;
        pilotBone = parent;
      }
      return true;
    }
    case kPilotBone:
      pilotBone = VekTEMPHash(value);
      pilotBoneIsSeat = true;
      return true;
    case kPilotAnimation: pilotAnimation = PilotAnimationKey(value); return true;
    case kPilot9Pose:
      pilotAnimation = PilotAnimationKey(value);
      ninePose = true;
      return true;
    case kFirstPersonFOV:
    case kThirdPersonFOV: {
      float degrees = 0.0f;
      // Text is in degrees, storage in radians: 48 becomes about 0.8378, the default.
      if (ReadFloat(value, degrees)) {
        (hash == kFirstPersonFOV ? firstPersonFOV : thirdPersonFOV) = degrees * kDegreesToRadians;
      }
      return true;
    }
    case kPilotDeath: {
      const uint32_t key = VekHash(value).Get();
      for (const auto& row : kPilotDeathKeys) {
        if (row[0] == key) pilotDeath = static_cast<int>(row[1]);
      }
      return true;
    }
    case kCameraScale: SetFloat(value, cameraScale); return true;
    case kFloats: {
      int index = 0;
      float f = 0.0f;
      if (ReadIndex(value, hash, index) && ReadFloat(value, f)) floats[index] = f;
      return true;
    }
    case kInteger1: entity_detail::SetDecimal(value, integer1); return true;
    case kInteger2: entity_detail::SetDecimal(value, integer2); return true;
    case kFirstPersonAimValue: SetFloat(value, firstPersonAimValue); return true;
    case kNameHash: {
      char word[256] = {};
      std::sscanf(value, "%255s", word);
      nameHash = VekHash(word).Get();
      return true;
    }
    case kPilotAnimationFlag: SetFlag(value, pilotAnimationFlag); return true;
    case kCaptureFlag: SetFlag(value, captureFlag); return true;
    case kVehicleManagerFlag: {
      int n = 0;
      // The sense is inverted: 0 sets the flag and any other number clears it.
      if (ReadInteger(value, n)) vehicleManagerFlag = n == 0;
      return true;
    }
    case kOccupantAim1: SetFlag(value, occupantAim[0]); return true;
    case kOccupantAim2: SetFlag(value, occupantAim[1]); return true;
    default: break;
  }
  for (int array = 0; array < 4; ++array) {
    if (hash != kVectors[array]) continue;
    int index = 0;
    VekVector3 v{0.0f, 0.0f, 0.0f};
    // All three components must be read before the store, so a short line leaves the old vector
    // whole. With the second key, "2 0 1.5 0" sets vectors[1][2] to (0, 1.5, 0).
    if (ReadIndex(value, hash, index) && ReadFloat(value, v.x) && ReadFloat(value, v.y) &&
        ReadFloat(value, v.z)) {
      vectors[array][index] = v;
    }
    return true;
  }
  return false;
}

VekMatrix ControllableClass::PilotSeat(const VuvPose* pose, const VekMatrix& vehicle) const {
  const VekMatrix* bone =
      pose != nullptr && pilotBone != 0 ? pose->FindJointMatrix(pilotBone) : nullptr;
  if (bone == nullptr) return pilotSeat * vehicle;  // also a pilot-bone seat without its bone
  if (pilotBoneIsSeat) return *bone * vehicle;
  // The seat is relative to its bone and the bone to the vehicle, so the order of the product
  // matters.
  return pilotSeat * *bone * vehicle;
}

VekMatrix ControllableClass::PilotPlace(const VuvPose* pose, const VekMatrix& vehicle) const {
  return pilotAnimation == 0 ? vehicle : PilotSeat(pose, vehicle);
}

void ControllableClass::UpdatePilotAnimation(Controllable* pilot, const VuvPose* pose,
                                             const VekMatrix& vehicle, const VekVector3& velocity,
                                             float dt, float a, float b, float c) const {
  if (pilot == nullptr) return;
  // The animation flag defaults to true, so it is masked here when no animation is named.
  pilot->SetPilotInfo(PilotPlace(pose, vehicle), velocity, pilotAnimation,
                      pilotAnimation != 0 && pilotAnimationFlag, a, b, c, dt);
  // An occupant who may aim turns its first aimer with the seat.
  if (occupantAim[0] || occupantAim[1]) {
    // This runs after SetPilotInfo, so the pilot has already been given this frame's seat.
    if (Aimer* aimer = pilot->GetAimer(0)) aimer->Update(dt);
  }
}
