/*
 * Locks texture levels and off-screen surfaces and compares pitch, size and byte offset with
 * values worked out by hand, for plain and block-compressed formats. It also checks which
 * rectangles and surfaces LockRect refuses, and that a refusal leaves the caller's struct alone.
 * Level surfaces come from GetLevel and are not released by the tests; releasing the texture is
 * enough.
 */
#include <gtest/gtest.h>

#include "port/d3d/BXIDirect3DSurface.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "tests/port/d3d/D3DDeviceFixture.h"
#include "support/LogCapture.h"

namespace {

using PortSurface = D3DDeviceFixture;

TEST_F(PortSurface, LockOffsetsPitchesAndSizes) {
  struct Case {
    const char* name;
    uint32_t width, height;
    D3DFORMAT format;
    RECT rect;
    // The pitch is the bytes in one row of texels, or in one row of 4x4 blocks for the DXT
    // formats. A level smaller than a block is described with the block's width, so 2 becomes 4.
    uint32_t pitch, size, describedWidth;
    size_t offset;
  };
  // In the first case two rows of 256 bytes and 8 texels of 4 bytes give 544, and 64 rows give
  // 16384. DXT1 has 16 blocks of 8 bytes in a row, so the pitch is 128, and 16 block rows make
  // 2048. L8 at (3, 1) is 16 + 3 = 19.
  const Case cases[] = {
      {"A8R8G8B8 at (8, 2)", 64, 64, D3DFMT_A8R8G8B8, {8, 2, 16, 4}, 256, 16384, 64, 544},
      // Blocks: two block rows of 256 bytes and two blocks of 16 bytes.
      {"DXT5 at (8, 8)", 64, 64, D3DFMT_DXT5, {8, 8, 16, 16}, 256, 4096, 64, 544},
      {"DXT1 at (4, 4)", 64, 64, D3DFMT_DXT1, {4, 4, 8, 8}, 128, 2048, 64, 128 + 8},
      // A 2x2 DXT1 level is one whole 4x4 block.
      {"DXT1 2x2", 2, 2, D3DFMT_DXT1, {0, 0, 4, 4}, 8, 8, 4, 0},
      {"L8 at (3, 1)", 16, 8, D3DFMT_L8, {3, 1, 4, 2}, 16, 128, 16, 19},
      {"R5G6B5 at (1, 1)", 8, 8, D3DFMT_R5G6B5, {1, 1, 8, 8}, 16, 128, 8, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(c.width, c.height, 1, 0, c.format, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    BXIDirect3DSurface* level = texture->GetLevel(0);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(level->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, c.size);
    EXPECT_EQ(desc.Width, c.describedWidth);
    EXPECT_EQ(desc.Format, c.format);
    EXPECT_EQ(desc.Type, D3DRTYPE_SURFACE);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    D3DLOCKED_RECT whole{}, part{};
    // The whole lock supplies the start address that the offset is measured from, so the copy must
    // stay in place between the two locks.
    ASSERT_EQ(level->LockRect(&whole, nullptr, D3DLOCK_READONLY), D3D_OK);
    ASSERT_EQ(level->UnlockRect(), D3D_OK);
    ASSERT_EQ(level->LockRect(&part, &c.rect, D3DLOCK_READONLY), D3D_OK);
    ASSERT_EQ(level->UnlockRect(), D3D_OK);
    EXPECT_EQ(whole.Pitch, static_cast<int32_t>(c.pitch));
    EXPECT_EQ(static_cast<uint8_t*>(part.pBits) - static_cast<uint8_t*>(whole.pBits),
              static_cast<ptrdiff_t>(c.offset));
    texture->Release();
  }
}

TEST_F(PortSurface, BadRectanglesAndSurfacesWithoutACopyAreRefused) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
            D3D_OK);
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                  D3DPOOL_DEFAULT, &target),
            D3D_OK);
  const RECT bad[] = {
      {0, 0, 17, 4},   // past the right edge
      {0, 12, 4, 17},  // past the bottom
      {-1, 0, 4, 4},   // before the left edge
      {4, 4, 4, 8},    // empty
      {8, 8, 4, 12},   // inverted
  };
  LogCapture log;
  int warnings = 0;
  for (const RECT& rect : bad) {
    SCOPED_TRACE(testing::Message()
                 << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom);
    // A successful lock would give a pitch of 16 * 4 = 64, so 77 shows that nothing was written.
    D3DLOCKED_RECT locked = {77, nullptr};
    EXPECT_EQ(texture->LockRect(0, &locked, &rect, 0), BXERR_INVALIDCALL);
    EXPECT_EQ(locked.Pitch, 77);  // untouched
    EXPECT_EQ(locked.pBits, nullptr);
    ++warnings;
  }
  // The pool and usage decide here, not the rectangle: these surfaces refuse even a lock of the
  // whole surface.
  BXIDirect3DSurface* withoutCopy[] = {target->GetLevel(0), BackBuffer(),
                                       device->GetDepthStencilSurface()};
  for (BXIDirect3DSurface* surface : withoutCopy) {
    D3DLOCKED_RECT locked = {77, nullptr};
    EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), BXERR_INVALIDCALL);
    EXPECT_EQ(locked.Pitch, 77);
    ++warnings;
  }
  EXPECT_EQ(log.Count(), static_cast<size_t>(warnings));
  target->Release();
  texture->Release();
}

TEST_F(PortSurface, OffScreenSurfacesLockTheirOwnMemory) {
  auto* surface = BXNew<D3DOffScreenSurface>(32u, 16u, D3DFMT_A8R8G8B8, device);
  D3DLOCKED_RECT locked{};
  // The rectangle starts at row 1, texel 2, which is byte 1 * 128 + 2 * 4 = 136 of the surface;
  // the second lock looks for the written value there.
  const RECT rect = {2, 1, 4, 2};
  ASSERT_EQ(surface->LockRect(&locked, &rect, 0), D3D_OK);
  EXPECT_EQ(locked.Pitch, 128);
  static_cast<uint8_t*>(locked.pBits)[0] = 0xAB;
  ASSERT_EQ(surface->UnlockRect(), D3D_OK);
  ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[128 + 8], 0xAB);
  EXPECT_EQ(surface->GetWidth(), 32u);
  EXPECT_FALSE(surface->SetAsDrawable(nullptr));
  EXPECT_EQ(surface->Release(), 0u);
}

}  // namespace
