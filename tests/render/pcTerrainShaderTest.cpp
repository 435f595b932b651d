#include "render/shaders/pcTerrainShader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LitShaderFixture.h"
#include "port/d3d/BXGLExtensions.h"
#include "render/VuvOmniLight.h"
#include "support/LogCapture.h"

namespace {

using namespace lit_test;

constexpr uint32_t kNear = 0x122;       // position, normal, lighting colour
constexpr uint32_t kExtraLayer = 0x82;  // position, colour
constexpr uint32_t kFar = 0x2;          // position

pcTerrainShader* MakeTerrain(uint32_t format, std::vector<uint32_t> layers, uint8_t flags = 0) {
  auto* shader = static_cast<pcTerrainShader*>(
      pcVuvShader::Create(pcTerrainShader::s_uiRenderTypeHash, format, layers.data(),
                          static_cast<uint32_t>(layers.size()), 0, kWhite, kWhite));
  shader->m_ucFlags = static_cast<uint8_t>(shader->m_ucFlags | flags);
  return shader;
}

const VekVector4 kPlaneX(1.0f, 0.0f, 0.0f, 0.0f);
const VekVector4 kPlaneY(0.0f, 1.0f, 0.0f, 0.0f);

class RenderTerrainShader : public LitShaderTest {
 protected:
  RenderTerrainShader() { AtLevel(0); }
  ~RenderTerrainShader() override { VuvRenderer::pcSetRenderCaps(mCaps); }
  RenderCapsT mCaps = VuvRenderer::pcGetRenderCaps();
};

// Slots, flags and formats at creation; the statics' defaults.
TEST_F(RenderTerrainShader, CreationSlotsFlagsAndFormats) {
  EXPECT_EQ(pcTerrainShader::s_fDetailFadeDistance, 32.0f);
  EXPECT_EQ(pcTerrainShader::s_fStaticBumpFactor, 0.5f);
  EXPECT_EQ(pcTerrainShader::s_uiShadowMapWrapMode, 1u);

  pcTerrainShader* none = MakeTerrain(kNear, {});
  for (uint8_t slot : none->m_aucLayers) EXPECT_EQ(slot, 255);
  EXPECT_EQ(none->m_ucFlags, 0);
  ASSERT_NE(pcTerrainShader::s_pVertexInputFormat, nullptr);
  EXPECT_EQ(pcTerrainShader::s_pVertexInputFormat->GetReadMask(), 0x122u);
  EXPECT_EQ(pcTerrainShader::s_pPosVertexInputFormat->GetReadMask(), 0x2u);
  EXPECT_EQ(pcTerrainShader::s_pPosNormalVertexInputFormat->GetReadMask(), 0x22u);
  EXPECT_EQ(none->GetZPrepassState(), 0u);
  none->Release();

  // Six layers: four kept, each the low byte of its entry.
  pcTerrainShader* six = MakeTerrain(kNear, {1, 2, 0x103, 4, 5, 6});
  EXPECT_EQ(six->m_aucLayers[0], 1);
  EXPECT_EQ(six->m_aucLayers[2], 3);
  EXPECT_EQ(six->m_aucLayers[3], 4);
  six->Release();

  pcTerrainShader* extra = MakeTerrain(kExtraLayer, {0});
  EXPECT_EQ(extra->m_ucFlags, 0x10);
  ASSERT_NE(pcTerrainShader::s_pFFLayerNVertexInputFormat, nullptr);
  extra->Release();
  // Compressed extra-layer geometry is not taken for an extra layer.
  pcTerrainShader* compressed = MakeTerrain(kExtraLayer | RVF_COMPRESSEDPOS, {0});
  EXPECT_EQ(compressed->m_ucFlags, 0);
  compressed->Release();
  pcTerrainShader* far = MakeTerrain(kFar, {});
  ASSERT_NE(pcTerrainShader::s_pFarVertexInputFormat, nullptr);
  far->Release();
}

TEST_F(RenderTerrainShader, PhaseFollowsPerPixelLighting) {
  struct Case {
    uint32_t options;
    uint8_t flags;
    uint32_t phase;
  };
  const Case cases[] = {
      {0, 0x01, 1},       {0x20000, 0x01, 4}, {0x20000, 0x05, 1},
      {0x20000, 0x09, 1}, {0x20000, 0x00, 1}, {0x20000, 0x31, 4},
  };
  pcTerrainShader* shader = MakeTerrain(kNear, {0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    pcTerrainShader::s_uiOptions = c.options;
    shader->m_ucFlags = c.flags;
    EXPECT_EQ(shader->GetRenderPhase(kWhite, nullptr), c.phase);
  }
  shader->Release();
}

TEST_F(RenderTerrainShader, SettersRefuseBadLayersAndMissingCaps) {
  LogCapture log;
  pcTerrainShader::_InitLayer(16, 0, kPlaneX, kPlaneY);
  pcTerrainShader::_InitLayer(-1, 0, kPlaneX, kPlaneY);
  EXPECT_EQ(log.Count(), 2u);
  pcTerrainShader::_InitLayer(15, VekHash("no such texture").Get(), kPlaneX, kPlaneY);
  EXPECT_EQ(pcTerrainShader::s_apTextures[15], nullptr);
  EXPECT_EQ(pcTerrainShader::s_TextureTransform[15][1].y, 1.0f);

  pcTerrainShader::_InitDetail(0, kPlaneX, kPlaneY, 64.0f);
  EXPECT_EQ(pcTerrainShader::s_fDetailFadeDistance, 64.0f);
  // The passes divide by the fade distance: zero is refused and the last one kept.
  log.Clear();
  pcTerrainShader::_InitDetail(0, kPlaneY, kPlaneX, 0.0f);
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_EQ(pcTerrainShader::s_fDetailFadeDistance, 64.0f);
  EXPECT_EQ(pcTerrainShader::s_DetailTextureTransform[0].x, 1.0f);

  // Without volume maps neither per-pixel setter does anything; without cube maps only the
  // bump-luminosity one works.
  RenderCapsT caps = mCaps;
  caps.volumemaps = false;
  VuvRenderer::pcSetRenderCaps(caps);
  pcTerrainShader::_InitBumpLuminosityPixelLighting(0, 0, kPlaneX, kPlaneY, 0.25f);
  EXPECT_EQ(pcTerrainShader::s_uiOptions, 0u);
  EXPECT_EQ(pcTerrainShader::s_fStaticBumpFactor, 0.5f);
  caps.volumemaps = true;
  caps.cubemaps = false;
  VuvRenderer::pcSetRenderCaps(caps);
  pcTerrainShader::_InitBumpLuminosityPixelLighting(0, 0, kPlaneX, kPlaneY, 0.25f);
  EXPECT_EQ(pcTerrainShader::s_uiOptions, 0x40000u);
  EXPECT_EQ(pcTerrainShader::s_fStaticBumpFactor, 0.25f);
  pcTerrainShader::_InitPixelLighting(0, 0);
  EXPECT_EQ(pcTerrainShader::s_uiOptions, 0x40000u);
  caps.cubemaps = true;
  VuvRenderer::pcSetRenderCaps(caps);
  pcTerrainShader::_InitPixelLighting(0, 0);
  EXPECT_EQ(pcTerrainShader::s_uiOptions, 0u);

  // A new game state restores the defaults.
  AtLevel(0);
  EXPECT_EQ(pcTerrainShader::s_fDetailFadeDistance, 32.0f);
  EXPECT_EQ(pcTerrainShader::s_fStaticBumpFactor, 0.5f);
  EXPECT_EQ(pcTerrainShader::s_TextureTransform[15][1].y, 0.0f);
}

TEST_F(RenderTerrainShader, StatesOfBothPipelines) {
  VuvOmniLight lights[4];
  struct Case {
    const char* what;
    bool nearScene;
    uint32_t itemFlags;
    uint8_t flags;
    std::vector<uint32_t> layers;
    uint32_t options;
    uint32_t lightingFlags;
    int numLights;  // entries set in the lighting state
    uint32_t fixedState;
    uint32_t prog1State;
  };
  const std::vector<Case> cases = {
      {"far scene", false, 0, 0x00, {0, 1, 2}, 0x10000, 0, 0, 0, 0},
      {"far scene with detail", false, 0, 0x01, {0, 1, 2}, 0, 0, 0, 1, 1},
      {"far object in the near scene", true, RENDER_FAROBJECT, 0x01, {0, 1, 2}, 0, 0, 0, 1, 4},
      {"near, third slot used", true, 0, 0x00, {0, 1, 2}, 0, 0, 0, 2, 2},
      {"near, third slot empty", true, 0, 0x00, {0, 1}, 0, 0, 0, 2, 3},
      {"near with detail and shadow", true, 0, 0x01, {0, 1, 2}, 0x10000, 0, 0, 5, 8},
      {"extra pass 2 wins over detail", true, 0, 0x21, {0}, 0x10000, 0, 0, 7, 9},
      {"lighting base", true, 0, 0x05, {0, 1, 2}, 0x20000, 0, 0, 3, 11},
      {"lighting base, bump, shadow", true, 0, 0x05, {0, 1, 2}, 0x70000, 0, 0, 5, 15},
      {"per pixel, no light", true, 0, 0x01, {0, 1}, 0x20000, 0x10, 0, 3, 17},
      {"per pixel, two lights, bump", true, 0, 0x01, {0, 1, 2}, 0x60000, 0x12, 2, 3, 24},
      {"per pixel, four lights", true, 0, 0x01, {0, 1, 2}, 0x20000, 0x13, 4, 3, 30},
      {"per pixel, null fourth light", true, 0, 0x01, {0, 1}, 0x20000, 0x13, 3, 3, 27},
  };
  for (uint32_t level = 0; level < 2; ++level) {
    AtLevel(level);
    if (level == 1) ReadProg1("Terrain", "terrain_shader.xml", std::vector<uint32_t>(34, 1));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (level ? " prog1" : " fixed"));
      VuvRenderer::pcSetNearScene(c.nearScene);
      pcTerrainShader::s_uiOptions = c.options;
      pcTerrainShader* shader = MakeTerrain(kNear, c.layers, c.flags);
      VuvLightingState lighting{};
      for (int i = 0; i < c.numLights; ++i) lighting.m_apLights[i] = &lights[i];
      RenderItem item{};
      item.m_color = kWhite;
      item.m_uiFlags = c.itemFlags;
      item.m_uiLightingFlags = c.lightingFlags;
      item.m_pLightingState = &lighting;
      ASSERT_TRUE(shader->IsBound());
      EXPECT_EQ(shader->CallGetState(&item), level ? c.prog1State : c.fixedState);
      shader->Release();
    }
  }
}

