#pragma once
// pcRainShader: blended, vertex-coloured rain streaks. The item alpha is scaled by the size on
// screen of a world-space width at the primitive's depth, capped at m_fMaxAlphaScale (also
// behind the camera, whatever the width); a width of 0 in front of the camera or at its eye
// gives scale 0. Additive rain leaves the fog colour alone
// (fog is off).

#include <cstdint>

#include "core/VekHash.h"
#include "render/shaders/pcVuvShader.h"

class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

class pcRainShader : public pcVuvShader {
 public:
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("Rain").Get();

  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 8; }
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void SetData(float width, float maxAlphaScale) override {
    m_fWidth = width;
    m_fMaxAlphaScale = maxAlphaScale;
  }
  void Bind() override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  // The alpha of an item alpha at depth d with F pixels per unit at unit depth.
  static uint8_t ScaledAlpha(uint8_t alpha, float width, float maxScale, float pixelsPerUnit,
                             float depth);

  float m_fWidth = 0.02f;
  float m_fMaxAlphaScale = 2.0f;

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
  // The destination factor and the item colour with its scaled alpha.
  VuvColor ItemColor(const RenderItem* item) const;

  static pcRainShader* s_Factory;
  static PipelineTables s_tables;

  const pcVuvVertexFormat* m_pFormat = nullptr;
  uint32_t m_uiFlags = 0;
};
