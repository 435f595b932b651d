// The draw pipeline on the test's own X server: a 64x64 back buffer, small quads, each probed
// at its centre (flat colours exactly; lit, fogged and blended ones within 2 a channel).

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>
#include <utility>

#include "port/d3d/BXGLExtensions.h"
#include "port/d3d/BXIDirect3DPixelShader.h"
#include "port/d3d/BXIDirect3DVertexShader.h"
#include "tests/port/d3d/DrawFixture.h"
#include "tests/port/d3d/GLCallCount.h"
#include "tests/port/d3d/ShaderTestSupport.h"
#include "support/LogCapture.h"

namespace {

using PortDeviceDraw = DrawFixture;

constexpr Rgba kBlackPixel = {0, 0, 0, 255};

}  // namespace

TEST_F(PortDeviceDraw, VertexColoursAreBGRABytes) {
  // 0xFF336699 is stored as the bytes 99 66 33 FF.
  ASSERT_EQ(ScreenQuad(8, 8, 24, 24, 0xFF336699u), D3D_OK);
  EXPECT_EQ(Pixel(16, 16), (Rgba{0x33, 0x66, 0x99, 0xFF}));
  EXPECT_EQ(Pixel(40, 40), kBlackPixel);
}

TEST_F(PortDeviceDraw, TextureOperations) {
  // Texture (128, 64, 32, 128); diffuse (64, 128, 255, 255); factor (255, 0, 128, 255).
  IDirect3DTexture9* texture = Texture(1, 1, {0x80804020u});
  device->SetTexture(0, texture);
  device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFF0080u);
  struct Case {
    const char* name;
    uint32_t op, arg1, arg2;
    Rgba expected;
  };
  const Case cases[] = {
      {"MODULATE", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, {32, 32, 32, 255}},
      {"MODULATE2X", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, {64, 64, 64, 255}},
      // a1 + a2 - a1 a2
      {"ADDSMOOTH", D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, D3DTA_DIFFUSE, {160, 160, 255, 255}},
      // texture alpha 128/255: t a + d (1 - a)
      {"BLENDTEXTUREALPHA",
       D3DTOP_BLENDTEXTUREALPHA,
       D3DTA_TEXTURE,
       D3DTA_DIFFUSE,
       {96, 96, 143, 255}},
      {"TFACTOR", D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, {255, 0, 128, 255}},
  };
  int x = 0;
  for (const Case& c : cases) {
    Stage(0, c.op, c.arg1, c.arg2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);  // the vertex alpha
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    ASSERT_EQ(ScreenQuad(float(x), 0, float(x + 8), 8, 0xFF4080FFu), D3D_OK);
    EXPECT_TRUE(Near(Pixel(x + 4, 4), c.expected, 2)) << c.name;
    x += 10;
  }
  device->SetTexture(0, nullptr);
  texture->Release();
}

// A change of the stages sends the texture environment only what differs from what the unit
// holds: a stage switched to another operation and back draws with no environment call, and
// the operation after it still draws right.
TEST_F(PortDeviceDraw, StageChangesSendOnlyWhatDiffers) {
  IDirect3DTexture9* texture = Texture(1, 1, {0x80804020u});
  device->SetTexture(0, texture);
  Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  ASSERT_EQ(ScreenQuad(0, 0, 8, 8, 0xFF4080FFu), D3D_OK);
  {
    GLCallCount calls;
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    ASSERT_EQ(ScreenQuad(10, 0, 18, 8, 0xFF4080FFu), D3D_OK);
    EXPECT_EQ(calls.Of<&BXGLFunctions::TexEnvi>() + calls.Of<&BXGLFunctions::TexEnvf>(), 0);
    calls.Reset();
    Stage(0, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    ASSERT_EQ(ScreenQuad(20, 0, 28, 8, 0xFF4080FFu), D3D_OK);
    // The scale alone differs.
    EXPECT_EQ(calls.Of<&BXGLFunctions::TexEnvi>(), 0);
    EXPECT_EQ(calls.Of<&BXGLFunctions::TexEnvf>(), 1);
  }
  EXPECT_TRUE(Near(Pixel(14, 4), {32, 32, 32, 255}, 2));
  EXPECT_TRUE(Near(Pixel(24, 4), {64, 64, 64, 255}, 2));
  device->SetTexture(0, nullptr);
  texture->Release();
}

// A texture set again on the unit that holds it bound is not bound again, nor is the unit
// made active; a texture made after that one is freed is bound, whatever name GL gives it.
TEST_F(PortDeviceDraw, ATextureSetAgainOnItsUnitIsNotBoundAgain) {
  IDirect3DTexture9* red = Texture(1, 1, {0xFFFF0000u});
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  device->SetTexture(0, red);
  ASSERT_EQ(ScreenQuad(0, 0, 8, 8, 0xFFFFFFFFu), D3D_OK);
  {
    GLCallCount calls;
    device->SetTexture(0, nullptr);
    device->SetTexture(0, red);
    ASSERT_EQ(ScreenQuad(10, 0, 18, 8, 0xFFFFFFFFu), D3D_OK);
    EXPECT_EQ(calls.Of<&BXGLFunctions::BindTexture>(), 0);
    EXPECT_EQ(calls.Of<&BXGLFunctions::ActiveTexture>(), 0);
  }
  device->SetTexture(0, nullptr);
  red->Release();
  IDirect3DTexture9* green = Texture(1, 1, {0xFF00FF00u});
  device->SetTexture(0, green);
  {
    GLCallCount calls;
    ASSERT_EQ(ScreenQuad(20, 0, 28, 8, 0xFFFFFFFFu), D3D_OK);
    EXPECT_EQ(calls.Of<&BXGLFunctions::BindTexture>(), 1);
  }
  EXPECT_EQ(Pixel(4, 4), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(14, 4), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(24, 4), (Rgba{0, 255, 0, 255}));
  device->SetTexture(0, nullptr);
  green->Release();
}

TEST_F(PortDeviceDraw, DisabledStageOneLeavesOnlyUnitZeroTextured) {
  IDirect3DTexture9* red = Texture(1, 1, {0xFFFF0000u});
  IDirect3DTexture9* green = Texture(1, 1, {0xFF00FF00u});
  device->SetTexture(0, red);
  device->SetTexture(1, green);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  Stage(1, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT);
  ASSERT_EQ(ScreenQuad(0, 0, 8, 8, 0xFFFFFFFFu), D3D_OK);
  EXPECT_EQ(Pixel(4, 4), (Rgba{255, 255, 0, 255}));
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  ASSERT_EQ(ScreenQuad(10, 0, 18, 8, 0xFFFFFFFFu), D3D_OK);
  EXPECT_EQ(Pixel(14, 4), (Rgba{255, 0, 0, 255}));
  GLint enabled = 1;
  gGL.ActiveTexture(GL_TEXTURE1);
  gGL.GetIntegerv(GL_TEXTURE_2D, &enabled);
  EXPECT_EQ(enabled, 0);
  gGL.ActiveTexture(GL_TEXTURE0);
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  red->Release();
  green->Release();
}

// A pixel shader without a program (its text does not parse, or its only section is one the
// driver cannot run) draws as no pixel shader at all: the fixed-function stages decide, so a
// disabled stage 1 leaves unit 1 untextured, whatever its texture and combiner held before.
TEST_F(PortDeviceDraw, APixelShaderWithoutAProgramDrawsAsNone) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"text that does not parse", "no section header here\n"},
      {"only an \"ati\" section", "*****ati*****\nStartOutputPass();\nEndPass();\n"},
  };
  IDirect3DTexture9* red = Texture(1, 1, {0xFFFF0000u});
  IDirect3DTexture9* green = Texture(1, 1, {0xFF00FF00u});
  int x = 0;
  for (const Case& c : cases) {
    LogCapture log;
    std::vector<uint8_t> block = ShaderBlock(0x57u, c.text);
    auto* shader = BXNew<BXIDirect3DPixelShader>(std::span<const uint8_t>(block));
    ASSERT_FALSE(shader->HasProgramType()) << c.name;
    device->SetTexture(0, red);
    device->SetTexture(1, green);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Stage(1, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT);
    ASSERT_EQ(ScreenQuad(x, 0, x + 8, 8, 0xFFFFFFFFu), D3D_OK);
    EXPECT_EQ(Pixel(x + 4, 4), (Rgba{255, 255, 0, 255})) << c.name;
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetPixelShader(shader);
    ASSERT_EQ(ScreenQuad(x + 10, 0, x + 18, 8, 0xFFFFFFFFu), D3D_OK);
    EXPECT_EQ(Pixel(x + 14, 4), (Rgba{255, 0, 0, 255})) << c.name;
    device->SetPixelShader(nullptr);
    shader->Release();
    x += 20;
  }
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  red->Release();
  green->Release();
}

