// The scope blur: which views it covers, the dark overlay where the frame cannot be copied, and
// the diagonal blur through the mask where it can.

#include "effects/ScopeBlurEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/VekHash.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "render/SKRenderer.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/shaders/pcClearShader.h"
#include "ScreenQuadRecorder.h"
#include "tests/render/RendererWindowFixture.h"

namespace {

// A named texture for the table, without a device.
std::unique_ptr<VuvTexture> Named(const char* name) {
  return std::make_unique<VuvTexture>(1, 1, D3DFMT_A8R8G8B8, 1, 0, D3DPOOL_MANAGED, VekHash(name).Get());
}

class EffectScopeBlur : public testing::Test {
 protected:
  void SetUp() override {
    pcRegisterShaderKinds();
    VuvRenderer::Init();
    ScopeBlurEffect::Create();
    ScopeBlurEffect::s_pInstance->Init();
  }
  void TearDown() override {
    ScopeBlurEffect::s_pInstance->Cleanup();
    ScopeBlurEffect::Destroy();
    SKRenderer::SetCurrentViewport(0);
    VuvRenderer::Cleanup();
  }
};

}  // namespace

// Without the back-buffer copy a zoomed view gets black at 60 % of its alpha through the mask;
// views at 0, views without an entry and reflections get nothing.
TEST_F(EffectScopeBlur, WithoutACopyAZoomedViewDarkensThroughTheMask) {
  EXPECT_EQ(ScopeBlurEffect::m_alpha[0], 0u);  // cleared when made
  const auto white = Named("white");
  const auto mask = Named("blurmask");
  ScopeBlurEffect::m_alpha[0] = 255;
  ScreenQuadRecorder recorder;
  struct Case {
    uint32_t view;
    uint32_t flags;
    bool drawn;
  };
  const Case cases[] = {{0, 0, true}, {0, SKRenderer::kRenderInReflection, false}, {1, 0, false}, {2, 0, false}};
  for (const Case& c : cases) {
    ScreenQuadRecorder::quads().clear();
    SKRenderer::SetCurrentViewport(c.view);
    ScopeBlurEffect::s_pInstance->Render(c.flags);
    EXPECT_EQ(ScreenQuadRecorder::quads().size(), c.drawn ? 1u : 0u) << c.view;
  }
  SKRenderer::SetCurrentViewport(0);
  ScreenQuadRecorder::quads().clear();
  ScopeBlurEffect::s_pInstance->Render(0);
  ASSERT_EQ(ScreenQuadRecorder::quads().size(), 1u);
  const ScreenQuad& q = ScreenQuadRecorder::quads()[0];
  EXPECT_EQ(q.format, ScreenQuad::kScreenFormat2);
  EXPECT_EQ(q.colour, VuvColor(0, 0, 0, 153));
  const auto* clear = static_cast<const pcClearShader*>(q.shader);
  EXPECT_EQ(clear->m_pTexture0, white.get());
  EXPECT_EQ(clear->m_pTexture1, mask.get());
  EXPECT_TRUE(ScreenQuadRecorder::copies().empty());
}

// A missing mask leaves its stage empty; the overlay is still drawn.
TEST_F(EffectScopeBlur, AMissingMaskStillDraws) {
  ScopeBlurEffect::m_alpha[1] = 255;
  ScreenQuadRecorder recorder;
  SKRenderer::SetCurrentViewport(1);
  ScopeBlurEffect::s_pInstance->Render(0);
  ASSERT_EQ(ScreenQuadRecorder::quads().size(), 1u);
  EXPECT_EQ(static_cast<const pcClearShader*>(ScreenQuadRecorder::quads()[0].shader)->m_pTexture1, nullptr);
}

