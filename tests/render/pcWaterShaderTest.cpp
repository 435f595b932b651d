#include "render/shaders/pcWaterShader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "WaterFamilyFixture.h"
#include "tools/render/ProgramChunkWriter.h"
#include "tools/render/TextureWriter.h"
#include "render/pcVuvShaderProgram.h"
#include "render/shaders/pcOceanShader.h"
#include "port/d3d/BXIDirect3DPixelShader.h"
#include "port/d3d/BXIDirect3DVertexShader.h"
#include "support/LogCapture.h"

namespace {

using namespace lit_test;

constexpr uint32_t kWaterFormat = 0x222;  // position, normal, texture coordinates

struct Vertex {
  float x, y, z, nx, ny, nz, u, v;
};

// A patch facing the camera whose left edge lies at depth 4 and right edge at depth 20 (the
// fade tests' slanted quad), normals up the view.
pcVuvPrimitive* SlantedPatch() {
  pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, kWaterFormat,
                                                sizeof(Vertex), 4, 0, false);
  prim->SetBoundingBox(VekBox(-3.6f, -10, -20, 18, 10, -4));
  auto* v = static_cast<Vertex*>(prim->BeginVertexData());
  v[0] = {-3.6f, -2, -4, 0, 0, 1, 0, 0};
  v[1] = {-3.6f, 2, -4, 0, 0, 1, 0, 1};
  v[2] = {18, -10, -20, 0, 0, 1, 1, 0};
  v[3] = {18, 10, -20, 0, 0, 1, 1, 1};
  prim->EndVertexData();
  return prim;
}

class RenderWaterShader : public WaterFamilyDraws {
 protected:
  void TearDown() override {
    pcWaterShader::s_projectedBumpEnv = true;
    WaterFamilyDraws::TearDown();
  }
  static pcWaterShader* MakeWater() { return Make<pcWaterShader>(kWaterFormat); }
  static void SetColor(float* target, float r, float g, float b, float a) {
    target[0] = r;
    target[1] = g;
    target[2] = b;
    target[3] = a;
  }
};

