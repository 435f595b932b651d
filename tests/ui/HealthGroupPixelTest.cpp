// The health group drawn on the test's own X server with the HUD texture writer's textures: the
// person bar shows its blue over its whole length at full health and over the matching part,
// at its right end, at 40 percent (the group is tilted: lengths within a tolerance).

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/render/RendererWindowFixture.h"
#include "tests/ui/HudWindow.h"
#include "tests/ui/StatusDisplayFixture.h"
#include "ui/elements/VuvInterfaceScreen.h"

namespace {

constexpr int kWidth = 256, kHeight = 128;

class UiHealthPixels : public StatusDisplayFixture {
 protected:
  void SetUp() override {
    hud.Open(kWidth, kHeight);
    if (!hud.IsOpen() || HasFatalFailure()) return;
    StatusDisplayFixture::SetUp();
    // The group on the full screen, its origin at the top right.
    HealthGroup& health = display->mHealth;
    if (health.HasParent()) VuvInterfaceScreen::RemoveInterfaceElement(0, &health);
    VuvInterfaceScreen::AddInterfaceElement(-1, &health, 1.0f, 0.0f, true);
  }
  void TearDown() override {
    if (!hud.IsOpen()) return;
    VuvInterfaceScreen::RemoveInterfaceElement(-1, &display->mHealth);
    StatusDisplayFixture::TearDown();
    hud.Close();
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

  HudWindow hud;
};

}  // namespace

TEST_F(UiHealthPixels, ThePersonBarShowsItsBlueOverItsHealth) {
  if (!hud.IsOpen() || HasFatalFailure()) return;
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
