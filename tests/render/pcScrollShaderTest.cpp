#include "render/shaders/pcScrollShader.h"

#include <gtest/gtest.h>

#include <vector>

#include "LitShaderFixture.h"
#include "core/VekTimeBase.h"
#include "render/pcVuvSegment.h"

namespace {

using namespace lit_test;

pcScrollShader* MakeScroll(uint32_t format, uint32_t flags, const char* texture = "diffuse") {
  const uint32_t name = VekHash(texture).Get();
  return static_cast<pcScrollShader*>(pcVuvShader::Create(VekHash("Scroll").Get(), format, &name,
                                                          1, flags, kWhite, kWhite));
}

class RenderScrollShaderDraws : public LitShaderDraws {
 protected:
  // A new family state at the level, stamped on the test's clock (none: no time base).
  void Stamp(uint32_t level, const VekTimeBase* timeBase) {
    VuvRenderer::SetTimeBase(timeBase);
    AtLevel(level);
    if (level == 1) ReadProg1("Scroll", "scroll_shader.xml", std::vector<uint32_t>(9, 1));
  }
  VekTimeBase clock;
};

// SetData (0.5, 0) after 3 s: the fixed-function offset is the fraction -0.5, the programmable
// one -1.5; a shader never given a speed keeps the identity; without a time base nothing moves.
TEST_F(RenderScrollShaderDraws, OffsetsAfterThreeSeconds) {
  VuvRenderer::pcSetNearScene(true);
  struct Case {
    const char* what;
    uint32_t level;
    bool timeBase;
    bool speed;
    float offset;
  };
  const Case cases[] = {
      {"fixed", 0, true, true, -0.5f},          {"prog1", 1, true, true, -1.5f},
      {"never set, fixed", 0, true, false, 0.0f}, {"never set, prog1", 1, true, false, 0.0f},
      {"no time base, fixed", 0, false, true, 0.0f}, {"no time base, prog1", 1, false, true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stamp(c.level, c.timeBase ? &clock : nullptr);
    clock.AdvanceTime(3.0f);
    pcScrollShader* shader = MakeScroll(0x222, 0);
    if (c.speed) shader->SetData(0.5f, 0.0f);
    DrawQuad(shader);
    ASSERT_EQ(draws.size(), 1u);
    if (c.level == 0) {
      const float* m = draws[0].Transform(0);
      EXPECT_EQ(draws[0].tss[0][D3DTSS_TEXTURETRANSFORMFLAGS], D3DTTFF_COUNT2);
      EXPECT_NEAR(m[8], c.offset, 1e-5);  // the Z axis: the translation of u
      EXPECT_EQ(m[9], 0.0f);
      EXPECT_EQ(m[10], 1.0f);
      EXPECT_EQ(m[0], 1.0f);
      EXPECT_EQ(m[5], 1.0f);
    } else {
      EXPECT_NEAR(draws[0].vc[1][3], c.offset, 1e-5);  // c31.w
      EXPECT_EQ(draws[0].vc[1][0], 1.0f);
      EXPECT_EQ(draws[0].vc[2][3], 0.0f);  // c32.w
    }
    shader->Release();
  }
}

// State 4's shadow map is the lit kinds' shared stage: U, V and W, divided by W (a screen-space
// mask is a projection), in the light's own wrap mode.
TEST_F(RenderScrollShaderDraws, ShadowMapProjectedAsTheLitKindsRead) {
  Stamp(0, &clock);
  VuvRenderer::pcSetNearScene(true);
  VuvLight::_bShadowMapEnable = true;
  VuvLight::_uiShadowMapWrapMode = 3;
  VuvLight::_vShadowMapTransformU = VekVector4(0.5f, 0.0f, 0.25f, 0.5f);
  VuvLight::_vShadowMapTransformV = VekVector4(0.0f, 0.5f, 0.0f, 0.75f);
  VuvLight::_vShadowMapTransformW = VekVector4(0.0f, 0.0f, -1.0f, 0.0f);
  pcScrollShader* shader = MakeScroll(0x222, 0);
  DrawQuad(shader);
  ASSERT_EQ(draws.size(), 2u);  // colour, then the fade
  const DrawSnapshot& d = draws[0];
  EXPECT_EQ(d.textures[1], Tex(shadow));
  EXPECT_EQ(d.tss[1][D3DTSS_TEXTURETRANSFORMFLAGS], D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
  EXPECT_EQ(d.samp[1][D3DSAMP_ADDRESSU], 3u);
  EXPECT_EQ(d.samp[1][D3DSAMP_ADDRESSV], 3u);
  const float* m = d.Transform(1);  // camera at the origin: only Z is negated
  EXPECT_EQ(m[0], 0.5f);            // (U.x, V.x, W.x)
  EXPECT_EQ(m[2], 0.0f);
  EXPECT_EQ(m[8], -0.25f);  // -(U.z, V.z, W.z)
  EXPECT_EQ(m[10], 1.0f);
  EXPECT_EQ(m[12], 0.5f);   // (U.w, V.w, W.w, 1)
  EXPECT_EQ(m[13], 0.75f);
  EXPECT_EQ(m[14], 0.0f);
  EXPECT_EQ(draws[1].rs[168], 8u);
  shader->Release();
  VuvLight::_vShadowMapTransformU = VekVector4(1.0f, 0.0f, 0.0f, 0.0f);
  VuvLight::_vShadowMapTransformV = VekVector4(0.0f, 1.0f, 0.0f, 0.0f);
  VuvLight::_vShadowMapTransformW = VekVector4(0.0f, 0.0f, 0.0f, 1.0f);
}

// Pixels: a texture black on its left half and white on its right, moving at 0.5 per second,
// shows its halves swapped after one second.
TEST_F(RenderScrollShaderDraws, HalvesSwapAfterOneSecond) {
  ASSERT_NE(LoadTexels("halves", 4, 1,
                       {0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255}),
            nullptr);
  Stamp(0, &clock);
  VuvLightingState white = {};
  white.m_colorAmbient = {255, 255, 255, 255};
  pcScrollShader* shader = MakeScroll(0x222, 0, "halves");
  shader->SetData(0.5f, 0.0f);
  auto frame = [&] {
    ClearFrame(VuvColor{0, 0, 255, 0});
    DrawQuad(shader, kWhite, 0, &white);
    return std::vector<Rgba>{Pixel(29, 32), Pixel(35, 32)};  // u = 0.27 and 0.73
  };
  const std::vector<Rgba> before = frame();
  clock.AdvanceTime(1.0f);
  const std::vector<Rgba> after = frame();
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(before[0][c], 0, 2);
    EXPECT_NEAR(before[1][c], 255, 2);
    EXPECT_NEAR(after[0][c], 255, 2);
    EXPECT_NEAR(after[1][c], 0, 2);
  }
  shader->Release();
}

}  // namespace
