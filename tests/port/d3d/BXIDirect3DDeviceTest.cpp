/*
 * Exercises a Direct3D 9 style device that draws through OpenGL, checking clears, fills, copies,
 * texture locks, render targets, resets and refused creations. The usual path is to draw or upload
 * through the device, copy the result into the back buffer where needed, then read single pixels
 * or stencil values back and compare them exactly. Refused calls are checked by their result code,
 * by the warnings a log capture collects and by out pointers that must stay as they were. The
 * tests share global state, namely the GL function table, the current back buffer pointer and the
 * device instance, so a test that swaps one of these puts the old value back before it ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/platform/ScopedEnvironment.h"
#include "platform/PlatformAlert.h"
#include "port/BXMessageBox.h"
#include "port/d3d/BXD3DFormat.h"
#include "port/d3d/BXGLBackBuffer.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "tests/port/d3d/D3DDeviceFixture.h"
#include "port/d3d/IDirect3DVolumeTexture.h"
#include "support/LogCapture.h"

namespace {

using PortDevice = D3DDeviceFixture;

// Rgba holds red, green, blue, alpha in that order, while the colours passed to the device are
// packed as alpha, red, green, blue. 0xFFFF0000 therefore reads back as kRed and 0xFF00FF00 as
// kGreen.
constexpr Rgba kRed = {255, 0, 0, 255};
constexpr Rgba kGreen = {0, 255, 0, 255};

// An alert raised while the device stands pauses the current back buffer before it shows and
// resumes it after.
TEST_F(PortDevice, AnAlertPausesTheBackBufferWhileItStands) {
  // Stands in for the current back buffer. The overrides only count and do not call the base
  // class, so the alert code can pause and resume it without touching the real back buffer.
  struct Counting : BXGLBackBuffer {
    Counting() : BXGLBackBuffer(8, 8, false) {}
    void Pause() override { ++paused; }
    void Resume() override { ++resumed; }
    int paused = 0, resumed = 0;
  } counting;
  // The real back buffer is kept here because the global is about to point at an object on this
  // test's stack. It must be put back before the function returns, or the global would dangle.
  BXGLBackBuffer* const current = BXGLBackBuffer::m_pInstance;
  ASSERT_NE(current, nullptr);
  BXGLBackBuffer::m_pInstance = &counting;
  PlatformAlert::SetHeadless(true);
  testing::internal::CaptureStderr();
  const uint32_t result = bxDisplayMessageBox("Alert", "over the game", 0, nullptr, nullptr, nullptr);
  testing::internal::GetCapturedStderr();
  PlatformAlert::SetHeadless(false);
  BXGLBackBuffer::m_pInstance = current;
  // Nobody answers a headless alert, so the call must come back by itself with the default result.
  EXPECT_EQ(result, kBXMsgBoxDefault);
  EXPECT_EQ(counting.paused, 1);
  EXPECT_EQ(counting.resumed, 1);
}

TEST_F(PortDevice, ColourClearCoversTheWholeTargetWhateverTheViewport) {
  // The viewport covers only the top left quarter, so a clear that was clipped to it would leave
  // the other three quarters with their old colour.
  D3DVIEWPORT9 half = {0, 0, kSize / 2, kSize / 2, 0.0f, 1.0f};
  ASSERT_EQ(device->SetViewport(&half), D3D_OK);
  ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, 0x80102030u, 1.0f, 0), D3D_OK);
  // 0x80102030 splits into alpha 0x80, red 0x10, green 0x20 and blue 0x30. Alpha moves from the
  // front to the end in Rgba.
  const Rgba expected = {0x10, 0x20, 0x30, 0x80};
  // The first pixel lies inside the viewport. The others lie outside it in both directions, to the
  // right only, and below only.
  for (auto [x, y] : {std::pair{0, 0}, {63, 63}, {40, 10}, {10, 40}}) {
    EXPECT_EQ(ReadPixel(BackBuffer(), x, y), expected) << x << "," << y;
  }
}

TEST_F(PortDevice, ColorFillFillsTheSurfaceOrOnlyItsRectangle) {
  ASSERT_EQ(device->ColorFill(BackBuffer(), nullptr, 0xFFFF0000u), D3D_OK);
  EXPECT_EQ(ReadPixel(BackBuffer(), 0, 0), kRed);
  EXPECT_EQ(ReadPixel(BackBuffer(), 63, 63), kRed);
  // Left and top are included, right and bottom are not: the fill covers x 8 to 23 and y 4 to 11.
  // That is why (23, 11) must be green while (24, 4) and (8, 12) stay red.
  const RECT rect = {8, 4, 24, 12};
  ASSERT_EQ(device->ColorFill(BackBuffer(), &rect, 0xFF00FF00u), D3D_OK);
  struct Probe {
    int x, y;
    Rgba colour;
  };
  const Probe probes[] = {
      {8, 4, kGreen}, {23, 11, kGreen}, {15, 8, kGreen},                 // inside, corners included
      {7, 4, kRed},   {24, 4, kRed},    {8, 3, kRed},    {8, 12, kRed},  // just outside
  };
  for (const Probe& p : probes)
    EXPECT_EQ(ReadPixel(BackBuffer(), p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(PortDevice, ColorFillRefusesSurfacesThatCannotBeDrawnInto) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  // The capture starts after the texture is made, so the count of two below belongs to the two
  // refused fills alone.
  LogCapture log;
  // The texture was made without the render target usage, so its level can be locked and copied
  // from but not filled.
  EXPECT_EQ(device->ColorFill(texture->GetLevel(0), nullptr, 0xFFFFFFFFu), BXERR_INVALIDCALL);
  // This rectangle overlaps the last pixels of the back buffer and runs past its edge. It is
  // refused as a whole, not clipped to the part that fits.
  const RECT outside = {60, 60, 70, 70};
  EXPECT_EQ(device->ColorFill(BackBuffer(), &outside, 0xFFFFFFFFu), BXERR_INVALIDCALL);
  EXPECT_EQ(log.Count(), 2u);
  texture->Release();
}

// Sizes reach the device from files: one beyond its limits is refused with a warning before
// anything is allocated, and none of a level's bytes wraps a 32-bit size.
TEST_F(PortDevice, TexturesBeyondTheLimitsAreRefused) {
  // The depth also picks the creation call: 0 goes to CreateCubeTexture, 1 to CreateTexture, and a
  // larger value to IDirect3DVolumeTexture::Create.
  struct Case {
    const char* what;
    uint32_t width, height, depth;  // depth 0: a cube of side width
    D3DFORMAT format;
  };
  // At 4 bytes a texel, 1024 x 1024 x 1024 is 2^32 bytes and 2048 x 2048 x 1024 is 2^34. Kept in
  // 32 bits either product would become 0 and look like a tiny allocation, so the size check has
  // to be done in wider arithmetic.
  const Case cases[] = {
      {"wider than the largest side", 30000, 30000, 1, D3DFMT_A8R8G8B8},
      {"taller than the largest side", 4, BXD3DFormat::kMaxTextureSide + 1, 1, D3DFMT_DXT1},
      {"a cube beyond the largest side", BXD3DFormat::kMaxTextureSide + 1, 0, 0, D3DFMT_A8R8G8B8},
      {"a volume of 4 GiB", 1024, 1024, 1024, D3DFMT_A8R8G8B8},
      {"a volume of 16 GiB: its size would wrap 32 bits", 2048, 2048, 1024, D3DFMT_A8R8G8B8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh capture for each case makes the count of one below mean one warning per refusal.
    LogCapture log;
    if (c.depth == 0) {
      IDirect3DCubeTexture9* cube = nullptr;
      EXPECT_EQ(device->CreateCubeTexture(c.width, 1, 0, c.format, D3DPOOL_MANAGED, &cube),
                BXERR_INVALIDCALL);
      EXPECT_EQ(cube, nullptr);
    } else if (c.depth == 1) {
      IDirect3DTexture9* texture = nullptr;
      EXPECT_EQ(device->CreateTexture(c.width, c.height, 1, 0, c.format, D3DPOOL_MANAGED,
                                      &texture),
                BXERR_INVALIDCALL);
      EXPECT_EQ(texture, nullptr);
    } else {
      // This call returns the texture itself instead of a result code, so a refusal shows as null.
      EXPECT_EQ(IDirect3DVolumeTexture::Create(c.width, c.height, c.depth, 1, 0, c.format,
                                               D3DPOOL_MANAGED),
                nullptr);
    }
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("beyond the device's limits"));
  }
  // The largest side itself is made.
  IDirect3DTexture9* widest = nullptr;
  // The limit is inclusive: the cases above use kMaxTextureSide + 1 and fail, this one uses the
  // limit and passes. A height of 4 keeps the allocation small.
  ASSERT_EQ(device->CreateTexture(BXD3DFormat::kMaxTextureSide, 4, 1, 0, D3DFMT_A8R8G8B8,
                                  D3DPOOL_MANAGED, &widest),
            D3D_OK);
  widest->Release();
}

// 16-bit channels read back as their exact expansion to 8 bits: the bits repeated.
uint8_t Expand(uint32_t value, int bits) {
  // The value moves to the top of the byte and its own high bits fill the gap below. For 5 bits,
  // 16 gives 128 | 4 = 132 and 3 gives 24 | 0 = 24; for 6 bits, 32 gives 128 | 2 = 130. The bits
  // must number 4 to 8, since fewer would make the second shift negative, and the value must fit
  // in them.
  return static_cast<uint8_t>(value << (8 - bits) | value >> (2 * bits - 8));
}

// The length of each texel vector is the size of a texel in that format, and FillQuadrants steps
// along a row by it. The texels and the expected colours use the same quadrant order.
struct FormatCase {
  const char* name;
  D3DFORMAT format;
  std::vector<uint8_t> texels[4];  // bytes of one texel of each quadrant: TL, TR, BL, BR
  Rgba expected[4];
};

std::vector<FormatCase> FormatCases() {
  // Splits a 16-bit texel into its bytes in memory order, low byte first: 0xF800 becomes 0x00,
  // 0xF8.
  auto word = [](uint16_t w) { return std::vector<uint8_t>{uint8_t(w), uint8_t(w >> 8)}; };
  // The 32-bit formats lie in memory as blue, green, red, alpha, so {30, 20, 10, 40} reads as {10,
  // 20, 30, 40}. Formats without alpha read 255, whatever the spare byte holds, and luminance is
  // repeated in red, green and blue. Of the packed words, 0x8410 is 16, 32, 16 in 5, 6 and 5 bits,
  // 0x8C63 is alpha 1 with three channels of 3, and 0x3123 is alpha 3 and colour 1, 2, 3, each
  // digit doubled to 0x33, 0x11, 0x22, 0x33.
  return {
      {"A8R8G8B8",
       D3DFMT_A8R8G8B8,
       {{0, 0, 255, 255}, {0, 255, 0, 128}, {255, 0, 0, 255}, {30, 20, 10, 40}},
       {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 255}, {10, 20, 30, 40}}},
      {"X8R8G8B8",
       D3DFMT_X8R8G8B8,
       {{0, 0, 255, 0}, {0, 255, 0, 7}, {255, 0, 0, 0}, {30, 20, 10, 0}},
       {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {10, 20, 30, 255}}},
      {"R5G6B5",
       D3DFMT_R5G6B5,
       {word(0xF800), word(0x07E0), word(0x001F), word(0x8410)},
       {{255, 0, 0, 255},
        {0, 255, 0, 255},
        {0, 0, 255, 255},
        {Expand(16, 5), Expand(32, 6), Expand(16, 5), 255}}},
      {"A1R5G5B5",
       D3DFMT_A1R5G5B5,
       {word(0xFC00), word(0x03E0), word(0x801F), word(0x8C63)},
       {{255, 0, 0, 255},
        {0, 255, 0, 0},
        {0, 0, 255, 255},
        {Expand(3, 5), Expand(3, 5), Expand(3, 5), 255}}},
      {"A4R4G4B4",
       D3DFMT_A4R4G4B4,
       {word(0xFF00), word(0x80F0), word(0xF00F), word(0x3123)},
       {{255, 0, 0, 255}, {0, 255, 0, 0x88}, {0, 0, 255, 255}, {0x11, 0x22, 0x33, 0x33}}},
      {"L8",
       D3DFMT_L8,
       {{0}, {255}, {100}, {7}},
       {{0, 0, 0, 255}, {255, 255, 255, 255}, {100, 100, 100, 255}, {7, 7, 7, 255}}},
      {"A8L8",
       D3DFMT_A8L8,
       {{0, 255}, {255, 0}, {100, 50}, {7, 200}},
       {{0, 0, 0, 255}, {255, 255, 255, 0}, {100, 100, 100, 50}, {7, 7, 7, 200}}},
  };
}

// Writes a 4x4 level whose quadrants take the four texels.
void FillQuadrants(IDirect3DTexture9* texture, const FormatCase& c) {
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  auto* rows = static_cast<uint8_t*>(locked.pBits);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Halving x and y gives the quadrant: pixel (3, 1) is 0 * 2 + 1 = 1, top right, and (1, 2)
      // is 1 * 2 + 0 = 2, bottom left.
      const std::vector<uint8_t>& texel = c.texels[(y / 2) * 2 + x / 2];
      // Rows are stepped by the pitch the lock returned, not by width times texel size, because a
      // locked level may have padding after each row.
      std::memcpy(rows + y * locked.Pitch + x * texel.size(), texel.data(), texel.size());
    }
  }
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
}

// Checks the top left 4x4 pixels of the surface against the quadrant order of FillQuadrants. It
// uses EXPECT, so one run lists each pixel that differs.
void ExpectQuadrants(const BXIDirect3DSurface* surface, const Rgba expected[4]) {
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(D3DDeviceFixture::ReadPixel(surface, x, y), expected[(y / 2) * 2 + x / 2])
          << "pixel " << x << "," << y;
    }
  }
}

TEST_F(PortDevice, LockedTexelsOfEveryFormatCopyExactly) {
  // The destination has the size of the 4x4 texture, so with no filter each texel lands on exactly
  // one pixel and the comparison can be exact.
  const RECT corner = {0, 0, 4, 4};
  for (const FormatCase& c : FormatCases()) {
    SCOPED_TRACE(c.name);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK);
    FillQuadrants(texture, c);
    ASSERT_EQ(
        device->StretchRect(texture->GetLevel(0), nullptr, BackBuffer(), &corner, D3DTEXF_NONE),
        D3D_OK);
    ExpectQuadrants(BackBuffer(), c.expected);
    texture->Release();
  }
}

TEST_F(PortDevice, HandMadeDxt1BlockCopiesExactly) {
  // Colour 0 white and colour 1 black (565, colour 0 greater: four colours, the two between
  // them two thirds and one third of the way); the top rows take indices 0 0 1 1, the bottom
  // rows 2 2 3 3 (two bits per texel, the first in the low bits).
  const uint8_t block[8] = {0xFF, 0xFF, 0x00, 0x00, 0x50, 0x50, 0xFA, 0xFA};
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  // A 4x4 DXT1 level is a single 8-byte block, so one copy fills it and the pitch plays no part.
  // The index byte 0x50 is 01 01 00 00 in pairs, which from the low end reads 0 0 1 1; 0xFA is 11
  // 11 10 10 and reads 2 2 3 3.
  std::memcpy(locked.pBits, block, sizeof block);
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
  const RECT corner = {0, 0, 4, 4};
  ASSERT_EQ(device->StretchRect(texture->GetLevel(0), nullptr, BackBuffer(), &corner, D3DTEXF_NONE),
            D3D_OK);
  // The two colours between white and black are 255 * 2 / 3 = 170 and 255 / 3 = 85.
  const Rgba expected[4] = {
      {255, 255, 255, 255}, {0, 0, 0, 255}, {170, 170, 170, 255}, {85, 85, 85, 255}};
  ExpectQuadrants(BackBuffer(), expected);
  texture->Release();
}

// Counts the uploads that reach GL.
int gSubImageCalls = 0;
// The real GL entry, which must be stored here before the counting function takes its place in the
// table, since that function calls through this pointer.
decltype(gGL.TexSubImage2D) gRealTexSubImage2D = nullptr;
// Has the signature and calling convention of the GL entry so that it fits in the function table.
// It passes the call on, so the upload still happens and the texture can be checked afterwards.
void GLAPIENTRY CountingTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w,
                                      GLsizei h, GLenum format, GLenum type, const void* pixels) {
  ++gSubImageCalls;
  gRealTexSubImage2D(target, level, x, y, w, h, format, type, pixels);
}

TEST_F(PortDevice, ReadOnlyLockUploadsNothing) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  // The hook goes in after the texture is made, and the counter starts at 0, so only the uploads
  // caused by the two locks are counted.
  gRealTexSubImage2D = gGL.TexSubImage2D;
  gGL.TexSubImage2D = CountingTexSubImage2D;
  gSubImageCalls = 0;
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  // 64 bytes are the 16 texels of 4 bytes each. The same byte in every channel makes the check
  // independent of channel order.
  std::memset(locked.pBits, 0x40, 64);  // grey everywhere
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
  // An ordinary lock sends the level to GL once, when it is unlocked.
  EXPECT_EQ(gSubImageCalls, 1);
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  std::memset(locked.pBits, 0xC0, 64);  // written, but the lock said it would not be
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
  // The count is still 1: unlocking after a read-only lock sends nothing.
  EXPECT_EQ(gSubImageCalls, 1);
  // Other GL calls go through the same table, so the real entry is put back before the test draws
  // again.
  gGL.TexSubImage2D = gRealTexSubImage2D;

  const RECT corner = {0, 0, 4, 4};
  ASSERT_EQ(device->StretchRect(texture->GetLevel(0), nullptr, BackBuffer(), &corner, D3DTEXF_NONE),
            D3D_OK);
  // The copy draws from the texture GL holds, which still has the 0x40 of the first lock and not
  // the 0xC0 written under the read-only one.
  EXPECT_EQ(ReadPixel(BackBuffer(), 1, 1), (Rgba{0x40, 0x40, 0x40, 0x40}));
  texture->Release();
}

TEST_F(PortDevice, NewRenderTargetReadsOpaqueMagenta) {
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                  D3DPOOL_DEFAULT, &target),
            D3D_OK);
  const Rgba magenta = {255, 0, 255, 255};
  // Opposite corners are read, so a fill that reached only part of the new target would be
  // noticed.
  EXPECT_EQ(ReadPixel(target->GetLevel(0), 0, 0), magenta);
  EXPECT_EQ(ReadPixel(target->GetLevel(0), 15, 15), magenta);
  // Making it left the device drawing into the back buffer.
  ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
  EXPECT_EQ(ReadPixel(BackBuffer(), 5, 5), kGreen);
  // The target keeps its magenta, which shows that the clear went to the back buffer alone.
  EXPECT_EQ(ReadPixel(target->GetLevel(0), 5, 5), magenta);
  target->Release();
}

TEST_F(PortDevice, RenderTargetRoundTripKeepsRowsInPlace) {
  // Top half red, bottom half green on the back buffer, copied to a target and back.
  const RECT top = {0, 0, 64, 32};
  ASSERT_EQ(device->ColorFill(BackBuffer(), nullptr, 0xFF00FF00u), D3D_OK);
  // The red half goes over a surface already filled with green, so this order matters: the other
  // way round the green would cover it.
  ASSERT_EQ(device->ColorFill(BackBuffer(), &top, 0xFFFF0000u), D3D_OK);
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                  D3DPOOL_DEFAULT, &target),
            D3D_OK);
  ASSERT_EQ(device->StretchRect(BackBuffer(), nullptr, target->GetLevel(0), nullptr, D3DTEXF_NONE),
            D3D_OK);
  // GL counts rows from the bottom and Direct3D from the top. A copy that turned the image over
  // would swap the colours at rows 3 and 60.
  EXPECT_EQ(ReadPixel(target->GetLevel(0), 3, 3), kRed);
  EXPECT_EQ(ReadPixel(target->GetLevel(0), 3, 60), kGreen);
  // Black wipes the original image, so the red and green read below can only have come from the
  // target.
  ASSERT_EQ(device->ColorFill(BackBuffer(), nullptr, 0xFF000000u), D3D_OK);
  // The 64x64 target shrinks to half its size here: row 3 comes from about row 6, in the red half,
  // and row 28 from about row 56, in the green half.
  const RECT half = {0, 0, 32, 32};
  ASSERT_EQ(device->StretchRect(target->GetLevel(0), nullptr, BackBuffer(), &half, D3DTEXF_NONE),
            D3D_OK);
  EXPECT_EQ(ReadPixel(BackBuffer(), 3, 3), kRed);
  EXPECT_EQ(ReadPixel(BackBuffer(), 3, 28), kGreen);
  // This pixel lies outside the destination rectangle and must keep the black fill.
  EXPECT_EQ(ReadPixel(BackBuffer(), 40, 40), (Rgba{0, 0, 0, 255}));
  target->Release();
}

TEST_F(PortDevice, RenderTargetsOwnStencilLeavesTheBackBuffersAlone) {
  // The back buffer's stencil gets 7 and the target's own will get 3, so a stencil shared between
  // the two would show in the last reading.
  ASSERT_EQ(device->Clear(D3DCLEAR_STENCIL | D3DCLEAR_ZBUFFER, 0, 1.0f, 7), D3D_OK);
  // Remembered so that the device can be given its own depth surface again at the end of the test.
  BXIDirect3DSurface* ownDepth = device->GetDepthStencilSurface();
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(device->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                  D3DPOOL_DEFAULT, &target),
            D3D_OK);
  auto* depth = BXNew<D3DDepthStencilSurface>(kSize, kSize, D3DFMT_D24S8, device);
  ASSERT_EQ(device->SetRenderTarget(target->GetLevel(0)), D3D_OK);
  ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
  // The clear acts on the colour and depth surfaces bound at the time, here the target and its own
  // stencil.
  ASSERT_EQ(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0xFF0000FFu, 1.0f, 3), D3D_OK);
  EXPECT_EQ(ReadStencil(target->GetLevel(0), 10, 10), 3);
  EXPECT_EQ(ReadPixel(target->GetLevel(0), 10, 10), (Rgba{0, 0, 255, 255}));
  // The device's own pair is bound again before the test drops its references to the target and
  // the depth surface.
  ASSERT_EQ(device->SetRenderTarget(BackBuffer()), D3D_OK);
  ASSERT_EQ(device->SetDepthStencilSurface(ownDepth), D3D_OK);
  EXPECT_EQ(ReadStencil(BackBuffer(), 10, 10), 7);
  depth->Release();
  target->Release();
}

TEST_F(PortDevice, PresentShowsTheBackBufferInTheWindow) {
  // Covers x 16 to 47 and y 8 to 23, off centre on purpose of the check: an image shown upside
  // down would have blue at (20, 10) instead of yellow.
  const RECT rect = {16, 8, 48, 24};
  ASSERT_EQ(device->ColorFill(BackBuffer(), nullptr, 0xFF0000FFu), D3D_OK);
  ASSERT_EQ(device->ColorFill(BackBuffer(), &rect, 0xFFFFFF00u), D3D_OK);
  ASSERT_EQ(device->Present(), D3D_OK);
  // The window's own framebuffer, rows counted from the bottom. Mesa's software swap copies
  // the window's back buffer to the screen and keeps it, so it still holds what was shown.
  auto windowPixel = [](int x, int y) {
    Rgba pixel{};
    // Framebuffer 0 is the window itself; the device draws into a framebuffer object of its own.
    gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Turns a row counted from the top into GL's count from the bottom: with 64 rows, row 10 is 63
    // - 10 = 53.
    gGL.ReadPixels(x, static_cast<int>(kSize) - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                   pixel.data());
    return pixel;
  };
  EXPECT_EQ(windowPixel(20, 10)[0], 255);
  EXPECT_EQ(windowPixel(20, 10)[1], 255);
  EXPECT_EQ(windowPixel(20, 10)[2], 0);
  EXPECT_EQ(windowPixel(2, 2)[2], 255);
  EXPECT_EQ(windowPixel(2, 2)[0], 0);
  EXPECT_EQ(windowPixel(50, 30)[2], 255);
  // The image stays in the back buffer after the swap.
  EXPECT_EQ(ReadPixel(BackBuffer(), 20, 10), (Rgba{255, 255, 0, 255}));
  // The lambda leaves the window bound for reading, so the back buffer's framebuffer is bound
  // again here.
  gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, BXGLBackBuffer::m_pInstance->GetFramebuffer());
}

// The window's own framebuffer at (x, y), y counted from the top of the 64x64 window. Mesa's
// software swap keeps what it showed in the window's buffer.
Rgba ShownPixel(int x, int y) {
  Rgba pixel{};
  GLint previous = 0;
  // The read binding is saved and put back around the reading, so this can be called between
  // device calls without disturbing them.
  gGL.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  gGL.ReadPixels(x, 63 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  return pixel;
}

TEST_F(PortDevice, ResetShowsAClearedBlackFrameAtOnce) {
  ASSERT_EQ(device->ColorFill(BackBuffer(), nullptr, 0xFFFF0000u), D3D_OK);
  ASSERT_EQ(device->Present(), D3D_OK);
  // Red has to be on show first, otherwise black after the reset would prove nothing.
  ASSERT_EQ(ShownPixel(5, 5), (Rgba{255, 0, 0, 255}));

  // No frame is presented after the reset: the window already shows the cleared back buffer.
  D3DPRESENT_PARAMETERS parameters = TestPresentParameters(kSize, kSize);
  ASSERT_EQ(device->Reset(&parameters), D3D_OK);
  EXPECT_EQ(ShownPixel(5, 5), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(ShownPixel(60, 60), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(ReadPixel(BackBuffer(), 5, 5), (Rgba{0, 0, 0, 255}));
}

TEST_F(PortDevice, ResetKeepsTexturesSurfacesAndBindings) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  // The first format case is A8R8G8B8, whose top left quadrant is red. The copy after the reset
  // relies on that.
  FillQuadrants(texture, FormatCases()[0]);
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                  D3DPOOL_DEFAULT, &target),
            D3D_OK);
  ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(target->GetLevel(0)), D3D_OK);
  // Kept to show that Reset resizes the same surface object, so pointers held by callers stay
  // good.
  BXIDirect3DSurface* backBuffer = BackBuffer();

  // The new width and height differ from each other, so swapping them would be noticed.
  D3DPRESENT_PARAMETERS parameters = TestPresentParameters(128, 96);
  ASSERT_EQ(device->Reset(&parameters), D3D_OK);
  EXPECT_EQ(device->GetBackBufferSurface(), backBuffer);
  EXPECT_EQ(backBuffer->GetWidth(), 128u);
  EXPECT_EQ(backBuffer->GetHeight(), 96u);
  EXPECT_EQ(device->GetRenderTargetSurface(), target->GetLevel(0));
  EXPECT_EQ(device->GetTexture(0), nullptr);  // Reset empties the units, releasing their textures
  EXPECT_EQ(window->GetWidth(), 128);
  EXPECT_EQ(window->GetHeight(), 96);
  D3DVIEWPORT9 viewport{};
  ASSERT_EQ(device->GetViewport(&viewport), D3D_OK);
  // The viewport takes the size of the new back buffer even though the 32x32 target is still
  // bound.
  EXPECT_EQ(viewport.Width, 128u);
  EXPECT_EQ(viewport.Height, 96u);

  // The texture still holds its texels and the bigger back buffer takes them anywhere.
  ASSERT_EQ(device->SetRenderTarget(backBuffer), D3D_OK);
  // The bottom right 4x4 pixels of the 128x96 back buffer, which did not exist at the old size.
  const RECT far = {124, 92, 128, 96};
  ASSERT_EQ(device->StretchRect(texture->GetLevel(0), nullptr, backBuffer, &far, D3DTEXF_NONE),
            D3D_OK);
  EXPECT_EQ(ReadPixel(backBuffer, 124, 92), kRed);
  ASSERT_EQ(device->Clear(D3DCLEAR_STENCIL, 0, 1.0f, 9), D3D_OK);
  // Read at the last pixel, which shows that the stencil grew together with the colour.
  EXPECT_EQ(ReadStencil(backBuffer, 127, 95), 9);

  ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
  target->Release();
  texture->Release();
}

TEST_F(PortDevice, FullScreenToFullScreenResetGoesThrough) {
  // The last argument false asks for full screen.
  D3DPRESENT_PARAMETERS full = TestPresentParameters(kSize, kSize, false);
  ASSERT_EQ(device->Reset(&full), D3D_OK);
  EXPECT_TRUE(window->IsFullscreen());
  // Only the width changes, so the second reset goes from one full screen mode straight to
  // another.
  full.BackBufferWidth = 128;
  ASSERT_EQ(device->Reset(&full), D3D_OK);
  EXPECT_EQ(BackBuffer()->GetWidth(), 128u);
  D3DPRESENT_PARAMETERS windowed = TestPresentParameters(kSize, kSize);
  ASSERT_EQ(device->Reset(&windowed), D3D_OK);
  EXPECT_FALSE(window->IsFullscreen());
}

TEST_F(PortDevice, TextureCreationRefusalsLeaveTheOutPointerUnwritten) {
  struct Case {
    uint32_t usage;
    D3DPOOL pool;
    bool made;
  };
  // A texture without special usage is made only in the managed pool, and a render target in the
  // pools tried here. Depth stencil and dynamic usage are refused even in the managed pool.
  const Case cases[] = {
      {0, D3DPOOL_MANAGED, true},
      {D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, true},
      {D3DUSAGE_RENDERTARGET, D3DPOOL_SYSTEMMEM, true},  // render targets in any pool
      {0, D3DPOOL_DEFAULT, false},
      {0, D3DPOOL_SYSTEMMEM, false},
      {0, D3DPOOL_SCRATCH, false},
      {0, static_cast<D3DPOOL>(9), false},
      {D3DUSAGE_DEPTHSTENCIL, D3DPOOL_MANAGED, false},
      {D3DUSAGE_DYNAMIC, D3DPOOL_MANAGED, false},
  };
  // Made-up addresses that are only compared and never followed. Starting from null would not do,
  // because a refusal that wrote null could not be told from one that wrote nothing.
  auto* const sentinel = reinterpret_cast<IDirect3DTexture9*>(0x1234);
  auto* const cubeSentinel = reinterpret_cast<IDirect3DCubeTexture9*>(0x5678);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "usage " << c.usage << " pool " << c.pool);
    IDirect3DTexture9* texture = sentinel;
    IDirect3DCubeTexture9* cube = cubeSentinel;
    // The plain and the cube creation calls run on the same case, since both must follow the same
    // rule.
    const HRESULT result =
        device->CreateTexture(8, 8, 1, c.usage, D3DFMT_A8R8G8B8, c.pool, &texture);
    const HRESULT cubeResult =
        device->CreateCubeTexture(8, 1, c.usage, D3DFMT_A8R8G8B8, c.pool, &cube);
    if (c.made) {
      ASSERT_EQ(result, D3D_OK);
      ASSERT_EQ(cubeResult, D3D_OK);
      // A new texture carries one reference, the caller's, which the Release below gives up.
      EXPECT_EQ(texture->RefCount(), 1u);
      EXPECT_EQ(cube->RefCount(), 1u);
      texture->Release();
      cube->Release();
    } else {
      EXPECT_EQ(result, BXERR_INVALIDCALL);
      EXPECT_EQ(cubeResult, BXERR_INVALIDCALL);
      EXPECT_EQ(texture, sentinel);
      EXPECT_EQ(cube, cubeSentinel);
    }
  }
}

TEST_F(PortDevice, OnlyOneDeviceAtATime) {
  LogCapture log;
  auto* const sentinel = reinterpret_cast<IDirect3DDevice9*>(0x1234);
  IDirect3DDevice9* second = sentinel;
  D3DPRESENT_PARAMETERS parameters = TestPresentParameters(kSize, kSize);
  // The fixture's device still exists, so this second creation must fail and leave both the out
  // pointer and the global instance as they were.
  EXPECT_EQ(d3d->CreateDevice(0, 1, window.get(), 0, &parameters, &second), BXERR_INVALIDCALL);
  EXPECT_EQ(second, sentinel);
  EXPECT_EQ(BXIDirect3DDevice::m_D3DDeviceInstance, device);
  EXPECT_TRUE(log.Contains("exists already"));
}

// A plain TEST without the fixture, because the fixture brings a working device and this case
// needs none to exist.
TEST(PortDeviceCreation, WithoutAGLContextCreationIsRefused) {
  ScopedEnvironment env;
  // SDL picks its video driver when video starts, so the variable has to be set before the window
  // and the device are made.
  env.Set("SDL_VIDEODRIVER", "dummy");  // no display: the window cannot open
  LogCapture log;
  BXWindow window(64, 64, false);
  IDirect3D9* d3d = Direct3DCreate9(32);
  auto* const sentinel = reinterpret_cast<IDirect3DDevice9*>(0x1234);
  IDirect3DDevice9* device = sentinel;
  D3DPRESENT_PARAMETERS parameters = TestPresentParameters(64, 64);
  EXPECT_EQ(d3d->CreateDevice(0, 1, &window, 0, &parameters, &device), BXERR_INVALIDCALL);
  EXPECT_EQ(device, sentinel);
  // A failed creation must leave neither global set, or a later creation would find a half-made
  // device in its way.
  EXPECT_EQ(BXIDirect3DDevice::m_D3DDeviceInstance, nullptr);
  EXPECT_EQ(BXGLBackBuffer::m_pInstance, nullptr);
  EXPECT_TRUE(log.Contains("no window"));
  // Release returns the references that remain. Zero shows that the failed creation kept none on
  // the Direct3D object.
  EXPECT_EQ(d3d->Release(), 0u);
}

}  // namespace
