#include "render/shaders/pcBumpShader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LitShaderFixture.h"
#include "render/VuvOmniLight.h"

namespace {

using namespace lit_test;

constexpr uint32_t kSpecular = lit::MATERIAL_SPECULAR;

pcBumpShader* MakeBump(uint32_t format, uint32_t flags, VuvColor color = kWhite,
                       VuvColor specular = kWhite, uint32_t numTextures = 2) {
  const uint32_t textures[2] = {VekHash("diffuse").Get(), VekHash("normalmap").Get()};
  return static_cast<pcBumpShader*>(pcVuvShader::Create(VekHash("Bump").Get(), format, textures,
                                                        numTextures, flags, color, specular));
}

// Pass counts of the Prog1 states: vertex-lit specular states end with their specular pass;
// per-pixel states with two or more lights add one light pass; per-pixel specular states end
// with a specular pass.
std::vector<uint32_t> BumpPassCounts() {
  std::vector<uint32_t> passes(37, 1);
  for (uint32_t s : {9, 10, 11, 12}) passes[s] = 2;
  for (uint32_t s : {15, 18, 21, 24, 27, 30}) passes[s] = 2;
  for (uint32_t s : {31, 32, 34, 35}) passes[s] = 2;
  for (uint32_t s : {33, 36}) passes[s] = 3;
  return passes;
}

class RenderBumpShader : public LitShaderTest {};

// The specular power's clamp, spot scale and four weights; the top range overshoots.
TEST_F(RenderBumpShader, SpecularPowerWeightsAndSpotScale) {
  AtLevel(0);
  struct Case {
    float power;
    float stored;
    float weights[4];
    float spotScale;
  };
  const Case cases[] = {
      {5, 10, {1, 0, 0, 0}, 0.94868f},
      {32, 32, {0.266659f, 0.733341f, 0, 0}, 1.69706f},
      {55, 55, {0, 0.499985f, 0.500015f, 0}, 2.22486f},
      {100, 100, {0, 0, -0.00003f, 1.00003f}, 3.0f},
      {250, 100, {0, 0, -0.00003f, 1.00003f}, 3.0f},
  };
  pcBumpShader* shader = MakeBump(0x222, kSpecular);
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->GetSpecularPower(), 32.0f);  // at creation
  for (const Case& c : cases) {
    SCOPED_TRACE(c.power);
    shader->SetData(c.power, 77.0f);  // the second value is not used
    EXPECT_EQ(shader->GetSpecularPower(), c.stored);
    EXPECT_NEAR(shader->GetSpecularSpotScale(), c.spotScale, 1e-5);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(shader->GetSpecularWeights()[i], c.weights[i], 2e-6);
  }
  shader->Release();
}

// Textures, flags and formats at creation; a list of one names no normal map.
TEST_F(RenderBumpShader, Creation) {
  AtLevel(0);
  // Source: position, weights, normal, tangents, colour, lighting colour, texture coordinates.
  pcBumpShader* both = MakeBump(0x3FE, MATERIAL_HARDEDGED | MATERIAL_TRANSPARENT);
  EXPECT_EQ(both->GetTexture(), VekHash("diffuse").Get());
  EXPECT_EQ(both->GetBumpTexture(), VekHash("normalmap").Get());
  EXPECT_EQ(both->GetFlags(), uint32_t{MATERIAL_HARDEDGED});  // hard-edged only
  EXPECT_TRUE(both->IsBound());
  // All but the plain colour, which the lighting colour replaces.
  EXPECT_EQ(both->GetFormat()->GetReadMask(), 0x37Eu);
  EXPECT_EQ(both->GetRenderPhase(kWhite, nullptr), 1u);
  EXPECT_EQ(both->GetZPrepassState(), 1u);
  EXPECT_EQ(both->CreateShadingState(), nullptr);
  both->Release();

  pcBumpShader* one = MakeBump(0x222, 0, kWhite, kWhite, 1);
  EXPECT_EQ(one->GetTexture(), VekHash("diffuse").Get());
  EXPECT_EQ(one->GetBumpTexture(), 0u);
  one->Release();
  pcBumpShader* none = MakeBump(0x222, MATERIAL_TRANSPARENT, kWhite, kWhite, 0);
  EXPECT_EQ(none->GetTexture(), 0u);
  EXPECT_EQ(none->GetBumpTexture(), 0u);
  EXPECT_EQ(none->GetRenderPhase(kWhite, nullptr), 8u);
  none->Release();
  // Without a texture named, coordinates are still read from a source that has them, the
  // first of two sets as of one.
  for (const uint32_t source : {0x222u, 0x422u}) {
    pcBumpShader* untextured = MakeBump(source, 0, kWhite, kWhite, 0);
    EXPECT_EQ(untextured->GetFormat()->GetReadMask(), 0x262u) << std::hex << source;
    untextured->Release();
  }
}

