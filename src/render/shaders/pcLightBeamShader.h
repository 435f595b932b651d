#pragma once
// pcLightBeamShader: blended, vertex-coloured beam geometry (also the debug lines and strips).
// Additive beams fog towards black. The fixed-function pipeline fades the beam in with camera
// depth over the near-scene range through the "linear_ramp" texture; an empty or inverted
// range gives scale 0, as the renderer's own fade does.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "render/shaders/pcVuvShader.h"

class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

class pcLightBeamShader : public pcVuvShader {
 public:
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("LightBeam").Get();

  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 8; }
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  // The stage-0 depth fade of a near-scene range: u = (z - start) x s, s = 1 / (end - start)
  // whichever way the range runs (an inverted one fades out with depth); an empty range, or one
  // whose scale is not a finite number, gives scale 0 and u = 0.
  static VekMatrix FadeMatrix(float start, float end);
  const pcVuvVertexFormat* GetFormat() const { return m_pFormat; }

  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  static void BlendStates();

  uint32_t GetState_Fixed(const RenderItem*) const { return 0; }
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t, uint32_t) const {}
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;
  uint32_t GetState_Prog1(const RenderItem*) const { return 0; }
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t, uint32_t) const {}
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;

  static pcLightBeamShader* s_Factory;
  static PipelineTables s_tables;

  const pcVuvVertexFormat* m_pFormat = nullptr;
  uint32_t m_uiFlags = 0;
};
