/*
 * Draws terrain, far away as one texture with optional detail, and near as blended planar layers
 * with lighting, shadows, detail or per-pixel lights. The setters and _Create fill static
 * textures, planes and vertex formats that the instances share; an instance keeps its flags and
 * layer slots. GetState turns flags and options into a state number, Begin sets the device up for
 * that state and pass, and Render adds what belongs to the item and draws. Begin and Render decode
 * the number again by ranges and parity, so a change to the numbering must be made in all of them.
 */
#include "render/shaders/pcTerrainShader.h"

#include <bit>
#include <cmath>

#include "core/VekError.h"
#include "render/RenderItem.h"
#include "render/VuvLight.h"
#include "render/VuvOmniLight.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "render/shaders/detail/LitMaterialRules.h"

using namespace lit;

namespace {

// Mip biases of the layer and detail textures, as the float's bits.
constexpr float kfMainTextureMipBias = -0.9f;
// A negative bias picks a finer mip than the distance calls for, which keeps the ground sharp.
constexpr float kfDetailTextureMipBias = -0.9f;
// The extra-layer passes pull their depth towards the camera by this much.
constexpr float kExtraLayerDepthOffset = -6.1035164e-05f;

// Far, far with detail, near, near with detail, both shadowed, extra layer passes 1 and 2.
constexpr pcVuvShaderDef::FixedFunctionStateT
    kTerrainFFStates[pcTerrainShader::kFixedStateCount] = {
    {1, {0x21, 0, 0, 0}},          {1, {0x21, 0, 0, 0}},          {2, {0x121, 0x142, 0, 0}},
    {3, {0x121, 0x142, 0x21, 0}},  {2, {0x121, 0x142, 0, 0}},     {3, {0x121, 0x142, 0x21, 0}},
    {1, {0x121, 0, 0, 0}},         {1, {0x121, 0, 0, 0}},
};

// A hash of 0 means no texture and is not looked up, so passing 0 to a setter clears its texture.
const VuvTexture* FindTexture(uint32_t nameHash) {
  return nameHash ? VuvTexture::Find(nameHash) : nullptr;
}

// Sampler states take a 32-bit integer, so the bits are passed unchanged: -0.9f goes in as
// 0xBF666666, where a plain conversion would lose the fraction.
uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

// A slot holding kNumLayers or more counts as empty; test this before using a slot as an index
// into s_apTextures or s_TextureTransform.
inline bool IsLayer(uint8_t slot) { return slot < pcTerrainShader::kNumLayers; }

// The world-planar transform of two planes: camera-space position to (U.p, V.p).
VekMatrix PlanarTransform(const VekVector4& u, const VekVector4& v) {
  // Positions are row vectors, so U fills the first column and V the second, with their offsets in
  // the last row. With U = (0.25, 0, 0, 0.5), a point at x = 10 gets u = 10 * 0.25 + 0.5 = 3.
  VekMatrix p;
  p[0] = VekVector4(u.x, v.x, 0.0f, 0.0f);
  p[1] = VekVector4(u.y, v.y, 0.0f, 0.0f);
  p[2] = VekVector4(u.z, v.z, 0.0f, 0.0f);
  p[3] = VekVector4(u.w, v.w, 0.0f, 1.0f);
  return CameraZNegated() * p;
}

// The one-vector form (a, b, c, d) over the XZ plane: u = a x + c, v = b z + d.
VekMatrix FarTransform(const VekVector4& m) {
  // Note the order of the parts: x and y are the scales, z and w the offsets. With (0.01, 0.01,
  // 0.5, 0.5), the point x = 50, z = -50 gets u = 1 and v = 0.
  return PlanarTransform(VekVector4(m.x, 0.0f, 0.0f, m.z), VekVector4(0.0f, 0.0f, m.y, m.w));
}

void WrapLinearBias(uint32_t stage, float bias) {
  WrapLinear(stage);
  Samp(stage, D3DSAMP_MIPMAPLODBIAS, FloatBits(bias));
}
void CameraSpaceCoords(uint32_t stage, uint32_t flags = D3DTTFF_COUNT2) {
  // The coordinates come from the camera-space position, so the vertices need none of their own;
  // the stage's texture transform must turn that position into u and v.
  Tss(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  Tss(stage, D3DTSS_TEXTURETRANSFORMFLAGS, flags);
}
void ProjectedShadowStage(uint32_t stage) {
  VuvRenderer::pcSetTexture(stage, pcTerrainShader::s_pShadowMapTexture);
  // The projected flag divides the coordinates by their last component, as a shadow map seen from
  // the light needs.
  Tss(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
  Address(stage, pcTerrainShader::s_uiShadowMapWrapMode);
  LinearFilters(stage);
}
// Neither blended nor alpha-tested, with the colour mask.
void UnblendedStates(uint32_t colorWrite) {
  Rs(kAlphaBlend, 0);
  Rs(kAlphaTest, 0);
  // The mask is 7 for red, green and blue, and 15 to write the alpha as well.
  Rs(kColorWrite, colorWrite);
}
// Every group starts from the light system's current shadow map.
void TakeShadowMapFromLight() {
  // Both values are copied again at each Begin, so a change in the light system is picked up by
  // the next group.
  pcTerrainShader::s_pShadowMapTexture = VuvLight::_pShadowMapTexture;
  pcTerrainShader::s_uiShadowMapWrapMode = VuvLight::_uiShadowMapWrapMode;
}
// The far texture on stage 0, wrapped and filtered, colour only.
void FarStage0() {
  UnblendedStates(7);
  VuvRenderer::pcSetTexture(0, pcTerrainShader::s_pFarTexture);
  WrapLinear(0);
}
// 2 x source x destination, colour only, no depth writes.
void MultiplyPassStates() {
  // Source times destination is added twice, so a source of 0.5 leaves the picture as it is: 2 *
  // 0.5 * d = d. Darker sources darken and brighter ones lighten. Callers that want other states,
  // such as alpha writes, must set them after this call.
  Rs(kZWrite, 0);
  Rs(kColorWrite, 7);
  Rs(kAlphaBlend, 1);
  Rs(kSrcBlend, kBlendDestColor);
  Rs(kDestBlend, kBlendSrcColor);
  VuvRenderer::pcSetFogForBlendMode(3);
  Rs(kAlphaTest, 0);
}
// Edits the caller's material in place and then loads it into the device.
void WhiteMaterial(D3DMATERIAL9& m) {
  m.Diffuse = ColorValue(kWhite);
  m.Ambient = ColorValue(kWhite);
  m.Emissive = {0.0f, 0.0f, 0.0f, 0.0f};
  SetDeviceMaterial(m);
}
// The device's projection matrix (which also loads it into GL's projection).
void SetProjection(const VekMatrix& m) {
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  if (!device) return;
  BXMatrix44 d;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) d.m[r][c] = m[r][c];
  }
  device->SetTransform(D3DTS_PROJECTION, &d);
}

// The registers are indexed by their absolute numbers, so the caller's lock must cover both first
// and first + 1.
void SetPlanes(pcVuvVertexShaderConstantRegister* r, int first, const VekVector4* planes) {
  r[first].Set(planes[0].x, planes[0].y, planes[0].z, planes[0].w);
  r[first + 1].Set(planes[1].x, planes[1].y, planes[1].z, planes[1].w);
}
void SetWhite(pcVuvVertexShaderConstantRegister* r) {
  const VuvColorValue& w = VuvColorValue::WHITE;
  r[pcTerrainShader::kWhiteRegister].Set(w.r, w.g, w.b, w.a);
}
// The slope of the detail fade, which goes into the parameters beside the constant 2. The ramp 2 -
// 2 * d / D is 1 at half the fade distance and 0 at all of it: for D = 32 the slope is -0.0625,
// giving 1 at 16 and 0 at 32. The division relies on _InitDetail refusing distances that are not
// positive.
float FadeScale() { return -2.0f / pcTerrainShader::s_fDetailFadeDistance; }

// The light count of a per-pixel item: its low lighting flags, four when they say three and the
// fourth entry of its lighting state is set.
uint32_t PointLightCount(const RenderItem* item) {
  uint32_t n = item->m_uiLightingFlags & 3;
  // Two bits cannot hold a count of four, so a fourth light shows only in the lighting state.
  if (n == 3 && item->m_pLightingState && item->m_pLightingState->m_apLights[3]) n = 4;
  return n;
}
// Lights of a light pass: up to three in pass 0, the fourth in pass 1.
uint32_t LightsInPass(uint32_t state, uint32_t pass) {
  // Undoes the sum made in GetState_Prog1; the whole-number division drops the layer and bump
  // parts. With first state 18 and step 4, state 27 gives 9 / 4 + 1 = 3 lights.
  const uint32_t total =
      (state - pcTerrainShader::kProg1PixelLights) / pcTerrainShader::kProg1LightStep + 1;
  // Stage 0 holds the normalization or bump texture, so three lights fill stages 1 to 3 and the
  // fourth needs a pass of its own.
  if (total < 4) return pass == 0 ? total : 0;
  return pass == 0 ? 3 : 1;
}
// The inputs of a programs' layers pass: the states of three or four layers (even) read the
// layer weights of the vertex colour, the two-layer ones the lighting colour's alpha alone.
const pcVuvVertexFormat* LayersFormat(uint32_t state) {
  // Parity carries the layer count: GetState_Prog1 adds 1 when slot 2 is empty. Terrain stored
  // without a vertex colour has no weights format, and its even states fall back to the plain
  // input.
  const bool even = (state & 1) == 0;
  return even && pcTerrainShader::s_pLayerWeightsVertexInputFormat ? pcTerrainShader::s_pLayerWeightsVertexInputFormat
                                                                    : pcTerrainShader::s_pVertexInputFormat;
}
bool IsLightPass(uint32_t state, uint32_t pass) {
  // The last pass of a per-pixel state draws the layers, so it is excluded here. In a state of
  // three passes, 0 and 1 add light and 2 draws the layers.
  return state >= pcTerrainShader::kProg1PixelLights &&
         state <= pcTerrainShader::kProg1LastPixelLights &&
         pass + 1 < pcTerrainShader::s_shaderDef.GetNumPasses(state);
}

}  // namespace

