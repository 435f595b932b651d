// The loading screen drawn on the test's own X server with the writer's data files: the first
// frame shows the plain background and the badge's ring at the badge's place; during a zoom
// the targeting box's corner markers stand at the record's region.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/VekClock.h"
#include "render/InterfaceScreenArea.h"
#include "render/VuvTexture.h"
#include "support/TempFolder.h"
#include "tests/render/RendererWindowFixture.h"
#include "tools/ui/LoadScreenWriter.h"
#include "ui/LoadDisplay.h"

namespace {

constexpr int kWidth = 256, kHeight = 192;  // 4:3: the images are not cropped

class UiLoadDisplayPixels : public RendererWindowFixture {
 protected:
  void SetUp() override {
    RendererWindowFixture::SetUp();
    if (!RendererUp()) return;
    VuvRenderer::pcSetDisplayMode(kWidth, kHeight, 0, 0, true, false);
    VuvRenderer::Init();
    VuvRenderer::pcSetClearColor(VuvColor::BLACK);
    VuvTexture::Init();
    std::filesystem::create_directories(mFolder.File("Load"));
    sFolder = &mFolder;
    sPixels.clear();
    LoadDisplay::Hooks::levelFilePath = [](const char* name, char* out, size_t size) {
      std::snprintf(out, size, "%s%s.lvl", sFolder->Path().c_str(), name);
      return true;
    };
    LoadDisplay::Hooks::missionScript = [] { return "demo"; };
    // Every frame's back buffer, read before it is presented.
    LoadDisplay::Hooks::frameDrawn = [](const LoadDisplay&) {
      std::vector<Rgba> frame(size_t(kWidth) * kHeight);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) frame[size_t(y) * kWidth + size_t(x)] = Pixel(x, y);
      }
      sPixels.push_back(std::move(frame));
    };
    VekClock::Install(&mClock);
  }
  void TearDown() override {
    if (window) {
      LoadDisplay::Destroy();
      LoadDisplay::Hooks::Reset();
      VekClock::Install(nullptr);
      VuvTexture::Cleanup();
    }
    RendererWindowFixture::TearDown();
  }
  static Rgba At(size_t frame, int x, int y) { return sPixels[frame][size_t(y) * kWidth + size_t(x)]; }
  static bool Near(const Rgba& p, uint32_t argb, int tolerance = 3) {
    const int want[3] = {int((argb >> 16) & 255), int((argb >> 8) & 255), int(argb & 255)};
    for (int i = 0; i < 3; ++i) {
      if (std::abs(int(p[size_t(i)]) - want[i]) > tolerance) return false;
    }
    return true;
  }
  static std::string Describe(const Rgba& p) {
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
  }

  TempFolder mFolder;
  VekManualClock mClock{1000000};
  static inline TempFolder* sFolder = nullptr;
  static inline std::vector<std::vector<Rgba>> sPixels;
};

TEST_F(UiLoadDisplayPixels, TheFirstFrameShowsTheBackgroundAndTheBadgesRing) {
  if (!RendererUp()) return;
  constexpr uint32_t kBack = 0xFF1E5A78, kRing = 0xFFFF2020;
  LoadScreenDesc d;
  d.textures.push_back(FlatTexture("back", 16, 16, kBack));
  d.textures.push_back(FlatTexture("ring", 24, 24, kRing));
  d.plainBackground = "back";
  d.ringTexture = "ring";
  ASSERT_TRUE(SaveLoadScreen(mFolder.File("Load/load.lvl"), d));
  LoadDisplay::Hooks::isShell = [] { return true; };
  LoadDisplay::Create();
  LoadDisplay& display = *LoadDisplay::GetInstance();
  display.Begin();
  ASSERT_TRUE(sPixels.empty());
  mClock.Advance(60000);
  display.Update();
  ASSERT_EQ(sPixels.size(), 1u);
  // The background over the whole screen, away from the badge.
  for (const auto& [x, y] : {std::pair{2, 2}, {kWidth - 3, 2}, {2, kHeight - 3}, {kWidth / 2, kHeight / 2}}) {
    EXPECT_TRUE(Near(At(0, x, y), kBack)) << x << ", " << y << ": " << Describe(At(0, x, y));
  }
  // The badge's origin, 150 pixels from the right and bottom edges, shows the ring (tilted,
  // but its centre stays at the origin).
  const int bx = kWidth - 150, by = kHeight - 150;
  EXPECT_TRUE(Near(At(0, bx, by), kRing, 8)) << Describe(At(0, bx, by));
}

TEST_F(UiLoadDisplayPixels, TheBoxsCornersStandAtTheZoomRegion) {
  if (!RendererUp()) return;
  constexpr uint32_t kImage = 0xFF404040, kCorner = 0xFFFFFF00;
  LoadScreenDesc d;
  d.textures.push_back(FlatTexture("image_a", 64, 64, kImage));
  d.textures.push_back(FlatTexture("image_b", 64, 64, 0xFF2040A0));
  d.textures.push_back(FlatTexture("line_h", 4, 4, 0xFFFFFFFF));
  d.textures.push_back(FlatTexture("line_v", 4, 4, 0xFFFFFFFF));
  d.textures.push_back(FlatTexture("corner", 6, 6, kCorner));
  d.selectorTextures = {"line_h", "line_v", "corner"};
  // The region (0.25, 0.1875) to (0.75, 0.5625) of the first image.
  d.maps.push_back({"demo", "", {{0, "image_a", 16, 12, 32, 24}, {1, "image_b", 0, 0, 64, 64}}});
  ASSERT_TRUE(SaveLoadScreen(mFolder.File("Load/demo.lvl"), d));
  LoadDisplay::Create();
  LoadDisplay& display = *LoadDisplay::GetInstance();
  display.Begin();
  ASSERT_TRUE(display.IsZooming());
  // Steps of 1/16 s up to the end of the closing: the box stands on the region.
  while (display.GetZoomTimer() < 2.0f) {
    mClock.Advance(62500);
    display.Update();
  }
  ASSERT_FALSE(sPixels.empty());
  const size_t last = sPixels.size() - 1;
  const int x0 = int(0.25f * kWidth), x1 = int(0.75f * kWidth);
  const int y0 = int(0.1875f * kHeight), y1 = int(0.5625f * kHeight);
  for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}) {
    EXPECT_TRUE(Near(At(last, x, y), kCorner, 8)) << x << ", " << y << ": " << Describe(At(last, x, y));
    // Two pixels beyond the marker's half-size of 3 the image shows again.
    EXPECT_FALSE(Near(At(last, x - 6, y - 6), kCorner, 8)) << x << ", " << y;
  }
  // Between the corners, the box's lines; away from them, the image.
  EXPECT_TRUE(Near(At(last, (x0 + x1) / 2, y0), 0xFFFFFFFF, 8)) << Describe(At(last, (x0 + x1) / 2, y0));
  EXPECT_TRUE(Near(At(last, (x0 + x1) / 2, (y0 + y1) / 2), kImage, 8))
      << Describe(At(last, (x0 + x1) / 2, (y0 + y1) / 2));
}

}  // namespace
