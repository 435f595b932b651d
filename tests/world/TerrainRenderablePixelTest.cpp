// Pixels of the terrain's render patches on the test's own X server: the writer's layer weights
// decide which layer texture covers the ground, on the fixed-function pipeline and by the demo's
// programs alike; compressed vertices draw the picture the plain ones do on either pipeline; the
// far terrain beyond the near scene shows through the sky fog plane in the far fog; the programs'
// joined patches draw the frame a draw a patch does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/VekHash.h"
#include "render/InterfaceScreenArea.h"
#include "render/SKRenderer.h"
#include "render/VuvLight.h"
#include "render/pcVuvVertexBuffer.h"
#include "render/shaders/pcTerrainShader.h"
#include "support/TerrainFile.h"
#include "support/LogCapture.h"
#include "tests/render/LitShaderFixture.h"
#include "tools/render/DemoShaderDefs.h"
#include "tools/render/ShaderDefWriter.h"
#include "world/SkyDome.h"
#include "world/SkyManager.h"
#include "world/TerrainRenderable.h"

namespace {

using namespace lit_test;

// The frame's middle pixel, read at the frame's end before it is shown.
Rgba sFarTerrainMiddle{};
void ReadFarTerrainMiddle() {
  sFarTerrainMiddle = D3DDeviceFixture::ReadPixel(VuvRenderer::pcGetDevice()->GetBackBufferSurface(), 32, 32);
}

class WorldTerrainPixels : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    RemakeDeviceObjects(true);
    // Flat textures, texels B, G, R, A.
    std::vector<uint8_t> red, green, blue;
    for (int i = 0; i < 16; ++i) {
      red.insert(red.end(), {0, 0, 255, 255});
      green.insert(green.end(), {0, 255, 0, 255});
      blue.insert(blue.end(), {255, 0, 0, 255});
    }
    ASSERT_NE(LoadTexels("ground_red", 4, 4, red), nullptr);
    ASSERT_NE(LoadTexels("ground_green", 4, 4, green), nullptr);
    ASSERT_NE(LoadTexels("ground_blue", 4, 4, blue), nullptr);
    mAmbient = VuvLight::_colorAmbient;
    VuvLight::_colorAmbient = VuvColor(0, 0, 0, 255);
  }
  void TearDown() override {
    VuvLight::_colorAmbient = mAmbient;
    TerrainRenderable::Get().Deinit();
    TerrainRenderable::Get().Init();
    VuvTerrain::Cleanup();
    LitShaderDraws::TearDown();
  }
  // Ground of points x points at the spacing, in render patches of 16 points.
  static TerrainSource Ground(int points, float metresPerPoint) {
    TerrainSource s;
    s.pointsPerDimension = points;
    s.patchPoints = 16;
    s.blockPoints = 8;
    s.metersPerPoint = metresPerPoint;
    s.renderPatches = true;
    return s;
  }
  VuvColor mAmbient{};
};

// The geometry mode of the render caps, given back when the scope ends.
class GeometryMode {
 public:
  explicit GeometryMode(uint32_t mode) : mSaved(VuvRenderer::pcGetRenderCaps().geometry) { Set(mode); }
  ~GeometryMode() { Set(mSaved); }
  GeometryMode(const GeometryMode&) = delete;
  GeometryMode& operator=(const GeometryMode&) = delete;
  static void Set(uint32_t mode) {
    RenderCapsT caps = VuvRenderer::pcGetRenderCaps();
    caps.geometry = mode;
    VuvRenderer::pcSetRenderCaps(caps);
  }

 private:
  uint32_t mSaved;
};

