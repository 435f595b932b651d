// The motion blur: Start and Stop per view, and the previous frame drawn over a running view.

#include "effects/MotionBlurEffect.h"

#include <gtest/gtest.h>

#include "port/d3d/BXIDirect3DDevice.h"
#include "render/SKRenderer.h"
#include "render/VuvRenderer.h"
#include "render/shaders/pcClearShader.h"
#include "ScreenQuadRecorder.h"
#include "tests/render/RendererWindowFixture.h"

// Start and Stop reach views 0 and 1 only; Init stops both.
TEST(EffectMotionBlur, StartAndStopKeepTheirViews) {
  MotionBlurEffect::Create();
  MotionBlurEffect::s_pInstance->Init();
  MotionBlurEffect::Start(0, 0.4f, 1);
  EXPECT_EQ(MotionBlurEffect::m_state[1], 1);
  EXPECT_EQ(MotionBlurEffect::m_curBlurAmount[1], 0.4f);
  EXPECT_EQ(MotionBlurEffect::m_state[0], 0);
  for (int view : {2, 3, -1}) {
    MotionBlurEffect::Start(0, 0.9f, view);
    MotionBlurEffect::Stop(0, view);
  }
  EXPECT_EQ(MotionBlurEffect::m_curBlurAmount[0], 0.0f);
  EXPECT_EQ(MotionBlurEffect::m_curBlurAmount[1], 0.4f);
  MotionBlurEffect::Stop(0, 1);
  EXPECT_EQ(MotionBlurEffect::m_state[1], 0);
  EXPECT_EQ(MotionBlurEffect::m_curBlurAmount[1], 0.0f);
  MotionBlurEffect::Start(0, 0.5f, 0);
  MotionBlurEffect::s_pInstance->Cleanup();
  MotionBlurEffect::s_pInstance->Init();
  EXPECT_EQ(MotionBlurEffect::m_state[0], 0);
  EXPECT_EQ(MotionBlurEffect::m_curBlurAmount[0], 0.0f);
  MotionBlurEffect::s_pInstance->Cleanup();
  MotionBlurEffect::Destroy();
}

namespace {

class EffectMotionBlurOnDevice : public RendererWindowFixture {
 protected:
  void SetUp() override {
    RendererWindowFixture::SetUp();
    if (!RendererUp()) return;
    SKRenderer::Init();
    MotionBlurEffect::Create();
    MotionBlurEffect::s_pInstance->Init();
  }
  void TearDown() override {
    if (MotionBlurEffect::s_pInstance) {
      MotionBlurEffect::s_pInstance->Cleanup();
      MotionBlurEffect::Destroy();
      SKRenderer::Cleanup();
      SKRenderer::SetCurrentViewport(0);
    }
    RendererWindowFixture::TearDown();
  }
  static void PreviousFrameCopy(bool on) {
    RenderOptionsT options = VuvRenderer::pcGetRenderOptions();
    options.flags[1] = on ? 1 : 0;
    VuvRenderer::pcSetRenderOptions(options);
  }
  // What one view draws.
  static size_t Draws(uint32_t view) {
    ScreenQuadRecorder::quads().clear();
    SKRenderer::SetCurrentViewport(view);
    MotionBlurEffect::s_pInstance->Render(0);
    return ScreenQuadRecorder::quads().size();
  }
};

}  // namespace