// State selection of the three pipelines by ARB fragment programs, water detail, the
// accumulated map and the near scene; a missing program file selects as without programs.
TEST_F(RenderWaterShader, StatesOfThreePipelines) {
  if (!HasPrograms()) GTEST_SKIP() << "no ARB vertex and fragment programs";
  VuvTexture* acc = LoadFlat("accumulated", 128);
  struct Case {
    const char* what;
    int pipeline;  // 0, 1, 2
    int programs;  // 0 no ARB fragment programs, 1 loaded, 2 one file missing
    uint32_t detail;
    bool accumulated;
    bool nearScene;
    uint32_t state;
  };
  const Case cases[] = {
      {"no ARB, far", 0, 0, 2, true, false, 0},
      {"no ARB, near, detail 1", 0, 0, 1, true, true, 1},
      {"no ARB, near, detail 2", 0, 0, 2, true, true, 2},
      {"ARB, detail 0, near", 0, 1, 0, true, true, 2},
      {"ARB, detail 0, far", 0, 1, 0, true, false, 0},
      {"ARB, detail 1, map, near", 0, 1, 1, true, true, 4},
      {"ARB, detail 2, map, near", 0, 1, 2, true, true, 3},
      {"ARB, detail 2, no map, near", 0, 1, 2, false, true, 5},
      {"ARB, detail 1, map, far", 0, 1, 1, true, false, 5},
      {"missing file, detail 2, near", 0, 2, 2, true, true, 2},
      {"missing file, detail 2, far", 0, 2, 2, true, false, 0},
      {"prog1 detail 0", 1, 1, 0, true, true, 4},
      {"prog1 detail 1, map, near", 1, 1, 1, true, true, 1},
      {"prog1 detail 2, map, near", 1, 1, 2, true, true, 0},
      {"prog1 detail 2, no map", 1, 1, 2, false, true, 2},
      {"prog1 detail 2, map, far", 1, 1, 2, true, false, 2},
      {"prog2 map", 2, 1, 0, true, false, 1},
      {"prog2 no map", 2, 1, 2, false, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AtLevel(static_cast<uint32_t>(c.pipeline));
    if (c.pipeline > 0) {
      ReadProg1("Water", "water_shader.xml", {2, 2, 2, 1, 1},
                static_cast<uint32_t>(c.pipeline));
    }
    SetArb(c.programs != 0);
    const std::filesystem::path missing = data->folder.Path() + "shaders/PS_water2.txt";
    if (c.programs == 2) std::filesystem::rename(missing, data->folder.Path() + "gone.txt");
    pcWaterShader* water = nullptr;
    {
      LogCapture log;
      water = MakeWater();
      EXPECT_EQ(log.Count(), c.programs == 2 ? 1u : 0u);
    }
    if (c.programs == 2) std::filesystem::rename(data->folder.Path() + "gone.txt", missing);
    SetOption(3, c.detail);
    VuvRenderer::pcSetNearScene(c.nearScene);
    water->m_pAccumulatedNormalMap = c.accumulated ? acc : nullptr;
    RenderItem item{};
    ASSERT_TRUE(water->IsBound());
    EXPECT_EQ(water->CallGetState(&item), c.state);
    EXPECT_EQ(water->GetRenderPhase(VuvColor{0, 0, 0, 255}, nullptr), 8u);
    water->Release();
  }
}

// The files' identifier words reach the program objects; a second creation reads the files
// again.
TEST_F(RenderWaterShader, ProgramFilesReloadedByEachCreation) {
  if (!HasPrograms()) GTEST_SKIP() << "no ARB vertex and fragment programs";
  pcWaterShader* first = MakeWater();
  ASSERT_NE(pcWaterShader::s_pVertexShader01, nullptr);
  EXPECT_EQ(pcWaterShader::s_pVertexShader01->GetKey(), 0xFFFF0001u);
  EXPECT_EQ(pcWaterShader::s_pVertexShader23->GetKey(), 0xFFFF0203u);
  EXPECT_EQ(pcWaterShader::s_pPixelShader0->GetKey(), 0xFFFFFF00u);
  EXPECT_EQ(pcWaterShader::s_pPixelShader1->GetKey(), 0xFFFFFF01u);
  EXPECT_EQ(pcWaterShader::s_pPixelShader2->GetKey(), 0xFFFFFF02u);
  {
    std::ofstream text(data->folder.Path() + "shaders/PS_water1.txt");
    text << "*****arb*****\n!!ARBfp1.0\n# second\nMOV result.color, fragment.color;\nEND\n";
  }
  pcWaterShader* second = MakeWater();
  ASSERT_NE(pcWaterShader::s_pPixelShader1, nullptr);
  EXPECT_NE(std::string(pcWaterShader::s_pPixelShader1->GetText().c_str()).find("# second"),
            std::string::npos);
  // A text the driver rejects leaves no program, with one warning.
  {
    std::ofstream text(data->folder.Path() + "shaders/PS_water1.txt");
    text << "*****arb*****\n!!ARBfp1.0\nNOT A PROGRAM;\nEND\n";
  }
  {
    LogCapture log;
    pcWaterShader* third = MakeWater();
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_EQ(pcWaterShader::s_pPixelShader1, nullptr);
    third->Release();
  }
  first->Release();
  second->Release();
}

// Prog1: identity rows for a null transform and for a zero flag; the set rows; c3 the blend;
// the near-scene fade (0, 1) for a start of 0 or not below the end.
TEST_F(RenderWaterShader, Prog1TransformRowsAndFade) {
  AtLevel(1);
  ReadProg1("Water", "water_shader.xml", {2, 2, 2, 1, 1});
  pcWaterShader* water = MakeWater();
  VuvTexture* map0 = LoadFlat("normal0", 100);
  VuvTexture* map1 = LoadFlat("normal1", 200);
  VuvTextureTransform earlier{1, 5, 6, 7, 8, 9, 10};
  VuvTextureTransform zero{0, 9, 9, 9, 9, 9, 9};
  water->SetNormalMap(map0, &earlier, map1, &earlier, 0.5f);
  water->SetNormalMap(map0, nullptr, map1, &zero, 0.25f);
  // A zero flag keeps the floats stored earlier (and uploads identity rows).
  EXPECT_EQ(water->m_normalMap.xform0.flag, 0u);
  EXPECT_EQ(water->m_normalMap.xform1.flag, 0u);
  EXPECT_EQ(water->m_normalMap.xform1.a, 5.0f);
  SetColor(pcWaterShader::s_refractionColor, 0.1f, 0.2f, 0.3f, 0.4f);
  SetOption(3, 2);
  VuvRenderer::pcSetNearScene(true);
  struct Case {
    float start, end, z, w;
  };
  const Case cases[] = {{0, 10, 0, 1}, {10, 10, 0, 1}, {12, 8, 0, 1}, {10, 20, -0.1f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    SKRenderer::SetNearSceneRange(c.start, c.start, c.end, c.end);
    pcVuvPrimitive* prim = SlantedPatch();
    DrawItem(prim, water);
    prim->Release();
    ASSERT_EQ(draws.size(), 2u);  // state 2: no accumulated map
    const DrawSnapshot& d = draws[1];
    EXPECT_FLOAT_EQ(d.vc[2][2], c.z);
    EXPECT_FLOAT_EQ(d.vc[2][3], c.w);
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
    for (int r = 0; r < 4; ++r) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(d.vc[4 + r][i], identity[r][i]) << r << "," << i;
    }
    EXPECT_EQ(d.textures[0], Tex(map0));
    EXPECT_EQ(d.textures[1], Tex(map1));
    EXPECT_EQ(d.pc[3][2], 0.25f);
    EXPECT_FLOAT_EQ(d.pc[0][1], 0.2f);
    EXPECT_EQ(d.vc[1][1], 0.5f);  // c31 = (0, 0.5, -0.5, 0)
    EXPECT_EQ(d.vc[3][3], 32.0f);
  }
  // A set flag uploads (a, c, 0, e) and (b, d, 0, f).
  VuvTextureTransform set{1, 2, 3, 4, 5, 6, 7};
  water->SetNormalMap(map0, &set, map1, nullptr, 1.0f);
  pcVuvPrimitive* prim = SlantedPatch();
  DrawItem(prim, water);
  prim->Release();
  ASSERT_EQ(draws.size(), 2u);
  const float rows[2][4] = {{2, 4, 0, 6}, {3, 5, 0, 7}};
  for (int r = 0; r < 2; ++r) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(draws[1].vc[4 + r][i], rows[r][i]);
  }
  water->Release();
}

