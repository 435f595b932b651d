// The device's life: made once per run, reset for every game state; frames and scenes,
// targets, viewport, clears, display modes, the render options and the reset functions.

#include "render/VuvRenderer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/VekClock.h"
#include "core/VekError.h"
#include "core/VekNotBuilt.h"
#include "port/d3d/BXGL.h"
#include "port/d3d/BXGLCallCount.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DSurface.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "port/d3d/BXRes.h"
#include "render/InterfaceScreenArea.h"
#include "render/Screenshot.h"
#include "render/VuvAutoSettings.h"
#include "render/VuvParticleRenderer.h"
#include "render/VuvTexture.h"
#include "render/VuvVideoConfig.h"
#include "render/detail/VuvRendererData.h"
#include "render/pcVuvDeviceEnumerator.h"
#include "render/pcVuvVertexBuffer.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/pcVuvShader.h"

using vuv::detail::Data;
using vuv::detail::RendererData;

namespace {

// The largest texture side assumed where the device reports none.
constexpr uint32_t kMaxTextureSize = 2048;
constexpr float kMaxZ24 = 16777215.0f;
constexpr float kMaxZ16 = 65535.0f;

struct SetupData {
  RenderOptionsT options = {};
  BXWindow* mainWindow = nullptr;
  bool windowed = true;
  IDirect3D9* d3d = nullptr;
  D3DPRESENT_PARAMETERS parameters = {};
  VuvColor clearColor = {0, 0, 0, 0};
  uint32_t frameNumber = 0;
  bool refractionWanted = false;  // an item reading buffer 2 was submitted since the last take
  float aspectRatio = 0.75f;
  IDirect3DTexture9* buffers[VuvRenderer::kNumBuffers] = {};
  // Their wrappers, made when first asked for; plain pointers, dropped with the buffers (never
  // by a destructor at exit, after the texture lists they leave).
  VuvTexture* bufferTextures[VuvRenderer::kNumBuffers] = {};
  IDirect3DTexture9* renderTarget = nullptr;
  BXIDirect3DSurface* depthTarget = nullptr;
  float maxZDepth = kMaxZ24;
  VuvRenderer::VuvViewport normalizedViewport = {0.0f, 0.0f, 1.0f, 1.0f};
  D3DVIEWPORT9 viewport = {0, 0, 800, 600, 0.0f, 1.0f};
  VuvRenderer::ResetFunction resetFunctions[VuvRenderer::kMaxResetFunctions] = {};
  uint32_t numResetFunctions = 0;
  VuvRenderer::CreateDeviceFunction createDevice = nullptr;
};

SetupData& Setup() {
  static SetupData data;
  return data;
}

HRESULT CreateRealDevice(BXWindow* window, D3DPRESENT_PARAMETERS* parameters,
                         IDirect3DDevice9** device) {
  return Setup().d3d->CreateDevice(0, 1, window, 0, parameters, device);
}

void ReleaseBuffers() {
  for (VuvTexture*& wrapper : Setup().bufferTextures) {
    delete wrapper;
    wrapper = nullptr;
  }
  for (IDirect3DTexture9*& buffer : Setup().buffers) BXSafeRelease(buffer);
}

void ReleaseDevice() {
  ReleaseBuffers();
  BXSafeRelease(Data().device);
  BXSafeRelease(Setup().d3d);
}

// The largest power of two not above either limit.
uint32_t PowerOfTwoBelow(uint32_t a, uint32_t b) {
  for (uint32_t p = 0x80000000u; p > 1; p >>= 1) {
    if (p <= a && p <= b) return p;
  }
  return 1;
}

float MaxZFor(const BXIDirect3DSurface* depth) {
  if (!depth) return kMaxZ24;
  const D3DFORMAT format = depth->GetFormat();
  return format == D3DFMT_D16 || format == D3DFMT_D15S1 ? kMaxZ16 : kMaxZ24;
}

// The current target's size in pixels.
void TargetSize(uint32_t& width, uint32_t& height) {
  const BXIDirect3DSurface* target =
      Data().device ? Data().device->GetRenderTargetSurface() : nullptr;
  width = target ? target->GetWidth() : Setup().parameters.BackBufferWidth;
  height = target ? target->GetHeight() : Setup().parameters.BackBufferHeight;
}

void CreateBuffers() {
  SetupData& s = Setup();
  IDirect3DDevice9* device = Data().device;
  if (!device) return;
  ReleaseBuffers();
  static constexpr uint32_t kUsage[VuvRenderer::kNumBuffers] = {1, 1, 0x10000001, 0x10000001};
  const uint32_t maxTexture = device->GetMaxTextureSize() ? device->GetMaxTextureSize() : kMaxTextureSize;
  for (uint32_t slot = 0; slot < VuvRenderer::kNumBuffers; ++slot) {
    uint32_t width, height;
    VuvRenderer::pcBufferSize(slot, s.parameters.BackBufferWidth, s.parameters.BackBufferHeight,
                              maxTexture, Data().caps.nonpow2textures, width, height);
    if (device->CreateTexture(width, height, 1, kUsage[slot] & 0xFFFF, D3DFMT_A8R8G8B8,
                              D3DPOOL_DEFAULT, &s.buffers[slot]) != D3D_OK) {
      VEK_WARN("buffer slot %u (%ux%u) could not be made; its users skip it", slot, width, height);
      s.buffers[slot] = nullptr;
    }
  }
}

// The frame report's counts since its last line. The GL calls are counted through the port
// layer's call counter, made while the report is on and a device exists.
struct FrameCounter {
  bool on = false;
  uint64_t start = 0;  // microseconds of the last report (or of switching on)
  uint32_t frames = 0;
  uint64_t glCalls = 0, draws = 0;
  std::unique_ptr<BXGLCallCount> calls;
  VuvRenderer::FrameReport last;
};
FrameCounter& Counter() {
  static FrameCounter counter;
  return counter;
}

void CountFrame() {
  FrameCounter& f = Counter();
  if (!f.on) return;
  ++f.frames;
  if (f.calls) {
    f.glCalls += uint64_t(f.calls->Total());
    f.draws += uint64_t(f.calls->Of<&BXGLFunctions::DrawArrays>() +
                        f.calls->Of<&BXGLFunctions::DrawRangeElements>());
    f.calls->Reset();
  } else if (Data().device) {
    f.calls = std::make_unique<BXGLCallCount>();  // counts from the next frame on
    f.frames = 0;
    f.start = VekClock::Now();
    return;
  }
  const uint64_t now = VekClock::Now();
  if (now - f.start < 1000000) return;
  const float seconds = float(now - f.start) / 1.0e6f;
  const float n = float(f.frames);
  f.last = {f.frames, n / seconds, 1000.0f * seconds / n, float(f.glCalls) / n,
            float(f.draws) / n};
  VEK_WARNING(VuvWarning::kInform,
              "frame: %.1f fps, %.2f ms a frame, %.0f GL calls and %.0f draws a frame",
              f.last.fps, f.last.milliseconds, f.last.glCalls, f.last.draws);
  f.start = now;
  f.frames = 0;
  f.glCalls = f.draws = 0;
}

const char* const kPipelineNames[3] = {"fixed function", "first programmable generation",
                                      "second programmable generation"};

// The pipeline the program draws with: the level the capability file (or the caller) asks
// for, lowered to what the device runs. Both programmable generations need ARB vertex
// programs and, for their pixel programs, ARB fragment programs: the only pixel programs this
// platform runs. Without a device nothing is drawn, and the file's level is not taken, so the
// shader kinds keep the fixed-function definitions that need no level data.
void ChoosePipeline(IDirect3DDevice9* device, uint32_t beforeInit, RenderCapsT& caps) {
  if (!device) {
    caps.pipeline = beforeInit;
    return;
  }
  const bool programs = device->GetVertexProgramManager() != nullptr &&
                        device->GetPixelShaderManager(kBXPSTypeARB) != nullptr;
  const uint32_t limit = programs ? 2 : 0;
  caps.pipeline = std::min<uint32_t>(caps.pipeline, 2);
  if (caps.pipeline > limit) {
    VEK_WARN("renderer: pipeline %u asked for, but the device runs no ARB vertex and fragment "
             "programs; pipeline %u", caps.pipeline, limit);
    caps.pipeline = limit;
  }
  VEK_WARNING(VuvWarning::kInform, "renderer: pipeline %u (%s)", caps.pipeline,
              kPipelineNames[caps.pipeline]);
}

}  // namespace

