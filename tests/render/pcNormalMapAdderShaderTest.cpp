#include "render/shaders/pcNormalMapAdderShader.h"

#include <gtest/gtest.h>

#include "WaterFamilyFixture.h"
#include "tools/render/TextureWriter.h"
#include "support/LogCapture.h"

namespace {

using namespace lit_test;

constexpr uint32_t kPatchFormat = 0x222;  // position, normal, texture coordinates
constexpr uint32_t kRingFormat = 0x2E2;   // position, normal, tangents, colour, texture

// A ring strip covering the view at depth 5, one vertex colour.
pcVuvPrimitive* RingQuad(uint32_t colour) {
  struct Vertex {
    float x, y, z, nx, ny, nz, tx, ty, tz, bx, by, bz;
    uint32_t colour;  // B, G, R, A
    float u, v;
  };
  pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, kRingFormat,
                                                sizeof(Vertex), 4, 0, false);
  prim->SetBoundingBox(VekBox(-5, -5, -5, 5, 5, -5));
  auto* v = static_cast<Vertex*>(prim->BeginVertexData());
  const float xs[4] = {-5, 5, -5, 5};
  const float ys[4] = {5, 5, -5, -5};
  for (int i = 0; i < 4; ++i) {
    v[i] = {xs[i], ys[i], -5, 0, 0, 1, 1, 0, 0, 0, 1, 0, colour, xs[i] > 0 ? 1.0f : 0.0f,
            ys[i] > 0 ? 0.0f : 1.0f};
  }
  prim->EndVertexData();
  return prim;
}

class RenderNormalMapAdderShader : public WaterFamilyDraws {
 protected:
  static pcNormalMapAdderShader* MakeAdder(uint32_t format, uint32_t state) {
    auto* adder = Make<pcNormalMapAdderShader>(format);
    adder->m_uiState = state;
    return adder;
  }
};

// Prog1: state 0 opaque with the transform rows and c3 the blend; without a second texture the
// hemisphere map goes on stage 2 and c3 is left alone; state 1 blends, with the ring format
// and no rows; depth testing off in both.
TEST_F(RenderNormalMapAdderShader, Prog1StatesAndTextures) {
  AtLevel(1);
  ReadProg1("NormalMapAdder", "normalmapadder_shader.xml", {1, 1});
  VuvTexture* hemisphere = Load(HemisphereNormalizationMapTexture());
  VuvTexture* map0 = LoadFlat("normals0", 100);
  VuvTexture* map1 = LoadFlat("normals1", 200);
  pcNormalMapAdderShader* accumulation = MakeAdder(kPatchFormat, 0);
  EXPECT_EQ(accumulation->m_maps.fBlend, 0.5f);
  EXPECT_EQ(accumulation->GetRenderPhase(VuvColor{0, 0, 0, 0}, nullptr), 1u);
  EXPECT_EQ(accumulation->m_apVertexFormats[0]->GetReadMask(), 0x202u);
  accumulation->m_maps.pTexture0 = map0;
  accumulation->m_maps.pTexture1 = map1;
  accumulation->m_maps.fBlend = 0.25f;
  accumulation->m_maps.xform0 = {1, 2, 3, 4, 5, 6, 7};
  pcVuvPrimitive* patch = LitShaderDraws::Quad();
  DrawItem(patch, accumulation);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rs[27], 0u);
  EXPECT_EQ(draws[0].rs[7], 0u);  // no depth test
  EXPECT_EQ(draws[0].textures[1], Tex(map1));
  EXPECT_EQ(draws[0].pc[3][0], 0.25f);
  const float rows[4][4] = {{2, 4, 0, 6}, {3, 5, 0, 7}, {1, 0, 0, 0}, {0, 1, 0, 0}};
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(draws[0].vc[1 + r][i], rows[r][i]) << r << "," << i;
  }

  // No second texture: the hemisphere map on stage 2, stage 1 empty, c3 untouched.
  const float sentinel[4] = {7, 7, 7, 7};
  VuvRenderer::pcGetDevice()->SetPixelShaderConstantF(3, sentinel, 1);
  accumulation->m_maps.pTexture1 = nullptr;
  DrawItem(patch, accumulation);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].textures[1], nullptr);
  EXPECT_EQ(draws[0].textures[2], Tex(hemisphere));
  EXPECT_EQ(draws[0].pc[3][0], 7.0f);
  accumulation->Release();
  patch->Release();

  pcNormalMapAdderShader* rings = MakeAdder(kRingFormat, 1);
  rings->m_maps.pTexture0 = map0;
  pcVuvPrimitive* ring = RingQuad(0x80FFFFFFu);
  pcVuvVertexShaderConstantRegister* r = VuvRenderer::pcLockVertexShaderConstants(31, 1);
  r[31].Set(9, 9, 9, 9);
  VuvRenderer::pcUnlockVertexShaderConstants(r);
  DrawItem(ring, rings);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rs[27], 1u);
  EXPECT_EQ(draws[0].rs[7], 0u);
  EXPECT_EQ(draws[0].vc[1][0], 9.0f);  // no transform rows for rings
  EXPECT_EQ(rings->m_apVertexFormats[1]->GetReadMask(), 0x2E2u);
  ring->Release();
  rings->Release();
}

