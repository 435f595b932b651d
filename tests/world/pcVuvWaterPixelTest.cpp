// Pixels of the water on the test's own X server (fixed function): the surface's colour where
// the map has water over a red frame, the under-water tint over the submerged half of a level
// view, and, through a whole frame at the highest water detail, the sky's reflection on the
// surface at the top of the Fresnel range.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "port/d3d/BXGLExtensions.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "core/VekMemChunk.h"
#include "core/VekTimeBase.h"
#include "render/InterfaceScreenArea.h"
#include "render/SKRenderer.h"
#include "render/VuvModel.h"
#include "render/VuvLight.h"
#include "render/shaders/pcNormalMapAdderShader.h"
#include "render/shaders/pcWaterShader.h"
#include "render/pcVuvVertexBuffer.h"
#include "support/LogCapture.h"
#include "support/WaterFile.h"
#include "tests/render/LitShaderFixture.h"
#include "tests/render/WaterFamilyFixture.h"
#include "tools/terrain/DemoSky.h"
#include "world/SkyManager.h"
#include "world/VuvWater.h"
#include "world/WaterKeys.h"
#include "world/pcVuvWater.h"

namespace {

using namespace lit_test;
namespace k = water_keys;

class WaterPixels : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    RemakeDeviceObjects(true);
    ASSERT_NE(LoadFlat("water_white", 255), nullptr);
    // The surface lit by a white ambient alone: its colour is the refraction colour.
    mAmbient = VuvLight::_colorAmbient;
    mSun = VuvLight::_d3dSunLight;
    VuvLight::_colorAmbient = VuvColor(255, 255, 255, 255);
    VuvLight::_d3dSunLight.Type = D3DLIGHT_DIRECTIONAL;
    VuvLight::_d3dSunLight.Diffuse = {0, 0, 0, 0};
    VuvLight::_d3dSunLight.Specular = {0, 0, 0, 0};
    VuvLight::_d3dSunLight.Ambient = {0, 0, 0, 0};
    VuvRenderer::pcSetNearSceneStart(50.0f);  // the fade lies beyond the view
    VuvRenderer::pcSetNearSceneEnd(60.0f);
    VuvRenderer::pcSetNearScene(true);
  }
  void TearDown() override {
    VuvWater::Cleanup();
    VuvLight::_colorAmbient = mAmbient;
    VuvLight::_d3dSunLight = mSun;
    LitShaderDraws::TearDown();
  }
  // A 16 m map of 4 m patches around the origin, wet west of x = 0, at height 0, not bobbing.
  static void LoadWest(const VuvColor& underwater) {
    LogCapture log;  // the water family's program files are not here: the fixed pipeline draws
    WaterSource s;
    s.mapSize = 4;
    s.metersPerPatch = 4.0f;
    s.worldCenterX = s.worldCenterZ = 8.0f;
    s.wet = [](float x, float) { return x < 0.0f; };
    LoadWater(s);
    ReadWaterConfig([&underwater](ChunkWriter& w) {
      w.Item(k::kTextureName, {"water_white"});
      w.Item(k::kRefractionColor, {0.0f, 0.0f, 255.0f});
      w.Item(k::kUnderwaterColor, {float(underwater.r), float(underwater.g), float(underwater.b), float(underwater.a)});
      w.Item(k::kOscillationEnable, {0});
    });
  }
  // The water drawn over a red frame from 10 m above the middle, looking straight down (+X to
  // the right of the frame).
  void DrawFromAbove() {
    camera.SetPerspective(1.0f, 100.0f, 1.5f, 1.0f);
    camera.SetMatrix(VekMatrix(VekVector3(1.0f, 0.0f, 0.0f), VekVector3(0.0f, 0.0f, -1.0f),
                               VekVector3(0.0f, 1.0f, 0.0f), VekVector3(0.0f, 10.0f, 0.0f)));
    VuvRenderer::SetCamera(&camera);
    ClearFrame(VuvColor{255, 0, 0, 255});
    VuvRenderer::BeginScene();
    VuvWater::Render(0);
    VuvRenderer::pcFlush(0x1F);
  }
  void ExpectTheSkysReflectionWhereWet(const std::vector<VuvRenderer::VuvViewport>& views,
                                       const std::vector<std::pair<int, int>>& probes);
  VuvColor mAmbient{};
  D3DLIGHT9 mSun{};
};

TEST_F(WaterPixels, TheSurfaceShowsWhereTheMapHasWater) {
  LoadWest(VuvColor(0, 255, 0, 255));
  ASSERT_NE(pcVuvWater::GetWaterShader(), nullptr);
  DrawFromAbove();
  ASSERT_FALSE(draws.empty());
  const Rgba water = Pixel(12, 32), ground = Pixel(52, 32);
  EXPECT_NEAR(water[0], 0, 2);
  EXPECT_NEAR(water[1], 0, 2);
  EXPECT_NEAR(water[2], 255, 2);
  EXPECT_EQ(ground[0], 255);
  EXPECT_EQ(ground[1], 0);
  EXPECT_EQ(ground[2], 0);
}

