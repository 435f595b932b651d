#include "render/shaders/pcParticleShader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LitShaderFixture.h"
#include "render/SKRenderer.h"

namespace {

using namespace lit_test;

pcParticleShader* MakeParticle(uint32_t format, uint32_t flags, const char* texture = "white") {
  const uint32_t hash = VekHash(texture).Get();
  return static_cast<pcParticleShader*>(pcVuvShader::Create(
      pcParticleShader::s_uiRenderTypeHash, format, &hash, 1, flags, kWhite, VuvColor::BLACK));
}

class RenderParticleShader : public LitShaderTest {};

TEST_F(RenderParticleShader, PhaseByAlphaAndFlags) {
  AtLevel(0);
  struct Case {
    uint32_t flags;
    uint8_t alpha;
    uint32_t phase;
  };
  const Case cases[] = {
      {0, 255, 1}, {0, 254, 8}, {0x04, 255, 8}, {0x80, 255, 8}, {0x02, 255, 1}, {0x40000, 0, 8},
  };
  for (const Case& c : cases) {
    pcParticleShader* shader = MakeParticle(0x282, c.flags);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetRenderPhase(VuvColor{255, 255, 255, c.alpha}, nullptr), c.phase)
        << c.flags << " " << int(c.alpha);
    shader->Release();
  }
}

// A coloured, textured quad (position, colour, one texture set) facing +Z at depth -5; the
// normal slot carries nothing.
pcVuvPrimitive* ColouredQuad(float half) {
  struct Vertex {
    float x, y, z;
    uint8_t bgra[4];
    float u, v;
  };
  pcVuvPrimitive* prim =
      pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 0x282, sizeof(Vertex), 4, 0, false);
  prim->SetBoundingBox(VekBox(-half, -half, -5, half, half, -5));
  auto* v = static_cast<Vertex*>(prim->BeginVertexData());
  const float xs[4] = {-half, half, -half, half};
  const float ys[4] = {half, half, -half, -half};
  for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], -5, {255, 255, 255, 255}, 0.5f, 0.5f};
  prim->EndVertexData();
  return prim;
}

// The blur form: the normal slot holds the object-space position.
pcVuvPrimitive* BlurQuad(float half = 1.0f) {
  struct Vertex {
    float x, y, z, nx, ny, nz;
    uint8_t bgra[4];
    float u, v;
  };
  pcVuvPrimitive* prim =
      pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 0x2A2, sizeof(Vertex), 4, 0, false);
  prim->SetBoundingBox(VekBox(-half, -half, -5, half, half, -5));
  auto* v = static_cast<Vertex*>(prim->BeginVertexData());
  const float xs[4] = {-half, half, -half, half};
  const float ys[4] = {half, half, -half, -half};
  for (int i = 0; i < 4; ++i) {
    v[i] = {xs[i], ys[i], -5, xs[i], ys[i], -5, {255, 255, 255, 255}, 0.5f, 0.5f};
  }
  prim->EndVertexData();
  return prim;
}

class RenderParticleShaderDraws : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    if (!window) return;
    white = LoadFlat("white", 255);
    VuvRenderer::SetFogEnable(true);
    VuvRenderer::SetFogColor(VuvColor{10, 20, 30, 255});
  }
  void TearDown() override {
    if (window) VuvRenderer::SetFogEnable(false);
    LitShaderDraws::TearDown();
  }
  void Draw(pcParticleShader* shader, VuvColor item = kWhite) {
    pcVuvPrimitive* prim = shader->m_bBlur ? BlurQuad() : ColouredQuad(1.0f);
    DrawItem(prim, shader, item);
    prim->Release();
  }
  VuvTexture* white = nullptr;
};

constexpr uint32_t kSceneFog = 0xFF0A141Eu;  // (10, 20, 30)

