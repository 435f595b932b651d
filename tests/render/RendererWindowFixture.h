#pragma once
// RendererWindowFixture: the renderer's device made on a window of the test's own X server,
// with a 64 x 64 back buffer, and the renderer's state begun; skipped where Xvfb is not
// installed. Fixtures that need more (textures) set it up after this one and take it down
// before it.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "port/BXWindow.h"
#include "tests/port/d3d/D3DDeviceFixture.h"
#include "render/VuvRenderer.h"

class RendererWindowFixture : public ::testing::Test {
 protected:
  static constexpr uint32_t kSize = 64;

  void SetUp() override {
    if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
    ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
    window = std::make_unique<BXWindow>(800, 600, true);
    VuvRenderer::pcSetMainWindow(window.get(), true);
    VuvRenderer::InitStatic();
    ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
    VuvRenderer::pcSetDisplayMode(kSize, kSize, 0, 0, true, false);
    VuvRenderer::Init();
  }
  void TearDown() override {
    if (!window) return;
    VuvRenderer::Cleanup();
    VuvRenderer::pcSetMainWindow(nullptr, true);
    window.reset();
  }
  // A pixel of the back buffer, (0, 0) at the top left.
  static Rgba Pixel(int x, int y) {
    return D3DDeviceFixture::ReadPixel(VuvRenderer::pcGetDevice()->GetBackBufferSurface(), x, y);
  }
  // Whether SetUp got the renderer up (not skipped, no fatal failure).
  bool RendererUp() const { return !IsSkipped() && !HasFatalFailure(); }

  std::unique_ptr<BXWindow> window;
};