class RenderTerrainShaderDraws : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    AtLevel(0);
    layer0 = LoadFlat("layer0", 200);
    layer1 = LoadFlat("layer1", 100);
    detail = LoadFlat("detail", 64);
    pcTerrainShader::_InitLayer(0, VekHash("layer0").Get(), kPlaneX, kPlaneY);
    pcTerrainShader::_InitLayer(1, VekHash("layer1").Get(), kPlaneY, kPlaneX);
    pcTerrainShader::_InitLayer(2, VekHash("layer0").Get(), kPlaneX, kPlaneX);
    pcTerrainShader::_InitLayer(3, VekHash("layer1").Get(), kPlaneY, kPlaneY);
    VuvRenderer::pcSetNearScene(true);
  }
  void TearDown() override {
    VuvLight::_uiShadowMapWrapMode = 1;
    LitShaderDraws::TearDown();
  }

  struct Vertex {
    float x, y, z, nx, ny, nz;
    uint32_t lighting;  // B, G, R, A bytes
  };
  // Near terrain facing the camera at depth d, covering the view: the vertex alpha is 0 left of
  // x = -d/2, 255 right of x = d/2 and ramps between; every vertex the lighting colour's grey.
  static pcVuvPrimitive* NearPatch(float d, uint8_t grey) {
    pcVuvPrimitive* prim =
        pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, kNear, sizeof(Vertex), 8, 0, false);
    prim->SetBoundingBox(VekBox(-2 * d, -d, -d, 2 * d, d, -d));
    auto* v = static_cast<Vertex*>(prim->BeginVertexData());
    const float xs[4] = {-2 * d, -0.5f * d, 0.5f * d, 2 * d};
    const uint32_t alphas[4] = {0, 0, 255, 255};
    const uint32_t rgb = grey * 0x010101u;
    for (int i = 0; i < 4; ++i) {
      v[2 * i] = {xs[i], -d, -d, 0, 0, 1, rgb | (alphas[i] << 24)};
      v[2 * i + 1] = {xs[i], d, -d, 0, 0, 1, rgb | (alphas[i] << 24)};
    }
    prim->EndVertexData();
    return prim;
  }
  // One item in a new scene under the static lighting state (geometry with a lighting colour
  // takes that one), flushed.
  void DrawStatic(pcVuvPrimitive* prim, pcVuvShader* shader, VuvColor item,
                  const VuvLightingState& lighting) {
    draws.clear();
    VuvRenderer::BeginScene();
    VuvRenderer::SetStaticLightingState(lighting);
    VuvRenderer::pcRenderPrimitive(prim, shader, gMatrixIdentity, item, RENDERITEM_STATICMATRIX,
                                   nullptr, 0, nullptr);
    VuvRenderer::pcFlush(0x1F);
  }
  // Draws the patch under a lighting state with no light, no ambient and no sun.
  void DrawDark(pcVuvPrimitive* prim, pcVuvShader* shader, VuvColor item = kWhite) {
    VuvLightingState dark{};
    dark.m_colorAmbient = {0, 0, 0, 255};
    DrawStatic(prim, shader, item, dark);
  }

  const VuvTexture* layer0 = nullptr;
  const VuvTexture* layer1 = nullptr;
  const VuvTexture* detail = nullptr;
};

