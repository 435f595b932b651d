#pragma once
// pcStencilShadowShader: draws shadow volumes into the stencil buffer only. Z-pass volumes add
// their front faces and subtract their back faces; z-fail volumes (items flagged
// RENDERITEM_ZFAIL) count the faces behind the scene with the depth test inverted. With
// two-sided stencil one draw does both faces; otherwise the volume is drawn twice with
// opposite culling (Fixed: in its two definition passes; Prog1: both in one call).
//
// Modes: 0 a volume the vertex program extrudes, 1-4 skinned volumes with an input format of
// s_pSkinnedInputFormat, 5 a volume extruded on the processor. Nothing fills the skinned
// formats yet: a skinned mode without its format draws nothing, with one warning per mode.

#include <cstdint>

#include "core/VekHash.h"
#include "render/shaders/pcVuvShader.h"

class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

class pcStencilShadowShader : public pcVuvShader {
 public:
  // Fixed function draws the volume in two passes (unless the stencil test is two-sided):
  // front faces counting up, then back faces counting down.
  static constexpr uint32_t kFirstPass = 0;
  static constexpr uint32_t kSecondPass = 1;
  // The programs' vertex constants: c31 the sun direction, c32 the shadow length and the lit
  // offset.
  static constexpr uint32_t kSunDirectionRegister = 31;
  static constexpr uint32_t kExtrusionRegister = 32;
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("StencilShadow").Get();
  enum MODE : uint32_t { kGPU = 0, kSkinned1 = 1, kSkinned4 = 4, kCPU = 5 };

  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 2; }
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  void _StaticInit() override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  // Modes 1-4 also take entry mode - 1 of s_pSkinnedInputFormat; others keep the format.
  void SetMode(uint32_t mode);
  uint32_t GetMode() const { return m_eMode; }
  const pcVuvVertexFormat* GetFormat() const { return m_pFormat; }

  // Both faces tested in one draw: set by _StaticInit from the device's extensions; tests
  // force it off to run the one-sided paths.
  static bool s_bTwoSidedStencilTest;
  static float s_fShadowVolumeLitOffset;
  static const pcVuvVertexFormat* s_pSkinnedInputFormat[4];
  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  // The format to draw with; null (with one warning per mode) for a skinned mode without one.
  const pcVuvVertexFormat* DrawFormat() const;
  void BeginCommon(bool fixed) const;

  uint32_t GetState_Fixed(const RenderItem* item) const;
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t, uint32_t) const {}
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;
  uint32_t GetState_Prog1(const RenderItem* item) const;
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t, uint32_t) const {}
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;

  static pcStencilShadowShader* s_Factory;
  static PipelineTables s_tables;
  static bool s_warnedMode[4];

  const pcVuvVertexFormat* m_pFormat = nullptr;
  uint32_t m_eMode = kGPU;
};
