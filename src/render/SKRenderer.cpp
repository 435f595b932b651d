/*
 * Draws each frame view by view and keeps the state for it: views and cameras, distance ranges,
 * the phase lists of renderables, and the targets for reflections, the far scene and the previous
 * picture. Init sets this up and Cleanup empties it; between them renderables enter and leave the
 * lists and Render walks them. For a view with its scene on, Render calls RenderReflections and
 * RenderFarScene, then draws the near scene, first person and screen phases, and last the
 * interface through its hooks. These passes reach the device through the replaceable FrameDevice,
 * and a pass that changes the render target or fog puts them back for the next.
 */
#include "render/SKRenderer.h"

#include <algorithm>
#include <utility>
#include <cstdio>

#include "core/VekError.h"
#include "core/VekNumberText.h"
#include "core/VuvCommandConsole.h"
#include "port/d3d/BXD3DStates.h"
#include "port/d3d/BXGLExtensions.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DSurface.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "render/ReflectionRegion.h"
#include "render/VuvCamera.h"
#include "render/InterfaceScreenArea.h"
#include "render/VuvLight.h"
#include "render/VuvLodManager.h"
#include "render/VuvParticleRenderer.h"
#include "render/VuvSceneManager.h"
#include "render/VuvTexture.h"
#include "render/pcShadowQuadRenderable.h"
#include "render/pcVuvStencilShadow.h"

InterfaceScreenArea InterfaceScreenArea::sFull;

namespace {
RenderInterfaceHooks gInterfaceHooks;
}  // namespace

// Copies the hooks, so the caller's struct need not outlive the call. Null stores an empty set
// whose members are all null, which is why Render tests each member before calling it.
void RenderInterfaceHooks::Install(const RenderInterfaceHooks* hooks) {
  gInterfaceHooks = hooks ? *hooks : RenderInterfaceHooks();
}
const RenderInterfaceHooks& RenderInterfaceHooks::Get() { return gInterfaceHooks; }

namespace {

// Direct3D clear bits: 1 colour, 2 depth, 4 stencil. 6 clears depth and stencil together, and the
// 7 in RenderFarScene clears all three.
constexpr uint32_t kClearColour = 1, kClearDepth = 2, kClearDepthStencil = 6;
constexpr uint32_t kCapsScreenCopy = 0x10;
// Switches of the render options' flag bytes.
constexpr int kOptionMotionBlur = 1, kOptionDistortion = 2;
constexpr uint32_t kPreviousFrameWidth = 512, kPreviousFrameHeight = 256;

// A distance pair (low, high) and the value at a render option clamped to 0..1.
struct Range {
  float low, high;
  // At 0.5 the default fade start of 72 to 300 gives 72 + 0.5 * 228 = 186. The clamp keeps an
  // option outside 0..1 from leaving the pair.
  float At(float t) const { return low + std::clamp(t, 0.0f, 1.0f) * (high - low); }
};

struct RenderableList {
  RenderableNode head;  // sentinel: owner null
  int32_t count = 0;
};

struct FrontEnd {
  SKRenderer::VuvViewport viewport[SKRenderer::kMaxViews] = {};
  VuvCamera* camera[SKRenderer::kMaxViews] = {};
  InterfaceScreenArea* screen[SKRenderer::kMaxViews] = {};
  InterfaceScreenArea screenStorage[SKRenderer::kMaxViews];  // the screens live for the run
  bool sceneEnable[SKRenderer::kMaxViews] = {true, true, true, true};
  bool interfaceEnable[SKRenderer::kMaxViews] = {true, true, true, true};
  bool farSceneEnable[SKRenderer::kMaxViews] = {true, true, true, true};
  uint32_t viewCount = 0;
  uint32_t view = 0;

  float nearPlane = 0.69901854f;
  Range fadeStart{72.0f, 300.0f};
  Range fadeEnd{120.0f, 500.0f};
  Range farPlane{1500.0f, 3000.0f};
  float farFogStart = 0.0f, farFogEnd = 0.0f;
  VuvColor farFogColour = VuvColor::BLACK, reflectionFogColour = VuvColor::BLACK;

  RenderableList lists[RENDERABLE_PHASE_COUNT];
  Renderable* potentialReflections[SKRenderer::kMaxPotentialReflections] = {};
  uint32_t numPotentialReflections = 0;

  VuvTexture* previousFrame = nullptr;
  // Per view: a reader of the previous-frame copy asked for it while the view was drawn, and
  // the copy holds the view's last picture (cleared by every drawing of the view that ends
  // without a copy).
  bool previousFrameWanted[SKRenderer::kMaxViews] = {};
  bool previousFrameHeld[SKRenderer::kMaxViews] = {};
  BXIDirect3DSurface* farSceneDepth = nullptr;  // one reference; made on the first far pass
  bool nearOverFar = false;  // the near scene blends over the far scene drawn into the frame
  VuvTexture* reflectionTarget = nullptr;         // owned; made on the first reflection pass
  BXIDirect3DSurface* reflectionDepth = nullptr;  // one reference, the target's size
  ReflectionRegionFactory* reflectionRegionFactory = nullptr;  // owned

