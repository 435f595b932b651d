/*
 * Checks how rendered frames become numbered TGA files, from choosing a name, through the gamma
 * table and the byte layout, to a shot of a presented frame. The first tests call the naming,
 * table and writing functions directly, with files and pixels made by hand in a temporary folder.
 * The last one drives a real window and device, then reads the saved file back and compares it
 * with the colours it drew. Both tests that request a screenshot point XDG_DATA_HOME at their own
 * folder first, since the save folder is found below it. The renderer is reached through static
 * calls, so its device and window are state shared by the whole process.
 */
#include "render/Screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "port/BXWindow.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DSurface.h"
#include "render/VuvRenderer.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/XvfbServer.h"

namespace {

// A file that can't be opened gives an empty vector, not an error, so callers below use an empty
// result to mean that no image was written.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Touch(const std::string& path) { std::ofstream(path) << ""; }

std::string Name(const TempFolder& folder, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "screenshot_%04d.tga", n);
  return folder.Path() + name;
}

// The folder path without its trailing '/'.
std::string Folder(const TempFolder& folder) {
  std::string path = folder.Path();
  path.pop_back();
  return path;
}

// Reads a 16-bit value stored low byte first: bytes 0x40, 0x00 give 64. There is no bounds check,
// so the size must be asserted before calling.
uint16_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

TEST(RenderScreenshot, NextFreeNameFillsTheFirstGap) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  // With 5 and 6 free and 7 taken, the answer 5 tells a search for the first gap from one that
  // continues after the highest number, which would give 8.
  for (int n : {0, 1, 2, 3, 4, 7}) Touch(Name(folder, n));
  EXPECT_EQ(Screenshot::NextFileName(Folder(folder).c_str()), Name(folder, 5));
}

TEST(RenderScreenshot, AllNamesTakenGivesNone) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  for (int n = 0; n < Screenshot::kMaxFiles; ++n) Touch(Name(folder, n));
  EXPECT_EQ(Screenshot::NextFileName(Folder(folder).c_str()), "");
}

TEST(RenderScreenshot, GammaTable) {
  uint8_t gamma[256];
  Screenshot::BuildGammaTable(gamma);
  EXPECT_EQ(gamma[255], 255);
  EXPECT_EQ(gamma[128], 143);
  EXPECT_EQ(gamma[1], 2);
  EXPECT_EQ(gamma[0], 0);
  // The table may never fall, or a brighter pixel could be saved darker than a dimmer one.
  for (int i = 1; i < 256; ++i) EXPECT_GE(gamma[i], gamma[i - 1]);
}

TEST(RenderScreenshot, FileLayout) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  // 3 x 2 pixels in memory as red, green, blue, alpha, rows 16 bytes apart.
  const uint32_t pitch = 16;
  // A row holds 3 * 4 = 12 bytes of pixels and 4 of 0xEE padding. A writer that ignored the pitch
  // would take the second row from byte 12 and let the padding into the image.
  std::vector<uint8_t> pixels(pitch * 2, 0xEE);
  const uint8_t colours[6][4] = {{255, 0, 0, 9},   {0, 255, 0, 9}, {0, 0, 255, 9},
                                 {128, 1, 0, 77}, {0, 0, 0, 0},   {255, 255, 255, 255}};
  // Pixel 4, for instance, is row 1, column 1, and lands at 16 + 4 = 20.
  for (int i = 0; i < 6; ++i) std::memcpy(&pixels[(i / 3) * pitch + (i % 3) * 4], colours[i], 4);

  const std::string path = folder.Path() + "shot.tga";
  ASSERT_EQ(Screenshot::SaveTGA(pixels.data(), 3, 2, pitch, path.c_str(), false), 0);
  std::vector<uint8_t> bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 18u + 3 * 2 * 3);
  const uint8_t header[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(header, header + 12, bytes.begin()));
  EXPECT_EQ(Word(bytes, 12), 3);
  EXPECT_EQ(Word(bytes, 14), 2);
  EXPECT_EQ(bytes[16], 24);
  // Bit 5 of the TGA descriptor byte marks the first stored row as the top one; without it,
  // readers would show the image upside down.
  EXPECT_EQ(bytes[17], 0x20);
  // Blue, green, red through the gamma table, top row first.
  const uint8_t expected[18] = {0,   0,   255, 0,   255, 0,   255, 0,   0,
                                0,   2,   143, 0,   0,   0,   255, 255, 255};
  EXPECT_TRUE(std::equal(expected, expected + 18, bytes.begin() + 18));

  ASSERT_EQ(Screenshot::SaveTGA(pixels.data(), 3, 2, pitch, path.c_str(), true), 0);
  bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 18u + 3 * 2 * 4);
  EXPECT_EQ(bytes[16], 32);
  // Pixel 3 starts the second row, so its alpha is at 18 + 12 + 3 = 33.
  EXPECT_EQ(bytes[18 + 3 * 4 + 3], 77);  // alpha unchanged

  LogCapture log;
  EXPECT_EQ(Screenshot::SaveTGA(pixels.data(), 3, 2, pitch, "/nonexistent/dir/shot.tga", false),
            Screenshot::kResultCannotCreate);
  EXPECT_TRUE(log.Contains("cannot be created"));
}

