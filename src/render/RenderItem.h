#pragma once
// RenderItem: one queued draw, taken from the renderer's fixed pool at submission and filed
// by phase and sort key; its flag bits; and VuvLightingState, the lighting an item is drawn
// with (lights, ambient colours, sun factor), kept in the renderer's frame pool.
//
// An item holds one reference on its primitive, its shader and its shading state until it is
// drawn for the last time or refused (Release).

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VuvColor.h"

class pcVuvPrimitive;
class pcVuvShader;
class VuvOmniLight;
class VuvShadingState;

inline constexpr uint32_t RENDERITEM_EXTRADRAWS = 0x4;
inline constexpr uint32_t RENDERITEM_VERTEXLIT = 0x8;
inline constexpr uint32_t RENDERITEM_UNLIT = 0x10;
inline constexpr uint32_t RENDERITEM_ZPREPASSED = 0x20;
inline constexpr uint32_t RENDERITEM_MIRRORED = 0x100;
inline constexpr uint32_t RENDERITEM_IMMEDIATE = 0x200;
inline constexpr uint32_t RENDERITEM_ZFAIL = 0x400;
inline constexpr uint32_t RENDERITEM_HALFLIGHT = 0x800;
inline constexpr uint32_t RENDERITEM_ZPREPASS_PENDING = 0x1000;
inline constexpr uint32_t RENDER_FAROBJECT = 0x20000;
inline constexpr uint32_t RENDER_REFLECTION = 0x200000;
inline constexpr uint32_t RENDERITEM_STATICMATRIX = 0x1000000;
inline constexpr uint32_t RENDERITEM_SORTLAST = 0x8000000;
inline constexpr uint32_t RENDERITEM_POSTSHADOW = 0x10000000;
inline constexpr uint32_t RENDERITEM_ZWRITINGTRANSPARENT = 0x20000000;

struct VuvLightingState {
  static constexpr int kMaxLights = 4;
  VuvOmniLight* m_apLights[kMaxLights];  // by decreasing weight; the first null ends the list
  VuvColor m_colorAmbient;
  VuvColorValue m_acolorvalueDirectionalAmbient[2];  // top, then bottom
  float m_fSunlightFactor;                           // 0: no sun
};

struct RenderItem {
  pcVuvPrimitive* m_pPrim;
  pcVuvShader* m_pShader;
  uint32_t m_uiShaderState;
  const VekMatrix* m_pmObjWorld;
  const VekMatrix* m_pmBoneMatrices;
  uint16_t m_uiNumBoneMatrices;
  VuvColor m_color;
  VuvShadingState* m_pShadingState;
  uint32_t m_uiFlags;
  const VuvLightingState* m_pLightingState;
  uint32_t m_uiLightingFlags;  // 0 unlit, else 0x10 + lights in slots 0..2
  float m_fStencilShadowLength;

  // Gives back the references still held and nulls them.
  void Release();
};
