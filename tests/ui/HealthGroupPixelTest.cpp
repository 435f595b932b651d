// The health group drawn on the test's own X server with the HUD texture writer's textures: the
// person bar shows its blue over its whole length at full health and over the matching part,
// at its right end, at 40 percent (the group is tilted: lengths within a tolerance).

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/VekMemChunk.h"
#include "render/VuvTexture.h"
#include "tests/render/RendererWindowFixture.h"
#include "tests/ui/StatusDisplayFixture.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/render/HudTextureWriter.h"
#include "ui/elements/VuvInterfaceScreen.h"

namespace {

constexpr int kWidth = 256, kHeight = 128;

class UiHealthPixels : public StatusDisplayFixture {
 protected:
  void SetUp() override {
    if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
    ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
    window = std::make_unique<BXWindow>(800, 600, true);
    VuvRenderer::pcSetMainWindow(window.get(), true);
    VuvRenderer::InitStatic();
    ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
    VuvRenderer::pcSetDisplayMode(kWidth, kHeight, 0, 0, true, false);
    VuvRenderer::Init();
    VuvTexture::Init();
    for (const TextureDesc& texture : HudTextures()) {
      ChunkWriter w;
      WriteTexture(w, texture);
      VekMemChunk chunk(w.Data().data(), w.Data().size());
      VuvTexture::Read(chunk);
    }
    VuvInterfaceScreen::s_screenFull.SetDimensions(kWidth, kHeight);
    VuvInterfaceScreen::s_screenFull.SetSafeZone(1.0f);
    StatusDisplayFixture::SetUp();
    // The group on the full screen, its origin at the top right.
    HealthGroup& health = display->mHealth;
    if (health.HasParent()) VuvInterfaceScreen::RemoveInterfaceElement(0, &health);
    VuvInterfaceScreen::AddInterfaceElement(-1, &health, 1.0f, 0.0f, true);
  }
  void TearDown() override {
    if (!window) return;
    VuvInterfaceScreen::RemoveInterfaceElement(-1, &display->mHealth);
    StatusDisplayFixture::TearDown();
    VuvInterfaceScreen::s_screenFull.RemoveAllElements();
    VuvTexture::Cleanup();
    VuvRenderer::Cleanup();
    VuvRenderer::pcSetMainWindow(nullptr, true);
    window.reset();
  }
  static void Draw() {
    VuvRenderer::pcSetClearColor(VuvColor::BLACK);
    VuvRenderer::BeginFrame();
    VuvInterfaceScreen::s_screenFull.Render();
  }
  static bool IsBarBlue(const Rgba& p) {
    return std::abs(p[0] - 0) <= 12 && std::abs(p[1] - 152) <= 12 && std::abs(p[2] - 255) <= 12;
  }
  // The bar's blue pixels on the row that has most of them: count and right-most column.
  static std::pair<int, int> BlueRun() {
    int best = 0, right = -1;
    for (int y = 0; y < kHeight; ++y) {
      int count = 0, last = -1;
      for (int x = 0; x < kWidth; ++x) {
        if (IsBarBlue(D3DDeviceFixture::ReadPixel(VuvRenderer::pcGetDevice()->GetBackBufferSurface(), x, y))) {
          ++count;
          last = x;
        }
      }
      if (count > best) {
        best = count;
        right = last;
      }
    }
    return {best, right};
  }

  std::unique_ptr<BXWindow> window;
};

}  // namespace

TEST_F(UiHealthPixels, ThePersonBarShowsItsBlueOverItsHealth) {
  if (!window || HasFatalFailure()) return;
  GameObject& unit = Spawn();
  for (int i = 0; i < 60; ++i) Frames(1, 0.02f);  // the first change's flash is over
  Draw();
  const auto [full, fullRight] = BlueRun();
  // 84 pixels of bar, foreshortened by the group's 30-degree tilt.
  EXPECT_GT(full, 55);
  EXPECT_LT(full, 90);

  unit.SetCurHealth(40.0f, false, nullptr);
  for (int i = 0; i < 30; ++i) Frames(1, 0.02f);  // past the flash, between red pulses
  Draw();
  const auto [part, partRight] = BlueRun();
  EXPECT_NEAR(part, 0.4f * float(full), 0.08f * float(full));
  EXPECT_NEAR(partRight, fullRight, 3);  // the bar keeps its right end
}
