#pragma once
// CamPathInfo: a keyframed camera path of at most 6 keys, read from a script's global table
// (LuaScript::ReadCamPath) and handed to the first-person camera.

#include <cstdint>

struct CamPathInfo {
  static constexpr int kMaxKeys = 6;

  struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
  };

  Vector3 Vec[kMaxKeys];     // positions
  Vector3 Slope[kMaxKeys];   // position tangents
  Vector3 Ore[kMaxKeys];     // orientations
  Vector3 RSlope[kMaxKeys];  // orientation tangents
  float Time[kMaxKeys] = {}; // seconds of each key
  int32_t Size = 0;          // keys in use, 0 to kMaxKeys
};
