#pragma once
// pcPreReflectionShader: marks a reflecting surface's pixels with its identifier in the
// stencil buffer, writing no colour; depth test and writes stay as the renderer has them. The
// identifier is a signed byte sign-extended into the stencil reference (200, stored as -56,
// reaches an 8-bit stencil buffer as 200); the creator writes it before drawing, 0 until then.

#include <cstdint>

#include "core/VekHash.h"
#include "render/shaders/pcVuvShader.h"

class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

class pcPreReflectionShader : public pcVuvShader {
 public:
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("PreReflection").Get();

  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 1; }
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  int8_t m_reflectionID = 0;

  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  uint32_t GetState_Fixed(const RenderItem*) const { return 0; }
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t, uint32_t) const {}
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;

  static pcPreReflectionShader* s_Factory;
  static PipelineTables s_tables;

  uint32_t m_uiFlags = 0;
  const pcVuvVertexFormat* m_pFormat = nullptr;
};