  FrontEnd() {
    // An empty list is its head linked to itself, so Insert and Unlink need no null tests and a
    // walk over it stops at once on the head's null owner.
    for (RenderableList& l : lists) l.head.next = l.head.prev = &l.head;
  }
};

// Never destroyed: static renderables of other files may leave their lists at exit, after
// this file's statics are gone.
FrontEnd& F() {
  static FrontEnd* f = new FrontEnd();
  return *f;
}

SKRenderer::FrameDevice& DefaultDevice() {
  static SKRenderer::FrameDevice device;
  return device;
}
SKRenderer::FrameDevice* gDevice = nullptr;
SKRenderer::FrameDevice& Device() { return gDevice ? *gDevice : DefaultDevice(); }

float NearOption() { return VuvRenderer::pcGetRenderOptions().levels[2]; }
float FarOption() { return VuvRenderer::pcGetRenderOptions().levels[3]; }
float FadeStart() { return F().fadeStart.At(NearOption()); }
float FadeEnd() { return F().fadeEnd.At(NearOption()); }

bool ValidView(uint32_t view, const char* what) {
  VEK_FAIL_COND_V(view >= SKRenderer::kMaxViews, false, "SKRenderer::%s: view %u is not 0 to 3",
                  what, view);
  return true;
}

void Unlink(RenderableNode& node) {
  auto* list = static_cast<RenderableList*>(node.list);
  --list->count;
  node.prev->next = node.next;
  node.next->prev = node.prev;
  // The node's own links stay, so a walk standing on it can still step on.
  node.list = nullptr;
  node.owner = nullptr;
}

void Insert(RenderableList& list, Renderable* r, RenderableNode& node, int order) {
  list.head.order = 0x7FFFFFFF;
  // Equal values draw in the order they were activated: never by where the renderables sit in
  // memory, so a picture does not change with the allocator.
  RenderableNode* at = list.head.next;
  while (at != &list.head && at->order <= order) at = at->next;
  // Links the node before the first entry with a higher order: adding 3 to 1, 3, 5 gives 1, 3, new
  // 3, 5. When no entry is higher, at is the head and the node becomes the last.
  node.next = at;
  node.prev = at->prev;
  at->prev->next = &node;
  at->prev = &node;
  node.list = &list;
  node.owner = r;
  node.order = order;
  ++list.count;
}

void ReleaseReflectionTarget() {
  delete F().reflectionTarget;
  F().reflectionTarget = nullptr;
  BXSafeRelease(F().reflectionDepth);
}

// Inside reflections only the renderables that may be reflected are drawn.
void DrawList(uint32_t phase, uint32_t flags = 0, bool reflectedOnly = false) {
  // The next link is read after drawing: a renderable that takes its successor out while it
  // draws leaves the rest of the list linked, and one that takes itself out keeps its own
  // links, so the walk steps on either way.
  for (RenderableNode* n = F().lists[phase].head.next; n->owner != nullptr; n = n->next) {
    if (!reflectedOnly || n->owner->IsReflected()) n->owner->Render(flags);
  }
}

// The immediate-mode console commands: an optional "= N" or "N", negative values as 0.
template <int* Setting>
int ImmediateModeCommand(VuvConsoleOutput* console, const char* name, const char* args) {
  if (args != nullptr) {
    int value = 0;
    vek_text::SetInt(args[0] == '=' ? args + 1 : args, value);
    *Setting = std::max(value, 0);
  }
  if (console) console->Printf("%s = %d", name, *Setting);
  return 0;
}
#define KORVALEN_IMMEDIATE_COMMAND(var, name)                                          \
  VuvCommandConsole s##var("ImmediateMode." name, [](VuvConsoleOutput* c, uint32_t,    \
                                                      const char* a) {                 \
    return ImmediateModeCommand<&SKRenderer::var>(c, "ImmediateMode." name, a);        \
  })
KORVALEN_IMMEDIATE_COMMAND(ZPREPASS_SCENE_IMMEDIATE_MODE, "ZPrepass");
KORVALEN_IMMEDIATE_COMMAND(NEAR_SCENE_IMMEDIATE_MODE, "NearScene");
KORVALEN_IMMEDIATE_COMMAND(FAR_SCENE_IMMEDIATE_MODE, "FarScene");
KORVALEN_IMMEDIATE_COMMAND(REFLECTION_SCENE_IMMEDIATE_MODE, "ReflectionScene");
#undef KORVALEN_IMMEDIATE_COMMAND


}  // namespace

// Copies the current viewport's part of the back buffer into level 0 of target, into the rectangle
// to, or into the whole level when it is null. GetSurfaceLevel hands out a reference that is given
// back at the end; the back buffer is held only for the copy. A device, target or surface that is
// absent makes the call do nothing.
void SKRenderer::pcCopyViewport(IDirect3DTexture9* target, const RECT* to) {
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  if (!device || !target) return;
  BXIDirect3DSurface* back = device->GetBackBufferSurface();
  BXIDirect3DSurface* surface = nullptr;
  if (!back || target->GetSurfaceLevel(0, &surface) != 0 || !surface) return;
  const RECT from = VuvRenderer::pcGetViewportRect();
  back->AddRef();
  device->StretchRect(back, &from, surface, to, D3DTEXF_NONE);
  back->Release();
  surface->Release();
}

// ---- FrameDevice: the device layer as it is ----

void SKRenderer::FrameDevice::BeginFrame() { VuvRenderer::BeginFrame(); }
void SKRenderer::FrameDevice::EndFrame() { VuvRenderer::EndFrame(); }
void SKRenderer::FrameDevice::Clear(uint32_t flags, VuvColor colour) {
  VuvRenderer::pcClear(flags, colour, 1.0f, 0);
}
void SKRenderer::FrameDevice::SetViewport(const VuvViewport& v) { VuvRenderer::pcSetViewport(v); }
void SKRenderer::FrameDevice::SetCamera(const VuvCamera* c) { VuvRenderer::SetCamera(c); }
void SKRenderer::FrameDevice::BeginScene() { VuvRenderer::BeginScene(); }
void SKRenderer::FrameDevice::EndScene() { VuvRenderer::EndScene(); }
void SKRenderer::FrameDevice::SetNearScene(bool on) { VuvRenderer::pcSetNearScene(on); }
void SKRenderer::FrameDevice::SetNearSceneStart(float s) { VuvRenderer::pcSetNearSceneStart(s); }
void SKRenderer::FrameDevice::SetNearSceneEnd(float e) { VuvRenderer::pcSetNearSceneEnd(e); }
void SKRenderer::FrameDevice::SetImmediateMode(int n) { VuvRenderer::pcSetImmediateMode(n); }
void SKRenderer::FrameDevice::EnableScreenSpaceShadow(bool on) {
  VuvRenderer::pcEnableScreenSpaceShadow(on);
}
void SKRenderer::FrameDevice::Flush(uint32_t bits) { VuvRenderer::pcFlush(bits); }
void SKRenderer::FrameDevice::FlushAll() { VuvRenderer::Flush(); }
void SKRenderer::FrameDevice::RenderTerrain(uint32_t flags) {
  if (sTerrainHook != nullptr) sTerrainHook(flags);
}
void SKRenderer::FrameDevice::RenderSceneManager(uint32_t flags, const VuvCamera* camera) {
  if (VuvSceneManager::sInstance) VuvSceneManager::sInstance->_Render(flags, camera);
}
bool SKRenderer::FrameDevice::TakeRefractionWanted() { return VuvRenderer::pcTakeRefractionWanted(); }
void SKRenderer::FrameDevice::CopyToRefractionBuffer() {
  pcCopyViewport(VuvRenderer::pcGetBuffer(2), nullptr);
}
void SKRenderer::FrameDevice::CopyToPreviousFrame(const VuvViewport& v) {
  VuvTexture* tex = F().previousFrame;
  if (!tex) return;
  const float w = float(kPreviousFrameWidth), h = float(kPreviousFrameHeight);
  // The view's fractions select its part of the shared texture: a right half view (0.5, 0, 0.5, 1)
  // lands in columns 256 to 512 and rows 0 to 256.
  const RECT to{int32_t(v.x * w), int32_t(v.y * h), int32_t((v.x + v.width) * w),
                int32_t((v.y + v.height) * h)};
  pcCopyViewport(static_cast<IDirect3DTexture9*>(tex->GetDeviceTexture()), &to);
  if (F().view < kMaxViews) F().previousFrameHeld[F().view] = true;
}

