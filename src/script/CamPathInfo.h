#pragma once
// CamPathInfo: a keyframed camera path of at most 6 keys, read from a script's global table
// (LuaScript::ReadCamPath) and handed to the first-person camera.

// CamPathInfo{} holds zeros everywhere.

#include <cstdint>

#include "core/VekVector3.h"

struct CamPathInfo {
  static constexpr int kMaxKeys = 6;

  VekVector3 Vec[kMaxKeys];     // positions
  VekVector3 Slope[kMaxKeys];   // position tangents
  VekVector3 Ore[kMaxKeys];     // orientations
  VekVector3 RSlope[kMaxKeys];  // orientation tangents
  float Time[kMaxKeys] = {}; // seconds of each key
  int32_t Size = 0;          // keys in use, 0 to kMaxKeys
};
