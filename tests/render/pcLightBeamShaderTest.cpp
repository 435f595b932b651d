#include "render/shaders/pcLightBeamShader.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "LitShaderFixture.h"

namespace {

using namespace lit_test;

// The fixed fade ramp coordinate u = (depth - start) x s of a camera-space depth.
float RampAt(const VekMatrix& m, float depth) {
  const float* f = reinterpret_cast<const float*>(&m);
  return f[8] * depth + f[12];  // z row, x column; translation row, x column
}

TEST(RenderLightBeamShader, FadeRampOverTheNearScene) {
  struct Case {
    float start, end, depth, u;
  };
  const Case cases[] = {
      {10, 30, 10, 0.0f}, {10, 30, 20, 0.5f}, {10, 30, 30, 1.0f}, {0, 30, 15, 0.5f},
      {30, 30, 20, 0.0f},  // an empty range: scale 0, not a division by zero
      {30, 10, 20, 0.5f},  // an inverted one fades out with depth: 1 at 10, 0 at 30
      {30, 10, 10, 1.0f},
  };
  for (const Case& c : cases) {
    const VekMatrix m = pcLightBeamShader::FadeMatrix(c.start, c.end);
    EXPECT_FLOAT_EQ(RampAt(m, c.depth), c.u) << c.start << " " << c.end << " " << c.depth;
  }
}

class RenderLightBeamShaderDraws : public LitShaderDraws {};

// Fixed: the fade that a drawn beam's stage 0 gets from the renderer's near-scene range is
// 1 / (end - start) whichever way the range runs; an empty range, or one whose scale is not
// finite, leaves the ramp at 0 with no infinite or undefined entry.
TEST_F(RenderLightBeamShaderDraws, FixedFadeOfEveryRange) {
  struct Case {
    float start, end, scale, offset;
  };
  const float tiny = std::numeric_limits<float>::denorm_min();
  const Case cases[] = {
      {10, 30, 0.05f, -0.5f}, {0, 30, 1.0f / 30.0f, 0.0f}, {30, 10, -0.05f, 1.5f},
      {20, 20, 0.0f, 0.0f},   {0, tiny, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.end));
    VuvRenderer::pcSetNearSceneStart(c.start);
    VuvRenderer::pcSetNearSceneEnd(c.end);
    pcVuvShader* shader = pcVuvShader::Create(pcLightBeamShader::s_uiRenderTypeHash, 0x82,
                                              nullptr, 0, 0, kWhite, VuvColor::BLACK);
    ASSERT_NE(shader, nullptr);
    DrawQuad(shader);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].Transform(0)[8], c.scale);
    EXPECT_FLOAT_EQ(draws[0].Transform(0)[12], c.offset);
    shader->Release();
  }
}

// Fixed: the ramp on stage 0 from camera-space positions, blending by the additive flag with
// black fog, the item colour as factor; Prog1: c30 the item colour and no texture.
TEST_F(RenderLightBeamShaderDraws, StatesInBothPipelines) {
  VuvRenderer::SetFogEnable(true);
  VuvRenderer::SetFogColor(VuvColor{10, 20, 30, 255});
  VuvRenderer::pcSetNearSceneStart(10.0f);
  VuvRenderer::pcSetNearSceneEnd(30.0f);
  for (uint32_t level : {0u, 1u}) {
    AtLevel(level);
    if (level == 1) ReadProg1("LightBeam", "lightbeam_shader.xml", {1});
    for (uint32_t flags : {0x40u, 0x80u}) {
      SCOPED_TRACE(std::to_string(level) + " " + std::to_string(flags));
      pcVuvShader* shader = pcVuvShader::Create(VekHash("lightbeam").Get(), 0x82, nullptr, 0,
                                                flags, kWhite, VuvColor::BLACK);
      ASSERT_NE(shader, nullptr);
      ASSERT_TRUE(shader->IsBound());
      EXPECT_EQ(shader->GetRenderPhase(kWhite, nullptr), 8u);
      DrawQuad(shader, VuvColor{255, 0, 51, 128});
      ASSERT_EQ(draws.size(), 1u);
      const DrawSnapshot& d = draws[0];
      EXPECT_EQ(d.rs[27], 1u);
      EXPECT_EQ(d.rs[14], 0u);
      EXPECT_EQ(d.rs[15], 0u);
      EXPECT_EQ(d.rs[20], flags == 0x80 ? 2u : 6u);
      EXPECT_EQ(d.rs[34], flags == 0x80 ? 0xFF000000u : 0xFF0A141Eu);
      if (level == 0) {
        EXPECT_EQ(d.textures[0], Tex(ramp));
        EXPECT_EQ(d.tss[0][D3DTSS_TEXCOORDINDEX], D3DTSS_TCI_CAMERASPACEPOSITION);
        EXPECT_EQ(d.rs[60], 0x80FF0033u);
        EXPECT_FLOAT_EQ(d.Transform(0)[8], 1.0f / 20.0f);
        EXPECT_FLOAT_EQ(d.Transform(0)[12], -0.5f);
      } else {
        EXPECT_EQ(d.textures[0], nullptr);
        EXPECT_FLOAT_EQ(d.vc[0][0], 1.0f);
        EXPECT_FLOAT_EQ(d.vc[0][2], 0.2f);
      }
      shader->Release();
    }
  }
  VuvRenderer::SetFogEnable(false);
}

}  // namespace
