/*
 * Turns the back buffer into a numbered image file, at once or at the next present. A request made
 * between FrameBegun and FramePresented only sets a flag, which the present consumes; otherwise
 * the shot is taken directly. Taking it means finding a free name, reading the back buffer into a
 * temporary surface and passing that through both SaveTGA overloads, the surface one locking the
 * pixels for the memory one. The flags and the counter are plain globals without locking, so calls
 * must stay on one thread.
 */
#include "render/Screenshot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "core/VekError.h"
#include "core/VekFile.h"
#include "port/BXPath.h"
#include "port/d3d/BXGLBackBuffer.h"
#include "port/d3d/BXGLReadBack.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DSurface.h"
#include "render/VuvRenderer.h"

namespace {

int gRequests = 0;
bool gFrameOpen = false;  // between the frame's first clear and its present
bool gDeferred = false;   // asked for while a frame was drawn
constexpr uint32_t kLockReadOnly = 0x10;
constexpr size_t kPathSize = 512;

}  // namespace

int Screenshot::GetRequestCount() { return gRequests; }

// The ends stay fixed at 0 and 255 while the middle is raised: 128 becomes 143. The clamp keeps
// the cast within a byte.
void Screenshot::BuildGammaTable(uint8_t table[256]) {
  const float exponent = 1.0f / 1.2f;
  for (int i = 0; i < 256; ++i) {
    const float v = std::clamp(std::pow(static_cast<float>(i) / 255.0f, exponent), 0.0f, 1.0f);
    table[i] = static_cast<uint8_t>(255.0f * v);
  }
}

// Searches from 0 each time, so a deleted image's number is used again. The 32 extra bytes hold
// the 20 characters added to the folder and the terminator.
std::string Screenshot::NextFileName(const char* folder) {
  char path[kPathSize + 32];
  for (int n = 0; n < kMaxFiles; ++n) {
    std::snprintf(path, sizeof path, "%s/screenshot_%04d.tga", folder, n);
    if (!VekFile::Exists(path)) return path;
  }
  return {};
}

int32_t Screenshot::SaveTGA(const uint8_t* pixels, uint32_t width, uint32_t height,
                            uint32_t pitch, const char* fileName, bool withAlpha) {
  uint8_t gamma[256];
  BuildGammaTable(gamma);
  if (!pixels || !fileName) return kResultCannotCreate;
  // Written under a temporary name and renamed when whole: a full disk leaves no cut image.
  const std::string partName = std::string(fileName) + ".part";
  VekFile file;
  if (!file.OpenCreate(partName.c_str())) {
    VEK_WARN("screenshot %s cannot be created", fileName);
    return kResultCannotCreate;
  }
  // Width and height are stored low byte first in 16 bits, so 1920 (0x0780) becomes 80 07 and
  // sizes above 65535 do not fit.
  const uint8_t header[18] = {
      0, 0, 2,                                                  // no id, no colour map, true colour
      0, 0, 0, 0, 0,                                            // colour map: none
      0, 0, 0, 0,                                               // x and y origin
      uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
      uint8_t(withAlpha ? 32 : 24),                             // bits per pixel
      0x20,                                                     // top row first
  };
  file.WriteData(header, sizeof header);
  const uint32_t bytesPerPixel = withAlpha ? 4 : 3;
  std::unique_ptr<uint8_t[]> row(new uint8_t[size_t(width) * bytesPerPixel + 1]);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* in = pixels + size_t(y) * pitch;
    uint8_t* out = row.get();
    // Memory holds red, green, blue, alpha; the file wants blue, green, red (, alpha).
    for (uint32_t x = 0; x < width; ++x, in += 4) {
      *out++ = gamma[in[2]];
      *out++ = gamma[in[1]];
      *out++ = gamma[in[0]];
      if (withAlpha) *out++ = in[3];
    }
    file.WriteData(row.get(), width * bytesPerPixel);
  }
  // The writes above are not tested one by one; the result of Close decides whether the file may
  // take its final name.
  const bool whole = file.Close();
  if (!whole || std::rename(partName.c_str(), fileName) != 0) {
    std::remove(partName.c_str());
    VEK_WARN("screenshot %s cannot be written whole (is the disk full?); none is kept", fileName);
    return kResultCannotCreate;
  }
  return 0;
}

int32_t Screenshot::SaveTGA(BXIDirect3DSurface* surface, const char* fileName, bool withAlpha) {
  if (!surface) return kResultCannotCreate;
  D3DLOCKED_RECT locked{};
  if (surface->LockRect(&locked, nullptr, kLockReadOnly) != D3D_OK) return kResultCannotCreate;
  const int32_t result =
      SaveTGA(static_cast<const uint8_t*>(locked.pBits), surface->GetWidth(), surface->GetHeight(),
              static_cast<uint32_t>(locked.Pitch), fileName, withAlpha);
  surface->UnlockRect();
  return result;
}

bool Screenshot::RequestScreenshot() {
  // Counted before the device check, so refused requests count too.
  ++gRequests;
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  if (!device || !device->GetBackBuffer()) return false;
  if (gFrameOpen) {
    // The back buffer holds a half-drawn frame: read it once it has been shown.
    gDeferred = true;
    return true;
  }
  return TakeNow();
}

void Screenshot::FrameBegun() { gFrameOpen = true; }

void Screenshot::FramePresented() {
  gFrameOpen = false;
  if (!gDeferred) return;
  // Cleared before the attempt, so a shot that fails is not tried again at every later present.
  // Its result is dropped, as the requester already got true.
  gDeferred = false;
  TakeNow();
}

bool Screenshot::TakeNow() {
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  if (!device || !device->GetBackBuffer()) return false;
  char folder[kPathSize];
  if (!BXPath_GetScreenshotPath("Korvalen", "ScreenShots", folder, sizeof folder)) return false;
  // The folder path ends with '/'; the names are built as folder '/' name.
  size_t length = std::char_traits<char>::length(folder);
  // The length test keeps a bare "/" from becoming an empty folder name.
  if (length > 1 && folder[length - 1] == '/') folder[--length] = '\0';
  const std::string path = NextFileName(folder);
  if (path.empty()) return false;

  const BXGLBackBuffer* backBuffer = device->GetBackBuffer();
  auto* surface = BXNew<D3DOffScreenSurface>(backBuffer->GetWidth(), backBuffer->GetHeight(),
                                             D3DFMT_A8R8G8B8, device);
  if (!surface) return false;
  D3DLOCKED_RECT locked{};
  bool read = false;
  if (surface->LockRect(&locked, nullptr, 0) == D3D_OK) {
    read = BXGLReadBackBuffer(backBuffer, static_cast<uint8_t*>(locked.pBits),
                              static_cast<uint32_t>(locked.Pitch));
    // Unlocked before saving, because SaveTGA locks the same surface again for reading.
    surface->UnlockRect();
  }
  const int32_t result = read ? SaveTGA(surface, path.c_str(), false) : kResultCannotCreate;
  surface->Release();
  // kResultCannotCreate has its top bit set and is negative as int32_t, so a failed read or save
  // yields false.
  return result >= 0;
}