uint32_t SKRenderer::FrameDevice::GetDeviceCaps() { return VuvRenderer::pcGetDeviceCaps(); }
bool SKRenderer::FrameDevice::IsSoftwareRasterizer() { return BXGLExtensions::IsSoftwareRasterizer(); }
void SKRenderer::FrameDevice::SetBlendUnblendedByAlpha(bool on) {
  if (BXIDirect3DDevice* device = VuvRenderer::pcGetDevice()) device->SetBlendUnblendedByAlpha(on);
}
void SKRenderer::FrameDevice::GetViewport(VuvViewport& v) { VuvRenderer::pcGetViewport(v); }
IDirect3DTexture9* SKRenderer::FrameDevice::GetRenderTarget() {
  return VuvRenderer::pcGetRenderTarget();
}
BXIDirect3DSurface* SKRenderer::FrameDevice::GetDepthTarget() {
  return VuvRenderer::pcGetDepthTarget();
}
void SKRenderer::FrameDevice::SetRenderTarget(IDirect3DTexture9* target, BXIDirect3DSurface* depth) {
  VuvRenderer::pcSetRenderTarget(target, depth);
}
IDirect3DTexture9* SKRenderer::FrameDevice::GetBuffer(uint32_t slot) {
  return VuvRenderer::pcGetBuffer(slot);
}
BXIDirect3DSurface* SKRenderer::FrameDevice::CreateDepthStencil(IDirect3DTexture9* sizeOf) {
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  // The depth surface takes the size of the target's level 0, as Direct3D 9 needs a depth buffer
  // at least as large as the colour target. Without a device or level the result is null, which
  // RenderReflections tests for.
  const BXIDirect3DSurface* level = sizeOf ? sizeOf->GetLevel(0) : nullptr;
  if (!device || !level) return nullptr;
  return BXNew<D3DDepthStencilSurface>(level->GetWidth(), level->GetHeight(), D3DFMT_D24S8, device);
}
SKRenderer::FrameDevice::Fog SKRenderer::FrameDevice::GetFog() {
  Fog fog;
  fog.on = VuvRenderer::GetFogEnable();
  VuvRenderer::GetFogRange(fog.start, fog.end);
  VuvRenderer::GetFogColor(fog.colour);
  return fog;
}
void SKRenderer::FrameDevice::SetFog(const Fog& fog) {
  VuvRenderer::SetFogColor(fog.colour);
  VuvRenderer::SetFogRange(fog.start, fog.end);
  VuvRenderer::SetFogEnable(fog.on);
}
float SKRenderer::FrameDevice::GetNearSceneStart() { return VuvRenderer::pcGetNearSceneStart(); }
float SKRenderer::FrameDevice::GetNearSceneEnd() { return VuvRenderer::pcGetNearSceneEnd(); }
const VuvCamera* SKRenderer::FrameDevice::GetCamera() { return VuvRenderer::GetCamera(); }
void SKRenderer::FrameDevice::SetRenderState(uint32_t state, uint32_t value) {
  VuvRenderer::pcSetRenderState(state, value);
}
void SKRenderer::FrameDevice::SetFrontFace(pcVuvFrontT front) { VuvRenderer::pcSetFrontFace(front); }
void SKRenderer::FrameDevice::SetUserClipPlane(const VekVector4& plane) {
  VuvRenderer::pcSetUserNearClipPlane(plane);
}
void SKRenderer::FrameDevice::SetUserClipPlaneEnable(bool on) {
  VuvRenderer::pcSetUserNearClipPlaneEnable(on);
}
VuvTexture* SKRenderer::FrameDevice::CreateReflectionTarget() {
  // Usage 0x10000001: a render target backed by a pbuffer where the port has them.
  return new VuvTexture(kReflectionWidth, kReflectionHeight, D3DFMT_A8R8G8B8, 1, 0x10000001, D3DPOOL_DEFAULT, 0);
}
IDirect3DTexture9* SKRenderer::FrameDevice::GetTextureTarget(const VuvTexture* texture) {
  IDirect3DBaseTexture9* base = texture ? texture->GetDeviceTexture() : nullptr;
  // The type is tested before the cast because a base texture may also be a cube or volume
  // texture, which is no IDirect3DTexture9.
  if (!base || base->GetType() != D3DRTYPE_TEXTURE) return nullptr;
  return static_cast<IDirect3DTexture9*>(base);
}

void SKRenderer::SetFrameDevice(FrameDevice* device) { gDevice = device; }

// ---- Life cycle ----

void SKRenderer::Init() {
  FrontEnd& f = F();
  if (VuvSceneManager::sInstance) VuvSceneManager::sInstance->_Init();
  // The level-of-detail classes: soldiers, ordnance models, effect objects, the rest.
  VuvLodManager::Init(4);
  VuvLodManager::SetClassMaxCost(0, 100, 10000, 0, 1000);
  VuvLodManager::SetFadeSpeed(0, 10.0f);
  VuvLodManager::SetClassLodHint(0, 100, 0, 0);
  VuvLodManager::SetClassMaxCost(1, 500, 100000, 22000, 22000);
  VuvLodManager::SetFadeSpeed(1, 5.0f);
  VuvLodManager::SetClassLodHint(1, 12000, 2000, 1000);
  VuvLodManager::SetClassMaxCost(2, 100, 1000, 1000, 1000);
  VuvLodManager::SetFadeSpeed(2, 10.0f);
  VuvLodManager::SetClassMaxCost(3, 200, 50000, 3000, 3000);
  VuvLodManager::SetFadeSpeed(3, 5.0f);
  VuvLodManager::SetClassLodHint(3, 5000, 200, 100);
  VuvRenderer::pcSetClearColor(VuvColor::BLACK);
  VuvLight::InitSys();

  f.nearPlane = 0.69901854f;
  f.fadeStart = {72.0f, 300.0f};
  f.fadeEnd = {120.0f, 500.0f};
  f.farPlane = {1500.0f, 3000.0f};
  f.farFogStart = f.farFogEnd = 0.0f;
  f.farFogColour = f.reflectionFogColour = VuvColor::BLACK;
  for (uint32_t i = 0; i < kMaxViews; ++i) {
    f.viewport[i] = {0.0f, 0.0f, 1.0f, 1.0f};
    f.camera[i] = nullptr;
    f.sceneEnable[i] = f.interfaceEnable[i] = f.farSceneEnable[i] = true;
    f.screenStorage[i] = InterfaceScreenArea();
    f.screen[i] = &f.screenStorage[i];
  }
  delete f.previousFrame;  // a state entered without the last one's Cleanup
  f.previousFrame = nullptr;
  std::fill(std::begin(f.previousFrameWanted), std::end(f.previousFrameWanted), false);
  std::fill(std::begin(f.previousFrameHeld), std::end(f.previousFrameHeld), false);
  BXSafeRelease(f.farSceneDepth);
  ReleaseReflectionTarget();
  if (!sNoRender && VuvRenderer::pcGetDevice()) {
    f.previousFrame = new VuvTexture(kPreviousFrameWidth, kPreviousFrameHeight,
                                     D3DFMT_A8R8G8B8, 1, 1, D3DPOOL_DEFAULT, 0);
  }
  if (!sNoRender && VuvRenderer::pcGetDevice()) pcShadowQuadRenderable::Create();
  std::fill(std::begin(f.potentialReflections), std::end(f.potentialReflections), nullptr);
  f.numPotentialReflections = 0;
  f.view = f.viewCount = 0;
  // Only the pointers are dropped: the factories gave the regions to
  // vuv::detail::CreatedRegions(), and a region destroyed later finds itself missing from the
  // lists and goes on.
  ReflectionRegion::s_VisibleList.clear();
  ReflectionRegion::s_List.clear();
  delete f.reflectionRegionFactory;
  f.reflectionRegionFactory = new ReflectionRegionFactory();
  f.reflectionRegionFactory->Register();
  VuvRenderer::pcRegisterResetFunction(&SKRenderer::pcReset);
}

