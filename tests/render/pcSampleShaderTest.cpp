#include "render/shaders/pcSampleShader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "LitShaderFixture.h"

namespace {

using namespace lit_test;

class RenderSampleShaderDraws : public LitShaderDraws {
 protected:
  pcSampleShader* Make() {
    return static_cast<pcSampleShader*>(pcVuvShader::Create(
        pcSampleShader::s_uiRenderTypeHash, 0x202, nullptr, 0, 0, kWhite, VuvColor::BLACK));
  }
};

// Fixed: the default scale 1/255 gives a factor of 1 in every byte; additive, unfiltered.
// Prog1: c31 divides by at least 1 for a texture one texel wide, c32 places the pixel.
TEST_F(RenderSampleShaderDraws, FactorAndConstants) {
  pcSampleShader* shader = Make();
  ASSERT_NE(shader, nullptr);
  shader->m_pTexture = diffuse;  // 4 x 4
  DrawQuad(shader);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rs[60], 0x01010101u);
  EXPECT_EQ(draws[0].rs[19], 2u);
  EXPECT_EQ(draws[0].rs[20], 2u);
  EXPECT_EQ(draws[0].samp[0][D3DSAMP_MINFILTER], 1u);
  EXPECT_FLOAT_EQ(draws[0].Transform(0)[0], 1.0f / 3.0f);
  shader->Release();

  AtLevel(1);
  ReadProg1("sample", "sample_shader.xml", {1});
  VuvTexture* thin = LoadTexels("thin", 1, 4, std::vector<uint8_t>(16, 9));
  shader = Make();
  shader->m_pTexture = thin;
  shader->m_fTexelX = 0.0f;
  shader->m_fTexelY = 2.0f;
  shader->m_fScreenX = 32.0f;
  shader->m_fScreenY = 16.0f;
  DrawQuad(shader);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_FLOAT_EQ(draws[0].vc[1][0], 1.0f);  // not 1 / 0
  EXPECT_FLOAT_EQ(draws[0].vc[1][1], 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(draws[0].vc[1][3], 2.0f);
  EXPECT_FLOAT_EQ(draws[0].vc[2][0], 0.0f);   // 32 x 2/64 - 1
  EXPECT_FLOAT_EQ(draws[0].vc[2][1], 0.5f);   // 1 - 16 x 2/64
  EXPECT_FLOAT_EQ(draws[0].pc[0][0], 1.0f / 255.0f);
  shader->Release();
}

// Fixed: each scale becomes its factor byte; one that is not a number, or below 0, gives 0
// and one above 1 gives 255 (a conversion of such a float to an integer is not defined).
TEST_F(RenderSampleShaderDraws, FactorBytesOfScalesOutOfRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float scale[4];  // red, green, blue, alpha
    uint32_t factor;
  };
  const Case cases[] = {
      {{nan, 0.5f, 1.0f, 1.0f}, 0xFF007FFFu},
      {{-1.0f, 2.0f, -inf, inf}, 0xFF00FF00u},
      {{0.25f, nan, nan, nan}, 0x003F0000u},
  };
  for (const Case& c : cases) {
    pcSampleShader* shader = Make();
    ASSERT_NE(shader, nullptr);
    shader->m_pTexture = diffuse;
    std::copy(c.scale, c.scale + 4, shader->m_afScale);
    DrawQuad(shader);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].rs[60], c.factor) << std::hex << c.factor;
    shader->Release();
  }
}

// Fixed pixels: one point, collapsed onto the screen pixel, adds the chosen texel's alpha
// times the scale to that pixel only; its neighbours keep the cleared black.
TEST_F(RenderSampleShaderDraws, FixedAddsOneTexelToOnePixel) {
  std::vector<uint8_t> texels(64, 255);
  texels[(1 * 4 + 2) * 4 + 3] = 100;  // texel (2, 1): alpha 100; every other texel 255
  VuvTexture* source = LoadTexels("alphas", 4, 4, texels);
  ASSERT_NE(source, nullptr);
  pcVuvPrimitive* point = ClipPrimitive(pcVuvPrimitive::kPointList, {{0, 0, 0.5f, 0, 0}});
  pcSampleShader* shader = Make();
  shader->m_pTexture = source;
  shader->m_fTexelX = 2.0f;
  shader->m_fTexelY = 1.0f;
  shader->m_fScreenX = 10.0f;
  shader->m_fScreenY = 20.0f;
  const float scale[4] = {1.0f, 0.5f, 0.25f, 1.0f};  // factor bytes 255, 127, 63, 255
  std::copy(scale, scale + 4, shader->m_afScale);
  ClearFrame(VuvColor{0, 0, 0, 0});
  DrawItem(point, shader);
  const Rgba hit = Pixel(10, 20);
  EXPECT_NEAR(hit[0], 100, 1);
  EXPECT_NEAR(hit[1], 100 * 127 / 255, 1);
  EXPECT_NEAR(hit[2], 100 * 63 / 255, 1);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      const Rgba p = Pixel(10 + dx, 20 + dy);
      EXPECT_EQ(p[0] + p[1] + p[2], 0) << dx << "," << dy;
    }
  }
  point->Release();
  shader->Release();
}

}  // namespace