TEST_F(PortDeviceDraw, BlendingAlphaTestAndDepthOrder) {
  // Half-transparent white over black.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device->SetRenderState(D3DRS_SRCBLEND, 5);
  device->SetRenderState(D3DRS_DESTBLEND, 6);
  ASSERT_EQ(ScreenQuad(0, 0, 8, 8, 0x80FFFFFFu), D3D_OK);
  // Alpha blends the same way: 0.5 x 0.5 + 1 x 0.5.
  EXPECT_TRUE(Near(Pixel(4, 4), {128, 128, 128, 191}, 2));
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);

  // Alpha test: alpha 0x40 fails GREATER 0x80, alpha 0xC0 passes.
  device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  device->SetRenderState(D3DRS_ALPHAFUNC, 5);
  device->SetRenderState(D3DRS_ALPHAREF, 0x80);
  ASSERT_EQ(ScreenQuad(10, 0, 18, 8, 0x40FF0000u), D3D_OK);
  ASSERT_EQ(ScreenQuad(20, 0, 28, 8, 0xC0FF0000u), D3D_OK);
  EXPECT_EQ(Pixel(14, 4), kBlackPixel);
  EXPECT_EQ(Pixel(24, 4)[0], 255);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);

  // Depth: a near quad drawn first hides a far one drawn after it.
  ASSERT_EQ(ScreenQuad(30, 0, 38, 8, 0xFF00FF00u, 0.25f), D3D_OK);
  ASSERT_EQ(ScreenQuad(30, 0, 38, 8, 0xFFFF0000u, 0.75f), D3D_OK);
  EXPECT_EQ(Pixel(34, 4), (Rgba{0, 255, 0, 255}));
}

// Draws laid over the target by their own alpha: over a red strip each row in turn draws a
// green quad of alpha 0x40 with its blend and colour-write states. While the switch is on only
// a draw that writes all four channels without blending is laid over by its alpha (the alpha
// written as drawn); one that blends keeps its own blend (here one plus one), also right after
// a laid-over draw; one that leaves alpha out overwrites; switched off, the draw overwrites.
TEST_F(PortDeviceDraw, DrawsThatDoNotBlendAreLaidOverByTheirAlphaWhileAsked) {
  struct Row {
    const char* name;
    bool on;
    uint32_t blend, colourWrite;
    Rgba expected;
  };
  const Row rows[] = {
      {"laid over", true, 0, 15, {191, 64, 0, 64}},
      {"own blend", true, 1, 15, {255, 255, 0, 255}},
      {"laid over again", true, 0, 15, {191, 64, 0, 64}},
      {"alpha left out", true, 0, 7, {0, 255, 0, 255}},
      {"switched off", false, 0, 15, {0, 255, 0, 64}},
  };
  device->SetRenderState(D3DRS_SRCBLEND, 2);
  device->SetRenderState(D3DRS_DESTBLEND, 2);
  ASSERT_EQ(ScreenQuad(0, 0, 64, 8, 0xFFFF0000u), D3D_OK);
  int x = 0;
  for (const Row& r : rows) {
    device->SetBlendUnblendedByAlpha(r.on);
    EXPECT_EQ(device->IsBlendUnblendedByAlpha(), r.on);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, r.blend);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, r.colourWrite);
    ASSERT_EQ(ScreenQuad(float(x), 0, float(x + 8), 8, 0x4000FF00u), D3D_OK);
    EXPECT_TRUE(Near(Pixel(x + 4, 4), r.expected, 2)) << r.name;
    x += 10;
  }
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  device->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
}

