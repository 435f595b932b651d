/*
 * Supplies one fixed light: InitSys sets a sun shining straight down and stores the same mid-grey
 * ambient, at full sunlight factor, as the renderer's static and dynamic defaults. Both queries
 * only pick one of those defaults, so an object's position and size make no difference. InitSys
 * has to come first.
 */
#include "render/VuvLight.h"

#include "render/RenderItem.h"
#include "render/VuvRenderer.h"

void VuvLight::InitSys() {
  constexpr float kGrey = 128.0f / 255.0f;
  _vSunlightDir = {0.0f, -1.0f, 0.0f};
  _d3dSunLight = {};
  _d3dSunLight.Type = D3DLIGHT_DIRECTIONAL;
  _d3dSunLight.Diffuse = {kGrey, kGrey, kGrey, 1.0f};
  _d3dSunLight.Direction = {0.0f, -1.0f, 0.0f};
  VuvLightingState state = {};
  state.m_colorAmbient = VuvColor(128, 128, 128, 255);
  state.m_acolorvalueDirectionalAmbient[0] = {kGrey, kGrey, kGrey, 1.0f};
  state.m_acolorvalueDirectionalAmbient[1] = {kGrey, kGrey, kGrey, 1.0f};
  state.m_fSunlightFactor = 1.0f;
  VuvRenderer::SetDefaultStaticLightingState(state);
  VuvRenderer::SetDefaultDynamicLightingState(state);
}

const VuvLightingState* VuvLight::GetLightingState(bool asStatic) {
  return asStatic ? VuvRenderer::GetDefaultStaticLightingState()
                  : VuvRenderer::GetDefaultDynamicLightingState();
}

const VuvLightingState* VuvLight::GetLightingState(const VekSphere&, int, bool asStatic, bool) {
  return GetLightingState(asStatic);
}
