/*
 * Turns the text properties of a turret section into the typed fields of a turret definition, and
 * copies a finished definition for an owner that varies it. A key first runs through the three
 * tables of plain floats, flags and sounds, then through a switch for values that need checking or
 * conversion; what is left goes to the camera, the current aimer and the controllable. Weapon and
 * aimer keys land in the section chosen by a cursor that the definitions share, so the section key
 * has to come before the keys it governs. Angles arrive in degrees and are stored in radians.
 */
#include "entity/MountedTurretClass.h"

#include <algorithm>
#include <iterator>

#include "core/VekError.h"
#include "entity/PropertyValue.h"
#include "render/VuvModel.h"
#include "view/FirstPerson.h"
#include "weapon/WeaponClass.h"

using entity_detail::ReadFloat;
using entity_detail::SetFlag;
using entity_detail::SetFloat;

namespace {

constexpr float kDegreesToRadians = ControllableClass::kDegreesToRadians;
constexpr float kPi = MountedTurretClass::kPi;
constexpr float kTwoPi = MountedTurretClass::kTwoPi;
constexpr int kUnlimitedClips = 0x7fffffff;
constexpr int kMaxSkeletonWalk = 256;

struct FloatKey {
  uint32_t key;
  float MountedTurretClass::*field;
};
// Two keys may point at one field, as the turn rate and pitch rate do; whichever is read last
// decides the value.
constexpr FloatKey kFloatKeys[] = {
    {MountedTurretClass::kTurnRate, &MountedTurretClass::turnRate},
    {MountedTurretClass::kTurnRateAlt, &MountedTurretClass::turnRate},
    {MountedTurretClass::kYawTurnBlend, &MountedTurretClass::yawTurnBlend},
    {MountedTurretClass::kPitchRate, &MountedTurretClass::pitchRate},
    {MountedTurretClass::kPitchRateAlt, &MountedTurretClass::pitchRate},
    {MountedTurretClass::kPitchTurnBlend, &MountedTurretClass::pitchTurnBlend},
    {MountedTurretClass::kPitchTurnFactor, &MountedTurretClass::pitchTurnFactor},
    {MountedTurretClass::kYawTurnFactor, &MountedTurretClass::yawTurnFactor},
    {MountedTurretClass::kTurretYawSoundPitch, &MountedTurretClass::yawSoundPitch},
    {MountedTurretClass::kTurretPitchSoundPitch, &MountedTurretClass::pitchSoundPitch},
};

struct FlagKey {
  uint32_t key;
  bool MountedTurretClass::*field;
};
constexpr FlagKey kFlagKeys[] = {
    {MountedTurretClass::kRegisterAsVehicle, &MountedTurretClass::registerAsVehicle},
    {MountedTurretClass::kNoTurretBone, &MountedTurretClass::noTurretBone},
    {MountedTurretClass::kCameraOnOwner, &MountedTurretClass::cameraOnOwner},
};

// One key can fill two fields: the move sound sets both the yaw and the pitch sound, and a later
// key for one axis replaces just that half.
struct SoundKey {
  uint32_t key;
  GameSound MountedTurretClass::*field;
  GameSound MountedTurretClass::*also;  // a second sound the key sets, or null
};
constexpr SoundKey kSoundKeys[] = {
    {MountedTurretClass::kTurretYawSound, &MountedTurretClass::yawSound, nullptr},
    {MountedTurretClass::kTurretPitchSound, &MountedTurretClass::pitchSound, nullptr},
    {MountedTurretClass::kTurretMoveSound, &MountedTurretClass::yawSound,
     &MountedTurretClass::pitchSound},
    {MountedTurretClass::kTurretActivateSound, &MountedTurretClass::activateSound, nullptr},
    {MountedTurretClass::kTurretAmbientSound, &MountedTurretClass::ambientSound, nullptr},
    {MountedTurretClass::kTurretDeactivateSound, &MountedTurretClass::deactivateSound, nullptr},
    {MountedTurretClass::kTurretStartSound, &MountedTurretClass::startSound, nullptr},
    {MountedTurretClass::kTurretStopSound, &MountedTurretClass::stopSound, nullptr},
};

// "%f %f" degrees into radians; false (limits unchanged) unless both numbers are there. The
// turret is held between the two: a lowest limit above the highest holds nothing and is refused
// with a warning naming the axis.
bool ReadLimits(const char* value, float (&limits)[2], const char* axis) {
  float lo = 0.0f;
  float hi = 0.0f;
  if (!ReadFloat(value, lo) || !ReadFloat(value, hi)) return false;
  // Equal limits pass, which holds the axis at a single angle.
  if (lo > hi) {
    // The kept limits are turned back into degrees so that the message matches the data's units;
    // the default of 10 radians prints as about 573.
    VEK_WARN("turret: %s limits %g to %g run backwards; kept %g to %g", axis, double(lo),
             double(hi), double(limits[0] / kDegreesToRadians),
             double(limits[1] / kDegreesToRadians));
    return false;
  }
  // Written only once both numbers are read and in order, so a refused value never leaves one new
  // limit beside an old one. "-90 90" gives about -1.571 and 1.571.
  limits[0] = lo * kDegreesToRadians;
  limits[1] = hi * kDegreesToRadians;
  return true;
}

}  // namespace

