#pragma once
// CameraTrackSetting: a class's chase-camera settings, which soldier, seat, turret and vehicle
// definitions embed: the eye point, the track centre and offset of the camera relative to the
// followed object, the collision pivot, six move tensions (per axis, for positive and for
// non-positive local movement), the aim tension and a tilt. SetupCameraTrackMatrix places the
// camera behind the object along its aim, keeps it out of walls and lags it behind sudden moves.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekQuaternion.h"
#include "core/VekVector3.h"

class GameObject;

class CameraTrackSetting {
 public:
  static constexpr int kTensionCount = 7;
  static constexpr float kDefaultTension = 30.0f;
  // tension[] layout: X+, X-, Y+, Y-, Z+, Z- move tensions, then the aim tension.
  static constexpr int kAimTension = 6;
  // The tilt while two views share the screen.
  static constexpr float kTiltSplitScreenMultiplier = 0.4f;
  // Beyond this distance (squared) from its target point the camera is placed without lag.
  static constexpr float kJumpDistanceSquared = 6400.0f;
  static constexpr float kCornerOffset = 0.4f;  // the four extra collision rays

  // The property keys, hashes of their names.
  static constexpr uint32_t kEyePointOffset = 0x41568C97;
  static constexpr uint32_t kTrackCenter = 0xE85D5895;
  static constexpr uint32_t kTrackOffset = 0xFD3D9507;
  static constexpr uint32_t kMoveTensionX = 0x88F1308A;
  static constexpr uint32_t kMoveTensionY = 0x89F1321D;
  static constexpr uint32_t kMoveTensionZ = 0x86F12D64;
  static constexpr uint32_t kMoveTension = 0x21050BF6;
  static constexpr uint32_t kAimTensionKey = 0x5E3171CC;
  static constexpr uint32_t kTiltValue = 0x359D5227;

  // One key; false when it is not one of the camera's (the class tries its own keys).
  bool SetProperty(uint32_t hash, const char* value);
  // The eye offset carried by the matrix.
  VekVector3 CalcEyePoint(const VekMatrix& matrix) const {
    return matrix.ApplyTransform(eyePointOffset);
  }
  // The object matrix on the track centre plus the aim rotation on the track offset.
  VekVector3 CalcCameraPoint(const VekMatrix& object, const VekMatrix& aim) const {
    return object.ApplyTransform(trackCenter) + aim.ApplyRotation(trackOffset);
  }
  // The rotation the chase camera wants: looking along the aim, upright on the object's Y
  // axis, tilted down by the tilt value. False (rotation untouched) when the aim is not a
  // direction or runs along the object's Y axis.
  bool AimRotation(const VekMatrix& object, const VekVector3& aim, VekQuaternion& rotation) const;
  // The chase camera's matrix: camera (in: last update's, out: the new one), time step, object
  // matrix, aim direction, move-tension and aim-tension scales, and an object the collision
  // rays ignore (may be null).
  void SetupCameraTrackMatrix(VekMatrix& camera, float t, const VekMatrix& object,
                              const VekVector3& aim, float moveScale, float aimScale,
                              const GameObject* ignore) const;
  // The tilt, scaled down while two views are shown.
  float GetCameraTiltValue() const;

  VekVector3 eyePointOffset{0.0f, 0.0f, 0.0f};
  VekVector3 trackCenter{0.0f, 0.0f, 0.0f};
  VekVector3 trackOffset{0.0f, 0.0f, 0.0f};
  VekVector3 extra{0.0f, 1.5f, 0.0f};  // the collision pivot offset
  float tension[kTensionCount] = {kDefaultTension, kDefaultTension, kDefaultTension,
                                  kDefaultTension, kDefaultTension, kDefaultTension,
                                  kDefaultTension};
  float tilt = 0.0f;  // radians
};
