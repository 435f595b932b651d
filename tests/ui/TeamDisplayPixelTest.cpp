// The team strip drawn on the test's own X server with the HUD texture writer's textures: its
// panel shows behind the two bars, the viewer's side in green left of the centre and the other
// side in red right of it, each as long as its share of the starting reinforcements (1.7 times
// 55 pixels at full count), shrinking toward the strip's centre.

#include <gtest/gtest.h>

#include "tests/render/RendererWindowFixture.h"
#include "tests/ui/HudWindow.h"
#include "tests/ui/TeamDisplayFixture.h"

namespace {

constexpr int kStripWidth = 800, kStripHeight = 600;
constexpr int kCentreX = kStripWidth / 2, kCentreY = kStripHeight / 2;

class UiTeamPixels : public TeamDisplayFixture {
 protected:
  void SetUp() override {
    hud.Open(kStripWidth, kStripHeight);
    if (!hud.IsOpen() || HasFatalFailure()) return;
    TeamDisplayFixture::SetUp();
    // The strip on the full screen, its origin in the middle (the bars are then wholly on it).
    VuvInterfaceScreen::RemoveInterfaceElement(0, &team->GetGroup());
    VuvInterfaceScreen::AddInterfaceElement(-1, &team->GetGroup(), 0.5f, 0.5f, true);
  }
  void TearDown() override {
    if (!hud.IsOpen()) return;
    if (team) VuvInterfaceScreen::RemoveInterfaceElement(-1, &team->GetGroup());
    TeamDisplayFixture::TearDown();
    hud.Close();
  }
  static void Draw() {
    VuvRenderer::pcSetClearColor(VuvColor::BLACK);
    VuvRenderer::BeginFrame();
    VuvInterfaceScreen::s_screenFull.Render();
  }
  static Rgba At(int x, int y) {
    return D3DDeviceFixture::ReadPixel(VuvRenderer::pcGetDevice()->GetBackBufferSurface(), x, y);
  }
  static bool IsGreen(const Rgba& p) { return p[1] > 120 && p[0] < 90 && p[2] < 90; }
  static bool IsRed(const Rgba& p) { return p[0] > 120 && p[1] < 90 && p[2] < 90; }
  // On the row through the bars, the first and last columns of a colour's run (-1 when none).
  struct Run {
    int first = -1, last = -1;
    int Length() const { return first < 0 ? 0 : last - first + 1; }
  };
  static Run RunOf(bool (*is)(const Rgba&)) {
    Run run;
    for (int x = 0; x < kStripWidth; ++x) {
      if (!is(At(x, kBarRow))) continue;
      if (run.first < 0) run.first = x;
      run.last = x;
    }
    return run;
  }
  // The bars lie 1 to 5 units below the strip's top, which stands 3 units above the origin.
  static constexpr int kBarRow = kCentreY + 1;

  HudWindow hud;
};

}  // namespace

TEST_F(UiTeamPixels, ThePanelCarriesEachSidesBarAtItsShareOfTheStartingCount) {
  if (!hud.IsOpen() || HasFatalFailure()) return;
  Side(1).SetReinforcementCount(200);
  Side(1).AddReinforcements(-50);  // 150 of 200: three quarters
  Side(2).SetReinforcementCount(100);
  team->Update(0.05f);
  ASSERT_TRUE(team->GetGroup().mVisible);
  Draw();

  const Run green = RunOf(IsGreen);
  const Run red = RunOf(IsRed);
  // The enemy's whole bar: 55 units at scale 1.7, from just right of the centre.
  EXPECT_NEAR(red.Length(), 93, 3);
  EXPECT_NEAR(red.first, kCentreX + 2, 2);
  // The viewer's bar at three quarters keeps its inner end at the centre.
  EXPECT_NEAR(green.Length(), 70, 3);
  EXPECT_NEAR(green.last, kCentreX - 2, 2);

  // The panel: dim but not black under the count texts' row, beyond the bars' ends, inside the
  // strip's 118 units (200 pixels) across; nothing beyond it.
  const Rgba panel = At(kCentreX - 95, kCentreY + 20);
  EXPECT_GT(int(panel[0]) + panel[1] + panel[2], 15);
  EXPECT_LT(int(panel[0]) + panel[1] + panel[2], 120);
  const Rgba outside = At(kCentreX - 110, kCentreY + 20);
  EXPECT_EQ(int(outside[0]) + outside[1] + outside[2], 0);
}