// The sun frame: X across the sun in the horizontal plane, (1, 0, 0) under a vertical sun,
// rebuilt only when the sun moves.
TEST_F(RenderBumpShader, SunFrame) {
  const VekVector3 before = VuvRenderer::GetSunlightDirection();
  lit::SunFrame sun;
  VuvRenderer::SetSunlightDirectionVector(VekVector3(0.0f, -1.0f, 0.0f));
  EXPECT_TRUE(sun.Refresh());
  EXPECT_EQ(sun.x.x, 1.0f);
  EXPECT_EQ(sun.x.y, 0.0f);
  EXPECT_EQ(sun.x.z, 0.0f);
  EXPECT_FLOAT_EQ(sun.y.z, 1.0f);  // (0, -1, 0) x (1, 0, 0)
  EXPECT_FALSE(sun.Refresh());     // the same sun: nothing rebuilt
  VuvRenderer::SetSunlightDirectionVector(VekVector3(0.6f, -0.8f, 0.0f));
  EXPECT_TRUE(sun.Refresh());
  EXPECT_FLOAT_EQ(sun.x.z, -1.0f);  // (d.z, 0, -d.x) normalised
  EXPECT_FLOAT_EQ(sun.y.x, 0.8f);
  EXPECT_FLOAT_EQ(sun.y.y, 0.6f);
  VuvRenderer::SetSunlightDirectionVector(before);
}

// The state of an item on both pipelines.
TEST_F(RenderBumpShader, StatesOfItems) {
  struct Case {
    const char* what;
    bool nearScene;
    bool shadowMap;
    bool bumpMapping;
    uint32_t flags;
    uint32_t format;  // the vertices' format
    uint8_t itemAlpha;
    uint32_t itemFlags;
    uint32_t lighting;
    uint32_t fixedState;
    uint32_t prog1State;
  };
  const uint32_t plain = 0x222;
  const uint32_t lightingColor = 0x322;
  const Case cases[] = {
      {"far scene", false, false, true, 0, plain, 255, 0, 0x13, 0, 0},
      {"opaque, vertex-lit", true, false, false, 0, plain, 255, 0, 0x13, 1, 1},
      {"hard-edged, vertex-lit", true, false, false, 2, plain, 255, 0, 0x13, 3, 2},
      {"shadowed, vertex-lit", true, true, false, 0, plain, 255, 0, 0x13, 6, 5},
      {"specular", true, false, false, kSpecular, plain, 255, 0, 0x13, 2, 9},
      {"specular shadowed", true, true, false, kSpecular, plain, 255, 0, 0x13, 7, 11},
      {"blended", true, false, true, 0, plain, 128, 0, 0x13, 4, 3},
      {"blended specular", true, true, true, kSpecular, plain, 128, 0, 0x13, 5, 12},
      {"unlit", true, false, true, 0, plain, 255, 0, 0, 1, 0},
      {"no lights, per pixel", true, false, true, 0, plain, 255, 0, 0x10, 1, 13},
      {"one light", true, false, true, 0, plain, 255, 0, 0x11, 1, 14},
      {"three lights", true, false, true, 0, plain, 255, 0, 0x13, 1, 15},
      {"three lights hard-edged", true, false, true, 2, plain, 255, 0, 0x13, 3, 18},
      {"three lights shadowed", true, true, true, 0, plain, 255, 0, 0x13, 6, 21},
      {"three lights specular", true, false, true, kSpecular, plain, 255, 0, 0x13, 2, 33},
      {"three lights specular shadowed", true, true, true, kSpecular, plain, 255, 0, 0x13, 7, 36},
      {"lighting colour, three lights", true, true, true, 0, lightingColor, 255, 0, 0x13, 6, 27},
      {"lighting colour, hard-edged", true, true, true, 2, lightingColor, 255, 0, 0x13, 6, 30},
      {"lighting colour, one light", true, false, true, 0, lightingColor, 255, 0, 0x11, 1, 26},
      {"reflection", true, false, true, 0, plain, 255, RENDER_REFLECTION, 0x13, 1, 1},
  };
  for (uint32_t level = 0; level < 2; ++level) {
    AtLevel(level);
    if (level == 1) ReadProg1("Bump", "bump_shader.xml", BumpPassCounts());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (level ? " prog1" : " fixed"));
      VuvRenderer::pcSetNearScene(c.nearScene);
      VuvLight::_bShadowMapEnable = c.shadowMap;
      SetBumpMapping(c.bumpMapping);
      pcBumpShader* shader = MakeBump(c.format, c.flags);
      RenderItem item{};
      item.m_color = VuvColor{255, 255, 255, c.itemAlpha};
      item.m_uiFlags = c.itemFlags;
      item.m_uiLightingFlags = c.lighting;
      ASSERT_TRUE(shader->IsBound());
      EXPECT_EQ(shader->CallGetState(&item), level ? c.prog1State : c.fixedState);
      shader->Release();
    }
  }
}

