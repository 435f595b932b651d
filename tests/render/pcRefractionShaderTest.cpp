#include "render/shaders/pcRefractionShader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "WaterFamilyFixture.h"
#include "port/d3d/BXIDirect3DTexture.h"

namespace {

using namespace lit_test;

constexpr uint32_t kScreenFormat = 0x202;  // position, texture coordinates

class RenderRefractionShader : public WaterFamilyDraws {
 protected:
  static void SetDistortion(bool on) {
    RenderOptionsT options = VuvRenderer::pcGetRenderOptions();
    options.flags[2] = on ? 1 : 0;
    VuvRenderer::pcSetRenderOptions(options);
  }
  // A shader with the diffuse and bump textures of the list (none for an empty list).
  static pcRefractionShader* MakeRefraction(std::vector<uint32_t> textures, uint32_t flags = 0) {
    return Make<pcRefractionShader>(kScreenFormat, std::move(textures), flags);
  }
  static float BitsToFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
};

// States by the distortion switch, the diffuse texture, the near scene and the programs.
TEST_F(RenderRefractionShader, StatesBySwitchAndDiffuseTexture) {
  if (!HasPrograms()) GTEST_SKIP() << "no ARB vertex and fragment programs";
  const uint32_t diffuse = VekHash("heat").Get();
  struct Case {
    const char* what;
    uint32_t level;
    bool arb;
    bool distortion;
    bool withDiffuse;
    bool nearScene;
    uint32_t state;
  };
  const Case cases[] = {
      {"no diffuse, far", 0, true, true, false, false, 3},
      {"no diffuse, near", 0, true, true, false, true, 3},
      {"distorted near", 0, true, true, true, true, 4},
      {"distorted far", 0, true, true, true, false, 0},
      {"switch off, near", 0, true, false, true, true, 2},
      {"switch off, far", 0, true, false, false, false, 0},
      {"no ARB, near", 0, false, true, false, true, 2},
      {"prog1 no diffuse", 1, true, true, false, false, 3},
      {"prog1 distorted near", 1, true, true, true, true, 1},
      {"prog1 distorted far", 1, true, true, true, false, 0},
      {"prog1 switch off, near", 1, true, false, true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetArb(c.arb);
    AtLevel(c.level);  // the family state reads the ARB record
    if (c.level == 1) ReadProg1("Refraction", "refration_shader.xml", {1, 1, 1, 1});
    SetDistortion(c.distortion);
    VuvRenderer::pcSetNearScene(c.nearScene);
    pcRefractionShader* shader =
        MakeRefraction(c.withDiffuse ? std::vector<uint32_t>{diffuse} : std::vector<uint32_t>{});
    RenderItem item{};
    ASSERT_TRUE(shader->IsBound());
    EXPECT_EQ(shader->CallGetState(&item), c.state);
    EXPECT_EQ(shader->GetRenderPhase(kWhite, nullptr), 8u);
    shader->Release();
  }
}

// Prog1: c30 the creation colour times the item's; a null transform clears its flag (identity
// rows); a scale of 0 makes the bump matrix zero; culling by the two-sided flag; no refraction
// map samples buffer slot 2.
TEST_F(RenderRefractionShader, Prog1ColourTransformsAndBump) {
  SetArb(true);
  AtLevel(1);
  ReadProg1("Refraction", "refration_shader.xml", {1, 1, 1, 1});
  SetDistortion(false);
  VuvRenderer::pcSetNearScene(true);
  LoadFlat("heat", 200);
  pcRefractionShader* shader = MakeRefraction({VekHash("heat").Get(), VekHash("bump").Get()});
  EXPECT_EQ(shader->m_uiBumpTextureHash, VekHash("bump").Get());
  EXPECT_EQ(shader->m_fDistortionScale, 0.015f);
  VuvTextureTransform set{1, 2, 3, 4, 5, 6, 7};
  shader->SetDiffuseMap(VekHash("heat").Get(), &set);
  shader->SetDiffuseMap(VekHash("heat").Get(), nullptr);
  EXPECT_EQ(shader->m_diffuseTransform.flag, 0u);
  pcVuvPrimitive* prim = ScreenQuad(5);
  DrawItem(prim, shader, VuvColor{255, 0, 0, 128});
  ASSERT_EQ(draws.size(), 1u);  // state 2
  EXPECT_FLOAT_EQ(draws[0].vc[0][0], 1.0f);
  EXPECT_FLOAT_EQ(draws[0].vc[0][1], 0.0f);
  EXPECT_FLOAT_EQ(draws[0].vc[0][3], 128.0f / 255.0f);
  EXPECT_EQ(draws[0].vc[1][0], 1.0f);
  EXPECT_EQ(draws[0].vc[2][1], 1.0f);
  EXPECT_NE(draws[0].rs[22], 1u);  // back faces culled
  EXPECT_EQ(draws[0].rs[27], 1u);
  shader->Release();

  // Distorted (state 1) at scale 0: B zero, the buffer copy on stage 1, culling off.
  if (!HasPrograms()) GTEST_SKIP() << "no ARB fragment programs";
  SetDistortion(true);
  pcRefractionShader* twoSided =
      MakeRefraction({VekHash("heat").Get(), VekHash("bump").Get()}, 0x10000);
  twoSided->SetDistortionScale(0.0f);
  twoSided->SetRefractionMap(nullptr);
  DrawItem(prim, twoSided);
  ASSERT_EQ(draws.size(), 1u);
  for (uint32_t s : {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01, D3DTSS_BUMPENVMAT10,
                     D3DTSS_BUMPENVMAT11}) {
    EXPECT_EQ(BitsToFloat(draws[0].tss[1][s]), 0.0f) << s;
  }
  EXPECT_EQ(draws[0].textures[1], static_cast<IDirect3DBaseTexture9*>(VuvRenderer::pcGetBuffer(2)));
  EXPECT_EQ(draws[0].rs[22], 1u);
  EXPECT_EQ(draws[0].rs[27], 0u);
  EXPECT_EQ(draws[0].vc[5][1], -0.5f);  // c35 = (0.5, -0.5, 0, 1)
  EXPECT_EQ(draws[0].vc[6][1], 1.0f);   // c36 = (0, 1, 0, 0): projected bump
  twoSided->Release();
  prim->Release();
}

// Pixels, state 4 (the program state): at scale 0 the refracted texture shows unchanged;
// with a constant bump texel (1, 0) at scale 0.25 and the camera down -Z (B = 0.25 I) it is
// looked up a quarter of the screen to the right.
TEST_F(RenderRefractionShader, DistortionShiftsTheRefractedTexture) {
  if (!HasPrograms()) GTEST_SKIP() << "no ARB vertex and fragment programs";
  SetArb(true);
  AtLevel(0);
  SetDistortion(true);
  VuvRenderer::pcSetNearScene(true);
  LoadFlat("heat", 255);
  LoadTexels("bump", 1, 1, {0, 128, 255, 255});  // B, G, R, A: x = 1, y = 0
  // Four quarters across, two texels each: red, green, blue, white (B, G, R, A).
  std::vector<uint8_t> quarters;
  for (const Rgba q : {Rgba{0, 0, 255, 255}, Rgba{0, 255, 0, 255}, Rgba{255, 0, 0, 255},
                       Rgba{255, 255, 255, 255}}) {
    for (int i = 0; i < 2; ++i) quarters.insert(quarters.end(), q.begin(), q.end());
  }
  VuvTexture* scene = LoadTexels("scene_copy", 8, 1, quarters);
  pcRefractionShader* shader = MakeRefraction({VekHash("heat").Get(), VekHash("bump").Get()});
  ASSERT_NE(pcRefractionShader::s_pPixelShader, nullptr);
  shader->SetRefractionMap(scene);
  struct Case {
    float scale;
    Rgba at8;  // the pixel at a screen column of 1/8
  };
  for (const Case c : {Case{0.0f, {255, 0, 0, 255}}, Case{0.25f, {0, 255, 0, 255}}}) {
    SCOPED_TRACE(c.scale);
    shader->SetDistortionScale(c.scale);
    ClearFrame(VuvColor{0, 0, 0, 255});
    pcVuvPrimitive* prim = ScreenQuad(5);
    DrawItem(prim, shader);
    prim->Release();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].pixelProgram, pcRefractionShader::s_pPixelShader);
    const Rgba p = Pixel(8, 32);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(p[ch], c.at8[ch], 2) << ch;
  }
  EXPECT_EQ(VuvRenderer::pcGetDevice()->GetPixelShader(), nullptr);
  shader->Release();
}