void SKRenderer::Cleanup() {
  FrontEnd& f = F();
  if (VuvSceneManager::sInstance) VuvSceneManager::sInstance->_Cleanup();
  VuvLodManager::Cleanup();
  VuvLight::DeinitSys();
  pcShadowQuadRenderable::Destroy();
  // Renderables still active become inactive without being destroyed. Their nodes no longer name a
  // list, so RemoveRenderable returns at once when their destructors call it later.
  for (RenderableList& list : f.lists) {
    while (list.head.next != &list.head) Unlink(*list.head.next);
    list.head.next = list.head.prev = &list.head;
  }
  for (uint32_t i = 0; i < kMaxViews; ++i) {
    f.screen[i] = nullptr;
    f.camera[i] = nullptr;
  }
  VuvRenderer::pcUnregisterResetFunction(&SKRenderer::pcReset);
  delete f.previousFrame;
  f.previousFrame = nullptr;
  BXSafeRelease(f.farSceneDepth);
  ReleaseReflectionTarget();
  ReflectionRegion::s_VisibleList.clear();
  ReflectionRegion::s_List.clear();
  delete f.reflectionRegionFactory;  // leaves the factory list
  f.reflectionRegionFactory = nullptr;
}

void SKRenderer::pcReset(uint32_t flags) {
  // The depth buffers are made again when next needed; the reflection target, a texture of
  // the default pool, is kept by the texture code across the reset.
  if ((flags & 1) == 0) return;
  // The reset callback acts only when bit 0 of its flags is set. The null pointers left here are
  // what makes RenderFarScene and RenderReflections create the surfaces again.
  BXSafeRelease(F().farSceneDepth);
  BXSafeRelease(F().reflectionDepth);
}

void SKRenderer::SetNoRender(bool on) { sNoRender = on; }

// ---- Views ----

uint32_t SKRenderer::AddView(const VuvViewport& viewport, VuvCamera* camera) {
  // Takes the first slot without a camera, so a removed view's number is used again, and the count
  // grows only when there is no gap. With all four slots taken it returns kNoView and changes
  // nothing. A view added with a null camera leaves its slot free for the next AddView.
  FrontEnd& f = F();
  uint32_t slot = 0;
  while (slot < f.viewCount && f.camera[slot] != nullptr) ++slot;
  if (slot >= kMaxViews) return kNoView;
  if (slot >= f.viewCount) f.viewCount = slot + 1;
  f.viewport[slot] = viewport;
  f.camera[slot] = camera;
  if (camera) camera->SetNearFarPlane(f.nearPlane, FadeEnd());
  f.sceneEnable[slot] = f.interfaceEnable[slot] = true;

  const InterfaceScreenArea& full = InterfaceScreenArea::sFull;
  if (!f.screen[slot]) f.screen[slot] = &f.screenStorage[slot];
  InterfaceScreenArea& screen = *f.screen[slot];
  screen.SetDimensions(uint32_t(viewport.width * float(full.GetWidth())),
                       uint32_t(viewport.height * float(full.GetHeight())));
  // Edges on the screen's border get the full screen's margin, inner edges a small inset.
  const float m = 0.5f - 0.5f * full.GetSafeZoneWidth();
  const float x = viewport.x, y = viewport.y, w = viewport.width, h = viewport.height;
  // With a full-screen safe zone of 0.9 the margin m is 0.05. A left half view (x 0, w 0.5) then
  // runs from 0.05 to 0.49, which is 0.88 of its own width, starting at 0.1 of it. The results are
  // fractions of the view, hence the divisions, so width and height must not be 0.
  const float left = x <= m ? m : x + 0.01f;
  const float top = y <= m ? m : y + 0.01f;
  const float right = x + w >= 1.0f - m ? 1.0f - m : x + w - 0.01f;
  const float bottom = y + h >= 1.0f - m ? 1.0f - m : y + h - 0.01f;
  screen.SetSafeZone((right - left) / w, (bottom - top) / h, (left - x) / w, (top - y) / h);
  return slot;
}

void SKRenderer::RemoveView(uint32_t view) {
  FrontEnd& f = F();
  if (!ValidView(view, "RemoveView")) return;
  // The other views keep their numbers, so a gap stays until AddView fills it; only empty slots at
  // the end shorten the count. With views 0, 1 and 2, removing 1 leaves a count of 3, and removing
  // 2 after it gives 1.
  f.camera[view] = nullptr;
  while (f.viewCount > 0 && f.camera[f.viewCount - 1] == nullptr) --f.viewCount;
}

void SKRenderer::SetSceneEnable(uint32_t view, bool on) {
  if (ValidView(view, "SetSceneEnable")) F().sceneEnable[view] = on;
}
bool SKRenderer::IsSceneEnabled(uint32_t view) {
  return ValidView(view, "IsSceneEnabled") && F().sceneEnable[view];
}
bool SKRenderer::IsFarSceneEnabled(uint32_t view) {
  return ValidView(view, "IsFarSceneEnabled") && F().farSceneEnable[view];
}
uint32_t SKRenderer::GetViewWidth(uint32_t view) {
  const InterfaceScreenArea* s = GetViewInterfaceScreen(view);
  return s ? s->GetWidth() : 0;
}
uint32_t SKRenderer::GetViewHeight(uint32_t view) {
  const InterfaceScreenArea* s = GetViewInterfaceScreen(view);
  return s ? s->GetHeight() : 0;
}
const InterfaceScreenArea* SKRenderer::GetViewInterfaceScreen(uint32_t view) {
  return ValidView(view, "GetViewInterfaceScreen") ? F().screen[view] : nullptr;
}
VuvCamera* SKRenderer::GetViewCamera(uint32_t view) {
  return ValidView(view, "GetViewCamera") ? F().camera[view] : nullptr;
}
uint32_t SKRenderer::GetViewCount() { return F().viewCount; }
uint32_t SKRenderer::GetCurrentViewport() { return F().view; }
void SKRenderer::SetCurrentViewport(uint32_t view) { F().view = view; }

