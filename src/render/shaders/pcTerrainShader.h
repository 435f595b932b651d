#pragma once
// pcTerrainShader: the landscape's kind. The terrain renderer makes one shader per combination
// of texture layers (up to four slots into a 16-entry layer table) and writes its pass-variant
// flags; every texture, mapping and option of the kind is a class static that the renderer sets
// through the _Init* setters, so a setter call changes every terrain item drawn after it.
//
// Two pipelines. Fixed: far terrain (one far texture, optionally a far detail), near terrain
// (two blended layers, a lighting pass multiplied over them, optionally the world shadow map and
// a distance-faded detail texture) and extra-layer passes over the near terrain with a small
// depth offset. Prog1: the definition's programs blend up to four layers in one pass, with per-
// pixel point lights (attenuation volume, normalisation cube or bump luminosity), vertex
// constants from c30 and pixel constants from c0.
//
// Layer slots of 16 or more (255: not given) are empty: their passes bind no texture. Main
// thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VuvColor.h"
#include "render/shaders/pcVuvShader.h"

#include "port/d3d/BXD3DStates.h"

class VuvTexture;
class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

class pcTerrainShader : public pcVuvShader {
 public:
  // Fixed-function states. The near ones draw the layers unlit, then multiply the lighting in,
  // then (with detail) the detail texture.
  enum FixedState : uint32_t {
    kFixedFar = 0,
    kFixedFarDetail = 1,
    kFixedNear = 2,
    kFixedNearDetail = 3,
    kFixedNearShadowed = 4,
    kFixedNearDetailShadowed = 5,
    kFixedExtraLayer1 = 6,  // an extra layer's pass; the second follows
    kFixedExtraLayer2 = 7,
    kFixedStateCount = 8,
  };
  // What a near state adds for detail and for the shadow map.
  static constexpr uint32_t kFixedDetailStep = kFixedNearDetail - kFixedNear;
  static constexpr uint32_t kFixedShadowStep = kFixedNearShadowed - kFixedNear;
  // The passes of the near fixed-function states.
  static constexpr uint32_t kLayersPass = 0;
  static constexpr uint32_t kLightingPass = 1;
  // Prog1 states. Near vertex-lit ones count up from kProg1Near: one more when the third layer
  // slot is empty (two layers), kProg1DetailStep more with detail, kProg1ShadowStep more with
  // the shadow map. The per-pixel ones with n point lights count up from kProg1PixelLights by
  // kProg1LightStep for each light past the first, one for two layers, kProg1BumpStep for
  // bump luminosity.
  enum Prog1State : uint32_t {
    kProg1Far = 0,
    kProg1FarDetail = 1,
    kProg1Near = 2,
    kProg1NearTwoLayersDetail = 5,
    kProg1NearShadowed = 6,
    kProg1NearTwoLayersDetailShadowed = 9,
    kProg1LastNear = 9,
    kProg1Unused = 10,
    kProg1LightingBase = 11,  // the lighting base of the per-pixel scheme
    kProg1LightingBaseBump = 12,
    kProg1LightingBaseShadowed = 14,
    kProg1LightingBaseBumpShadowed = 15,
    kProg1PixelNoLight = 16,
    kProg1PixelLights = 18,
    kProg1LastPixelLights = 33,
  };
  static constexpr uint32_t kProg1DetailStep = 2;
  static constexpr uint32_t kProg1ShadowStep = 4;
  static constexpr uint32_t kProg1LightingShadowStep =
      kProg1LightingBaseShadowed - kProg1LightingBase;
  static constexpr uint32_t kProg1LightStep = 4;
  // The Prog1 programs' constant registers. Vertex: c30 white; c31 the far texture's transform
  // on the far terrain, elsewhere (detail fade scale, 2, lightning, 1 / 255); from c32 two
  // texture planes a layer (or the far detail's transform, or the detail or bump planes of a
  // lighting pass); c36 the detail planes after two layers'; from c34 a light's position and
  // inverse radius each. Pixel: c0 the shadow colour (the light colours from c0 in a light
  // pass), c1 the ambient colour.
  static constexpr int kWhiteRegister = 30;
  static constexpr int kParametersRegister = 31;
  static constexpr int kPlanesRegister = 32;
  static constexpr int kLightPositionRegister = 34;
  static constexpr int kNearDetailPlanesRegister = 36;
  // Every state's edge fade: c40 (-min x, -min z, max x, max z) of the terrain's rectangle,
  // c41.x 1 / the width of the band along its border over which the terrain fades out.
  static constexpr int kEdgeRegister = 40;
  static constexpr int kEdgeScaleRegister = 41;
  static constexpr uint32_t kPixelShadowColorRegister = 0;
  static constexpr uint32_t kPixelLightColorRegister = 0;
  static constexpr uint32_t kPixelAmbientRegister = 1;
  static constexpr uint32_t kProg1BumpStep = 2;
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("Terrain").Get();
  static constexpr uint32_t kNumLayers = 16;
  static constexpr uint8_t kNoLayer = 255;

  // m_ucFlags bits.
  static constexpr uint8_t kFlagDetail = 0x01;
  static constexpr uint8_t kFlagLightingBase = 0x04;
  static constexpr uint8_t kFlagOpaque = 0x08;
  static constexpr uint8_t kFlagExtraPassMask = 0x30;
  // s_uiOptions bits.
  static constexpr uint32_t kOptionShadowMap = 0x10000;
  static constexpr uint32_t kOptionPixelLighting = 0x20000;
  static constexpr uint32_t kOptionBumpLuminosity = 0x40000;