// Prog2, state 1: its own register layout (c31 the specular direction, c32 and c33 the bump
// matrix, B = 0.03 I for a camera looking down -Z; c0 refraction, c1 Fresnel, c4 reflection).
// Prog1 state 4: the diffuse and specular-mask pairs.
TEST_F(RenderWaterShader, Prog2AndLowQualityRegisters) {
  AtLevel(2);
  ReadProg1("Water", "water_shader.xml", {0, 2, 2}, 2);
  pcWaterShader* water = MakeWater();
  VuvTexture* acc = LoadFlat("accumulated", 128);
  VuvTexture* reflection = LoadFlat("reflection", 60);
  water->m_pAccumulatedNormalMap = acc;
  water->m_pReflectionTexture = reflection;
  SetColor(pcWaterShader::s_refractionColor, 0.1f, 0.2f, 0.3f, 0.4f);
  SetColor(pcWaterShader::s_fresnelMinMax, 0.0f, 0.0f, 0.25f, 0.75f);
  SetColor(pcWaterShader::s_reflectionColor, 0.5f, 0.6f, 0.7f, 0.8f);
  pcWaterShader::s_vSpecularDirection = VekVector3(0.0f, -1.0f, 0.0f);
  pcVuvPrimitive* prim = SlantedPatch();
  DrawItem(prim, water);
  ASSERT_EQ(draws.size(), 2u);
  const DrawSnapshot& d = draws[1];
  const float expected[4][4] = {
      {0, 1, 0, 0.5f}, {0.03f, 0, 0, 1}, {0, 0.03f, 0, 1}, {0, 0.5f, -0.5f, 0}};
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(d.vc[1 + r][i], expected[r][i], 1e-6f) << r << "," << i;
  }
  EXPECT_EQ(d.textures[0], Tex(acc));
  EXPECT_EQ(d.textures[1], Tex(reflection));
  EXPECT_FLOAT_EQ(d.pc[0][0], 0.1f);
  EXPECT_FLOAT_EQ(d.pc[1][3], 0.75f);
  EXPECT_FLOAT_EQ(d.pc[4][2], 0.7f);
  water->Release();

  AtLevel(1);
  ReadProg1("Water", "water_shader.xml", {2, 2, 2, 1, 1});
  SetOption(3, 0);
  pcWaterShader* low = MakeWater();
  VuvTexture* mask0 = LoadFlat("mask0", 10);
  VuvTexture* mask1 = LoadFlat("mask1", 20);
  VuvTextureTransform t{1, 1, 0, 0, 1, 0.5f, 0};
  low->SetDiffuseMap(acc, nullptr, reflection, &t, 0.25f);
  low->SetSpecularMask(mask0, nullptr, mask1, nullptr, 0.75f);
  DrawItem(prim, low);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].textures[0], nullptr);
  EXPECT_EQ(draws[0].textures[1], Tex(reflection));
  EXPECT_EQ(draws[0].textures[2], Tex(mask0));
  EXPECT_EQ(draws[0].textures[3], Tex(mask1));
  EXPECT_EQ(draws[0].vc[6][3], 0.5f);  // c36: the second diffuse transform's row U (a, c, 0, e)
  EXPECT_EQ(draws[0].pc[3][0], 0.25f);
  EXPECT_EQ(draws[0].pc[4][0], 0.75f);
  EXPECT_EQ(draws[0].tss[2][D3DTSS_TEXTURETRANSFORMFLAGS], D3DTTFF_DISABLE);
  prim->Release();
  low->Release();
}