// ---- Distances ----

float SKRenderer::GetNearPlane() { return F().nearPlane; }
float SKRenderer::GetNearSceneFadeStart() { return FadeStart(); }
float SKRenderer::GetNearSceneFadeEnd() { return FadeEnd(); }
float SKRenderer::GetFarSceneRange() { return F().farPlane.At(FarOption()); }

void SKRenderer::SetNearSceneRange(float startLow, float startHigh, float endLow, float endHigh) {
  FrontEnd& f = F();
  // This replaces the default near plane until Init puts the default back. Cameras already in
  // views are updated in the loop below, and later ones get the value in AddView.
  f.nearPlane = 0.5f;
  f.fadeStart = {startLow, startHigh};
  f.fadeEnd = {endLow, endHigh};
  for (uint32_t i = 0; i < f.viewCount; ++i) {
    if (f.camera[i]) f.camera[i]->SetNearFarPlane(0.5f, FadeEnd());
  }
  VuvRenderer::pcSetNearSceneStart(FadeStart());
  VuvRenderer::pcSetNearSceneEnd(FadeEnd());
}

void SKRenderer::SetFarSceneRange(float low, float high) {
  FrontEnd& f = F();
  f.farPlane = {low, high};
  for (uint32_t i = 0; i < f.viewCount; ++i) {
    // A low end of 0 or less switches off the far objects of the views that have a camera.
    // RenderFarScene still draws the two far lists for them, with the camera's near scene planes.
    if (f.camera[i]) f.farSceneEnable[i] = low > 0.0f;
  }
}
void SKRenderer::SetFarSceneFogStart(float start) { F().farFogStart = start; }
void SKRenderer::SetFarSceneFogEnd(float end) { F().farFogEnd = end; }
void SKRenderer::SetFarSceneFogColor(const VuvColor& colour) { F().farFogColour = colour; }
float SKRenderer::GetFarSceneFogStart() { return F().farFogStart; }
float SKRenderer::GetFarSceneFogEnd() { return F().farFogEnd; }
VuvColor SKRenderer::GetFarSceneFogColor() { return F().farFogColour; }
void SKRenderer::SetReflectionFogColor(const VuvColor& colour) { F().reflectionFogColour = colour; }

// ---- Renderable lists ----

void SKRenderer::AddRenderable(Renderable* r, RENDERABLE_PHASE phase, int order) {
  FrontEnd& f = F();
  if (!r || phase >= RENDERABLE_PHASE_COUNT) return;
  RenderableList& list = f.lists[phase];
  RenderableNode& node = r->mNode;
  if (node.list == &list) {
    // The same order again changes nothing, so the renderable keeps its place among equals; a new
    // order relinks it and leaves the reflection table alone, since its entry is already there.
    if (node.order == order) return;
    Unlink(node);
    Insert(list, r, node, order);
    return;
  }
  if (node.list != nullptr) return;  // active in another list
  if (r->HasReflection()) {
    // Checked before the insertion, so a refused renderable is in neither the table nor a list,
    // and it still counts as inactive.
    VEK_FAIL_COND(f.numPotentialReflections >= kMaxPotentialReflections,
                  "SKRenderer: the table of %u renderables with a reflection is full; refused",
                  kMaxPotentialReflections);
    f.potentialReflections[f.numPotentialReflections++] = r;
  }
  Insert(list, r, node, order);
}

void SKRenderer::RemoveRenderable(Renderable* r) {
  FrontEnd& f = F();
  if (!r || r->mNode.list == nullptr) return;
  Unlink(r->mNode);
  // Looked up by address alone: from the base destructor HasReflection no longer answers for
  // the derived class.
  for (uint32_t i = 0; i < f.numPotentialReflections; ++i) {
    if (f.potentialReflections[i] != r) continue;
    // The last entry fills the hole and the table stays dense: removing A from A, B, C leaves C,
    // B. The order in which reflective renderables register can therefore change after a removal.
    f.potentialReflections[i] = f.potentialReflections[--f.numPotentialReflections];
    f.potentialReflections[f.numPotentialReflections] = nullptr;
    break;
  }
}

bool SKRenderer::IsRenderableActive(const Renderable* r, uint32_t phase) {
  if (!r) return false;
  if (phase < RENDERABLE_PHASE_COUNT) return r->mNode.list == &F().lists[phase];
  return r->mNode.list != nullptr;
}

int32_t SKRenderer::GetRenderableCount(RENDERABLE_PHASE phase) {
  return phase < RENDERABLE_PHASE_COUNT ? F().lists[phase].count : 0;
}
uint32_t SKRenderer::GetPotentialReflectionCount() { return F().numPotentialReflections; }

// ---- Frame ----

VuvTexture* SKRenderer::pcGetPreviousFrameTexture() { return F().previousFrame; }

void SKRenderer::pcWantPreviousFrame() {
  FrontEnd& f = F();
  // After Render's view loop, view equals the view count, which can be kMaxViews; the test keeps a
  // call made from the full-screen interface from writing past the array.
  if (f.view < kMaxViews) f.previousFrameWanted[f.view] = true;
}

bool SKRenderer::pcHoldsPreviousFrame() {
  const FrontEnd& f = F();
  return f.view < kMaxViews && f.previousFrameHeld[f.view];
}

bool SKRenderer::pcCopiesScene() {
  return (Device().GetDeviceCaps() & kCapsScreenCopy) != 0 &&
         VuvRenderer::pcGetRenderOptions().flags[kOptionDistortion] != 0;
}

bool SKRenderer::pcCopiesPreviousFrame() {
  return (Device().GetDeviceCaps() & kCapsScreenCopy) != 0 &&
         VuvRenderer::pcGetRenderOptions().flags[kOptionMotionBlur] != 0;
}

