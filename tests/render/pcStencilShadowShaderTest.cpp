#include "render/shaders/pcStencilShadowShader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LitShaderFixture.h"
#include "render/shaders/pcShadowQuadShader.h"
#include "support/LogCapture.h"

#include "port/d3d/BXGLExtensions.h"

namespace {

using namespace lit_test;

pcStencilShadowShader* MakeVolume(uint32_t format) {
  return static_cast<pcStencilShadowShader*>(pcVuvShader::Create(
      pcStencilShadowShader::s_uiRenderTypeHash, format, nullptr, 0, 0, kWhite, VuvColor::BLACK));
}

class RenderStencilShadowShaderDraws : public LitShaderDraws {
 protected:
  void TearDown() override {
    pcStencilShadowShader::s_bTwoSidedStencilTest = mTwoSided;
    VuvRenderer::SetStencilShadowZFail(true);
    LitShaderDraws::TearDown();
  }
  bool mTwoSided = pcStencilShadowShader::s_bTwoSidedStencilTest;
};

// The stencil passes at the draw: z-pass and z-fail, one- and two-sided, in both pipelines.
TEST_F(RenderStencilShadowShaderDraws, VolumeDrawsByCaseAndPipeline) {
  struct Draw {
    uint32_t zFunc, pass, ccwPass, cull;
  };
  struct Case {
    const char* what;
    bool twoSided, zfail;
    std::vector<Draw> draws;  // the same in Fixed (two passes) and Prog1 (one call)
  };
  // Cull values of the device: 1 none, 2 clockwise, 3 counter-clockwise.
  const Case cases[] = {
      {"one-sided z-pass", false, false, {{4, 7, 0, 0}, {4, 8, 0, 0}}},
      {"one-sided z-fail", false, true, {{7, 7, 0, 0}, {7, 8, 0, 0}}},
      {"two-sided z-pass", true, false, {{4, 8, 7, 1}}},
      {"two-sided z-fail", true, true, {{7, 7, 8, 1}}},
  };
  for (uint32_t level : {0u, 1u}) {
    AtLevel(level);
    if (level == 1) ReadProg1("StencilShadow", "stencilshadow_shader.xml", std::vector<uint32_t>(6, 1));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (level ? " prog1" : " fixed"));
      pcStencilShadowShader::s_bTwoSidedStencilTest = c.twoSided;
      // The renderer flags the shadow items of a z-fail frame itself.
      VuvRenderer::SetStencilShadowZFail(c.zfail);
      pcStencilShadowShader* shader = MakeVolume(0x2);
      ASSERT_TRUE(shader->IsBound());
      DrawQuad(shader, kWhite, c.zfail ? RENDERITEM_ZFAIL : 0);
      ASSERT_EQ(draws.size(), c.draws.size());
      for (size_t i = 0; i < draws.size(); ++i) {
        const DrawSnapshot& d = draws[i];
        EXPECT_EQ(d.rs[14], 0u);
        EXPECT_EQ(d.rs[52], 1u);
        EXPECT_EQ(d.rs[185], c.twoSided ? 1u : 0u);
        EXPECT_EQ(d.rs[56], 8u);
        EXPECT_EQ(d.rs[54], 1u);
        EXPECT_EQ(d.rs[57], 1u);
        EXPECT_EQ(d.rs[168], 0u);
        EXPECT_EQ(d.rs[27], 0u);
        EXPECT_EQ(d.rs[23], c.draws[i].zFunc);
        EXPECT_EQ(d.rs[55], c.draws[i].pass);
        if (c.twoSided) {
          EXPECT_EQ(d.rs[188], c.draws[i].ccwPass);
          EXPECT_EQ(d.rs[22], c.draws[i].cull);
        }
      }
      // One-sided, the two draws cull opposite faces.
      if (!c.twoSided) {
        EXPECT_NE(draws[0].rs[22], draws[1].rs[22]);
      }
      shader->Release();
    }
  }
}

