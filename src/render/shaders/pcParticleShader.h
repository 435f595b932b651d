#pragma once
// pcParticleShader: camera-facing particle quads and other small textured, vertex-coloured
// geometry (emitters, drop shadows, cables, weather). Alpha-blended or additive (additive
// particles fog towards black), optionally alpha-tested and depth-writing. In blur mode the
// particle shows a screen-sized buffer projected onto the screen, masked by the particle
// texture's alpha; blur vertices carry their object-space position in the normal. The
// programmable pipeline adds a near-camera fade and an alpha-only write mode.
//
// The public fields after creation are the creator's to set before submitting; they are read
// afresh in every Begin and Render. m_bBlur is also the state index, so blur and plain
// particles of one shader never share a group. A blur particle without its buffer (the device
// layer leaves a buffer it could not make null) draws nothing.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "render/shaders/pcVuvShader.h"

class VuvTexture;
class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

class pcParticleShader : public pcVuvShader {
 public:
  // Fixed-function states.
  enum FixedState : uint32_t {
    kFixedPlain = 0,
    kFixedBlur = 1,  // the blur texture on stage 1
    kFixedStateCount = 2,
  };
  // The programs' vertex constants: c30 the colour, c31 the near fade's scale and bias, c32
  // the particle scale, c33-c36 the blur texture's matrix.
  static constexpr uint32_t kColorRegister = 30;
  static constexpr uint32_t kNearFadeRegister = 31;
  static constexpr uint32_t kScaleRegister = 32;
  static constexpr uint32_t kBlurMatrixRegister = 33;
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("Particle").Get();
  // The near fade runs from 0 at kfFadeStart to 1 at kfFadeEnd (camera distance).
  static constexpr float kfFadeStart = 4.0f;
  static constexpr float kfFadeEnd = 14.0f;

  uint32_t GetRenderPhase(const VuvColor& color, const VuvShadingState* state) const override;
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  uint32_t GetTexture() const { return m_uiTexture; }
  uint32_t GetFlags() const { return m_uiFlags; }
  const pcVuvVertexFormat* GetFormat() const { return m_pFormat; }
  // The blur texture matrix of the last blur group (view x projection x scale).
  static const VekMatrix& GetBlurTexMatrix() { return s_blurTexMatrix; }

  bool m_bNearFade = false;   // programmable pipeline only
  float m_fScale = 1.0f;      // c32 = (scale, scale, 0, 0)
  bool m_bBlur = false;       // blur mode, also the state
  const VuvTexture* m_pBlurTexture = nullptr;  // stage 1 in blur mode (not owned)
  bool m_bAlphaOnly = false;  // programmable pipeline only

  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  uint32_t GetState_Fixed(const RenderItem*) const {
    return m_bBlur ? kFixedBlur : kFixedPlain;
  }
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t, uint32_t) const {}
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;
  // Prog1 takes the same two states.
  uint32_t GetState_Prog1(const RenderItem*) const {
    return m_bBlur ? kFixedBlur : kFixedPlain;
  }
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t, uint32_t) const {}
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;

  static pcParticleShader* s_Factory;
  static PipelineTables s_tables;
  static VekMatrix s_blurTexMatrix;

  uint32_t m_uiTexture = 0;
  uint32_t m_uiFlags = 0;
  const pcVuvVertexFormat* m_pFormat = nullptr;
};