namespace vuv::detail {
RendererData& Data() {
  // Lives for the run. Zeroed memory from the system: the pools left without an initialiser
  // read as zero and are not written before they are used.
  static RendererData* data = [] {
    void* bytes = std::calloc(1, sizeof(RendererData));
    if (!bytes) VekFatal("out of memory: no room for the renderer's state");
    return ::new (bytes) RendererData;
  }();
  return *data;
}
}  // namespace vuv::detail

void VuvRenderer::pcSetMainWindow(BXWindow* window, bool windowed) {
  Setup().mainWindow = window;
  Setup().windowed = windowed;
  if (!window) ReleaseDevice();
}

IDirect3DDevice9* VuvRenderer::pcGetDevice() { return Data().device; }

void VuvRenderer::pcSetRenderOptions(const RenderOptionsT& options) { Setup().options = options; }
const RenderOptionsT& VuvRenderer::pcGetRenderOptions() { return Setup().options; }
uint32_t VuvRenderer::pcGetDeviceCaps() { return Data().device ? kCapsParticleBlur : 0; }

bool VuvRenderer::pcSetDisplayMode(uint32_t width, uint32_t height, uint32_t multisampleType,
                                   uint32_t multisampleQuality, bool windowed, bool vsync) {
  D3DPRESENT_PARAMETERS& p = Setup().parameters;
  p.BackBufferWidth = width;
  p.BackBufferHeight = height;
  p.MultiSampleType = multisampleType;
  p.MultiSampleQuality = multisampleQuality;
  p.Windowed = windowed ? 1 : 0;
  p.PresentationInterval = vsync ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
  return true;
}