// Either road to two-sided stencil counts both faces in one draw: the face-switching
// extension, and separate front and back states where a driver offers only those.
// The stencil states a shader sets one at a time reach GL once, at the draw that uses them.
TEST_F(PortDeviceDraw, StencilStatesReachGLOnceAtTheDraw) {
  ASSERT_EQ(device->Clear(D3DCLEAR_STENCIL | D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
  struct Pass {
    uint32_t func, ref, pass;  // Direct3D comparison and operation codes
    uint32_t colour;
  };
  // Marks the left quad with 1, then a wide quad shows only where the mark is.
  const Pass passes[] = {{8, 1, 3, 0xFF0000FFu}, {3, 1, 1, 0xFF00FF00u}};
  device->SetRenderState(D3DRS_STENCILENABLE, 1);
  for (const Pass& p : passes) {
    GLCallCount calls;
    device->SetRenderState(D3DRS_STENCILFUNC, p.func);
    device->SetRenderState(D3DRS_STENCILREF, p.ref);
    device->SetRenderState(D3DRS_STENCILPASS, p.pass);
    device->SetRenderState(D3DRS_STENCILFAIL, 1);
    device->SetRenderState(D3DRS_STENCILZFAIL, 1);
    EXPECT_EQ(calls.Of<&BXGLFunctions::StencilFunc>() + calls.Of<&BXGLFunctions::StencilOp>(), 0);
    const float right = p.pass == 3 ? 8.0f : 24.0f;
    ASSERT_EQ(ScreenQuad(0, 0, right, 8, p.colour), D3D_OK);
    EXPECT_EQ(calls.Of<&BXGLFunctions::StencilFunc>(), 1);
    EXPECT_EQ(calls.Of<&BXGLFunctions::StencilOp>(), 1);
  }
  device->SetRenderState(D3DRS_STENCILENABLE, 0);
  EXPECT_EQ(Pixel(4, 4), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(Pixel(16, 4), kBlackPixel);
}

TEST_F(PortDeviceDraw, TwoSidedStencilCountsForALaterDraw) {
  struct Road {
    const char* what;
    BXGLEXTENSION needs;
    bool hideFaceSwitching;  // a driver without the face-switching extension
  };
  const Road roads[] = {
      {"face switching", BXGL_EXT_stencil_two_side, false},
      {"separate states", BXGL_ATI_separate_stencil, true},
  };
  uint8_t& faceSwitching = BXGLExtensions::sGLExtensionTable[BXGL_EXT_stencil_two_side].found;
  const uint8_t faceSwitchingFound = faceSwitching;
  int tried = 0;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    if (!BXGLExtensions::IsExtensionAvailable(road.needs)) continue;
    ++tried;
    if (road.hideFaceSwitching) faceSwitching = 0;
    ASSERT_EQ(device->Clear(D3DCLEAR_STENCIL | D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 1), D3D_OK);
    device->SetRenderState(D3DRS_STENCILENABLE, 1);
    device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, 1);
    device->SetRenderState(D3DRS_STENCILFUNC, 8);
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_STENCILPASS, 5);  // GL back faces count down
    device->SetRenderState(D3DRS_CCW_STENCILFUNC, 8);
    device->SetRenderState(D3DRS_CCW_STENCILPASS, 4);   // GL front faces count up
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);  // counting only
    for (int pass = 0; pass < 2; ++pass) {
      // The first quad is a GL front face under glFrontFace(GL_CW) (clockwise in GL's
      // window), the second a back face.
      uint32_t first = Append<ScreenVertex>({{0, 0, 0.5f, 1, 0, 0, 0},
                                             {16, 0, 0.5f, 1, 0, 0, 0},
                                             {16, 16, 0.5f, 1, 0, 0, 0},
                                             {0, 16, 0.5f, 1, 0, 0, 0}});
      ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, first, 2), D3D_OK);
      first = Append<ScreenVertex>({{32, 0, 0.5f, 1, 0, 0, 0},
                                    {32, 16, 0.5f, 1, 0, 0, 0},
                                    {48, 16, 0.5f, 1, 0, 0, 0},
                                    {48, 0, 0.5f, 1, 0, 0, 0}});
      ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, first, 2), D3D_OK);
    }
    EXPECT_EQ(ReadStencil(BackBuffer(), 8, 8), 3);
    EXPECT_EQ(ReadStencil(BackBuffer(), 40, 8), 0);

    // One-sided again: only where the count is 3 does a full-screen quad pass.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, 0);
    device->SetRenderState(D3DRS_STENCILFUNC, 3);
    device->SetRenderState(D3DRS_STENCILREF, 3);
    device->SetRenderState(D3DRS_STENCILPASS, 1);
    ASSERT_EQ(ScreenQuad(0, 0, 64, 64, 0xFFFF0000u), D3D_OK);
    EXPECT_EQ(Pixel(8, 8), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(40, 8), kBlackPixel);
    EXPECT_EQ(Pixel(8, 40), kBlackPixel);
    device->SetRenderState(D3DRS_STENCILENABLE, 0);
    faceSwitching = faceSwitchingFound;
  }
  if (tried == 0) GTEST_SKIP() << "this GL has neither road to two-sided stencil";
}

TEST_F(PortDeviceDraw, DirectionalLightAndLinearFog) {
  // A light shining along (1, 0, 1) onto a quad facing -z: N . L = 1 / sqrt 2.
  D3DMATERIAL9 material{{1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0};
  device->SetMaterial(&material);
  device->SetRenderState(D3DRS_COLORVERTEX, 0);
  device->SetRenderState(D3DRS_LIGHTING, 1);
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 1, 1};
  const float s = 1.0f / std::sqrt(2.0f);
  light.Direction = {s, 0, s};
  ASSERT_EQ(device->SetLight(0, &light), D3D_OK);
  ASSERT_EQ(device->LightEnable(0, true), D3D_OK);
  UseWorld();
  // Identity transforms: positions are clip coordinates; the quad covers x, y in [-1, -0.5].
  const uint32_t first = Append<WorldVertex>({{-1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFFu, 0, 0},
                                              {-0.5f, -1, 0.5f, 0, 0, -1, 0xFFFFFFFFu, 0, 0},
                                              {-1, -0.5f, 0.5f, 0, 0, -1, 0xFFFFFFFFu, 0, 0},
                                              {-0.5f, -0.5f, 0.5f, 0, 0, -1, 0xFFFFFFFFu, 0, 0}});
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, first, 2), D3D_OK);
  const uint8_t lit = static_cast<uint8_t>(std::lround(255 * s));
  EXPECT_TRUE(Near(Pixel(8, 56), {lit, lit, lit, 255}, 2));
  device->SetRenderState(D3DRS_LIGHTING, 0);

  // Linear table fog from 0 to 1 at depth 0.5: half the colour, half the fog colour.
  UseScreen();
  device->SetRenderState(D3DRS_FOGENABLE, 1);
  device->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FFu);
  device->SetRenderState(D3DRS_FOGTABLEMODE, 3);
  device->SetRenderState(D3DRS_FOGSTART, std::bit_cast<uint32_t>(0.0f));
  device->SetRenderState(D3DRS_FOGEND, std::bit_cast<uint32_t>(1.0f));
  ASSERT_EQ(ScreenQuad(40, 0, 48, 8, 0xFFFF0000u, 0.5f), D3D_OK);
  EXPECT_TRUE(Near(Pixel(44, 4), {128, 0, 128, 255}, 2));
  device->SetRenderState(D3DRS_FOGENABLE, 0);
}