class RenderBumpShaderDraws : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    normalMap = LoadFlat("normalmap", 128);
    spot = LoadFlat("specularspot", 255);
    volume = LoadFlat("attenuation_volume", 255);
    cube = LoadFlat("specularcubemap", 255);
  }
  const VuvTexture* normalMap = nullptr;
  const VuvTexture* spot = nullptr;
  const VuvTexture* volume = nullptr;
  const VuvTexture* cube = nullptr;
};

// The fixed-function states at the draw: each pass's key states, textures and the material.
TEST_F(RenderBumpShaderDraws, FixedStatesAndPasses) {
  VuvRenderer::pcSetNearScene(true);
  VuvRenderer::SetSunlightDirectionVector(VekVector3(0.0f, -1.0f, 0.0f));
  struct Case {
    const char* what;
    uint32_t flags;
    VuvColor item;
    bool shadowMap;
    size_t passes;
  };
  const Case cases[] = {
      {"1 opaque", 0, kWhite, false, 1},
      {"2 specular", kSpecular, kWhite, false, 2},
      {"3 hard-edged", MATERIAL_HARDEDGED, kWhite, false, 2},
      {"4 blended", 0, VuvColor{255, 255, 255, 128}, false, 1},
      {"5 blended specular hard-edged", kSpecular | MATERIAL_HARDEDGED,
       VuvColor{255, 255, 255, 200}, false, 2},
      {"6 shadowed", 0, kWhite, true, 2},
      {"7 specular shadowed", kSpecular, kWhite, true, 2},
  };
  std::vector<std::vector<DrawSnapshot>> byState;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VuvLight::_bShadowMapEnable = c.shadowMap;
    pcBumpShader* shader = MakeBump(0x222, c.flags, kWhite, VuvColor{255, 128, 0, 255});
    DrawQuad(shader, c.item);
    EXPECT_EQ(draws.size(), c.passes);
    byState.push_back(draws);
    shader->Release();
  }
  VuvLight::_bShadowMapEnable = false;
  for (const auto& d : byState) ASSERT_FALSE(d.empty());
  // 1: colour and fade in one pass; the material carries the specular colour and power.
  const DrawSnapshot& opaque = byState[0][0];
  EXPECT_EQ(opaque.rs[168], 15u);
  EXPECT_EQ(opaque.textures[0], Tex(diffuse));
  EXPECT_EQ(opaque.textures[1], Tex(ramp));
  EXPECT_FLOAT_EQ(opaque.material.Specular.g, 128.0f / 255.0f);
  EXPECT_EQ(opaque.material.Power, 32.0f);
  // 2: the spot pass adds (ONE, ONE) the gloss-weighted specular colour times the spot.
  ASSERT_EQ(byState[1].size(), 2u);
  const DrawSnapshot& spotPass = byState[1][1];
  EXPECT_EQ(spotPass.rs[27], 1u);
  EXPECT_EQ(spotPass.rs[19], 2u);
  EXPECT_EQ(spotPass.rs[20], 2u);
  EXPECT_EQ(spotPass.rs[14], 0u);
  EXPECT_EQ(spotPass.rs[143], 1u);  // normals renormalised
  EXPECT_EQ(spotPass.textures[0], Tex(diffuse));
  EXPECT_EQ(spotPass.textures[1], Tex(spot));
  EXPECT_EQ(spotPass.tss[0][D3DTSS_COLOROP], D3DTOP_SELECTARG2);
  EXPECT_EQ(spotPass.tss[0][D3DTSS_COLORARG2], D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
  EXPECT_EQ(spotPass.tss[1][D3DTSS_TEXCOORDINDEX], D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
  EXPECT_EQ(spotPass.tss[1][D3DTSS_TEXTURETRANSFORMFLAGS], D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
  EXPECT_EQ(spotPass.samp[1][D3DSAMP_ADDRESSU], 3u);
  // 3: alpha-tested at 0x7F, then the fade-only pass.
  EXPECT_EQ(byState[2][0].rs[24], 0x7Fu);
  EXPECT_EQ(byState[2][0].rs[15], 1u);
  EXPECT_EQ(byState[2][1].rs[168], 8u);
  EXPECT_EQ(byState[2][1].rs[23], 3u);
  // 4: blended with the fade multiplied into alpha.
  EXPECT_EQ(byState[3][0].rs[27], 1u);
  EXPECT_EQ(byState[3][0].tss[1][D3DTSS_ALPHAOP], D3DTOP_MODULATE);
  // 5: a hard-edged blended specular item tests its alpha against 1, not a >> 1.
  EXPECT_EQ(byState[4][0].rs[15], 1u);
  EXPECT_EQ(byState[4][0].rs[24], 1u);
  EXPECT_EQ(byState[4][1].textures[1], Tex(spot));
  EXPECT_EQ(byState[4][1].rs[143], 0u);
  // 6: the shadow map on stage 1, then the fade.
  EXPECT_EQ(byState[5][0].textures[1], Tex(shadow));
  EXPECT_EQ(byState[5][1].rs[168], 8u);
  // 7: colour plus spot with alpha from the spot, then the frame times the shadow map.
  EXPECT_EQ(byState[6][0].rs[168], 15u);
  EXPECT_EQ(byState[6][0].textures[1], Tex(spot));
  EXPECT_EQ(byState[6][0].tss[1][D3DTSS_COLOROP], D3DTOP_MODULATEALPHA_ADDCOLOR);
  EXPECT_EQ(byState[6][1].rs[168], 7u);
  EXPECT_EQ(byState[6][1].rs[19], 9u);  // DESTCOLOR
  EXPECT_EQ(byState[6][1].rs[20], 1u);  // ZERO
  EXPECT_EQ(byState[6][1].textures[0], Tex(shadow));
  EXPECT_EQ(byState[6][1].textures[1], Tex(ramp));
}

// With the shadow map on, a specular item's colour-and-spot pass writes the near-scene fade
// into the frame's alpha, as the other opaque near-scene passes do: a gloss map with no alpha
// (matte) does not let the far scene through. The quad at depth 5 lies half way through a fade
// from 2 to 8.
TEST_F(RenderBumpShaderDraws, SpecularShadowedItemWritesTheFadeIntoFrameAlpha) {
  VuvRenderer::pcSetNearScene(true);
  VuvRenderer::pcSetNearSceneStart(2.0f);
  VuvRenderer::pcSetNearSceneEnd(8.0f);
  VuvRenderer::SetSunlightDirectionVector(VekVector3(0.0f, -1.0f, 0.0f));
  std::vector<uint8_t> texels;  // grey with a gloss map of 0 in its alpha
  for (int i = 0; i < 16; ++i) texels.insert(texels.end(), {200, 200, 200, 0});
  LoadTexels("matte", 4, 4, texels);
  const uint32_t textures[2] = {VekHash("matte").Get(), VekHash("normalmap").Get()};
  auto* shader = static_cast<pcBumpShader*>(pcVuvShader::Create(
      VekHash("Bump").Get(), 0x222, textures, 2, kSpecular, kWhite, kWhite));
  VuvLight::_bShadowMapEnable = true;
  ClearFrame(VuvColor{0, 0, 0, 0});
  DrawQuad(shader);
  VuvLight::_bShadowMapEnable = false;
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].textures[2], Tex(ramp));
  EXPECT_NEAR(Pixel(32, 32)[3], 128, 4);
  shader->Release();
}