// One 16 m patch of flat ground under three layers: red where x < -2, green between, blue
// where x > 2. The fixed-function pipeline blends the first two in the patch's first pass and
// draws the third in an extra pass; the demo's programs blend all three in one pass by the
// weights the writer puts in the vertex colour, at the patches' world places. Both pictures show
// each layer where its weight is, the same to a unit or two, and the ground everywhere in view.
TEST_F(WorldTerrainPixels, LayerWeightsChooseTheTextureOnEitherPipeline) {
  TerrainSource s = Ground(16, 1.0f);
  TerrainLayerSource red{"ground_red", 4.0f, 0, [](float x, float, float) { return x < -2.0f ? 1.0f : 0.0f; }};
  TerrainLayerSource green{"ground_green", 4.0f, 0,
                           [](float x, float, float) { return x >= -2.0f && x <= 2.0f ? 1.0f : 0.0f; }};
  TerrainLayerSource blueLayer{"ground_blue", 4.0f, 0, [](float x, float, float) { return x > 2.0f ? 1.0f : 0.0f; }};
  s.layers = {red, green, blueLayer};
  InDataFolder data;
  const ShaderDef programs = DemoTerrainShaderDef();
  ASSERT_TRUE(WriteShaderDefPrograms(data.folder.Path(), programs));

  std::vector<Rgba> pictures[2];
  for (uint32_t level : {0u, 1u}) {
    SCOPED_TRACE(level ? "programs" : "fixed function");
    AtLevel(level);
    if (level != 0) {
      LogCapture log;
      ReadDef(programs);
      EXPECT_FALSE(log.Contains("rejects")) << "a terrain program was refused";
      ASSERT_TRUE(pcTerrainShader::RunsPrograms());
    }
    LoadTerrain(s);
    const std::vector<TerrainRenderable::Patch>& patches = TerrainRenderable::Get().GetPatches();
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].numPasses, level ? 1u : 2u);

    // From 10 m above the middle, looking straight down (+X to the right of the frame).
    camera.SetPerspective(1.0f, 100.0f, 1.5f, 1.0f);
    camera.SetMatrix(VekMatrix(VekVector3(1.0f, 0.0f, 0.0f), VekVector3(0.0f, 0.0f, -1.0f), VekVector3(0.0f, 1.0f, 0.0f),
                               VekVector3(0.0f, 10.0f, 0.0f)));
    VuvRenderer::SetCamera(&camera);
    VuvRenderer::pcSetNearScene(true);
    SetOption(2, 0);  // terrain lighting level 0: no near detail texture (the level has none)
    ClearFrame(VuvColor{0, 0, 0, 0});
    VuvRenderer::BeginScene();
    VuvTerrain::Render(0);
    VuvRenderer::pcFlush(0x1F);
    ASSERT_FALSE(draws.empty());
    // The patch fills the frame between its columns 7 and 57 and below its row 8.
    for (int y = 10; y < 64; y += 4) {
      for (int x = 8; x < 58; x += 2) pictures[level].push_back(Pixel(x, y));
    }
    const Rgba left = Pixel(12, 32), middle = Pixel(32, 32), right = Pixel(52, 32);
    EXPECT_TRUE(left[0] > 250 && left[1] < 3 && left[2] < 3) << int(left[0]) << " " << int(left[1]) << " " << int(left[2]);
    EXPECT_TRUE(middle[1] > 250 && middle[0] < 3 && middle[2] < 3)
        << int(middle[0]) << " " << int(middle[1]) << " " << int(middle[2]);
    EXPECT_TRUE(right[2] > 250 && right[0] < 3 && right[1] < 3)
        << int(right[0]) << " " << int(right[1]) << " " << int(right[2]);
    TerrainRenderable::Get().Deinit();
    TerrainRenderable::Get().Init();
    VuvTerrain::Cleanup();
  }
  ASSERT_EQ(pictures[0].size(), pictures[1].size());
  for (size_t i = 0; i < pictures[0].size(); ++i) {
    const Rgba& f = pictures[0][i];
    const Rgba& p = pictures[1][i];
    EXPECT_GT(std::max({f[0], f[1], f[2]}), 120) << "no ground at sample " << i;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], f[c], 3) << "sample " << i << ", channel " << c;
  }
}

