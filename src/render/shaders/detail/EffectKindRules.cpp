#include "render/shaders/detail/EffectKindRules.h"

#include "render/VuvRenderer.h"
#include "render/pcVuvSegment.h"
#include "render/shaders/detail/LitMaterialRules.h"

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

void SetEffectDestBlend(uint32_t flags, bool fog) {
  const bool additive = (flags & MATERIAL_ADDITIVE) != 0;
  lit::Rs(lit::kDestBlend, additive ? lit::kBlendOne : lit::kBlendInvSrcAlpha);
  if (fog) VuvRenderer::pcSetFogForBlendMode(additive ? 1 : 0);
}

void VertexColorMaterial() {
  lit::Rs(lit::kColorVertex, 1);
  lit::Rs(lit::kDiffuseSource, D3DMCS_COLOR1);
  lit::Rs(lit::kAmbientSource, D3DMCS_COLOR1);
  // Nothing of its own glows: the emissive term stays black whatever material was set before
  // (the device starts with a white one), so the vertex colour is the colour.
  lit::Rs(lit::kEmissiveSource, D3DMCS_MATERIAL);
  static const D3DMATERIAL9 kVertexColored{{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0.0f};
  lit::SetDeviceMaterial(kVertexColored);
}

}  // namespace fx