// Fixed, near with detail: the layers with their planar transforms, the lighting pass by the
// item colour, the detail fade; an empty second slot draws one layer.
TEST_F(RenderTerrainShaderDraws, FixedNearPasses) {
  pcTerrainShader::_InitDetail(VekHash("detail").Get(), kPlaneX, kPlaneY, 64.0f);
  pcTerrainShader* shader = MakeTerrain(kNear, {0, 1}, pcTerrainShader::kFlagDetail);
  pcVuvPrimitive* prim = NearPatch(5, 128);
  DrawItem(prim, shader, VuvColor{255, 128, 0, 77});
  ASSERT_EQ(draws.size(), 3u);
  const DrawSnapshot& layers = draws[0];
  EXPECT_EQ(layers.textures[0], Tex(layer0));
  EXPECT_EQ(layers.textures[1], Tex(layer1));
  EXPECT_EQ(layers.tss[1][D3DTSS_COLOROP], D3DTOP_BLENDCURRENTALPHA);
  EXPECT_EQ(layers.tss[0][D3DTSS_ALPHAARG1], D3DTA_DIFFUSE);
  EXPECT_EQ(layers.rs[14], 1u);
  // Camera at the origin: C' negates z only; layer 1 maps u from y and v from x.
  EXPECT_EQ(layers.Transform(1)[1], 1.0f);
  EXPECT_EQ(layers.Transform(1)[4], 1.0f);
  EXPECT_EQ(layers.Transform(1)[0], 0.0f);
  const DrawSnapshot& lighting = draws[1];
  EXPECT_EQ(lighting.rs[19], 9u);  // 2 x source x destination
  EXPECT_EQ(lighting.rs[20], 3u);
  EXPECT_EQ(lighting.rs[148], D3DMCS_COLOR1);
  EXPECT_EQ(lighting.textures[0], Tex(ramp));
  EXPECT_FLOAT_EQ(lighting.material.Diffuse.g, 128.0f / 255.0f);
  EXPECT_EQ(lighting.material.Diffuse.a, 1.0f);
  EXPECT_EQ(lighting.tss[1][D3DTSS_COLOROP], D3DTOP_DISABLE);
  const DrawSnapshot& d = draws[2];
  EXPECT_EQ(d.textures[0], Tex(detail));
  EXPECT_EQ(d.textures[1], Tex(ramp));
  EXPECT_EQ(d.rs[168], 7u);
  EXPECT_FLOAT_EQ(d.Transform(1)[8], 1.0f / 32.0f);
  EXPECT_EQ(d.Transform(1)[12], -1.0f);
  shader->Release();

  pcTerrainShader* single = MakeTerrain(kNear, {1, 255});
  DrawItem(prim, single);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].textures[0], Tex(layer1));
  EXPECT_EQ(draws[0].tss[1][D3DTSS_COLOROP], D3DTOP_DISABLE);
  EXPECT_EQ(draws[0].tss[0][D3DTSS_ALPHAARG1], D3DTA_TFACTOR);
  single->Release();

  // A first slot of 16 or more binds no texture.
  pcTerrainShader* bad = MakeTerrain(kNear, {16, 255});
  DrawItem(prim, bad);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].textures[0], nullptr);
  bad->Release();

  // Extra pass bits 0x30 name a state the definition lacks: refused with one warning.
  pcTerrainShader* three = MakeTerrain(kNear, {0}, 0x30);
  {
    LogCapture log;
    DrawItem(prim, three);
    DrawItem(prim, three);
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(log.Count(), 1u);
  }
  three->Release();
  prim->Release();
}

