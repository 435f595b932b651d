#include "render/shaders/detail/EffectKindRules.h"

#include "render/VuvRenderer.h"

namespace fx {

void WriteColorConstant(const VuvColor& c) {
  pcVuvVertexShaderConstantRegister* r = VuvRenderer::pcLockVertexShaderConstants(30, 1);
  if (!r) return;
  constexpr float k = 1.0f / 255.0f;
  r[30].v[0] = c.r * k;
  r[30].v[1] = c.g * k;
  r[30].v[2] = c.b * k;
  r[30].v[3] = c.a * k;
  VuvRenderer::pcUnlockVertexShaderConstants(r);
}

}  // namespace fx