// Fixed state 2: the texture factors of the diffuse and specular-mask blends, the material
// from the refraction colour; state 4: the programs in pass 1 and none after the group.
TEST_F(RenderWaterShader, FixedFactorsAndProgramPass) {
  const bool programs = HasPrograms();
  SetArb(false);
  pcWaterShader* water = MakeWater();
  VuvTexture* diffuse0 = LoadFlat("water_diffuse", 255);
  water->SetDiffuseMap(diffuse0, nullptr, diffuse0, nullptr, 0.5f);
  water->SetSpecularMask(diffuse0, nullptr, diffuse0, nullptr, 1.0f);
  SetColor(pcWaterShader::s_refractionColor, 0.5f, 1.0f, 1.0f, 1.0f);
  SetOption(3, 2);
  VuvRenderer::pcSetNearScene(true);
  pcVuvPrimitive* prim = SlantedPatch();
  DrawItem(prim, water, VuvColor{255, 255, 255, 0});
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].rs[60], 0x7F7F7F7Fu);
  EXPECT_EQ(draws[1].rs[60], 0xFF000000u);
  EXPECT_EQ(draws[1].rs[168], 8u);  // the mask into the destination alpha
  EXPECT_EQ(draws[2].rs[19], 7u);   // the specular by destination alpha
  EXPECT_FLOAT_EQ(draws[0].material.Diffuse.r, 127.0f / 255.0f);
  EXPECT_EQ(draws[0].material.Diffuse.a, 0.0f);
  EXPECT_EQ(draws[0].textures[1], Tex(ramp));
  water->Release();

  if (!programs) {
    prim->Release();
    GTEST_SKIP() << "no ARB vertex and fragment programs";
  }
  SetArb(true);
  pcWaterShader* withPrograms = MakeWater();
  VuvTexture* acc = LoadFlat("accumulated", 128);
  VuvTexture* reflection = LoadFlat("reflection", 60);
  withPrograms->m_pAccumulatedNormalMap = acc;
  withPrograms->m_pReflectionTexture = reflection;
  SetOption(3, 1);
  DrawItem(prim, withPrograms);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].pixelProgram, nullptr);
  EXPECT_EQ(draws[1].vertexProgram, pcWaterShader::s_pVertexShader01);
  EXPECT_EQ(draws[1].pixelProgram, pcWaterShader::s_pPixelShader1);
  EXPECT_EQ(draws[1].textures[0], Tex(acc));
  EXPECT_EQ(draws[1].textures[2], nullptr);
  EXPECT_EQ(draws[1].textures[3], Tex(reflection));
  EXPECT_EQ(VuvRenderer::pcGetDevice()->GetVertexShader(), nullptr);
  EXPECT_EQ(VuvRenderer::pcGetDevice()->GetPixelShader(), nullptr);

  // State 3 adds the bump map on stage 2; state 5 (no accumulated map) takes the two normal
  // maps, the cube map on stage 2 and their blend in c3, with the other programs.
  VuvTexture* cube = Load(CubeNormalizationMapTexture());
  VuvTexture* bump = LoadFlat("bump", 90);
  withPrograms->SetBumpMap(bump, nullptr, nullptr, nullptr, 0.0f);
  withPrograms->SetNormalMap(acc, nullptr, bump, nullptr, 0.25f);
  SetOption(3, 2);
  DrawItem(prim, withPrograms);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1].pixelProgram, pcWaterShader::s_pPixelShader0);
  EXPECT_EQ(draws[1].textures[1], Tex(cube));
  EXPECT_EQ(draws[1].textures[2], Tex(bump));
  withPrograms->m_pAccumulatedNormalMap = nullptr;
  DrawItem(prim, withPrograms);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1].vertexProgram, pcWaterShader::s_pVertexShader23);
  EXPECT_EQ(draws[1].pixelProgram, pcWaterShader::s_pPixelShader2);
  EXPECT_EQ(draws[1].textures[0], Tex(acc));
  EXPECT_EQ(draws[1].textures[1], Tex(bump));
  EXPECT_EQ(draws[1].textures[2], Tex(cube));
  EXPECT_EQ(draws[1].pc[3][1], 0.25f);
  EXPECT_EQ(VuvRenderer::pcGetDevice()->GetPixelShader(), nullptr);
  prim->Release();
  withPrograms->Release();
}

