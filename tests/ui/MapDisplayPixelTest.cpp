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

// A click finds the post whose icon is drawn under it: on the radar, the full map and the spawn
// screen's map, where each post's hot spot lies the pixel shows that post's icon in its own
// side's colour (the two posts stand east and west of the player in different colours).
TEST_F(UiMapPixels, APostsHotSpotLiesWhereItsIconIsDrawn) {
  if (!hud.IsOpen() || HasFatalFailure()) return;
  // The posts drawn with a white picture the writer makes, tinted by their sides' colours.
  for (VuvBitmapElement& icon : map->mPostIcons) icon.SetTexture(VekHash("player_icon").Get());
  struct Case {
    const char* name;
    int mode;
    bool spawn;
  };
  const Case cases[] = {{"radar", MapDisplay::kRadar, false},
                        {"full map", MapDisplay::kFull, false},
                        {"spawn screen", MapDisplay::kFull, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map->SetSpawnMode(c.spawn);
    map->SetMapMode(c.mode);
    Frames(2, 0.05f);
    Pixel(0, 0);  // drawn once: the hot spots follow the icons' matrices
    // The centre of the screen points that find each post.
    float sumX[2] = {}, sumY[2] = {};
    int hits[2] = {};
    for (int y = 0; y < kMapPixelHeight; ++y) {
      for (int x = 0; x < kMapPixelWidth; ++x) {
        const CommandPost* post = map->GetPost(float(x), float(y));
        for (int i = 0; i < 2; ++i) {
          if (post == nullptr || post != MapDisplay::sPost[i].post) continue;
          sumX[i] += float(x);
          sumY[i] += float(y);
          ++hits[i];
        }
      }
    }
    ASSERT_FALSE(map->mPostIcons[0].mColor == map->mPostIcons[1].mColor) << "the sides' colours differ";
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      ASSERT_GT(hits[i], 0);
      const int x = static_cast<int>(sumX[i] / float(hits[i]) + 0.5f);
      const int y = static_cast<int>(sumY[i] / float(hits[i]) + 0.5f);
      const VuvColor colour = map->mPostIcons[i].mColor;
      ExpectMapPixel(Pixel(x, y), colour.r, colour.g, colour.b, 8);
    }
  }
  map->SetSpawnMode(false);
  map->SetMapMode(MapDisplay::kRadar);
}
