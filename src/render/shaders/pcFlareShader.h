#pragma once
// pcFlareShader: lens flares and their fills: blended (or additive) vertex-coloured quads with
// an optional intensity texture, tinted by the product of the shader's and the item's colour,
// optionally drawn without the depth test or point-sampled. Without a texture the vertex alpha
// alone counts (Prog1 state 1).

#include <cstdint>

#include "core/VekHash.h"
#include "render/shaders/pcVuvShader.h"

class VuvTexture;
class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

inline constexpr uint32_t MATERIAL_NODEPTHTEST = 0x20000;
inline constexpr uint32_t MATERIAL_POINTFILTER = 0x100000;

class pcFlareShader : public pcVuvShader {
 public:
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("flare").Get();

  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 8; }
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  const VuvTexture* m_pTexture = nullptr;  // not owned; the creator sets it

  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  uint32_t GetState_Fixed(const RenderItem*) const { return 0; }
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t, uint32_t) const {}
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;
  uint32_t GetState_Prog1(const RenderItem*) const { return m_pTexture ? 0 : 1; }
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t, uint32_t) const {}
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;
  static void BeginCommon();
  // Depth test, filters and blending by the flags; returns the tint of the item.
  VuvColor ItemStates(const RenderItem* item) const;

  static pcFlareShader* s_Factory;
  static PipelineTables s_tables;

  uint32_t m_uiFlags = 0;
  VuvColor m_colorTint{255, 255, 255, 255};
  const pcVuvVertexFormat* m_pFormat = nullptr;
};
