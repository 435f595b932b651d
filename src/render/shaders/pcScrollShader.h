#pragma once
// pcScrollShader: a model material whose diffuse texture slides across the surface at a
// constant speed per shader; otherwise the normal shader (its states and material rules,
// detail/LitMaterialRules.h). The elapsed time is measured on the renderer's time base from a
// stamp taken when the shader family is initialised, so scrolling restarts at every
// initialisation and follows the game clock. On the fixed-function pipeline the offsets are
// wrapped to their fractions; state 4 reads the shadow map by the shared projected stage.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VuvColor.h"
#include "render/shaders/detail/LitMaterialRules.h"
#include "render/shaders/pcVuvShader.h"

#include "port/d3d/BXD3DStates.h"

class VekTimeBase;
class pcVuvVertexFormat;

class pcScrollShader : public pcVuvShader {
 public:
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("Scroll").Get();

  uint32_t GetRenderPhase(const VuvColor& color, const VuvShadingState* state) const override;
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  // The texture moves by (u, v) per second: the offsets grow by -u and -v. Speeds that are
  // not finite numbers are refused.
  void SetData(float u, float v) override;
  void Bind() override;
  uint32_t GetZPrepassState() const override {
    return lit::IsHardEdged(m_uiFlags) ? kZPrepassAlphaTested : kZPrepassDepthOnly;
  }
  void RenderZPrepass(const RenderItem* item) const override;
  bool SortAsZWritingTransparent() const override { return !lit::IsAnyAlpha(m_uiFlags); }
  bool IsTransparent() const override { return lit::IsTransparent(m_uiFlags); }
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  // Takes the time stamp (none without a time base) and clears the device material.
  void _StaticInit() override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  const pcVuvVertexFormat* GetFormat() const { return m_pFormat; }
  uint32_t GetTexture() const { return m_uiTexture; }
  // Seconds since the stamp on the stamped time base; 0 without one.
  static float ElapsedSeconds();
  // The texture offsets now (unwrapped).
  void GetOffsets(float* u, float* v) const;

  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  uint32_t GetState_Fixed(const RenderItem* item) const;
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t, uint32_t) const {}
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;
  uint32_t GetState_Prog1(const RenderItem* item) const;
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t, uint32_t) const {}
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;

  static pcScrollShader* s_Factory;
  static PipelineTables s_tables;
  static D3DMATERIAL9 s_d3dMat;
  // The stamp: the time base and its counter when the family was initialised.
  struct TimeStamp {
    const VekTimeBase* timeBase = nullptr;
    uint64_t counter = 0;
  };
  static TimeStamp s_TimeStamp;

  const pcVuvVertexFormat* m_pFormat = nullptr;
  const pcVuvVertexFormat* m_pZPrepassFormat = nullptr;
  uint32_t m_uiTexture = 0;
  uint32_t m_uiFlags = 0;
  VuvColor m_color{255, 255, 255, 255};
  float m_fScrollU = 0.0f;  // texture offset per second along U
  float m_fScrollV = 0.0f;
};
