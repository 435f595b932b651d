// The radar drawn on the test's own X server with the HUD texture writer's textures and a map
// picture from the same writer: the picture shows round the player, cut by the round mask, and
// the player's icon sits at the radar's centre.

#include <gtest/gtest.h>

#include "tests/render/RendererWindowFixture.h"
#include "tests/ui/HudWindow.h"
#include "tests/ui/MapDisplayFixture.h"

namespace {

constexpr int kMapPixelWidth = 800, kMapPixelHeight = 600;

class UiMapPixels : public MapDisplayFixture {
 protected:
  void SetUp() override {
    hud.Open(kMapPixelWidth, kMapPixelHeight);
    if (!hud.IsOpen() || HasFatalFailure()) return;
    // The picture of a plain whose posts stand at x = -20 and 20: the full map's window is
    // 120 units round the origin, the floor 20 units round it.
    ChunkWriter w;
    WriteTexture(w, MapPicture("pixel_plain", 0.0f, 0.0f, 120.0f, 20.0f, {{-20.0f, 0.0f}, {20.0f, 0.0f}}));
    VekMemChunk chunk(w.Data().data(), w.Data().size());
    VuvTexture::Read(chunk);

    MapDisplayFixture::SetUp();
    MapPost(1, -20.0f, 0.0f);
    MapPost(2, 20.0f, 0.0f);
    Start();
    MapDisplay::SetTerrainName("pixel_plain");
    VuvInterfaceScreen::RemoveInterfaceElement(0, &map->GetGroup());
    VuvInterfaceScreen::AddInterfaceElement(-1, &map->GetGroup(), 0.0f, 1.0f, true);
    Spawn();
  }
  void TearDown() override {
    if (!hud.IsOpen()) return;
    if (map) VuvInterfaceScreen::RemoveInterfaceElement(-1, &map->GetGroup());
    MapDisplayFixture::TearDown();
    hud.Close();
  }
  static Rgba Pixel(int x, int y) {
    VuvRenderer::pcSetClearColor(VuvColor::BLACK);
    VuvRenderer::BeginFrame();
    VuvInterfaceScreen::s_screenFull.Render();
    return D3DDeviceFixture::ReadPixel(VuvRenderer::pcGetDevice()->GetBackBufferSurface(), x, y);
  }

  HudWindow hud;
};

void ExpectMapPixel(const Rgba& p, int r, int g, int b, int tolerance) {
  EXPECT_NEAR(p[0], r, tolerance);
  EXPECT_NEAR(p[1], g, tolerance);
  EXPECT_NEAR(p[2], b, tolerance);
}

}  // namespace

TEST_F(UiMapPixels, TheRadarShowsTheMapPictureAndThePlayerIconAtItsCentre) {
  if (!hud.IsOpen() || HasFatalFailure()) return;
  Frames(2, 0.05f);
  ASSERT_TRUE(map->GetGroup().mVisible);
  ASSERT_TRUE(map->mTerrainMap.mVisible);
  ASSERT_EQ(map->mTerrainMap.GetTexture() != nullptr, true);
  // The radar: 112 pixels across, its centre 56 pixels in from the lower left corner, a window
  // of 125 units round the player at rest.
  const int cx = 56, cy = kMapPixelHeight - 56;
  ExpectMapPixel(Pixel(cx, cy), 255, 255, 255, 3);  // the player's icon
  // Just beyond the icon's rim, about 18 units north: the floor's grey at half alpha; 16
  // pixels, about 36 units: the ground's green at half alpha. (East and west, 9 pixels off,
  // stand the posts' icons.)
  ExpectMapPixel(Pixel(cx, cy - 8), 85, 85, 85, 6);
  ExpectMapPixel(Pixel(cx, cy - 16), 20, 45, 20, 6);
  ExpectMapPixel(Pixel(cx + 12, cy + 12), 20, 45, 20, 6);
  // The square's corner lies outside the round mask: nothing is drawn there.
  ExpectMapPixel(Pixel(2, kMapPixelHeight - 110), 0, 0, 0, 0);
}
