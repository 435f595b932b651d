#include "render/shaders/pcNormalShader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LitShaderFixture.h"
#include "tests/port/d3d/GLCallCount.h"
#include "render/pcVuvShaderProgram.h"
#include "render/VuvOmniLight.h"
#include "core/VekSphere.h"
#include "tools/render/DemoShaderDefs.h"

namespace {

using namespace lit_test;

constexpr uint32_t kNormal = 0xE68B9C52u;

pcNormalShader* MakeNormal(uint32_t format, uint32_t flags, VuvColor color = kWhite,
                           uint32_t texture = 0) {
  return static_cast<pcNormalShader*>(
      pcVuvShader::Create(kNormal, format, &texture, 1, flags, color, VuvColor{0, 0, 0, 0}));
}

ShaderDef NormalDef(const ShaderDefPipe& pipe) {
  return OnePipeDef("Normal", "normal_shader.xml", pipe);
}

class RenderNormalShader : public LitShaderTest {
 protected:
  // Normal's programmable definition: states 0-8 of one pass, no programs.
  static void ReadProg1Definition() {
    ReadProg1("Normal", "normal_shader.xml", std::vector<uint32_t>(9, 1));
  }
};

TEST_F(RenderNormalShader, CreationFlagsFormatsAndPhase) {
  VuvRenderer::pcSetPipelineLevel(0);
  pcVuvShader::Init();
  struct Case {
    uint32_t flags;
    uint32_t keptFlags;
    uint32_t zMask;  // 0: no z-prepass format
    uint32_t phase;
  };
  const uint32_t source = 0x3BE;  // position, weights, normal, colour, lighting colour, tex1
  const uint32_t requested = 0x33E;
  const Case cases[] = {
      {0x0, 0x0, 0x1E, 1},  {0x2, 0x2, 0x39E, 1},  // hard-edged
      {0x6, 0x2, 0x39E, 1},                        // hard-edged and transparent: hard-edged only
      {0x4, 0x4, 0, 8},                            // transparent
      {0x86, 0x86, 0, 8},                          // hard-edged additive keeps transparent
      {0x80, 0x80, 0, 8},                          // additive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    pcNormalShader* shader = MakeNormal(source, c.flags);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetFlags(), c.keptFlags);
    ASSERT_NE(shader->GetFormat(), nullptr);
    EXPECT_EQ(shader->GetFormat()->GetReadMask(), requested);
    if (c.zMask) {
      ASSERT_NE(shader->GetZPrepassFormat(), nullptr);
      EXPECT_EQ(shader->GetZPrepassFormat()->GetReadMask(), requested & c.zMask);
    } else {
      EXPECT_EQ(shader->GetZPrepassFormat(), nullptr);
    }
    EXPECT_EQ(shader->GetRenderPhase(kWhite, nullptr), c.phase);
    EXPECT_EQ(shader->GetRenderPhase(VuvColor{255, 255, 255, 254}, nullptr), 8u);
    EXPECT_EQ(shader->GetZPrepassState(), (c.keptFlags & 2) ? 1u : 0u);
    shader->Release();
  }
  // A colour without lighting colour asks for the plain colour.
  pcNormalShader* plain = MakeNormal(0x2A2, 0);
  EXPECT_EQ(plain->GetFormat()->GetReadMask(), 0x2A2u);
  plain->Release();

  EXPECT_EQ(
      pcNormalShader::MaterialColor(VuvColor{200, 200, 200, 255}, VuvColor{128, 128, 128, 255}),
      (VuvColor{100, 100, 100, 255}));
}

// The state an item gets, for both pipelines.
TEST_F(RenderNormalShader, StatesOfItems) {
  struct Case {
    const char* what;
    bool nearScene;
    bool shadowMap;
    uint32_t flags;  // material flags
    uint8_t materialAlpha;
    uint8_t itemAlpha;
    uint32_t itemFlags;
    uint32_t lighting;  // the item's lighting flags
    bool screenSpace;
    uint32_t fixedState;
    uint32_t prog1State;
  };
  const Case cases[] = {
      {"far scene", false, true, 0, 255, 255, 0, 0x10, false, 0, 0},
      {"opaque", true, false, 0, 255, 255, 0, 0x10, false, 1, 1},
      {"hard-edged", true, false, 2, 255, 255, 0, 0x10, false, 2, 2},
      {"opaque shadowed", true, true, 0, 255, 255, 0, 0x10, false, 4, 5},
      {"hard-edged shadowed", true, true, 2, 255, 255, 0, 0x10, false, 4, 6},
      {"unlit never shadowed", true, true, 0, 255, 255, 0, 0, false, 1, 1},
      {"vertex-lit never shadowed", true, true, 0, 255, 255, RENDERITEM_VERTEXLIT, 0x10, false, 1,
       1},
      {"sort-last never shadowed", true, true, 0, 255, 255, RENDERITEM_SORTLAST, 0x10, false, 1, 1},
      {"post-shadow never shadowed", true, true, 0, 255, 255, RENDERITEM_POSTSHADOW, 0x10, false, 1,
       1},
      {"item alpha 254", true, false, 0, 255, 254, 0, 0x10, false, 3, 3},
      {"material alpha 254", true, false, 0, 254, 255, 0, 0x10, false, 3, 3},
      {"z-writing transparent", true, false, 0, 255, 255, RENDERITEM_ZWRITINGTRANSPARENT, 0x10,
       false, 3, 3},
      {"transparent shadowed", true, true, 4, 255, 255, 0, 0x10, false, 3, 7},
      {"hard-edged additive", true, false, 0x86, 255, 255, 0, 0x10, false, 3, 4},
      {"hard-edged additive shadowed", true, true, 0x86, 255, 255, 0, 0x10, false, 3, 8},
  };
  for (int level = 0; level < 2; ++level) {
    pcVuvShader::Cleanup();
    VuvRenderer::pcSetPipelineLevel(static_cast<uint32_t>(level));
    pcVuvShader::Init();
    if (level == 1) ReadProg1Definition();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (level ? " prog1" : " fixed"));
      VuvRenderer::pcSetNearScene(c.nearScene);
      VuvLight::_bShadowMapEnable = c.shadowMap;
      VuvRenderer::pcEnableScreenSpaceShadow(c.screenSpace);
      pcNormalShader* shader = MakeNormal(0x222, c.flags, VuvColor{255, 255, 255, c.materialAlpha});
      RenderItem item{};
      item.m_color = VuvColor{255, 255, 255, c.itemAlpha};
      item.m_uiFlags = c.itemFlags;
      item.m_uiLightingFlags = c.lighting;
      EXPECT_TRUE(shader->IsBound());
      if (shader->IsBound()) {
        EXPECT_EQ(shader->CallGetState(&item), level ? c.prog1State : c.fixedState);
      }
      shader->Release();
    }
  }
  VuvRenderer::pcEnableScreenSpaceShadow(false);
}