// Prog1: four lights take lights 0-2 in pass 0, light 3 in pass 1 and the layers in pass 2; a
// null light is empty; a slot of 255 keeps its registers; states 6 and 8 bind three layers; the
// detail fade follows the fade distance.
TEST_F(RenderTerrainShaderDraws, Prog1LightsLayersAndConstants) {
  AtLevel(1);
  std::vector<uint32_t> passes(34, 1);
  // One light pass for up to three lights, two for four, then the layers.
  for (uint32_t s = 18; s < 34; ++s) passes[s] = s >= 30 ? 3 : 2;
  passes[3] = 2;
  passes[5] = 2;
  ReadProg1("Terrain", "terrain_shader.xml", passes);
  pcTerrainShader::_InitLayer(0, VekHash("layer0").Get(), kPlaneX, kPlaneY);
  pcTerrainShader::_InitLayer(1, VekHash("layer1").Get(), kPlaneY, kPlaneX);
  pcTerrainShader::_InitLayer(2, VekHash("layer0").Get(), kPlaneX, kPlaneX);
  pcTerrainShader::_InitLayer(3, VekHash("layer1").Get(), kPlaneY, kPlaneY);
  pcTerrainShader::_InitDetail(VekHash("detail").Get(), kPlaneY, kPlaneX, 64.0f);
  pcTerrainShader::s_uiOptions = pcTerrainShader::kOptionPixelLighting;

  VuvOmniLight lights[4];
  for (int i = 0; i < 4; ++i) {
    lights[i].SetPosition(VekVector3(static_cast<float>(i), 0.0f, 0.0f));
    lights[i].SetRadius(2.0f);
    lights[i].SetColor(VuvColor{static_cast<uint8_t>(10 * (i + 1)), 0, 0, 255});
  }
  VuvLightingState four{};
  for (int i = 0; i < 4; ++i) four.m_apLights[i] = &lights[i];
  pcTerrainShader* shader = MakeTerrain(kNear, {0, 1, 2, 3}, pcTerrainShader::kFlagDetail);
  pcVuvPrimitive* prim = NearPatch(5, 128);
  DrawStatic(prim, shader, kWhite, four);
  ASSERT_EQ(draws.size(), 3u);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(draws[0].vc[4 + j][0], static_cast<float>(j));
    EXPECT_FLOAT_EQ(draws[0].vc[4 + j][3], 0.5f);
    EXPECT_FLOAT_EQ(draws[0].pc[j][0], 10.0f * (j + 1) / 255.0f);
  }
  EXPECT_EQ(draws[1].vc[4][0], 3.0f);
  EXPECT_FLOAT_EQ(draws[1].pc[0][0], 40.0f / 255.0f);
  EXPECT_EQ(draws[0].rs[20], 2u);  // lights add
  EXPECT_EQ(draws[2].rs[20], 3u);  // layers multiply over them
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(draws[2].textures[i], Tex(i % 2 ? layer1 : layer0)) << i;
  }
  EXPECT_EQ(draws[2].vc[3][1], 1.0f);  // c33: layer 0's V plane (0, 1, 0, 0)
  EXPECT_EQ(draws[2].vc[7][0], 1.0f);  // c37: layer 2's V plane (1, 0, 0, 0)
  EXPECT_EQ(draws[2].vc[1][3], 1.0f / 255.0f);

  // A null fourth entry with three-light flags counts three: a light pass and the layers.
  VuvLightingState three = four;
  three.m_apLights[3] = nullptr;
  DrawStatic(prim, shader, kWhite, three);
  ASSERT_EQ(draws.size(), 2u);
  shader->Release();

  // Vertex lighting, shadow map, detail, third slot used: state 8 binds three layers and the
  // shadow map on stage 3.
  pcTerrainShader::s_uiOptions = pcTerrainShader::kOptionShadowMap;
  VuvLight::_pShadowMapTexture = shadow;
  pcTerrainShader* shadowed = MakeTerrain(kNear, {0, 1, 2, 3}, pcTerrainShader::kFlagDetail);
  DrawItem(prim, shadowed);
  ASSERT_EQ(draws.size(), 1u);  // state 8: the definition gives it one pass
  EXPECT_EQ(draws[0].textures[2], Tex(layer0));
  EXPECT_EQ(draws[0].textures[3], Tex(shadow));
  shadowed->Release();

  // State 5: detail fade 64 gives c31.x = -0.03125; a slot of 255 keeps its registers.
  pcTerrainShader::s_uiOptions = 0;
  pcVuvVertexShaderConstantRegister* r = VuvRenderer::pcLockVertexShaderConstants(34, 2);
  r[34].Set(7, 7, 7, 7);
  r[35].Set(8, 8, 8, 8);
  VuvRenderer::pcUnlockVertexShaderConstants(r);
  pcTerrainShader* gap = MakeTerrain(kNear, {0, 255, 255}, pcTerrainShader::kFlagDetail);
  DrawItem(prim, gap);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].vc[1][0], -0.03125f);
  EXPECT_EQ(draws[0].vc[1][1], 2.0f);
  EXPECT_EQ(draws[0].textures[0], Tex(layer0));
  EXPECT_EQ(draws[0].textures[1], nullptr);
  EXPECT_EQ(draws[0].vc[4][0], 7.0f);
  EXPECT_EQ(draws[0].vc[5][3], 8.0f);
  EXPECT_EQ(draws[0].textures[2], Tex(detail));
  EXPECT_EQ(draws[1].textures[0], Tex(detail));
  EXPECT_EQ(draws[1].vc[2][1], 1.0f);  // detail U plane (0, 1, 0, 0) in c32
  gap->Release();
  prim->Release();
}