// A level whose specular-mask frames run backwards (a negative frame rate) hands the mask a
// blend below 0 before its first frame; at the highest water detail without programs the mask
// pass takes it as a factor of 0, the surface drawn in its three passes all the same.
TEST_F(WaterPixels, ABackwardSpecularMaskWeighsNothing) {
  const bool arb = BXGLExtensions::sGLExtensionTable[BXGL_ARB_fragment_program].found;
  BXGLExtensions::sGLExtensionTable[BXGL_ARB_fragment_program].found = false;
  SetOption(3, 2);
  VekTimeBase clock;
  VuvRenderer::SetTimeBase(&clock);
  LoadWest(VuvColor(0, 255, 0, 255));
  ReadWaterConfig([](ChunkWriter& w) { w.Item(k::kSpecularMaskTextures, {"mask", 2, -10.0f}); });
  clock.AdvanceTime(0.5f);  // frame -5
  DrawFromAbove();
  VuvRenderer::SetTimeBase(nullptr);
  BXGLExtensions::sGLExtensionTable[BXGL_ARB_fragment_program].found = arb;
  ASSERT_NE(pcVuvWater::GetWaterShader(), nullptr);
  EXPECT_LT(static_cast<pcWaterShader*>(pcVuvWater::GetWaterShader())->m_specularMask.fBlend, 0.0f);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.size() % 3, 0u);
  size_t masks = 0;
  for (const DrawSnapshot& d : draws) {
    if (d.rs[168] != 8) continue;  // the mask into the destination alpha
    ++masks;
    EXPECT_EQ(d.rs[60], 0u);
  }
  EXPECT_EQ(masks, draws.size() / 3);
  const Rgba water = Pixel(12, 32);
  EXPECT_NEAR(water[0], 0, 2);
  EXPECT_NEAR(water[2], 255, 2);
}

TEST_F(WaterPixels, ALevelViewAtTheSurfaceIsTintedBelowTheWaterLine) {
  LoadWest(VuvColor(0, 255, 0, 255));
  ASSERT_NE(pcVuvWater::GetUnderWaterShader(), nullptr);
  // At the surface over the wet half, looking level along -x.
  camera.SetPerspective(1.0f, 100.0f, 1.5f, 1.0f);
  camera.SetMatrix(VekMatrix(VekVector3(0.0f, 0.0f, -1.0f), VekVector3(0.0f, 1.0f, 0.0f), VekVector3(1.0f, 0.0f, 0.0f),
                             VekVector3(-4.0f, 0.0f, 0.0f)));
  VuvRenderer::SetCamera(&camera);
  ClearFrame(VuvColor{0, 0, 0, 255});
  VuvRenderer::BeginScene();
  pcVuvWater::RenderUnderWaterView(0);
  VuvRenderer::pcFlush(0x1F);
  ASSERT_EQ(draws.size(), 1u);
  const Rgba low = Pixel(32, 48), high = Pixel(32, 16);
  EXPECT_EQ(low[0], 0);
  EXPECT_NEAR(low[1], 255, 2);
  EXPECT_EQ(low[2], 0);
  EXPECT_EQ(high[0], 0);
  EXPECT_EQ(high[1], 0);
  EXPECT_EQ(high[2], 0);
}

