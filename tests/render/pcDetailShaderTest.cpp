/*
 * Checks the detail shader in three ways: its getters and chosen state without drawing, the device
 * state captured at each draw, and the pixels that result. Shaders come from one helper, while
 * near-scene, shadow-map and pipeline settings are globals that a test must set before it asks for
 * a state or draws. The fixed pipeline splits the work into lit, shadow and detail passes; Prog1
 * instead binds both textures in its passes and receives fade and scales as constants.
 */
#include "render/shaders/pcDetailShader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LitShaderFixture.h"

namespace {

using namespace lit_test;

pcDetailShader* MakeDetail(uint32_t format, uint32_t flags, VuvColor color = kWhite,
                           std::vector<uint32_t> textures = {VekHash("diffuse").Get(),
                                                             VekHash("detail").Get()}) {
  // The list length is passed as the texture count, so a shorter list tests absent textures and an
  // empty one is valid. The caller must Release the shader.
  return static_cast<pcDetailShader*>(
      pcVuvShader::Create(VekHash("Detail").Get(), format, textures.data(),
                          static_cast<uint32_t>(textures.size()), flags, color, kWhite));
}

class RenderDetailShader : public LitShaderTest {
 protected:
  // The capabilities are global, so the copy taken when the fixture is built is put back here,
  // even after a failed assertion has left the test early.
  ~RenderDetailShader() override { VuvRenderer::pcSetRenderCaps(mCaps); }
  RenderCapsT mCaps = VuvRenderer::pcGetRenderCaps();
};

// Scales, textures and the hard-edged phase by the hardware's pipeline.
TEST_F(RenderDetailShader, CreationScalesAndPhase) {
  AtLevel(0);
  pcDetailShader* shader = MakeDetail(0x222, 0);
  EXPECT_EQ(shader->GetDetailScaleU(), 1.0f);
  EXPECT_EQ(shader->GetDetailScaleV(), 1.0f);
  shader->SetData(0.25f, 0.5f);
  // SetData multiplies its arguments by 128: 0.25 becomes 32 and 0.5 becomes 64. Until it is
  // called both scales are 1.
  EXPECT_EQ(shader->GetDetailScaleU(), 32.0f);
  EXPECT_EQ(shader->GetDetailScaleV(), 64.0f);
  EXPECT_EQ(shader->GetTexture(), VekHash("diffuse").Get());
  EXPECT_EQ(shader->GetDetailTexture(), VekHash("detail").Get());
  EXPECT_EQ(shader->CreateShadingState(), nullptr);
  shader->Release();

  // A list of one holds no detail texture; an empty list no texture at all.
  pcDetailShader* one = MakeDetail(0x222, 0, kWhite, {VekHash("diffuse").Get()});
  EXPECT_EQ(one->GetDetailTexture(), 0u);
  one->Release();
  pcDetailShader* none = MakeDetail(0x222, 0, kWhite, {});
  EXPECT_EQ(none->GetTexture(), 0u);
  EXPECT_EQ(none->GetDetailTexture(), 0u);
  none->Release();

  pcDetailShader* hard = MakeDetail(0x222, MATERIAL_HARDEDGED);
  // The mask works out to 0x202, so the prepass of a hard-edged material does not read bit 0x20 of
  // the 0x222 format.
  EXPECT_EQ(hard->GetZPrepassFormat()->GetReadMask(), 0x202u & 0x29Eu);
  RenderCapsT caps = mCaps;
  caps.pipeline = 0;
  VuvRenderer::pcSetRenderCaps(caps);
  // Only the pipeline field differs between the two caps, so it alone moves the white hard-edged
  // item from phase 8 to phase 1. An alpha of 254 is already enough to bring phase 8 back.
  EXPECT_EQ(hard->GetRenderPhase(kWhite, nullptr), 8u);
  caps.pipeline = 1;
  VuvRenderer::pcSetRenderCaps(caps);
  EXPECT_EQ(hard->GetRenderPhase(kWhite, nullptr), 1u);
  EXPECT_EQ(hard->GetRenderPhase(VuvColor{255, 255, 255, 254}, nullptr), 8u);
  hard->Release();
}

TEST_F(RenderDetailShader, StatesOfItems) {
  struct Case {
    const char* what;
    bool nearScene;
    bool shadowMap;
    uint32_t flags;
    uint8_t itemAlpha;
    uint32_t fixedState;
    uint32_t prog1State;
  };
  // The first row has the shadow map on yet expects state 0, so a far scene takes precedence over
  // shadows. Fixed function shares state 2 between hard-edged and blended items, where Prog1
  // separates them into 2 and 3.
  const Case cases[] = {
      {"far scene", false, true, 0, 255, 0, 0},
      {"opaque", true, false, 0, 255, 1, 1},
      {"hard-edged counts as blended", true, false, MATERIAL_HARDEDGED, 255, 2, 2},
      {"blended", true, false, 0, 128, 2, 3},
      {"opaque shadowed", true, true, 0, 255, 3, 5},
      {"hard-edged shadowed", true, true, MATERIAL_HARDEDGED, 255, 4, 6},
  };
  for (uint32_t level = 0; level < 2; ++level) {
    AtLevel(level);
    if (level == 1) ReadProg1("Detail", "detail_shader.xml", std::vector<uint32_t>(9, 1));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (level ? " prog1" : " fixed"));
      VuvRenderer::pcSetNearScene(c.nearScene);
      VuvLight::_bShadowMapEnable = c.shadowMap;
      pcDetailShader* shader = MakeDetail(0x222, c.flags);
      RenderItem item{};
      item.m_color = VuvColor{255, 255, 255, c.itemAlpha};
      item.m_uiLightingFlags = 0x10;
      ASSERT_TRUE(shader->IsBound());
      EXPECT_EQ(shader->CallGetState(&item), level ? c.prog1State : c.fixedState);
      shader->Release();
    }
  }
}