pcVuvShaderDef pcTerrainShader::s_shaderDef("terrain_shader.xml");
pcTerrainShader* pcTerrainShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcTerrainShader::s_tables;
// Scratch shared by all terrain shaders; Render_Fixed refills it before loading it, so no value in
// it belongs to one item.
D3DMATERIAL9 pcTerrainShader::s_d3dMat = {};
const VuvTexture* pcTerrainShader::s_apTextures[kNumLayers] = {};
VekVector4 pcTerrainShader::s_TextureTransform[kNumLayers][2] = {};
const VuvTexture* pcTerrainShader::s_pDetailTexture = nullptr;
VekVector4 pcTerrainShader::s_DetailTextureTransform[2] = {};
// Starts positive because FadeScale and the fixed detail pass divide by it.
float pcTerrainShader::s_fDetailFadeDistance = 32.0f;
const VuvTexture* pcTerrainShader::s_pFarTexture = nullptr;
VekVector4 pcTerrainShader::s_FarTextureTransform = {};
const VuvTexture* pcTerrainShader::s_pFarDetailTexture = nullptr;
VekVector4 pcTerrainShader::s_FarDetailTextureTransform = {};
// Holds minX, minZ, maxX and maxZ in x, y, z and w; it has an effect only while the width below is
// above 0.
VekVector4 pcTerrainShader::s_FarEdge = {};
float pcTerrainShader::s_fFarEdgeWidth = 0.0f;
const VuvTexture* pcTerrainShader::s_pLightVolumeMap = nullptr;
const VuvTexture* pcTerrainShader::s_pNormalizationCubeMap = nullptr;
const VuvTexture* pcTerrainShader::s_pBumpLuminosityTexture = nullptr;
VekVector4 pcTerrainShader::s_BumpLuminosityTextureTransform[2] = {};
float pcTerrainShader::s_fStaticBumpFactor = 0.5f;
const VuvTexture* pcTerrainShader::s_pShadowMapTexture = nullptr;
uint32_t pcTerrainShader::s_uiShadowMapWrapMode = kAddressWrap;
uint32_t pcTerrainShader::s_uiOptions = 0;
float pcTerrainShader::s_fLightningValue = 0.0f;
// Filled by Begin_Fixed for the extra layers and read by End_Fixed, so it means something only
// between the two.
VekMatrix pcTerrainShader::s_mProjectionRestore;
const pcVuvVertexFormat* pcTerrainShader::s_pVertexInputFormat = nullptr;
const pcVuvVertexFormat* pcTerrainShader::s_pPosVertexInputFormat = nullptr;
const pcVuvVertexFormat* pcTerrainShader::s_pPosNormalVertexInputFormat = nullptr;
const pcVuvVertexFormat* pcTerrainShader::s_pFFLayerNVertexInputFormat = nullptr;
const pcVuvVertexFormat* pcTerrainShader::s_pFarVertexInputFormat = nullptr;
const pcVuvVertexFormat* pcTerrainShader::s_pLayerWeightsVertexInputFormat = nullptr;
uint32_t pcTerrainShader::s_uiNearFormat = 0;

