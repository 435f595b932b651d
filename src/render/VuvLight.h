#pragma once
// VuvLight: the light system. A light (every light is a VuvOmniLight, a point light) enters
// the system with Activate and leaves it with Deactivate or its destruction; the statics hold
// the world's lighting parameters (sun, ambient and shadow colours, the global sun factor, the
// world shadow map) and the lists the system works on:
//  - s_List: the active lights, in order of activation;
//  - s_VisibleList: those visible in the view being drawn, rebuilt by UpdateAllVisibility for
//    every view (with ShadowRegion::s_VisibleList, the shadow regions seen from it).
//
// How a drawn object is lit: it asks GetLightingState with its bounds for a lighting state
// (up to four omni lights chosen by weight, ambient colours and a sun factor that shadow
// regions dim) and hands the result to VuvRenderer::SetStaticLightingState or
// SetDynamicLightingState before queueing its draws. Objects outside every region and light
// share the two default states that UpdateAllVisibility publishes; a state is taken from the
// renderer's per-scene pool only when a region, a light or a global sun factor below 1 is
// involved, so a returned state lives until the end of the scene.
//
// InitSys and DeinitSys bracket every game state (the render front end calls them). The
// statics are public: the front end and effects switch the shadow map, the first-person view
// replaces the sun factor for its own draw, and shaders read colours and the sun directly.
// Main thread only.

#include <cstdint>

#include "core/VekList.h"
#include "core/VekVector3.h"
#include "core/VekVector4.h"
#include "core/VuvColor.h"
#include "port/d3d/BXD3DStates.h"
#include "render/RenderItem.h"

class VekMatrix;
class VuvCamera;
class VuvOmniLight;
class VuvRegionFactory;
class VuvTexture;
struct VekBox;
struct VekSphere;

class VuvLight {
 public:
  virtual ~VuvLight();
  VuvLight(const VuvLight&) = delete;
  VuvLight& operator=(const VuvLight&) = delete;

  // Enters the light into s_List; nothing for an active light.
  virtual void Activate();
  // Takes the light out of s_List and s_VisibleList; nothing for an inactive light.
  virtual void Deactivate();
  bool IsActive() const { return m_bActive; }

  // ---- The system ----
  // Start of a game state: parameters to their start values, lists emptied, the shadow-region
  // factory made and registered.
  static void InitSys();
  // End of a game state: every list emptied (the lights it unlinks become inactive, so they
  // can be activated again), the shadow-region factory destroyed.
  static void DeinitSys();
  // Empties the four lists; the lights taken out of s_List become inactive.
  static void DeinitSysLists();
  // Rebuilds the visible lights and regions for one view (index 0..3, matched against a
  // light's view mask) and publishes the view's default states. Without a camera both visible
  // lists end empty and the default states stay as they were.
  static void UpdateAllVisibility(const VuvCamera* camera, unsigned int viewIndex);

  // The global state: the renderer's default static (true) or dynamic (false) state.
  static const VuvLightingState* GetLightingState(bool isStatic);
  // The state of an object with these bounds: at most maxLights (capped at 4) visible omni
  // lights by decreasing weight; shadow regions and the character ambient for dynamic states
  // only. skipNotForStatic leaves out lights flagged kNotForStaticLighting. Never null; a
  // pool entry or one of the two default states.
  static const VuvLightingState* GetLightingState(const VekBox& bounds, int maxLights,
                                                  bool isStatic, bool skipNotForStatic);
  static const VuvLightingState* GetLightingState(const VekSphere& bounds, int maxLights,
                                                  bool isStatic, bool skipNotForStatic);

  // The world shadow map is switched on and the render options' shadow level is 2.
  static bool IsShadowMapEnabled();
  static const VuvColor& GetCharacterAmbientColor() { return _colorAmbientCharacter; }
  static void GetDirectionalAmbientColors(VuvColorValue& top, VuvColorValue& bottom);

  // ---- Lighting parameters (the alpha of a given colour is ignored: 255, or 1 as float) ----
  // World ambient; the character, vehicle and directional ambient colours follow it unless
  // they were set explicitly in this game state.
  static void SetAmbientColor(const VuvColor& color);
  // Character ambient, marked as set; the directional ambient follows unless set.
  static void SetCharacterAmbientColor(const VuvColor& color);
  static void SetVehicleAmbientColor(const VuvColor& color);
  static void SetDirectionalAmbientColors(const VuvColorValue& top, const VuvColorValue& bottom);
  static void SetShadowColor(const VuvColor& color);
  // Sun colour (bytes, floats and the device light); the shadow colour follows unless set.
  static void SetSunlightColor(const VuvColor& color);
  // The direction sunlight travels, normalised unless already of unit length (within 0.0001
  // on the squared length). A zero or non-finite vector is refused with a warning.
  static void SetSunlightDirection(const VekVector3& direction);
  // By angles in radians: from the vertical (0 points up, pi straight down) and about it.
  static void SetSunlightDirection(float fromVertical, float aboutVertical);
  // The world shadow map by texture name hash (0 for none) and the world size it covers.
  static void SetShadowMap(uint32_t textureHash, float worldSize);
  static void SetShadowMapOffset(float offsetX, float offsetZ);
  // A screen-space shadow texture and its projection M: the rows become M's columns 0, 1, 3.
  static void SetScreenSpaceShadowMap(VuvTexture* texture, const VekMatrix& projection);

  // ---- Lists ----
  static inline VekList<VuvLight> s_List;
  static inline VekList<VuvLight> s_VisibleList;

  // ---- Lighting parameters (start values in InitSys) ----
  static VekVector3 _vSunlightDir;  // unit direction sunlight travels
  static VuvColor _colorSunlight;
  static VuvColorValue _colorvalueSunlight;
  static D3DLIGHT9 _d3dSunLight;  // the sun as a directional device light
  static VuvColor _colorAmbient;  // world ambient: the ambient of the default static state
  static VuvColor _colorAmbientCharacter;  // the ambient of dynamic states
  static bool _bColorAmbientCharacterSet;
  static VuvColor _colorAmbientVehicle;
  static bool _bColorAmbientVehicleSet;
  static VuvColorValue _colorvalueDirectionalAmbient[2];  // top, then bottom
  static bool _bColorDirectionalAmbientSet;
  static VuvColorValue _colorvalueShadow;  // read by the shaders
  static bool _bColorShadowSet;
  static float _fSunlightFactor;  // multiplies every region's result; 1 full sun

  // The world shadow map.
  static bool _bShadowMapEnable;
  static uint32_t _uiShadowMapHash;  // texture name hash, 0 for none
  static const VuvTexture* _pShadowMapTexture;
  static float _fShadowMapScale;  // world size the map covers
  static float _fShadowMapOffsetX;
  static float _fShadowMapOffsetZ;
  // A world point P (w = 1) maps to texture coordinates (P.U, P.V), divided by P.W.
  static VekVector4 _vShadowMapTransformU;
  static VekVector4 _vShadowMapTransformV;
  static VekVector4 _vShadowMapTransformW;
  static uint32_t _uiShadowMapWrapMode;  // a D3DTADDRESS value

  static VuvRegionFactory* s_pShadowRegionFactory;  // made by InitSys

 private:
  // Every light is an omni light: the lighting states read lights as VuvOmniLight.
  friend class VuvOmniLight;
  VuvLight() = default;

  // Recomputes the shadow-map projection rows and hands them to the renderer.
  static void UpdateShadowMapTransform();
  VekList<VuvLight>::Node m_allNode;      // in s_List while active
  VekList<VuvLight>::Node m_visibleNode;  // in s_VisibleList while visible
  bool m_bActive = false;
};
