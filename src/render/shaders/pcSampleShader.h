#pragma once
// pcSampleShader: draws one texel of a texture, scaled per channel, additively into one pixel
// of the target (the primitive collapses onto that pixel). The owner sets the texture, the
// texel, the pixel and the scale before submitting. A texture one texel wide or high divides
// by 1, not by 0.

#include <cstdint>

#include "core/VekHash.h"
#include "render/shaders/pcVuvShader.h"

class VuvTexture;
class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

class pcSampleShader : public pcVuvShader {
 public:
  // The programs' constants: vertex c31 the texel steps and texel offset, c32 the screen
  // position; pixel c0 the scale.
  static constexpr uint32_t kTexelRegister = 31;
  static constexpr uint32_t kScreenRegister = 32;
  static constexpr uint32_t kPixelScaleRegister = 0;
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("sample").Get();

  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 8; }
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  const VuvTexture* m_pTexture = nullptr;  // not owned
  float m_fScreenX = 0.0f, m_fScreenY = 0.0f;  // the target pixel, viewport pixels
  float m_fTexelX = 0.0f, m_fTexelY = 0.0f;    // the source texel
  float m_afScale[4] = {1.0f / 255.0f, 1.0f / 255.0f, 1.0f / 255.0f, 1.0f / 255.0f};  // r g b a

  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  uint32_t GetState_Fixed(const RenderItem*) const { return 0; }
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t, uint32_t) const {}
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;
  uint32_t GetState_Prog1(const RenderItem*) const { return 0; }
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t, uint32_t) const {}
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;
  // 1 / (W - 1) and 1 / (H - 1), each divisor at least 1; 1 without a texture.
  void TexelSteps(float& u, float& v) const;

  static pcSampleShader* s_Factory;
  static PipelineTables s_tables;

  uint32_t m_uiFlags = 0;
  const pcVuvVertexFormat* m_pFormat = nullptr;
};