void pcTerrainShader::_RegisterKind() { KindRegistration::Register(s_Factory, s_tables); }

uint32_t pcTerrainShader::GetRenderPhase(const VuvColor&, const VuvShadingState*) const {
  // The mask checks several flags at once: detail must be set and the other bits of 0x0D clear for
  // phase 4. The result follows the current options, so it can change after the shader was made.
  if ((s_uiOptions & kOptionPixelLighting) && (m_ucFlags & 0x0D) == kFlagDetail) return 4;
  return 1;
}

void pcTerrainShader::Bind() { _BindPipeline(s_tables); }

// Needs both a programmable pipeline level and loaded programs; one without the other is not
// enough.
bool pcTerrainShader::RunsPrograms() {
  return VuvRenderer::pcGetPipelineLevel() > 0 && s_shaderDef.HasPrograms();
}

pcVuvShader* pcTerrainShader::_Create(uint32_t vertexFormat, const uint32_t* textureHashes,
                                      uint32_t numTextures, uint32_t, const VuvColor&,
                                      const VuvColor&) const {
  auto* shader = new pcTerrainShader();
  shader->Bind();
  shader->m_ucFlags = 0;
  // The bits of 0xF000 are masked off, so formats that differ only there take the same case.
  switch (vertexFormat & ~0xF000u) {
    case 0x82:
      if ((vertexFormat & 0xF000u) == 0) {
        // Marks the shader as extra pass 1, which GetState_Fixed turns into state
        // kFixedExtraLayer1. A 0x82 format with any of the 0xF000 bits set stays unmarked.
        shader->m_ucFlags |= 0x10;
        if (!s_pFFLayerNVertexInputFormat) {
          s_pFFLayerNVertexInputFormat = pcVuvVertexFormat::Create(0x82, 0x82);
        }
      }
      break;
    case 0x2:
      if (!s_pFarVertexInputFormat) s_pFarVertexInputFormat = pcVuvVertexFormat::Create(vertexFormat, 0x2);
      break;
    case 0x122:
    case 0x122 | RVF_COLOR:
      // The near terrain, with or without the layer weights its programs read from the vertex
      // colour. The inputs follow the stored layout the last near shader was made with (one
      // terrain at a time), since the weights shift the lighting colour.
      if (!s_pVertexInputFormat || s_uiNearFormat != vertexFormat) {
        // The input formats below read the same stored vertices and differ in what they pick out:
        // the whole near input, position alone, position with normal, or the layer weights too.
        // They must be rebuilt together, or a pass would read its values at the offsets of another
        // layout.
        s_uiNearFormat = vertexFormat;
        s_pVertexInputFormat = pcVuvVertexFormat::Create(vertexFormat, 0x122);
        s_pPosVertexInputFormat = pcVuvVertexFormat::Create(vertexFormat, 0x2);
        s_pPosNormalVertexInputFormat = pcVuvVertexFormat::Create(vertexFormat, 0x22);
        s_pLayerWeightsVertexInputFormat =
            (vertexFormat & RVF_COLOR) ? pcVuvVertexFormat::Create(vertexFormat, 0x1A2) : nullptr;
      }
      break;
    default:
      break;
  }
  for (uint32_t i = 0; i < 4; ++i) {
    // For terrain the low byte of each entry is a layer number, not a texture to look up. Slots
    // past the given count, or with no array at all, become kNoLayer.
    shader->m_aucLayers[i] =
        (textureHashes && i < numTextures) ? static_cast<uint8_t>(textureHashes[i] & 0xFF) : kNoLayer;
  }
  return shader;
}

// Puts the shared state back to its defaults. Pointers are dropped, not freed, and the null
// formats make the next _Create build them again.
void pcTerrainShader::_StaticInit() {
  for (uint32_t i = 0; i < kNumLayers; ++i) {
    s_apTextures[i] = nullptr;
    s_TextureTransform[i][0] = s_TextureTransform[i][1] = VekVector4();
  }
  s_pDetailTexture = nullptr;
  s_DetailTextureTransform[0] = s_DetailTextureTransform[1] = VekVector4();
  s_fDetailFadeDistance = 32.0f;
  s_pFarTexture = s_pFarDetailTexture = nullptr;
  s_FarTextureTransform = s_FarDetailTextureTransform = s_FarEdge = VekVector4();
  s_fFarEdgeWidth = 0.0f;
  s_pLightVolumeMap = s_pNormalizationCubeMap = s_pBumpLuminosityTexture = nullptr;
  s_BumpLuminosityTextureTransform[0] = s_BumpLuminosityTextureTransform[1] = VekVector4();
  s_fStaticBumpFactor = 0.5f;
  s_pShadowMapTexture = nullptr;
  s_uiShadowMapWrapMode = kAddressWrap;
  s_uiOptions = 0;
  s_fLightningValue = 0.0f;
  s_pVertexInputFormat = s_pPosVertexInputFormat = s_pPosNormalVertexInputFormat = nullptr;
  s_pFFLayerNVertexInputFormat = s_pFarVertexInputFormat = s_pLayerWeightsVertexInputFormat = nullptr;
  s_uiNearFormat = 0;
  s_d3dMat = {};
}

void pcTerrainShader::InitFixedFunctionShaderDef() {
  s_shaderDef.InitFixedFunction(8, kFixedStateCount, kTerrainFFStates);
}

// Depth needs positions only, so the near vertices are read through the position-only input. That
// format is null until a near shader has been created.
void pcTerrainShader::RenderZPrepass(const RenderItem* item) const {
  VuvRenderer::pcSetCullMode(pcVuvCull_Back);
  DrawWith(item, s_pPosVertexInputFormat);
}

// ---- setters ----

