#pragma once
// HudWindow: what the HUD's pixel tests draw on. The renderer's device on a window of the
// test's own X server with a back buffer of the given size, the HUD texture writer's textures
// read, and the full interface screen sized to the back buffer. Open from a fixture's SetUp
// (it skips the test where Xvfb is not installed: check IsOpen afterwards); Close from its
// TearDown after the fixture's own elements are gone.

#include <gtest/gtest.h>

#include <memory>

#include "core/VekMemChunk.h"
#include "port/BXWindow.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "support/XvfbServer.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/render/HudTextureWriter.h"
#include "ui/elements/VuvInterfaceScreen.h"

class HudWindow {
 public:
  void Open(int width, int height) {
    if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
    ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
    mWindow = std::make_unique<BXWindow>(800, 600, true);
    VuvRenderer::pcSetMainWindow(mWindow.get(), true);
    VuvRenderer::InitStatic();
    ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
    VuvRenderer::pcSetDisplayMode(uint32_t(width), uint32_t(height), 0, 0, true, false);
    VuvRenderer::Init();
    VuvTexture::Init();
    for (const TextureDesc& texture : HudTextures()) {
      ChunkWriter w;
      WriteTexture(w, texture);
      VekMemChunk chunk(w.Data().data(), w.Data().size());
      VuvTexture::Read(chunk);
    }
    VuvInterfaceScreen::s_screenFull.SetDimensions(width, height);
    VuvInterfaceScreen::s_screenFull.SetSafeZone(1.0f);
  }
  void Close() {
    if (!mWindow) return;
    VuvInterfaceScreen::s_screenFull.RemoveAllElements();
    VuvTexture::Cleanup();
    VuvRenderer::Cleanup();
    VuvRenderer::pcSetMainWindow(nullptr, true);
    mWindow.reset();
  }
  bool IsOpen() const { return mWindow != nullptr; }

 private:
  std::unique_ptr<BXWindow> mWindow;
};