// Prog1 uploads c30-c32 only when colour or transform changed since the last upload.
TEST_F(RenderNormalShader, Prog1ConstantsUploadOnChange) {
  VuvRenderer::pcSetPipelineLevel(1);
  pcVuvShader::Init();
  ReadProg1Definition();
  pcNormalShader* shader = MakeNormal(0x222, 0, VuvColor{200, 100, 50, 255});
  ASSERT_TRUE(shader->IsBound());
  VuvShadingState* state = shader->CreateShadingState();
  VuvTextureTransform* t = state->GetTextureTransformParam(SHADINGPARAM_TEXTURETRANSFORM);
  ASSERT_NE(t, nullptr);
  *t = {1, 2.0f, 0.5f, 0.25f, 3.0f, 0.125f, 0.75f};

  RenderItem plain{};
  plain.m_color = kWhite;
  plain.m_uiShaderState = 1;
  RenderItem transformed = plain;
  transformed.m_pShadingState = state;

  auto uploads = [] { return VuvRenderer::pcGetStateCounts(kVuvStateConstants).passed; };
  shader->CallBegin(1, 0);
  const pcVuvVertexShaderConstantRegister* c = VuvRenderer::pcGetVertexShaderConstants();
  EXPECT_EQ(c[30].v[0], 1.0f);
  uint32_t before = uploads();
  shader->CallRender(&plain, 0);  // the material colour differs from Begin's white
  EXPECT_EQ(uploads(), before + 1);
  EXPECT_FLOAT_EQ(c[30].v[0], 200.0f / 255.0f);
  shader->CallRender(&plain, 0);  // same colour, no transform: nothing
  EXPECT_EQ(uploads(), before + 1);
  shader->CallRender(&transformed, 0);
  shader->CallRender(&transformed, 0);  // a transform always uploads
  EXPECT_EQ(uploads(), before + 3);
  EXPECT_EQ(c[31].v[0], 2.0f);    // t1
  EXPECT_EQ(c[31].v[1], 0.25f);   // t3
  EXPECT_EQ(c[31].v[3], 0.125f);  // t5
  EXPECT_EQ(c[32].v[0], 0.5f);    // t2
  EXPECT_EQ(c[32].v[3], 0.75f);   // t6
  shader->CallRender(&plain, 0);  // the item after a transform uploads again
  EXPECT_EQ(uploads(), before + 4);
  EXPECT_EQ(c[31].v[0], 1.0f);
  EXPECT_EQ(c[32].v[1], 1.0f);
  state->Release();
  shader->Release();
}