// Fixed: the alpha test always on (reference 1, or 127 hard-edged), blending by the additive
// flag with black fog, depth writes by 0x40000, the item colour as the texture factor.
TEST_F(RenderParticleShaderDraws, FixedStatesByFlags) {
  struct Case {
    const char* what;
    uint32_t flags;
    uint32_t destBlend, fog, alphaRef, zWrite;
  };
  const Case cases[] = {
      {"blended", 0x04, 6, kSceneFog, 1, 0},
      {"additive", 0x84, 2, 0xFF000000u, 1, 0},
      {"hard-edged", 0x06, 6, kSceneFog, 127, 0},
      {"depth-writing", 0x40004, 6, kSceneFog, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pcParticleShader* shader = MakeParticle(0x282, c.flags);
    Draw(shader, VuvColor{200, 100, 50, 128});
    ASSERT_EQ(draws.size(), 1u);
    const DrawSnapshot& d = draws[0];
    EXPECT_EQ(d.rs[27], 1u);
    EXPECT_EQ(d.rs[19], 5u);
    EXPECT_EQ(d.rs[20], c.destBlend);
    EXPECT_EQ(d.rs[34], c.fog);
    EXPECT_EQ(d.rs[15], 1u);
    EXPECT_EQ(d.rs[24], c.alphaRef);
    EXPECT_EQ(d.rs[14], c.zWrite);
    EXPECT_EQ(d.rs[168], 7u);
    EXPECT_EQ(d.rs[60], 0x80C86432u);
    EXPECT_EQ(d.textures[0], Tex(white));
    EXPECT_EQ(d.tss[1][D3DTSS_COLOROP], D3DTOP_MODULATE);
    EXPECT_EQ(d.tss[1][D3DTSS_COLORARG1], D3DTA_CURRENT);
    EXPECT_EQ(d.tss[1][D3DTSS_COLORARG2], D3DTA_TFACTOR);
    EXPECT_EQ(d.tss[2][D3DTSS_COLOROP], D3DTOP_DISABLE);
    shader->Release();
  }
  // Near fade and alpha-only mean nothing here.
  pcParticleShader* shader = MakeParticle(0x282, 0x04);
  shader->m_bNearFade = true;
  shader->m_bAlphaOnly = true;
  Draw(shader);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rs[168], 7u);
  EXPECT_EQ(draws[0].rs[19], 5u);
  shader->Release();
}

// Prog1: flag 0x02 switches the test with reference 1; c31 carries the near fade; alpha-only
// writes alpha and leaves the fog; c32 the scale.
TEST_F(RenderParticleShaderDraws, Prog1StatesAndConstants) {
  AtLevel(1);
  ReadProg1("Particle", "particle_shader.xml", {1, 1});
  struct Case {
    const char* what;
    uint32_t flags;
    bool nearFade, alphaOnly;
    uint32_t alphaTest, colorWrite, srcBlend, destBlend, fog;
    float c31x, c31y;
  };
  const Case cases[] = {
      {"blended", 0x04, false, false, 0, 7, 5, 6, kSceneFog, 0.0f, 1.0f},
      {"hard-edged near fade", 0x06, true, false, 1, 7, 5, 6, kSceneFog, 0.1f, -0.4f},
      {"additive", 0x84, false, false, 0, 7, 5, 2, 0xFF000000u, 0.0f, 1.0f},
      {"additive alpha-only", 0x84, false, true, 0, 8, 1, 6, kSceneFog, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pcParticleShader* shader = MakeParticle(0x282, c.flags);
    ASSERT_TRUE(shader->IsBound());
    shader->m_bNearFade = c.nearFade;
    shader->m_bAlphaOnly = c.alphaOnly;
    shader->m_fScale = 2.5f;
    Draw(shader, VuvColor{255, 0, 51, 255});
    ASSERT_EQ(draws.size(), 1u);
    const DrawSnapshot& d = draws[0];
    EXPECT_EQ(d.rs[15], c.alphaTest);
    EXPECT_EQ(d.rs[24], 1u);
    EXPECT_EQ(d.rs[168], c.colorWrite);
    EXPECT_EQ(d.rs[19], c.srcBlend);
    EXPECT_EQ(d.rs[20], c.destBlend);
    EXPECT_EQ(d.rs[34], c.fog);
    EXPECT_FLOAT_EQ(d.vc[0][0], 1.0f);
    EXPECT_FLOAT_EQ(d.vc[0][2], 0.2f);
    EXPECT_FLOAT_EQ(d.vc[1][0], c.c31x);
    EXPECT_FLOAT_EQ(d.vc[1][1], c.c31y);
    EXPECT_FLOAT_EQ(d.vc[2][0], 2.5f);
    EXPECT_FLOAT_EQ(d.vc[2][1], 2.5f);
    shader->Release();
  }
}

// Blur mode is state 1: stage 1 holds the buffer, clamped, projected. In Prog1, c33-c36 map
// the screen centre at depth 5 to the middle of the buffer and the right edge to its right.
TEST_F(RenderParticleShaderDraws, BlurTextureAndItsTransform) {
  pcParticleShader* shader = MakeParticle(0x2A2, 0x04);
  shader->m_bBlur = true;
  shader->m_pBlurTexture = shadow;
  RenderItem item{};
  EXPECT_EQ(shader->CallGetState(&item), 1u);
  Draw(shader);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].textures[1], Tex(shadow));
  EXPECT_EQ(draws[0].tss[1][D3DTSS_TEXTURETRANSFORMFLAGS], 0x103u);
  EXPECT_EQ(draws[0].tss[1][D3DTSS_TEXCOORDINDEX], D3DTSS_TCI_CAMERASPACENORMAL);
  EXPECT_EQ(draws[0].samp[1][D3DSAMP_ADDRESSU], 3u);
  EXPECT_EQ(draws[0].tss[0][D3DTSS_COLORARG2], D3DTA_TFACTOR);
  // A blur particle without its buffer draws nothing.
  shader->m_pBlurTexture = nullptr;
  Draw(shader);
  EXPECT_TRUE(draws.empty());
  shader->Release();

  AtLevel(1);
  ReadProg1("Particle", "particle_shader.xml", {1, 1});
  shader = MakeParticle(0x2A2, 0x04);
  shader->m_bBlur = true;
  shader->m_pBlurTexture = shadow;
  Draw(shader);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].textures[1], Tex(shadow));
  EXPECT_EQ(draws[0].tss[1][D3DTSS_TEXTURETRANSFORMFLAGS], D3DTTFF_PROJECTED);
  EXPECT_EQ(draws[0].rs[28], 0u);  // no fog on blur
  auto project = [&](float x, float y, float z, float& u, float& v) {
    float out[4];
    for (int i = 0; i < 4; ++i) {
      const float* c = draws[0].vc[3 + i];
      out[i] = c[0] * x + c[1] * y + c[2] * z + c[3];
    }
    u = out[0] / out[3];
    v = out[1] / out[3];
  };
  float u, v;
  project(0, 0, -5, u, v);
  EXPECT_NEAR(u, 0.5f, 1e-5);
  EXPECT_NEAR(v, 0.5f, 1e-5);
  project(1, 0, -5, u, v);
  EXPECT_GT(u, 0.5f);
  // Up the view is up the buffer: GL's copy keeps the view's bottom row first.
  project(0, 1, -5, u, v);
  EXPECT_GT(v, 0.5f);
  shader->Release();
}