  uint32_t GetRenderPhase(const VuvColor& color, const VuvShadingState* state) const override;
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  uint32_t GetZPrepassState() const override { return kZPrepassDepthOnly; }
  void RenderZPrepass(const RenderItem* item) const override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  void _StaticInit() override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  // Whether the terrain draws by its programs: the device runs a programmable pipeline and the
  // kind's definition carries one. Otherwise the terrain keeps the fixed-function layout (passes
  // split by layer pairs, patch-relative matrices, the fixed-function render flag), which is what
  // the fixed-function states draw, and the shadows it receives are not read from a screen mask.
  static bool RunsPrograms();

  // The class setters. Texture arguments are name hashes; 0 or a name no texture has gives
  // none. A layer outside 0-15, or a detail fade distance not above 0, is refused with a
  // warning.
  static void _InitLayer(int layer, uint32_t texture, const VekVector4& u, const VekVector4& v);
  static void _InitDetail(uint32_t texture, const VekVector4& u, const VekVector4& v,
                          float fadeDistance);
  static void _InitFarRendering(uint32_t texture, float a, float b, float c, float d);
  static void _InitFarDetail(uint32_t texture, float a, float b, float c, float d);
  // The terrain's rectangle on the ground (world x and z) and the width of the band along its
  // border over which the programs fade it out: the near terrain into the far scene, the far
  // terrain into the sky drawn behind it. A width not above 0 fades nothing.
  static void _InitFarEdge(float minX, float minZ, float maxX, float maxZ, float width);
  // Only with cube and volume maps in the render caps; clears the bump-luminosity option.
  static void _InitPixelLighting(uint32_t lightVolume, uint32_t normalizationCube);
  // Only with volume maps in the render caps; sets the bump-luminosity option.
  static void _InitBumpLuminosityPixelLighting(uint32_t lightVolume, uint32_t bumpLuminosity,
                                               const VekVector4& u, const VekVector4& v,
                                               float bumpFactor);
  // The three vectors are not used: the passes take the light system's shadow-map planes.
  static void _InitShadowMap(const VuvTexture* texture, uint32_t wrapMode, const VekVector4&,
                             const VekVector4&, const VekVector4&);

  uint8_t m_aucLayers[4] = {kNoLayer, kNoLayer, kNoLayer, kNoLayer};
  uint8_t m_ucFlags = 0;

  static pcVuvShaderDef s_shaderDef;
  static const VuvTexture* s_apTextures[kNumLayers];
  static VekVector4 s_TextureTransform[kNumLayers][2];  // U plane, V plane per layer
  static const VuvTexture* s_pDetailTexture;
  static VekVector4 s_DetailTextureTransform[2];
  static float s_fDetailFadeDistance;  // world units
  static const VuvTexture* s_pFarTexture;
  static VekVector4 s_FarTextureTransform;  // scale U, scale V, offset U, offset V
  static const VuvTexture* s_pFarDetailTexture;
  static VekVector4 s_FarDetailTextureTransform;
  static VekVector4 s_FarEdge;   // min x, min z, max x, max z of the terrain
  static float s_fFarEdgeWidth;  // world units; 0 no fade
  static const VuvTexture* s_pLightVolumeMap;
  static const VuvTexture* s_pNormalizationCubeMap;
  static const VuvTexture* s_pBumpLuminosityTexture;
  static VekVector4 s_BumpLuminosityTextureTransform[2];
  static float s_fStaticBumpFactor;
  static const VuvTexture* s_pShadowMapTexture;
  static uint32_t s_uiShadowMapWrapMode;  // a D3DTADDRESS value
  static uint32_t s_uiOptions;
  static float s_fLightningValue;
  static VekMatrix s_mProjectionRestore;
  static const pcVuvVertexFormat* s_pVertexInputFormat;
  static const pcVuvVertexFormat* s_pPosVertexInputFormat;
  static const pcVuvVertexFormat* s_pPosNormalVertexInputFormat;
  static const pcVuvVertexFormat* s_pFFLayerNVertexInputFormat;
  static const pcVuvVertexFormat* s_pFarVertexInputFormat;
  // Near terrain with the layer weights (mask 0x1A2: the colour's red, green, blue are the
  // shares of layer slots 1-3, the lighting colour the second colour); null when the near
  // vertices carry no weights. The programs' passes that blend three or four layers read it.
  static const pcVuvVertexFormat* s_pLayerWeightsVertexInputFormat;
  static uint32_t s_uiNearFormat;  // the stored near format the near inputs were made for

 private:
  friend struct shader_detail::KindRegistration;
  // The edge fade's registers, written for every Prog1 state.
  static void EdgeFadeConstants();

  uint32_t GetState_Fixed(const RenderItem* item) const;
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t state, uint32_t pass) const;
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;
  uint32_t GetState_Prog1(const RenderItem* item) const;
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t, uint32_t) const {}
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;
  // Prog1 layer passes: stage i and c(32 + 2i), c(33 + 2i) for the k first slots.
  void BindProg1Layers(uint32_t k) const;
  // The texture of a layer slot; null for an empty slot.
  const VuvTexture* LayerTexture(uint32_t slot) const;

  static pcTerrainShader* s_Factory;
  static PipelineTables s_tables;
  static D3DMATERIAL9 s_d3dMat;
};