// ---- at the device's draw hook ----

class RenderNormalShaderDraws : public LitShaderDraws {
 protected:
  static void ReadProg1Definition() {
    ReadProg1("Normal", "normal_shader.xml", std::vector<uint32_t>(9, 1));
  }
  // Submits one item of a new shader and flushes.
  void Draw(uint32_t flags, VuvColor material, VuvColor item, uint32_t itemFlags = 0) {
    pcNormalShader* shader = MakeNormal(0x222, flags, material, VekHash("diffuse"));
    DrawQuad(shader, item, itemFlags);
    shader->Release();
  }
  // A 4 x 4 texture of the name, every byte 200 (a grey of alpha 200).
  static void LoadGrey(const char* name) { ASSERT_NE(LoadFlat(name, 200), nullptr); }

  // One frame: cleared to the colour, the quad drawn with a new shader of the material.
  void DrawFrame(pcVuvPrimitive* prim, uint32_t flags, uint32_t texture, VuvColor clear) {
    ClearFrame(clear);
    pcNormalShader* shader = MakeNormal(0x202, flags, kWhite, texture);
    DrawItem(prim, shader);
    shader->Release();
  }
};

// The fixed-function states and passes, checked at each draw by a few key states.
TEST_F(RenderNormalShaderDraws, FixedPipelineStatesAndPasses) {
  VuvRenderer::pcSetNearScene(true);

  // Opaque: one pass writing colour and the fade into alpha from stage 1.
  Draw(0, kWhite, kWhite);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rs[168], 15u);
  EXPECT_EQ(draws[0].textures[0], Tex(diffuse));
  EXPECT_EQ(draws[0].textures[1], Tex(ramp));
  EXPECT_EQ(draws[0].tss[1][D3DTSS_TEXCOORDINDEX], D3DTSS_TCI_CAMERASPACEPOSITION);
  EXPECT_EQ(draws[0].tss[1][D3DTSS_ALPHAARG1], D3DTA_TEXTURE);
  EXPECT_EQ(draws[0].samp[1][D3DSAMP_ADDRESSU], 3u);
  EXPECT_EQ(draws[0].rs[14], 1u);  // z written

  // Hard-edged: alpha-tested colour, then the fade-only pass at equal depth.
  Draw(MATERIAL_HARDEDGED, kWhite, kWhite);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].rs[168], 7u);
  EXPECT_EQ(draws[0].rs[15], 1u);
  EXPECT_EQ(draws[0].rs[24], 0x7Fu);
  EXPECT_EQ(draws[0].textures[0], Tex(diffuse));
  EXPECT_EQ(draws[1].rs[168], 8u);
  EXPECT_EQ(draws[1].rs[23], 3u);  // ZFUNC EQUAL
  EXPECT_EQ(draws[1].rs[14], 0u);
  EXPECT_EQ(draws[1].rs[15], 0u);
  EXPECT_EQ(draws[1].textures[0], Tex(ramp));
  EXPECT_EQ(draws[1].tss[1][D3DTSS_COLOROP], D3DTOP_DISABLE);

  // Blended by the item's alpha; additive hard-edged blends onto the frame with a >> 1.
  Draw(0, kWhite, VuvColor{255, 255, 255, 128});
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rs[27], 1u);
  EXPECT_EQ(draws[0].rs[19], 5u);
  EXPECT_EQ(draws[0].rs[20], 6u);
  EXPECT_EQ(draws[0].rs[15], 0u);
  Draw(0x86, VuvColor{255, 255, 255, 200}, kWhite);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rs[20], 2u);
  EXPECT_EQ(draws[0].rs[15], 1u);
  EXPECT_EQ(draws[0].rs[24], 100u);
  EXPECT_EQ(draws[0].rs[14], 0u);

  // Shadowed: the shadow map projected on stage 1, then the fade-only pass.
  VuvLight::_bShadowMapEnable = true;
  VuvLight::_uiShadowMapWrapMode = 1;
  Draw(0, VuvColor{200, 200, 200, 255}, VuvColor{128, 128, 128, 255});
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].textures[1], Tex(shadow));
  EXPECT_EQ(draws[0].tss[1][D3DTSS_TEXTURETRANSFORMFLAGS], 0x103u);
  EXPECT_EQ(draws[0].tss[1][D3DTSS_COLOROP], D3DTOP_MODULATE);
  EXPECT_EQ(draws[0].samp[1][D3DSAMP_ADDRESSU], 1u);
  EXPECT_EQ(draws[0].tss[0][D3DTSS_ALPHAOP], D3DTOP_SELECTARG1);
  EXPECT_NEAR(draws[0].material.Diffuse.r, 100.0f / 255.0f, 1e-6);  // 200 x 128 = 100
  EXPECT_NEAR(draws[0].material.Ambient.g, 100.0f / 255.0f, 1e-6);
  EXPECT_EQ(draws[1].rs[168], 8u);
  // A vertex-lit item never receives it.
  Draw(0, kWhite, kWhite, RENDERITEM_VERTEXLIT);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].textures[1], Tex(ramp));

  // The far scene: one modulated pass, stage 1 off.
  VuvRenderer::pcSetNearScene(false);
  Draw(0, kWhite, kWhite);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rs[168], 7u);
  EXPECT_EQ(draws[0].tss[0][D3DTSS_ALPHAOP], D3DTOP_MODULATE);
  EXPECT_EQ(draws[0].tss[1][D3DTSS_COLOROP], D3DTOP_DISABLE);
}