// Pixels, water detail 0 as the fixed pipeline runs it: with a black sun the patch shows its
// diffuse lit by the ambient before the fade start and leaves the red ground beyond the end.
TEST_F(RenderWaterShader, DiffuseFadesOverTheGround) {
  SetArb(false);
  SetOption(3, 0);
  VuvRenderer::pcSetNearSceneStart(8.0f);
  VuvRenderer::pcSetNearSceneEnd(14.0f);
  VuvRenderer::SetCamera(&camera);  // the fade transform follows the range
  const D3DLIGHT9 sun = VuvLight::_d3dSunLight;
  const VuvColor ambient = VuvLight::_colorAmbient;
  VuvLight::_d3dSunLight.Type = D3DLIGHT_DIRECTIONAL;
  VuvLight::_d3dSunLight.Diffuse = {0, 0, 0, 0};
  VuvLight::_d3dSunLight.Specular = {0, 0, 0, 0};
  VuvLight::_d3dSunLight.Ambient = {0, 0, 0, 0};
  VuvLight::_colorAmbient = VuvColor{255, 255, 255, 255};
  SetColor(pcWaterShader::s_refractionColor, 0.0f, 0.0f, 1.0f, 1.0f);
  pcWaterShader* water = MakeWater();
  VuvTexture* white = LoadFlat("water_white", 255);
  water->SetDiffuseMap(white, nullptr, white, nullptr, 0.0f);
  VuvRenderer::pcSetNearScene(true);
  ClearFrame(VuvColor{255, 0, 0, 255});
  pcVuvPrimitive* prim = SlantedPatch();
  VuvLightingState dark{};  // no other light reaches the patch
  dark.m_colorAmbient = {0, 0, 0, 255};
  DrawItem(prim, water, kWhite, 0, nullptr, &dark);
  EXPECT_EQ(draws.size(), 1u);
  const Rgba before = Pixel(SlantedQuadColumn(5.0f), 32);
  EXPECT_NEAR(before[0], 0, 2);
  EXPECT_NEAR(before[2], 255, 2);
  const Rgba beyond = Pixel(SlantedQuadColumn(18.0f), 32);
  EXPECT_NEAR(beyond[0], 255, 2);
  EXPECT_NEAR(beyond[2], 0, 2);
  prim->Release();
  water->Release();
  VuvLight::_d3dSunLight = sun;
  VuvLight::_colorAmbient = ambient;
}

