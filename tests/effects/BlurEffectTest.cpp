// The full-screen blur: its console entries and configuration, what it copies and draws on
// the renderer's buffers (only on NVIDIA's chips, which the tests force), and its pixels on the
// test's own X server.

#include "effects/BlurEffect.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/VuvCommandConsole.h"
#include "core/VuvConsoleOutput.h"
#include "EffectChunkFile.h"
#include "port/d3d/BXGLExtensions.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "render/SKRenderer.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvSegment.h"
#include "render/shaders/pcClearShader.h"
#include "ScreenQuadRecorder.h"
#include "tests/render/RendererWindowFixture.h"

namespace {

struct Lines : VuvConsoleOutput {
  std::vector<std::string> lines;
  void Print(const char* text) override { lines.emplace_back(text); }
};

// The chip maker the port layer found, forced for one test.
class ForcedMaker {
 public:
  explicit ForcedMaker(uint32_t maker) : mSaved(BXGLExtensions::GetChipMaker()) { BXGLExtensions::SetChipMaker(maker); }
  ~ForcedMaker() { BXGLExtensions::SetChipMaker(mSaved); }

 private:
  uint32_t mSaved;
};

class EffectBlur : public testing::Test {
 protected:
  void SetUp() override {
    BlurEffect::Create();
    BlurEffect::s_pInstance->Init();
  }
  void TearDown() override {
    BlurEffect::s_pInstance->Cleanup();
    BlurEffect::Destroy();
  }
};

}  // namespace

// "Blur.Enable 0" switches off and says so; without an argument it toggles. The two values
// follow the console within 0..1 while the manager lives, and the configuration sets them.
TEST_F(EffectBlur, ConsoleAndConfigurationReachTheBlur) {
  Lines out;
  VuvCommandConsole::Process(&out, "blur.enable 0");
  EXPECT_FALSE(BlurEffect::s_pInstance->IsEnabled());
  VuvCommandConsole::Process(&out, "blur.enable");
  EXPECT_TRUE(BlurEffect::s_pInstance->IsEnabled());
  VuvCommandConsole::Process(&out, "blur.enable");
  EXPECT_FALSE(BlurEffect::s_pInstance->IsEnabled());
  EXPECT_EQ(out.lines, (std::vector<std::string>{"Blur Effect Enable = 0", "Blur Effect Enable = 1",
                                                 "Blur Effect Enable = 0"}));
  VuvCommandConsole::Process(&out, "blur.downsizefactor 0.5");
  VuvCommandConsole::Process(&out, "blur.constantblend 4");
  EXPECT_EQ(BlurEffect::s_pInstance->GetDownSizeFactor(), 0.5f);
  EXPECT_EQ(BlurEffect::s_pInstance->GetConstantBlend(), 1.0f);

  ReadEffectChunk("blur", [](EffectWriter& fx) {
    fx.BeginManager("Blur");
    fx.Item(BlurEffect::kConstantBlend, {0.75f});
    fx.Item(BlurEffect::kDownSizeFactor, {0.125f});
    fx.EndScope();
  });
  EXPECT_EQ(BlurEffect::s_pInstance->GetConstantBlend(), 0.75f);
  EXPECT_EQ(BlurEffect::s_pInstance->GetDownSizeFactor(), 0.125f);
  // Gone with the manager: the console holds no storage of it.
  BlurEffect::s_pInstance->Cleanup();
  VuvCommandConsole::Process(&out, "blur.downsizefactor 0.9");
  EXPECT_EQ(BlurEffect::s_pInstance->GetDownSizeFactor(), 0.125f);
  BlurEffect::s_pInstance->Init();
}

// Without a device there are no buffers: nothing is copied or drawn, on any maker.
TEST_F(EffectBlur, WithoutBuffersNothingIsDrawn) {
  ScreenQuadRecorder recorder;
  ForcedMaker maker(BXGLExtensions::kMakerNVIDIA);
  BlurEffect::s_pInstance->Render(0);
  EXPECT_TRUE(ScreenQuadRecorder::quads().empty());
  EXPECT_TRUE(ScreenQuadRecorder::copies().empty());
}

// ---- on a device ----

namespace {

class EffectBlurOnDevice : public RendererWindowFixture {
 protected:
  void SetUp() override {
    RendererWindowFixture::SetUp();
    if (!RendererUp()) return;
  }
  void TearDown() override {
    if (BlurEffect::s_pInstance) {
      BlurEffect::s_pInstance->Cleanup();
      BlurEffect::Destroy();
    }
    RendererWindowFixture::TearDown();
  }
  // The device's back buffer at that size.
  static void Mode(uint32_t width, uint32_t height) {
    VuvRenderer::Cleanup();
    VuvRenderer::pcSetDisplayMode(width, height, 0, 0, true, false);
    VuvRenderer::Init();
  }
  static void MakeBlur() {
    BlurEffect::Create();
    BlurEffect::s_pInstance->Init();
  }
};

}  // namespace

