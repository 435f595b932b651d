#pragma once
// SKRenderer: the render front end, an all-static class that composes every frame. It owns
// up to four views (viewport fractions, a camera that is not owned, an interface screen that
// is), ten ordered lists of Renderables (one per RENDERABLE_PHASE), the near, far and
// first-person distances, the previous-frame texture and the table of renderables with a
// reflection. Render walks the used views and, per view, draws the lists in a fixed order
// between the device layer's queue flushes.
//
// Init and Cleanup bracket every game state: views, lists and the reflection table live for
// one state. A list is a circular doubly linked list through the renderables' own nodes,
// kept in ascending order of the ordering value, equal values in order of activation.
//
// All device-layer work of a frame goes through a FrameDevice, so that tests can record the
// sequence; the default one forwards to VuvRenderer. The terrain, movies, interface screens
// and the cursor are drawn by the layers above through hooks they install
// (RenderInterfaceHooks for the interface, the movie and the cursor); a hook not installed
// draws nothing.
//
// Main thread only.

#include <cstdint>

#include "core/VekBox.h"
#include "core/VekMatrix.h"
#include "core/VekVector4.h"
#include "core/VuvColor.h"
#include "render/Renderable.h"
#include "render/VuvRenderer.h"

class BXIDirect3DSurface;
class IDirect3DTexture9;
class VuvCamera;
class InterfaceScreenArea;
class VuvTexture;

class SKRenderer {
 public:
  static constexpr uint32_t kMaxViews = 4;
  static constexpr uint32_t kNoView = 0xFFFFFFFFu;
  static constexpr uint32_t kMaxPotentialReflections = 50;
  static constexpr float kFirstPersonNearPlane = 0.3f;

  using VuvViewport = VuvRenderer::VuvViewport;

  // What a frame asks of the device layer. Flush bits: 1 opaque, 2 shadow, 4 post-shadow,
  // 8 transparent, 16 post-transparent.
  class FrameDevice {
   public:
    virtual ~FrameDevice() = default;
    virtual void BeginFrame();
    virtual void EndFrame();
    virtual void Clear(uint32_t flags, VuvColor colour);
    virtual void SetViewport(const VuvViewport& viewport);
    virtual void SetCamera(const VuvCamera* camera);
    virtual void BeginScene();
    virtual void EndScene();
    virtual void SetNearScene(bool on);
    virtual void SetNearSceneStart(float start);
    virtual void SetNearSceneEnd(float end);
    virtual void SetImmediateMode(int n);
    virtual void EnableScreenSpaceShadow(bool on);
    virtual void Flush(uint32_t bits);
    virtual void FlushAll();
    virtual void RenderTerrain(uint32_t flags);
    virtual void RenderSceneManager(uint32_t flags, const VuvCamera* camera);
    // The back buffer inside the current viewport copied onto all of buffer slot 2 (the
    // refraction copy), or onto the rectangle of the previous-frame texture (motion blur).
    // Whether an item that reads the refraction copy was submitted (the request is cleared).
    virtual bool TakeRefractionWanted();
    virtual void CopyToRefractionBuffer();
    virtual void CopyToPreviousFrame(const VuvViewport& viewport);
    // The device capability word (bit 0x10: screen copies possible).
    virtual uint32_t GetDeviceCaps();
    // Render targets: a colour texture (null: the back buffer) and a depth-stencil surface.
    // Whether the device rasterises on the processor, and the device's blending of draws that
    // do not blend by their own alpha (BXIDirect3DDevice::SetBlendUnblendedByAlpha).
    virtual bool IsSoftwareRasterizer();
    virtual void SetBlendUnblendedByAlpha(bool on);
    virtual void GetViewport(VuvViewport& viewport);
    virtual IDirect3DTexture9* GetRenderTarget();
    virtual BXIDirect3DSurface* GetDepthTarget();
    virtual void SetRenderTarget(IDirect3DTexture9* target, BXIDirect3DSurface* depth);
    virtual IDirect3DTexture9* GetBuffer(uint32_t slot);
    // A D24S8 depth-stencil surface of the texture's size holding one reference; null without
    // a device or texture.
    virtual BXIDirect3DSurface* CreateDepthStencil(IDirect3DTexture9* sizeOf);
    struct Fog {
      bool on = false;
      float start = 0.0f, end = 0.0f;
      VuvColor colour = VuvColor::BLACK;
    };
    virtual Fog GetFog();
    virtual void SetFog(const Fog& fog);
    virtual float GetNearSceneStart();
    virtual float GetNearSceneEnd();
    // The reflection pass's states: the current camera, stencil render states, the front face
    // and the user clip plane.
    virtual const VuvCamera* GetCamera();
    virtual void SetRenderState(uint32_t state, uint32_t value);
    virtual void SetFrontFace(pcVuvFrontT front);
    virtual void SetUserClipPlane(const VekVector4& plane);
    virtual void SetUserClipPlaneEnable(bool on);
    // A new 512 x 256 A8R8G8B8 render-target texture for the reflections (the caller owns it),
    // and a texture's device texture to draw into: null when it has none (no device, or a
    // refused creation).
    virtual VuvTexture* CreateReflectionTarget();
    virtual IDirect3DTexture9* GetTextureTarget(const VuvTexture* texture);
  };
  // Null restores the default.
  static void SetFrameDevice(FrameDevice* device);
  // The terrain's draw (render flags: 0 in the near scene, 0x200000 in a reflection), installed
  // by the world layer; the default FrameDevice::RenderTerrain calls it. Null draws nothing.
  static inline void (*sTerrainHook)(uint32_t flags) = nullptr;

