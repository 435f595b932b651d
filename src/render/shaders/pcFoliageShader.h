#pragma once
// pcFoliageShader: foliage cards (leaves, grass): one texture resolved once at creation, lit
// by vertex colour rather than normals, alpha-tested, never culled on the programmable
// pipeline, with the near-scene fade in the frame alpha and the world shadow map where shadow
// maps are on. Every material takes the alpha-tested z-prepass.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VuvColor.h"
#include "render/shaders/pcVuvShader.h"

#include "port/d3d/BXD3DStates.h"

class VuvTexture;
class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

class pcFoliageShader : public pcVuvShader {
 public:
  // Fixed-function states; the opaque ones draw the fade in a second pass.
  enum FixedState : uint32_t {
    kFixedOpaque = 0,
    kFixedBlended = 1,
    kFixedShadowed = 2,  // opaque, receives the world shadow map
    kFixedStateCount = 3,
  };
  // Prog1 states.
  enum Prog1State : uint32_t {
    kProg1Opaque = 0,
    kProg1Blended = 1,
    kProg1ShadowedOpaque = 2,
    kProg1ShadowedBlended = 3,
  };

  static constexpr uint32_t s_uiRenderTypeHash = VekHash("foliage").Get();

  uint32_t GetRenderPhase(const VuvColor& color, const VuvShadingState* state) const override;
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  uint32_t GetZPrepassState() const override { return kZPrepassAlphaTested; }
  void RenderZPrepass(const RenderItem* item) const override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  void _StaticInit() override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  const VuvTexture* GetTexture() const { return m_pTexture; }
  const pcVuvVertexFormat* GetFormat() const { return m_pFormat; }
  const pcVuvVertexFormat* GetZPrepassFormat() const { return m_pZPrepassFormat; }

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
  bool IsOpaqueItem(const RenderItem* item) const;

  static pcFoliageShader* s_Factory;
  static PipelineTables s_tables;
  static D3DMATERIAL9 s_d3dMat;

  const VuvTexture* m_pTexture = nullptr;  // resolved once; a later load does not change it
  uint32_t m_uiFlags = 0;
  const pcVuvVertexFormat* m_pFormat = nullptr;
  const pcVuvVertexFormat* m_pZPrepassFormat = nullptr;
};