// Pixels, state 4's program pass: Fresnel range (1, 1) shows the reflection texel times the
// reflection colour, (0, 0) the refraction colour.
TEST_F(RenderWaterShader, FresnelRangeChoosesReflectionOrRefraction) {
  if (!HasPrograms()) GTEST_SKIP() << "no ARB vertex and fragment programs";
  pcWaterShader* water = MakeWater();
  ASSERT_NE(pcWaterShader::s_pPixelShader1, nullptr);
  // Pass 0 draws nothing: the diffuse texture's alpha is 0.
  VuvTexture* clear = LoadTexels("water_clear", 1, 1, {255, 255, 255, 0});
  water->SetDiffuseMap(clear, nullptr, clear, nullptr, 0.0f);
  water->m_pAccumulatedNormalMap = LoadTexels("accumulated_up", 1, 1, {128, 255, 128, 255});
  water->m_pReflectionTexture = LoadTexels("reflection_flat", 1, 1, {100, 200, 40, 255});
  SetColor(pcWaterShader::s_reflectionColor, 1.0f, 0.5f, 1.0f, 1.0f);
  SetColor(pcWaterShader::s_refractionColor, 0.2f, 0.4f, 0.6f, 1.0f);
  SetOption(3, 1);
  VuvRenderer::pcSetNearScene(true);
  struct Case {
    float fresnel;
    int r, g, b;
  };
  for (const Case c : {Case{1.0f, 40, 100, 100}, Case{0.0f, 51, 102, 153}}) {
    SCOPED_TRACE(c.fresnel);
    SetColor(pcWaterShader::s_fresnelMinMax, 0.0f, 0.0f, c.fresnel, c.fresnel);
    ClearFrame(VuvColor{0, 0, 0, 255});
    pcVuvPrimitive* prim = SlantedPatch();
    DrawItem(prim, water);
    prim->Release();
    ASSERT_EQ(draws.size(), 2u);
    ASSERT_EQ(draws[1].pixelProgram, pcWaterShader::s_pPixelShader1);
    const Rgba p = Pixel(SlantedQuadColumn(8.0f), 32);
    EXPECT_NEAR(p[0], c.r, 2);
    EXPECT_NEAR(p[1], c.g, 2);
    EXPECT_NEAR(p[2], c.b, 2);
  }
  water->Release();
}

// After a direct unbind the renderer has forgotten its current program: loading the same
// definition program again binds it on the device again.
TEST_F(RenderWaterShader, DirectBindsClearTheRenderersRecord) {
  if (!HasPrograms()) GTEST_SKIP() << "no ARB fragment programs";
  const std::vector<uint8_t> bytecode = {7, 7, 7};
  const char* text = "*****arb*****\n!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";
  ASSERT_TRUE(WriteProgramFile(data->folder.Path(), false, bytecode, text));
  ChunkWriter w;
  WriteProgramChunk(w, false, bytecode);
  ExactBuffer bytes(w.Data());
  VekMemChunk chunk(bytes.data(), bytes.size());
  std::unique_ptr<pcVuvPixelShader> program(pcVuvPixelShader::Read(chunk));
  ASSERT_NE(program, nullptr);
  ASSERT_NE(program->GetShader(), nullptr);
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  VuvRenderer::pcLoadPixelShader(program.get());
  EXPECT_EQ(device->GetPixelShader(), program->GetShader());
  water::UnbindProgramsDirect();
  EXPECT_EQ(device->GetPixelShader(), nullptr);
  VuvRenderer::pcLoadPixelShader(program.get());
  EXPECT_EQ(device->GetPixelShader(), program->GetShader());
  VuvRenderer::pcLoadPixelShader(nullptr);
}

// The program: all 27 kinds register; the demo's eleven program texts (copied from its data
// folder by the fixture) compile on this driver without a warning.
TEST_F(RenderWaterShader, AllKindsRegisterAndDemoProgramsCompile) {
  EXPECT_EQ(pcVuvShader::GetNumKinds(), 27u);
  for (uint32_t hash : {pcWaterShader::s_uiRenderTypeHash, pcOceanShader::s_uiRenderTypeHash,
                        pcRefractionShader::s_uiRenderTypeHash,
                        pcNormalMapAdderShader::s_uiRenderTypeHash}) {
    EXPECT_NE(pcVuvShader::FindFactory(hash), nullptr) << hash;
  }
  if (!HasPrograms()) GTEST_SKIP() << "no ARB vertex and fragment programs";
  LogCapture log;
  pcVuvShader* kinds[3] = {MakeWater(), Make<pcRefractionShader>(0x202),
                           Make<pcNormalMapAdderShader>(kWaterFormat)};
  EXPECT_EQ(log.Count(), 0u);
  const void* programs[11] = {
      pcWaterShader::s_pVertexShader01,        pcWaterShader::s_pVertexShader23,
      pcWaterShader::s_pPixelShader0,          pcWaterShader::s_pPixelShader1,
      pcWaterShader::s_pPixelShader2,          pcRefractionShader::s_pVertexShader,
      pcRefractionShader::s_pPixelShader,      pcNormalMapAdderShader::s_pVertexShader0,
      pcNormalMapAdderShader::s_pVertexShader1, pcNormalMapAdderShader::s_pPixelShader0,
      pcNormalMapAdderShader::s_pPixelShader1,
  };
  for (int i = 0; i < 11; ++i) EXPECT_NE(programs[i], nullptr) << water::kProgramFiles[i];
  for (pcVuvShader* kind : kinds) kind->Release();
}

}  // namespace