// At the defaults a 1024 x 768 view goes into 256 x 192 of buffer 0, is filtered into buffer 1
// and blended back at alpha 63; on another maker's chip nothing at all.
TEST_F(EffectBlurOnDevice, ADefaultBlurShrinksFiltersAndBlendsTheView) {
  if (!RendererUp()) return;
  Mode(1024, 768);
  MakeBlur();
  VuvRenderer::BeginFrame();
  VuvRenderer::pcSetViewport({0.0f, 0.0f, 1.0f, 1.0f});
  {
    ScreenQuadRecorder recorder;
    ForcedMaker maker(BXGLExtensions::kMakerATI);
    BlurEffect::s_pInstance->Render(0);
    EXPECT_TRUE(ScreenQuadRecorder::quads().empty());
    EXPECT_TRUE(ScreenQuadRecorder::copies().empty());
  }
  ScreenQuadRecorder recorder;
  ForcedMaker maker(BXGLExtensions::kMakerNVIDIA);
  BlurEffect::s_pInstance->Render(SKRenderer::kRenderInReflection);
  EXPECT_TRUE(ScreenQuadRecorder::quads().empty());
  BlurEffect::s_pInstance->Render(0);
  VuvRenderer::pcFlush(63);
  VuvRenderer::EndFrame();

  const VuvTexture* b0 = ScreenQuad::Buffer(0);
  const VuvTexture* b1 = ScreenQuad::Buffer(1);
  ASSERT_NE(b0, nullptr);
  ASSERT_NE(b1, nullptr);
  ASSERT_EQ(ScreenQuadRecorder::copies().size(), 1u);
  const RecordedCopy& copy = ScreenQuadRecorder::copies()[0];
  EXPECT_EQ(copy.target, b0->GetDeviceTexture());
  EXPECT_EQ(copy.to.left, 0);
  EXPECT_EQ(copy.to.top, 0);
  EXPECT_EQ(copy.to.right, 256);
  EXPECT_EQ(copy.to.bottom, 192);

  ASSERT_EQ(ScreenQuadRecorder::quads().size(), 2u);
  const ScreenQuad& filter = ScreenQuadRecorder::quads()[0];
  const ScreenQuad& blend = ScreenQuadRecorder::quads()[1];
  const float su = 256.0f / float(b1->GetWidth()), sv = 192.0f / float(b1->GetHeight());
  const float tu = 256.0f / float(b0->GetWidth()), tv = 192.0f / float(b0->GetHeight());
  EXPECT_EQ(filter.format, ScreenQuad::kClipFormat);
  EXPECT_EQ(filter.shader->GetRenderTypeHash(), pcFilterCopyShader::s_uiRenderTypeHash);
  // Rows of the buffers GL drew count from their bottom: the view's top row is their top one.
  const float clip[4][5] = {{-1, 1, 0, 0, 1}, {-1, 1 - 2 * sv, 0, 0, 1 - tv}, {2 * su - 1, 1, 0, tu, 1},
                            {2 * su - 1, 1 - 2 * sv, 0, tu, 1 - tv}};
  for (int v = 0; v < 4; ++v) {
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(filter.vertices[v][i], clip[v][i]) << v << "," << i;
  }
  EXPECT_EQ(static_cast<const pcFilterCopyShader*>(filter.shader)->GetNumSamples(), 8u);
  EXPECT_EQ(blend.format, ScreenQuad::kScreenFormat);
  EXPECT_EQ(blend.colour, VuvColor(255, 255, 255, 63));
  const float screen[4][6] = {{0, 0, 0, 1, 0, 1}, {0, 768, 0, 1, 0, 1 - sv}, {1024, 0, 0, 1, su, 1},
                              {1024, 768, 0, 1, su, 1 - sv}};
  for (int v = 0; v < 4; ++v) {
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(blend.vertices[v][i], screen[v][i]) << v << "," << i;
  }
  const auto* clear = static_cast<const pcClearShader*>(blend.shader);
  EXPECT_EQ(clear->m_pTexture0, b1);
  EXPECT_EQ(clear->m_iBlendMode, pcClearShader::kFactorAlpha);
}