void VuvRenderer::pcSetParticleBlur(bool on) { VuvParticleRenderer::s_blurEnable = on; }

void VuvRenderer::Read(VekFileChunk& chunk) {
  // Shader programs are made for the device: without one (rendering off, or its window gone
  // since the last set-up) a level's definitions are passed over.
  if (Data().renderingOff || !Data().device) return;
  pcVuvShader::Read(chunk);
}

bool VuvRenderer::pcHasCreateDeviceFunction() { return Setup().createDevice != nullptr; }

void VuvRenderer::pcSetCreateDeviceFunction(CreateDeviceFunction function) {
  Setup().createDevice = function;
}

void VuvRenderer::InitStatic() {
  // The kinds register before any level is read, with rendering off as well.
  pcRegisterShaderKinds();
  SetupData& s = Setup();
  RenderOptionsT& o = s.options;
  for (uint32_t& level : o.values) level = 2;
  for (uint8_t& flag : o.flags) flag = 1;
  for (float& level : o.levels) level = 0.5f;
  s.numResetFunctions = 0;
  D3DPRESENT_PARAMETERS& p = s.parameters;
  p = {};
  p.BackBufferWidth = 800;
  p.BackBufferHeight = 600;
  p.BackBufferFormat = D3DFMT_A8R8G8B8;
  p.BackBufferCount = 1;
  p.SwapEffect = 1;
  p.Windowed = s.windowed ? 1 : 0;
  p.EnableAutoDepthStencil = 1;
  p.AutoDepthStencilFormat = D3DFMT_D24S8;
  p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;

  // Without a main window rendering is off: no device, nothing drawn.
  Data().renderingOff = s.mainWindow == nullptr;
  if (Data().renderingOff || Data().device) return;
  if (!s.createDevice) {
    if (!s.d3d) s.d3d = Direct3DCreate9(32);
    if (!s.d3d) VekFatal("Cannot create Direct3D interface!");
  }
  IDirect3DDevice9* device = nullptr;
  const HRESULT result = (s.createDevice ? s.createDevice : CreateRealDevice)(s.mainWindow, &p, &device);
  if (result != D3D_OK || !device) {
    VekFatal("Cannot create Direct3D device! Error: 0x%x", static_cast<unsigned>(result));
  }
  Data().device = device;
  pcVuvDeviceEnumerator::Init(device);
  pcVuvDeviceEnumerator::Enumerate(8, 8, 24, 8);
}

