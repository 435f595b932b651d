#pragma once
// ControllableClass: the settings block that every playable definition embeds: where and how
// the pilot sits, the pilot animation, fields of view and the per-index vectors and flags the
// kinds read. The definition hands it keys before (or instead of) its parent kind; SetProperty
// answers whether it took the key.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"

class Controllable;
class VuvModel;
class VuvPose;

class ControllableClass {
 public:
  static constexpr int kIndexedCount = 6;
  static constexpr float kDefaultFOV = 0.83775806f;  // the cameras' default: 48 degrees
  static constexpr float kDegreesToRadians = 0.017453292f;  // entries of the indexed vector and float keys
  enum PilotType { kPilotNone = 0, kPilotSelf = 1, kPilotVehicle = 2, kPilotRemote = 3 };

  // Property keys.
  static constexpr uint32_t kPilotType = 0x91ee6929;
  static constexpr uint32_t kPilotPosition = 0x51ca39a6;
  static constexpr uint32_t kPilotBone = 0x11ce2025;
  static constexpr uint32_t kPilotAnimation = 0x6e4fc069;
  static constexpr uint32_t kPilot9Pose = 0xa976d065;
  static constexpr uint32_t kFirstPersonFOV = 0x4785d6b7;
  static constexpr uint32_t kThirdPersonFOV = 0x20728c12;
  static constexpr uint32_t kPilotDeath = 0x81bce0f9;
  static constexpr uint32_t kCameraScale = 0x72ccbde1;
  static constexpr uint32_t kVectors[4] = {0xef20a0a0, 0x49824403, 0x35341815, 0xd67d9ba2};
  static constexpr uint32_t kFloats = 0xbadf3672;
  static constexpr uint32_t kInteger1 = 0x8a301535;
  static constexpr uint32_t kInteger2 = 0x9d1f5707;
  static constexpr uint32_t kFirstPersonAimValue = 0x104cd1b8;
  static constexpr uint32_t kNameHash = 0xda1b8c0c;
  static constexpr uint32_t kPilotAnimationFlag = 0x2b60e217;
  static constexpr uint32_t kCaptureFlag = 0x325f7c20;
  static constexpr uint32_t kVehicleManagerFlag = 0x939b9985;
  static constexpr uint32_t kOccupantAim1 = 0x44c77c95;
  static constexpr uint32_t kOccupantAim2 = 0x83192029;

  ControllableClass();
  explicit ControllableClass(const ControllableClass* base);  // copies every field

  // One property (key hash, value text); model: the definition's model for bone lookups, may
  // be null. False when the key is not one of this block's.
  bool SetProperty(uint32_t hash, const char* value, const VuvModel* model);
  // Places the pilot: seat from the pilot bone in the vehicle's pose, the seat matrix and the
  // vehicle's matrix; then the pilot's aimer when an occupant may aim. dt: frame time; a, b, c
  // are passed through to the pilot.
  void UpdatePilotAnimation(Controllable* pilot, const VuvPose* pose, const VekMatrix& vehicle,
                            const VekVector3& velocity, float dt, float a, float b,
                            float c) const;

  // The seat of a pilot on this block's position (the matrix UpdatePilotAnimation hands on).
  VekMatrix PilotSeat(const VuvPose* pose, const VekMatrix& vehicle) const;
  // Where UpdatePilotAnimation puts its pilot: the seat, or the vehicle's own matrix when no
  // pilot animation is named.
  VekMatrix PilotPlace(const VuvPose* pose, const VekMatrix& vehicle) const;

  // An AI unit of the class breaks off its command for grenades, damage and enemies it sees
  // or hears; a non-zero class key NoInterrupt clears it.
  bool reactionFlag = true;
  float cameraScale = 1.0f;  // the shake factor: scales the shakes explosions give its views
  VekVector3 vectors[4][kIndexedCount] = {};
  float floats[kIndexedCount] = {};
  int integer1 = 0;
  int integer2 = 0;
  // The first-person view model turns after the camera at this rate, 1/s (0: with it).
  float firstPersonAimValue = 0.0f;
  uint32_t nameHash = 0;
  float firstPersonFOV = kDefaultFOV;  // radians
  float thirdPersonFOV = kDefaultFOV;  // radians
  uint32_t pilotBone = 0;  // VekTEMPHash, 0: none
  VekMatrix pilotSeat;     // identity unless a pilot position is given
  uint32_t pilotAnimation = 0;  // VekTEMPHash of "human_" + the name, 0: none
  bool pilotBoneIsSeat = false; // the seat is the pilot bone itself
  int pilotDeath = 1;
  int pilotType = kPilotVehicle;
  bool pilotAnimationFlag = true;
  bool ninePose = false;
  bool captureFlag = false;  // an occupant counts for capturing command posts
  bool vehicleManagerFlag = false;
  bool occupantAim[2] = {false, false};
};
