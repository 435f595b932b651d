#pragma once
// pcWaterShader: the kind of a level's ordinary water surface. The water renderer makes one
// instance, feeds it four animated texture pairs (normal maps, bump maps, diffuse textures,
// specular masks), the reflection target and the accumulated normal map it has drawn with the
// normal-map adder, and the public statics (specular direction, refraction and reflection
// colours, Fresnel range), then submits its patches.
//
// The only kind with all three pipelines. Fixed: a sun-lit diffuse pass with the near-scene
// fade, and at the highest water detail a specular-mask and a specular pass; with ARB fragment
// programs a second pass runs the kind's own program files (Fresnel blend of the refraction
// colour and the reflection, the normal from the accumulated map or the two normal maps),
// bound on the device directly and unbound after the group. Prog1 and Prog2: the definition's
// programs with the same inputs in their registers.
//
// The five program objects are shared by every instance and reloaded by each creation; a
// missing or rejected file leaves its program null (one warning), and the fixed pipeline then
// chooses its states as without ARB fragment programs. Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "render/shaders/WaterTexturePair.h"
#include "render/shaders/pcVuvShader.h"

#include "port/d3d/BXD3DStates.h"

class BXIDirect3DPixelShader;
class BXIDirect3DVertexShader;
class VuvTexture;
class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