// Per-pixel Prog1 passes with three omni lights: textures per pass, the light constants and the
// additive light pass.
TEST_F(RenderBumpShaderDraws, Prog1PerPixelLightPasses) {
  AtLevel(1);
  ReadProg1("Bump", "bump_shader.xml", BumpPassCounts());
  VuvRenderer::pcSetNearScene(true);
  SetBumpMapping(true);
  VuvLight::_colorSunlight = VuvColor{200, 100, 50, 255};
  VuvOmniLight red(VekSphere(1, 2, 3, 4), VuvColor{255, 0, 0, 255});
  VuvOmniLight green(VekSphere(5, 6, 7, 8), VuvColor{0, 255, 0, 255});
  VuvOmniLight blue(VekSphere(9, 10, 11, 2), VuvColor{0, 0, 255, 255});
  VuvLightingState lights = {};
  lights.m_apLights[0] = &red;
  lights.m_apLights[1] = &green;
  lights.m_apLights[2] = &blue;
  lights.m_colorAmbient = VuvColor{51, 102, 153, 255};
  lights.m_fSunlightFactor = 2.0f;  // 200 x 2 clamps at 255

  pcBumpShader* shader = MakeBump(0x222, 0, VuvColor{255, 255, 255, 255});
  DrawQuad(shader, kWhite, 0, &lights);  // state 15: two passes
  ASSERT_EQ(draws.size(), 2u);
  const DrawSnapshot& base = draws[0];
  EXPECT_EQ(base.rs[168], 15u);
  EXPECT_EQ(base.rs[27], 0u);
  EXPECT_EQ(base.textures[0], Tex(diffuse));
  EXPECT_EQ(base.textures[1], Tex(normalMap));
  EXPECT_EQ(base.textures[2], Tex(volume));
  EXPECT_EQ(base.samp[2][D3DSAMP_ADDRESSW], 3u);
  EXPECT_EQ(base.vc[4][0], 1.0f);  // c34: the first light's position and 1 / radius
  EXPECT_EQ(base.vc[4][2], 3.0f);
  EXPECT_EQ(base.vc[4][3], 0.25f);
  EXPECT_FLOAT_EQ(base.pc[0][1], 102.0f / 255.0f);  // ambient
  EXPECT_EQ(base.pc[0][3], 1.0f);
  EXPECT_EQ(base.pc[1][0], 1.0f);  // sunlight 255
  EXPECT_FLOAT_EQ(base.pc[1][2], 100.0f / 255.0f);
  EXPECT_EQ(base.pc[2][0], 1.0f);  // red
  EXPECT_EQ(base.pc[2][1], 0.0f);
  // The light pass adds lights 1 and 2, red, green and blue writes only.
  const DrawSnapshot& more = draws[1];
  EXPECT_EQ(more.rs[168], 7u);
  EXPECT_EQ(more.rs[27], 1u);
  EXPECT_EQ(more.rs[19], 2u);
  EXPECT_EQ(more.rs[20], 2u);
  EXPECT_EQ(more.textures[2], Tex(volume));
  EXPECT_EQ(more.textures[3], Tex(volume));
  EXPECT_EQ(more.pc[2][1], 1.0f);  // green
  EXPECT_EQ(more.pc[3][2], 1.0f);  // blue
  EXPECT_EQ(more.vc[4][0], 5.0f);
  EXPECT_EQ(more.vc[5][3], 0.5f);

  // Two lights: the light pass's second entry is empty, (0, 0, 0, 1), and its register stays.
  lights.m_apLights[2] = nullptr;
  DrawQuad(shader, kWhite, 0, &lights);  // state 15 again
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1].pc[3][2], 0.0f);
  EXPECT_EQ(draws[1].pc[3][3], 1.0f);
  EXPECT_EQ(draws[1].vc[5][0], 0.0f);  // c35 as Begin left it
  EXPECT_EQ(draws[1].vc[5][3], 1.0f);
  shader->Release();
}

