#include "render/shaders/pcDecalShader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LitShaderFixture.h"

namespace {

using namespace lit_test;

pcDecalShader* MakeDecal(std::vector<uint32_t> textures, uint32_t count) {
  return static_cast<pcDecalShader*>(pcVuvShader::Create(pcDecalShader::s_uiRenderTypeHash, 0x282,
                                                         textures.data(), count, 0x10004, kWhite,
                                                         VuvColor::BLACK));
}

class RenderDecalShader : public LitShaderTest {};

// A one-entry list holds no second texture; states 0-2 by which textures there are.
TEST_F(RenderDecalShader, TexturesAndStates) {
  AtLevel(1);
  ReadProg1("Decal", "decal_shader.xml", {1, 1, 1});
  struct Case {
    std::vector<uint32_t> textures;
    uint32_t count;
    uint32_t texture0, texture1, state;
  };
  const Case cases[] = {
      {{7}, 1, 7, 0, 0},     {{7, 9}, 2, 7, 9, 1}, {{0, 9}, 2, 0, 9, 2},
      {{7, 9}, 1, 7, 0, 0},  {{}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    pcDecalShader* shader = MakeDecal(c.textures, c.count);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetTexture0(), c.texture0);
    EXPECT_EQ(shader->GetTexture1(), c.texture1);
    RenderItem item{};
    EXPECT_EQ(shader->CallGetState(&item), c.state);
    EXPECT_EQ(shader->GetRenderPhase(VuvColor{1, 2, 3, 4}, nullptr), 1u);
    shader->Release();
  }
}

class RenderDecalShaderDraws : public LitShaderDraws {
 protected:
  // A ground quad of grey 100 over the view, then a decal quad with the texture in front.
  void DrawGroundAndDecal(const char* texture) {
    ClearFrame(VuvColor{100, 100, 100, 255});
    pcDecalShader* shader = MakeDecal({VekHash(texture).Get(), 0}, 1);
    struct Vertex {
      float x, y, z;
      uint8_t bgra[4];
      float u, v;
    };
    pcVuvPrimitive* decal =
        pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 0x282, sizeof(Vertex), 4, 0, false);
    decal->SetBoundingBox(VekBox(-0.5f, -0.5f, -5, 0.5f, 0.5f, -5));
    auto* v = static_cast<Vertex*>(decal->BeginVertexData());
    const float xs[4] = {-0.5f, 0.5f, -0.5f, 0.5f}, ys[4] = {0.5f, 0.5f, -0.5f, -0.5f};
    for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], -5, {255, 255, 255, 255}, 0.5f, 0.5f};
    decal->EndVertexData();
    DrawItem(decal, shader);
    decal->Release();
    shader->Release();
  }
};

// Fixed: 2 x source x destination, grey fog, clamped stage 0, faded to grey by texture and
// vertex alpha; a decal with only a second texture draws nothing.
TEST_F(RenderDecalShaderDraws, FixedStatesAndPixels) {
  LoadFlat("grey", 128);
  VuvRenderer::SetFogEnable(true);
  pcDecalShader* shader = MakeDecal({VekHash("grey").Get(), 0}, 1);
  DrawQuad(shader);
  VuvRenderer::SetFogEnable(false);
  ASSERT_EQ(draws.size(), 1u);
  const DrawSnapshot& d = draws[0];
  EXPECT_EQ(d.rs[19], 9u);
  EXPECT_EQ(d.rs[20], 3u);
  EXPECT_EQ(d.rs[34], 0xFF808080u);
  EXPECT_EQ(d.rs[14], 0u);
  EXPECT_EQ(d.rs[60], 0x80808080u);
  EXPECT_EQ(d.samp[0][D3DSAMP_ADDRESSU], 3u);
  EXPECT_EQ(d.tss[0][D3DTSS_COLOROP], D3DTOP_BLENDTEXTUREALPHA);
  EXPECT_EQ(d.tss[1][D3DTSS_COLOROP], D3DTOP_BLENDDIFFUSEALPHA);
  shader->Release();

  pcDecalShader* secondOnly = MakeDecal({0, VekHash("grey").Get()}, 2);
  DrawQuad(secondOnly);
  EXPECT_TRUE(draws.empty());
  secondOnly->Release();

  // Grey 128 leaves the frame within 1; a dark texel of 64 gives 2 x 64/255 x 100 = 50.
  {
    std::vector<uint8_t> texels;
    for (int i = 0; i < 16; ++i) texels.insert(texels.end(), {64, 64, 64, 255});
    LoadTexels("darkopaque", 4, 4, texels);
    texels.clear();
    for (int i = 0; i < 16; ++i) texels.insert(texels.end(), {128, 128, 128, 255});
    LoadTexels("greyopaque", 4, 4, texels);
  }
  DrawGroundAndDecal("greyopaque");
  EXPECT_NEAR(Pixel(32, 32)[0], 100, 1);
  DrawGroundAndDecal("darkopaque");
  EXPECT_NEAR(Pixel(32, 32)[0], 2.0 * 64 * 100 / 255.0, 2);
  EXPECT_EQ(Pixel(2, 2)[0], 100);
}

// Prog1: c30 the item colour, pixel constants c0 = 0.5 and c1 the sun colour; state 2 draws
// the second texture from stage 0.
TEST_F(RenderDecalShaderDraws, Prog1TexturesAndConstants) {
  AtLevel(1);
  ReadProg1("Decal", "decal_shader.xml", {1, 1, 1});
  VuvTexture* grey = LoadFlat("grey", 128);
  const VuvColor sun = VuvLight::_colorSunlight;
  VuvLight::_colorSunlight = VuvColor{255, 0, 51, 255};
  pcDecalShader* shader = MakeDecal({0, VekHash("grey").Get()}, 2);
  DrawQuad(shader, VuvColor{255, 255, 0, 255});
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].textures[0], Tex(grey));
  EXPECT_FLOAT_EQ(draws[0].vc[0][2], 0.0f);
  EXPECT_FLOAT_EQ(draws[0].pc[0][0], 0.5f);
  EXPECT_FLOAT_EQ(draws[0].pc[1][0], 1.0f);
  EXPECT_FLOAT_EQ(draws[0].pc[1][2], 0.2f);
  EXPECT_EQ(draws[0].samp[1][D3DSAMP_ADDRESSU], 3u);
  VuvLight::_colorSunlight = sun;
  shader->Release();
}

}  // namespace