void VuvRenderer::Init() {
  SetupData& s = Setup();
  RendererData& d = Data();
  s.aspectRatio = 0.75f;
  // The caps' defaults, then the capability file's overrides; the copy-back mode of the back
  // buffer is kept, and so is a pipeline level set before Init unless the file names one.
  const RenderCapsT previous = d.caps;
  d.caps = RenderCapsT{};
  d.caps.backBufferCopy = previous.backBufferCopy;
  d.caps.pipeline = previous.pipeline;
  VuvVideoConfig::VidMode_ApplyRenderCapOverrides(d.caps);
  ChoosePipeline(d.device, previous.pipeline, d.caps);
  if (d.device) {
    if (d.device->Reset(&s.parameters) != D3D_OK) VEK_WARN("the device could not be reset");
    CreateBuffers();
  }
  d.camera = nullptr;
  s.frameNumber = 0;
  d.stencilShadowLength = 500.0f;
  d.stencilShadowZFail = true;
  d.zPrepassShader = nullptr;
  d.screenSpaceShadows = false;
  d.immediateMode = 0;
  d.fogEnable = false;
  d.fogColor = VuvColor::BLACK;
  internalResetState();
  // The full-screen interface covers the back buffer, with a centred safe zone of 0.9.
  InterfaceScreenArea::sFull.SetDimensions(s.parameters.BackBufferWidth, s.parameters.BackBufferHeight);
  InterfaceScreenArea::sFull.SetSafeZone(0.9f, 0.9f, 0.05f, 0.05f);
  s.clearColor = {0, 0, 0, 0};
  s.renderTarget = nullptr;
  s.depthTarget = d.device ? d.device->GetDepthStencilSurface() : nullptr;
  s.maxZDepth = kMaxZ24;
  s.normalizedViewport = {0.0f, 0.0f, 1.0f, 1.0f};
  pcSetViewport(s.normalizedViewport);
  pcVuvVertexBuffer::Init();
  pcVuvIndexBuffer::Init();
  pcVuvVertexFormat::Init();
  pcVuvShader::Init();
  internalRewindPools();
  vuv::detail::ResetReservedLightingStates();
  d.staticLighting = d.dynamicLighting = GetZeroLightingState();
  // With nothing drawn there is no device to measure.
  if (!d.renderingOff) VuvAutoSettings::DoAutoDetection();
}

void VuvRenderer::Cleanup() {
  SetupData& s = Setup();
  RendererData& d = Data();
  pcFlush(0);
  if (d.zPrepassShader) d.zPrepassShader->Release();
  d.zPrepassShader = nullptr;
  if (d.device) {
    d.device->SetStreamSource(0, nullptr, 0, 0);
    d.device->SetIndices(nullptr);
    d.device->SetVertexDeclaration(nullptr);
  }
  for (const pcVuvVertexBuffer*& stream : d.streams) stream = nullptr;
  d.format = nullptr;
  pcVuvShader::Cleanup();
  pcVuvVertexBuffer::Cleanup();
  pcVuvIndexBuffer::Cleanup();
  pcVuvVertexFormat::Cleanup();
  ReleaseBuffers();
  s.renderTarget = nullptr;
  s.depthTarget = nullptr;
  d.camera = nullptr;
  s.frameNumber = 0;
  // Queued items give back their references before the queues are emptied.
  for (uint32_t i = 0; i < d.itemCursor; ++i) d.items[i].Release();
  vuv::detail::ClearQueues();
  internalRewindPools();
  d.dirtyFirst = kNumVSConstants;
  d.dirtyLast = 0;
  for (pcVuvVertexShaderConstantRegister& r : d.constants) r.Set(0.0f, 0.0f, 0.0f, 0.0f);
  d.immediateMode = 0;
  vuv::detail::ResetReservedLightingStates();
  d.lightingStates[vuv::detail::kUnlitLightingState] = {};
  d.staticLighting = d.dynamicLighting = GetZeroLightingState();
}

void VuvRenderer::BeginFrame() {
  if (!Data().device) return;
  Data().device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                       vuv::detail::ToArgb(Setup().clearColor), 1.0f, 0);
  ++Setup().frameNumber;
  Screenshot::FrameBegun();
}

void VuvRenderer::EndFrame() {
  pcVuvVertexBuffer::FlushAllDynamicVertexBuffers();
  pcVuvIndexBuffer::FlushAllDynamicIndexBuffers();
  if (Data().device) Data().device->Present();
  // A screenshot asked for while this frame was drawn reads the image just shown.
  Screenshot::FramePresented();
  CountFrame();
}

void VuvRenderer::pcSetFrameReport(bool on) {
  FrameCounter& f = Counter();
  f = FrameCounter{};
  f.on = on;
  f.start = VekClock::Now();
}

bool VuvRenderer::pcGetFrameReport(FrameReport& report) {
  report = Counter().last;
  return report.frames != 0;
}

void VuvRenderer::BeginScene() {
  if (Data().renderingOff) return;
  internalRewindPools();
  vuv::detail::UpdateSceneConstants();
}