namespace {

class EffectScopeBlurOnDevice : public RendererWindowFixture {
 protected:
  void TearDown() override {
    if (ScopeBlurEffect::s_pInstance) {
      ScopeBlurEffect::s_pInstance->Cleanup();
      ScopeBlurEffect::Destroy();
    }
    RendererWindowFixture::TearDown();
  }
  // A renderer started afresh on a square screen of that side, showing the blur.
  static void StartOnScreen(int side) {
    VuvRenderer::Cleanup();
    VuvRenderer::pcSetDisplayMode(side, side, 0, 0, true, false);
    VuvRenderer::Init();
    ShowTheBlur();
  }
  // The scene copy on and the scope blur made and fully shown in view 0.
  static void ShowTheBlur() {
    RenderOptionsT options = VuvRenderer::pcGetRenderOptions();
    options.flags[2] = 1;  // the scene copy before the transparent phases
    VuvRenderer::pcSetRenderOptions(options);
    ScopeBlurEffect::Create();
    ScopeBlurEffect::s_pInstance->Init();
    ScopeBlurEffect::m_alpha[0] = 255;
  }
};

}  // namespace

// With the copy and its option the view goes into the 256 x 256 scope texture, is filtered along
// the diagonal into buffer 0 and drawn back at the view's alpha.
TEST_F(EffectScopeBlurOnDevice, WithTheCopyTheViewIsBlurredThroughTheMask) {
  if (!RendererUp()) return;
  ShowTheBlur();
  ScreenQuadRecorder recorder;
  VuvRenderer::BeginFrame();
  VuvRenderer::pcSetViewport({0.0f, 0.0f, 1.0f, 1.0f});
  SKRenderer::SetCurrentViewport(0);
  ScopeBlurEffect::s_pInstance->Render(0);
  VuvRenderer::pcFlush(63);
  VuvRenderer::EndFrame();

  const VuvTexture* buffer = ScreenQuad::Buffer(0);
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(ScreenQuadRecorder::copies().size(), 1u);
  EXPECT_EQ(ScreenQuadRecorder::copies()[0].to.right, 256);
  EXPECT_EQ(ScreenQuadRecorder::copies()[0].to.bottom, 256);
  ASSERT_EQ(ScreenQuadRecorder::quads().size(), 2u);
  const ScreenQuad& filter = ScreenQuadRecorder::quads()[0];
  const ScreenQuad& back = ScreenQuadRecorder::quads()[1];
  // The filtered copy's share of buffer 0: the scope texture's size, or the whole of a smaller
  // buffer (this screen is 64 pixels square).
  const float a = std::min(1.0f, 256.0f / float(buffer->GetWidth()));
  const float b = std::min(1.0f, 256.0f / float(buffer->GetHeight()));
  EXPECT_EQ(filter.format, ScreenQuad::kClipFormat);
  EXPECT_FLOAT_EQ(filter.vertices[3][0], 2 * a - 1);
  EXPECT_FLOAT_EQ(filter.vertices[3][1], 1 - 2 * b);
  EXPECT_EQ(static_cast<const pcFilterCopyShader*>(filter.shader)->GetNumSamples(), 9u);
  EXPECT_EQ(back.colour, VuvColor(255, 255, 255, 255));
  EXPECT_EQ(static_cast<const pcClearShader*>(back.shader)->m_pTexture0, buffer);
  EXPECT_FLOAT_EQ(back.vertices[3][4], a);
  EXPECT_FLOAT_EQ(back.vertices[3][5], 1 - b);  // buffer 0's rows count from its bottom
  ScopeBlurEffect::m_alpha[0] = 0;
}

// Red above the view's middle and green below, blurred along the diagonal and drawn back
// opaque: away from the middle each half keeps its own colour, not the other's. On a screen
// larger than the scope texture the filtered copy fills only a corner of the buffer.
TEST_F(EffectScopeBlurOnDevice, TheBlurredViewStaysUpright) {
  if (!RendererUp()) return;
  StartOnScreen(512);
  VuvRenderer::pcSetClearColor(VuvColor{0, 0, 0, 255});
  VuvRenderer::BeginFrame();
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  const RECT upper{0, 0, 512, 256}, lower{0, 256, 512, 512};
  ASSERT_EQ(device->ColorFill(device->GetBackBufferSurface(), &upper, 0xFFFF0000u), D3D_OK);
  ASSERT_EQ(device->ColorFill(device->GetBackBufferSurface(), &lower, 0xFF00FF00u), D3D_OK);
  VuvRenderer::pcSetViewport({0.0f, 0.0f, 1.0f, 1.0f});
  SKRenderer::SetCurrentViewport(0);
  ScopeBlurEffect::s_pInstance->Render(0);
  VuvRenderer::pcFlush(63);
  for (int y : {32, 200}) {
    EXPECT_GT(int(Pixel(256, y)[0]), 200) << y;
    EXPECT_LT(int(Pixel(256, y)[1]), 50) << y;
  }
  for (int y : {312, 480}) {
    EXPECT_LT(int(Pixel(256, y)[0]), 50) << y;
    EXPECT_GT(int(Pixel(256, y)[1]), 200) << y;
  }
  VuvRenderer::EndFrame();
  ScopeBlurEffect::m_alpha[0] = 0;
}

