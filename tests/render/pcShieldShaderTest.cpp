/*
 * Checks the shield material in two pipelines by drawing a quad and inspecting the device state
 * captured in draws: the Prog1 test reads vertex constants, the Fixed test reads render,
 * texture-stage and material state. Both build shaders through Make, whose two colours are the
 * source of the expected values. Each draw call refills draws, so expectations must be read before
 * the next one.
 */
#include "render/shaders/pcShieldShader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "LitShaderFixture.h"

namespace {

using namespace lit_test;

class RenderShieldShaderDraws : public LitShaderDraws {
 protected:
  // The cast is unchecked and relies on the render type hash selecting this kind. The caller
  // releases the result.
  pcShieldShader* Make(uint32_t format) {
    return static_cast<pcShieldShader*>(
        pcVuvShader::Create(pcShieldShader::s_uiRenderTypeHash, format, nullptr, 0, 0,
                            VuvColor{200, 100, 50, 255}, VuvColor{40, 80, 120, 255}));
  }
  // A quad of positions and normals only (untextured).
  static pcVuvPrimitive* PlainQuad() {
    struct Vertex {
      float x, y, z, nx, ny, nz;
    };
    // The stride and format must agree with Vertex, six floats in 24 bytes. The caller releases
    // the primitive.
    pcVuvPrimitive* prim =
        pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 0x22, sizeof(Vertex), 4, 0, false);
    prim->SetBoundingBox(VekBox(-1, -1, -5, 1, 1, -5));
    auto* v = static_cast<Vertex*>(prim->BeginVertexData());
    const float xs[4] = {-1, 1, -1, 1}, ys[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], -5, 0, 0, 1};
    prim->EndVertexData();
    return prim;
  }
};

// Prog1: c31 weakened below power 4; c32 along the light frame, (1, 0, 0) under a vertical sun;
// c35 by the fade range and the item's 0x20000 flag.
TEST_F(RenderShieldShaderDraws, Prog1Constants) {
  AtLevel(1);
  ReadProg1("Shield", "shield_shader.xml", {1});
  VuvRenderer::SetSunlightDirectionVector({0, -1, 0});
  struct Case {
    float power;
    float start, end;
    uint32_t itemFlags;
    float c31r, c31a, c35x, c35y;
  };
  // The fade is distance * c35x + c35y. For 10 to 30 with the flag, 1 / 20 = 0.05 and -10 / 20 =
  // -0.5, giving 0 at 10 and 1 at 30; without the flag it runs from 1 down to 0. A start of 0 or
  // one beyond the end gives the constant 1. Power 2 halves the red of 40, while alpha stays 1.
  const Case cases[] = {
      {32, 0, 30, 0, 40 / 255.0f, 1.0f, 0, 1},
      {2, 0, 30, 0, 20 / 255.0f, 1.0f, 0, 1},
      {32, 30, 10, 0x20000, 40 / 255.0f, 1.0f, 0, 1},
      {32, 10, 30, 0x20000, 40 / 255.0f, 1.0f, 0.05f, -0.5f},
      {32, 10, 30, 0, 40 / 255.0f, 1.0f, -0.05f, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.power) + " " + std::to_string(c.start) + "-" +
                 std::to_string(c.end));
    pcShieldShader* shader = Make(0x222);
    shader->SetData(c.power, 99.0f);
    EXPECT_FLOAT_EQ(shader->GetSpotScale(), 0.3f * std::sqrt(c.power));
    pcShieldShader::s_fFadeStart = c.start;
    pcShieldShader::s_fFadeEnd = c.end;
    DrawQuad(shader, kWhite, c.itemFlags);
    ASSERT_EQ(draws.size(), 1u);
    // vc[n] holds register c(30 + n).
    EXPECT_FLOAT_EQ(draws[0].vc[1][0], c.c31r);
    EXPECT_FLOAT_EQ(draws[0].vc[1][3], c.c31a);
    EXPECT_FLOAT_EQ(draws[0].vc[2][0], shader->GetSpotScale());
    EXPECT_FLOAT_EQ(draws[0].vc[2][1], 0.0f);
    EXPECT_FLOAT_EQ(draws[0].vc[5][0], c.c35x);
    EXPECT_FLOAT_EQ(draws[0].vc[5][1], c.c35y);
    EXPECT_EQ(draws[0].rs[20], 2u);
    shader->Release();
  }
  EXPECT_FLOAT_EQ(pcShieldShader::s_vLightX.x, 1.0f);
}

// Fixed: an untextured shield draws twice (body, then the additive highlight), a textured one
// once; the body's factor is half the combined colour under 1 - the view-angle factor.
TEST_F(RenderShieldShaderDraws, FixedDraws) {
  pcShieldShader* plain = Make(0x22);
  // The body's alpha becomes (1 - 0.2) * 255 = 204.
  plain->m_afParams[2] = 0.2f;
  pcVuvPrimitive* prim = PlainQuad();
  DrawItem(prim, plain);
  prim->Release();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].rs[60], 0xCC643219u);  // alpha 204, colour (200, 100, 50) / 2
  EXPECT_EQ(draws[0].textures[0], Tex(ramp));
  EXPECT_EQ(draws[1].tss[0][D3DTSS_COLORARG1], D3DTA_SPECULAR);
  EXPECT_EQ(draws[1].rs[19], 2u);
  EXPECT_FLOAT_EQ(draws[0].material.Power, 32.0f);
  EXPECT_NEAR(draws[0].material.Specular.b, 120.0f / 255.0f, 1e-6);
  plain->Release();

  pcShieldShader* textured = Make(0x222);
  DrawQuad(textured);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rs[60], 0xFF606060u);
  // With a texture the ramp sits on stage 1 and is added there, instead of on stage 0 as in the
  // plain draw.
  EXPECT_EQ(draws[0].textures[1], Tex(ramp));
  EXPECT_EQ(draws[0].tss[1][D3DTSS_COLOROP], D3DTOP_ADD);
  textured->Release();
}

}  // namespace
