#include "render/shaders/pcInterfaceShader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LitShaderFixture.h"
#include "render/shaders/pcSpriteShader.h"

namespace {

using namespace lit_test;

class RenderInterfaceShaderDraws : public LitShaderDraws {
 protected:
  pcInterfaceShader* Make(std::vector<uint32_t> textures, uint32_t flags = 0) {
    return static_cast<pcInterfaceShader*>(
        pcVuvShader::Create(VekHash("interface").Get(), 0x202, textures.data(),
                            static_cast<uint32_t>(textures.size()), flags, kWhite,
                            VuvColor::BLACK));
  }
  // A square of half-size h facing the camera at depth 5, position and one texture set.
  static pcVuvPrimitive* Square(float h) {
    struct Vertex {
      float x, y, z, u, v;
    };
    pcVuvPrimitive* prim =
        pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 0x202, sizeof(Vertex), 4, 0, false);
    prim->SetBoundingBox(VekBox(-h, -h, -5, h, h, -5));
    auto* v = static_cast<Vertex*>(prim->BeginVertexData());
    v[0] = {-h, h, -5, 0, 0};
    v[1] = {h, h, -5, 1, 0};
    v[2] = {-h, -h, -5, 0, 1};
    v[3] = {h, -h, -5, 1, 1};
    prim->EndVertexData();
    return prim;
  }
  void DrawSquare(pcVuvShader* shader, VuvColor colour, float h = 1.0f) {
    pcVuvPrimitive* prim = Square(h);
    DrawItem(prim, shader, colour, 0x200);
    prim->Release();
  }
};

// States by mode and texture; the bitmap's stage 0 by its texture and the texture's format;
// the drop shadow drawn first in black at half alpha, where a stencil bit does not mark the
// element's own pixels (marked by a draw without colour, cleared by the element's drawing).
TEST_F(RenderInterfaceShaderDraws, StatesFormatsAndDropShadow) {
  VuvTexture* opaque = new VuvTexture(4, 4, D3DFMT_X8R8G8B8, 1, 0, D3DPOOL_MANAGED, VekHash("rgb"));
  RenderItem item{};
  struct Case {
    const char* what;
    std::vector<uint32_t> textures;
    int32_t mode;
    uint32_t state, colorOp, alphaOp;
  };
  const Case cases[] = {
      {"bitmap without texture", {}, 2, 2, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1},
      {"bitmap", {VekHash("diffuse").Get()}, 2, 3, D3DTOP_MODULATE, D3DTOP_MODULATE},
      {"bitmap without alpha", {VekHash("rgb").Get()}, 2, 3, D3DTOP_MODULATE, D3DTOP_SELECTARG1},
      {"vector", {}, 1, 1, D3DTOP_MODULATE, D3DTOP_MODULATE},
      {"masked", {VekHash("diffuse").Get(), VekHash("rgb").Get()}, 0, 0, D3DTOP_MODULATE,
       D3DTOP_MODULATE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pcInterfaceShader* shader = Make(c.textures);
    shader->m_iMode = c.mode;
    EXPECT_EQ(shader->CallGetState(&item), c.state);
    if (c.mode == 0) {  // masked elements carry two coordinate sets, this square one
      shader->Release();
      continue;
    }
    DrawSquare(shader, VuvColor{200, 100, 50, 180});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].tss[0][D3DTSS_COLOROP], c.colorOp);
    EXPECT_EQ(draws[0].tss[0][D3DTSS_ALPHAOP], c.alphaOp);
    EXPECT_EQ(draws[0].rs[60], 0xB4C86432u);
    EXPECT_EQ(draws[0].rs[7], 0u);
    EXPECT_EQ(draws[0].rs[20], 6u);
    shader->Release();
  }
  pcInterfaceShader* shader = Make({}, 0x80);
  shader->m_bDropShadow = true;
  DrawSquare(shader, VuvColor{200, 100, 50, 180});
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].rs[168], 0u);    // the mark: no colour,
  EXPECT_EQ(draws[0].rs[15], 1u);     // the pixels the element covers at all
  EXPECT_EQ(draws[0].rs[24], 0u);
  EXPECT_EQ(draws[0].rs[52], 1u);     // set the stencil bit 0x80
  EXPECT_EQ(draws[0].rs[55], 3u);
  EXPECT_EQ(draws[0].rs[57], 0x80u);
  EXPECT_EQ(draws[0].rs[59], 0x80u);
  EXPECT_EQ(draws[1].rs[60], 0x5A000000u);  // the shadow: black at 180 >> 1,
  EXPECT_EQ(draws[1].rs[168], 0xFu);
  EXPECT_EQ(draws[1].rs[15], 0u);
  EXPECT_EQ(draws[1].rs[56], 6u);           // where the bit is clear
  EXPECT_EQ(draws[1].rs[58], 0x80u);
  EXPECT_EQ(draws[2].rs[60], 0xB4C86432u);  // the element, clearing the bit
  EXPECT_EQ(draws[2].rs[20], 2u);
  EXPECT_EQ(draws[2].rs[56], 8u);
  EXPECT_EQ(draws[2].rs[55], 2u);
  shader->Release();

  AtLevel(1);
  ReadProg1("Interface", "interface_shader.xml", {1, 1, 1, 1});
  shader = Make({});
  shader->m_bDropShadow = true;
  DrawSquare(shader, VuvColor{255, 0, 51, 200});
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].rs[168], 0u);
  EXPECT_FLOAT_EQ(draws[0].vc[1][2], 0.0f);
  EXPECT_FLOAT_EQ(draws[1].vc[1][2], 2.0f);
  EXPECT_FLOAT_EQ(draws[1].vc[1][3], -2.0f);
  EXPECT_FLOAT_EQ(draws[1].pc[0][3], 100.0f / 255.0f);
  EXPECT_FLOAT_EQ(draws[2].vc[1][2], 0.0f);
  EXPECT_FLOAT_EQ(draws[2].pc[0][2], 0.2f);
  shader->Release();
  delete opaque;
}

