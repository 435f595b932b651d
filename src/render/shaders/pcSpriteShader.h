/*
 * The sprite kind supplies its pipeline functions to the tables of pcVuvShader. GetState gives 0
 * for any item, so sprites of every texture share one definition state, and what tells two sprites
 * apart is kept in the instance: a texture, flags and a vertex format.
 */
#pragma once
// pcSpriteShader: textured, alpha-tested sprites (alpha reference half the item alpha), blended
// or additive with black fog, in the programmable pipeline only: its fixed-function functions
// draw nothing and raise no error.

#include <cstdint>

#include "core/VekHash.h"
#include "render/shaders/pcVuvShader.h"

class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

class pcSpriteShader : public pcVuvShader {
 public:
  // Worked out at compile time, so the hash can be used before any start-up code has run.
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("Sprite").Get();

  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 8; }
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  static pcVuvShaderDef s_shaderDef;

 private:
  // The pipeline functions below are private, so the registration code needs this friendship to
  // reach them.
  friend struct shader_detail::KindRegistration;

  uint32_t GetState_Fixed(const RenderItem*) const { return 0; }
  void Begin_Fixed(uint32_t, uint32_t) const {}
  void End_Fixed(uint32_t, uint32_t) const {}
  void Render_Fixed(const RenderItem*, uint32_t) const {}
  uint32_t GetState_Prog1(const RenderItem*) const { return 0; }
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t, uint32_t) const {}
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;

  static pcSpriteShader* s_Factory;
  static PipelineTables s_tables;

  uint32_t m_uiTexture = 0;
  uint32_t m_uiFlags = 0;
  // Null until it is set; the class declares no destructor, so a sprite does not free its format.
  const pcVuvVertexFormat* m_pFormat = nullptr;
};
