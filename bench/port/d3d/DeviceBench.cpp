// The graphics device's per-frame costs on Mesa's software renderer, on the benchmark's own
// X server: a frame's clear and present, a texture level's upload, and a copy between
// surfaces.

#include <benchmark/benchmark.h>

#include <cstring>

#include "BenchDevice.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DSurface.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "support/XvfbServer.h"

namespace {

void BM_ClearAndPresent(benchmark::State& state) {
  BenchDevice device;
  // Get() is null when the X server is not running or when CreateDevice fails. The return matters
  // as much as the error, since SkipWithError does not leave the function and the lines below
  // would use the null device.
  if (!device.Get()) return state.SkipWithError(XvfbServer::Shared().Error().c_str());
  for (auto _ : state) {
    device.Get()->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f,
                        0);
    device.Get()->Present();
  }
}
BENCHMARK(BM_ClearAndPresent)->Unit(benchmark::kMillisecond);

void BM_UploadLevel256(benchmark::State& state) {
  BenchDevice device;
  if (!device.Get()) return state.SkipWithError(XvfbServer::Shared().Error().c_str());
  IDirect3DTexture9* texture = nullptr;
  device.Get()->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
  uint8_t fill = 0;
  for (auto _ : state) {
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    // Fills the level as one run of 262,144 bytes, which holds only while a row is exactly 256 * 4
    // = 1024 bytes long. The fill value changes on every pass and wraps from 255 to 0, so no
    // upload repeats the bytes of the one before.
    std::memset(locked.pBits, ++fill, 256 * 256 * 4);
    texture->UnlockRect(0);
  }
  state.SetBytesProcessed(state.iterations() * 256 * 256 * 4);
  texture->Release();
}
BENCHMARK(BM_UploadLevel256)->Unit(benchmark::kMicrosecond);

void BM_StretchRectToRenderTarget(benchmark::State& state) {
  BenchDevice device;
  if (!device.Get()) return state.SkipWithError(XvfbServer::Shared().Error().c_str());
  IDirect3DTexture9* target = nullptr;
  device.Get()->CreateTexture(512, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                              D3DPOOL_DEFAULT, &target);
  for (auto _ : state) {
    // Null rectangles take both surfaces whole, so the 800 x 600 back buffer is scaled down to 512
    // x 512 here and not just copied.
    device.Get()->StretchRect(device.Get()->GetBackBufferSurface(), nullptr, target->GetLevel(0),
                              nullptr, D3DTEXF_NONE);
  }
  target->Release();
}
BENCHMARK(BM_StretchRectToRenderTarget)->Unit(benchmark::kMicrosecond);

}  // namespace