void SKRenderer::Render() {
  // A view's parts are drawn in a fixed order, and depth is cleared before the near scene and
  // again before first person, so that a nearer part covers a farther one whatever their depths:
  // reflections into their own target, far scene, pre-near, near scene, first person. The
  // interface of the view follows, and after all views the movie, the full-screen interface and
  // the cursor.
  FrontEnd& f = F();
  FrameDevice& d = Device();
  d.BeginFrame();
  if (sNoRender) {
    if (const auto place = RenderInterfaceHooks::Get().placeHotSpots) place();
    d.EndFrame();
    return;
  }
  VuvColor clear = VuvRenderer::pcGetClearColor();
  clear.a = 0;
  d.Clear(kClearColour, clear);
  const RenderOptionsT& options = VuvRenderer::pcGetRenderOptions();
  const bool screenCopies = (d.GetDeviceCaps() & kCapsScreenCopy) != 0;
  // On a device that rasterises on the processor, with the options its detection chooses
  // (neither screen copy), the far scene goes straight into the frame: the sky fog's sampling
  // of its own target would make the frame wait for the rasteriser to finish it.
  const bool farSceneInFrame = options.flags[kOptionMotionBlur] == 0 && options.flags[kOptionDistortion] == 0 &&
                               d.IsSoftwareRasterizer();
  // The loop counts in f.view itself, so whatever is called while drawing sees the current view
  // through GetCurrentViewport, pcWantPreviousFrame and pcHoldsPreviousFrame.
  for (f.view = 0; f.view < f.viewCount; ++f.view) {
    const uint32_t v = f.view;
    VuvCamera* cam = f.camera[v];
    // A view drawn without its scene keeps no picture for the next frame's readers.
    if (!cam || !f.sceneEnable[v]) f.previousFrameHeld[v] = f.previousFrameWanted[v] = false;
    if (!cam) continue;
    if (!f.sceneEnable[v]) {
      // A view without its scene still gets viewport, camera and cleared depth, because its
      // interface may be drawn below; BeginScene here matches the EndScene that both branches
      // share.
      d.SetViewport(f.viewport[v]);
      d.SetCamera(cam);
      d.Clear(kClearDepthStencil, VuvColor::BLACK);
      d.BeginScene();
    } else {
      const float z = cam->GetZoom();
      VekMatrix kept;
      if (z != 1.0f) {
        kept = cam->GetMatrix();
        VekMatrix moved = kept;
        // The shift runs along the camera's own Z axis by (zoom - 1) near planes: zoom 2 with the
        // default near plane moves it by about 0.7, zoom 0.5 by about 0.35 the other way. kept
        // holds the matrix for the first person part, which is drawn without zoom.
        moved.SetTranslation(kept.GetTranslation() + kept.GetZAxis() * ((z - 1.0f) * f.nearPlane));
        cam->SetMatrix(moved);
      }
      // The near scene distances scale with the zoom: at zoom 2 a fade end of 120 becomes 240.
      cam->SetNearFarPlane(z * f.nearPlane, z * FadeEnd());
      d.SetNearSceneStart(z * FadeStart());
      d.SetNearSceneEnd(z * FadeEnd());
      d.SetViewport(f.viewport[v]);
      d.SetCamera(cam);
      VuvLight::UpdateAllVisibility(nullptr, v);
      RenderReflections();
      // RenderFarScene also returns true after drawing into its own buffer, so the second test is
      // needed: the blending below is only for a far scene that is already in the frame.
      const bool farInFrame = RenderFarScene(v, farSceneInFrame) && farSceneInFrame;
      DrawList(RENDERABLE_PHASE_PRE_NEAR);
      d.Clear(kClearDepthStencil, VuvColor::BLACK);
      d.BeginScene();
      d.SetNearScene(true);
      // The near scene's opaque draws write the fade alpha that would bring the far scene's
      // target in behind them: over a far scene already in the frame they blend by it instead,
      // until the point where the sky fog would have brought it in.
      f.nearOverFar = farInFrame;
      if (farInFrame) d.SetBlendUnblendedByAlpha(true);
      VuvLight::UpdateAllVisibility(cam, v);
      // The visible list belongs to one view: it is rebuilt with this camera before the near scene
      // is submitted, and IsReflected without allRegions searches it.
      ReflectionRegion::s_VisibleList.clear();
      for (ReflectionRegion* region : ReflectionRegion::s_List) {
        if (region->_IsVisible(cam)) ReflectionRegion::s_VisibleList.push_back(region);
      }
      VuvStencilShadow::SetVisibilityTestCamera(cam);
      const bool shadowed = VuvLight::IsShadowMapEnabled() && VuvStencilShadow::GetShadowEnable();
      // The shadow quad switches the world shadow map off once it has made the view's mask, for
      // what is drawn after it; the next view and frame take it as the level set it.
      const bool worldShadowMap = VuvLight::_bShadowMapEnable;
      if (shadowed) {
        d.EnableScreenSpaceShadow(true);
        d.SetImmediateMode(ZPREPASS_SCENE_IMMEDIATE_MODE);
      } else {
        d.SetImmediateMode(NEAR_SCENE_IMMEDIATE_MODE);
      }
      d.RenderTerrain(0);
      // Without the screen-space shadow the terrain is flushed on its own first; with it, terrain
      // and objects wait together for the Flush(3) below.
      if (!shadowed) d.Flush(1);
      d.RenderSceneManager(0, nullptr);
      DrawList(RENDERABLE_PHASE_NEAR);
      d.EnableScreenSpaceShadow(false);
      d.SetImmediateMode(0);
      // The flush bits rise with the drawing order: 3 is 1 and 2 together, then come 4, 8 and 16,
      // with the post-shadow and transparent phases submitting in between.
      d.Flush(3);
      DrawList(RENDERABLE_PHASE_POST_SHADOW);
      d.Flush(4);
      DrawList(RENDERABLE_PHASE_TRANSPARENT);
      // Blending has to end before the refraction copy and the last flushes. If EndNearOverFar was
      // already called while the phases were drawn, this call does nothing.
      EndNearOverFar();
      // Nothing reads the copy in a view without refraction or blurred particles: the copy
      // would only make the frame wait for the rasteriser.
      const bool refractionWanted = d.TakeRefractionWanted();
      if (screenCopies && options.flags[kOptionDistortion] != 0 && refractionWanted) d.CopyToRefractionBuffer();
      d.Flush(8);
      d.Flush(16);
      DrawList(RENDERABLE_PHASE_POST_TRANSPARENT);
      DrawList(RENDERABLE_PHASE_OVERLAY);
      d.FlushAll();

      // First person: own depth, a near plane of 0.3 and no zoom.
      d.Clear(kClearDepthStencil, VuvColor::BLACK);
      // The matrix moved for the zoom is put back before the camera is bound again, as first
      // person is drawn from the unshifted position.
      if (z != 1.0f) cam->SetMatrix(kept);
      cam->SetNearFarPlane(kFirstPersonNearPlane, FadeEnd());
      d.SetCamera(cam);
      const bool shadowMap = VuvLight::IsShadowMapEnabled();
      if (shadowed) {
        d.EnableScreenSpaceShadow(false);
        // First person items are drawn without the world shadow map. FlushAll runs before the flag
        // is put back, because items still queued are drawn there.
        if (shadowMap) VuvLight::_bShadowMapEnable = false;
      }
      DrawList(RENDERABLE_PHASE_FIRST_PERSON);
      d.FlushAll();
      if (shadowed) {
        d.EnableScreenSpaceShadow(false);
        VuvLight::_bShadowMapEnable = worldShadowMap;
      }

      cam->SetNearFarPlane(f.nearPlane, FadeEnd());
      d.SetNearSceneStart(FadeStart());
      d.SetNearSceneEnd(FadeEnd());
      DrawList(RENDERABLE_PHASE_SCREEN);
      d.FlushAll();
      d.SetNearScene(false);
      // The copy of the view is read the frame after, and only by a reader that asked for it
      // in this frame: without one it would only make the frame wait for the rasteriser.
      const bool previousFrameWanted = std::exchange(f.previousFrameWanted[v], false);
      // The picture counts as stale until a copy is made, so a reader in the next frame does not
      // take an older one for the last. A reader that starts asking gets its first picture one
      // frame later.
      f.previousFrameHeld[v] = false;
      if (screenCopies && options.flags[kOptionMotionBlur] != 0 && previousFrameWanted) {
        d.CopyToPreviousFrame(f.viewport[v]);
        f.previousFrameHeld[v] = true;
      }
      d.FlushAll();
    }
    const RenderInterfaceHooks& ui = RenderInterfaceHooks::Get();
    d.EndScene();
    if (f.interfaceEnable[v] && f.screen[v]) {
      d.SetNearScene(true);
      if (ui.renderScreen) ui.renderScreen(v, *f.screen[v]);
      d.SetNearScene(false);
    }
  }
  // Views past the count are not visited by the loop, so their flags are cleared here; a view
  // added in such a slot later starts without an old picture.
  for (uint32_t v = f.viewCount; v < kMaxViews; ++v) f.previousFrameHeld[v] = f.previousFrameWanted[v] = false;
  d.SetViewport({0.0f, 0.0f, 1.0f, 1.0f});
  const RenderInterfaceHooks& ui = RenderInterfaceHooks::Get();
  // The movie's frames ride on the full-screen interface, behind its screens.
  if (ui.renderMovie) ui.renderMovie(RenderInterfaceHooks::kFullScreen);
  d.SetNearScene(true);
  if (ui.renderScreen) ui.renderScreen(RenderInterfaceHooks::kFullScreen, InterfaceScreenArea::sFull);
  // The cursor belongs to the full screen, in front of all its groups.
  if (ui.renderCursor && sCursorEnabled) ui.renderCursor();
  d.SetNearScene(false);
  d.EndFrame();
}