// Pixels: the vertex alpha blends layer 0 (left) into layer 1 (right); lighting colour 128
// leaves the layers, 64 halves them.
TEST_F(RenderTerrainShaderDraws, LayersBlendByVertexAlphaAndLightingScales) {
  pcTerrainShader* shader = MakeTerrain(kNear, {0, 1});
  struct Case {
    uint8_t grey;
    float scale;
  };
  for (const Case c : {Case{128, 2.0f * 128.0f / 255.0f}, Case{64, 2.0f * 64.0f / 255.0f}}) {
    SCOPED_TRACE(static_cast<int>(c.grey));
    ClearFrame(VuvColor{0, 0, 0, 0});
    pcVuvPrimitive* prim = NearPatch(5, c.grey);
    DrawDark(prim, shader);
    EXPECT_EQ(draws.size(), 2u);
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(Pixel(4, 32)[ch], 200 * c.scale, 2) << ch;
      EXPECT_NEAR(Pixel(60, 32)[ch], 100 * c.scale, 2) << ch;
    }
    prim->Release();
  }
  shader->Release();
}

// Pixels: the detail fades to neutral between half the fade distance and the fade distance.
TEST_F(RenderTerrainShaderDraws, DetailFadesAway) {
  ASSERT_NE(LoadFlat("white", 255), nullptr);
  pcTerrainShader::_InitLayer(0, VekHash("white").Get(), kPlaneX, kPlaneY);
  pcTerrainShader::_InitDetail(VekHash("detail").Get(), kPlaneX, kPlaneY, 16.0f);
  // The left edge at depth 4, the right at depth 20.
  pcVuvPrimitive* prim =
      pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, kNear, sizeof(Vertex), 4, 0, false);
  prim->SetBoundingBox(VekBox(-3.6f, -10, -20, 18, 10, -4));
  auto* v = static_cast<Vertex*>(prim->BeginVertexData());
  const uint32_t lit = 0xFF808080u;
  v[0] = {-3.6f, -2, -4, 0, 0, 1, lit};
  v[1] = {-3.6f, 2, -4, 0, 0, 1, lit};
  v[2] = {18, -10, -20, 0, 0, 1, lit};
  v[3] = {18, 10, -20, 0, 0, 1, lit};
  prim->EndVertexData();
  ClearFrame(VuvColor{0, 0, 0, 0});
  pcTerrainShader* shader = MakeTerrain(kNear, {0}, pcTerrainShader::kFlagDetail);
  DrawDark(prim, shader);
  EXPECT_EQ(draws.size(), 3u);
  for (float depth : {5.0f, 7.0f}) {
    const Rgba p = Pixel(SlantedQuadColumn(depth), 32);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], 128, 2) << "depth " << depth << " channel " << c;
  }
  for (float depth : {18.0f, 19.0f}) {
    const Rgba p = Pixel(SlantedQuadColumn(depth), 32);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], 255, 2) << "depth " << depth << " channel " << c;
  }
  prim->Release();
  shader->Release();
}