// Pixels, state 3 (the fixed-function distortion without a diffuse texture, as the heat
// shimmer draws) at scale 0: the refraction map shows unchanged and upright. The drawn map is
// laid out as a 64 x 64 screen the device drew: blue over its upper half, and over its lower
// half (a split screen's second view) red above green. Read over the whole view, its blue half
// shows above, not mirrored below; an uploaded map (red above green) shows as it is too; read
// by the lower view at the view's place, the view shows its own red and green, and the upper
// view is left alone.
TEST_F(RenderRefractionShader, TheFixedDistortionShowsTheMapUprightAndInPlace) {
  if (!HasPrograms()) GTEST_SKIP() << "no ARB vertex and fragment programs";
  SetArb(true);
  AtLevel(0);
  SetDistortion(true);
  VuvRenderer::pcSetNearScene(true);
  VuvTexture drawn(64, 64, D3DFMT_A8R8G8B8, 1, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, 0);
  auto* device = VuvRenderer::pcGetDevice();
  BXIDirect3DSurface* level = static_cast<IDirect3DTexture9*>(drawn.GetDeviceTexture())->GetLevel(0);
  const RECT upper{0, 0, 64, 32}, viewTop{0, 32, 64, 48}, viewBottom{0, 48, 64, 64};
  ASSERT_EQ(device->ColorFill(level, &upper, 0xFF0000FFu), D3D_OK);
  ASSERT_EQ(device->ColorFill(level, &viewTop, 0xFFFF0000u), D3D_OK);
  ASSERT_EQ(device->ColorFill(level, &viewBottom, 0xFF00FF00u), D3D_OK);
  std::vector<uint8_t> redOverGreen;  // B, G, R, A by rows: four red, then four green
  for (int row = 0; row < 8; ++row) {
    const uint8_t red = row < 4 ? 255 : 0;
    redOverGreen.insert(redOverGreen.end(), {0, uint8_t(255 - red), red, 255});
  }
  VuvTexture* uploaded = LoadTexels("scene_copy", 1, 8, redOverGreen);
  pcRefractionShader* shader = MakeRefraction({});
  shader->SetDistortionScale(0.0f);
  const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255};
  struct Probe {
    int y;
    Rgba seen;
  };
  struct Case {
    const char* what;
    VuvTexture* map;
    bool atViewPlace;
    VuvRenderer::VuvViewport view;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"a drawn map over the whole view", &drawn, false, {0.0f, 0.0f, 1.0f, 1.0f}, {{8, blue}, {24, blue}, {40, red}, {56, green}}},
      {"an uploaded map over the whole view", uploaded, false, {0.0f, 0.0f, 1.0f, 1.0f}, {{8, red}, {56, green}}},
      {"the lower view at its place", &drawn, true, {0.0f, 0.5f, 1.0f, 0.5f}, {{8, black}, {24, black}, {36, red}, {60, green}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shader->SetRefractionMap(c.map, c.atViewPlace);
    ClearFrame(VuvColor{0, 0, 0, 255});
    VuvRenderer::pcSetViewport(c.view);
    pcVuvPrimitive* prim = ScreenQuad(5);
    DrawItem(prim, shader);
    prim->Release();
    ASSERT_EQ(draws.size(), 1u);
    for (const Probe& p : c.probes) {
      const Rgba seen = Pixel(32, p.y);
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(seen[ch], p.seen[ch], 2) << "row " << p.y << " channel " << ch;
    }
  }
  VuvRenderer::pcSetViewport({0.0f, 0.0f, 1.0f, 1.0f});
  shader->Release();
}

}  // namespace
