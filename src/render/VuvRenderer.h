#pragma once
// VuvRenderer: the all-static device layer every drawing client goes through.
//  - Set-up and frames: the device is made on the main window once per run (none with
//    rendering off); Init and Cleanup bracket every game state; BeginFrame clears and EndFrame
//    presents. The render options a player profile stores are kept here.
//  - The state cache in front of the device: render, texture-stage and sampler states,
//    texture bindings, transforms, the vertex format and the vertex-program constants. Inside
//    an open state frame the first change of each state records its old value, and
//    internalStateStackPop restores them all. It counts, per kind of state, the requests and
//    the calls it passed on.
//  - Scene constants: the current camera gives the view and projection and the per-scene
//    vertex-program constants; lighting states come from a frame pool with four reserved
//    states; fog, near-scene fade and stencil-shadow settings.
//  - Render items: pcRenderPrimitive takes an item from a fixed pool and files it by the
//    shader's phase and a 32-bit sort key in one of five queues; pcFlush draws the queues in
//    phase order, grouping items by shader definition, state and pass so that a shader's
//    Begin and End run once per group inside a state frame.
//
// Main thread only. With rendering off ("/norender") nothing here touches the device.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector4.h"
#include "core/VuvColor.h"
#include "render/RenderItem.h"

#include "port/d3d/BXD3DTypes.h"

class BXIDirect3DSurface;
class BXWindow;
class IDirect3DDevice9;
class IDirect3DTexture9;
class VekFileChunk;
class VekTimeBase;
class VuvCamera;
class VuvShadingState;
class VuvTexture;
class pcVuvPrimitive;
class pcVuvShader;
class pcVuvPixelShader;
class pcVuvVertexShader;
class VuvTexture;
class pcVuvVertexBuffer;
class pcVuvVertexFormat;

// Front-face winding and cull requests of the state cache.
enum pcVuvFrontT : uint32_t { pcVuvFront_CW = 0, pcVuvFront_CCW = 1 };
enum pcVuvCullT : uint32_t { pcVuvCull_None = 0, pcVuvCull_Front = 1, pcVuvCull_Back = 2 };

// One vertex-program constant register.
struct pcVuvVertexShaderConstantRegister {
  float v[4];
  void Set(float x, float y, float z, float w) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
  }
  // m transposed into 4 (or 3) consecutive registers starting here: register c holds column c.
  void SetMatrix4x4(const VekMatrix& m);
  void SetMatrix4x3(const VekMatrix& m);
};

// What the state cache was asked and what it passed on, per kind of state.
enum VuvStateKind : uint32_t {
  kVuvStateRender,
  kVuvStateTextureStage,
  kVuvStateSampler,
  kVuvStateTexture,
  kVuvStateTransform,
  kVuvStateConstants,
  kVuvStateFormat,
  kVuvStateStream,
  kVuvStateKindCount,
};
struct VuvStateCounts {
  uint32_t requests;
  uint32_t passed;
};

// The render options block as player profiles store it.
struct RenderOptionsT {
  uint32_t values[7];  // quality levels; values[4] is the particle level
  uint8_t flags[3];    // flags[2]: blur
  uint8_t pad;
  float levels[4];  // levels[0]: brightness, levels[1]: contrast (colour control)
};

// What the hardware may use, after the capability file's overrides.
struct RenderCapsT {
  uint32_t geometry = 0;        // 0 plain float vertices, 1 compressed vertex data accepted
  uint32_t pipeline = 0;        // 0 fixed function only, 1 or 2 programmable generations
  uint32_t textureCaps = 1;     // 0 uncompressed textures only, 1 DXT formats usable
  uint32_t skinning = 0;        // 0 software, 1 hardware
  uint32_t shadowVolume = 0;    // 0 software, 1 mixed, 2 hardware
  uint32_t backBufferCopy = 0;  // 0 stretch, 1 copy, 2 none
  bool cubemaps = true;
  bool volumemaps = true;
  uint32_t nonpow2textures = 2;  // 0 never, 1 conditional, 2 always
};

