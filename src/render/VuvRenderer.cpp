#include "render/VuvRenderer.h"

#include "core/VekError.h"
#include "core/VekNotBuilt.h"
#include "port/d3d/BXIDirect3DDevice.h"

namespace {
RenderOptionsT sOptions = {};
BXWindow* sMainWindow = nullptr;
bool sWindowed = true;
IDirect3D9* sD3D = nullptr;
IDirect3DDevice9* sDevice = nullptr;

void ReleaseDevice() {
  BXSafeRelease(sDevice);
  BXSafeRelease(sD3D);
}
}  // namespace

void VuvRenderer::pcSetMainWindow(BXWindow* window, bool windowed) {
  sMainWindow = window;
  sWindowed = windowed;
  if (!window) ReleaseDevice();
}

IDirect3DDevice9* VuvRenderer::pcGetDevice() { return sDevice; }

void VuvRenderer::pcSetRenderOptions(const RenderOptionsT& options) { sOptions = options; }
const RenderOptionsT& VuvRenderer::pcGetRenderOptions() { return sOptions; }
uint32_t VuvRenderer::pcGetDeviceCaps() { return 0; }
bool VuvRenderer::pcSetDisplayMode(uint32_t, uint32_t, uint32_t, uint32_t, bool, bool) {
  VEK_NOT_BUILT("VuvRenderer::pcSetDisplayMode");
  return false;
}
void VuvRenderer::pcSetParticleBlur(bool) {}
void VuvRenderer::pcSetParticleDistanceBias(float) {}
bool VuvRenderer::pcHasColorControl() { return false; }
void VuvRenderer::pcSetColorLevels(float, float) {}
void VuvRenderer::pcApplyColorControl() {}

void VuvRenderer::Read(VekFileChunk&) { VEK_NOT_BUILT("VuvRenderer::Read"); }
void VuvRenderer::InitStatic() {
  VEK_NOT_BUILT("VuvRenderer::InitStatic");
  if (!sMainWindow || sDevice) return;
  sD3D = Direct3DCreate9(32);
  // The back buffer the renderer starts with: 800x600, 32-bit colour, D24S8, no waiting.
  D3DPRESENT_PARAMETERS parameters{};
  parameters.BackBufferWidth = 800;
  parameters.BackBufferHeight = 600;
  parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = 1;
  parameters.Windowed = sWindowed ? 1 : 0;
  parameters.EnableAutoDepthStencil = 1;
  parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
  parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  const HRESULT result = sD3D->CreateDevice(0, 1, sMainWindow, 0, &parameters, &sDevice);
  if (result != D3D_OK) {
    VekFatal("Cannot create Direct3D device! Error: 0x%x", static_cast<unsigned>(result));
  }
}

void VuvRenderer::BeginFrame() {
  if (!sDevice) return;
  sDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
}

void VuvRenderer::EndFrame() {
  if (sDevice) sDevice->Present();
}
void VuvRenderer::OpenDynamic() { VEK_NOT_BUILT("VuvRenderer::OpenDynamic"); }
void VuvRenderer::SetTimeBase(const VekTimeBase*) {}
void VuvRenderer::Init() { VEK_NOT_BUILT("VuvRenderer::Init"); }
void VuvRenderer::SetFogEnable(bool) {}
void VuvRenderer::Cleanup() {}