// The drop shadow lies at (+2, -2) in the element's units: right of and below it on screen,
// and behind the element: never seen through a translucent one.
TEST_F(RenderInterfaceShaderDraws, DropShadowPixels) {
  ClearFrame(VuvColor{255, 255, 255, 255});
  pcInterfaceShader* shader = Make({});
  shader->m_bDropShadow = true;
  DrawSquare(shader, VuvColor{255, 0, 0, 255}, 1.0f);
  shader->Release();
  // Seven pixels a unit at depth 5 (a 64-pixel view 1.5 radians wide): the shadow's centre is
  // some 14 pixels right of and below the element's.
  const Rgba element = Pixel(32, 32);
  EXPECT_EQ(element[0], 255);
  EXPECT_EQ(element[1], 0);
  const Rgba shadow = Pixel(46, 46);
  EXPECT_NEAR(shadow[0], 128, 2);
  EXPECT_NEAR(shadow[1], 128, 2);
  const Rgba clear = Pixel(18, 18);  // the other side stays clear
  EXPECT_EQ(clear[1], 255);

  // A translucent element twice the size, which its shadow partly lies under: the shadow shows
  // beside it, and nowhere through it (the element is one colour where the shadow lies below
  // it and where it does not).
  ClearFrame(VuvColor{255, 255, 255, 255});
  shader = Make({});
  shader->m_bDropShadow = true;
  DrawSquare(shader, VuvColor{255, 0, 0, 128}, 2.0f);
  shader->Release();
  const Rgba alone = Pixel(22, 22);
  const Rgba overShadow = Pixel(40, 40);
  EXPECT_NEAR(alone[1], 127, 2);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(overShadow[c], alone[c]) << c;
  const Rgba beside = Pixel(52, 52);  // the shadow alone: black at a quarter
  EXPECT_NEAR(beside[1], 191, 2);
}

// A sprite draws nothing in the fixed-function pipeline; in Prog1 it tests at half its alpha.
TEST_F(RenderInterfaceShaderDraws, SpriteOnlyInProg1) {
  const uint32_t tex = VekHash("diffuse").Get();
  pcVuvShader* sprite = pcVuvShader::Create(pcSpriteShader::s_uiRenderTypeHash, 0x202, &tex, 1,
                                            0x80, kWhite, VuvColor::BLACK);
  ASSERT_NE(sprite, nullptr);
  EXPECT_TRUE(sprite->IsBound());
  DrawQuad(sprite, VuvColor{255, 255, 255, 200});
  EXPECT_TRUE(draws.empty());
  sprite->Release();
  AtLevel(1);
  ReadProg1("Sprite", "sprite_shader.xml", {1});
  sprite = pcVuvShader::Create(pcSpriteShader::s_uiRenderTypeHash, 0x202, &tex, 1, 0x80, kWhite,
                               VuvColor::BLACK);
  DrawQuad(sprite, VuvColor{255, 255, 255, 200});
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rs[24], 100u);
  EXPECT_EQ(draws[0].rs[20], 2u);
  EXPECT_EQ(draws[0].textures[0], Tex(diffuse));
  sprite->Release();
}

}  // namespace