// A blend or a size in the configuration that is no number is passed over: the blur keeps the
// values it had and blends at 63 as before.
TEST_F(EffectBlurOnDevice, ADamagedSettingKeepsTheBlend) {
  if (!RendererUp()) return;
  Mode(1024, 768);
  MakeBlur();
  ReadEffectChunk("blur", [](EffectWriter& fx) {
    fx.BeginManager("Blur");
    fx.Item(BlurEffect::kConstantBlend, {std::numeric_limits<float>::quiet_NaN()});
    fx.Item(BlurEffect::kDownSizeFactor, {-std::numeric_limits<float>::infinity()});
    fx.EndScope();
  });
  EXPECT_EQ(BlurEffect::s_pInstance->GetConstantBlend(), 0.25f);
  EXPECT_EQ(BlurEffect::s_pInstance->GetDownSizeFactor(), 0.25f);
  VuvRenderer::BeginFrame();
  VuvRenderer::pcSetViewport({0.0f, 0.0f, 1.0f, 1.0f});
  ScreenQuadRecorder recorder;
  ForcedMaker maker(BXGLExtensions::kMakerNVIDIA);
  BlurEffect::s_pInstance->Render(0);
  VuvRenderer::pcFlush(63);
  VuvRenderer::EndFrame();
  ASSERT_EQ(ScreenQuadRecorder::quads().size(), 2u);
  EXPECT_EQ(ScreenQuadRecorder::quads()[1].colour, VuvColor(255, 255, 255, 63));
}

// A one-pixel white line on black, blurred at full size: its neighbours brighten, the line
// stays bright and the far pixels stay black.
TEST_F(EffectBlurOnDevice, AWhiteLineSpreadsToItsNeighbours) {
  if (!RendererUp()) return;
  MakeBlur();
  Lines out;
  VuvCommandConsole::Process(&out, "blur.downsizefactor 1");
  VuvCommandConsole::Process(&out, "blur.constantblend 1");
  ForcedMaker maker(BXGLExtensions::kMakerNVIDIA);
  pcVuvShader* opaque = pcVuvShader::Create(VekHash("Clear").Get(), ScreenQuad::kScreenFormat, nullptr, 0, 0,
                                            VuvColor::WHITE, VuvColor::BLACK);
  ASSERT_NE(opaque, nullptr);
  VuvRenderer::pcSetClearColor(VuvColor{0, 0, 0, 255});
  VuvRenderer::BeginFrame();
  VuvRenderer::pcSetViewport({0.0f, 0.0f, 1.0f, 1.0f});
  ScreenQuad line;
  const float corners[4][6] = {{32, 0, 0, 1, 0, 0}, {32, 64, 0, 1, 0, 1}, {33, 0, 0, 1, 1, 0}, {33, 64, 0, 1, 1, 1}};
  for (int v = 0; v < 4; ++v) {
    for (int i = 0; i < 6; ++i) line.vertices[v][i] = corners[v][i];
  }
  line.Draw(opaque);
  VuvRenderer::pcFlush(63);
  ASSERT_EQ(Pixel(32, 20)[0], 255);
  ASSERT_EQ(Pixel(31, 20)[0], 0);
  BlurEffect::s_pInstance->Render(0);
  VuvRenderer::pcFlush(63);
  for (int y : {10, 32, 50}) {
    EXPECT_GT(int(Pixel(31, y)[0]), 15) << y;
    EXPECT_GT(int(Pixel(33, y)[0]), 15) << y;
    EXPECT_GT(int(Pixel(32, y)[0]), int(Pixel(31, y)[0])) << y;
    EXPECT_LE(int(Pixel(10, y)[0]), 2) << y;
    EXPECT_LE(int(Pixel(50, y)[0]), 2) << y;
  }
  VuvRenderer::EndFrame();
  opaque->Release();
}

// Red above the view's middle and green below, shrunk to half and blended back at full
// opacity: each half stays its own colour, not mirrored, not read from outside the shrunk copy.
TEST_F(EffectBlurOnDevice, TheBlurredViewStaysUpright) {
  if (!RendererUp()) return;
  MakeBlur();
  Lines out;
  VuvCommandConsole::Process(&out, "blur.downsizefactor 0.5");
  VuvCommandConsole::Process(&out, "blur.constantblend 1");
  ForcedMaker maker(BXGLExtensions::kMakerNVIDIA);
  VuvRenderer::pcSetClearColor(VuvColor{0, 0, 0, 255});
  VuvRenderer::BeginFrame();
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  const RECT upper{0, 0, 64, 32}, lower{0, 32, 64, 64};
  ASSERT_EQ(device->ColorFill(device->GetBackBufferSurface(), &upper, 0xFFFF0000u), D3D_OK);
  ASSERT_EQ(device->ColorFill(device->GetBackBufferSurface(), &lower, 0xFF00FF00u), D3D_OK);
  VuvRenderer::pcSetViewport({0.0f, 0.0f, 1.0f, 1.0f});
  BlurEffect::s_pInstance->Render(0);
  VuvRenderer::pcFlush(63);
  for (int y : {4, 20}) {
    EXPECT_GT(int(Pixel(32, y)[0]), 200) << y;
    EXPECT_LT(int(Pixel(32, y)[1]), 50) << y;
  }
  for (int y : {44, 60}) {
    EXPECT_LT(int(Pixel(32, y)[0]), 50) << y;
    EXPECT_GT(int(Pixel(32, y)[1]), 200) << y;
  }
  VuvRenderer::EndFrame();
}
