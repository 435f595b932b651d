#include "render/shaders/pcOceanShader.h"

#include <gtest/gtest.h>

#include "WaterFamilyFixture.h"

namespace {

using namespace lit_test;

constexpr uint32_t kOceanFormat = 0x2A2;  // position, normal, colour, texture coordinates

struct Vertex {
  float x, y, z, nx, ny, nz;
  uint32_t colour;  // B, G, R, A
  float u, v;
};

// A quad facing the camera at depth 5 covering the view, one vertex colour.
pcVuvPrimitive* OceanQuad(uint32_t colour) {
  pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, kOceanFormat,
                                                sizeof(Vertex), 4, 0, false);
  prim->SetBoundingBox(VekBox(-5, -5, -5, 5, 5, -5));
  auto* v = static_cast<Vertex*>(prim->BeginVertexData());
  v[0] = {-5, 5, -5, 0, 0, 1, colour, 0, 0};
  v[1] = {5, 5, -5, 0, 0, 1, colour, 1, 0};
  v[2] = {-5, -5, -5, 0, 0, 1, colour, 0, 1};
  v[3] = {5, -5, -5, 0, 0, 1, colour, 1, 1};
  prim->EndVertexData();
  return prim;
}

using RenderOceanShader = WaterFamilyDraws;

// Fixed: one pass far, a second alpha-only fade pass near; the foam on stage 0 and the ocean
// on stage 1, each with its own matrix (identity for a zero flag); opaque, in the z-prepass.
TEST_F(RenderOceanShader, FixedPassesAndStageOrder) {
  pcOceanShader* ocean = Make<pcOceanShader>(kOceanFormat, {VekHash("ocean").Get()}, 0x10000);
  EXPECT_EQ(ocean->GetRenderPhase(VuvColor{0, 0, 0, 0}, nullptr), 1u);
  EXPECT_EQ(ocean->GetZPrepassState(), 0u);
  EXPECT_EQ(ocean->m_pPosVertexFormat->GetReadMask(), 0x2u);
  EXPECT_EQ(ocean->m_pVertexFormat->GetReadMask(), 0x2A2u);
  VuvTexture* foam = LoadFlat("foam", 90);
  VuvTexture* water = LoadFlat("ocean", 160);
  ocean->m_pFoamTexture = foam;
  ocean->m_pOceanTexture = water;
  ocean->m_oceanTransform = {1, 2, 0, 0, 2, 0.5f, 0.25f};
  ocean->m_foamTransform = {0, 9, 9, 9, 9, 9, 9};
  pcVuvPrimitive* prim = OceanQuad(0xFF808080u);
  VuvRenderer::pcSetNearScene(false);
  DrawItem(prim, ocean);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].textures[0], Tex(foam));
  EXPECT_EQ(draws[0].textures[1], Tex(water));
  EXPECT_EQ(draws[0].Transform(0)[0], 1.0f);  // identity for the zero flag
  EXPECT_EQ(draws[0].Transform(0)[8], 0.0f);
  EXPECT_EQ(draws[0].Transform(1)[0], 2.0f);   // (a, b) = (2, 0)
  EXPECT_EQ(draws[0].Transform(1)[8], 0.5f);   // (e, f) in the third row
  EXPECT_EQ(draws[0].Transform(1)[9], 0.25f);
  EXPECT_EQ(draws[0].rs[27], 0u);
  EXPECT_EQ(draws[0].tss[1][D3DTSS_COLOROP], D3DTOP_MODULATECOLOR_ADDALPHA);
  VuvRenderer::pcSetNearScene(true);
  DrawItem(prim, ocean);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1].rs[168], 8u);
  EXPECT_EQ(draws[1].textures[0], Tex(ramp));
  EXPECT_EQ(draws[1].tss[1][D3DTSS_COLOROP], D3DTOP_DISABLE);
  prim->Release();
  ocean->Release();
}

// Prog1: c30 the item colour, the rows of both transforms, the ocean on stage 0 and the foam on
// stage 1, the sun and ambient in c0-c2.
TEST_F(RenderOceanShader, Prog1ConstantsAndStageOrder) {
  AtLevel(1);
  ReadProg1("Ocean", "ocean_shader.xml", {1, 1});
  pcOceanShader* ocean = Make<pcOceanShader>(kOceanFormat);
  VuvTexture* foam = LoadFlat("foam", 90);
  VuvTexture* water = LoadFlat("ocean", 160);
  ocean->m_pFoamTexture = foam;
  ocean->m_pOceanTexture = water;
  ocean->m_oceanTransform = {0, 9, 9, 9, 9, 9, 9};
  ocean->m_foamTransform = {1, 1, 2, 3, 4, 5, 6};
  pcVuvPrimitive* prim = OceanQuad(0xFF808080u);
  DrawItem(prim, ocean, VuvColor{255, 128, 0, 255});
  ASSERT_EQ(draws.size(), 1u);
  const DrawSnapshot& d = draws[0];
  EXPECT_FLOAT_EQ(d.vc[0][0], 1.0f);
  EXPECT_FLOAT_EQ(d.vc[0][1], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(d.vc[0][2], 0.0f);
  EXPECT_FLOAT_EQ(d.vc[0][3], 1.0f);
  const float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {1, 3, 0, 5}, {2, 4, 0, 6}};
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.vc[1 + r][i], rows[r][i]) << r << "," << i;
  }
  EXPECT_EQ(d.textures[0], Tex(water));
  EXPECT_EQ(d.textures[1], Tex(foam));
  EXPECT_EQ(d.pc[0][3], 0.0f);
  prim->Release();
  ocean->Release();
}

// Pixels: the near ocean's second pass leaves the colour of the far ocean and changes only the
// alpha (the fade: 255 before the fade start). The far ocean writes no alpha at all.
TEST_F(RenderOceanShader, FadePassChangesOnlyAlpha) {
  pcOceanShader* ocean = Make<pcOceanShader>(kOceanFormat);
  ocean->m_pFoamTexture = LoadTexels("foam", 1, 1, {0, 0, 0, 0});
  ocean->m_pOceanTexture = LoadTexels("ocean", 1, 1, {200, 150, 100, 100});
  VuvRenderer::pcSetNearSceneStart(20.0f);
  VuvRenderer::pcSetNearSceneEnd(40.0f);
  VuvRenderer::SetCamera(&camera);
  VuvLightingState bright{};
  bright.m_colorAmbient = {255, 255, 255, 255};
  pcVuvPrimitive* prim = OceanQuad(0xFFFFFFFFu);
  Rgba far{}, nearer{};
  for (bool nearScene : {false, true}) {
    ClearFrame(VuvColor{0, 0, 0, 0});
    VuvRenderer::pcSetNearScene(nearScene);
    DrawItem(prim, ocean, kWhite, 0, nullptr, &bright);
    EXPECT_EQ(draws.size(), nearScene ? 2u : 1u);
    (nearScene ? nearer : far) = Pixel(32, 32);
  }
  for (int c = 0; c < 3; ++c) EXPECT_EQ(nearer[c], far[c]) << c;
  EXPECT_EQ(far[3], 0);
  EXPECT_NEAR(nearer[3], 255, 2);
  prim->Release();
  ocean->Release();
}

}  // namespace
