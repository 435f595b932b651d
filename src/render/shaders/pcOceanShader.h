#pragma once
// pcOceanShader: the kind of a level's ocean patches. Opaque and vertex-coloured: a scrolling
// ocean texture with foam added by the vertex alpha, lit by the sun in Prog1; in Fixed a near
// patch gets a second pass that writes the near-scene fade into the destination alpha. Takes
// part in the z-prepass with positions only. The water renderer writes the two textures and
// transforms straight into the object. Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "render/shaders/WaterTexturePair.h"
#include "render/shaders/pcVuvShader.h"

class VuvTexture;
class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

class pcOceanShader : public pcVuvShader {
 public:
  // Fixed-function states: far, the ocean alone; near, the ocean then the fade pass.
  enum FixedState : uint32_t { kFixedFarScene = 0, kFixedNear = 1, kFixedStateCount = 2 };
  static constexpr uint32_t kOceanPass = 0;  // the fade follows in the near state
  // The programs' constants: vertex c30 the colour, c31-c32 the ocean transform, c33-c34 the
  // foam transform; pixel c0 the direction to the sun, c1 the sun colour, c2 the ambient.
  static constexpr uint32_t kColorRegister = 30;
  static constexpr uint32_t kOceanTransformRegister = 31;
  static constexpr uint32_t kFoamTransformRegister = 33;
  static constexpr uint32_t kPixelToSunRegister = 0;
  static constexpr uint32_t kPixelSunColorRegister = 1;
  static constexpr uint32_t kPixelAmbientRegister = 2;
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("Ocean").Get();
  static constexpr uint32_t kuiLinearRamp = VekHash("linear_ramp").Get();
  static constexpr uint32_t kuiCubeNormalizationMap = VekHash("cube_normalizationmap").Get();

  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 1; }
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  uint32_t GetZPrepassState() const override { return kZPrepassDepthOnly; }
  void RenderZPrepass(const RenderItem* item) const override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  void _StaticInit() override {}
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  const pcVuvVertexFormat* m_pVertexFormat = nullptr;
  const pcVuvVertexFormat* m_pPosVertexFormat = nullptr;
  VuvTexture* m_pFoamTexture = nullptr;
  VuvTexture* m_pOceanTexture = nullptr;
  VuvTextureTransform m_oceanTransform{};
  VuvTextureTransform m_foamTransform{};

  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  uint32_t GetState_Fixed(const RenderItem* item) const;
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t, uint32_t) const {}
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;
  uint32_t GetState_Prog1(const RenderItem* item) const { return GetState_Fixed(item); }
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t, uint32_t) const {}
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;

  static pcOceanShader* s_Factory;
  static PipelineTables s_tables;
};