  // ---- Life cycle ----
  // Rendering off ("/norender"): Init makes no previous-frame texture and Render only
  // begins and ends the frame.
  static void SetNoRender(bool on);
  static inline bool sNoRender = false;
  static void Init();
  static void Cleanup();
  // Device reset: flag bit 1 drops the reflection and far-scene depth buffers.
  static void pcReset(uint32_t flags);

  // ---- Views ----
  // The slot filled (the first free one), or kNoView when all four hold a camera.
  static uint32_t AddView(const VuvViewport& viewport, VuvCamera* camera);
  static void RemoveView(uint32_t view);
  // Off: the view gets only its depth and stencil cleared, a movie and its interface. Slots
  // beyond 3 are refused with a warning.
  static void SetSceneEnable(uint32_t view, bool on);
  static bool IsSceneEnabled(uint32_t view);
  static bool IsFarSceneEnabled(uint32_t view);
  static uint32_t GetViewWidth(uint32_t view);
  static uint32_t GetViewHeight(uint32_t view);
  static const InterfaceScreenArea* GetViewInterfaceScreen(uint32_t view);
  static VuvCamera* GetViewCamera(uint32_t view);
  static uint32_t GetViewCount();
  // The view being drawn; the frame sets it for each view in turn (tests may set it).
  static uint32_t GetCurrentViewport();
  static void SetCurrentViewport(uint32_t view);

  // ---- Distances (world units) ----
  static float GetNearPlane();
  static float GetNearSceneFadeStart();
  static float GetNearSceneFadeEnd();
  static float GetFarSceneRange();
  static void SetNearSceneRange(float startLow, float startHigh, float endLow, float endHigh);
  static void SetFarSceneRange(float low, float high);
  static void SetFarSceneFogStart(float start);
  static void SetFarSceneFogEnd(float end);
  static void SetFarSceneFogColor(const VuvColor& colour);
  static float GetFarSceneFogStart();
  static float GetFarSceneFogEnd();
  static VuvColor GetFarSceneFogColor();
  static void SetReflectionFogColor(const VuvColor& colour);

  // ---- Renderable lists ----
  static void AddRenderable(Renderable* r, RENDERABLE_PHASE phase, int order);
  static void RemoveRenderable(Renderable* r);
  // A phase of 10 or more means any list.
  static bool IsRenderableActive(const Renderable* r, uint32_t phase);
  static int32_t GetRenderableCount(RENDERABLE_PHASE phase);
  static uint32_t GetPotentialReflectionCount();

  // ---- Cursor ----
  // The mouse cursor: a picture that the interface layer draws over everything, last in the
  // frame (RenderInterfaceHooks::renderCursor), its top-left corner at a position in pixels of
  // the full-screen interface screen. The mouse moves it; scripts and screens show and hide it.
  // It lives for the whole run (Init and Cleanup leave it) and starts shown at (0, 0).
  static void SetCursorPos(float x, float y) {
    sCursorX = x;
    sCursorY = y;
  }
  static void EnableCursor(bool on) { sCursorEnabled = on; }
  static bool IsCursorEnabled() { return sCursorEnabled; }
  static float GetCursorX() { return sCursorX; }
  static float GetCursorY() { return sCursorY; }

  // ---- Frame ----
  static void Render();
  static VuvTexture* pcGetPreviousFrameTexture();
  // What the frame copies for the screen effects, each only where the device can copy the
  // back buffer: the scene before the transparent phases into buffer 2 (the distortion option)
  // and every view into the previous-frame texture (the motion-blur option).
  static bool pcCopiesScene();
  static bool pcCopiesPreviousFrame();
  // The previous-frame copy is taken at the end of a view only when a reader asked for it while
  // the view was drawn (it reads the copy in the view's next frame). HoldsPreviousFrame tells
  // whether the copy holds the current view's last picture: false once a drawing of the view
  // ended without the copy, whose picture would then be stale.
  static void pcWantPreviousFrame();
  static bool pcHoldsPreviousFrame();
  // The far scene of a view: lists 0 and 1 and the scene manager's far objects drawn into
  // buffer 1 with their own depth, fog and far plane, or (intoFrame) straight into the view
  // of the current target. Nothing at all while list 0 is empty; true when it was drawn.
  static bool RenderFarScene(uint32_t view, bool intoFrame = false);
  // Where the sky fog brings the far scene's target in behind the near scene: when the far
  // scene was drawn into the frame instead, the near scene's draws stop blending over it by
  // their fade alpha here, and the answer is true (there is nothing to bring in).
  static bool EndNearOverFar();
  // The back buffer's pixels inside the current viewport onto a rectangle of a texture's top
  // level (null: all of it).
  static void pcCopyViewport(IDirect3DTexture9* target, const RECT* to);
  static void SetTransitionOverlayColor(int, const VuvColor&) {}
  static void SetTransitionBlurZoom(int, float) {}
  static void SetTransitionBlurColor(int, const VuvColor&) {}