class RenderDetailShaderDraws : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // tested here before a texture is loaded.
    if (IsSkipped() || HasFatalFailure()) return;
    detail = LoadFlat("detail", 64);
  }
  const VuvTexture* detail = nullptr;
};

// A shadowed opaque item draws three passes: lit texture with the fade, the shadow multiply,
// the detail; the detail pass carries the fade matrix and the detail scales.
TEST_F(RenderDetailShaderDraws, ShadowedOpaqueDrawsThreePasses) {
  VuvRenderer::pcSetNearScene(true);
  VuvLight::_bShadowMapEnable = true;
  pcDetailShader* shader = MakeDetail(0x222, 0);
  shader->SetData(0.25f, 0.5f);
  DrawQuad(shader);
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].rs[168], 15u);
  EXPECT_EQ(draws[0].textures[0], Tex(diffuse));
  EXPECT_EQ(draws[0].textures[1], Tex(ramp));  // the near-scene fade kept in alpha
  EXPECT_EQ(draws[1].rs[19], 9u);              // DESTCOLOR
  EXPECT_EQ(draws[1].rs[20], 1u);              // ZERO
  EXPECT_EQ(draws[1].textures[0], Tex(shadow));
  const DrawSnapshot& d = draws[2];
  EXPECT_EQ(d.rs[19], 9u);  // 2 x source x destination
  EXPECT_EQ(d.rs[20], 3u);
  EXPECT_EQ(d.rs[14], 0u);
  // With the 2 x source x destination blend, grey 0x80 gives 2 x 128/255, about 1, and so leaves
  // the frame as it is. Stage 1 blends towards this factor, which is how the detail fades out
  // without changing the lit colour.
  EXPECT_EQ(d.rs[60], 0x808080u);
  EXPECT_EQ(d.textures[0], Tex(detail));
  EXPECT_EQ(d.textures[1], Tex(ramp));
  EXPECT_EQ(d.tss[1][D3DTSS_COLOROP], D3DTOP_BLENDTEXTUREALPHA);
  EXPECT_EQ(d.tss[1][D3DTSS_COLORARG2], D3DTA_TFACTOR);
  EXPECT_EQ(d.Transform(0)[0], 32.0f);
  EXPECT_EQ(d.Transform(0)[5], 64.0f);
  // These two entries scale and offset the depth to give the ramp coordinate, depth / 6 - 4/3: 0
  // at depth 8 and 1 at depth 14.
  EXPECT_FLOAT_EQ(d.Transform(1)[8], 0.16666667f);
  EXPECT_FLOAT_EQ(d.Transform(1)[12], -1.3333334f);
  shader->Release();

  // Without textures the passes bind none.
  VuvLight::_bShadowMapEnable = false;
  pcDetailShader* bare = MakeDetail(0x222, 0, kWhite, {});
  DrawQuad(bare);
  // With the shadow map off, the shadow multiply is dropped and the lit and detail passes remain.
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].textures[0], nullptr);
  EXPECT_EQ(draws[1].textures[0], nullptr);
  bare->Release();
}