// Pixels: the shadow map darkens only under its dark texels.
TEST_F(RenderTerrainShaderDraws, ShadowMapDarkensUnderDarkTexels) {
  // 2 x 2 map: left column 64, right column 255 (B, G, R, A per texel).
  const VuvTexture* map = LoadTexels("terrain_shadow", 2, 2,
                                     {64, 64, 64, 255, 255, 255, 255, 255,  //
                                      64, 64, 64, 255, 255, 255, 255, 255});
  VuvLight::_pShadowMapTexture = map;
  VuvLight::_uiShadowMapWrapMode = 3u;  // clamp
  VuvLight::_vShadowMapTransformU = VekVector4(0.25f, 0.0f, 0.0f, 0.5f);
  VuvLight::_vShadowMapTransformV = VekVector4(0.0f, 0.25f, 0.0f, 0.5f);
  VuvLight::_vShadowMapTransformW = VekVector4(0.0f, 0.0f, 0.0f, 1.0f);
  pcTerrainShader::s_uiOptions = pcTerrainShader::kOptionShadowMap;
  pcTerrainShader* shader = MakeTerrain(kNear, {0, 0});
  ClearFrame(VuvColor{0, 0, 0, 0});
  pcVuvPrimitive* prim = NearPatch(5, 128);
  DrawDark(prim, shader);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1].textures[1], Tex(map));
  const float lit = 2.0f * 128.0f / 255.0f * 200.0f;
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_NEAR(Pixel(8, 32)[ch], lit * 64.0f / 255.0f, 2) << ch;
    EXPECT_NEAR(Pixel(56, 32)[ch], lit, 2) << ch;
  }
  prim->Release();
  shader->Release();
  VuvLight::_vShadowMapTransformU = VekVector4();
  VuvLight::_vShadowMapTransformV = VekVector4();
  VuvLight::_vShadowMapTransformW = VekVector4();
}