// The programmable order at water detail 1: the normal map is accumulated into render buffer 3
// (the animated maps over the low-resolution grids, then each event's distortion band) before
// the patches are drawn, and the water shader reads it.
TEST_F(WaterPixels, TheProgrammableOrderAccumulatesTheNormalMapFirst) {
  if (VuvRenderer::pcGetBuffer(3) == nullptr) GTEST_SKIP() << "no render buffer 3 on this device";
  const bool arb = BXGLExtensions::sGLExtensionTable[BXGL_ARB_fragment_program].found;
  BXGLExtensions::sGLExtensionTable[BXGL_ARB_fragment_program].found = true;
  SetOption(3, 1);
  VekTimeBase clock;
  VuvRenderer::SetTimeBase(&clock);
  LoadWest(VuvColor(0, 255, 0, 255));
  VuvWater::AddWaterRing(VekVector3(-4.0f, 0.0f, 0.0f), 3.0f, 0.5f);
  clock.AdvanceTime(0.5f);
  static std::vector<std::pair<pcVuvShader*, uint32_t>> order;
  order.clear();
  pcVuvWater::sDraw = [](pcVuvPrimitive* prim, pcVuvShader* shader, const VekMatrix&, const VuvColor&, uint32_t) {
    order.emplace_back(shader, prim->GetVertexCount());
  };
  camera.SetPerspective(1.0f, 100.0f, 1.5f, 1.0f);
  camera.SetMatrix(VekMatrix(VekVector3(1.0f, 0.0f, 0.0f), VekVector3(0.0f, 0.0f, -1.0f), VekVector3(0.0f, 1.0f, 0.0f),
                             VekVector3(0.0f, 10.0f, 0.0f)));
  VuvRenderer::SetCamera(&camera);
  VuvRenderer::BeginScene();
  VuvWater::Render(0);
  pcVuvWater::sDraw = nullptr;
  // Eight wet patches: eight accumulations on the low-resolution grid, the ring's distortion
  // band, eight patches, the ring.
  ASSERT_EQ(order.size(), 18u);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(order[i].first->GetRenderTypeHash(), pcNormalMapAdderShader::s_uiRenderTypeHash) << i;
    EXPECT_EQ(order[i].second, i < 8 ? 9u * 9u : 82u) << i;
  }
  for (int i = 9; i < 17; ++i) {
    EXPECT_EQ(order[i].first, pcVuvWater::GetWaterShader()) << i;
    EXPECT_EQ(order[i].second, 17u * 17u) << i;
  }
  EXPECT_EQ(order[17].first, pcVuvWater::GetRingShader());
  EXPECT_NE(static_cast<pcWaterShader*>(pcVuvWater::GetWaterShader())->m_pAccumulatedNormalMap, nullptr);
  VuvRenderer::SetTimeBase(nullptr);
  BXGLExtensions::sGLExtensionTable[BXGL_ARB_fragment_program].found = arb;
}

// A split screen's lower view at water detail 1 accumulates its normal map over the whole of
// render buffer 3, as the water's programs read it (the view's clip space over the whole
// texture, as in the reflection's target): the view's wet half (west, its left) covers the
// buffer's left half from the top row to the bottom one, and its dry half leaves the right
// half clear.
TEST_F(WaterPixels, ASplitViewsNormalMapFillsTheBufferItIsReadFrom) {
  if (VuvRenderer::pcGetBuffer(3) == nullptr) GTEST_SKIP() << "no render buffer 3 on this device";
  auto data = std::make_unique<InDataFolder>();
  CopyDemoPrograms(data->folder.Path());
  const bool arb = BXGLExtensions::sGLExtensionTable[BXGL_ARB_fragment_program].found;
  BXGLExtensions::sGLExtensionTable[BXGL_ARB_fragment_program].found = true;
  SetOption(3, 1);
  ASSERT_NE(LoadFlat("wave0", 200), nullptr);
  LoadWest(VuvColor(0, 255, 0, 255));
  ReadWaterConfig([](ChunkWriter& w) { w.Item(k::kNormalMapTextures, {"wave", 1, 1.0f}); });
  camera.SetPerspective(1.0f, 100.0f, 1.5f, 1.0f);
  camera.SetMatrix(VekMatrix(VekVector3(1.0f, 0.0f, 0.0f), VekVector3(0.0f, 0.0f, -1.0f), VekVector3(0.0f, 1.0f, 0.0f),
                             VekVector3(0.0f, 10.0f, 0.0f)));
  VuvRenderer::SetCamera(&camera);
  ClearFrame(VuvColor{0, 0, 0, 255});
  VuvRenderer::pcSetViewport({0.0f, 0.5f, 1.0f, 0.5f});
  VuvRenderer::BeginScene();
  VuvWater::Render(0);
  VuvRenderer::pcFlush(0x1F);
  VuvRenderer::pcSetViewport({0.0f, 0.0f, 1.0f, 1.0f});
  const BXIDirect3DSurface* accumulated = VuvRenderer::pcGetBuffer(3)->GetLevel(0);
  ASSERT_EQ(accumulated->GetWidth(), 64u);
  ASSERT_EQ(accumulated->GetHeight(), 64u);
  for (int y : {12, 28, 36, 52}) {
    const Rgba wet = D3DDeviceFixture::ReadPixel(accumulated, 16, y), dry = D3DDeviceFixture::ReadPixel(accumulated, 48, y);
    EXPECT_GT(int(wet[0]) + wet[1] + wet[2], 150) << "row " << y;
    EXPECT_EQ(int(dry[0]) + dry[1] + dry[2], 0) << "row " << y;
  }
  ReleaseWaterFamilyPrograms();
  BXGLExtensions::sGLExtensionTable[BXGL_ARB_fragment_program].found = arb;
}