// Pixels, the fixed pipeline with the kind's own programs: the accumulation writes
// 0.75 x map 0 + 0.25 x map 1, the ring blends over it by its texture alpha times its vertex
// alpha; no program stays bound. Without its program files the group draws nothing.
TEST_F(RenderNormalMapAdderShader, AccumulatesAndBlendsRings) {
  if (!HasPrograms()) GTEST_SKIP() << "no ARB vertex and fragment programs";
  pcNormalMapAdderShader* accumulation = MakeAdder(kPatchFormat, 0);
  ASSERT_NE(pcNormalMapAdderShader::s_pPixelShader0, nullptr);
  accumulation->m_maps.pTexture0 = LoadTexels("normals0", 1, 1, {200, 100, 40, 255});
  accumulation->m_maps.pTexture1 = LoadTexels("normals1", 1, 1, {0, 200, 240, 255});
  accumulation->m_maps.fBlend = 0.25f;
  pcNormalMapAdderShader* rings = MakeAdder(kRingFormat, 1);
  rings->m_maps.pTexture0 = LoadTexels("ring", 1, 1, {0, 0, 255, 255});  // red, alpha 1
  ClearFrame(VuvColor{0, 0, 0, 255});
  pcVuvPrimitive* patch = LitShaderDraws::Quad();
  DrawItem(patch, accumulation);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].pixelProgram, pcNormalMapAdderShader::s_pPixelShader0);
  // R, G, B = 0.75 x (40, 100, 200) + 0.25 x (240, 200, 0).
  const Rgba accumulated = Pixel(32, 32);
  EXPECT_NEAR(accumulated[0], 90, 2);
  EXPECT_NEAR(accumulated[1], 125, 2);
  EXPECT_NEAR(accumulated[2], 150, 2);
  pcVuvPrimitive* ring = RingQuad(0x80FFFFFFu);  // vertex alpha 128
  DrawItem(ring, rings);
  ASSERT_EQ(draws.size(), 1u);
  const Rgba blended = Pixel(32, 32);
  const float a = 128.0f / 255.0f;
  EXPECT_NEAR(blended[0], 255 * a + 90 * (1 - a), 2);
  EXPECT_NEAR(blended[1], 125 * (1 - a), 2);
  EXPECT_NEAR(blended[2], 150 * (1 - a), 2);
  EXPECT_EQ(VuvRenderer::pcGetDevice()->GetVertexShader(), nullptr);
  EXPECT_EQ(VuvRenderer::pcGetDevice()->GetPixelShader(), nullptr);
  ring->Release();
  rings->Release();

  // A missing file: one warning, no program, nothing drawn.
  std::filesystem::remove(data->folder.Path() + "shaders/PS_normalmapadder0.txt");
  {
    LogCapture log;
    pcNormalMapAdderShader* without = MakeAdder(kPatchFormat, 0);
    EXPECT_EQ(log.Count(), 1u);
    without->m_maps = accumulation->m_maps;
    DrawItem(patch, without);
    EXPECT_TRUE(draws.empty());
    without->Release();
  }
  patch->Release();
  accumulation->Release();
}

}  // namespace
