#include "render/shaders/pcFoliageShader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LitShaderFixture.h"
#include "render/pcVuvSegment.h"

namespace {

using namespace lit_test;

pcFoliageShader* MakeFoliage(uint32_t format, uint32_t flags, const char* texture = "diffuse") {
  const uint32_t name = VekHash(texture).Get();
  return static_cast<pcFoliageShader*>(pcVuvShader::Create(VekHash("foliage").Get(), format,
                                                           &name, 1, flags, kWhite, kWhite));
}

constexpr uint32_t kCullNone = 1;

class RenderFoliageShader : public LitShaderTest {};

TEST_F(RenderFoliageShader, CreationAndStates) {
  AtLevel(0);
  pcFoliageShader* leaf = MakeFoliage(0x2A2, 0);
  EXPECT_EQ(leaf->GetZPrepassState(), 1u);
  EXPECT_EQ(leaf->GetFormat()->GetReadMask(), 0x282u);  // position, colour, texture
  EXPECT_EQ(leaf->GetZPrepassFormat()->GetReadMask(), 0x2u);
  EXPECT_EQ(leaf->GetRenderPhase(kWhite, nullptr), 1u);
  EXPECT_EQ(leaf->GetRenderPhase(VuvColor{255, 255, 255, 254}, nullptr), 8u);
  EXPECT_FALSE(leaf->IsTransparent());
  leaf->Release();
  pcFoliageShader* hard = MakeFoliage(0x2A2, MATERIAL_HARDEDGED);
  EXPECT_EQ(hard->GetZPrepassFormat()->GetReadMask(), 0x282u);
  hard->Release();
  pcFoliageShader* clear = MakeFoliage(0x2A2, MATERIAL_TRANSPARENT);
  EXPECT_EQ(clear->GetZPrepassFormat(), nullptr);
  EXPECT_EQ(clear->GetRenderPhase(kWhite, nullptr), 8u);
  clear->Release();

  struct Case {
    const char* what;
    bool shadowMap;
    uint32_t flags;
    uint8_t itemAlpha;
    uint32_t fixedState;
    uint32_t prog1State;
  };
  const Case cases[] = {
      {"opaque", false, 0, 255, 0, 0},
      {"blended", false, 0, 128, 1, 1},
      {"transparent", false, MATERIAL_TRANSPARENT, 255, 1, 1},
      {"opaque shadowed", true, 0, 255, 2, 2},
      {"blended shadowed", true, 0, 128, 1, 3},
  };
  for (uint32_t level = 0; level < 2; ++level) {
    AtLevel(level);
    if (level == 1) ReadProg1("foliage", "foliage_shader.xml", {1, 1, 1, 1});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (level ? " prog1" : " fixed"));
      VuvLight::_bShadowMapEnable = c.shadowMap;
      pcFoliageShader* shader = MakeFoliage(0x2A2, c.flags);
      RenderItem item{};
      item.m_color = VuvColor{255, 255, 255, c.itemAlpha};
      item.m_uiLightingFlags = 0x10;
      ASSERT_TRUE(shader->IsBound());
      EXPECT_EQ(shader->CallGetState(&item), level ? c.prog1State : c.fixedState);
      shader->Release();
    }
  }
}

using RenderFoliageShaderDraws = LitShaderDraws;

// Fixed: state 0 alpha-tests every material at 0x7F with its fade at equal depth; state 2
// compares depth for equality only in a hard-edged material's fade pass; a blended item never
// writes depth; the cull mode follows the double-sided flag.
TEST_F(RenderFoliageShaderDraws, FixedStates) {
  pcFoliageShader* leaf = MakeFoliage(0x222, 0);
  DrawQuad(leaf);  // state 0
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].rs[15], 1u);
  EXPECT_EQ(draws[0].rs[24], 0x7Fu);
  EXPECT_EQ(draws[0].rs[14], 1u);
  EXPECT_NE(draws[0].rs[22], kCullNone);
  EXPECT_EQ(draws[0].textures[0], Tex(diffuse));
  EXPECT_EQ(draws[1].rs[168], 8u);
  EXPECT_EQ(draws[1].rs[23], 3u);
  EXPECT_EQ(draws[1].textures[0], Tex(ramp));

  DrawQuad(leaf, VuvColor{255, 255, 255, 128});  // state 1
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rs[14], 0u);
  EXPECT_EQ(draws[0].rs[27], 1u);
  EXPECT_EQ(draws[0].rs[24], 1u);

  VuvLight::_bShadowMapEnable = true;
  DrawQuad(leaf);  // state 2, not hard-edged: no alpha test, ordinary depth test in the fade
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].rs[15], 0u);
  EXPECT_EQ(draws[0].textures[1], Tex(shadow));
  EXPECT_NE(draws[1].rs[23], 3u);
  pcFoliageShader* hard = MakeFoliage(0x222, MATERIAL_HARDEDGED | MATERIAL_DOUBLESIDED);
  DrawQuad(hard);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].rs[15], 1u);
  EXPECT_EQ(draws[0].rs[22], kCullNone);
  EXPECT_EQ(draws[1].rs[23], 3u);
  hard->Release();
  leaf->Release();
}