void VuvRenderer::EndScene() {
  if (Data().renderingOff) return;
  pcFlush(63);
  Data().staticLighting = Data().dynamicLighting = GetZeroLightingState();
  pcSubmit();
}

void VuvRenderer::pcSubmit() {
  // The driver starts on what it was given while the caller goes on to the next part of the
  // frame (a processor rasteriser otherwise begins only when something reads the target).
  if (Data().device != nullptr && gGL.Flush != nullptr) gGL.Flush();
}

uint32_t VuvRenderer::GetFrameNumber() { return Setup().frameNumber; }
void VuvRenderer::SetFrameNumber(uint32_t frame) { Setup().frameNumber = frame; }
float VuvRenderer::GetScreenAspectRatio() { return Setup().aspectRatio; }
void VuvRenderer::OpenDynamic() {}
void VuvRenderer::SetTimeBase(const VekTimeBase* timeBase) { Data().timeBase = timeBase; }

void VuvRenderer::pcClear(uint32_t flags, VuvColor color, float depth, uint32_t stencil) {
  if (!Data().device) return;
  Data().device->Clear(flags & 7, vuv::detail::ToArgb(color), depth, stencil);
}

void VuvRenderer::pcSetClearColor(const VuvColor& color) { Setup().clearColor = color; }
VuvColor VuvRenderer::pcGetClearColor() { return Setup().clearColor; }

void VuvRenderer::pcSetViewport(const VuvViewport& v) {
  SetupData& s = Setup();
  uint32_t width, height;
  TargetSize(width, height);
  s.viewport.X = static_cast<uint32_t>(v.x * static_cast<float>(width));
  s.viewport.Y = static_cast<uint32_t>(v.y * static_cast<float>(height));
  s.viewport.Width = static_cast<uint32_t>(v.width * static_cast<float>(width));
  s.viewport.Height = static_cast<uint32_t>(v.height * static_cast<float>(height));
  s.normalizedViewport = v;
  // The view's rectangle is measured from the target's top left corner, as every screen
  // position in the game is; GL measures a viewport's y from the target's bottom, so the
  // device gets the rows below the view.
  D3DVIEWPORT9 rows = s.viewport;
  rows.Y = height > s.viewport.Y + s.viewport.Height ? height - s.viewport.Y - s.viewport.Height : 0;
  if (Data().device) Data().device->SetViewport(&rows);
}

void VuvRenderer::pcGetViewport(VuvViewport& viewport) { viewport = Setup().normalizedViewport; }

void VuvRenderer::pcGetViewportExtents(float& left, float& top, float& right, float& bottom) {
  const D3DVIEWPORT9& v = Setup().viewport;
  left = static_cast<float>(v.X);
  top = static_cast<float>(v.Y);
  right = static_cast<float>(v.X + v.Width);
  bottom = static_cast<float>(v.Y + v.Height);
}

RECT VuvRenderer::pcGetViewportRect() {
  const D3DVIEWPORT9& v = Setup().viewport;
  return RECT{int32_t(v.X), int32_t(v.Y), int32_t(v.X + v.Width), int32_t(v.Y + v.Height)};
}

VekVector3 VuvRenderer::TransformProjectionPointToScreenSpace(const VekVector3& p) {
  const D3DVIEWPORT9& v = Setup().viewport;
  return VekVector3(static_cast<float>(v.Width) * (p.x + 1.0f) * 0.5f + static_cast<float>(v.X),
                    static_cast<float>(v.Height) * (p.y + 1.0f) * 0.5f + static_cast<float>(v.Y),
                    v.MaxZ * p.z);
}

void VuvRenderer::pcGetPixelViewport(uint32_t& x, uint32_t& y, uint32_t& width, uint32_t& height) {
  const D3DVIEWPORT9& v = Setup().viewport;
  x = v.X;
  y = v.Y;
  width = v.Width;
  height = v.Height;
}

void VuvRenderer::pcSetRenderTarget(IDirect3DTexture9* target, BXIDirect3DSurface* depth) {
  SetupData& s = Setup();
  s.depthTarget = depth;
  s.maxZDepth = MaxZFor(depth);
  s.renderTarget = target;
  if (IDirect3DDevice9* device = Data().device) {
    BXIDirect3DSurface* colour = target ? target->GetLevel(0) : device->GetBackBufferSurface();
    if (colour && colour != device->GetRenderTargetSurface()) {
      pcSubmit();
      device->SetRenderTarget(colour);
    }
    // No depth surface draws without one: the one before (the back buffer's, of another size
    // and content) must not test a buffer's draws. Callers put theirs back when they are done.
    device->SetDepthStencilSurface(depth);
  }
  pcSetViewport({0.0f, 0.0f, 1.0f, 1.0f});
}