class pcWaterShader : public pcVuvShader {
 public:
  // Fixed-function states: the diffuse states draw alone; the program states draw the diffuse
  // pass first, then the kind's own programs.
  enum FixedState : uint32_t {
    kFixedFar = 0,
    kFixedNear = 1,
    kFixedNearSpecular = 2,  // diffuse, specular mask, specular
    kFixedProgramsProjectedBump = 3,  // the accumulated normal map and the projected bump
    kFixedProgramsAccumulated = 4,    // the accumulated normal map
    kFixedProgramsNormalMaps = 5,     // the two animated normal maps
    kFixedStateCount = 6,
    kFixedLastDiffuse = kFixedNearSpecular,
  };
  // Prog1 states: the first three draw the diffuse pass, then the reflection pass.
  enum Prog1State : uint32_t {
    kProg1ProjectedBump = 0,
    kProg1Accumulated = 1,
    kProg1NormalMaps = 2,
    kProg1Diffuse = 4,  // water detail 0: the diffuse and specular-mask maps
  };
  // Prog2 states.
  enum Prog2State : uint32_t { kProg2Accumulated = 1, kProg2NormalMaps = 2 };
  // The passes of the two-pass states: the diffuse pass, then the reflection (programs) pass.
  static constexpr uint32_t kDiffusePass = 0;
  static constexpr uint32_t kReflectionPass = 1;
  // Constant registers of the programs. Vertex, shared: c31 (0, 0.5, -0.5, 0), c32.zw the
  // near-scene fade, c33 (-specular direction, 32); the fixed pipeline's programs add c6 the
  // eye, c15 the object's matrix, and a map's two transform rows from c34 (a second map's from
  // c36, the projected bump matrix at c38); Prog1 the maps' rows from c34, two a map. Prog2's
  // reflection pass: accumulated, c31 (-specular direction, 0.5), c32-c33 the bump matrix,
  // c34 (0, 0.5, -0.5, 0); normal maps, c31 (-specular direction, 32), c32 (0, 0.5, -0.5, 0),
  // the maps' rows from c33. Pixel: c0 the refraction colour, c1 the reflection colour, c2 the
  // Fresnel range, the normal maps' blend at c3, the diffuse and specular blends at c3 and c4;
  // Prog2: c0 refraction, c1 Fresnel, c4 reflection, c7 the normal maps' blend or bump scale.
  static constexpr int kEyeRegister = 6;
  static constexpr int kObjectMatrixRegister = 15;
  static constexpr int kSceneRegister = 31;
  static constexpr int kNearFadeRegister = 32;
  static constexpr int kSpecularRegister = 33;
  static constexpr int kMapRowsRegister = 34;
  static constexpr int kFixedBumpRowsRegister = 38;
  static constexpr int kProg2SpecularRegister = 31;
  static constexpr int kProg2BumpRegister = 32;
  static constexpr int kProg2AccumulatedSceneRegister = 34;
  static constexpr int kProg2SceneRegister = 32;
  static constexpr int kProg2MapRowsRegister = 33;
  static constexpr uint32_t kPixelRefractionRegister = 0;
  static constexpr uint32_t kPixelReflectionRegister = 1;
  static constexpr uint32_t kPixelFresnelRegister = 2;
  static constexpr uint32_t kPixelNormalBlendRegister = 3;
  static constexpr uint32_t kPixelDiffuseBlendRegister = 3;
  static constexpr uint32_t kPixelSpecularBlendRegister = 4;
  static constexpr uint32_t kProg2PixelFresnelRegister = 1;
  static constexpr uint32_t kProg2PixelReflectionRegister = 4;
  static constexpr uint32_t kProg2PixelBlendRegister = 7;
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("Water").Get();
  static constexpr uint32_t kuiCubeNormalizationMap = VekHash("cube_normalizationmap").Get();
  static constexpr uint32_t kuiLinearRamp = VekHash("linear_ramp").Get();
  // The identifier words ahead of the five program texts.
  static constexpr uint32_t kVS01Id = 0xFFFF0001u;
  static constexpr uint32_t kVS23Id = 0xFFFF0203u;
  static constexpr uint32_t kPS0Id = 0xFFFFFF00u;
  static constexpr uint32_t kPS1Id = 0xFFFFFF01u;
  static constexpr uint32_t kPS2Id = 0xFFFFFF02u;

  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 8; }
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  void _StaticInit() override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  // The four channels. A null transform clears its flag; a set flag copies the six floats.
  void SetNormalMap(VuvTexture* texture0, VuvTextureTransform* transform0, VuvTexture* texture1,
                    VuvTextureTransform* transform1, float blend);
  void SetBumpMap(VuvTexture* texture0, VuvTextureTransform* transform0, VuvTexture* texture1,
                  VuvTextureTransform* transform1, float blend);
  void SetDiffuseMap(VuvTexture* texture0, VuvTextureTransform* transform0, VuvTexture* texture1,
                     VuvTextureTransform* transform1, float blend);
  void SetSpecularMask(VuvTexture* texture0, VuvTextureTransform* transform0,
                       VuvTexture* texture1, VuvTextureTransform* transform1, float blend);

  const pcVuvVertexFormat* m_pVertexFormat = nullptr;
  VuvTexture* m_pReflectionTexture = nullptr;     // the reflection target, set every frame
  VuvTexture* m_pAccumulatedNormalMap = nullptr;  // buffer slot 3 once drawn; null until then
  WaterTexturePair m_normalMap;
  WaterTexturePair m_bumpMap;
  WaterTexturePair m_diffuseMap;
  WaterTexturePair m_specularMask;

  static VekVector3 s_vSpecularDirection;
  static float s_refractionColor[4];  // r, g, b, a in 0..1
  static float s_reflectionColor[4];
  static float s_fresnelMinMax[4];  // (0, 0, min, max)
  static D3DMATERIAL9 s_d3dMat;
  static VekMatrix s_bumpMat;
  static bool s_projectedBumpEnv;
  static BXIDirect3DVertexShader* s_pVertexShader01;
  static BXIDirect3DVertexShader* s_pVertexShader23;
  static BXIDirect3DPixelShader* s_pPixelShader0;
  static BXIDirect3DPixelShader* s_pPixelShader1;
  static BXIDirect3DPixelShader* s_pPixelShader2;
  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  // Whether the fixed pipeline may use its program states: ARB fragment programs, and every
  // program file loaded.
  static bool ProgramsUsable();
  static void LoadPrograms();

  uint32_t GetState_Fixed(const RenderItem* item) const;
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t state, uint32_t pass) const;
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;
  uint32_t GetState_Prog1(const RenderItem* item) const;
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t, uint32_t) const {}
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;
  uint32_t GetState_Prog2(const RenderItem* item) const;
  void Begin_Prog2(uint32_t state, uint32_t pass) const;
  void End_Prog2(uint32_t, uint32_t) const {}
  void Render_Prog2(const RenderItem* item, uint32_t pass) const;

  // Pass 0 of every fixed state: material, diffuse texture and factor, the sun, the draw.
  void RenderFixedDiffuse(const RenderItem* item, uint32_t pass) const;
  // The two normal maps on stages 0 and 1, their blend in all four components of a pixel
  // constant.
  void BindNormalMaps(uint32_t blendRegister) const;
  // Pixel constants c0-c2 of the Fixed and Prog1 programs.
  static void SetColorConstants();

  static pcWaterShader* s_Factory;
  static PipelineTables s_tables;
};
