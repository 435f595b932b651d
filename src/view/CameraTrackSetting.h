#pragma once
// CameraTrackSetting: the chase-camera settings that seat and turret definitions embed: the eye
// point and the track centre and offset of the camera relative to the followed object, seven
// tension values and a tilt. Placeholder until the cameras are built: it takes no keys of its
// own yet, and the chase camera sits at the camera point looking along the base matrix.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"

class GameObject;

class CameraTrackSetting {
 public:
  static constexpr int kTensionCount = 7;
  static constexpr float kDefaultTension = 30.0f;

  // One key; false when it is not one of the camera's (none is, yet).
  bool SetProperty(uint32_t hash, const char* value);
  // The eye offset carried by the matrix.
  VekVector3 CalcEyePoint(const VekMatrix& matrix) const {
    return matrix.ApplyTransform(eyePointOffset);
  }
  // The object matrix on the track centre plus the aim rotation on the track offset.
  VekVector3 CalcCameraPoint(const VekMatrix& object, const VekMatrix& aim) const {
    return object.ApplyTransform(trackCenter) + aim.ApplyRotation(trackOffset);
  }
  // The chase camera's matrix: out, time step, base matrix, aim direction, two scales and the
  // followed object.
  void SetupCameraTrackMatrix(VekMatrix& out, float dt, const VekMatrix& base,
                              const VekVector3& aim, float a, float b,
                              const GameObject* owner) const;
  float GetCameraTiltValue() const { return tilt; }

  VekVector3 eyePointOffset{0.0f, 0.0f, 0.0f};
  VekVector3 trackCenter{0.0f, 0.0f, 0.0f};
  VekVector3 trackOffset{0.0f, 0.0f, 0.0f};
  VekVector3 extra{0.0f, 1.5f, 0.0f};
  float tension[kTensionCount] = {kDefaultTension, kDefaultTension, kDefaultTension,
                                  kDefaultTension, kDefaultTension, kDefaultTension,
                                  kDefaultTension};
  float tilt = 0.0f;  // radians
};