// Pixels: an extra-layer group blends its layer by the vertex alpha with the depth offset, and
// leaves the device's and GL's projection the saved matrix bit for bit.
TEST_F(RenderTerrainShaderDraws, ExtraLayerRestoresProjection) {
  pcTerrainShader* base = MakeTerrain(kNear, {0});
  pcTerrainShader* extra = MakeTerrain(kExtraLayer, {1});
  ASSERT_EQ(extra->m_ucFlags, 0x10);
  struct ColourVertex {
    float x, y, z;
    uint32_t colour;
  };
  pcVuvPrimitive* layer = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, kExtraLayer,
                                                 sizeof(ColourVertex), 4, 0, false);
  layer->SetBoundingBox(VekBox(-10, -5, -5, 10, 5, -5));
  auto* v = static_cast<ColourVertex*>(layer->BeginVertexData());
  const uint32_t half = 0x80FFFFFFu;  // alpha 128 over the whole layer
  v[0] = {-10, -5, -5, half};
  v[1] = {-10, 5, -5, half};
  v[2] = {10, -5, -5, half};
  v[3] = {10, 5, -5, half};
  layer->EndVertexData();
  pcVuvPrimitive* ground = NearPatch(5, 128);

  ClearFrame(VuvColor{0, 0, 0, 0});
  draws.clear();
  VuvRenderer::BeginScene();
  VuvLightingState dark{};
  dark.m_colorAmbient = {0, 0, 0, 255};
  VuvRenderer::SetStaticLightingState(dark);
  VuvRenderer::pcRenderPrimitive(ground, base, gMatrixIdentity, kWhite, RENDERITEM_STATICMATRIX,
                                 nullptr, 0, nullptr);
  VuvRenderer::pcRenderPrimitive(layer, extra, gMatrixIdentity, kWhite, RENDERITEM_STATICMATRIX,
                                 nullptr, 0, nullptr);
  VuvRenderer::pcRenderPrimitive(layer, extra, gMatrixIdentity, kWhite, RENDERITEM_STATICMATRIX,
                                 nullptr, 0, nullptr);
  BXMatrix44 before;
  VuvRenderer::pcGetDevice()->GetTransform(D3DTS_PROJECTION, &before);
  VuvRenderer::pcFlush(0x1F);
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[2].textures[0], Tex(layer1));

  BXMatrix44 after;
  VuvRenderer::pcGetDevice()->GetTransform(D3DTS_PROJECTION, &after);
  float gl[16];
  gGL.GetFloatv(GL_PROJECTION_MATRIX, gl);
  BXMatrix44 saved;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) saved.m[r][c] = pcTerrainShader::s_mProjectionRestore[r][c];
  }
  EXPECT_EQ(std::memcmp(&after, &saved, sizeof(after)), 0);
  EXPECT_EQ(std::memcmp(gl, &saved, sizeof(gl)), 0);
  EXPECT_EQ(std::memcmp(&before, &saved, sizeof(before)), 0);

  // Layer 0 (200) on the left half under two layers of 100 at alpha 128 each.
  float expected = 200.0f;
  for (int i = 0; i < 2; ++i) expected = expected + (100.0f - expected) * 128.0f / 255.0f;
  for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(Pixel(4, 32)[ch], expected, 2) << ch;
  ground->Release();
  layer->Release();
  base->Release();
  extra->Release();
}

}  // namespace