// Start (0, 0.4, 1): view 1 shows the previous frame at alpha 102 through its part of the
// texture until the stop, once the view was copied: its first blurred drawing has no copy of
// the picture before it and shows none; view 0 nothing; nothing without the previous-frame
// copy.
TEST_F(EffectMotionBlurOnDevice, ARunningViewShowsThePreviousFrame) {
  if (!RendererUp()) return;
  PreviousFrameCopy(true);
  ScreenQuadRecorder recorder;
  VuvRenderer::BeginFrame();
  const VuvRenderer::VuvViewport right{0.5f, 0.0f, 0.5f, 1.0f};
  VuvRenderer::pcSetViewport(right);
  EXPECT_EQ(Draws(1), 0u);
  MotionBlurEffect::Start(0, 0.4f, 1);
  EXPECT_EQ(Draws(0), 0u);
  EXPECT_EQ(Draws(1), 0u);  // the copy holds no picture of view 1 yet
  SKRenderer::FrameDevice().CopyToPreviousFrame(right);
  ASSERT_EQ(Draws(1), 1u);
  const ScreenQuad& q = ScreenQuadRecorder::quads()[0];
  EXPECT_EQ(q.format, ScreenQuad::kScreenFormat2);
  EXPECT_EQ(q.colour, VuvColor(255, 255, 255, 102));
  EXPECT_EQ(static_cast<const pcClearShader*>(q.shader)->m_pTexture0, SKRenderer::pcGetPreviousFrameTexture());
  // Corners from the view's own top left; the copy's rows as GL keeps them, from its bottom.
  const float want[4][8] = {{0, 0, 0, 1, 0.5f, 1, 0, 0},
                            {0, 64, 0, 1, 0.5f, 0, 0, 1},
                            {32, 0, 0, 1, 1, 1, 1, 0},
                            {32, 64, 0, 1, 1, 0, 1, 1}};
  for (int v = 0; v < 4; ++v) {
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(q.vertices[v][i], want[v][i]) << v << "," << i;
  }
  ScreenQuadRecorder::quads().clear();
  MotionBlurEffect::s_pInstance->Render(SKRenderer::kRenderInReflection);
  EXPECT_TRUE(ScreenQuadRecorder::quads().empty());
  PreviousFrameCopy(false);
  EXPECT_EQ(Draws(1), 0u);
  PreviousFrameCopy(true);
  MotionBlurEffect::Stop(0, 1);
  EXPECT_EQ(Draws(1), 0u);
  VuvRenderer::pcFlush(63);
  VuvRenderer::EndFrame();
}

// The second player's view (the lower half of a split screen) copied at its end and shown
// again in full over a cleared view: its upper rows red and lower rows green come back where
// they were, and the first player's half is left alone.
TEST_F(EffectMotionBlurOnDevice, ThePreviousFrameComesBackWhereItWas) {
  if (!RendererUp()) return;
  PreviousFrameCopy(true);
  VuvRenderer::pcSetClearColor(VuvColor{0, 0, 0, 255});
  VuvRenderer::BeginFrame();
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  BXIDirect3DSurface* back = device->GetBackBufferSurface();
  const RECT upper{0, 32, 64, 48}, lower{0, 48, 64, 64};
  ASSERT_EQ(device->ColorFill(back, &upper, 0xFFFF0000u), D3D_OK);
  ASSERT_EQ(device->ColorFill(back, &lower, 0xFF00FF00u), D3D_OK);
  const VuvRenderer::VuvViewport view{0.0f, 0.5f, 1.0f, 0.5f};
  VuvRenderer::pcSetViewport(view);
  SKRenderer::SetCurrentViewport(1);
  SKRenderer::FrameDevice().CopyToPreviousFrame(view);
  const RECT both{0, 32, 64, 64};
  ASSERT_EQ(device->ColorFill(back, &both, 0xFF0000FFu), D3D_OK);
  MotionBlurEffect::Start(0, 1.0f, 1);
  MotionBlurEffect::s_pInstance->Render(0);
  VuvRenderer::pcFlush(63);
  const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, black{0, 0, 0, 255};
  for (int y : {2, 30}) EXPECT_EQ(Pixel(32, y), black) << "row " << y;
  for (int y : {34, 45}) EXPECT_EQ(Pixel(32, y), red) << "row " << y;
  for (int y : {50, 61}) EXPECT_EQ(Pixel(32, y), green) << "row " << y;
  MotionBlurEffect::Stop(0, 1);
  VuvRenderer::pcSetViewport({0.0f, 0.0f, 1.0f, 1.0f});
  VuvRenderer::EndFrame();
}