// Prog1: never culled; blended items write no depth; the item colour in c30.
TEST_F(RenderFoliageShaderDraws, Prog1NeverCulls) {
  AtLevel(1);
  ReadProg1("foliage", "foliage_shader.xml", {1, 1, 1, 1});
  pcFoliageShader* leaf = MakeFoliage(0x222, 0);
  DrawQuad(leaf, VuvColor{255, 0, 0, 128});
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rs[22], kCullNone);
  EXPECT_EQ(draws[0].rs[14], 0u);
  EXPECT_EQ(draws[0].rs[15], 1u);
  EXPECT_EQ(draws[0].rs[24], 1u);
  EXPECT_EQ(draws[0].samp[0][D3DSAMP_ADDRESSU], 3u);
  EXPECT_EQ(draws[0].vc[0][0], 1.0f);
  EXPECT_FLOAT_EQ(draws[0].vc[0][3], 128.0f / 255.0f);
  leaf->Release();
}

// A texture that is not loaded when the shader is made stays missing after it is loaded.
TEST_F(RenderFoliageShaderDraws, TextureMissingAtCreationStaysMissing) {
  pcFoliageShader* leaf = MakeFoliage(0x222, 0, "latecomer");
  EXPECT_EQ(leaf->GetTexture(), nullptr);
  ASSERT_NE(LoadFlat("latecomer", 200), nullptr);
  DrawQuad(leaf);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws[0].textures[0], nullptr);
  leaf->Release();
}

// Pixels: a card whose texture is cut out on its left half shows the background there and the
// texture times the vertex colour on its right half.
TEST_F(RenderFoliageShaderDraws, CutOutHalfShowsTheBackground) {
  std::vector<uint8_t> texels;
  for (int u = 0; u < 64; ++u) {
    texels.insert(texels.end(), {50, 100, 200, uint8_t(u < 32 ? 0 : 255)});  // B, G, R, A
  }
  ASSERT_NE(LoadTexels("leafcard", 64, 1, texels), nullptr);
  struct Vertex {
    float x, y, z;
    uint32_t colour;  // A8R8G8B8
    float u, v;
  };
  pcVuvPrimitive* prim =
      pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 0x282, sizeof(Vertex), 4, 0, false);
  prim->SetBoundingBox(VekBox(-5, -5, -5, 5, 5, -5));
  auto* v = static_cast<Vertex*>(prim->BeginVertexData());
  const uint32_t colour = 0xFF80FFFFu;  // red 128, green and blue 255
  v[0] = {-5, 5, -5, colour, 0, 0};
  v[1] = {5, 5, -5, colour, 1, 0};
  v[2] = {-5, -5, -5, colour, 0, 1};
  v[3] = {5, -5, -5, colour, 1, 1};
  prim->EndVertexData();
  VuvLightingState white = {};
  white.m_colorAmbient = {255, 255, 255, 255};
  ClearFrame(VuvColor{20, 200, 40, 0});
  pcFoliageShader* card = MakeFoliage(0x282, MATERIAL_DOUBLESIDED, "leafcard");
  DrawItem(prim, card, kWhite, 0, nullptr, &white);
  const Rgba cut = Pixel(10, 32);
  EXPECT_NEAR(cut[0], 20, 2);
  EXPECT_NEAR(cut[1], 200, 2);
  EXPECT_NEAR(cut[2], 40, 2);
  const Rgba leafPixel = Pixel(54, 32);
  EXPECT_NEAR(leafPixel[0], 100, 2);  // 200 x 128 / 255
  EXPECT_NEAR(leafPixel[1], 100, 2);
  EXPECT_NEAR(leafPixel[2], 50, 2);
  prim->Release();
  card->Release();
}

}  // namespace
