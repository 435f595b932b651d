#pragma once
// pcClearShader: screen-space quads with up to two textures (the owner sets them), a colour
// factor (the item colour) and one of five blend modes, drawn without the depth test; fixed
// function only (its definition has no name, so it serves every pipeline level). The loading
// screen and the shadow quad's clear create it under the name "Clear".

#include <cstdint>

#include "core/VekHash.h"
#include "render/shaders/pcVuvShader.h"

class VuvTexture;
class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

// Material flags of the clear shader.
inline constexpr uint32_t MATERIAL_CLAMPTEXTURE = 0x200000;
inline constexpr uint32_t MATERIAL_ALPHAWRITEONLY = 0x80000;

class pcClearShader : public pcVuvShader {
 public:
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("clear").Get();
  // 0 opaque, 1 alpha blend, 2 additive, 3 multiply, 4 alpha blend by the factor's alpha only.
  enum BlendMode : int32_t { kOpaque, kAlpha, kAdditive, kMultiply, kFactorAlpha };

  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 1; }
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  uint32_t GetFlags() const { return m_uiFlags; }

  const VuvTexture* m_pTexture0 = nullptr;  // not owned
  const VuvTexture* m_pTexture1 = nullptr;  // not owned
  int32_t m_iBlendMode = kOpaque;

  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  uint32_t GetState_Fixed(const RenderItem*) const { return 0; }
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t, uint32_t) const {}
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;

  static pcClearShader* s_Factory;
  static PipelineTables s_tables;

  const pcVuvVertexFormat* m_pFormat = nullptr;
  uint32_t m_uiFlags = 0;
};