TEST_F(PortDeviceDraw, CountTwoTransformShiftsATexture) {
  // Left texel red, right texel green; a shift of half the texture in u swaps them.
  IDirect3DTexture9* texture = Texture(2, 1, {0xFFFF0000u, 0xFF00FF00u});
  device->SetTexture(0, texture);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  ASSERT_EQ(ScreenQuad(0, 0, 16, 8, 0xFFFFFFFFu), D3D_OK);
  EXPECT_EQ(Pixel(4, 4), (Rgba{255, 0, 0, 255}));
  BXMatrix44 shift = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0.5f, 0, 1, 0}, {0, 0, 0, 1}}};
  device->SetTransform(D3DTS_TEXTURE0, &shift);
  device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  ASSERT_EQ(ScreenQuad(20, 0, 36, 8, 0xFFFFFFFFu), D3D_OK);
  EXPECT_EQ(Pixel(24, 4), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(Pixel(32, 4), (Rgba{255, 0, 0, 255}));
  device->SetTexture(0, nullptr);
  texture->Release();
}

TEST_F(PortDeviceDraw, PreTransformedQuadsAndMatricesAfterThem) {
  BXMatrix44 projection = {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  BXMatrix44 world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}};
  device->SetTransform(D3DTS_PROJECTION, &projection);
  device->SetTransform(D3DTS_WORLD, &world);
  // Force world x view into GL first.
  UseWorld();
  uint32_t first = Append<WorldVertex>({{0, 0, 0, 0, 0, -1, 0, 0, 0}});
  device->DrawPrimitive(D3DPT_POINTLIST, first, 1);
  UseScreen();
  // RHW 1 lands at the screen coordinates; RHW 2 at half of them.
  ASSERT_EQ(ScreenQuad(40, 40, 56, 56, 0xFF00FF00u), D3D_OK);
  EXPECT_EQ(Pixel(48, 48), (Rgba{0, 255, 0, 255}));
  ASSERT_EQ(ScreenQuad(40, 0, 56, 16, 0xFFFF0000u, 0.5f, 2.0f), D3D_OK);
  EXPECT_EQ(Pixel(24, 4), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(48, 8), kBlackPixel);

  GLfloat matrix[16] = {};
  gGL.GetFloatv(GL_PROJECTION_MATRIX, matrix);
  EXPECT_EQ(std::memcmp(matrix, &projection, sizeof matrix), 0);
  gGL.GetFloatv(GL_MODELVIEW_MATRIX, matrix);
  EXPECT_EQ(std::memcmp(matrix, &world, sizeof matrix), 0);
  const BXMatrix44 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  device->SetTransform(D3DTS_PROJECTION, &identity);
  device->SetTransform(D3DTS_WORLD, &identity);
}

TEST_F(PortDeviceDraw, IndexedDrawsOfBothSizes) {
  const uint32_t first = BlueAndYellowCorners();
  for (D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32}) {
    const bool wide = format == D3DFMT_INDEX32;
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(64, 0, format, D3DPOOL_MANAGED, &indices), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
    // Two unused indices, then a quad as two triangles.
    const uint32_t quad[8] = {9, 9, 0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 8; ++i) {
      if (wide) {
        static_cast<uint32_t*>(data)[i] = quad[i];
      } else {
        static_cast<uint16_t*>(data)[i] = static_cast<uint16_t>(quad[i]);
      }
    }
    indices->Unlock();
    device->SetIndices(indices);
    // The 32-bit draw takes the second quad through its base vertex.
    const int32_t base = static_cast<int32_t>(first) + (wide ? 4 : 0);
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, base, 0, 4, 2, 2), D3D_OK);
    device->SetIndices(nullptr);
    indices->Release();
  }
  EXPECT_EQ(Pixel(4, 4), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(24, 4), (Rgba{255, 255, 0, 255}));
}

// The renderer writes indices through a lock and never unlocks: the draw that reads them next
// uploads what was written, and a draw of indices nobody wrote since uploads and binds nothing.
TEST_F(PortDeviceDraw, IndicesDrawFromTheirBufferObjectUploadedWhenWritten) {
  const uint32_t first = BlueAndYellowCorners();
  IDirect3DIndexBuffer9* indices = nullptr;
  ASSERT_EQ(device->CreateIndexBuffer(24, D3DUSAGE_DYNAMIC, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                      &indices),
            D3D_OK);
  auto write = [&](uint16_t corner) {
    void* data = nullptr;
    ASSERT_EQ(indices->Lock(0, 12, &data, 0), D3D_OK);
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) static_cast<uint16_t*>(data)[i] = uint16_t(quad[i] + corner);
  };
  device->SetIndices(indices);
  struct Step {
    uint16_t corner;  // 0: the blue quad, 4: the yellow one; 99: nothing written
    int uploads;      // glBufferData or glBufferSubData calls the draw makes
    int binds;        // glBindBuffer calls (the vertex buffer's own one included)
  };
  const Step steps[] = {{0, 1, 2}, {99, 0, 1}, {4, 1, 1}};
  for (const Step& step : steps) {
    if (step.corner != 99) write(step.corner);
    GLCallCount calls;
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, int32_t(first), 0, 8, 0, 2), D3D_OK);
    EXPECT_EQ(calls.Of<&BXGLFunctions::BufferData>() + calls.Of<&BXGLFunctions::BufferSubData>(),
              step.uploads)
        << step.corner;
    EXPECT_EQ(calls.Of<&BXGLFunctions::BindBuffer>(), step.binds) << step.corner;
  }
  GLint bound = 0;
  gGL.GetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_NE(indices->GetBufferName(), 0u);
  EXPECT_EQ(uint32_t(bound), indices->GetBufferName());
  EXPECT_EQ(Pixel(4, 4), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(24, 4), (Rgba{255, 255, 0, 255}));
  device->SetIndices(nullptr);
  indices->Release();
}