// Draws the far lists and far objects into buffer 1, or straight into the frame with intoFrame,
// and returns whether the pass ran. Target, viewport, fog, near scene distances and camera planes
// are saved or computed again and put back at the end, since the caller goes on with the near
// scene.
bool SKRenderer::RenderFarScene(uint32_t view, bool intoFrame) {
  FrontEnd& f = F();
  FrameDevice& d = Device();
  // An empty far list skips the whole pass, so late far renderables and far objects show only
  // while at least one renderable is active in RENDERABLE_PHASE_FAR.
  if (f.lists[RENDERABLE_PHASE_FAR].count == 0 || !ValidView(view, "RenderFarScene")) return false;
  VuvCamera* cam = f.camera[view];
  IDirect3DTexture9* buffer = d.GetBuffer(1);
  // Without its buffer the pass would clear and draw over the back buffer.
  if (!cam || !buffer) return false;
  VuvViewport viewport;
  d.GetViewport(viewport);
  IDirect3DTexture9* keptTarget = d.GetRenderTarget();
  BXIDirect3DSurface* keptDepth = d.GetDepthTarget();
  if (!intoFrame) {
    if (!f.farSceneDepth) f.farSceneDepth = d.CreateDepthStencil(buffer);
    d.SetRenderTarget(buffer, f.farSceneDepth);
    // Direct3D 9 sets the viewport to the whole target on binding, so the view's part is set
    // again; the same goes for the old target when it is bound back below.
    d.SetViewport(viewport);
  }
  // Into the frame the view starts black as the far scene's own target does, its alpha still
  // the frame clear's: nothing of the near scene is drawn yet.
  d.Clear(7, intoFrame ? VuvColor(0, 0, 0, 0) : VuvColor::BLACK);

  const FrameDevice::Fog keptFog = d.GetFog();
  FrameDevice::Fog fog{keptFog.on, f.farFogStart, f.farFogEnd, f.farFogColour};
  d.SetFog(fog);
  const float keptStart = d.GetNearSceneStart(), keptEnd = d.GetNearSceneEnd();
  d.SetNearSceneStart(0.0f);
  d.SetNearSceneEnd(0.0f);

  const float z = cam->GetZoom();
  const bool farObjects = f.farSceneEnable[view];
  // The far objects need a longer reach: near 2 and, with the default pair at option 0.5, far
  // 2250. The near scene's planes return below once the far scene is drawn.
  if (farObjects) cam->SetNearFarPlane(2.0f, f.farPlane.At(FarOption()));
  d.SetCamera(cam);
  d.SetImmediateMode(FAR_SCENE_IMMEDIATE_MODE);
  d.BeginScene();
  fog.on = true;
  d.SetFog(fog);
  DrawList(RENDERABLE_PHASE_FAR);
  d.FlushAll();
  if (farObjects) d.RenderSceneManager(0x60000, nullptr);
  d.FlushAll();
  DrawList(RENDERABLE_PHASE_FAR_LATE);
  d.EndScene();
  d.SetImmediateMode(0);

  d.SetFog(keptFog);
  d.SetNearSceneStart(keptStart);
  d.SetNearSceneEnd(keptEnd);
  // These are the zoomed values Render set before the pass, not the plain ones, because the
  // pre-near list and the near scene follow with the same camera.
  cam->SetNearFarPlane(z * f.nearPlane, z * FadeEnd());
  if (!intoFrame) {
    d.SetRenderTarget(keptTarget, keptDepth);
    d.SetViewport(viewport);
  }
  return true;
}

bool SKRenderer::EndNearOverFar() {
  FrontEnd& f = F();
  // The flag makes the call repeatable: only the first one after a near scene began over a far
  // scene switches the blending off and returns true.
  if (!f.nearOverFar) return false;
  f.nearOverFar = false;
  Device().SetBlendUnblendedByAlpha(false);
  return true;
}

// The argument has no effect: all reflections share one target and are kept apart by their stencil
// ids. The result is null until a reflection pass has made the target.
VuvTexture* SKRenderer::pcGetReflectionTexture(uint8_t) { return F().reflectionTarget; }

