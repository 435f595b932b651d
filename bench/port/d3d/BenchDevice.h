#pragma once
// A windowed graphics device on the benchmark's own X server, released at the end of the
// benchmark. Get() is null when no device could be made.

#include <memory>

#include "port/BXWindow.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "support/PresentParameters.h"
#include "support/XvfbServer.h"

class BenchDevice {
 public:
  explicit BenchDevice(uint32_t width = 800, uint32_t height = 600) {
    if (!XvfbServer::Shared().Running()) return;
    mWindow = std::make_unique<BXWindow>(800, 600, false);
    mD3D = Direct3DCreate9(32);
    D3DPRESENT_PARAMETERS parameters = TestPresentParameters(width, height);
    if (mD3D->CreateDevice(0, 1, mWindow.get(), 0, &parameters, &mDevice) != D3D_OK) {
      mDevice = nullptr;
    }
  }
  ~BenchDevice() {
    BXSafeRelease(mDevice);
    BXSafeRelease(mD3D);
  }
  BenchDevice(const BenchDevice&) = delete;
  BenchDevice& operator=(const BenchDevice&) = delete;
  IDirect3DDevice9* Get() const { return mDevice; }

 private:
  std::unique_ptr<BXWindow> mWindow;
  IDirect3D9* mD3D = nullptr;
  IDirect3DDevice9* mDevice = nullptr;
};