// The blur shows the copied screen under each pixel as it was there: red above the view's
// middle and green below stay so, not mirrored about the middle.
TEST_F(RenderParticleShaderDraws, BlurShowsTheCopiedScreenWhereItWas) {
  VuvRenderer::SetFogEnable(false);
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  BXIDirect3DSurface* back = device->GetBackBufferSurface();
  ClearFrame(VuvColor{0, 0, 0, 255});
  const RECT upper{0, 0, 64, 32}, lower{0, 32, 64, 64};
  ASSERT_EQ(device->ColorFill(back, &upper, 0xFFFF0000u), D3D_OK);
  ASSERT_EQ(device->ColorFill(back, &lower, 0xFF00FF00u), D3D_OK);
  const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255};
  ASSERT_EQ(Pixel(32, 12), red);
  ASSERT_EQ(Pixel(32, 52), green);
  VuvTexture screen(64, 64, D3DFMT_A8R8G8B8, 1, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, 0);
  SKRenderer::pcCopyViewport(static_cast<IDirect3DTexture9*>(screen.GetDeviceTexture()), nullptr);

  ClearFrame(VuvColor{0, 0, 0, 255});
  pcParticleShader* shader = MakeParticle(0x2A2, 0x04);
  shader->m_bBlur = true;
  shader->m_pBlurTexture = &screen;
  pcVuvPrimitive* prim = BlurQuad(4.0f);  // most of the view at depth 5
  DrawItem(prim, shader);
  prim->Release();
  shader->Release();
  ASSERT_EQ(draws.size(), 1u);
  for (int x : {16, 32, 48}) {
    SCOPED_TRACE(::testing::Message() << "column " << x);
    for (int y : {8, 20, 28}) EXPECT_EQ(Pixel(x, y), red) << "row " << y;
    for (int y : {36, 44, 55}) EXPECT_EQ(Pixel(x, y), green) << "row " << y;
  }
}

// An additive particle adds its colour where it lies and nowhere else.
TEST_F(RenderParticleShaderDraws, AdditiveParticleAddsItsColourOnlyWhereItLies) {
  VuvRenderer::SetFogEnable(false);
  ClearFrame(VuvColor{50, 50, 50, 255});
  pcParticleShader* shader = MakeParticle(0x282, 0x84);
  pcVuvPrimitive* prim = ColouredQuad(0.5f);
  DrawItem(prim, shader, VuvColor{100, 60, 20, 255});
  prim->Release();
  shader->Release();
  const Rgba centre = Pixel(32, 32);
  const Rgba corner = Pixel(2, 2);
  EXPECT_NEAR(centre[0], 150, 2);
  EXPECT_NEAR(centre[1], 110, 2);
  EXPECT_NEAR(centre[2], 70, 2);
  EXPECT_EQ(corner[0], 50);
  EXPECT_EQ(corner[1], 50);
  EXPECT_EQ(corner[2], 50);
}

}  // namespace
