#pragma once
// VuvLight: a light of the light system. Placeholder until the light system is built: it
// carries the device record of the light that the renderer passes to the device for the
// items it touches, the sun as a directional light, and the world shadow map that the lit
// shaders project over the scene (tests set it).

#include "core/VekVector3.h"
#include "core/VekVector4.h"
#include "port/d3d/BXD3DStates.h"

class VuvCamera;
class VuvTexture;
struct VekSphere;
struct VuvLightingState;

class VuvLight {
 public:
  D3DLIGHT9 m_d3dLight = {};  // this light as the device takes it (world space)
  static inline D3DLIGHT9 _d3dSunLight = {};  // the sun, directional

  // The world shadow map: on or off, its texture and wrap mode (a D3DTADDRESS value), and the
  // three vectors that map a world position P onto (P.U, P.V, P.W), divided by the third.
  static inline bool _bShadowMapEnabled = false;
  static inline const VuvTexture* _pShadowMapTexture = nullptr;
  static inline uint32_t _uiShadowMapWrapMode = 3;
  static inline VekVector4 _vShadowMapTransformU{1.0f, 0.0f, 0.0f, 0.0f};
  static inline VekVector4 _vShadowMapTransformV{0.0f, 1.0f, 0.0f, 0.0f};
  static inline VekVector4 _vShadowMapTransformW{0.0f, 0.0f, 0.0f, 1.0f};
  static bool IsShadowMapEnabled() { return _bShadowMapEnabled; }

  // Stand-ins until the light system is built: InitSys puts a grey sun straight down, the
  // lighting states are the renderer's default ones, lit by that sun.
  static inline VekVector3 _vSunlightDir{0.0f, -1.0f, 0.0f};
  static void InitSys();
  static void DeinitSys() {}
  static void UpdateAllVisibility(const VuvCamera*, unsigned int) {}
  static const VuvLightingState* GetLightingState(bool asStatic);
  static const VuvLightingState* GetLightingState(const VekSphere& bounds, int maxLights,
                                                  bool asStatic, bool skipNonStatic);
};