// A draw keeps the lowest and highest index of a static buffer's range it scanned, so that
// the next draw of the range need not read it again; a lock that writes into the range drops
// what was kept of it (not of the other ranges), and its next draw scans it again and refuses
// the index written outside its vertices.
TEST_F(PortDeviceDraw, AStaticIndexRangeIsScannedAgainOnlyAfterAWriteReachesIt) {
  const uint32_t first = BlueAndYellowCorners();
  IDirect3DIndexBuffer9* indices = nullptr;
  ASSERT_EQ(device->CreateIndexBuffer(24, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                      &indices),
            D3D_OK);
  void* data = nullptr;
  ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
  const uint16_t quads[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
  std::memcpy(data, quads, sizeof quads);
  indices->Unlock();
  device->SetIndices(indices);
  auto draw = [&](uint32_t startIndex, uint32_t minIndex) {
    return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, int32_t(first), minIndex, 4,
                                        startIndex, 2);
  };
  EXPECT_EQ(indices->FindExtent(0, 6), nullptr);
  ASSERT_EQ(draw(0, 0), D3D_OK);
  ASSERT_EQ(draw(6, 4), D3D_OK);
  for (const auto& [start, lowest, highest] :
       {std::tuple<uint32_t, uint32_t, uint32_t>{0, 0, 3}, {6, 4, 7}}) {
    const BXIDirect3DIndexBuffer::Extent* kept = indices->FindExtent(start, 6);
    ASSERT_NE(kept, nullptr) << start;
    EXPECT_EQ(kept->lowest, lowest) << start;
    EXPECT_EQ(kept->highest, highest) << start;
  }
  // The first index of the blue quad becomes 7, one of the yellow quad's vertices.
  ASSERT_EQ(indices->Lock(0, 2, &data, 0), D3D_OK);
  static_cast<uint16_t*>(data)[0] = 7;
  indices->Unlock();
  EXPECT_EQ(indices->FindExtent(0, 6), nullptr);
  EXPECT_NE(indices->FindExtent(6, 6), nullptr);
  {
    LogCapture log;
    EXPECT_EQ(draw(0, 0), BXERR_INVALIDCALL);
  }
  EXPECT_EQ(draw(6, 4), D3D_OK);
  EXPECT_EQ(Pixel(4, 4), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(24, 4), (Rgba{255, 255, 0, 255}));
  device->SetIndices(nullptr);
  indices->Release();
}

TEST_F(PortDeviceDraw, PrimitiveTypes) {
  const uint32_t c = 0xFFFFFFFFu;
  struct Case {
    const char* name;
    uint32_t type, count;
    std::initializer_list<ScreenVertex> vertices;
    int x, y;
  };
  const Case cases[] = {
      {"points", D3DPT_POINTLIST, 1, {{2.5f, 2.5f, 0.5f, 1, c, 0, 0}}, 2, 2},
      {"lines",
       D3DPT_LINELIST,
       1,
       {{8, 2.5f, 0.5f, 1, c, 0, 0}, {16, 2.5f, 0.5f, 1, c, 0, 0}},
       12,
       2},
      {"line strip",
       D3DPT_LINESTRIP,
       2,
       {{20, 2.5f, 0.5f, 1, c, 0, 0}, {24, 2.5f, 0.5f, 1, c, 0, 0}, {28, 2.5f, 0.5f, 1, c, 0, 0}},
       26,
       2},
      {"triangle list",
       D3DPT_TRIANGLELIST,
       1,
       {{0, 10, 0.5f, 1, c, 0, 0}, {16, 10, 0.5f, 1, c, 0, 0}, {0, 26, 0.5f, 1, c, 0, 0}},
       4,
       14},
      {"triangle strip",
       D3DPT_TRIANGLESTRIP,
       2,
       {{20, 10, 0.5f, 1, c, 0, 0},
        {28, 10, 0.5f, 1, c, 0, 0},
        {20, 18, 0.5f, 1, c, 0, 0},
        {28, 18, 0.5f, 1, c, 0, 0}},
       26,
       16},
      {"triangle fan",
       D3DPT_TRIANGLEFAN,
       2,
       {{32, 10, 0.5f, 1, c, 0, 0},
        {40, 10, 0.5f, 1, c, 0, 0},
        {40, 18, 0.5f, 1, c, 0, 0},
        {32, 18, 0.5f, 1, c, 0, 0}},
       34,
       16},
      {"quads",
       D3DPT_QUADLIST,
       1,
       {{44, 10, 0.5f, 1, c, 0, 0},
        {52, 10, 0.5f, 1, c, 0, 0},
        {52, 18, 0.5f, 1, c, 0, 0},
        {44, 18, 0.5f, 1, c, 0, 0}},
       46,
       16},
  };
  for (const Case& k : cases) {
    const uint32_t first = Append<ScreenVertex>(k.vertices);
    ASSERT_EQ(device->DrawPrimitive(k.type, first, k.count), D3D_OK) << k.name;
    EXPECT_EQ(Pixel(k.x, k.y), (Rgba{255, 255, 255, 255})) << k.name;
  }
  // A type outside 1 to 7 draws nothing.
  const uint32_t first = Append<ScreenVertex>(
      {{0, 40, 0.5f, 1, c, 0, 0}, {16, 40, 0.5f, 1, c, 0, 0}, {0, 56, 0.5f, 1, c, 0, 0}});
  GLCallCount calls;
  EXPECT_EQ(device->DrawPrimitive(9, first, 1), D3D_OK);
  EXPECT_EQ(calls.Total(), 0);
  EXPECT_EQ(Pixel(4, 44), kBlackPixel);
}

TEST_F(PortDeviceDraw, DiscardRefillBetweenDrawsKeepsBothColours) {
  auto fill = [&](uint32_t colour, float x0) {
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 4 * sizeof(ScreenVertex), &data, D3DLOCK_DISCARD), D3D_OK);
    const ScreenVertex quad[4] = {{x0, 0, 0.5f, 1, colour, 0, 0},
                                  {x0 + 8, 0, 0.5f, 1, colour, 0, 0},
                                  {x0, 8, 0.5f, 1, colour, 0, 0},
                                  {x0 + 8, 8, 0.5f, 1, colour, 0, 0}};
    std::memcpy(data, quad, sizeof quad);
    buffer->Unlock();
  };
  fill(0xFFFF0000u, 0);
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  fill(0xFF00FF00u, 10);
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  EXPECT_EQ(Pixel(4, 4), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(14, 4), (Rgba{0, 255, 0, 255}));
}

