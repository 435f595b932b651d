#include "render/shaders/pcFlareShader.h"

#include <gtest/gtest.h>

#include <string>

#include "LitShaderFixture.h"

namespace {

using namespace lit_test;

class RenderFlareShaderDraws : public LitShaderDraws {};

// The tint is the product of the shader's and the item's colour rounded to a byte; without a
// texture the vertex alpha alone counts (Prog1 state 1); the flags switch the depth test, the
// filter and the additive blend.
TEST_F(RenderFlareShaderDraws, TintTextureAndFlags) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool textured;
    uint32_t zEnable, filter, destBlend, alphaOp;
  };
  const Case cases[] = {
      {"plain", 0, false, 1, 2, 6, D3DTOP_SELECTARG1},
      {"textured additive", 0x80, true, 1, 2, 2, D3DTOP_MODULATE},
      {"no depth test, point", 0x120000, false, 0, 1, 6, D3DTOP_SELECTARG1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* shader = static_cast<pcFlareShader*>(
        pcVuvShader::Create(pcFlareShader::s_uiRenderTypeHash, 0x282, nullptr, 0, c.flags,
                            VuvColor{100, 255, 0, 255}, VuvColor::BLACK));
    ASSERT_NE(shader, nullptr);
    if (c.textured) shader->m_pTexture = diffuse;
    DrawQuad(shader, VuvColor{128, 128, 128, 255});
    ASSERT_EQ(draws.size(), 1u);
    const DrawSnapshot& d = draws[0];
    EXPECT_EQ(d.rs[60], 0xFF328000u);  // red 50, green 128, blue 0
    EXPECT_EQ(d.rs[7], c.zEnable);
    EXPECT_EQ(d.samp[0][D3DSAMP_MAGFILTER], c.filter);
    EXPECT_EQ(d.rs[20], c.destBlend);
    EXPECT_EQ(d.tss[0][D3DTSS_ALPHAOP], c.alphaOp);
    EXPECT_EQ(d.textures[0], c.textured ? Tex(diffuse) : nullptr);
    EXPECT_EQ(d.rs[24], 0u);
    EXPECT_EQ(d.rs[28], 0u);
    RenderItem item{};
    AtLevel(1);
    shader->Release();
    shader = static_cast<pcFlareShader*>(
        pcVuvShader::Create(pcFlareShader::s_uiRenderTypeHash, 0x282, nullptr, 0, c.flags,
                            VuvColor{100, 255, 0, 255}, VuvColor::BLACK));
    ReadProg1("flare", "flare_shader.xml", {1, 1});
    if (c.textured) shader->m_pTexture = diffuse;
    EXPECT_EQ(shader->CallGetState(&item), c.textured ? 0u : 1u);
    shader->Release();
    AtLevel(0);
  }
}

}  // namespace
