#include "render/shaders/pcSkyFogShader.h"

#include <gtest/gtest.h>

#include "LitShaderFixture.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "render/shaders/pcPreReflectionShader.h"

namespace {

using namespace lit_test;

class RenderSkyFogShaderDraws : public LitShaderDraws {
 protected:
  // A quad over the whole view at clip depth 0 (the kind's projection moves z = 1 there).
  static pcVuvPrimitive* ClipQuad() {
    struct Vertex {
      float x, y, z, u, v;
    };
    pcVuvPrimitive* prim =
        pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 0x202, sizeof(Vertex), 4, 0, false);
    prim->SetBoundingBox(VekBox(-1, -1, 1, 1, 1, 1));
    auto* v = static_cast<Vertex*>(prim->BeginVertexData());
    v[0] = {-1, 1, 1, 0, 0};
    v[1] = {1, 1, 1, 1, 0};
    v[2] = {-1, -1, 1, 0, 1};
    v[3] = {1, -1, 1, 1, 1};
    prim->EndVertexData();
    return prim;
  }
};

// Over destination alpha 0 the sky texture shows; over 255 the frame stays.
TEST_F(RenderSkyFogShaderDraws, BlendsByDestinationAlpha) {
  VuvTexture* sky = LoadFlat("sky", 200);
  auto* shader = static_cast<pcSkyFogShader*>(pcVuvShader::Create(
      pcSkyFogShader::s_uiRenderTypeHash, 0x202, nullptr, 0, 0, kWhite, VuvColor::BLACK));
  ASSERT_NE(shader, nullptr);
  shader->SetTexture(sky);
  for (uint8_t alpha : {uint8_t(0), uint8_t(255)}) {
    ClearFrame(VuvColor{10, 20, 30, alpha});
    pcVuvPrimitive* prim = ClipQuad();
    DrawItem(prim, shader);
    prim->Release();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].rs[19], 8u);
    EXPECT_EQ(draws[0].rs[20], 7u);
    EXPECT_EQ(draws[0].rs[168], 7u);
    const Rgba p = Pixel(32, 32);
    if (alpha == 0) {
      EXPECT_NEAR(p[0], 200, 2);
      EXPECT_NEAR(p[2], 200, 2);
    } else {
      EXPECT_EQ(p[0], 10);
      EXPECT_EQ(p[2], 30);
    }
  }
  shader->Release();
}

// The far scene's buffer holds each view where the view lies on the screen, drawn by the
// device (rows from the bottom). Laid out as a 64 x 64 screen, blue over its upper half and,
// over its lower half (a split screen's second view), red above green: the plane over the
// whole view brings the blue above, and over the lower view brings that view's own red and
// green, not the whole buffer squeezed into it; the upper view is left as it was.
TEST_F(RenderSkyFogShaderDraws, TheFarSceneShowsUprightInItsOwnView) {
  VuvTexture far(64, 64, D3DFMT_A8R8G8B8, 1, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, 0);
  auto* device = VuvRenderer::pcGetDevice();
  BXIDirect3DSurface* level = static_cast<IDirect3DTexture9*>(far.GetDeviceTexture())->GetLevel(0);
  const RECT upper{0, 0, 64, 32}, viewTop{0, 32, 64, 48}, viewBottom{0, 48, 64, 64};
  ASSERT_EQ(device->ColorFill(level, &upper, 0xFF0000FFu), D3D_OK);
  ASSERT_EQ(device->ColorFill(level, &viewTop, 0xFFFF0000u), D3D_OK);
  ASSERT_EQ(device->ColorFill(level, &viewBottom, 0xFF00FF00u), D3D_OK);
  auto* shader = static_cast<pcSkyFogShader*>(pcVuvShader::Create(
      pcSkyFogShader::s_uiRenderTypeHash, 0x202, nullptr, 0, 0, kWhite, VuvColor::BLACK));
  ASSERT_NE(shader, nullptr);
  shader->SetTexture(&far);
  // The sky dome's plane: v runs up the view, as the buffer's rows do.
  struct Vertex {
    float x, y, z, u, v;
  };
  pcVuvPrimitive* plane = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 0x202, sizeof(Vertex), 4, 0, false);
  plane->SetBoundingBox(VekBox(-1, -1, 1, 1, 1, 1));
  auto* v = static_cast<Vertex*>(plane->BeginVertexData());
  v[0] = {-1, -1, 1, 0, 0};
  v[1] = {1, -1, 1, 1, 0};
  v[2] = {-1, 1, 1, 0, 1};
  v[3] = {1, 1, 1, 1, 1};
  plane->EndVertexData();
  const Rgba red{255, 0, 0, 0}, green{0, 255, 0, 0}, blue{0, 0, 255, 0}, frame{10, 20, 30, 0};
  struct Case {
    VuvRenderer::VuvViewport view;
    Rgba at[4];  // rows 8, 24, 36, 60
  };
  const Case cases[] = {{{0.0f, 0.0f, 1.0f, 1.0f}, {blue, blue, red, green}},
                        {{0.0f, 0.5f, 1.0f, 0.5f}, {frame, frame, red, green}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "the view at " << c.view.y);
    ClearFrame(VuvColor{10, 20, 30, 0});
    VuvRenderer::pcSetViewport(c.view);
    DrawItem(plane, shader);
    ASSERT_EQ(draws.size(), 1u);
    const int rows[4] = {8, 24, 36, 60};
    for (int i = 0; i < 4; ++i) {
      const Rgba p = Pixel(32, rows[i]);
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(p[ch], c.at[i][ch], 2) << "row " << rows[i] << " channel " << ch;
    }
  }
  VuvRenderer::pcSetViewport({0.0f, 0.0f, 1.0f, 1.0f});
  plane->Release();
  shader->Release();
}

