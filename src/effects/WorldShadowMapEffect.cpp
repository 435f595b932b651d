#include "effects/WorldShadowMapEffect.h"

#include <cmath>

#include "core/VekConfig.h"
#include "core/VekHash.h"
#include "core/VekMath.h"
#include "effects/detail/EffectValues.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvStencilShadow.h"

void WorldShadowMapEffect::Init() {
  if (VuvRenderer::pcGetRenderCaps().pipeline != 0) {
    VuvLight::_bShadowMapEnable = true;
    VuvStencilShadow::s_bShadowsEnabled = true;
  } else {
    VuvLight::_bShadowMapEnable = false;
  }
  VuvLight::SetShadowMap(0, 0.0f);
}

void WorldShadowMapEffect::ReadConfig(VekConfig& config) {
  uint32_t texture = 0;
  float scale = 1.0f;
  while (config.ReadNextItem()) {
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
  if (!IsEnabled()) return;
  VuvLight::_bShadowMapEnable = true;
  VuvLight::SetShadowMapOffset(0.0f, 0.0f);
  VuvLight::SetShadowMap(texture, scale);
  VuvStencilShadow::s_bShadowsEnabled = false;
  VuvLight::_uiShadowMapWrapMode = 1;  // repeat
}

void WorldShadowMapEffect::Update(float dt) {
  mClock += dt;
  float s, c;
  VekMath::SinCos(&s, &c, 2.0f * float(M_PI) * mFrequency * mClock);
  VuvLight::SetShadowMapOffset(c * mAmplitude0.x + s * mAmplitude1.x, c * mAmplitude0.z + s * mAmplitude1.z);
}