// Compressed vertices (geometry mode 1) land where the plain ones do on the fixed-function
// pipeline, whether the demo's programs draw them or the fixed-function pipeline does (on a
// device without programs, or a level whose definition carries none for the terrain), on a
// terrain whose heights climb along x and z: the four near patches meet under the camera without
// a seam and show each layer where its weight is, and the far terrain shows its far texture (a
// ramp across the terrain, so that a vertex out of place changes the colour) over the same
// ground. The terrain ends in the frame's right part, which stays clear in every picture.
TEST_F(WorldTerrainPixels, CompressedVerticesDrawWhereThePlainOnesDo) {
  // Texels B, G, R, A: red, green, blue, white, which the far transform spreads over the
  // terrain's width.
  ASSERT_NE(LoadTexels("far_ramp", 4, 1, {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255}), nullptr);
  // 32 points at 4 m: 128 m of ground from -64 to 64 in four 64 m patches.
  TerrainSource s = Ground(32, 4.0f);
  s.height = [](float x, float z) { return 0.1f * x + 0.05f * z; };
  s.layers = {{"ground_red", 16.0f, 0, [](float x, float, float) { return x < 8.0f ? 1.0f : 0.0f; }},
              {"ground_green", 16.0f, 0, [](float x, float, float) { return x >= 8.0f && x <= 32.0f ? 1.0f : 0.0f; }},
              {"ground_blue", 16.0f, 0, [](float x, float, float) { return x > 32.0f ? 1.0f : 0.0f; }}};
  s.lowResPerSide = 2;
  s.lowResSegments = 8;
  InDataFolder data;
  const ShaderDef programs = DemoTerrainShaderDef();
  ASSERT_TRUE(WriteShaderDefPrograms(data.folder.Path(), programs));

  // The first picture is the one the others must match.
  struct Case {
    const char* name;
    uint32_t level, mode;
    bool programs;  // the terrain's programs are read (and run)
  } cases[] = {
      {"fixed function, plain", 0, 0, false},
      {"programs, compressed", 1, 1, true},
      {"fixed function, compressed", 0, 1, false},
      {"a level without terrain programs, compressed", 1, 1, false},
  };
  // The same frame of ground from either height: the far terrain starts where the near scene's
  // fade does, beyond 80 m.
  struct View {
    bool far;
    float height, width, depth;  // the camera's height, and the near plane's size at 1 m
  } views[] = {{false, 80.0f, 1.5f, 1.0f}, {true, 400.0f, 0.3f, 0.2f}};
  for (const View& view : views) {
    SCOPED_TRACE(view.far ? "far terrain" : "near patches");
    std::vector<Rgba> reference;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      AtLevel(c.level);
      GeometryMode mode(c.mode);
      if (c.programs) {
        LogCapture log;
        ReadDef(programs);
        EXPECT_FALSE(log.Contains("rejects")) << "a terrain program was refused";
      } else if (c.level != 0) {
        // The kind's fixed-function definition, which a level without the terrain's programs
        // leaves it.
        pcVuvShader* kind = pcVuvShader::FindFactory(pcTerrainShader::s_uiRenderTypeHash);
        ASSERT_NE(kind, nullptr);
        kind->InitFixedFunctionShaderDef();
      }
      ASSERT_EQ(pcTerrainShader::RunsPrograms(), c.programs);
      {
        LogCapture log;
        LoadTerrain(s);
        EXPECT_FALSE(log.Contains("terrain:")) << "the terrain refused a piece";
      }
      TerrainRenderable& terrain = TerrainRenderable::Get();
      ASSERT_EQ(terrain.GetPatches().size(), 4u);
      // The fade along the terrain's border is the programs' alone: off here, where the
      // pictures of both pipelines are compared.
      pcTerrainShader::_InitFarEdge(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
      terrain.SetFarTerrainTexture(VekHash("far_ramp").Get(), 1.0f, 0, 1.0f);
      terrain.SetFarTerrainMaxDistance(1000.0f);

      // Above (40, 0), looking straight down (+X to the right of the frame): x from -20 to 100.
      camera.SetPerspective(1.0f, 1000.0f, view.width, view.depth);
      camera.SetMatrix(VekMatrix(VekVector3(1.0f, 0.0f, 0.0f), VekVector3(0.0f, 0.0f, -1.0f),
                                 VekVector3(0.0f, 1.0f, 0.0f), VekVector3(40.0f, view.height, 0.0f)));
      VuvRenderer::SetCamera(&camera);
      VuvRenderer::pcSetNearScene(!view.far);
      SetOption(2, 0);  // terrain lighting level 0: no near detail texture (the level has none)
      ClearFrame(VuvColor{0, 0, 0, 0});
      VuvRenderer::BeginScene();
      VuvTerrain::Render(0);
      VuvRenderer::pcFlush(0x1F);
      std::vector<Rgba> picture;
      for (int y = 2; y < 64; y += 4) {
        for (int x = 2; x < 64; x += 2) picture.push_back(Pixel(x, y));
      }
      terrain.Deinit();
      terrain.Init();
      VuvTerrain::Cleanup();
      if (reference.empty()) {
        // Both the ground and the clear frame beyond its edge are in the picture.
        int ground = 0, clear = 0;
        for (const Rgba& f : picture) (std::max({f[0], f[1], f[2]}) > 60 ? ground : clear) += 1;
        EXPECT_GT(ground, 200);
        EXPECT_GT(clear, 50);
        reference = std::move(picture);
        continue;
      }
      ASSERT_EQ(picture.size(), reference.size());
      int wrong = 0;  // channels beyond a few units, the first of them told
      for (size_t i = 0; i < picture.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
          if (std::abs(int(picture[i][k]) - int(reference[i][k])) <= 3 || ++wrong > 8) continue;
          ADD_FAILURE() << "sample " << i << ", channel " << k << ": " << int(picture[i][k]) << " where the plain "
                        << "picture has " << int(reference[i][k]);
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// The programs draw the visible patches joined, a strip a layer set, and the frame is the one
// a draw a patch gives, to the bit: hills that hide one another under a slanted view over 16
// patches of four layer sets (red, red and green, green and blue, blue by columns).
TEST_F(WorldTerrainPixels, JoinedPatchesDrawTheFrameOfOneDrawAPatch) {
  TerrainSource s = Ground(64, 1.0f);
  s.height = [](float x, float z) { return 4.0f * std::sin(0.25f * x) * std::cos(0.2f * z) + 0.1f * z; };
  s.layers = {{"ground_red", 4.0f, 0, [](float x, float, float) { return x < -8.0f ? 1.0f : 0.0f; }},
              {"ground_green", 4.0f, 0, [](float x, float, float) { return std::fabs(x) <= 8.0f ? 1.0f : 0.0f; }},
              {"ground_blue", 4.0f, 0, [](float x, float, float) { return x > 8.0f ? 1.0f : 0.0f; }}};
  InDataFolder data;
  const ShaderDef programs = DemoTerrainShaderDef();
  ASSERT_TRUE(WriteShaderDefPrograms(data.folder.Path(), programs));
  AtLevel(1);
  {
    LogCapture log;
    ReadDef(programs);
    ASSERT_TRUE(pcTerrainShader::RunsPrograms());
  }
  LoadTerrain(s);
  ASSERT_EQ(TerrainRenderable::Get().GetPatches().size(), 16u);
  // From beyond the -X, -Z corner, looking over the ground toward its far corner.
  const VekVector3 eye(-44.0f, 18.0f, -44.0f);
  const VekVector3 z = Normalize(eye - VekVector3(4.0f, 0.0f, 4.0f));
  const VekVector3 x = Normalize(CrossProduct(VekVector3(0.0f, 1.0f, 0.0f), z));
  camera.SetPerspective(1.0f, 200.0f, 1.2f, 1.2f);
  camera.SetMatrix(VekMatrix(x, CrossProduct(z, x), z, eye));
  VuvRenderer::SetCamera(&camera);
  VuvRenderer::pcSetNearScene(true);
  SetOption(2, 0);  // no near detail texture (the level has none)

  std::vector<Rgba> pictures[2];
  size_t drawCounts[2] = {0, 0};
  for (const bool joined : {false, true}) {
    SCOPED_TRACE(joined ? "joined" : "a draw a patch");
    TerrainRenderable::sJoinPatches = joined;
    ClearFrame(VuvColor{0, 0, 0, 0});
    draws.clear();
    VuvRenderer::BeginScene();
    VuvTerrain::Render(0);
    VuvRenderer::pcFlush(0x1F);
    drawCounts[joined] = draws.size();
    for (int py = 0; py < 64; ++py) {
      for (int px = 0; px < 64; ++px) pictures[joined].push_back(Pixel(px, py));
    }
  }
  TerrainRenderable::sJoinPatches = true;
  EXPECT_GE(drawCounts[0], 12u) << "most patches are in view";
  EXPECT_LE(drawCounts[1], 4u) << "a draw a layer set";
  int ground = 0;
  for (const Rgba& p : pictures[0]) ground += std::max({p[0], p[1], p[2]}) > 120 ? 1 : 0;
  EXPECT_GT(ground, 64 * 64 / 5) << "the ground fills much of the frame";
  int differ = 0;
  for (size_t i = 0; i < pictures[0].size(); ++i) {
    if (pictures[0][i] == pictures[1][i] || ++differ > 5) continue;
    ADD_FAILURE() << "pixel " << i % 64 << ", " << i / 64 << ": " << int(pictures[1][i][0]) << " "
                  << int(pictures[1][i][1]) << " " << int(pictures[1][i][2]) << " joined, " << int(pictures[0][i][0])
                  << " " << int(pictures[0][i][1]) << " " << int(pictures[0][i][2]) << " alone";
  }
  EXPECT_EQ(differ, 0);
}

// The far terrain through the program's frame: flat ground 600 m under a camera looking
// straight down lies beyond the near scene's fade at any detail, so only the far pass draws it
// (the level's far texture, unlit) into the far scene's buffer, fogged linearly from 400 m to
// 800 m toward the far fog's green; the sky fog plane brings that into the frame: half red, half
// green.
TEST_F(WorldTerrainPixels, FarTerrainBeyondTheNearSceneShowsThroughTheFarFog) {
  TerrainSource s = Ground(64, 8.0f);
  s.layers = {{"ground_red", 4.0f, 0, [](float, float, float) { return 1.0f; }}};
  s.lowResPerSide = 4;
  LoadTerrain(s);

  SKRenderer::Init();
  camera.SetMatrix(VekMatrix(VekVector3(1.0f, 0.0f, 0.0f), VekVector3(0.0f, 0.0f, -1.0f), VekVector3(0.0f, 1.0f, 0.0f),
                             VekVector3(0.0f, 600.0f, 0.0f)));
  ASSERT_EQ(SKRenderer::AddView({0.0f, 0.0f, 1.0f, 1.0f}, &camera), 0u);
  // The sky after the terrain (the far texture needs the terrain's size): a dome without
  // layers, the far scene's texture, distance and fog.
  ReadConfigChunkFile(
      "sky_", "sky",
      [](ChunkWriter& w) {
        w.BeginScope(SkyManager::kSkyInfo);
        w.Item(SkyManager::kDomeEnable, {1.0f});
        w.Item(SkyManager::kFarSceneRange, {1500.0f, 3000.0f});
        w.EndScope();
        w.BeginScope(SkyManager::kDomeInfo);
        w.BeginScope(SkyDome::kFarSceneInfo);
        w.Item(SkyDome::kTexture, {"ground_red"});
        w.Item(SkyDome::kRenderDistance, {1000.0f});
        w.Item(SkyDome::kFarFogStart, {400.0f});
        w.Item(SkyDome::kFarFogEnd, {800.0f});
        w.Item(SkyDome::kFarFogColor, {0.0f, 255.0f, 0.0f});
        w.EndScope();
        w.EndScope();
      },
      [](VekFileChunk& c) { SkyManager::Read(c); });
  ASSERT_NE(SkyDome::sInstance, nullptr);
  ASSERT_LT(SKRenderer::GetNearSceneFadeEnd(), 600.0f);

  sFarTerrainMiddle = Rgba{};
  RenderInterfaceHooks hooks;
  hooks.renderCursor = &ReadFarTerrainMiddle;
  RenderInterfaceHooks::Install(&hooks);
  SKRenderer::Render();
  RenderInterfaceHooks::Install(nullptr);
  SkyManager::Reset();
  SKRenderer::Cleanup();

  EXPECT_NEAR(sFarTerrainMiddle[0], 128, 2);
  EXPECT_NEAR(sFarTerrainMiddle[1], 128, 2);
  EXPECT_NEAR(sFarTerrainMiddle[2], 0, 2);
}

}  // namespace