// The highest water detail through the frame as the program draws it, with the water family's
// programs (the fixed pipeline's program pass): the water registers its reflection, the frame
// draws the demo's dome with a flat red layer into the reflection's target, and the surface, at
// the top of its Fresnel range (1, 1), shows that reflection alone where the map has water; the
// dry half shows what lies under the camera's view of the far scene (nothing: black). Each view
// the frame draws (the camera 10 m above the middle, looking straight down, +X to the right)
// takes its place; the pixels are read at the probes at the frame's end.
void WaterPixels::ExpectTheSkysReflectionWhereWet(const std::vector<VuvRenderer::VuvViewport>& views,
                                                  const std::vector<std::pair<int, int>>& probes) {
  auto data = std::make_unique<InDataFolder>();
  CopyDemoPrograms(data->folder.Path());
  const bool arb = BXGLExtensions::sGLExtensionTable[BXGL_ARB_fragment_program].found;
  BXGLExtensions::sGLExtensionTable[BXGL_ARB_fragment_program].found = true;
  SetOption(3, 2);
  std::vector<uint8_t> red;
  for (int i = 0; i < 16; ++i) red.insert(red.end(), {0, 0, 255, 255});  // B, G, R, A
  ASSERT_NE(LoadTexels("sky_red", 4, 4, red), nullptr);
  ChunkWriter model;
  WriteDemoSkyDomeModel(model, kDemoSkyDomeModel, kDemoSkyDomeRadius, "sky_red");
  std::vector<uint8_t> modelBytes = model.Data();
  VekMemChunk chunk(modelBytes.data(), modelBytes.size());
  ASSERT_NE(VuvModel::Read(chunk), nullptr);

  SKRenderer::Init();
  camera.SetMatrix(VekMatrix(VekVector3(1.0f, 0.0f, 0.0f), VekVector3(0.0f, 0.0f, -1.0f), VekVector3(0.0f, 1.0f, 0.0f),
                             VekVector3(0.0f, 10.0f, 0.0f)));
  for (size_t v = 0; v < views.size(); ++v) ASSERT_EQ(SKRenderer::AddView(views[v], &camera), v);
  ChunkWriter sky;
  WriteDemoSkyConfig(sky);
  ReadSavedChunk(sky, [](VekFileChunk& c) { SkyManager::Read(c); });
  LoadWest(VuvColor(0, 255, 0, 255));
  ReadWaterConfig([](ChunkWriter& w) { w.Item(k::kFresnelMinMax, {1.0f, 1.0f}); });
  ASSERT_NE(pcVuvWater::GetWaterShader(), nullptr);
  ASSERT_NE(pcWaterShader::s_pPixelShader2, nullptr);  // the programs are read

  FrameProbe::sAt = probes;
  FrameProbe::sSeen.clear();
  RenderInterfaceHooks hooks;
  hooks.renderCursor = &FrameProbe::Read;
  RenderInterfaceHooks::Install(&hooks);
  SKRenderer::Render();
  RenderInterfaceHooks::Install(nullptr);
  VuvWater::Cleanup();
  SkyManager::Reset();
  SKRenderer::Cleanup();
  VuvModel::ClearAll();
  ReleaseWaterFamilyPrograms();
  BXGLExtensions::sGLExtensionTable[BXGL_ARB_fragment_program].found = arb;
  SKRenderer::SetNearSceneRange(72.0f, 300.0f, 120.0f, 500.0f);  // the front end's defaults

  ASSERT_EQ(FrameProbe::sSeen.size(), probes.size());
  for (size_t i = 0; i < probes.size(); ++i) {
    const auto [x, y] = probes[i];
    const Rgba p = FrameProbe::sSeen[i];
    EXPECT_NEAR(p[0], x < 32 ? 255 : 0, 2) << x << ", " << y;
    EXPECT_NEAR(p[1], 0, 2) << x << ", " << y;
    EXPECT_NEAR(p[2], 0, 2) << x << ", " << y;
  }
}

TEST_F(WaterPixels, AtTheTopOfTheFresnelRangeTheSurfaceShowsTheSkysReflection) {
  ExpectTheSkysReflectionWhereWet({{0.0f, 0.0f, 1.0f, 1.0f}}, {{12, 32}, {10, 12}, {22, 52}, {52, 32}, {44, 10}});
}

// The same through a split screen, the camera's view above and below: the reflection's target
// and the far scene's buffer are each read where that view's surface lies, so both views show
// the reflection over their wet (left) half and black over their dry half.
TEST_F(WaterPixels, EachSplitViewShowsTheSkysReflectionOnItsSurface) {
  ExpectTheSkysReflectionWhereWet({{0.0f, 0.0f, 1.0f, 0.5f}, {0.0f, 0.5f, 1.0f, 0.5f}},
                                  {{12, 16}, {22, 8}, {52, 16}, {44, 26}, {12, 48}, {22, 56}, {52, 48}, {44, 40}});
}

}  // namespace