TEST_F(PortDeviceDraw, RefusedDrawsLeaveThePixels) {
  LogCapture log;
  const uint32_t vertices = kBufferBytes / sizeof(ScreenVertex);
  struct Case {
    const char* name;
    std::function<HRESULT()> draw;
  };
  IDirect3DIndexBuffer9* indices = nullptr;
  ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);
  const Case cases[] = {
      {"past the vertices",
       [&] { return device->DrawPrimitive(D3DPT_TRIANGLELIST, vertices - 2, 1); }},
      {"no indices",
       [&] { return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1); }},
      {"past the indices",
       [&] {
         device->SetIndices(indices);
         return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 4, 1);
       }},
      {"index range past the vertices",
       [&] {
         device->SetIndices(indices);
         return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices - 1, 3, 0, 1);
       }},
      {"an index outside the vertex range it is drawn with",
       [&] {
         // Indices 3 to 5 are 0, 1 and 7: vertex 7 is in the buffer but outside 0 to 2.
         void* held = nullptr;
         if (indices->Lock(0, 0, &held, 0) != D3D_OK) return HRESULT(D3D_OK);
         const uint16_t values[6] = {0, 1, 2, 0, 1, 7};
         std::memcpy(held, values, sizeof(values));
         indices->Unlock();
         device->SetIndices(indices);
         return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 3, 1);
       }},
      {"base vertex and minimum index wrapping 32 bits",
       [&] {
         device->SetIndices(indices);
         return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0x7FFFFFFF, 0x80000001u, 3, 0, 1);
       }},
      {"no declaration",
       [&] {
         device->SetVertexDeclaration(nullptr);
         return device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
       }},
      {"no stream",
       [&] {
         device->SetStreamSource(0, nullptr, 0, 0);
         return device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
       }},
  };
  // Full-screen white triangles everywhere in the buffer: any draw would show.
  void* data = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
  auto* v = static_cast<ScreenVertex*>(data);
  for (uint32_t i = 0; i < vertices; ++i) {
    const float corner[3][2] = {{-64, -64}, {192, -64}, {-64, 192}};
    v[i] = {corner[i % 3][0], corner[i % 3][1], 0.5f, 1, 0xFFFFFFFFu, 0, 0};
  }
  buffer->Unlock();
  for (const Case& c : cases) {
    log.Clear();
    EXPECT_EQ(c.draw(), BXERR_INVALIDCALL) << c.name;
    EXPECT_EQ(log.Count(), 1u) << c.name;
    EXPECT_EQ(Pixel(32, 32), kBlackPixel) << c.name;
    UseScreen();
  }
  device->SetIndices(nullptr);
  indices->Release();
}

TEST_F(PortDeviceDraw, PixelShaderInstancesPerTextureTarget) {
  if (!device->GetPixelShaderManager(kBXPSTypeARB)) GTEST_SKIP() << "no ARB fragment programs";
  // No target blocks: every configuration is compiled while drawing.
  const std::string text =
      "*****arb*****\n!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[0], %0;\nEND\n";
  std::vector<uint8_t> block = ShaderBlock(0x51u, text);
  auto* shader = BXNew<BXIDirect3DPixelShader>(std::span<const uint8_t>(block));
  ASSERT_TRUE(shader->HasProgramType());
  IDirect3DTexture9* square = Texture(1, 1, {0xFF00FF00u});
  IDirect3DTexture9* rectangle = Texture(3, 1, {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u});
  ASSERT_EQ(rectangle->GetTarget(), GLenum(GL_TEXTURE_RECTANGLE));
  device->SetPixelShader(shader);
  const size_t before = shader->GetInstances().size();

  device->SetTexture(0, square);
  ASSERT_EQ(ScreenQuad(0, 0, 8, 8, 0xFFFFFFFFu), D3D_OK);
  EXPECT_EQ(Pixel(4, 4), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(shader->GetInstances().size(), before + 1);
  device->SetTexture(0, rectangle);
  ASSERT_EQ(ScreenQuad(10, 0, 18, 8, 0xFFFFFFFFu), D3D_OK);
  EXPECT_EQ(Pixel(14, 4), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(shader->GetInstances().size(), before + 2);
  // Later draws with either target reuse the instances.
  device->SetTexture(0, rectangle);
  ASSERT_EQ(ScreenQuad(20, 0, 28, 8, 0xFFFFFFFFu), D3D_OK);
  device->SetTexture(0, square);
  ASSERT_EQ(ScreenQuad(30, 0, 38, 8, 0xFFFFFFFFu), D3D_OK);
  EXPECT_EQ(Pixel(24, 4), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(34, 4), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(shader->GetInstances().size(), before + 2);

  // Fixed function after the program: a disabled stage draws the vertex colour, and turning
  // the stage on again textures the unit again.
  device->SetPixelShader(nullptr);
  ASSERT_EQ(ScreenQuad(40, 0, 48, 8, 0xFF0000FFu), D3D_OK);
  EXPECT_EQ(Pixel(44, 4), (Rgba{0, 0, 255, 255}));
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  ASSERT_EQ(ScreenQuad(50, 0, 58, 8, 0xFF0000FFu), D3D_OK);
  EXPECT_EQ(Pixel(54, 4), (Rgba{0, 255, 0, 255}));

  device->SetTexture(0, nullptr);
  shader->Release();
  square->Release();
  rectangle->Release();
}

// A program the driver rejects is compiled once per configuration: the draws that select its
// instance again (a new pixel shader, a new texture) find the rejected instance and leave the
// list as it is, instead of compiling the text anew and growing the list at each of them.
TEST_F(PortDeviceDraw, ARejectedPixelProgramIsNotCompiledAgainAtEachDraw) {
  if (!device->GetPixelShaderManager(kBXPSTypeARB)) GTEST_SKIP() << "no ARB fragment programs";
  LogCapture log;
  const std::string text = "*****arb*****\n!!ARBfp1.0\nMOV result.color, nothing;\nEND\n";
  std::vector<uint8_t> block = ShaderBlock(0x55u, text);
  auto* shader = BXNew<BXIDirect3DPixelShader>(std::span<const uint8_t>(block));
  ASSERT_TRUE(shader->HasProgramType());
  IDirect3DTexture9* first = Texture(1, 1, {0xFF00FF00u});
  IDirect3DTexture9* second = Texture(1, 1, {0xFFFF0000u});
  ProgramNameCount names;
  for (int draw = 0; draw < 6; ++draw) {
    device->SetPixelShader(draw % 2 ? nullptr : shader);
    device->SetPixelShader(shader);
    device->SetTexture(0, nullptr);
    device->SetTexture(0, draw % 2 ? second : first);
    ASSERT_EQ(ScreenQuad(draw * 8, 0, draw * 8 + 8, 8, 0xFFFFFFFFu), D3D_OK);
    EXPECT_EQ(shader->GetInstances().size(), 1u) << "draw " << draw;
  }
  EXPECT_EQ(shader->GetInstances()[0].program, 0u);
  EXPECT_EQ(names.Made(), 1) << "the text went to the driver once";
  EXPECT_EQ(log.Count(), 1u);

  device->SetPixelShader(nullptr);
  device->SetTexture(0, nullptr);
  shader->Release();
  first->Release();
  second->Release();
}

// A pixel program's instance is chosen by each unit's projection too: the same program drawn
// once plainly and then with a projected stage divides the coordinates by q the second time,
// and a third plain draw goes back to the first instance.
TEST_F(PortDeviceDraw, PixelShaderInstancesPerProjectedStage) {
  if (!device->GetPixelShaderManager(kBXPSTypeARB)) GTEST_SKIP() << "no ARB fragment programs";
  // Texture register t0 read as the translated programs read it, the form the projected
  // instance rewrites.
  const std::string text =
      "*****arb*****\n!!ARBfp1.0\nTEMP t0;\nTEX t0, fragment.texcoord[0], texture[0], %0;\n"
      "MOV result.color, t0;\nEND\n";
  std::vector<uint8_t> block = ShaderBlock(0x53u, text);
  auto* shader = BXNew<BXIDirect3DPixelShader>(std::span<const uint8_t>(block));
  ASSERT_TRUE(shader->HasProgramType());
  // Left texel red, right texel green.
  IDirect3DTexture9* texture = Texture(2, 1, {0xFFFF0000u, 0xFF00FF00u});
  device->SetPixelShader(shader);
  device->SetTexture(0, texture);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);  // the unit's coordinates on
  const size_t before = shader->GetInstances().size();

  // Plain: u 0.75 is green.
  ASSERT_EQ(ScreenQuad(0, 0, 16, 8, 0xFFFFFFFFu), D3D_OK);
  EXPECT_EQ(Pixel(12, 4), (Rgba{0, 255, 0, 255}));
  // Projected with q = 2 (the third output of the transform, from the coordinates' constant
  // 1): u 0.75 samples at 0.375, red.
  BXMatrix44 halve = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 2, 1}}};
  device->SetTransform(D3DTS_TEXTURE0, &halve);
  device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS,
                               D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
  ASSERT_EQ(ScreenQuad(20, 0, 36, 8, 0xFFFFFFFFu), D3D_OK);
  EXPECT_EQ(Pixel(32, 4), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(shader->GetInstances().size(), before + 2);
  // Plain again.
  device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  ASSERT_EQ(ScreenQuad(40, 0, 56, 8, 0xFFFFFFFFu), D3D_OK);
  EXPECT_EQ(Pixel(52, 4), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(shader->GetInstances().size(), before + 2);

  device->SetPixelShader(nullptr);
  device->SetTexture(0, nullptr);
  shader->Release();
  texture->Release();
}

TEST_F(PortDeviceDraw, VertexProgramDrawEnablesOnlyDeclaredAttributes) {
  if (!device->GetVertexProgramManager()) GTEST_SKIP() << "no ARB vertex programs";
  // Position from register 0, colour from register 3; the normal and coordinates are not read.
  const std::string text =
      "*****arb*****\ndcl_position0 v0\ndcl_color0 v3\n!!ARBvp1.0\n"
      "MOV result.position, vertex.attrib[0];\nMOV result.color, vertex.attrib[3];\nEND\n";
  std::vector<uint8_t> block = ShaderBlock(0x52u, text);
  auto* shader = BXNew<BXIDirect3DVertexShader>(std::span<const uint8_t>(block));
  ASSERT_NE(shader->GetProgram(), 0u);
  device->SetVertexShader(shader);
  UseWorld();
  const uint32_t c = 0xFF336699u;
  const uint32_t first = Append<WorldVertex>({{-1, -1, 0, 0, 0, -1, c, 0, 0},
                                              {-0.5f, -1, 0, 0, 0, -1, c, 0, 0},
                                              {-1, -0.5f, 0, 0, 0, -1, c, 0, 0},
                                              {-0.5f, -0.5f, 0, 0, 0, -1, c, 0, 0}});
  {
    GLCallCount calls;
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, first, 2), D3D_OK);
    EXPECT_EQ(calls.Of<&BXGLFunctions::EnableVertexAttribArrayARB>(), 2);
    EXPECT_EQ(calls.Of<&BXGLFunctions::DisableVertexAttribArrayARB>(), 2);
  }
  EXPECT_EQ(Pixel(8, 56), (Rgba{0x33, 0x66, 0x99, 0xFF}));
  device->SetVertexShader(nullptr);
  // Fixed function again: the same vertices through the declaration's arrays.
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, first, 2), D3D_OK);
  shader->Release();
}

