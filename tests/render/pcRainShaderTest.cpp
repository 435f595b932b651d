#include "render/shaders/pcRainShader.h"

#include <gtest/gtest.h>

#include "LitShaderFixture.h"

namespace {

using namespace lit_test;

// The alpha scale by the streak's size on screen: capped, behind the camera at the cap (a zero
// width too), zero for a zero width in front (also at depth 0, where it would be 0 / 0).
TEST(RenderRainShader, AlphaByScreenWidth) {
  struct Case {
    uint8_t alpha;
    float width, maxScale, F, depth;
    uint8_t expected;
  };
  const Case cases[] = {
      {200, 0.02f, 2.0f, 1000.0f, 40.0f, 100},   // k = 20 / 40
      {200, 0.02f, 2.0f, 1000.0f, 5.0f, 255},    // k capped at 2: 400 clamps to 255
      {100, 0.02f, 2.0f, 1000.0f, 20.0f, 100},   // k = 1
      {100, 0.02f, 2.0f, 1000.0f, -3.0f, 200},   // behind the camera: the cap
      {100, 0.02f, 2.0f, 1000.0f, 0.0f, 200},    // at the eye: the cap
      {100, 0.0f, 2.0f, 1000.0f, 0.0f, 0},       // no width at depth 0
      {100, 0.0f, 2.0f, 1000.0f, 10.0f, 0},      // no width
      {100, 0.0f, 2.0f, 1000.0f, -3.0f, 200},    // no width behind the camera: the cap
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pcRainShader::ScaledAlpha(c.alpha, c.width, c.maxScale, c.F, c.depth), c.expected)
        << c.width << " at " << c.depth;
  }
}

class RenderRainShaderDraws : public LitShaderDraws {};

// What a streak leaves on the frame (fixed function): its vertex colour times the item colour,
// with the product of the vertex alpha and the item alpha, blended over the frame (or added to
// it with the additive flag), fog off. So a streak whose vertices and item both carry the
// rain's colour C shows C x C / 255: over a brighter sky it darkens it.
TEST_F(RenderRainShaderDraws, StreakColourOverTheFrame) {
  struct Case {
    const char* what;
    uint32_t flags;
    VuvColor vertex, item, frame;
    int expected[3];  // worked out by hand
  };
  const Case cases[] = {
      // (200, 210, 230)^2 / 255 = (156.9, 172.9, 207.5) at alpha 220 / 255 over the sky:
      // 163 - 6.1 x 0.863, 195 - 22.1 x 0.863, 223 - 15.5 x 0.863.
      {"the storm's rain over its sky", 0x10004, {200, 210, 230, 255}, {200, 210, 230, 220},
       {163, 195, 223, 255}, {158, 176, 210}},
      // A white streak at vertex alpha 128 shows the item colour at half strength over black.
      {"half vertex alpha", 0x10004, {255, 255, 255, 128}, {100, 150, 200, 255},
       {0, 0, 0, 255}, {50, 75, 100}},
      // Additive: 50 + 200 x 128 / 255 x 128 / 255.
      {"additive", 0x10084, {200, 200, 200, 255}, {128, 128, 128, 128}, {50, 50, 50, 255},
       {100, 100, 100}},
  };
  struct Vertex {
    float x, y, z;
    uint8_t bgra[4];
  };
  VuvRenderer::SetFogEnable(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* shader = static_cast<pcRainShader*>(pcVuvShader::Create(
        pcRainShader::s_uiRenderTypeHash, 0x82, nullptr, 0, c.flags, kWhite, VuvColor::BLACK));
    ASSERT_NE(shader, nullptr);
    // The item sits at the eye: its alpha is scaled by the cap, 1.
    shader->SetData(1.0f, 1.0f);
    ClearFrame(c.frame);
    pcVuvPrimitive* prim =
        pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 0x82, sizeof(Vertex), 4, 0, false);
    prim->SetBoundingBox(VekBox(-0.5f, -0.5f, -5, 0.5f, 0.5f, -5));
    auto* v = static_cast<Vertex*>(prim->BeginVertexData());
    const float xs[4] = {-0.5f, 0.5f, -0.5f, 0.5f}, ys[4] = {0.5f, 0.5f, -0.5f, -0.5f};
    for (int i = 0; i < 4; ++i) {
      v[i] = {xs[i], ys[i], -5, {c.vertex.b, c.vertex.g, c.vertex.r, c.vertex.a}};
    }
    prim->EndVertexData();
    DrawItem(prim, shader, c.item);
    prim->Release();
    shader->Release();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].rs[28], 0u);  // no fog
    const Rgba p = Pixel(32, 32);
    for (size_t ch = 0; ch < 3; ++ch) EXPECT_NEAR(p[ch], c.expected[ch], 2) << ch;
    EXPECT_EQ(Pixel(2, 2)[0], c.frame.r);
  }
  VuvRenderer::SetFogEnable(false);
}

}  // namespace
