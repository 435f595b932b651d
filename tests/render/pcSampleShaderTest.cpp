#include "render/shaders/pcSampleShader.h"

#include <gtest/gtest.h>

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

}  // namespace
