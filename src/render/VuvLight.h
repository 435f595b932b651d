#pragma once
// VuvLight: a light of the light system. Placeholder until the light system is built: it
// carries the device record of the light that the renderer passes to the device for the
// items it touches, and the sun as a directional light.

#include "port/d3d/BXD3DStates.h"

class VuvLight {
 public:
  D3DLIGHT9 m_d3dLight = {};  // this light as the device takes it (world space)
  static inline D3DLIGHT9 _d3dSunLight = {};  // the sun, directional
};