// The upload cache: the same lighting state and colours upload no vertex constants, but the
// pixel constants are written for every item.
TEST_F(RenderBumpShaderDraws, Prog1UploadCache) {
  AtLevel(1);
  ReadProg1("Bump", "bump_shader.xml", BumpPassCounts());
  VuvOmniLight red(VekSphere(1, 2, 3, 4), VuvColor{255, 0, 0, 255});
  VuvLightingState lights = {};
  lights.m_apLights[0] = &red;
  lights.m_fSunlightFactor = 0.0f;  // black sunlight
  pcBumpShader* shader = MakeBump(0x222, 0, VuvColor{200, 100, 50, 255});
  RenderItem item{};
  item.m_color = kWhite;
  item.m_uiShaderState = 14;
  item.m_pLightingState = &lights;
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  const float garbage[4] = {9, 9, 9, 9};

  shader->CallBegin(14, 0);
  const uint32_t before = Uploads();
  shader->CallRender(&item, 0);
  EXPECT_EQ(Uploads(), before + 1);
  device->SetPixelShaderConstantF(2, garbage, 1);
  device->SetPixelShaderConstantF(1, garbage, 1);
  shader->CallRender(&item, 0);
  EXPECT_EQ(Uploads(), before + 1);  // nothing changed: no vertex constants
  EXPECT_EQ(device->GetPixelShaderConstant(2)[0], 1.0f);  // but the pixel constants again
  EXPECT_EQ(device->GetPixelShaderConstant(1)[0], 0.0f);
  EXPECT_EQ(device->GetPixelShaderConstant(1)[3], 1.0f);
  VuvLightingState other = lights;
  item.m_pLightingState = &other;
  shader->CallRender(&item, 0);
  EXPECT_EQ(Uploads(), before + 2);  // another lighting state
  shader->Release();
}