// The Prog1 states at the draw: colour writes, the alpha reference (a >> 1 only in the far
// scene), the shadow map of states 5 to 8, the additive blend and the RVF_COLOR ambient.
TEST_F(RenderNormalShaderDraws, Prog1StatesAtTheDraw) {
  pcVuvShader::Cleanup();
  VuvRenderer::pcSetPipelineLevel(1);
  pcVuvShader::Init();
  ReadProg1Definition();
  const VuvColor half{255, 255, 255, 200};

  VuvRenderer::pcSetNearScene(false);
  Draw(MATERIAL_HARDEDGED, half, kWhite);  // state 0 (blended by its alpha 200)
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rs[168], 7u);
  EXPECT_EQ(draws[0].rs[24], 100u);
  EXPECT_EQ(draws[0].rs[15], 1u);

  VuvRenderer::pcSetNearScene(true);
  Draw(MATERIAL_HARDEDGED, kWhite, kWhite);  // state 2: the near scene tests against 1
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rs[168], 15u);
  EXPECT_EQ(draws[0].rs[24], 1u);
  EXPECT_EQ(draws[0].rs[27], 0u);

  Draw(0x86, kWhite, kWhite);  // hard-edged additive: state 4, blended onto the frame
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rs[27], 1u);
  EXPECT_EQ(draws[0].rs[20], 2u);
  EXPECT_EQ(draws[0].rs[14], 0u);

  VuvLight::_bShadowMapEnable = true;
  VuvLight::_uiShadowMapWrapMode = 1;
  Draw(0, kWhite, kWhite);  // state 5
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].textures[1], Tex(shadow));
  EXPECT_EQ(draws[0].tss[1][D3DTSS_TEXTURETRANSFORMFLAGS], D3DTTFF_PROJECTED);
  EXPECT_EQ(draws[0].samp[1][D3DSAMP_ADDRESSU], 1u);
  EXPECT_EQ(draws[0].rs[15], 0u);
  VuvLight::_bShadowMapEnable = false;

  // Back to Fixed: vertex colours without lights take a non-white material as the ambient.
  pcVuvShader::Cleanup();
  VuvRenderer::pcSetPipelineLevel(0);
  pcVuvShader::Init();
  pcNormalShader* shader = MakeNormal(0x2A2, 0, VuvColor{200, 100, 50, 255}, VekHash("diffuse"));
  struct Vertex {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
  };
  pcVuvPrimitive* prim =
      pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 0x2A2, sizeof(Vertex), 4, 0, false);
  prim->SetBoundingBox(VekBox(-1, -1, -5, 1, 1, -5));
  auto* v = static_cast<Vertex*>(prim->BeginVertexData());
  for (int i = 0; i < 4; ++i)
    v[i] = {i & 1 ? 1.0f : -1.0f, i & 2 ? -1.0f : 1.0f, -5, 0, 0, 1, 0xFFFFFFFFu, 0, 0};
  prim->EndVertexData();
  DrawItem(prim, shader, kWhite, RENDERITEM_UNLIT);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rs[139], 0xFFC86432u);
  EXPECT_EQ(draws[0].rs[141], 1u);
  EXPECT_EQ(draws[0].rs[145], uint32_t{D3DMCS_COLOR1});
  prim->Release();
  shader->Release();
}