IDirect3DTexture9* VuvRenderer::pcGetRenderTarget() { return Setup().renderTarget; }
BXIDirect3DSurface* VuvRenderer::pcGetDepthTarget() { return Setup().depthTarget; }
float VuvRenderer::pcGetMaxZDepth() { return Setup().maxZDepth; }

bool VuvRenderer::pcCheckDepthStencilMatch(uint32_t, uint32_t depthFormat) {
  return depthFormat == D3DFMT_D24S8 || depthFormat == D3DFMT_D24X8;
}

void VuvRenderer::pcWantRefractionBuffer() { Setup().refractionWanted = true; }
bool VuvRenderer::pcTakeRefractionWanted() { return std::exchange(Setup().refractionWanted, false); }

IDirect3DTexture9* VuvRenderer::pcGetBuffer(uint32_t slot) {
  return slot < kNumBuffers ? Setup().buffers[slot] : nullptr;
}

const VuvTexture* VuvRenderer::pcGetBufferTexture(uint32_t slot) {
  if (slot >= kNumBuffers || Setup().buffers[slot] == nullptr) return nullptr;
  VuvTexture*& wrapper = Setup().bufferTextures[slot];
  // A device reset remakes a wrapper's texture on its own: it then wraps the buffer no more.
  if (wrapper == nullptr || wrapper->GetDeviceTexture() != Setup().buffers[slot]) {
    // The new wrapper is made before the old one goes, so that the state cache, which knows
    // textures by address, never takes it for the old one.
    VuvTexture* made = new VuvTexture(Setup().buffers[slot], 0);
    delete wrapper;
    wrapper = made;
  }
  return wrapper;
}

void VuvRenderer::pcBufferSize(uint32_t slot, uint32_t backWidth, uint32_t backHeight,
                               uint32_t maxTexture, uint32_t nonPow2, uint32_t& width,
                               uint32_t& height) {
  const uint32_t w = PowerOfTwoBelow(backWidth, maxTexture);
  const uint32_t h = PowerOfTwoBelow(backHeight, maxTexture);
  const uint32_t cap = slot == 2 ? 256 : slot == 1 ? 0xFFFFFFFFu : 512;
  width = std::min(w, cap);
  height = std::min(h, cap);
  if (slot == 1 && nonPow2 != 0) {
    width = backWidth;
    height = backHeight;
  }
}

uint32_t VuvRenderer::pcGetValidDisplayModes(D3DDISPLAYMODE* modes, uint32_t maxModes,
                                             uint32_t minWidth, uint32_t minHeight) {
  std::vector<int> widths, heights, rates;
  if (!BXRes::GetResolutionTable(widths, heights, rates)) return 0;
  uint32_t count = 0;
  for (size_t i = 0; i < widths.size() && count < maxModes; ++i) {
    if (widths[i] < 0 || heights[i] < 0) continue;
    const auto w = static_cast<uint32_t>(widths[i]);
    const auto h = static_cast<uint32_t>(heights[i]);
    if (w < minWidth || h < minHeight) continue;
    bool seen = false;
    for (uint32_t j = 0; j < count && !seen; ++j) seen = modes[j].Width == w && modes[j].Height == h;
    if (seen) continue;
    modes[count++] = {w, h, static_cast<uint32_t>(std::max(rates[i], 0)), D3DFMT_A8R8G8B8};
  }
  return count;
}

bool VuvRenderer::pcRegisterResetFunction(ResetFunction function) {
  SetupData& s = Setup();
  for (uint32_t i = 0; i < s.numResetFunctions; ++i) {
    if (s.resetFunctions[i] == function) return false;
  }
  if (s.numResetFunctions >= kMaxResetFunctions) return false;
  s.resetFunctions[s.numResetFunctions++] = function;
  return true;
}

void VuvRenderer::pcUnregisterResetFunction(ResetFunction function) {
  SetupData& s = Setup();
  for (uint32_t i = 0; i < s.numResetFunctions; ++i) {
    if (s.resetFunctions[i] != function) continue;
    s.resetFunctions[i] = s.resetFunctions[--s.numResetFunctions];
    return;
  }
}

uint32_t VuvRenderer::pcGetNumResetFunctions() { return Setup().numResetFunctions; }