class VuvRenderer {
 public:
  // Reads shader definitions of a level file; passed over until the renderer is built.
  static void Read(VekFileChunk& chunk);

  static constexpr uint32_t kCapsParticleBlur = 0x10;

  static void pcSetRenderOptions(const RenderOptionsT& options);
  static const RenderOptionsT& pcGetRenderOptions();
  static uint32_t pcGetDeviceCaps();
  // Keeps the display mode for the next device reset (Init); vsync waits for the display's
  // interval. Always true.
  static bool pcSetDisplayMode(uint32_t width, uint32_t height, uint32_t multisampleType,
                               uint32_t multisampleQuality, bool windowed, bool vsync);
  static void pcSetParticleBlur(bool on);
  // The window InitStatic makes the device on, and whether it is windowed; null (rendering
  // off) makes none. Setting null also releases a device made before.
  static void pcSetMainWindow(BXWindow* window, bool windowed);
  // The device; null when rendering is off.
  static IDirect3DDevice9* pcGetDevice();
  // Once per run: the render options' defaults, the present parameters (800x600, D24S8) and,
  // unless rendering is off (no main window), the device. A device that cannot be made ends
  // the program with status 1.
  static void InitStatic();
  // Every frame: the back buffer cleared, then shown.
  static void BeginFrame();
  static void EndFrame();
  // The frame report ("/profile"): while on, EndFrame counts frames and, with a device, the
  // GL calls and draws made since the previous EndFrame; once at least a second has passed it
  // logs "frame: F fps, T ms a frame, C GL calls and D draws a frame" averaged over the frames
  // since the last report, and keeps those figures for pcGetFrameReport.
  struct FrameReport {
    uint32_t frames = 0;
    float fps = 0.0f;
    float milliseconds = 0.0f;  // a frame
    float glCalls = 0.0f;       // a frame
    float draws = 0.0f;         // a frame
  };
  static void pcSetFrameReport(bool on);
  // False until the first report since it was switched on.
  static bool pcGetFrameReport(FrameReport& report);
  static void OpenDynamic();
  static void SetTimeBase(const VekTimeBase* timeBase);
  // Per state: the device reset for the chosen mode, the caps' defaults, the buffer slots,
  // the state cache, the shader kinds and the pools.
  static void Init();
  static void SetFogEnable(bool enable);
  static void Cleanup();
  // Per view: pools rewound and scene constants; EndScene flushes every phase.
  static void BeginScene();
  static void EndScene();
  // Hands the draws made so far to the GL driver (glFlush) without waiting for them: at the end
  // of every scene and before the colour target changes.
  static void pcSubmit();
  // The number of the frame being drawn (EndFrame counts it); animation builds at most one pose
  // per number. Code that draws without frames (tests, benchmarks) sets it.
  static uint32_t GetFrameNumber();
  static void SetFrameNumber(uint32_t frame);
  static float GetScreenAspectRatio();