// A shading state's texture replaces the shader's own; its transform reaches stage 0.
TEST_F(RenderNormalShaderDraws, ShadingStateTextureAndTransform) {
  VuvRenderer::pcSetNearScene(true);
  VuvTexture* other =
      new VuvTexture(4, 4, D3DFMT_A8R8G8B8, 1, 0, D3DPOOL_MANAGED, VekHash("other"));
  pcNormalShader* shader = MakeNormal(0x222, 0, kWhite, VekHash("diffuse"));
  VuvShadingState* state = shader->CreateShadingState();
  *state->GetIntParam(SHADINGPARAM_TEXTURE) = VekHash("other");
  *state->GetTextureTransformParam(SHADINGPARAM_TEXTURETRANSFORM) = {1, 2, 0, 0, 1, 0.5f, 0};
  pcVuvPrimitive* prim = Quad();
  DrawItem(prim, shader, kWhite, 0, state);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].textures[0], other->GetDeviceTexture());
  EXPECT_EQ(draws[0].tss[0][D3DTSS_TEXTURETRANSFORMFLAGS], D3DTTFF_COUNT2);
  BXMatrix44 m{};
  VuvRenderer::pcGetDevice()->GetTransform(16, &m);
  const float* f = reinterpret_cast<const float*>(&m);
  EXPECT_EQ(f[0], 2.0f);  // X axis (t1, t2)
  EXPECT_EQ(f[8], 0.5f);  // Z axis (t5, t6): the translation of u
  prim->Release();
  state->Release();
  shader->Release();
  delete other;
}

// The z-prepass of a hard-edged material: its texture, a >> 1 and the reduced format.
TEST_F(RenderNormalShaderDraws, ZPrepassOfHardEdgedMaterial) {
  pcNormalShader* shader =
      MakeNormal(0x222, MATERIAL_HARDEDGED, VuvColor{255, 255, 255, 200}, VekHash("diffuse"));
  pcVuvPrimitive* prim = Quad();
  RenderItem item{};
  item.m_pPrim = prim;
  item.m_color = kWhite;
  draws.clear();
  shader->RenderZPrepass(&item);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].textures[0], Tex(diffuse));
  EXPECT_EQ(draws[0].rs[24], 100u);
  EXPECT_EQ(VuvRenderer::pcGetCurrentFormat(), shader->GetZPrepassFormat());
  EXPECT_EQ(shader->GetZPrepassFormat()->GetReadMask(), 0x202u);
  prim->Release();
  shader->Release();
}

// Pixels: a hard-edged quad whose texture is transparent on its left half shows the clear
// colour there and the white texture on the right.
TEST_F(RenderNormalShaderDraws, HardEdgedQuadShowsTheClearColourWhereTransparent) {
  std::vector<uint8_t> texels;
  for (int u = 0; u < 64; ++u)
    texels.insert(texels.end(), {255, 255, 255, uint8_t(u < 32 ? 0 : 255)});
  TextureDesc half;
  half.name = "halfalpha";
  TextureEncodingDesc e;
  e.format = 21;
  e.width = 64;
  e.height = 1;
  e.faces = {{TextureLevelDesc{0, texels, -1}}};
  half.encodings = {e};
  ASSERT_NE(Load(half), nullptr);
  pcVuvPrimitive* prim = ScreenQuad(5);
  DrawFrame(prim, MATERIAL_HARDEDGED, VekHash("halfalpha"), VuvColor{20, 40, 200, 0});
  const Rgba left = Pixel(10, 32);
  const Rgba right = Pixel(54, 32);
  EXPECT_NEAR(left[0], 20, 2);
  EXPECT_NEAR(left[1], 40, 2);
  EXPECT_NEAR(left[2], 200, 2);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(right[c], 255, 2);
  prim->Release();
}

// Pixels: with the near scene from 10 to 30, an opaque quad writes the fade into the frame's
// alpha (255 before the start, about 128 half way, 0 past the end); the hard-edged material's
// fade-only pass changes no colour.
TEST_F(RenderNormalShaderDraws, NearSceneFadeInFrameAlpha) {
  VuvRenderer::pcSetNearScene(true);
  VuvRenderer::pcSetNearSceneStart(10.0f);
  VuvRenderer::pcSetNearSceneEnd(30.0f);
  struct Case {
    float depth;
    int alpha;
    int tolerance;
  };
  const Case cases[] = {{5, 255, 0}, {20, 128, 3}, {40, 0, 0}};
  LoadGrey("grey200");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    pcVuvPrimitive* prim = ScreenQuad(c.depth);
    DrawFrame(prim, 0, VekHash("grey200"), VuvColor{0, 0, 0, 77});
    const Rgba opaque = Pixel(32, 32);
    EXPECT_NEAR(opaque[3], c.alpha, c.tolerance);
    DrawFrame(prim, MATERIAL_HARDEDGED, VekHash("grey200"), VuvColor{0, 0, 0, 77});
    const Rgba hard = Pixel(32, 32);
    EXPECT_NEAR(hard[3], c.alpha, c.tolerance);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(hard[ch], opaque[ch]);
    prim->Release();
  }
}