void pcTerrainShader::_InitLayer(int layer, uint32_t texture, const VekVector4& u,
                                 const VekVector4& v) {
  // The index is signed, so a negative one is caught here too. A refused call leaves the layers as
  // they were.
  if (layer < 0 || layer >= static_cast<int>(kNumLayers)) {
    VEK_WARN("terrain layer %d is outside 0-%u; refused", layer, kNumLayers - 1);
    return;
  }
  s_apTextures[layer] = FindTexture(texture);
  s_TextureTransform[layer][0] = u;
  s_TextureTransform[layer][1] = v;
}

// The check comes before any assignment, so a refused call keeps the old texture, planes and
// distance together. It is written as a negated comparison so that NaN is refused as well.
void pcTerrainShader::_InitDetail(uint32_t texture, const VekVector4& u, const VekVector4& v,
                                  float fadeDistance) {
  // Both pipelines divide by the fade distance.
  if (!(fadeDistance > 0.0f)) {
    VEK_WARN("terrain detail fade distance %g is not positive; refused", fadeDistance);
    return;
  }
  s_pDetailTexture = FindTexture(texture);
  s_DetailTextureTransform[0] = u;
  s_DetailTextureTransform[1] = v;
  s_fDetailFadeDistance = fadeDistance;
}

void pcTerrainShader::_InitFarRendering(uint32_t texture, float a, float b, float c, float d) {
  s_pFarTexture = FindTexture(texture);
  s_FarTextureTransform = VekVector4(a, b, c, d);
}

void pcTerrainShader::_InitFarDetail(uint32_t texture, float a, float b, float c, float d) {
  s_pFarDetailTexture = FindTexture(texture);
  s_FarDetailTextureTransform = VekVector4(a, b, c, d);
}

void pcTerrainShader::_InitFarEdge(float minX, float minZ, float maxX, float maxZ, float width) {
  s_FarEdge = VekVector4(minX, minZ, maxX, maxZ);
  // A width that is zero, negative, infinite or NaN becomes 0, which means no band, so
  // EdgeFadeConstants never divides by it.
  s_fFarEdgeWidth = std::isfinite(width) && width > 0.0f ? width : 0.0f;
}

// The programs give the distance to the rectangle's nearest side over the band's width as the
// edge fade. Without a band the sides lie so far out that every point is wholly drawn.
void pcTerrainShader::EdgeFadeConstants() {
  pcVuvVertexShaderConstantRegister* r = VuvRenderer::pcLockVertexShaderConstants(kEdgeRegister, 2);
  if (!r) return;
  const VekVector4& e = s_FarEdge;
  if (s_fFarEdgeWidth > 0.0f) {
    // Negated minimums and plain maximums let a program get the four side distances by adding or
    // subtracting the position. For a rectangle from 0 to 1000 with a width of 50, a point at x =
    // 10 is 10 from its nearest side and fades to 10 / 50 = 0.2.
    r[kEdgeRegister].Set(-e.x, -e.y, e.z, e.w);
    r[kEdgeScaleRegister].Set(1.0f / s_fFarEdgeWidth, 0.0f, 0.0f, 0.0f);
  } else {
    r[kEdgeRegister].Set(1.0e9f, 1.0e9f, 1.0e9f, 1.0e9f);
    r[kEdgeScaleRegister].Set(1.0f, 0.0f, 0.0f, 0.0f);
  }
  VuvRenderer::pcUnlockVertexShaderConstants(r);
}

void pcTerrainShader::_InitPixelLighting(uint32_t lightVolume, uint32_t normalizationCube) {
  const RenderCapsT& caps = VuvRenderer::pcGetRenderCaps();
  // Without both cube and volume maps the call changes nothing, so maps and options from an
  // earlier setup stay in force.
  if (!caps.cubemaps || !caps.volumemaps) return;
  s_pLightVolumeMap = FindTexture(lightVolume);
  s_pNormalizationCubeMap = FindTexture(normalizationCube);
  // This setup and the bump one exclude each other, and the later call wins. Neither turns on
  // kOptionPixelLighting.
  s_uiOptions &= ~kOptionBumpLuminosity;
}

void pcTerrainShader::_InitBumpLuminosityPixelLighting(uint32_t lightVolume,
                                                       uint32_t bumpLuminosity,
                                                       const VekVector4& u, const VekVector4& v,
                                                       float bumpFactor) {
  // The bump variant uses no cube map, so volume maps are the only requirement.
  if (!VuvRenderer::pcGetRenderCaps().volumemaps) return;
  s_pLightVolumeMap = FindTexture(lightVolume);
  s_pBumpLuminosityTexture = FindTexture(bumpLuminosity);
  s_BumpLuminosityTextureTransform[0] = u;
  s_BumpLuminosityTextureTransform[1] = v;
  s_fStaticBumpFactor = bumpFactor;
  s_uiOptions |= kOptionBumpLuminosity;
}

void pcTerrainShader::_InitShadowMap(const VuvTexture* texture, uint32_t wrapMode,
                                     const VekVector4&, const VekVector4&, const VekVector4&) {
  // Holds until the next Begin, which takes the map and wrap mode from VuvLight again.
  s_pShadowMapTexture = texture;
  s_uiShadowMapWrapMode = wrapMode;
}

// Goes from slot to layer to texture; null can mean an empty slot or a layer whose texture was not
// set.
const VuvTexture* pcTerrainShader::LayerTexture(uint32_t slot) const {
  const uint8_t layer = m_aucLayers[slot];
  return IsLayer(layer) ? s_apTextures[layer] : nullptr;
}

// ---- Fixed ----

uint32_t pcTerrainShader::GetState_Fixed(const RenderItem* item) const {
  if (!VuvRenderer::pcIsNearScene() || (item->m_uiFlags & RENDER_FAROBJECT)) {
    // The flag bit itself serves as the state number, so kFlagDetail has to equal kFixedFarDetail.
    return m_ucFlags & kFlagDetail;
  }
  // Extra pass n (0x10 n) is state kFixedExtraLayer1 + n - 1; extra pass 3 (0x30) names state
  // 8, which the definition lacks: the renderer refuses it.
  if (const uint32_t extra = m_ucFlags & kFlagExtraPassMask) {
    return (extra >> 4) + kFixedExtraLayer1 - 1;
  }
  // The steps add up to an index into kTerrainFFStates. Near is 2, detail adds 1 and shadow adds
  // 2, so near with both is 5, an entry of three passes: layers, lighting, detail.
  return kFixedNear + ((m_ucFlags & kFlagDetail) ? kFixedDetailStep : 0) +
         ((s_uiOptions & kOptionShadowMap) ? kFixedShadowStep : 0);
}

