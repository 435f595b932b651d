#pragma once
// pcShieldShader: energy shields: an additive, double-sided surface that fades with distance
// from the camera and carries a sun-coloured highlight. Prog1 projects "specularspot" along a
// light frame built from the sun direction (rebuilt only when the sun turns); Fixed lights the
// shield with the sun as light 0 and, for untextured shields, adds the highlight in a second
// draw. Every creation resets the shared statics.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "render/shaders/pcVuvShader.h"

class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

class pcShieldShader : public pcVuvShader {
 public:
  // Fixed-function states: by whether the item's vertices carry texture coordinates.
  enum FixedState : uint32_t {
    kFixedUntextured = 0,  // a second additive draw adds the specular light
    kFixedTextured = 1,
    kFixedStateCount = 2,
  };
  // The programs' vertex constants: c30 the colour, c31 the highlight colour, c32-c33 the
  // light frame's X and Y scaled by the spot size, c34 the shield's parameters, c35 the
  // distance fade.
  static constexpr uint32_t kColorRegister = 30;
  static constexpr uint32_t kHighlightRegister = 31;
  static constexpr uint32_t kLightFrameRegister = 32;
  static constexpr uint32_t kParamsRegister = 34;
  static constexpr uint32_t kFadeRegister = 35;
  static constexpr uint32_t kRegisterCount = 6;
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("Shield").Get();

  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 8; }
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  // The specular power (and with it the spot's size); the second value has no effect.
  void SetData(float power, float) override;
  void Bind() override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  float GetPower() const { return m_fPower; }
  float GetSpotScale() const { return m_fSpotScale; }

  // The sun direction of the light frame and the frame's axes.
  static VekVector3 s_vLightDir, s_vLightX, s_vLightY;
  // The distances over which shields fade (the shield effect sets them each frame).
  static float s_fFadeStart, s_fFadeEnd;
  // c34 in Prog1; Fixed: [0], [1] texture offset, [2] the view-angle factor.
  float m_afParams[4] = {0, 0, 0, 0};

  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  // 1 for a primitive with texture coordinates, else 0.
  uint32_t GetState_Fixed(const RenderItem* item) const;
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t, uint32_t) const {}
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;
  uint32_t GetState_Prog1(const RenderItem*) const { return 0; }
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t, uint32_t) const {}
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;
  // The sun as light 0 with doubled specular, ambient black, the material's highlight.
  void LightAndMaterial() const;

  static pcShieldShader* s_Factory;
  static PipelineTables s_tables;

  const pcVuvVertexFormat* m_pFormat = nullptr;
  uint32_t m_uiTexture = 0;
  uint32_t m_uiFlags = 0x10084;
  VuvColor m_color{255, 255, 255, 255};
  VuvColor m_colorSpecular{255, 255, 255, 255};
  float m_fPower = 32.0f;
  float m_fSpotScale = 0.0f;
};