// A disk that fills while the image is written leaves no cut image and no temporary file, and
// says so; an older screenshot of that name is kept.
TEST(RenderScreenshot, AFullDiskLeavesNoCutImage) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to fill";
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  const std::string path = folder.Path() + "shot.tga";
  Touch(path);
  // Opening the temporary name for writing follows the link to the device, which reports no space
  // left.
  std::filesystem::create_symlink("/dev/full", path + ".part");  // every write fails
  const uint32_t side = 64;
  std::vector<uint8_t> pixels(side * side * 4, 0x80);
  LogCapture log;
  EXPECT_EQ(Screenshot::SaveTGA(pixels.data(), side, side, side * 4, path.c_str(), false),
            Screenshot::kResultCannotCreate);
  EXPECT_TRUE(log.Contains("cannot be written whole"));
  EXPECT_TRUE(ReadFile(path).empty());  // the older one, untouched
  // symlink_status looks at the link itself, where a plain exists would follow it to /dev/full.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".part")));
}

TEST(RenderScreenshot, NoDeviceTakesNothing) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  ::setenv("XDG_DATA_HOME", Folder(folder).c_str(), 1);
  // The refusal below is meaningful only while no device exists in this process, so that is
  // asserted first.
  ASSERT_EQ(VuvRenderer::pcGetDevice(), nullptr);
  EXPECT_FALSE(Screenshot::RequestScreenshot());
  ::unsetenv("XDG_DATA_HOME");
}

TEST(RenderScreenshot, PresentedFrameIsSavedTopRowFirst) {
  // A missing server skips the test, but one that is installed and fails to start is a failure.
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  ::setenv("XDG_DATA_HOME", Folder(folder).c_str(), 1);
  auto window = std::make_unique<BXWindow>(800, 600, true);
  VuvRenderer::pcSetMainWindow(window.get(), true);
  VuvRenderer::InitStatic();
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  constexpr uint32_t kWidth = 64, kHeight = 48;
  // The size differs from the 800 x 600 window, so the dimensions checked in the file must come
  // from the display mode.
  VuvRenderer::pcSetDisplayMode(kWidth, kHeight, 0, 0, true, false);
  VuvRenderer::Init();

  // Four quadrants: top-left red, top-right green, bottom-left blue, bottom-right grey 128.
  VuvRenderer::BeginFrame();
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  BXIDirect3DSurface* back = device->GetBackBufferSurface();
  // Channels of 0 and 255 pass through the gamma table unchanged, so the grey quadrant is the one
  // that shows it was applied: 128 becomes 143.
  const struct Quadrant {
    RECT rect;
    D3DCOLOR colour;  // A8R8G8B8
    uint8_t bgr[3];   // expected in the file
  } quadrants[] = {
      {{0, 0, 32, 24}, 0xFFFF0000, {0, 0, 255}},
      {{32, 0, 64, 24}, 0xFF00FF00, {0, 255, 0}},
      {{0, 24, 32, 48}, 0xFF0000FF, {255, 0, 0}},
      {{32, 24, 64, 48}, 0xFF808080, {143, 143, 143}},
  };
  for (const Quadrant& q : quadrants) device->ColorFill(back, &q.rect, q.colour);
  VuvRenderer::EndFrame();
  EXPECT_TRUE(Screenshot::RequestScreenshot());

  const std::vector<uint8_t> bytes = ReadFile(folder.Path() + "Korvalen/ScreenShots/screenshot_0000.tga");
  ASSERT_EQ(bytes.size(), 18u + kWidth * kHeight * 3);
  EXPECT_EQ(Word(bytes, 12), kWidth);
  EXPECT_EQ(Word(bytes, 14), kHeight);
  // Mismatches are counted so that a bad image reports one failure instead of up to 3072.
  int wrong = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      // Pixel x = 40, y = 30 gives 2 + 1 = 3, the grey quadrant.
      const Quadrant& q = quadrants[(y >= 24 ? 2 : 0) + (x >= 32 ? 1 : 0)];
      const uint8_t* p = &bytes[18 + (y * kWidth + x) * 3];
      if (p[0] != q.bgr[0] || p[1] != q.bgr[1] || p[2] != q.bgr[2]) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);

  // Asked for while the next frame is drawn, the shot waits for that frame's present and holds
  // all of it, not the half drawn when it was asked for.
  const std::string second = folder.Path() + "Korvalen/ScreenShots/screenshot_0001.tga";
  VuvRenderer::BeginFrame();
  const RECT top{0, 0, 64, 24}, bottom{0, 24, 64, 48};
  device->ColorFill(back, &top, 0xFF0000FF);
  EXPECT_TRUE(Screenshot::RequestScreenshot());
  EXPECT_TRUE(Screenshot::RequestScreenshot());  // the same frame: still one file
  // No file may exist yet, as the frame has not been presented.
  EXPECT_TRUE(ReadFile(second).empty());
  device->ColorFill(back, &bottom, 0xFF00FF00);
  VuvRenderer::EndFrame();
  const std::vector<uint8_t> later = ReadFile(second);
  ASSERT_EQ(later.size(), 18u + kWidth * kHeight * 3);
  wrong = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    // Compares the first pixel of a row, which is enough to tell the blue half, filled before the
    // request, from the green half, filled after it.
    const uint8_t* p = &later[18 + y * kWidth * 3];
    const uint8_t expected[3] = {uint8_t(y < 24 ? 255 : 0), uint8_t(y < 24 ? 0 : 255), 0};
    if (!std::equal(p, p + 3, expected)) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  // A third file would mean the two requests had been saved separately.
  EXPECT_TRUE(ReadFile(folder.Path() + "Korvalen/ScreenShots/screenshot_0002.tga").empty());

  // The renderer was given a raw pointer to the window, so it is shut down and made to drop that
  // pointer before the window is destroyed.
  VuvRenderer::Cleanup();
  VuvRenderer::pcSetMainWindow(nullptr, true);
  window.reset();
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