MountedTurretClass::MountedTurretClass(uint32_t ownerTypeId) : EntityClass(ownerTypeId) {
  std::fill(std::begin(camera.tension), std::end(camera.tension), kRigidTension);
  sWeaponSection = 0;
}

// Copies field by field because the new definition carries its own owner type. A field added to
// the class must be added here too, or copies silently get its default. The camera comes from base
// as it stands, without the rigid tension being filled in again.
MountedTurretClass::MountedTurretClass(const MountedTurretClass& base, uint32_t ownerTypeId)
    : EntityClass(ownerTypeId), controllable(&base.controllable), camera(base.camera) {
  for (int i = 0; i < kMaxWeapons; ++i) aimerClasses[i].CopyFrom(base.aimerClasses[i]);
  // Copies the pointers, so both definitions refer to the same weapon definitions.
  std::copy(std::begin(base.weaponClasses), std::end(base.weaponClasses), std::begin(weaponClasses));
  std::copy(std::begin(base.weaponAmmo), std::end(base.weaponAmmo), std::begin(weaponAmmo));
  std::copy(std::begin(base.weaponChannels), std::end(base.weaponChannels),
            std::begin(weaponChannels));
  numWeapons = base.numWeapons;
  pivotOffset = base.pivotOffset;
  pivotUp = base.pivotUp;
  pitchTurnFactor = base.pitchTurnFactor;
  yawTurnFactor = base.yawTurnFactor;
  nodeHash = base.nodeHash;
  parentHash = base.parentHash;
  depth = base.depth;
  std::copy(std::begin(base.yawLimits), std::end(base.yawLimits), std::begin(yawLimits));
  std::copy(std::begin(base.pitchLimits), std::end(base.pitchLimits), std::begin(pitchLimits));
  turnRate = base.turnRate;
  yawTurnBlend = base.yawTurnBlend;
  pitchRate = base.pitchRate;
  pitchTurnBlend = base.pitchTurnBlend;
  yawWraps = base.yawWraps;
  registerAsVehicle = base.registerAsVehicle;
  std::copy(std::begin(base.autoFire), std::end(base.autoFire), std::begin(autoFire));
  noTurretBone = base.noTurretBone;
  cameraOnOwner = base.cameraOnOwner;
  yawSound = base.yawSound;
  yawSoundPitch = base.yawSoundPitch;
  pitchSound = base.pitchSound;
  pitchSoundPitch = base.pitchSoundPitch;
  activateSound = base.activateSound;
  ambientSound = base.ambientSound;
  deactivateSound = base.deactivateSound;
  startSound = base.startSound;
  stopSound = base.stopSound;
  firstPersonModel = base.firstPersonModel;
}

// The first taker wins, so a key known to both the turret and a later receiver never reaches the
// later one.
bool MountedTurretClass::SetProperty(uint32_t hash, const char* value, const VuvModel* model) {
  if (SetTurretProperty(hash, value, model)) return true;
  if (camera.SetProperty(hash, value)) return true;
  AimerClass& aimer = aimerClasses[sWeaponSection];
  if (aimer.SetProperty(hash, value, model)) {
    // Aimers update after their turret, whose turning moves them.
    for (AimerClass* a = &aimer; a != nullptr; a = a->next) {
      // Runs after each aimer key over the whole chain: with the turret at depth 3, an aimer at 2
      // moves to 4 and one at 6 stays. The comparison uses the depth known at this moment, so the
      // turret node must be read before the section's last aimer key.
      if (a->depth <= depth) a->depth = depth + 1;
    }
    return true;
  }
  return controllable.SetProperty(hash, value, model);
}

