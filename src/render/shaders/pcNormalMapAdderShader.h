#pragma once
// pcNormalMapAdderShader: writes normals, not colours, into a render target: the water
// renderer builds the water's accumulated normal map with it. State 0 (accumulation) draws
// the two animated normal maps blended by a weight, opaque; state 1 (rings) draws ripple and
// wake rings alpha-blended on top. The state is the public m_uiState, not the scene. Depth
// testing is off in both.
//
// Fixed runs the kind's own four program files, bound on the device directly and unbound after
// every group; a missing or rejected file (one warning) leaves its program null and the group
// draws nothing. Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "render/shaders/WaterTexturePair.h"
#include "render/shaders/pcVuvShader.h"

class BXIDirect3DPixelShader;
class BXIDirect3DVertexShader;
class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

class pcNormalMapAdderShader : public pcVuvShader {
 public:
  // The states, chosen by m_uiState: the two animated normal maps accumulated opaque, or the
  // rings blended on top.
  enum State : uint32_t { kStateAccumulate = 0, kStateRings = 1, kStateCount = 2 };
  // The programs' constants: vertex c31-c32 and c33-c34 the two maps' transforms (accumulating),
  // c15-c17 the world matrix (the rings' own programs); pixel c3 the maps' blend.
  static constexpr uint32_t kWorldMatrixRegister = 15;
  static constexpr uint32_t kFirstMapTransformRegister = 31;
  static constexpr uint32_t kSecondMapTransformRegister = 33;
  static constexpr uint32_t kPixelBlendRegister = 3;
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("NormalMapAdder").Get();
  static constexpr uint32_t kuiHemisphereNormalizationMap =
      VekHash("hemisphere_normalizationmap").Get();
  static constexpr uint32_t kProgram0Id = 0xFDFFFF00u;
  static constexpr uint32_t kProgram1Id = 0xFDFFFF01u;

  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 1; }
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  void _StaticInit() override {}
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  const pcVuvVertexFormat* m_apVertexFormats[2] = {nullptr, nullptr};  // by state
  WaterTexturePair m_maps;  // fBlend 0.5 at creation
  uint32_t m_uiState = kStateAccumulate;  // a State

  static BXIDirect3DVertexShader* s_pVertexShader0;
  static BXIDirect3DVertexShader* s_pVertexShader1;
  static BXIDirect3DPixelShader* s_pPixelShader0;
  static BXIDirect3DPixelShader* s_pPixelShader1;
  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  uint32_t GetState_Fixed(const RenderItem*) const { return m_uiState; }
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t state, uint32_t pass) const;
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;
  uint32_t GetState_Prog1(const RenderItem*) const { return m_uiState; }
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t, uint32_t) const {}
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;

  // The group states of both pipelines; Fixed binds its own programs among them.
  static void BeginStates(uint32_t state, bool ownPrograms);
  // Textures, c3 and the transform rows; then the draw.
  void RenderMaps(const RenderItem* item, bool worldMatrix) const;

  static pcNormalMapAdderShader* s_Factory;
  static PipelineTables s_tables;
};
