#pragma once
// pcBumpShader: normal-mapped model materials. A diffuse texture, a normal map, a material
// colour and a specular colour. With programs and the bump-mapping option on, opaque
// near-scene items are lit per pixel by the sun and the omni lights of their lighting state
// (further lights in additive passes), with a specular highlight from "specularcubemap"
// blended by four power weights; otherwise they are lit per vertex, with the highlight from
// the projected "specularspot" texture. The material rules are those of the normal shader
// (detail/LitMaterialRules.h); MATERIAL_SPECULAR selects the specular states.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "render/shaders/detail/LitMaterialRules.h"
#include "render/shaders/pcVuvShader.h"

#include "port/d3d/BXD3DStates.h"

struct VuvLightingState;
class pcVuvVertexFormat;
struct pcVuvVertexShaderConstantRegister;

class pcBumpShader : public pcVuvShader {
 public:
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("Bump").Get();
  // The additive omni-light passes the per-pixel path may use beyond its base pass.
  static constexpr uint32_t GLOBAL_MAX_LIGHT_PASSES = 2;

  // Fixed-function states.
  enum FixedState : uint32_t {
    kFixedFarScene = 0,
    kFixedOpaque = 1,
    kFixedOpaqueSpecular = 2,  // then the specular spot pass
    kFixedHardEdged = 3,       // opaque hard-edged; then the fade-only pass
    kFixedBlended = 4,
    kFixedBlendedSpecular = 5,  // then the specular spot pass
    kFixedShadowed = 6,         // opaque, the shadow map; then the fade-only pass
    kFixedSpecularShadowed = 7,  // opaque, specular; then the shadow map over the frame
    kFixedStateCount = 8,
  };
  // Prog1 states: vertex-lit ones below kProg1PerPixel; per-pixel ones count the omni-light
  // passes (0, 1 or 2) up from their first state.
  enum Prog1State : uint32_t {
    kProg1FarScene = 0,  // or the item is unlit
    kProg1Opaque = 1,
    kProg1HardEdged = 2,
    kProg1Blended = 3,
    kProg1BlendedHardEdged = 4,
    kProg1ShadowedOpaque = 5,  // 5 to 8: 1 to 4 with the shadow map
    kProg1ShadowedHardEdged = 6,
    kProg1ShadowedBlendedHardEdged = 8,
    kProg1Specular = 9,
    kProg1BlendedSpecular = 10,
    kProg1ShadowedSpecular = 11,
    kProg1ShadowedBlendedSpecular = 12,
    kProg1PerPixel = 13,
    kProg1PerPixelHardEdged = 16,
    kProg1PerPixelShadowed = 19,
    kProg1LightingColor = 25,  // vertices with a lighting colour: never shadowed
    kProg1LightingColorHardEdged = 28,
    kProg1PerPixelSpecular = 31,
    kProg1PerPixelSpecularShadowed = 34,
  };
  // What a state adds to take the shadow map: vertex-lit, per-pixel.
  static constexpr uint32_t kProg1VertexShadowed = kProg1ShadowedOpaque - kProg1Opaque;
  static constexpr uint32_t kProg1PixelShadowed = kProg1PerPixelShadowed - kProg1PerPixel;

  // The programs' constant registers beyond the lit kinds' c30-c32: vertex c33 the specular
  // colour, c34-c35 the omni lights' positions and inverse radii, c36-c37 the sun frame's X
  // and Y; pixel c0 the ambient colour, c1 the sunlight, c2-c3 the omni lights' colours, c4
  // the specular weights.
  static constexpr uint32_t kSpecularColorRegister = 33;
  static constexpr uint32_t kLightPositionRegister = 34;
  static constexpr uint32_t kSunFrameRegister = 36;
  static constexpr uint32_t kPixelAmbientRegister = 0;
  static constexpr uint32_t kPixelSunlightRegister = 1;
  static constexpr uint32_t kPixelLightColorRegister = 2;
  static constexpr uint32_t kPixelSpecularWeightsRegister = 4;

  uint32_t GetRenderPhase(const VuvColor& color, const VuvShadingState* state) const override;
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  // A power that is not a finite number is refused (the power stays).
  void SetData(float power, float) override {
    if (lit::MaterialDataIsFinite("Bump", power, 0.0f)) SetSpecularPower(power);
  }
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

  // The power clamped to [10, 100], the spot scale 0.3 x sqrt(power) and the four weights of
  // the specular levels.
  void SetSpecularPower(float power);

  const pcVuvVertexFormat* GetFormat() const { return m_pFormat; }
  uint32_t GetTexture() const { return m_uiTexture; }
  uint32_t GetBumpTexture() const { return m_uiBumpTexture; }
  uint32_t GetFlags() const { return m_uiFlags; }
  float GetSpecularPower() const { return m_fSpecularPower; }
  float GetSpecularSpotScale() const { return m_fSpecularSpotScale; }
  const float* GetSpecularWeights() const { return m_afSpecularWeights; }
  static const lit::SunFrame& GetSunFrame() { return s_sun; }

  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  void _Init(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
             uint32_t flags, const VuvColor& color, const VuvColor& colorSpecular);

  uint32_t GetState_Fixed(const RenderItem* item) const;
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t, uint32_t) const {}
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;
  uint32_t GetState_Prog1(const RenderItem* item) const;
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t, uint32_t) const {}
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;
  // Pixel constants c0-c4 of a per-pixel pass, and (with registers) the lights' vertex
  // constants c34 and c35.
  void _SetPixelLightingConstants(const RenderItem* item, uint32_t pass,
                                  pcVuvVertexShaderConstantRegister* registers) const;
  // Whether a per-pixel specular state is in its last pass.
  static bool IsLastPass(uint32_t state, uint32_t pass);

  static pcBumpShader* s_Factory;
  static PipelineTables s_tables;
  static D3DMATERIAL9 s_d3dMat;
  static lit::SunFrame s_sun;
  static VuvColor s_colorDiffusePrev;
  static VuvColor s_colorSpecularPrev;
  static bool s_bTextureTransformPrev;
  static const VuvLightingState* s_pLightingStatePrev;

  const pcVuvVertexFormat* m_pFormat = nullptr;
  const pcVuvVertexFormat* m_pZPrepassFormat = nullptr;
  uint32_t m_uiTexture = 0;
  uint32_t m_uiBumpTexture = 0;
  uint32_t m_uiFlags = 0;
  VuvColor m_color{255, 255, 255, 255};
  VuvColor m_colorSpecular{255, 255, 255, 255};
  bool m_bSpecular = false;
  float m_fSpecularPower = 32.0f;
  float m_fSpecularSpotScale = 0.0f;
  float m_afSpecularWeights[4] = {};
};
