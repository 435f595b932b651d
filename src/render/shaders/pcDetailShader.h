#pragma once
// pcDetailShader: a model material like the normal shader with a second, tiled detail texture
// multiplied over the lit diffuse texture near the camera (2 x source x destination), fading
// to neutral grey between camera depths 8 and 14. The material rules are the normal shader's
// (detail/LitMaterialRules.h); on the fixed-function pipeline hard-edged materials take the
// blended states.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VuvColor.h"
#include "render/shaders/detail/LitMaterialRules.h"
#include "render/shaders/pcVuvShader.h"

#include "port/d3d/BXD3DStates.h"

class pcVuvVertexFormat;

class pcDetailShader : public pcVuvShader {
 public:
  // Fixed-function states (Prog1 takes the normal shader's, lit::NormalProg1State).
  enum FixedState : uint32_t {
    kFixedFarScene = 0,
    kFixedOpaque = 1,          // colour, then the detail pass
    kFixedBlended = 2,
    kFixedShadowed = 3,        // opaque: colour, the shadow map over the frame, the detail pass
    kFixedBlendedShadowed = 4,  // the faded alpha into the frame, then the shadowed colour
    kFixedStateCount = 5,
  };
  // The passes of the multi-pass states after their first.
  static constexpr uint32_t kOpaqueDetailPass = 1;
  static constexpr uint32_t kShadowedShadowPass = 1;
  static constexpr uint32_t kShadowedDetailPass = 2;
  static constexpr uint32_t kBlendedShadowedColorPass = 1;
  // Vertex c31 of the programs: the detail fade's slope and offset, then the detail scales
  // (c30 is the material colour).
  static constexpr uint32_t kDetailRegister = 31;

  static constexpr uint32_t s_uiRenderTypeHash = VekHash("Detail").Get();

  uint32_t GetRenderPhase(const VuvColor& color, const VuvShadingState* state) const override;
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  // The detail repeats: 128 x u and 128 x v per unit of the model's texture coordinates;
  // values that are not finite numbers are refused.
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
  void _StaticInit() override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  const pcVuvVertexFormat* GetFormat() const { return m_pFormat; }
  const pcVuvVertexFormat* GetZPrepassFormat() const { return m_pZPrepassFormat; }
  uint32_t GetTexture() const { return m_uiTexture; }
  uint32_t GetDetailTexture() const { return m_uiDetailTexture; }
  float GetDetailScaleU() const { return m_fDetailScaleU; }
  float GetDetailScaleV() const { return m_fDetailScaleV; }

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
  // A blended fixed-function pass: depth writes, destination factor and fog, alpha test.
  void BlendedItemStates(const RenderItem* item, const VuvColor& c, uint32_t invSrc) const;

  static pcDetailShader* s_Factory;
  static PipelineTables s_tables;
  static D3DMATERIAL9 s_d3dMat;

  const pcVuvVertexFormat* m_pFormat = nullptr;
  const pcVuvVertexFormat* m_pZPrepassFormat = nullptr;
  uint32_t m_uiTexture = 0;
  uint32_t m_uiDetailTexture = 0;
  uint32_t m_uiFlags = 0;
  VuvColor m_color{255, 255, 255, 255};
  float m_fDetailScaleU = 1.0f;
  float m_fDetailScaleV = 1.0f;
};