// Prog1: the detail fade and scales in c31; the colour mask does not follow the pass.
TEST_F(RenderDetailShaderDraws, Prog1Constants) {
  AtLevel(1);
  // The 2 is the entry for state 1, the one an opaque, unshadowed near item selects, and it
  // matches the two draws expected below.
  ReadProg1("Detail", "detail_shader.xml", {1, 2, 1, 1, 1, 1, 1, 1, 1});
  VuvRenderer::pcSetNearScene(true);
  pcDetailShader* shader = MakeDetail(0x222, 0, VuvColor{255, 0, 255, 255});
  shader->SetData(0.25f, 0.5f);
  DrawQuad(shader);
  ASSERT_EQ(draws.size(), 2u);
  for (const DrawSnapshot& d : draws) {
    EXPECT_EQ(d.rs[168], 15u);
    EXPECT_EQ(d.textures[0], Tex(diffuse));
    EXPECT_EQ(d.textures[1], Tex(detail));
    EXPECT_EQ(d.samp[1][D3DSAMP_MIPFILTER], 0u);
    // The green of 0 comes from the shader's own colour, given at creation.
    EXPECT_EQ(d.vc[0][1], 0.0f);
    // This fade runs opposite to the fixed ramp coordinate: 7/3 - depth / 6 is 1 at depth 8 and 0
    // at depth 14.
    EXPECT_FLOAT_EQ(d.vc[1][0], -0.16666667f);
    EXPECT_FLOAT_EQ(d.vc[1][1], 2.3333335f);
    EXPECT_EQ(d.vc[1][2], 32.0f);
    EXPECT_EQ(d.vc[1][3], 64.0f);
  }
  shader->Release();
}

// Pixels: a white quad reaching from camera depth 4 to 20 under a white ambient, with a dark
// detail texture (64): nearer than 8 it shows 2 x 64 = 128, beyond 14 it stays white.
TEST_F(RenderDetailShaderDraws, DetailDarkensNearAndFadesAway) {
  ASSERT_NE(LoadFlat("white", 255), nullptr);
  VuvRenderer::pcSetNearScene(true);
  // The left edge at depth 4, the right at depth 20, both at 0.9 of the view's half width.
  struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
  };
  pcVuvPrimitive* prim =
      pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 0x222, sizeof(Vertex), 4, 0, false);
  prim->SetBoundingBox(VekBox(-3.6f, -10, -20, 18, 10, -4));
  auto* v = static_cast<Vertex*>(prim->BeginVertexData());
  // Height grows with depth as width does, 2 at depth 4 and 10 at depth 20, so the quad keeps a
  // constant height on screen and row 32 crosses it at every depth.
  v[0] = {-3.6f, 2, -4, 0, 0, 1, 0, 0};
  v[1] = {18, 10, -20, 0, 0, 1, 1, 0};
  v[2] = {-3.6f, -2, -4, 0, 0, 1, 0, 1};
  v[3] = {18, -10, -20, 0, 0, 1, 1, 1};
  prim->EndVertexData();
  // Everything but the ambient is zeroed, so the white texture is lit to a full 255 and any
  // darkening must come from the detail pass.
  VuvLightingState white = {};
  white.m_colorAmbient = {255, 255, 255, 255};
  ClearFrame(VuvColor{0, 0, 0, 0});
  pcDetailShader* shader = MakeDetail(
      0x222, MATERIAL_DOUBLESIDED, kWhite, {VekHash("white").Get(), VekHash("detail").Get()});
  DrawItem(prim, shader, kWhite, 0, nullptr, &white);
  EXPECT_EQ(draws.size(), 2u);
  for (float depth : {5.0f, 7.0f}) {
    const Rgba p = Pixel(SlantedQuadColumn(depth), 32);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], 128, 2) << "depth " << depth << " channel " << c;
  }
  // Past the fade the detail pass multiplies by neutral grey: 2 x 128/255 x 255 is 256, which
  // clamps to 255.
  for (float depth : {15.0f, 18.0f}) {
    const Rgba p = Pixel(SlantedQuadColumn(depth), 32);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], 255, 2) << "depth " << depth << " channel " << c;
  }
  prim->Release();
  shader->Release();
}

}  // namespace