// A draw made again with nothing changed selects no texture unit and binds no program: the
// device knows which unit and program GL holds.
TEST_F(PortDeviceDraw, ADrawRepeatedSelectsNoUnitAndBindsNoProgram) {
  IDirect3DTexture9* texture = Texture(1, 1, {0xFF20C040u});
  device->SetTexture(0, texture);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  std::vector<uint8_t> block;
  BXIDirect3DVertexShader* shader = nullptr;
  if (device->GetVertexProgramManager()) {
    const std::string text =
        "*****arb*****\ndcl_position0 v0\ndcl_color0 v3\n!!ARBvp1.0\n"
        "MOV result.position, vertex.attrib[0];\nMOV result.color, vertex.attrib[3];\nEND\n";
    block = ShaderBlock(0x52u, text);
    shader = BXNew<BXIDirect3DVertexShader>(std::span<const uint8_t>(block));
    ASSERT_NE(shader->GetProgram(), 0u);
  }
  const uint32_t c = 0xFF336699u;
  const uint32_t world = Append<WorldVertex>({{-1, -1, 0, 0, 0, -1, c, 0, 0},
                                              {-0.5f, -1, 0, 0, 0, -1, c, 0, 0},
                                              {-1, -0.5f, 0, 0, 0, -1, c, 0, 0},
                                              {-0.5f, -0.5f, 0, 0, 0, -1, c, 0, 0}});
  for (int i = 0; i < 2; ++i) {
    GLCallCount calls;
    ASSERT_EQ(ScreenQuad(0, 0, 8, 8, 0xFFFFFFFFu), D3D_OK);
    if (i == 1) {
      EXPECT_EQ(calls.Of<&BXGLFunctions::ActiveTexture>(), 0);
      EXPECT_EQ(calls.Of<&BXGLFunctions::ClientActiveTexture>(), 0);
    }
  }
  EXPECT_EQ(Pixel(4, 4), (Rgba{0x20, 0xC0, 0x40, 0xFF}));
  if (shader) {
    device->SetTexture(0, nullptr);
    Stage(0, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    device->SetVertexShader(shader);
    UseWorld();
    for (int i = 0; i < 2; ++i) {
      GLCallCount calls;
      ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, world, 2), D3D_OK);
      if (i == 1) {
        EXPECT_EQ(calls.Of<&BXGLFunctions::BindProgramARB>(), 0);
      }
    }
    EXPECT_EQ(Pixel(8, 56), (Rgba{0x33, 0x66, 0x99, 0xFF}));
    device->SetVertexShader(nullptr);
    shader->Release();
  }
  device->SetTexture(0, nullptr);
  texture->Release();
}

