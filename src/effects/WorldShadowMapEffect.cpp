#include "effects/WorldShadowMapEffect.h"

#include <cmath>

#include "core/VekConfig.h"
#include "core/VekHash.h"
#include "core/VekMath.h"
#include "effects/detail/EffectItems.h"
#include "effects/detail/EffectValues.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvStencilShadow.h"
#include "render/shaders/pcTerrainShader.h"

void WorldShadowMapEffect::Init() {
  // The level's shader definitions are read after the managers start: whether the terrain's
  // programs build the screen-space mask is known from the level's configuration or the first
  // update on.
  mAwaitTerrain = VuvRenderer::pcGetRenderCaps().pipeline != 0;
  VuvLight::_bShadowMapEnable = false;
  // Stencil shadows are back for every state: a level whose configured map switched them off
  // does not take them from the next.
  VuvStencilShadow::s_bShadowsEnabled = true;
  if (mAwaitTerrain) TakeTerrainMask();
  VuvLight::SetShadowMap(0, 0.0f);
}

void WorldShadowMapEffect::TakeTerrainMask() {
  // Without a terrain drawing by its programs no mask is built and nothing reads one: the
  // shadowed states would be chosen for a map that does not exist.
  if (!pcTerrainShader::RunsPrograms()) return;
  mAwaitTerrain = false;
  VuvLight::_bShadowMapEnable = true;
}

void WorldShadowMapEffect::ReadConfig(VekConfig& config) {
  uint32_t texture = 0;
  float scale = 1.0f;
  while (effect_items::NextFiniteItem(config, "world shadow map")) {
    const uint32_t key = config.GetKey();
    const int count = config.GetCount();
    if (key == effect_keys::kEnable) {
      if (count >= 1) Enable(effect_values::ToUnsigned(config.GetFloat(0)) != 0);
    } else if (key == effect_keys::kTexture) {
      if (count >= 1) texture = VekHash(config.GetString(0)).Get();
    } else if (key == kTextureScale) {
      if (count >= 1) scale = config.GetFloat(0);
    } else if (key == kAnimationFrequency) {
      if (count >= 1) mFrequency = config.GetFloat(0);
    } else if (key == kAnimationAmplitude0 || key == kAnimationAmplitude1) {
      if (count != 2) continue;
      VekVector3& amplitude = key == kAnimationAmplitude0 ? mAmplitude0 : mAmplitude1;
      amplitude = VekVector3{config.GetFloat(0), 0.0f, config.GetFloat(1)};
    }
  }
  if (!IsEnabled()) {
    // A disabled manager leaves the lighting as Init set it, and gets no update to ask later:
    // the level's shader definitions are in by now.
    if (mAwaitTerrain) TakeTerrainMask();
    return;
  }
  mAwaitTerrain = false;  // the configured texture is the map
  VuvLight::_bShadowMapEnable = true;
  VuvLight::SetShadowMapOffset(0.0f, 0.0f);
  VuvLight::SetShadowMap(texture, scale);
  VuvStencilShadow::s_bShadowsEnabled = false;
  VuvLight::_uiShadowMapWrapMode = 1;  // repeat
}

void WorldShadowMapEffect::Update(float dt) {
  if (mAwaitTerrain) {
    TakeTerrainMask();
    mAwaitTerrain = false;  // asked once, when the level is in: later frames keep what it said
  }
  mClock += dt;
  float s, c;
  VekMath::SinCos(&s, &c, 2.0f * float(M_PI) * mFrequency * mClock);
  VuvLight::SetShadowMapOffset(c * mAmplitude0.x + s * mAmplitude1.x, c * mAmplitude0.z + s * mAmplitude1.z);
}