// Prog1: c31 the near-scene start, c32 the projection's z column, c33 the viewport.
TEST_F(RenderSkyFogShaderDraws, Prog1Constants) {
  AtLevel(1);
  ReadProg1("SkyFog", "skyfog_shader.xml", {1});
  VuvRenderer::pcSetNearSceneStart(12.0f);
  auto* shader = static_cast<pcSkyFogShader*>(pcVuvShader::Create(
      pcSkyFogShader::s_uiRenderTypeHash, 0x202, nullptr, 0, 0, kWhite, VuvColor::BLACK));
  DrawQuad(shader);
  EXPECT_TRUE(draws.empty());  // no texture: nothing drawn
  shader->SetTexture(diffuse);
  DrawQuad(shader);
  ASSERT_EQ(draws.size(), 1u);
  const float* c = &draws[0].vc[1][0];
  EXPECT_FLOAT_EQ(c[0], 12.0f);
  EXPECT_FLOAT_EQ(c[2], 12.0f);
  EXPECT_FLOAT_EQ(c[3], 1.0f);
  const VekMatrix p = VuvRenderer::GetProjectionMatrix();
  const float* m = reinterpret_cast<const float*>(&p);
  EXPECT_FLOAT_EQ(draws[0].vc[2][2], -m[10]);
  EXPECT_FLOAT_EQ(draws[0].vc[2][3], m[14]);
  EXPECT_FLOAT_EQ(draws[0].vc[3][0], 1.0f);  // the whole target wide
  EXPECT_FLOAT_EQ(draws[0].vc[3][2], 0.0f);
  shader->Release();
}

// The pre-reflection kind writes its identifier into the stencil buffer (200, given as the
// signed byte -56, is the reference 0xFFFFFFC8) and no colour.
TEST_F(RenderSkyFogShaderDraws, PreReflectionMarksStencilOnly) {
  ClearFrame(VuvColor{10, 20, 30, 255});
  VuvRenderer::pcClear(4, VuvColor{0, 0, 0, 0}, 1.0f, 0);
  auto* shader = static_cast<pcPreReflectionShader*>(pcVuvShader::Create(
      pcPreReflectionShader::s_uiRenderTypeHash, 0x222, nullptr, 0, 0, kWhite, VuvColor::BLACK));
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->m_reflectionID, 0);
  shader->m_reflectionID = static_cast<int8_t>(-56);
  DrawQuad(shader);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rs[57], 0xFFFFFFC8u);
  EXPECT_EQ(draws[0].rs[168], 0u);
  const BXIDirect3DSurface* back = VuvRenderer::pcGetDevice()->GetBackBufferSurface();
  EXPECT_EQ(D3DDeviceFixture::ReadStencil(back, 32, 32), 200);
  EXPECT_EQ(D3DDeviceFixture::ReadStencil(back, 1, 1), 0);
  EXPECT_EQ(Pixel(32, 32)[0], 10);
  shader->Release();
}

}  // namespace