  // ---- Targets, viewport, clearing, modes ----
  // x, y, width, height as fractions of the render target.
  struct VuvViewport {
    float x, y, width, height;
  };
  // Clear flags 1 target, 2 depth, 4 stencil.
  static void pcClear(uint32_t flags, VuvColor color, float depth, uint32_t stencil);
  static void pcSetClearColor(const VuvColor& color);
  static VuvColor pcGetClearColor();
  static void pcSetViewport(const VuvViewport& viewport);
  static void pcGetViewport(VuvViewport& viewport);
  // The viewport in pixels, rows counted from the target's top (the device's own viewport
  // counts them from the bottom, as GL does).
  static void pcGetViewportExtents(float& left, float& top, float& right, float& bottom);
  // The same pixels as the rectangle the device's copies and fills take.
  static RECT pcGetViewportRect();
  static void pcGetPixelViewport(uint32_t& x, uint32_t& y, uint32_t& width, uint32_t& height);
  // A render-target texture (null: the back buffer) and a depth surface (null: none). The
  // viewport becomes the whole target.
  static void pcSetRenderTarget(IDirect3DTexture9* target, BXIDirect3DSurface* depth);
  static IDirect3DTexture9* pcGetRenderTarget();
  static BXIDirect3DSurface* pcGetDepthTarget();
  // The largest value of the current depth buffer: 65535 for 16-bit formats, else 2^24 - 1.
  static float pcGetMaxZDepth();
  static bool pcCheckDepthStencilMatch(uint32_t targetFormat, uint32_t depthFormat);
  static constexpr uint32_t kNumBuffers = 4;
  // The shared render-target textures (null when one could not be made).
  static IDirect3DTexture9* pcGetBuffer(uint32_t slot);
  // A buffer as the shaders take a texture: a wrapper that lives as long as the buffer it
  // wraps (null when the slot has none).
  static const VuvTexture* pcGetBufferTexture(uint32_t slot);
  // Buffer 2, the copy of the view before its transparent phases, is made only in a view where
  // an item that reads it was submitted: such a submission asks for it, and the front end takes
  // (and clears) the request at the copy point.
  static void pcWantRefractionBuffer();
  static bool pcTakeRefractionWanted();
  // The size of a buffer slot for a back buffer, the largest texture and the caps' nonpow2.
  static void pcBufferSize(uint32_t slot, uint32_t backWidth, uint32_t backHeight,
                           uint32_t maxTexture, uint32_t nonPow2, uint32_t& width,
                           uint32_t& height);
  // Display modes of at least the given size, the first refresh rate of each size.
  static uint32_t pcGetValidDisplayModes(D3DDISPLAYMODE* modes, uint32_t maxModes,
                                         uint32_t minWidth, uint32_t minHeight);
  using ResetFunction = void (*)(uint32_t flags);
  static constexpr uint32_t kMaxResetFunctions = 100;
  // False when already listed or the list is full.
  static bool pcRegisterResetFunction(ResetFunction function);
  static void pcUnregisterResetFunction(ResetFunction function);
  static uint32_t pcGetNumResetFunctions();
  // The device creation InitStatic uses; tests put a failing one in. Null restores the real.
  using CreateDeviceFunction = HRESULT (*)(BXWindow* window, D3DPRESENT_PARAMETERS* parameters,
                                           IDirect3DDevice9** device);
  static void pcSetCreateDeviceFunction(CreateDeviceFunction function);
  static bool pcHasCreateDeviceFunction();

  // ---- State cache ----
  static constexpr uint32_t kNumRenderStates = 210;
  static constexpr uint32_t kNumTextureStages = 8;
  static constexpr uint32_t kNumTextureStageStates = 33;
  static constexpr uint32_t kNumSamplers = 4;
  static constexpr uint32_t kNumSamplerStates = 14;
  static constexpr int kNumVSConstants = 96;