// The shaders' start-up asks the driver for two-sided stencil by either extension.
TEST_F(RenderStencilShadowShaderDraws, TwoSidedStencilFromEitherExtension) {
  struct Case {
    bool faceSwitching, separateStates, twoSided;
  };
  const Case cases[] = {
      {false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
  BXGLExtensions::Record* table = BXGLExtensions::sGLExtensionTable;
  const uint8_t faceSwitching = table[BXGL_EXT_stencil_two_side].found;
  const uint8_t separateStates = table[BXGL_ATI_separate_stencil].found;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.faceSwitching) + std::to_string(c.separateStates));
    table[BXGL_EXT_stencil_two_side].found = c.faceSwitching;
    table[BXGL_ATI_separate_stencil].found = c.separateStates;
    AtLevel(0);
    EXPECT_EQ(pcStencilShadowShader::s_bTwoSidedStencilTest, c.twoSided);
  }
  table[BXGL_EXT_stencil_two_side].found = faceSwitching;
  table[BXGL_ATI_separate_stencil].found = separateStates;
}

// The Prog1 constants: c31 the sun direction, c32 the item's length and the lit offset; a
// skinned mode without its input format draws nothing, with one warning for the mode.
TEST_F(RenderStencilShadowShaderDraws, Prog1ConstantsAndSkinnedModesWithoutFormat) {
  AtLevel(1);
  ReadProg1("StencilShadow", "stencilshadow_shader.xml", std::vector<uint32_t>(6, 1));
  VuvRenderer::SetSunlightDirectionVector({0, -1, 0});
  pcStencilShadowShader::s_fShadowVolumeLitOffset = 0.25f;
  pcStencilShadowShader* shader = MakeVolume(0x2);
  shader->SetMode(pcStencilShadowShader::kCPU);
  RenderItem item{};
  EXPECT_EQ(shader->CallGetState(&item), 5u);
  DrawQuad(shader);
  ASSERT_FALSE(draws.empty());
  EXPECT_NEAR(draws[0].vc[1][1], VuvRenderer::GetSunlightDirection().y, 1e-6);
  EXPECT_FLOAT_EQ(draws[0].vc[2][1], 0.25f);
  pcStencilShadowShader::s_fShadowVolumeLitOffset = 0.0f;

  LogCapture log;
  pcStencilShadowShader* skinned = MakeVolume(0x802);
  EXPECT_EQ(skinned->GetMode(), 1u);
  DrawQuad(skinned);
  DrawQuad(skinned);
  EXPECT_TRUE(draws.empty());
  skinned->SetMode(2);
  DrawQuad(skinned);
  EXPECT_TRUE(draws.empty());
  EXPECT_EQ(log.Count(), 2u);
  EXPECT_TRUE(log.Contains("has no input format"));
  skinned->Release();
  shader->Release();
}

// The shadow quad: stencil not equal to 0 under the mask, black at alpha 60 over the item's
// own colour, no depth, and the world shadow map switched off after it.
TEST_F(RenderStencilShadowShaderDraws, ShadowQuadStates) {
  pcVuvShader* quad = pcVuvShader::Create(pcShadowQuadShader::s_uiRenderTypeHash, 2, nullptr, 0,
                                          0, kWhite, VuvColor::BLACK);
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->GetRenderPhase(kWhite, nullptr), 8u);
  VuvLight::_bShadowMapEnable = true;
  DrawQuad(quad, VuvColor{0, 0, 0, 128});
  ASSERT_EQ(draws.size(), 1u);
  const DrawSnapshot& d = draws[0];
  EXPECT_EQ(d.rs[52], 1u);
  EXPECT_EQ(d.rs[57], 0u);
  EXPECT_EQ(d.rs[56], 6u);
  EXPECT_EQ(d.rs[58], 0xFFu);
  EXPECT_EQ(d.rs[60], 0x3C000000u);
  EXPECT_EQ(d.rs[7], 0u);
  EXPECT_EQ(d.rs[168], 7u);
  EXPECT_EQ(d.rs[20], 6u);
  EXPECT_EQ(d.tss[0][D3DTSS_COLORARG1], D3DTA_TFACTOR);
  EXPECT_FALSE(VuvLight::_bShadowMapEnable);
  quad->Release();
}

}  // namespace
