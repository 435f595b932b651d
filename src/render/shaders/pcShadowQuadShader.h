#pragma once
// pcShadowQuadShader: after the stencil shadow volumes, one screen-covering quad (given in
// clip space) darkens every pixel whose stencil value, masked by s_uiStencilMask, is not 0, by
// blending black at alpha 60/255. The item's own colour is replaced by that shadow colour, and
// the world shadow map is switched off for the rest of the frame. Fixed function only; the
// programmable entries run the same functions.

#include <cstdint>

#include "core/VekHash.h"
#include "render/shaders/pcVuvShader.h"

class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

class pcShadowQuadShader : public pcVuvShader {
 public:
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("ShadowQuad").Get();
  static constexpr VuvColor kShadowColor{0, 0, 0, 60};

  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 8; }
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  // The stencil bits the quad tests.
  static uint32_t s_uiStencilMask;
  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  uint32_t GetState_Fixed(const RenderItem*) const { return 0; }
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t, uint32_t) const {}
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;

  static pcShadowQuadShader* s_Factory;
  static PipelineTables s_tables;

  const pcVuvVertexFormat* m_pFormat = nullptr;
};