  static void pcSetRenderState(uint32_t state, uint32_t value);
  static uint32_t pcGetRenderState(uint32_t state);
  static void pcSetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
  static uint32_t pcGetTextureStageState(uint32_t stage, uint32_t type);
  static void pcSetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
  static uint32_t pcGetSamplerState(uint32_t sampler, uint32_t type);
  static void pcSetTexture(uint32_t stage, const VuvTexture* texture);
  static const VuvTexture* pcGetTexture(uint32_t stage);
  // View (2), projection (3), texture 0-7 (16-23), world (256, 257); others do nothing.
  static void pcSetTransform(uint32_t type, const VekMatrix& m);
  static void pcFFSetTextureTransform(uint32_t stage, const VekMatrix& m);
  static void pcLoadFormat(const pcVuvVertexFormat* format);
  static const pcVuvVertexFormat* pcGetCurrentFormat();
  // Makes a program's device object current when it differs from the current one (null
  // unbinds).
  static void pcLoadVertexShader(const pcVuvVertexShader* program);
  static void pcLoadPixelShader(const pcVuvPixelShader* program);
  // Clears the record of the current programs after a shader bound or unbound programs on
  // the device directly, so that the next load binds again.
  static void pcForgetCurrentPrograms();
  // Binds a buffer (null: none) to a stream with its stride when it is not bound there.
  static void pcSetStreamSource(uint32_t stream, const pcVuvVertexBuffer* buffer);
  static pcVuvVertexShaderConstantRegister* pcLockVertexShaderConstants(int first, int count);
  static void pcUnlockVertexShaderConstants(pcVuvVertexShaderConstantRegister* registers);
  static const pcVuvVertexShaderConstantRegister* pcGetVertexShaderConstants();
  static void pcSetFrontFace(pcVuvFrontT front);
  static pcVuvFrontT pcGetFrontFace();
  static void pcSetCullMode(pcVuvCullT mode);
  // The view as the renderer uses it (third column negated), the projection, their product.
  static const VekMatrix& pcGetView();
  static const VekMatrix& pcGetProjection();
  static const VekMatrix& pcGetViewProjection();
  // Opens a state frame (the flush does, before a group's Begin); the pop closes it and
  // restores every state recorded since.
  static void internalStateStackPush();
  static void internalStateStackPop();
  static bool internalIsStateFrameOpen();
  // Brings the cache, the queues and the defaults into a known state.
  static void internalResetState();
  static VuvStateCounts pcGetStateCounts(VuvStateKind kind);
  static void pcResetStateCounts();
  // The capability record: Init gives it its defaults (fixed function only); the capability
  // file's overrides and the automatic settings come with the scene manager and settings.
  static const RenderCapsT& pcGetRenderCaps();
  static void pcSetRenderCaps(const RenderCapsT& caps);
  static uint32_t pcGetGeometryMode();
  // The caps' pipeline level: 0 fixed function only, 1 or 2 programmable.
  static uint32_t pcGetPipelineLevel();
  static void pcSetPipelineLevel(uint32_t level);

  // ---- Scene constants, lighting states, fog ----
  static void SetCamera(const VuvCamera* camera);
  static const VuvCamera* GetCamera();
  static VekMatrix GetProjectionMatrix();
  static VuvLightingState* AllocLightingStateInCache();
  static void SetStaticLightingState(const VuvLightingState& state);
  static void SetDynamicLightingState(const VuvLightingState& state);
  static const VuvLightingState* GetStaticLightingState();
  static const VuvLightingState* GetDynamicLightingState();
  static void SetDefaultStaticLightingState(const VuvLightingState& state);
  static void SetDefaultDynamicLightingState(const VuvLightingState& state);
  static const VuvLightingState* GetDefaultStaticLightingState();
  static const VuvLightingState* GetDefaultDynamicLightingState();
  static const VuvLightingState* GetZeroLightingState();
  static const VuvLightingState* GetUnlitLightingState();
  static void SetFogRange(float start, float end);
  static void GetFogRange(float& start, float& end);
  static bool GetFogEnable();
  static void SetFogColor(const VuvColor& color);
  static void GetFogColor(VuvColor& color);
  // 1 black, 2 white, 3 grey, anything else the scene's fog colour; only while fog is on.
  static void pcSetFogForBlendMode(uint32_t mode);
  static void pcSetNearScene(bool on);
  static bool pcIsNearScene();
  static void pcSetNearSceneStart(float start);
  static float pcGetNearSceneStart();
  static void pcSetNearSceneEnd(float end);
  static float pcGetNearSceneEnd();
  static const VekMatrix& pcGetNearSceneFadeTextureTransform();
  static void SetStencilShadowZFail(bool on);
  static bool GetStencilShadowZFail();
  static void SetStencilShadowLength(float length);
  static float GetStencilShadowLength();
  // A user near clip plane (a, b, c, d with a x + b y + c z + d = 0), realised by an oblique
  // projection.
  static void pcSetUserNearClipPlane(const VekVector4& plane);
  static void pcSetUserNearClipPlaneEnable(bool on);
  static bool pcGetUserNearClipPlaneEnable();
  static void pcSetShadowMapTransform(const VekVector4& a, const VekVector4& b, const VekVector4& c);
  static const VekTimeBase* GetTimeBase();
  // The sun's travel direction, which register 21 carries.
  static void SetSunlightDirectionVector(const VekVector3& direction);
  static VekVector3 GetSunlightDirection();
  // The light system's world ambient and sun colours (VuvLight), set and read through here.
  static void SetAmbientColor(const VuvColor& color);
  static VuvColor GetAmbientColor();
  static void SetSunColor(const VuvColor& color);
  static VuvColor GetSunColor();
  // A world point through the current camera into projection space (x right and y down, -1 to
  // 1; z as VuvCamera::TransformCameraPointToProjectionSpace); zero without a camera.
  static VekVector3 TransformWorldPointToProjectionSpace(const VekVector3& point);
  // A projection-space point to the current viewport in pixels: (Width (x + 1) / 2 + X,
  // Height (y + 1) / 2 + Y, MaxZ z).
  static VekVector3 TransformProjectionPointToScreenSpace(const VekVector3& point);

