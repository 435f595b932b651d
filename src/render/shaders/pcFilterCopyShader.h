#pragma once
// pcFilterCopyShader: draws a screen-covering primitive (given in clip space) into a target
// texture as a weighted sum of offset samples of a source texture (blurs). It switches the
// render target itself and restores it. Prog1 draws groups of four samples per draw (the rest
// padded with zero weight, in the next pass); Fixed draws one sample per draw, the first
// unblended and the rest added. The sample cursor restarts with every item, so several items
// of one shader each draw all their samples. A null source or target draws nothing.

#include <cstdint>

#include "core/VekHash.h"
#include "render/shaders/pcVuvShader.h"

class VuvTexture;
class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

struct FilterCopyShaderSample {
  float fWeight;
  float fOffsetX, fOffsetY;  // source texels
};

class pcFilterCopyShader : public pcVuvShader {
 public:
  // Prog1 draws up to four samples a group: vertex c31-c34 their offsets, pixel c0-c3 their
  // weights. The first pass replaces the target, later ones add to it.
  static constexpr uint32_t kSampleOffsetRegister = 31;
  static constexpr uint32_t kPixelSampleWeightRegister = 0;
  static constexpr uint32_t kSamplesPerGroup = 4;
  static constexpr uint32_t kFirstPass = 0;
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("FilterCopy").Get();
  static constexpr uint32_t kMaxSamples = 16;

  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 8; }
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  // The source sampled and the render-target texture drawn into (not owned).
  void SetTextures(const VuvTexture* source, const VuvTexture* target);
  // Copies the samples; more than kMaxSamples keeps the first kMaxSamples with a warning.
  void SetSamples(uint32_t count, const FilterCopyShaderSample* samples);
  uint32_t GetNumSamples() const { return m_uiNumSamples; }

  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  uint32_t GetState_Fixed(const RenderItem*) const;
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t, uint32_t) const {}
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;
  uint32_t GetState_Prog1(const RenderItem*) const;
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t, uint32_t) const {}
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;
  static void BeginCommon();
  // The sample groups drawn into the target, the target restored after; false (nothing
  // drawn) without a source or target.
  bool DrawIntoTarget(const RenderItem* item, uint32_t pass, bool fixed) const;
  void DrawFixedSamples(const RenderItem* item) const;
  void DrawProg1Groups(const RenderItem* item, uint32_t pass) const;

  static pcFilterCopyShader* s_Factory;
  static PipelineTables s_tables;

  const pcVuvVertexFormat* m_pFormat = nullptr;
  const VuvTexture* m_pSource = nullptr;
  const VuvTexture* m_pTarget = nullptr;
  FilterCopyShaderSample m_aSamples[kMaxSamples] = {};
  uint32_t m_uiNumSamples = 0;
  // Progress through the samples across the passes of the item being drawn.
  mutable uint32_t m_uiCurSample = 0;
};