// A recognised key counts as taken even when its value cannot be read; the field then keeps its
// value where the reader fails, and the key is not offered to the camera, aimer or controllable.
bool MountedTurretClass::SetTurretProperty(uint32_t hash, const char* value,
                                           const VuvModel* model) {
  for (const FloatKey& k : kFloatKeys) {
    if (k.key != hash) continue;
    SetFloat(value, this->*k.field);
    return true;
  }
  for (const FlagKey& k : kFlagKeys) {
    if (k.key != hash) continue;
    SetFlag(value, this->*k.field);
    return true;
  }
  for (const SoundKey& k : kSoundKeys) {
    if (k.key != hash) continue;
    (this->*k.field).SetID(value);
    if (k.also != nullptr) (this->*k.also).SetID(value);
    return true;
  }
  const int s = sWeaponSection;
  switch (hash) {
    case kWeaponSection: {
      int n = 0;
      if (!entity_detail::ReadInteger(value, n)) return true;
      // The data counts sections from 1 and the cursor from 0, so "3" selects index 2. This check
      // keeps the cursor a valid index for the section arrays; after a refused number, the keys
      // that follow still address the previous section.
      if (n < 1 || n > kMaxWeapons) {
        VEK_WARN("turret: weapon section %d is outside 1..%d; ignored", n, kMaxWeapons);
        return true;
      }
      sWeaponSection = n - 1;
      return true;
    }
    case kWeaponName:
    case kWeaponNameAlt:
      weaponClasses[s] = WeaponClass::Find(VekHash(value).Get());
      // Sections may be named in any order or with gaps: in a fresh definition, naming just
      // section 3 gives a count of 3 while the first two weapon entries stay null.
      numWeapons = std::max(numWeapons, s + 1);
      return true;
    case kWeaponAmmo: {
      int clips = 0;
      if (entity_detail::ReadDecimal(value, clips)) {
        // Zero and negative counts mean unlimited: "0" stores the largest int, "5" stores 5.
        weaponAmmo[s] = clips < 1 ? kUnlimitedClips : clips;
      }
      return true;
    }
    case kWeaponChannel: entity_detail::SetDecimal(value, weaponChannels[s]); return true;
    case kAutoFire: SetFlag(value, autoFire[s]); return true;
    case kTurretNodeName: SetTurretNode(value, model); return true;
    case kTurretPivotOffset: {
      VekVector3 v{0.0f, 0.0f, 0.0f};
      // Read into a temporary so that a value with fewer than three numbers leaves the old offset
      // whole. SetTurretNode writes the same field, so the later of the two keys decides.
      if (ReadFloat(value, v.x) && ReadFloat(value, v.y) && ReadFloat(value, v.z)) {
        pivotOffset = v;
      }
      return true;
    }
    case kYawLimits:
      if (ReadLimits(value, yawLimits, "yaw")) {
        // True when the range starts on the positive side and passes through the back. "90 270"
        // becomes about 1.571 to 4.712, which encloses pi, so it wraps; "-90 90" fails the first
        // test and does not. Worked out only for accepted limits, which keeps the flag in step
        // with them.
        yawWraps = yawLimits[0] > 0.0f && yawLimits[0] <= kPi && yawLimits[1] >= kPi &&
                   yawLimits[1] < kTwoPi;
      }
      return true;
    case kPitchLimits: ReadLimits(value, pitchLimits, "pitch"); return true;
    case kFirstPerson: firstPersonModel = FirstPerson::AddGeometry(value); return true;
    default: return false;
  }
}

// Without a model only the hash is stored; parent, pivot and depth keep their values.
void MountedTurretClass::SetTurretNode(const char* name, const VuvModel* model) {
  nodeHash = VekTEMPHash(name);
  if (model == nullptr) return;
  VekMatrix offset;
  // A parent hash of zero means the bone has none, and the pivot then stays as set before.
  // Otherwise the pivot's position and up axis come from the bone's offset to its parent.
  if (const uint32_t parent = model->GetParentBoneAndOffsetMatrix(nodeHash, offset)) {
    parentHash = parent;
    pivotOffset = offset.GetTranslation();
    pivotUp = offset.GetYAxis();
  }
  // The depth counts the nodes from the turret bone up to the root; a chain in the data that
  // loops stops after as many steps as a skeleton can have bones.
  uint32_t node = nodeHash;
  for (int steps = 0; node != 0 && steps < kMaxSkeletonWalk; ++steps) {
    ++depth;
    node = model->GetParentBone(node);
  }
}