void pcTerrainShader::Begin_Fixed(uint32_t state, uint32_t pass) const {
  TakeShadowMapFromLight();
  if (state <= kFixedFarDetail) {
    FarStage0();
    VuvRenderer::pcFFSetTextureTransform(0, FarTransform(s_FarTextureTransform));
    CameraSpaceCoords(0);
    ColorOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    if (state == kFixedFarDetail) {
      VuvRenderer::pcSetTexture(1, s_pFarDetailTexture);
      WrapLinear(1);
      VuvRenderer::pcFFSetTextureTransform(1, FarTransform(s_FarDetailTextureTransform));
      CameraSpaceCoords(1);
      // Doubling makes mid grey in the detail texture neutral, so it can lighten the ground as
      // well as darken it.
      ColorOp(1, D3DTOP_MODULATE2X, D3DTA_CURRENT, D3DTA_TEXTURE);
      AlphaOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT);
      DisableStage(2);
    } else {
      DisableStage(1);
    }
    VuvRenderer::pcLoadFormat(s_pFarVertexInputFormat);
    return;
  }

  if (state >= kFixedExtraLayer1) {
    // Extra layers: the projection's depth term pulled in a little so that the layer wins the
    // depth test against the near terrain it lies on.
    IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
    if (device) {
      BXMatrix44 saved;
      // Read back from the device, so that End_Fixed restores exactly what was in force.
      device->GetTransform(D3DTS_PROJECTION, &saved);
      for (int r = 0; r < 4; ++r) {
        s_mProjectionRestore[r] =
            VekVector4(saved.m[r][0], saved.m[r][1], saved.m[r][2], saved.m[r][3]);
      }
      VekMatrix offset = s_mProjectionRestore;
      // This term is multiplied by camera depth. Where the projection's w is that same depth, the
      // division by w cancels it, and the shift is the same at any distance: about 1/16384 of the
      // depth range.
      offset[2].z = offset[2].z + kExtraLayerDepthOffset;
      SetProjection(offset);
    }
    Rs(kZWrite, 0);
    Rs(kColorWrite, 7);
    Rs(kAlphaBlend, 1);
    Rs(kDestBlend, kBlendInvSrcAlpha);
    Rs(kSrcBlend, kBlendSrcAlpha);
    Rs(kAlphaTest, 0);
    // Material colours come from the vertices, so the vertex alpha reaches stage 0 as diffuse
    // alpha and becomes the layer's blend weight.
    Rs(kColorVertex, 1);
    Rs(kDiffuseSource, D3DMCS_COLOR1);
    Rs(kAmbientSource, D3DMCS_COLOR1);
    Rs(kEmissiveSource, D3DMCS_MATERIAL);
    WhiteMaterial(s_d3dMat);
    WrapLinearBias(0, kfMainTextureMipBias);
    CameraSpaceCoords(0);
    ColorOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
    DisableStage(1);
    VuvRenderer::pcLoadFormat(s_pFFLayerNVertexInputFormat);
    return;
  }

  switch (pass) {
    case kLayersPass:  // the layers, unlit
      UnblendedStates(15);
      Rs(kColorVertex, 1);
      Rs(kDiffuseSource, D3DMCS_COLOR1);
      Rs(kAmbientSource, D3DMCS_COLOR1);
      Rs(kEmissiveSource, D3DMCS_MATERIAL);
      WhiteMaterial(s_d3dMat);
      for (uint32_t stage = 0; stage < 2; ++stage) {
        WrapLinearBias(stage, kfMainTextureMipBias);
        CameraSpaceCoords(stage);
      }
      // White at full alpha, for the stages that Render_Fixed points at the texture factor to
      // write an alpha of 1.
      Rs(kTextureFactor, 0xFFFFFFFF);
      ColorOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
      // The alpha argument of this stage and the operations of stage 1 are left open here: they
      // depend on whether the item has one layer or two, and Render_Fixed sets them.
      Tss(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      Tss(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      Tss(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
      Tss(1, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
      DisableStage(2);
      break;
    case kLightingPass:  // lighting multiplied in
      MultiplyPassStates();
      // Must follow MultiplyPassStates, which limits writing to colour; this pass also fades the
      // stored alpha.
      Rs(kColorWrite, 15);
      Rs(kColorVertex, 1);
      Rs(kDiffuseSource, D3DMCS_MATERIAL);
      Rs(kAmbientSource, D3DMCS_MATERIAL);
      // The vertex colour enters as emissive light and adds to the lit material, which
      // Render_Fixed fills with the item's colour.
      Rs(kEmissiveSource, D3DMCS_COLOR1);
      FadeRampStage(0);
      // The alpha of 0x80 is 128 / 255, about 0.5, and makes up for the doubling of the blend.
      // Over a stored alpha of 1, a ramp value t ends as 2 * 0.502 * t, which is nearly t.
      Rs(kTextureFactor, 0x80FFFFFF);
      ColorOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
      AlphaOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
      // The extra-layer states lie above the shadowed ones but have returned already, so this
      // comparison picks out the shadowed near states.
      if (state >= kFixedNearShadowed) {
        ShadowMapStage(1);
        Samp(1, D3DSAMP_MIPMAPLODBIAS, FloatBits(kfMainTextureMipBias));
        ColorOp(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE);
        AlphaOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT);
        DisableStage(2);
      } else {
        DisableStage(1);
      }
      break;
    default: {  // detail, faded to neutral grey between half the fade distance and all of it
      MultiplyPassStates();
      VuvRenderer::pcSetTexture(0, s_pDetailTexture);
      WrapLinearBias(0, kfDetailTextureMipBias);
      VuvRenderer::pcFFSetTextureTransform(
          0, PlanarTransform(s_DetailTextureTransform[0], s_DetailTextureTransform[1]));
      CameraSpaceCoords(0);
      FadeRampStage(1);
      // Half the fade distance, where the fade starts. With a distance of 32, h is 16 and the ramp
      // coordinate is z / 16 - 1: 0 at 16 and 1 at 32.
      const float h = 0.5f * s_fDetailFadeDistance;
      VekMatrix f;
      f[2] = VekVector4(1.0f / h, 0.0f, 0.0f, 0.0f);
      f[3] = VekVector4(-1.0f, 0.0f, 0.0f, 1.0f);
      VuvRenderer::pcFFSetTextureTransform(1, f);
      // The ramp's alpha blends from the detail texture towards this grey. Each channel is 128 /
      // 255, so the doubled multiply gives about 1.004 and the ground keeps its colour where the
      // detail has faded out.
      Rs(kTextureFactor, 0x808080);
      ColorOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
      AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
      ColorOp(1, D3DTOP_BLENDTEXTUREALPHA, D3DTA_CURRENT, D3DTA_TFACTOR);
      AlphaOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT);
      DisableStage(2);
      break;
    }
  }
  VuvRenderer::pcLoadFormat(s_pVertexInputFormat);
}

void pcTerrainShader::End_Fixed(uint32_t state, uint32_t) const {
  // The extra layers are the only states whose Begin moved the projection; without the restore,
  // later groups would be pulled forward too.
  if (state < kFixedExtraLayer1) return;
  SetProjection(s_mProjectionRestore);
}

void pcTerrainShader::Render_Fixed(const RenderItem* item, uint32_t pass) const {
  const uint32_t state = item->m_uiShaderState;
  if (state <= kFixedFarDetail) {
    // Far terrain has no lighting pass, so the item's colour enters through the material here.
    s_d3dMat.Diffuse = ColorValue(item->m_color);
    s_d3dMat.Ambient = ColorValue(item->m_color);
    s_d3dMat.Emissive = {0.0f, 0.0f, 0.0f, 0.0f};
    SetDeviceMaterial(s_d3dMat);
    ZWriteUnlessPrepassed(item);
  } else if (state >= kFixedExtraLayer1) {
    // An extra layer uses slot 0 alone. If the slot is empty, the texture is null and the stage
    // keeps its earlier transform.
    VuvRenderer::pcSetTexture(0, LayerTexture(0));
    if (IsLayer(m_aucLayers[0])) {
      const VekVector4* planes = s_TextureTransform[m_aucLayers[0]];
      VuvRenderer::pcFFSetTextureTransform(0, PlanarTransform(planes[0], planes[1]));
    }
  } else if (pass == kLayersPass) {
    ZWriteUnlessPrepassed(item);
    // The layers pass handles slots 0 and 1; any further layer is drawn by the extra-layer states.
    const uint32_t n = IsLayer(m_aucLayers[1]) ? 2 : 1;
    for (uint32_t i = 0; i < n; ++i) {
      VuvRenderer::pcSetTexture(i, LayerTexture(i));
      if (IsLayer(m_aucLayers[i])) {
        const VekVector4* planes = s_TextureTransform[m_aucLayers[i]];
        VuvRenderer::pcFFSetTextureTransform(i, PlanarTransform(planes[0], planes[1]));
      }
    }
    if (n == 2) {
      // The vertex alpha blends layer 1 over layer 0; the written alpha is 1.
      Tss(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
      // Both operations are set for each two-layer item, because a one-layer item before it in the
      // group has disabled stage 1.
      Tss(1, D3DTSS_COLOROP, D3DTOP_BLENDCURRENTALPHA);
      Tss(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    } else {
      // With one layer there is nothing to blend, so alpha comes from the texture factor, which is
      // 1, and not from the vertex weight.
      Tss(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
      DisableStage(1);
    }
  } else if (pass == 1) {
    // The item's own alpha is replaced by 255, so the alpha of this pass comes from the fade ramp
    // and the texture factor.
    const VuvColor c{item->m_color.r, item->m_color.g, item->m_color.b, 255};
    s_d3dMat.Diffuse = ColorValue(c);
    s_d3dMat.Ambient = ColorValue(c);
    s_d3dMat.Emissive = {0.0f, 0.0f, 0.0f, 0.0f};
    SetDeviceMaterial(s_d3dMat);
  }
  if (item->m_pPrim) item->m_pPrim->Draw();
}

// ---- Prog1 ----

uint32_t pcTerrainShader::GetState_Prog1(const RenderItem* item) const {
  if (!VuvRenderer::pcIsNearScene()) return m_ucFlags & kFlagDetail;
  // An empty slot 2 means at most two layers and makes the state odd. Begin and Render read the
  // layer count back from this bit, so the base numbers and the other steps must stay even.
  const uint32_t e = IsLayer(m_aucLayers[2]) ? 0 : 1;
  const bool detail = (m_ucFlags & kFlagDetail) != 0;
  // Per-pixel lighting applies to detail terrain only; without the detail flag the item takes the
  // ordinary near states below.
  if ((s_uiOptions & kOptionPixelLighting) && detail) {
    if (m_ucFlags & kFlagLightingBase) {
      return ((s_uiOptions & kOptionBumpLuminosity) ? kProg1LightingBaseBump : kProg1LightingBase) +
             ((s_uiOptions & kOptionShadowMap) ? kProg1LightingShadowStep : 0);
    }
    const uint32_t n = PointLightCount(item);
    if (n == 0) return kProg1PixelNoLight + e;
    // Three lights on two layers without bump give 18 + 4 * 2 + 1 = 27. LightsInPass takes this
    // sum apart again, so the two must change together.
    return kProg1PixelLights + kProg1LightStep * (n - 1) + e +
           ((s_uiOptions & kOptionBumpLuminosity) ? kProg1BumpStep : 0);
  }
  return kProg1Near + e + (detail ? kProg1DetailStep : 0) +
         ((s_uiOptions & kOptionShadowMap) ? kProg1ShadowStep : 0);
}

void pcTerrainShader::Begin_Prog1(uint32_t state, uint32_t pass) const {
  TakeShadowMapFromLight();
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  const float lightning = s_fLightningValue;
  // Set for every state and pass, before the branches return.
  EdgeFadeConstants();

  if (state <= kProg1FarDetail) {
    FarStage0();
    // The registers follow each other, so a lock of three also covers the first plane register,
    // which is written only with detail.
    pcVuvVertexShaderConstantRegister* r =
        VuvRenderer::pcLockVertexShaderConstants(kWhiteRegister, state == kProg1FarDetail ? 3 : 2);
    SetWhite(r);
    const VekVector4& m = s_FarTextureTransform;
    r[kParametersRegister].Set(m.x, m.y, m.z, m.w);
    if (state == kProg1FarDetail) {
      VuvRenderer::pcSetTexture(1, s_pFarDetailTexture);
      WrapLinear(1);
      const VekVector4& d = s_FarDetailTextureTransform;
      r[kPlanesRegister].Set(d.x, d.y, d.z, d.w);
    }
    VuvRenderer::pcUnlockVertexShaderConstants(r);
    // The far terrain's alpha is its edge fade: it fades out into the sky drawn behind it.
    Rs(kAlphaBlend, 1);
    // The blend states have to come after FarStage0, which turns blending off.
    Rs(kSrcBlend, kBlendSrcAlpha);
    Rs(kDestBlend, kBlendInvSrcAlpha);
    VuvRenderer::pcLoadFormat(s_pFarVertexInputFormat);
    return;
  }

  if (state <= kProg1LastNear) {
    if (pass == 0) {
      UnblendedStates(15);
      const bool odd = (state & 1) != 0;
      // Counts the stages that may hold layers. Shadowed states stop at three because stage 3
      // takes the shadow map.
      const uint32_t k = odd ? 2 : (state >= kProg1NearShadowed ? 3 : 4);
      for (uint32_t s = 0; s < k; ++s) WrapLinearBias(s, kfMainTextureMipBias);
      // Detail is folded into this pass only for two layers, where stage 2 is free. With more
      // layers the stages are full, and detail takes a second pass.
      const bool detail =
          state == kProg1NearTwoLayersDetail || state == kProg1NearTwoLayersDetailShadowed;
      if (detail) {
        VuvRenderer::pcSetTexture(2, s_pDetailTexture);
        WrapLinear(2);
      }
      if (state >= kProg1NearShadowed) ProjectedShadowStage(3);
      pcVuvVertexShaderConstantRegister* r =
          VuvRenderer::pcLockVertexShaderConstants(kWhiteRegister, detail ? 8 : 2);
      SetWhite(r);
      if (detail) {
        // The fade slope and its constant 2, the lightning value, and the factor that brings byte
        // values to 0-1. Without detail the first two are 0.
        r[kParametersRegister].Set(FadeScale(), 2.0f, lightning, kInv255);
        SetPlanes(r, kNearDetailPlanesRegister, s_DetailTextureTransform);
      } else {
        r[kParametersRegister].Set(0.0f, 0.0f, lightning, kInv255);
      }
      VuvRenderer::pcUnlockVertexShaderConstants(r);
      if (state >= kProg1NearShadowed && device) {
        const VuvColorValue& s = VuvLight::_colorvalueShadow;
        const float c0[4] = {s.r, s.g, s.b, s.a};
        device->SetPixelShaderConstantF(kPixelShadowColorRegister, c0, 1);
      }
      VuvRenderer::pcLoadFormat(LayersFormat(state));
    } else {
      // The separate detail pass. Its coordinates come from the planes, so positions are enough as
      // vertex input.
      MultiplyPassStates();
      VuvRenderer::pcSetTexture(0, s_pDetailTexture);
      WrapLinearBias(0, kfDetailTextureMipBias);
      pcVuvVertexShaderConstantRegister* r = VuvRenderer::pcLockVertexShaderConstants(kWhiteRegister, 4);
      SetWhite(r);
      r[kParametersRegister].Set(FadeScale(), 2.0f, 0.0f, 0.0f);
      SetPlanes(r, kPlanesRegister, s_DetailTextureTransform);
      VuvRenderer::pcUnlockVertexShaderConstants(r);
      VuvRenderer::pcLoadFormat(s_pPosVertexInputFormat);
    }
    return;
  }

  if (state >= kProg1LightingBase && state <= kProg1LightingBaseBumpShadowed) {
    UnblendedStates(15);
    // Relies on both shadowed states being numbered above both unshadowed ones. Stage 2 is used
    // because the lower stages belong to the pass itself.
    if (state >= kProg1LightingBaseShadowed) ProjectedShadowStage(2);
    const bool bump = state == kProg1LightingBaseBump || state == kProg1LightingBaseBumpShadowed;
    VuvRenderer::pcSetTexture(0, bump ? s_pBumpLuminosityTexture : s_pDetailTexture);
    WrapLinearBias(0, kfDetailTextureMipBias);
    pcVuvVertexShaderConstantRegister* r = VuvRenderer::pcLockVertexShaderConstants(kWhiteRegister, 4);
    SetWhite(r);
    r[kParametersRegister].Set(FadeScale(), 2.0f, lightning, 0.0f);
    // Texture and planes must be switched together, as the bump texture has its own mapping.
    SetPlanes(r, kPlanesRegister, bump ? s_BumpLuminosityTextureTransform : s_DetailTextureTransform);
    VuvRenderer::pcUnlockVertexShaderConstants(r);
    // Two neighbouring pixel constants go up in one call: the shadow colour, then the ambient
    // colour scaled from bytes to 0-1.
    if (bump && device) {
      const VuvColorValue& s = VuvLight::_colorvalueShadow;
      const VuvColor a = VuvRenderer::GetAmbientColor();
      const float c[2][4] = {{s.r, s.g, s.b, s.a},
                             {a.r * kInv255, a.g * kInv255, a.b * kInv255, a.a * kInv255}};
      device->SetPixelShaderConstantF(kPixelShadowColorRegister, c[0], 2);
    }
    VuvRenderer::pcLoadFormat(s_pVertexInputFormat);
    return;
  }

  if (IsLightPass(state, pass)) {
    Rs(kAlphaBlend, 1);
    // The destination is kept whole, so each light pass adds to the light already in the frame,
    // weighted by its alpha. Depth writes are off because the ground's depth is there by now.
    Rs(kSrcBlend, kBlendSrcAlpha);
    Rs(kDestBlend, kBlendOne);
    VuvRenderer::pcSetFogForBlendMode(1);
    Rs(kZWrite, 0);
    Rs(kAlphaTest, 0);
    Rs(kColorWrite, 7);
    // Works as a bit test because the base is subtracted first. Two lights with bump on an even
    // state give 18 + 4 + 2 = 24, and 24 - 18 = 6 has the bump bit 2 set.
    const bool bump = ((state - kProg1PixelLights) & kProg1BumpStep) != 0;
    pcVuvVertexShaderConstantRegister* r = VuvRenderer::pcLockVertexShaderConstants(kWhiteRegister, 4);
    SetWhite(r);
    r[kParametersRegister].Set(FadeScale(), 2.0f, 0.0f, 0.0f);
    if (bump) {
      VuvRenderer::pcSetTexture(0, s_pBumpLuminosityTexture);
      SetPlanes(r, kPlanesRegister, s_BumpLuminosityTextureTransform);
      Address(0, kAddressWrap);
    } else {
      VuvRenderer::pcSetTexture(0, s_pNormalizationCubeMap);
      // A cube map is clamped on all three axes, so that filtering does not wrap round to the
      // opposite edge of a face.
      Address(0, kAddressClamp);
      Samp(0, D3DSAMP_ADDRESSW, kAddressClamp);
    }
    VuvRenderer::pcUnlockVertexShaderConstants(r);
    LinearFilters(0);
    const uint32_t lights = LightsInPass(state, pass);
    // Every light uses the same volume map; they differ in the position and colour that
    // Render_Prog1 sets for each item. Clamping keeps the falloff from repeating beyond a light's
    // radius.
    for (uint32_t s = 1; s <= lights; ++s) {
      VuvRenderer::pcSetTexture(s, s_pLightVolumeMap);
      Address(s, kAddressClamp);
      Samp(s, D3DSAMP_ADDRESSW, kAddressClamp);
      Samp(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
      Samp(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    }
    VuvRenderer::pcLoadFormat(s_pPosNormalVertexInputFormat);
    return;
  }

  // States 16-17 and the last pass of 18-33: the layers over the accumulated light.
  MultiplyPassStates();
  // Sets up as many stages as the state may use; an item with fewer layers leaves the rest without
  // a texture or unbound.
  const uint32_t k = (state & 1) ? 2 : 4;
  for (uint32_t s = 0; s < k; ++s) WrapLinearBias(s, kfMainTextureMipBias);
  pcVuvVertexShaderConstantRegister* r = VuvRenderer::pcLockVertexShaderConstants(kWhiteRegister, 2);
  SetWhite(r);
  r[kParametersRegister].Set(0.0f, 0.0f, 0.0f, kInv255);
  VuvRenderer::pcUnlockVertexShaderConstants(r);
  VuvRenderer::pcLoadFormat(LayersFormat(state));
}

void pcTerrainShader::BindProg1Layers(uint32_t k) const {
  pcVuvVertexShaderConstantRegister* r =
      VuvRenderer::pcLockVertexShaderConstants(kPlanesRegister, static_cast<int>(2 * k));
  // Each slot owns two registers, so slot 3 writes kPlanesRegister + 6 and + 7, the last two of a
  // lock for four layers.
  for (uint32_t i = 0; i < k; ++i) {
    const uint8_t layer = m_aucLayers[i];
    VuvRenderer::pcSetTexture(i, IsLayer(layer) ? s_apTextures[layer] : nullptr);
    // An empty slot keeps its registers as they are.
    if (IsLayer(layer)) SetPlanes(r, static_cast<int>(kPlanesRegister + 2 * i), s_TextureTransform[layer]);
  }
  VuvRenderer::pcUnlockVertexShaderConstants(r);
}

void pcTerrainShader::Render_Prog1(const RenderItem* item, uint32_t pass) const {
  const uint32_t state = item->m_uiShaderState;
  const bool odd = (state & 1) != 0;
  // For these states Begin has set all textures and constants, so only the depth write depends on
  // the item.
  if (state <= kProg1FarDetail ||
      (state >= kProg1Unused && state <= kProg1LightingBaseBumpShadowed)) {
    ZWriteUnlessPrepassed(item);
  } else if (state <= kProg1LastNear) {
    if (pass == 0) {
      ZWriteUnlessPrepassed(item);
      uint32_t k;
      if (odd) {
        k = IsLayer(m_aucLayers[1]) ? 2 : 1;
      } else {
        // Even states have slot 2 filled, so there are at least three layers. A shadowed state
        // stays at three even if slot 3 is filled, since binding a fourth would replace the shadow
        // map on stage 3.
        k = (state < kProg1NearShadowed && IsLayer(m_aucLayers[3])) ? 4 : 3;
      }
      BindProg1Layers(k);
    }
  } else if (IsLightPass(state, pass)) {
    // A null entry counts as an empty light: colour (0, 0, 0, 1), its register unwritten.
    const uint32_t lights = LightsInPass(state, pass);
    const VuvLightingState* L = item->m_pLightingState;
    pcVuvVertexShaderConstantRegister* r =
        lights ? VuvRenderer::pcLockVertexShaderConstants(kLightPositionRegister, static_cast<int>(lights)) : nullptr;
    float colours[4][4] = {};
    for (uint32_t j = 0; j < lights; ++j) {
      // Pass 0 reads entries 0 to 2, and pass 1 starts at entry 3, the fourth light.
      const uint32_t entry = 3 * pass + j;
      const VuvOmniLight* light =
          (L && entry < VuvLightingState::kMaxLights) ? L->m_apLights[entry] : nullptr;
      if (!light) {
        colours[j][3] = 1.0f;
        continue;
      }
      const VekVector3& p = light->GetPosition();
      // The inverse radius goes in w so that a program can scale distances without dividing: the
      // scaled distance is 1 at the edge of the light.
      r[kLightPositionRegister + j].Set(p.x, p.y, p.z, light->GetInverseRadius());
      const VuvColorValue& c = light->GetColor();
      colours[j][0] = c.r;
      colours[j][1] = c.g;
      colours[j][2] = c.b;
      colours[j][3] = c.a;
    }
    if (r) VuvRenderer::pcUnlockVertexShaderConstants(r);
    // The colours go up together, one register per light, so an empty entry overwrites the colour
    // left by the item before.
    if (IDirect3DDevice9* device = VuvRenderer::pcGetDevice(); device && lights) {
      device->SetPixelShaderConstantF(kPixelLightColorRegister, colours[0], lights);
    }
  } else {
    // The final layers pass of the per-pixel states. No shadow map is bound here, so four layers
    // may use all the stages.
    const uint32_t k = odd ? (IsLayer(m_aucLayers[1]) ? 2 : 1) : (IsLayer(m_aucLayers[3]) ? 4 : 3);
    BindProg1Layers(k);
  }
  if (item->m_pPrim) item->m_pPrim->Draw();
}
