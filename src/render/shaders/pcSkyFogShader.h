#pragma once
// pcSkyFogShader: blends the sky texture into the frame by the frame's own alpha: where the
// destination alpha is 0 the texture shows, where it is 255 the frame stays (the near scene
// writes its fade there). The texture is the far scene's buffer, which holds each view where the
// view lies on the screen. Fixed: a quad given in clip space, colour only, its texture
// coordinates (0..1 over the view, v up) taken to the view's place; Prog1 gets the near scene
// start (c31), the projection's z column (c32) and the viewport (c33). Without its
// texture (a buffer the device layer could not make) it draws nothing.

#include <cstdint>

#include "core/VekHash.h"
#include "render/shaders/pcVuvShader.h"

class VuvTexture;
class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

class pcSkyFogShader : public pcVuvShader {
 public:
  // The programs' vertex constants: c31 the near-scene start, c32 the projection's depth
  // column, c33 the viewport.
  static constexpr uint32_t kNearSceneRegister = 31;
  static constexpr uint32_t kProjectionDepthRegister = 32;
  static constexpr uint32_t kViewportRegister = 33;
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("SkyFog").Get();

  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 8; }
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  // The texture drawn (not owned).
  void SetTexture(const VuvTexture* texture) { m_pTexture = texture; }

  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  uint32_t GetState_Fixed(const RenderItem*) const { return 0; }
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t state, uint32_t pass) const;
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;
  uint32_t GetState_Prog1(const RenderItem*) const { return 0; }
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t, uint32_t) const {}
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;
  void BeginCommon(bool fixed) const;

  static pcSkyFogShader* s_Factory;
  static PipelineTables s_tables;

  const VuvTexture* m_pTexture = nullptr;
  const pcVuvVertexFormat* m_pFormat = nullptr;
};