// Per-pixel specular: the last pass draws the normal map with the cube map and the weights; a
// vertex-lit specular pass projects the spot with two thirds of the specular colour.
TEST_F(RenderBumpShaderDraws, Prog1SpecularPasses) {
  AtLevel(1);
  ReadProg1("Bump", "bump_shader.xml", BumpPassCounts());
  VuvRenderer::pcSetNearScene(true);
  VuvRenderer::SetSunlightDirectionVector(VekVector3(0.0f, -1.0f, 0.0f));
  SetBumpMapping(true);
  VuvLightingState none = {};
  pcBumpShader* shader = MakeBump(0x222, kSpecular, kWhite, VuvColor{255, 150, 30, 255});
  shader->SetData(55.0f, 0.0f);
  DrawQuad(shader, kWhite, 0, &none);  // state 31: base and specular pass
  ASSERT_EQ(draws.size(), 2u);
  const DrawSnapshot& last = draws[1];
  EXPECT_EQ(last.textures[0], Tex(normalMap));
  EXPECT_EQ(last.textures[1], nullptr);
  EXPECT_EQ(last.textures[2], nullptr);
  EXPECT_EQ(last.textures[3], Tex(cube));
  EXPECT_NEAR(last.pc[4][1], 0.499985f, 1e-5);
  EXPECT_NEAR(last.pc[4][2], 0.500015f, 1e-5);
  EXPECT_EQ(last.vc[6][0], 1.0f);  // c36: the sun frame's X
  EXPECT_FLOAT_EQ(last.vc[3][1], 150.0f / 255.0f);  // c33: the specular colour

  SetBumpMapping(false);
  DrawQuad(shader, kWhite, 0, &none);  // state 9: vertex-lit, specular in its last pass
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].textures[1], Tex(spot));
  EXPECT_EQ(draws[0].tss[1][D3DTSS_TEXTURETRANSFORMFLAGS], D3DTTFF_PROJECTED);
  EXPECT_FLOAT_EQ(draws[1].vc[3][1], 99.0f / 255.0f);  // trunc(150 x 0.666)
  EXPECT_EQ(draws[1].vc[3][3], 1.0f);
  shader->Release();
}

}  // namespace