  // ---- Planar reflections of one view ----
  // The reflection pass of the current view: the renderables with a reflection register their
  // planes and mark their pixels' stencil with the reflection's id in the reflection target
  // (flag word 0x100000), then the scene is drawn mirrored in each visible plane into that
  // target, confined by the stencil to the reflection's pixels. Nothing without a renderable
  // with a reflection; without a target to draw into (no device) nothing is drawn, and a
  // target without its depth-stencil buffer is only cleared.
  static void RenderReflections();
  // The target every reflection of the frame shares (the id is not used); null before the
  // first reflection pass.
  static VuvTexture* pcGetReflectionTexture(uint8_t id = 0);
  static constexpr uint32_t kReflectionWidth = 512, kReflectionHeight = 256;
  // Render flag words of the reflection pass.
  static constexpr uint32_t kRenderRegisterReflections = 0x100000;
  static constexpr uint32_t kRenderInReflection = 0x200000;
  static constexpr uint32_t kRenderInReflectionBeyondFar = 0x20200000;
  static constexpr uint32_t kReflectionFarListOnly = 0x400000;

  // One registered reflection: owner, plane (a, b, c, d: a x + b y + c z + d = 0), the screen
  // region seen of it (x, y in -1..1, z the distance; empty while min exceeds max), id (slot + 1,
  // 0 once found invisible) and flags (0x400000: only the far list is reflected).
  struct ReflectionT {
    Renderable* owner = nullptr;
    VekVector4 plane;
    VekVector3 regionMin;
    VekVector3 regionMax;
    uint8_t id = 0;
    uint32_t flags = 0;
  };
  // The stencil reference is a signed byte: at most 127 reflections a frame.
  static constexpr uint32_t kMaxFrameReflections = 127;
  // Starts the frame's registration: no reflection registered.
  static void BeginReflectionRegistration();
  // The reflection's id (1 to 127), or 0xFFFFFFFF when the frame's table is full.
  static uint32_t RegisterReflection(Renderable* owner, const VekVector4& plane, uint32_t flags);
  // Grows the reflection's region by the part of the box's bottom face the current camera
  // sees; nothing when flat is false or the id is 0 or not registered this frame.
  static void AddReflectionObject(uint8_t id, const VekBox& box, bool flat);
  static uint32_t GetFrameReflectionCount();
  static const ReflectionT* GetFrameReflection(uint32_t index);
  // Keeps the reflections whose region lies on screen between the near and far distances;
  // the others get id 0. Returns how many stay.
  static uint32_t UpdateReflectionVisibility(float nearDist, float farDist);
  // The mirror matrix (row vectors) of a plane.
  static VekMatrix ReflectionMatrix(const VekVector4& plane);
  // The cameras of one reflection: R (a copy of cam0 with its near and far set) gets the
  // mirrored world matrix when cam0 is in front of the plane, and the culling camera N is fitted
  // to the region (cullDistance: the culling far distance). Returns true for a mirrored view
  // (front face 0, clip plane on, N used); false leaves R unmirrored.
  static bool FitReflectionCameras(const ReflectionT& reflection, const VuvCamera& cam0, float cullDistance,
                                   VuvCamera& R, VuvCamera& N);

  // True when the sphere (centre, radius) lies in a reflection region (visible regions only,
  // or all of them with allRegions), with that region's reflection matrix in reflection.
  // A stand-in that tests may install answers instead.
  static bool IsReflected(const VekVector3& centre, float radius, VekMatrix* reflection,
                          bool allRegions);
  using ReflectionQuery = bool (*)(const VekVector3& centre, float radius, VekMatrix* reflection,
                                   bool allRegions);
  static inline ReflectionQuery sReflectionStandIn = nullptr;

  // The immediate-mode settings of the passes (console "ImmediateMode.*").
  static inline int ZPREPASS_SCENE_IMMEDIATE_MODE = 0;
  static inline int NEAR_SCENE_IMMEDIATE_MODE = 0;
  static inline int FAR_SCENE_IMMEDIATE_MODE = 32;
  static inline int REFLECTION_SCENE_IMMEDIATE_MODE = 32;

 private:
  static inline bool sCursorEnabled = true;
  static inline float sCursorX = 0.0f, sCursorY = 0.0f;
};