// Pixels: a textured quad under the sun shows texture x material x (ambient + N.L sun).
TEST_F(RenderNormalShaderDraws, TexturedQuadUnderTheSun) {
  LoadGrey("grey200");
  // The sun travels down and away at 60 degrees from the quad's normal: N . L = 0.5.
  VuvLight::_d3dSunLight = {};
  VuvLight::_d3dSunLight.Type = D3DLIGHT_DIRECTIONAL;
  VuvLight::_d3dSunLight.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  VuvLight::_d3dSunLight.Direction = {0.0f, -0.8660254f, -0.5f};
  VuvLightingState sun = {};
  sun.m_colorAmbient = {51, 51, 51, 255};  // 0.2
  sun.m_fSunlightFactor = 1.0f;
  VuvRenderer::pcSetClearColor(VuvColor{0, 0, 0, 0});
  VuvRenderer::BeginFrame();
  pcNormalShader* shader = MakeNormal(0x222, 0, VuvColor{200, 200, 200, 255}, VekHash("grey200"));
  pcVuvPrimitive* prim = Quad();
  DrawItem(prim, shader, kWhite, 0, nullptr, &sun);
  // 255 x (200/255) x (200/255) x (0.2 + 0.5) = 109.8
  const Rgba p = Pixel(32, 32);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], 110, 2) << "channel " << c;
  EXPECT_EQ(Pixel(0, 0), (Rgba{0, 0, 0, 0}));
  prim->Release();
  shader->Release();
}

// Pixels: state 4 under a 2 x 2 shadow map, black in one texel, projected over world X and Y
// onto a quad facing the camera, darkens only the quarter under the black texel.
TEST_F(RenderNormalShaderDraws, ShadowMapDarkensUnderItsBlackTexel) {
  LoadGrey("grey200");
  TextureDesc map;
  map.name = "shadow2x2";
  TextureEncodingDesc e;
  e.format = 21;
  e.width = 2;
  e.height = 2;
  // Texels B, G, R, A by rows: black at (0, 0), white elsewhere.
  e.faces = {{TextureLevelDesc{
      0, {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}, -1}}};
  map.encodings = {e};
  const VuvTexture* shadowMap = Load(map);
  ASSERT_NE(shadowMap, nullptr);
  VuvLight::_pShadowMapTexture = shadowMap;
  VuvLight::_uiShadowMapWrapMode = 3;
  VuvLight::_bShadowMapEnable = true;
  // u = x / 2 + 1/2, v = y / 2 + 1/2, divided by 1.
  VuvLight::_vShadowMapTransformU = VekVector4(0.5f, 0.0f, 0.0f, 0.5f);
  VuvLight::_vShadowMapTransformV = VekVector4(0.0f, 0.5f, 0.0f, 0.5f);
  VuvLight::_vShadowMapTransformW = VekVector4(0.0f, 0.0f, 0.0f, 1.0f);
  VuvRenderer::pcSetNearScene(true);
  VuvLightingState bright = {};
  bright.m_colorAmbient = {255, 255, 255, 255};
  VuvRenderer::pcSetClearColor(VuvColor{0, 0, 0, 0});
  VuvRenderer::BeginFrame();
  pcNormalShader* shader = MakeNormal(0x222, 0, kWhite, VekHash("grey200"));
  pcVuvPrimitive* prim = Quad();
  DrawItem(prim, shader, kWhite, 0, nullptr, &bright);
  EXPECT_EQ(draws.size(), 2u);  // state 4: shadowed colour, then the fade
  // World (+-0.5, +-0.5, -5) lies at pixels 32 -+ 3.4: the texel centres of the map.
  const Rgba dark = Pixel(28, 35);  // x < 0, y < 0: the black texel
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(dark[c], 0, 2) << "channel " << c;
  for (const auto& [x, y] : {std::pair{35, 35}, std::pair{28, 28}, std::pair{35, 28}}) {
    const Rgba lit = Pixel(x, y);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(lit[c], 200, 2) << x << "," << y << " channel " << c;
  }
  prim->Release();
  shader->Release();
  VuvLight::_vShadowMapTransformU = VekVector4(1.0f, 0.0f, 0.0f, 0.0f);
  VuvLight::_vShadowMapTransformV = VekVector4(0.0f, 1.0f, 0.0f, 0.0f);
  VuvLight::_pShadowMapTexture = shadow;
}

