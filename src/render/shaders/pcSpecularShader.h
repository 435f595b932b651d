#pragma once
// pcSpecularShader: model materials whose diffuse texture carries a gloss map in its alpha.
// The lit, textured colour of the normal shader plus a sun highlight masked by that alpha: on
// the fixed-function pipeline, by the render options' specular level, from the projected
// "specularspot" texture, from the device's per-vertex specular light or not at all; on Prog1
// the programs get the sun frame scaled by the spot size and the specular colour. No alpha
// test: hard-edged materials are drawn like opaque ones.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VuvColor.h"
#include "render/shaders/detail/LitMaterialRules.h"
#include "render/shaders/pcVuvShader.h"

#include "port/d3d/BXD3DStates.h"

class pcVuvVertexFormat;

class pcSpecularShader : public pcVuvShader {
 public:
  // Fixed-function states.
  enum FixedState : uint32_t {
    kFixedFarScene = 0,
    kFixedOpaqueSpot = 1,   // opaque, then the projected specular spot
    kFixedBlendedSpot = 2,  // blended, then the projected specular spot
    kFixedUnused = 3,       // defined, never chosen
    kFixedVertexSpecular = 4,  // then the device's per-vertex specular light
    kFixedNoSpecular = 5,
    kFixedStateCount = 6,
  };
  // Prog1 states.
  enum Prog1State : uint32_t {
    kProg1FarScene = 0,
    kProg1Opaque = 1,
    kProg1Blended = 2,
    kProg1Shadowed = 3,  // opaque with the shadow map; the specular colour in pixel c0
  };
  // The programs' constant registers: vertex c30 the material colour, c31-c32 the sun frame's
  // axes scaled by the spot size, c33 the specular colour (unshadowed states); pixel c0 the
  // specular colour (shadowed state).
  static constexpr uint32_t kSunAxesRegister = 31;
  static constexpr uint32_t kSpecularColorRegister = 33;
  static constexpr uint32_t kPixelSpecularColorRegister = 0;

  static constexpr uint32_t s_uiRenderTypeHash = VekHash("SpecMap").Get();

  uint32_t GetRenderPhase(const VuvColor& color, const VuvShadingState* state) const override;
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  VuvShadingState* CreateShadingState() const override;
  // A power below 24 becomes 0.5 x power + 12; one that is not a finite number is refused.
  void SetData(float power, float) override;
  void Bind() override;
  uint32_t GetZPrepassState() const override { return kZPrepassDepthOnly; }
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
  uint32_t GetFlags() const { return m_uiFlags; }
  float GetSpecularPower() const { return m_fSpecularPower; }
  float GetSpecularSpotScale() const { return m_fSpecularSpotScale; }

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
  // The specular colour in floats; below power 4 scaled by 0.25 x power.
  D3DCOLORVALUE SpecularColor() const;

  static pcSpecularShader* s_Factory;
  static PipelineTables s_tables;
  static D3DMATERIAL9 s_d3dMat;
  static lit::SunFrame s_sun;
  static VuvColor s_colorDiffusePrev;
  static VuvColor s_colorSpecularPrev;
  static float s_specPowerPrev;

  const pcVuvVertexFormat* m_pFormat = nullptr;
  const pcVuvVertexFormat* m_pZPrepassFormat = nullptr;
  uint32_t m_uiTexture = 0;
  uint32_t m_uiFlags = 0;
  VuvColor m_color{255, 255, 255, 255};
  VuvColor m_colorSpecular{255, 255, 255, 255};
  float m_fSpecularPower = 32.0f;
  float m_fSpecularSpotScale = 0.0f;
};
