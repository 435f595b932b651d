#pragma once
// pcDecalShader: marks laid on surfaces, drawn by multiplying the scene behind them with twice
// the decal colour (mid grey leaves the surface unchanged), never writing depth, queued with
// the opaque items. The programmable pipeline combines up to two textures and lights the decal
// with the sun colour; the fixed-function pipeline draws the first texture only and fades
// towards neutral grey by the texture's and the vertex's alpha. Fog is grey, so fogged decals
// fade out.

#include <cstdint>

#include "core/VekHash.h"
#include "render/shaders/pcVuvShader.h"

class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

class pcDecalShader : public pcVuvShader {
 public:
  // Prog1 states: which of the two textures the decal has.
  enum Prog1State : uint32_t {
    kProg1FirstTexture = 0,  // no second texture
    kProg1BothTextures = 1,
    kProg1SecondTexture = 2,  // no first texture
  };
  // Pixel constants of the programs: c0 one half, c1 the sun colour.
  static constexpr uint32_t kPixelHalfRegister = 0;
  static constexpr uint32_t kPixelSunColorRegister = 1;
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("Decal").Get();

  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 1; }
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  uint32_t GetTexture0() const { return m_uiTexture0; }
  uint32_t GetTexture1() const { return m_uiTexture1; }

  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  // Cull mode to alpha reference, shared by both pipelines.
  static void BlendStates();

  uint32_t GetState_Fixed(const RenderItem*) const { return 0; }
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t, uint32_t) const {}
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;
  // 0 first texture only, 1 both, 2 second texture only.
  uint32_t GetState_Prog1(const RenderItem* item) const;
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t, uint32_t) const {}
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;

  static pcDecalShader* s_Factory;
  static PipelineTables s_tables;

  uint32_t m_uiTexture0 = 0;
  uint32_t m_uiTexture1 = 0;
  uint32_t m_uiFlags = 0;
  const pcVuvVertexFormat* m_pFormat = nullptr;
};