// The test programs of Prog1: position by the model-view-projection, texture coordinates
// through c31 and c32, colour c30 times the texture.
const char* const kProg1Vertex =
    "*****arb*****\ndcl_position0 v0\ndcl_texcoord0 v7\n!!ARBvp1.0\n"
    "PARAM mvp[4] = { state.matrix.mvp };\n"
    "DP4 result.position.x, mvp[0], vertex.attrib[0];\nDP4 result.position.y, mvp[1], "
    "vertex.attrib[0];\n"
    "DP4 result.position.z, mvp[2], vertex.attrib[0];\nDP4 result.position.w, mvp[3], "
    "vertex.attrib[0];\n"
    "MOV result.color, program.env[30];\n"
    "DP4 result.texcoord[0].x, program.env[31], vertex.attrib[7];\n"
    "DP4 result.texcoord[0].y, program.env[32], vertex.attrib[7];\nEND\n";
const char* const kProg1Pixel =
    "*****arb*****\n!!ARBfp1.0\nTEMP t;\nTEX t, fragment.texcoord[0], texture[0], %0;\n"
    "MUL result.color, t, fragment.color;\nEND\n";

// Pixels: at pipeline 1, with a "SHDR" definition carrying the test programs, an unlit
// textured quad with a texture transform matches its pipeline-0 picture.
TEST_F(RenderNormalShaderDraws, Prog1PictureMatchesFixedFunction) {
  if (!VuvRenderer::pcGetDevice()->GetVertexProgramManager())
    GTEST_SKIP() << "no ARB vertex programs";
  InDataFolder data;
  ShaderDefPipe pipe;
  pipe.pipeline = 1;
  pipe.vertexPrograms = {{{0x50, 0x31}, kProg1Vertex}};
  pipe.pixelPrograms = {{{0x50, 0x32}, kProg1Pixel}};
  for (uint32_t st = 0; st < 9; ++st) pipe.states.push_back({st, {{0x10, {{0, 0}}, 0}}, -1});
  const ShaderDef def = NormalDef(pipe);
  ASSERT_TRUE(WriteShaderDefPrograms(data.folder.Path(), def));

  // Four texels across: red, green, blue, white; the transform shows the middle half.
  TextureDesc strip;
  strip.name = "strip";
  TextureEncodingDesc e;
  e.format = 21;
  e.width = 4;
  e.height = 1;
  e.faces = {{TextureLevelDesc{
      0, {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255}, -1}}};
  strip.encodings = {e};
  ASSERT_NE(Load(strip), nullptr);

  auto picture = [&](uint32_t level) {
    pcVuvShader::Cleanup();
    VuvRenderer::pcSetPipelineLevel(level);
    pcVuvShader::Init();
    if (level == 1) ReadDef(def);
    pcNormalShader* shader = MakeNormal(0x202, 0, kWhite, VekHash("strip"));
    VuvShadingState* state = shader->CreateShadingState();
    *state->GetTextureTransformParam(SHADINGPARAM_TEXTURETRANSFORM) = {1, 0.5f, 0, 0, 1, 0.25f, 0};
    pcVuvPrimitive* prim = ScreenQuad(5);
    VuvRenderer::pcSetClearColor(VuvColor{0, 0, 0, 0});
    VuvRenderer::BeginFrame();
    DrawItem(prim, shader, kWhite, 0, state);
    std::vector<Rgba> pixels;
    for (int x = 2; x < 64; x += 4) pixels.push_back(Pixel(x, 32));
    prim->Release();
    state->Release();
    shader->Release();
    return pixels;
  };
  const std::vector<Rgba> fixed = picture(0);
  const std::vector<Rgba> programmable = picture(1);
  ASSERT_EQ(fixed.size(), programmable.size());
  EXPECT_GT(fixed[1][1], 150);   // green towards the left
  EXPECT_GT(fixed[14][2], 150);  // blue towards the right
  for (size_t i = 0; i < fixed.size(); ++i) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(programmable[i][c], fixed[i][c], 2) << i << " " << c;
  }
}