TEST_F(PortDeviceDraw, UserClipPlaneInWorldSpace) {
  // The world moves everything left by half the screen; the plane keeps world x <= 0.
  const BXMatrix44 world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-0.5f, 0, 0, 1}}};
  device->SetTransform(D3DTS_WORLD, &world);
  const float plane[4] = {-1, 0, 0, 0};
  ASSERT_EQ(device->SetClipPlane(0, plane), D3D_OK);
  EXPECT_EQ(device->SetClipPlane(1, plane), BXERR_INVALIDCALL);
  device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
  UseWorld();
  const uint32_t c = 0xFFFFFFFFu;
  // Object x from -0.5 to 1.5: world x from -1 to 1.
  const uint32_t first = Append<WorldVertex>({{-0.5f, -1, 0.5f, 0, 0, -1, c, 0, 0},
                                              {1.5f, -1, 0.5f, 0, 0, -1, c, 0, 0},
                                              {-0.5f, 1, 0.5f, 0, 0, -1, c, 0, 0},
                                              {1.5f, 1, 0.5f, 0, 0, -1, c, 0, 0}});
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, first, 2), D3D_OK);
  EXPECT_EQ(Pixel(16, 32), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(Pixel(48, 32), kBlackPixel);
  device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
}

// Vertices described by FVF codes: pre-transformed positions with RHW as w; the second of two coordinate sets (2 and 3 floats) eight bytes after the
// first; the arrays switched off again after each draw; a declaration describing the vertices
// again once it is set.
TEST_F(PortDeviceDraw, FVFVerticesOnTheFixedFunctionPath) {
  // ScreenVertex is XYZRHW, DIFFUSE and one coordinate set of two floats.
  device->SetStreamSource(0, buffer, 0, sizeof(ScreenVertex));
  ASSERT_EQ(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (1u << D3DFVF_TEXCOUNT_SHIFT)),
            D3D_OK);
  ASSERT_EQ(ScreenQuad(40, 40, 56, 56, 0xFF336699u), D3D_OK);
  EXPECT_EQ(Pixel(48, 48), (Rgba{0x33, 0x66, 0x99, 0xFF}));
  ASSERT_EQ(ScreenQuad(40, 0, 56, 16, 0xFFFF0000u, 0.5f, 2.0f), D3D_OK);
  EXPECT_EQ(Pixel(24, 4), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(48, 8), kBlackPixel);
  for (GLenum array : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY}) {
    GLint enabled = 1;
    gGL.ClientActiveTexture(GL_TEXTURE0);
    gGL.GetIntegerv(array, &enabled);
    EXPECT_EQ(enabled, 0) << "array " << array;
  }

  // Object-space quads whose set 0 reads the left (red) texel and set 1 the right (green) one.
  struct TwoSetVertex {
    float x, y, z;
    uint32_t colour;
    float s0, t0;
    float s1, t1, r1;
  };
  static_assert(sizeof(TwoSetVertex) == 36);
  IDirect3DTexture9* texture = Texture(2, 1, {0xFFFF0000u, 0xFF00FF00u});
  device->SetTexture(0, texture);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  device->SetStreamSource(0, buffer, 0, sizeof(TwoSetVertex));
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | (2u << D3DFVF_TEXCOUNT_SHIFT) |
                 D3DFVF_TEXCOORDSIZE(1, 1));
  const uint32_t c = 0xFFFFFFFFu;
  for (uint32_t set : {0u, 1u}) {
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, set);
    const float x0 = set ? -0.5f : -1.0f, x1 = x0 + 0.5f;
    const uint32_t first = Append<TwoSetVertex>({{x0, -1, 0.5f, c, 0.25f, 0.5f, 0.75f, 0.5f, 9},
                                                 {x1, -1, 0.5f, c, 0.25f, 0.5f, 0.75f, 0.5f, 9},
                                                 {x0, -0.5f, 0.5f, c, 0.25f, 0.5f, 0.75f, 0.5f, 9},
                                                 {x1, -0.5f, 0.5f, c, 0.25f, 0.5f, 0.75f, 0.5f, 9}});
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, first, 2), D3D_OK);
  }
  EXPECT_EQ(Pixel(8, 56), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(24, 56), (Rgba{0, 255, 0, 255}));
  device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  device->SetTexture(0, nullptr);
  texture->Release();

  // A declaration describes the vertices again.
  Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE);
  UseScreen();
  ASSERT_EQ(ScreenQuad(0, 0, 8, 8, 0xFF0000FFu), D3D_OK);
  EXPECT_EQ(Pixel(4, 4), (Rgba{0, 0, 255, 255}));
}

// A vertex program reads an FVF code's components at their offsets (the diffuse colour after
// the normal) through the attributes it declares, and only those are switched on and off.
TEST_F(PortDeviceDraw, FVFVerticesThroughAVertexProgram) {
  if (!device->GetVertexProgramManager()) GTEST_SKIP() << "no ARB vertex programs";
  const std::string text =
      "*****arb*****\ndcl_position0 v0\ndcl_color0 v3\n!!ARBvp1.0\n"
      "MOV result.position, vertex.attrib[0];\nMOV result.color, vertex.attrib[3];\nEND\n";
  std::vector<uint8_t> block = ShaderBlock(0x54u, text);
  auto* shader = BXNew<BXIDirect3DVertexShader>(std::span<const uint8_t>(block));
  ASSERT_NE(shader->GetProgram(), 0u);
  device->SetVertexShader(shader);
  struct NormalColourVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
  };
  device->SetStreamSource(0, buffer, 0, sizeof(NormalColourVertex));
  device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
  const uint32_t c = 0xFF336699u;
  const uint32_t first = Append<NormalColourVertex>({{-1, -1, 0, 0, 0, -1, c},
                                                     {-0.5f, -1, 0, 0, 0, -1, c},
                                                     {-1, -0.5f, 0, 0, 0, -1, c},
                                                     {-0.5f, -0.5f, 0, 0, 0, -1, c}});
  {
    GLCallCount calls;
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, first, 2), D3D_OK);
    EXPECT_EQ(calls.Of<&BXGLFunctions::EnableVertexAttribArrayARB>(), 2);
    EXPECT_EQ(calls.Of<&BXGLFunctions::DisableVertexAttribArrayARB>(), 2);
  }
  EXPECT_EQ(Pixel(8, 56), (Rgba{0x33, 0x66, 0x99, 0xFF}));
  device->SetVertexShader(nullptr);
  shader->Release();
}