// Wherever the view lies and however small the screen, the view comes back blurred in place:
// red above the view's middle and green below keep their halves (read from the whole filtered
// copy, not from a share of it that follows the view's place on the screen, nor from beyond the
// buffer's edge on a screen under 256 pixels), and the screen outside the view keeps its blue.
TEST_F(EffectScopeBlurOnDevice, TheBlurredViewStaysInPlaceOnAnyScreen) {
  if (!RendererUp()) return;
  struct Case {
    uint32_t side;  // the square screen's, pixels
    VuvRenderer::VuvViewport view;
    int outsideX, outsideY;  // a pixel outside the view (-1: none)
  };
  const Case cases[] = {{64, {0.0f, 0.0f, 1.0f, 1.0f}, -1, -1},
                        {512, {0.0f, 0.5f, 1.0f, 0.5f}, 256, 128},
                        {128, {0.5f, 0.5f, 0.5f, 0.5f}, 32, 96},
                        {64, {0.0f, 0.0f, 1.0f, 0.5f}, 32, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.side << " pixels, the view at " << c.view.x << ", " << c.view.y);
    StartOnScreen(c.side);
    VuvRenderer::BeginFrame();
    IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
    BXIDirect3DSurface* back = device->GetBackBufferSurface();
    const float side = float(c.side);
    const int left = int(c.view.x * side), top = int(c.view.y * side);
    const int w = int(c.view.width * side), h = int(c.view.height * side);
    const RECT screen{0, 0, int32_t(c.side), int32_t(c.side)};
    const RECT upper{left, top, left + w, top + h / 2}, lower{left, top + h / 2, left + w, top + h};
    ASSERT_EQ(device->ColorFill(back, &screen, 0xFF0000FFu), D3D_OK);
    ASSERT_EQ(device->ColorFill(back, &upper, 0xFFFF0000u), D3D_OK);
    ASSERT_EQ(device->ColorFill(back, &lower, 0xFF00FF00u), D3D_OK);
    VuvRenderer::pcSetViewport(c.view);
    SKRenderer::SetCurrentViewport(0);
    ScopeBlurEffect::s_pInstance->Render(0);
    VuvRenderer::pcFlush(63);
    const int x = left + w / 2;
    for (int y : {top + h / 8, top + 3 * h / 8}) {
      EXPECT_GT(int(Pixel(x, y)[0]), 200) << "row " << y;
      EXPECT_LT(int(Pixel(x, y)[1]), 50) << "row " << y;
    }
    for (int y : {top + 5 * h / 8, top + 7 * h / 8}) {
      EXPECT_LT(int(Pixel(x, y)[0]), 50) << "row " << y;
      EXPECT_GT(int(Pixel(x, y)[1]), 200) << "row " << y;
    }
    if (c.outsideX >= 0) {
      EXPECT_EQ(Pixel(c.outsideX, c.outsideY), (Rgba{0, 0, 255, 255})) << "outside the view";
    }
    VuvRenderer::pcSetViewport({0.0f, 0.0f, 1.0f, 1.0f});
    VuvRenderer::EndFrame();
    ScopeBlurEffect::m_alpha[0] = 0;
    ScopeBlurEffect::s_pInstance->Cleanup();
    ScopeBlurEffect::Destroy();
  }
}
