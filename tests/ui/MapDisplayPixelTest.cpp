// The radar drawn on the test's own X server with the HUD texture writer's textures and a map
// picture from the same writer: the picture shows round the player, cut by the round mask, and
// the player's icon sits at the radar's centre.

#include <gtest/gtest.h>

#include <cstdlib>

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

// A click finds the post whose icon is drawn under it: where each post's hot spot lies, the
// pixel shows that post's icon in its own colour, and the two posts (east and west of the
// player) are told apart.
TEST_F(UiMapPixels, APostsHotSpotLiesWhereItsIconIsDrawn) {
  if (!hud.IsOpen() || HasFatalFailure()) return;
  Frames(2, 0.05f);
  Pixel(0, 0);  // drawn once: the hot spots follow the icons' matrices
  int found = 0;
  for (int i = 0; i < MapDisplay::kMaxPosts; ++i) {
    const CommandPost* post = MapDisplay::sPost[i].post;
    if (post == nullptr) continue;
    SCOPED_TRACE(i);
    ASSERT_TRUE(map->mPostIcons[i].mVisible);
    // The centre of the screen points that find this post, over the radar's square.
    float sumX = 0.0f, sumY = 0.0f;
    int hits = 0;
    for (int y = kMapPixelHeight - 112; y < kMapPixelHeight; ++y) {
      for (int x = 0; x < 112; ++x) {
        if (map->GetPost(float(x), float(y)) != post) continue;
        sumX += float(x);
        sumY += float(y);
        ++hits;
      }
    }
    ASSERT_GT(hits, 0);
    const int x = static_cast<int>(sumX / float(hits) + 0.5f), y = static_cast<int>(sumY / float(hits) + 0.5f);
    EXPECT_NEAR(y, kMapPixelHeight - 56, 2) << "level with the player";
    EXPECT_NEAR(std::abs(x - 56), 9, 2) << "east or west of the player";
    const VuvColor colour = map->mPostIcons[i].mColor;
    ExpectMapPixel(Pixel(x, y), colour.r, colour.g, colour.b, 8);
    ++found;
  }
  EXPECT_EQ(found, 2);
  EXPECT_FALSE(map->mPostIcons[0].mColor == map->mPostIcons[1].mColor) << "the sides' colours differ";
}