void SKRenderer::RenderReflections() {
  // Draws what the reflective surfaces of this view show into one shared target, in two steps:
  // first the renderables in the reflection table register their reflections, then each registered
  // reflection is drawn with its main lists confined to the pixels whose stencil holds its id.
  // This comes before the far and near scenes, so the picture is ready when they are drawn.
  FrontEnd& f = F();
  FrameDevice& d = Device();
  if (f.numPotentialReflections == 0) return;
  if (f.reflectionTarget && f.reflectionTarget->GetFormat() != D3DFMT_A8R8G8B8) ReleaseReflectionTarget();
  if (!f.reflectionTarget) f.reflectionTarget = d.CreateReflectionTarget();
  IDirect3DTexture9* target = d.GetTextureTarget(f.reflectionTarget);
  const VuvCamera* cam0 = d.GetCamera();
  // Binding a null target would draw the reflections over the back buffer.
  if (!target || !cam0) return;
  if (!f.reflectionDepth) f.reflectionDepth = d.CreateDepthStencil(target);

  VuvViewport viewport;
  d.GetViewport(viewport);
  IDirect3DTexture9* keptTarget = d.GetRenderTarget();
  BXIDirect3DSurface* keptDepth = d.GetDepthTarget();
  d.SetRenderTarget(target, f.reflectionDepth);
  d.Clear(kClearColour, VuvColor(0, 0, 0, 0));
  if (!f.reflectionDepth) {
    // Without a stencil the reflections cannot be kept apart: the surfaces sample an empty
    // target instead.
    d.SetRenderTarget(keptTarget, keptDepth);
    d.SetViewport(viewport);
    return;
  }
  d.Clear(kClearDepthStencil, VuvColor(0, 0, 0, 0));

  const bool shadowMap = VuvLight::IsShadowMapEnabled();
  const bool blur = VuvParticleRenderer::s_blurEnable;
  // Shadow map and particle blur are off for the whole pass; their earlier values are kept and
  // return at the end. The early returns stand above this line, so they have nothing of this to
  // put back.
  if (shadowMap) VuvLight::_bShadowMapEnable = false;
  VuvParticleRenderer::s_blurEnable = false;

  VuvCamera R(*cam0);
  float n, fr, w, h;
  cam0->GetFrustum(n, fr, w, h);
  // The copy sees at least as far as the far scene, as a reflection may show far objects; the
  // view's own camera stays unchanged.
  fr = std::max(fr, GetFarSceneRange());
  R.SetNearFarPlane(n, fr);
  d.SetCamera(&R);

  BeginReflectionRegistration();
  d.SetImmediateMode(1);
  d.BeginScene();
  for (uint32_t i = 0; i < f.numPotentialReflections; ++i) {
    f.potentialReflections[i]->Render(kRenderRegisterReflections);
  }
  d.EndScene();
  d.SetImmediateMode(0);

  if (UpdateReflectionVisibility(n, fr) > 0) {
    // Equal against the reference, and keep for every outcome: with the test on, drawing is
    // confined to pixels that hold the reflection's id, and no draw changes the ids.
    d.SetRenderState(D3DRS_STENCILFUNC, 3);  // equal
    d.SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFFu);
    d.SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
    for (uint32_t state : {D3DRS_STENCILZFAIL, D3DRS_STENCILFAIL, D3DRS_STENCILPASS}) {
      d.SetRenderState(state, 1);  // keep
    }
    VuvCamera N;
    const float zoom = cam0->GetZoom();
    const float fadeStart = FadeStart(), fadeEnd = FadeEnd();
    const bool farScene = GetFarSceneRange() > fadeStart;
    for (uint32_t i = 0; i < GetFrameReflectionCount(); ++i) {
      const ReflectionT& r = *GetFrameReflection(i);
      // 0 is the value the stencil was cleared to, so a reflection with that id would draw
      // wherever no surface has left its own.
      if (r.id == 0) continue;
      const bool mirrored = FitReflectionCameras(r, *cam0, fadeEnd * zoom, R, N);
      // Mirroring reverses the winding of triangles, so the front face is swapped with it; CCW is
      // put back after the loop.
      d.SetFrontFace(mirrored ? pcVuvFront_CW : pcVuvFront_CCW);
      const VuvCamera* culling = mirrored ? &N : nullptr;

      d.SetRenderState(D3DRS_STENCILENABLE, 0);
      DrawList(RENDERABLE_PHASE_PRE_NEAR, kRenderInReflection, true);
      d.Flush(0);

      const bool stencilShadows = VuvStencilShadow::GetShadowEnable();
      const bool shadowMapHere = stencilShadows && VuvLight::IsShadowMapEnabled();
      if (shadowMapHere) VuvLight::_bShadowMapEnable = false;
      if (stencilShadows) VuvStencilShadow::s_bShadowsEnabled = false;

      d.SetRenderState(D3DRS_STENCILENABLE, 1);
      d.SetRenderState(D3DRS_STENCILREF, r.id);
      // Depth alone is cleared, so each reflection starts with empty depth while the stencil ids
      // survive for the ones after it.
      d.Clear(kClearDepth, VuvColor(0, 0, 0, 0));
      d.SetUserClipPlane(r.plane);
      // Objects behind the mirror plane would otherwise show up in the picture, so a mirrored
      // reflection is cut at its plane; others draw without the cut.
      d.SetUserClipPlaneEnable(mirrored);

      const FrameDevice::Fog keptFog = d.GetFog();
      // Without a far scene the picture fades into the reflection fog colour over the near scene's
      // range: the default distances at option 0 and zoom 2 give 144 to 240.
      if (!farScene) d.SetFog({true, zoom * fadeStart, zoom * fadeEnd, f.reflectionFogColour});

      d.SetImmediateMode(REFLECTION_SCENE_IMMEDIATE_MODE);
      d.BeginScene();
      DrawList(RENDERABLE_PHASE_FAR, r.flags | kRenderInReflection, true);
      if ((r.flags & kReflectionFarListOnly) == 0) {
        d.SetNearScene(true);
        if (!farScene) {
          d.RenderTerrain(kRenderInReflection);
          d.RenderSceneManager(kRenderInReflection, culling);
        } else {
          d.RenderSceneManager(kRenderInReflectionBeyondFar, culling);
        }
        DrawList(RENDERABLE_PHASE_NEAR, kRenderInReflection, true);
      }
      d.EndScene();
      d.SetNearScene(false);
      d.SetImmediateMode(0);
      if (!farScene) d.SetFog(keptFog);
      if (shadowMapHere) VuvLight::_bShadowMapEnable = true;
      if (stencilShadows) VuvStencilShadow::s_bShadowsEnabled = true;
      d.SetUserClipPlaneEnable(false);
    }
    d.SetRenderState(D3DRS_STENCILENABLE, 0);
    d.SetFrontFace(pcVuvFront_CCW);
  }

  d.SetRenderTarget(keptTarget, keptDepth);
  d.SetViewport(viewport);
  // R is a local of this method, so the view's camera must be bound again before it goes away.
  d.SetCamera(cam0);
  if (shadowMap) VuvLight::_bShadowMapEnable = true;
  VuvParticleRenderer::s_blurEnable = blur;
}

bool SKRenderer::IsReflected(const VekVector3& centre, float radius, VekMatrix* reflection,
                             bool allRegions) {
  if (sReflectionStandIn != nullptr) return sReflectionStandIn(centre, radius, reflection, allRegions);
  // The first region that touches the sphere decides, in list order, and its matrix is copied out.
  // Without a hit the output matrix is left untouched, so callers must test the result before
  // using it.
  for (const ReflectionRegion* region : allRegions ? ReflectionRegion::s_List : ReflectionRegion::s_VisibleList) {
    if (!region->DoesSphereIntersect(centre, radius)) continue;
    if (reflection != nullptr) *reflection = region->GetReflectionMatrix();
    return true;
  }
  return false;
}
