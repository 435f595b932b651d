#pragma once
// pcZPrepassShader: the depth-only pre-pass. The renderer makes one while screen-space shadows
// are on; its Begin sets up every z-prepass group of the opaque queue (no colour, depth
// written, alpha-tested at 127 in the alpha-tested state), while the items' own shaders draw
// their depth. Its own Render draws items submitted with a "zprepass" shader directly: without
// culling for a double-sided or alpha-tested material, else with back faces culled.

#include <cstdint>

#include "core/VekHash.h"
#include "render/VuvShadingState.h"
#include "render/shaders/pcVuvShader.h"

class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

class pcZPrepassShader : public pcVuvShader {
 public:
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("zprepass").Get();

  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 1; }
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  uint32_t GetTexture() const { return m_uiTexture; }
  uint32_t GetCullMode() const { return m_iCullMode; }
  const pcVuvVertexFormat* GetFormat() const { return m_pFormat; }

  // The alpha-test texture's transform (in use when flag is non-zero); not in use at creation.
  VuvTextureTransform m_textureTransform{};

  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  uint32_t GetState_Fixed(const RenderItem*) const {
    return m_uiTexture ? kZPrepassAlphaTested : kZPrepassDepthOnly;
  }
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t, uint32_t) const {}
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;
  uint32_t GetState_Prog1(const RenderItem*) const {
    return m_uiTexture ? kZPrepassAlphaTested : kZPrepassDepthOnly;
  }
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t, uint32_t) const {}
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;
  static void BeginCommon(uint32_t state);

  static pcZPrepassShader* s_Factory;
  static PipelineTables s_tables;

  uint32_t m_uiTexture = 0;
  uint32_t m_iCullMode = 2;  // a pcVuvCullT value: 0 none or 2 back faces
  const pcVuvVertexFormat* m_pFormat = nullptr;
};
