#pragma once
// pcNormalShader: the material of most model geometry. A diffuse texture modulated by the
// material colour and the renderer's lighting, drawn opaque, alpha-tested (hard-edged),
// blended or additive; opaque near-scene geometry writes its near-scene fade into the frame
// buffer's alpha, and lit opaque items receive the world shadow map. Two pipelines: Fixed
// (texture stages, device material and lights) and Prog1 (the definition's programs, with the
// material colour in c30 and the texture transform rows in c31 and c32).
//
// The material rules (flags, material colour, texture choice, blending and alpha test, the
// fade and shadow-map stages) are shared with the other lit material kinds
// (detail/LitMaterialRules.h).

#include <cstdint>

#include "core/VuvColor.h"
#include "render/pcVuvSegment.h"
#include "render/shaders/pcVuvShader.h"

#include "port/d3d/BXD3DStates.h"

class VekMatrix;
class VuvTexture;
class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

// Material flags of pcVuvShader::Create as the lit material kinds read them, beside those the
// segment reader names (hard-edged, transparent, additive, double-sided).
inline constexpr uint32_t MATERIAL_ZWRITEPASS = 0x400000;
inline constexpr uint32_t MATERIAL_BACKFACESFIRST = 0x800000;
static_assert((MATERIAL_ZWRITEPASS | MATERIAL_BACKFACESFIRST) ==
              MATERIAL_ZWRITEPASS_BACKFACESFIRST);

class pcNormalShader : public pcVuvShader {
 public:
  static constexpr uint32_t s_uiRenderTypeHash = kNormalRenderType;  // "Normal"

  uint32_t GetRenderPhase(const VuvColor& color, const VuvShadingState* state) const override;
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  VuvShadingState* CreateShadingState() const override;
  void Bind() override;
  uint32_t GetZPrepassState() const override {
    return IsHardEdged() ? kZPrepassAlphaTested : kZPrepassDepthOnly;
  }
  void RenderZPrepass(const RenderItem* item) const override;
  bool SortAsZWritingTransparent() const override { return (m_uiFlags & 0x86) == 0; }
  bool IsTransparent() const override { return (m_uiFlags & 0x84) != 0; }
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  void _StaticInit() override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  // Registers the kind (the factory and its tables) once; pcRegisterShaderKinds calls it.
  static void _RegisterKind();

  const pcVuvVertexFormat* GetFormat() const { return m_pFormat; }
  const pcVuvVertexFormat* GetZPrepassFormat() const { return m_pZPrepassFormat; }
  uint32_t GetTexture() const { return m_uiTexture; }
  uint32_t GetFlags() const { return m_uiFlags; }
  const VuvColor& GetColor() const { return m_color; }

  // The material colour of an item: per channel trunc(m * (i * 1/255) + 0.5).
  static VuvColor MaterialColor(const VuvColor& material, const VuvColor& item);
  // The device material the fixed-function pipeline last set.
  static const D3DMATERIAL9& GetDeviceMaterial() { return s_d3dMat; }

  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  bool IsHardEdged() const { return (m_uiFlags & MATERIAL_HARDEDGED) != 0; }
  bool IsAnyAlpha() const { return (m_uiFlags & 0x86) != 0; }
  void _Init(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
             uint32_t flags, const VuvColor& color);

  uint32_t GetState_Fixed(const RenderItem* item) const;
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t state, uint32_t pass) const;
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;
  uint32_t GetState_Prog1(const RenderItem* item) const;
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t state, uint32_t pass) const;
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;

  static pcNormalShader* s_Factory;
  static PipelineTables s_tables;
  static D3DMATERIAL9 s_d3dMat;
  static VuvColor s_colorDiffusePrev;
  static bool s_bTextureTransformPrev;

  const pcVuvVertexFormat* m_pFormat = nullptr;
  const pcVuvVertexFormat* m_pZPrepassFormat = nullptr;
  uint32_t m_uiTexture = 0;
  uint32_t m_uiFlags = 0;
  VuvColor m_color{255, 255, 255, 255};
};