  // ---- Render items and queues ----
  static constexpr uint32_t kRenderItemPoolSize = 4648;
  static constexpr uint32_t kMatrixPoolSize = 3062;
  static constexpr uint32_t kLightingStatePoolSize = 2048;

  static void pcRenderPrimitive(pcVuvPrimitive* prim, pcVuvShader* shader, const VekMatrix& world,
                                const VuvColor& color, uint32_t flags, const VekMatrix* bones,
                                uint32_t numBones, VuvShadingState* shadingState, bool = false);
  // Draws the queues whose phase bits (1, 2, 4, 8, 16) are set; bit 31 keeps the matrix and
  // lighting-state pools.
  static void pcFlush(uint32_t phases);
  static void Flush();
  static void pcSetImmediateMode(int n);
  static void pcEnableScreenSpaceShadow(bool on);
  static bool pcIsScreenSpaceShadowEnabled();
  static VekMatrix* AllocMatrixInCache(const VekMatrix& m);
  static VekMatrix* AllocBoneMatricesInCache(uint32_t n);
  static const VekMatrix* pcGetMatrixPool();
  static uint32_t pcGetMatrixPoolCursor();
  static uint32_t pcGetRenderItemCursor();
  static uint32_t pcGetLightingStatePoolCursor();
  // Entries queued in the queue of a phase bit.
  static int32_t pcGetQueueCount(uint32_t phase);
  // Gives back the pools at the start of a scene.
  static void internalRewindPools();
  // The key fields of a sort key.
  static constexpr uint32_t OpaqueKey(uint32_t pass, uint32_t shaderId, uint32_t variant,
                                      uint32_t depth) {
    return (pass & 3) << 29 | (shaderId & 0xFF) << 21 | (variant & 0xFF) << 13 | (depth & 0x1FFF);
  }
  static constexpr uint32_t TransparentKey(uint32_t priority, uint32_t pass, uint32_t shaderId,
                                           uint32_t variant) {
    return 0x80000000u | (priority & 0x1FFF) << 18 | (pass & 3) << 16 | (shaderId & 0xFF) << 8 |
           (variant & 0xFF);
  }
  // The lighting variant of an item for a pass of its shader state.
  static uint32_t internalLightingVariant(const RenderItem& item, const pcVuvShader* shader,
                                          uint32_t state, uint32_t pass);
  // The 13-bit depth of a primitive's box centre under the world matrix.
  static uint32_t internalDepth(const pcVuvPrimitive* prim, const VekMatrix& world);
};