// The demo's programs of the kind (tools/render/DemoShaderDefs.h) light every pixel from the
// lights its item's lighting state has. A red point light 1 m before the middle of the quad
// (radius 2: its colour itself at 1 m) lights the middle fully and the quad's corners, 1.46 m
// away and slanted to it, to about a third; the fixed-function pipeline, lighting the corners
// only, gives the middle no more than their share. The sun takes slot 0 of the device's lights
// when it reaches the item (here black): the red light is then in slot 1. Without the sun the
// red light takes slot 0, and the slot after it, which a green light of the item drawn before
// still holds, lights nothing.
TEST_F(RenderNormalShaderDraws, TheDemosProgramsLightEachPixelFromTheItemsLights) {
  if (!VuvRenderer::pcGetDevice()->GetVertexProgramManager())
    GTEST_SKIP() << "no ARB vertex programs";
  InDataFolder data;
  const ShaderDef def = DemoNormalShaderDef();
  ASSERT_TRUE(WriteShaderDefPrograms(data.folder.Path(), def));
  ASSERT_NE(LoadFlat("white", 255), nullptr);
  // A black sun shining at the quad's face.
  const VuvColor sun = VuvLight::_colorSunlight;
  const D3DLIGHT9 sunLight = VuvLight::_d3dSunLight;
  VuvLight::_d3dSunLight.Type = D3DLIGHT_DIRECTIONAL;
  VuvLight::_d3dSunLight.Direction = {0.0f, 0.0f, -1.0f};
  VuvLight::SetSunlightColor(VuvColor(0, 0, 0, 255));
  VuvOmniLight red(VekSphere(0.0f, 0.0f, -4.0f, 2.0f), VuvColor(255, 0, 0, 255));
  VuvOmniLight green(VekSphere(0.0f, 0.0f, -4.0f, 2.0f), VuvColor(0, 255, 0, 255));
  struct Case {
    const char* name;
    uint32_t level;
    float sunFactor;
    bool greenBefore;  // an item lit by the red and the green light is drawn first
  };
  const Case cases[] = {{"fixed function, sun", 0, 1.0f, false},
                        {"programs, sun", 1, 1.0f, false},
                        {"programs, no sun, after a green light", 1, 0.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AtLevel(c.level);
    if (c.level != 0) ReadDef(def);
    pcNormalShader* shader = MakeNormal(0x222, 0, kWhite, VekHash("white"));
    VuvLightingState lighting = {};
    lighting.m_colorAmbient = VuvColor(0, 0, 0, 255);
    lighting.m_fSunlightFactor = c.sunFactor;
    ClearFrame(VuvColor{0, 0, 0, 0});
    if (c.greenBefore) {
      VuvLightingState both = lighting;
      both.m_apLights[0] = &red;
      both.m_apLights[1] = &green;
      DrawQuad(shader, kWhite, 0, &both);
      ClearFrame(VuvColor{0, 0, 0, 0});
    }
    lighting.m_apLights[0] = &red;
    DrawQuad(shader, kWhite, 0, &lighting);
    const Rgba middle = Pixel(32, 32), corner = Pixel(27, 27);
    if (c.level == 0) {
      EXPECT_LT(middle[0], 120);
      EXPECT_NEAR(middle[0], corner[0], 40);
    } else {
      EXPECT_GT(middle[0], 240);
      EXPECT_GT(corner[0], 50);
      EXPECT_LT(corner[0], 130);
    }
    EXPECT_LT(middle[1], 3) << "green at the middle";
    shader->Release();
  }
  VuvLight::SetSunlightColor(sun);
  VuvLight::_d3dSunLight = sunLight;
}

// A second "SHDR" for the definition frees the programs it replaces: the GL program names made
// and deleted balance once the definition is reset.
TEST_F(RenderNormalShaderDraws, SecondDefinitionFreesItsProgramNames) {
  if (!VuvRenderer::pcGetDevice()->GetVertexProgramManager())
    GTEST_SKIP() << "no ARB vertex programs";
  InDataFolder data;
  ShaderDefPipe pipe;
  pipe.pipeline = 1;
  pipe.vertexPrograms = {{{0x60, 0x01}, kProg1Vertex}, {{0x60, 0x02}, kProg1Vertex}};
  pipe.states = {{0, {{0x10, {{0, 0}, {1, 1}}, -1}}, -1}};
  const ShaderDef def = NormalDef(pipe);
  ASSERT_TRUE(WriteShaderDefPrograms(data.folder.Path(), def));

  pcVuvShader::Cleanup();
  VuvRenderer::pcSetPipelineLevel(1);
  pcVuvShader::Init();
  GLCallCount calls;
  ReadDef(def);
  ReadDef(def);
  EXPECT_EQ(calls.Of<&BXGLFunctions::GenProgramsARB>(), 4);
  EXPECT_EQ(calls.Of<&BXGLFunctions::DeleteProgramsARB>(), 2);
  ASSERT_NE(pcNormalShader::s_shaderDef.GetVertexProgram(0, 0, 1), nullptr);
  EXPECT_NE(pcNormalShader::s_shaderDef.GetVertexProgram(0, 0, 1)->GetShader(), nullptr);
  pcVuvShader::Cleanup();
  EXPECT_EQ(calls.Of<&BXGLFunctions::DeleteProgramsARB>(), 4);
}

}  // namespace
