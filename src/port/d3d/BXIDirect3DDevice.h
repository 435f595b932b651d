#pragma once
// BXIDirect3DDevice: the Direct3D-9-style device on OpenGL, one per process, made for the game
// window by IDirect3D9::CreateDevice. It draws into framebuffer objects: the back buffer's
// (shown by Present) or a render-target level's, with the current depth-stencil surface
// attached. This part holds creation, reset, clears, present, render-target and depth-stencil
// switches, the viewport, texture bindings, ColorFill, StretchRect and texture creation; the
// state tables and the draw calls build on it.
//
// Operations return D3D_OK or BXERR_INVALIDCALL. Main thread only; the window's GL context
// stays current for the device's whole life.

#include <cstdint>

#include "port/BXShaderSources.h"
#include "port/IUnknown.h"
#include "port/d3d/BXD3DTypes.h"
#include "port/d3d/detail/BXD3DDrawState.h"

class BXGLBackBufferWindow;
class BXPixelShaderManager;
class BXVertexProgramARBManager;
class BXIDirect3DSurface;
class BXWindow;
class D3DBackBufferSurface;
class D3DDepthStencilSurface;
class IDirect3DBaseTexture9;
class IDirect3DCubeTexture9;
class IDirect3DDevice9;
class IDirect3DTexture9;
struct _D3DVERTEXELEMENT9;

class BXIDirect3DDevice : public IUnknown {
 public:
  static constexpr uint32_t kMaxTextureUnits = 8;

  ~BXIDirect3DDevice() override;

  // Resizes the window and the back buffer, switches full screen, and keeps textures,
  // surfaces and bindings. Refused (with a warning) when the back buffer cannot be drawn into.
  HRESULT Reset(const D3DPRESENT_PARAMETERS* parameters);

  // Clears the named buffers of the whole current target (neither rectangles nor the
  // viewport limit it) with every write mask open, then restores the masks from the render
  // states.
  HRESULT Clear(uint32_t flags, D3DCOLOR color, float z, uint32_t stencil);
  // Shows the back buffer in the window.
  HRESULT Present();

  // Draws into surface from now on (null: refused). The viewport is left alone.
  HRESULT SetRenderTarget(BXIDirect3DSurface* surface);
  // Null leaves the targets without depth and stencil.
  HRESULT SetDepthStencilSurface(BXIDirect3DSurface* surface);
  BXIDirect3DSurface* GetRenderTargetSurface() const { return mRenderTarget; }
  BXIDirect3DSurface* GetBackBufferSurface() const;
  BXIDirect3DSurface* GetDepthStencilSurface() const { return mDepthStencil; }

  HRESULT SetViewport(const D3DVIEWPORT9* viewport);
  HRESULT GetViewport(D3DVIEWPORT9* viewport) const;

  // Binds texture (null: none) to a stage; refused past the last unit.
  HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture);
  IDirect3DBaseTexture9* GetTexture(uint32_t stage) const;

  HRESULT GetRenderState(uint32_t state, uint32_t* value) const;

  // ---- states (BXIDirect3DDeviceStates.cpp) ----
  // A value equal to the table's returns D3D_OK without a GL call. Render states the device
  // does not translate keep their value and answer BXERR_INVALIDCALL; states from 210,
  // samplers and stages past the units and unknown types are refused unstored.
  HRESULT SetRenderState(uint32_t state, uint32_t value);
  HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
  HRESULT GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) const;
  HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
  HRESULT GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) const;
  // D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD, D3DTS_WORLD1 and D3DTS_TEXTURE0 to 7.
  HRESULT SetTransform(uint32_t state, const BXMatrix44* matrix);
  HRESULT GetTransform(uint32_t state, BXMatrix44* matrix) const;
  HRESULT SetLight(uint32_t index, const D3DLIGHT9* light);
  HRESULT GetLight(uint32_t index, D3DLIGHT9* light) const;
  HRESULT LightEnable(uint32_t index, bool enable);
  HRESULT SetMaterial(const D3DMATERIAL9* material);
  // The user clip plane 0 (a, b, c, d in world space), used while CLIPPLANEENABLE bit 0 is set.
  HRESULT SetClipPlane(uint32_t index, const float* plane);
  HRESULT SetPixelShaderConstantF(uint32_t first, const float* values, uint32_t count);
  HRESULT SetVertexShaderConstantF(uint32_t first, const float* values, uint32_t count);

  // ---- vertex data and draws (BXIDirect3DDeviceDraw.cpp) ----
  HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer9** buffer);
  HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** buffer);
  HRESULT CreateVertexDeclaration(const _D3DVERTEXELEMENT9* elements,
                                  IDirect3DVertexDeclaration9** declaration);
  // Stream 0 only; offset must be 0.
  HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset,
                          uint32_t stride);
  HRESULT SetIndices(IDirect3DIndexBuffer9* indices);
  // The declaration describes the vertices of the following draws (declaration mode).
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
  // The FVF code describes the vertices of the following draws (FVF mode) until a
  // declaration is set again. The one blend weight of D3DFVF_XYZB1 is skipped: this GL has
  // no vertex blending.
  HRESULT SetFVF(uint32_t fvf);
  HRESULT SetVertexShader(BXIDirect3DVertexShader* shader);
  HRESULT SetPixelShader(BXIDirect3DPixelShader* shader);
  // Draws from stream 0 (and the indices). Primitive types outside 1 to 7 draw nothing. A
  // draw without a stream (or, in declaration mode, without a declaration), or whose vertices
  // or indices run past their buffers, is refused with a warning and draws nothing.
  HRESULT DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount);
  HRESULT DrawIndexedPrimitive(uint32_t type, int32_t baseVertexIndex, uint32_t minIndex,
                               uint32_t numVertices, uint32_t startIndex,
                               uint32_t primitiveCount);
  // A test hook run at each draw that passed its checks, before GL draws: tests read what the
  // draw meets through the getters (states, textures, transforms, material, lights, programs).
  using DrawHook = void (*)(const BXIDirect3DDevice& device, void* user);
  static void SetDrawHook(DrawHook hook, void* user) {
    sDrawHook = hook;
    sDrawHookUser = user;
  }
  static bool HasDrawHook() { return sDrawHook != nullptr; }
  const D3DMATERIAL9& GetMaterial() const { return mDraw.material; }
  // A pixel-shader constant register (four floats); null past the last one.
  const float* GetPixelShaderConstant(uint32_t reg) const;
  BXIDirect3DVertexShader* GetVertexShader() const { return mDraw.vertexShader; }
  BXIDirect3DPixelShader* GetPixelShader() const { return mDraw.pixelShader; }

  // While on, a draw that writes colour and alpha with blending off is laid over what the
  // target holds by its own alpha: colour = source x alpha + target x (1 - alpha), the alpha
  // written as drawn. Draws that blend, or leave a channel out, draw as their states say.
  void SetBlendUnblendedByAlpha(bool on) { mBlendUnblended = on; }
  bool IsBlendUnblendedByAlpha() const { return mBlendUnblended; }

  // Fills a rectangle (null: the whole surface) of a drawable surface with an ARGB colour.
  HRESULT ColorFill(BXIDirect3DSurface* surface, const RECT* rect, D3DCOLOR color);
  // Copies a rectangle of a textured surface onto a rectangle of a drawable one (null: the
  // whole surface), stretched. The source's own filters apply; the filter is not used.
  HRESULT StretchRect(BXIDirect3DSurface* source, const RECT* sourceRect,
                      BXIDirect3DSurface* destination, const RECT* destinationRect,
                      D3DTEXTUREFILTERTYPE filter);

  // Render-target textures in any pool; other textures in the managed pool only, and
  // neither depth-stencil nor dynamic. A refusal leaves *texture unwritten.
  HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                        D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture);
  HRESULT CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage, D3DFORMAT format,
                            D3DPOOL pool, IDirect3DCubeTexture9** texture);

  // The display's gamma ramps; a display that refuses them is not an error.
  void SetGammaRamp(const D3DGAMMARAMP* ramp);
  // False (the ramp untouched) when the display cannot say.
  bool GetGammaRamp(D3DGAMMARAMP* ramp) const;
  HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) const;

  // Loads the matrix that maps pixels (y downwards) and depth 0..1 onto clip space into
  // GL_PROJECTION.
  static void SetOrthoProjection(float width, float height);

  uint32_t GetNumTextureUnits() const { return mNumTextureUnits; }
  uint32_t GetMaxAnisotropy() const { return mMaxAnisotropy; }
  // The widest and highest texture the context takes, texels.
  uint32_t GetMaxTextureSize() const { return mMaxTextureSize; }
  BXWindow* GetWindow() const { return mWindow; }
  BXGLBackBufferWindow* GetBackBuffer() const { return mBackBuffer; }

  // The program manager of a pixel-shader type; null when the driver cannot run that type
  // ("d3d" never, "ati" not here).
  BXPixelShaderManager* GetPixelShaderManager(BXPSType type) const {
    return type < kBXPSTypeCount ? mPixelShaderManagers[type] : nullptr;
  }
  // Null only when the driver has no ARB vertex programs.
  BXVertexProgramARBManager* GetVertexProgramManager() const { return mVertexProgramManager; }

  // The device; null when there is none.
  static BXIDirect3DDevice* m_D3DDeviceInstance;

 protected:
  BXIDirect3DDevice() = default;

 private:
  friend class IDirect3D9;
  // Everything that can fail: false (with a warning) leaves a device to be deleted.
  bool Init(BXWindow* window, const D3DPRESENT_PARAMETERS& parameters);
  void ApplyWriteMasks() const;
  // Binds the current target again after an operation drew elsewhere.
  void RestoreDrawable() const;
  void ApplyViewport() const;

  // States: the default state (construction and Reset), one render state's GL row, the
  // stencil state of both faces, and the deferred parts BeginDraw applies.
  void InitStates();
  void ApplyRenderState(uint32_t state);
  // Brings GL's blending in line with SetBlendUnblendedByAlpha for the coming draw, and GL's
  // blend states back to the device's own where that blend no longer applies.
  void ApplyUnblendedBlend();
  void RestoreBlendStates();
  void ApplyStencil();
  void ApplySampler(uint32_t unit, uint32_t type);
  void SetTexCoordIndex(uint32_t stage, uint32_t value);
  void InlSetLight(uint32_t index, const D3DLIGHT9& light);
  void PlaceLights();
  // Brings GL's light enables in line with the device's before a draw.
  void ApplyLightEnables();
  void ApplyTextureStages();
  // Disables the enabled GL target of a unit and of every later one, and forgets them.
  void DisableTargetsFrom(uint32_t first);
  void FlushColorMaterial();
  void SetupTextures();
  void UpdateGLTextureTransform(uint32_t unit);
  // Draws: the checks, the deferred state, the arrays and what only the draw needed.
  bool DrawAllowed(uint64_t firstVertex, uint32_t vertices, const char* call) const;
  void BeginDraw();
  void SetupVertexDeclFixed(uintptr_t base);
  void SetupVertexDeclProg(uintptr_t base);
  void SetupFVF_Fixed(uintptr_t base);
  void SetupFVF_Prog(uintptr_t base);
  void UnsetupFVF_Prog();
  // The arrays of the current vertex description for a draw from base.
  void SetupArrays(uintptr_t base);
  void EndDraw();
  void SelectPixelShaderInstance();
  // The pixel shader set draws through a program type of this device's. A shader without one
  // (its file did not parse, or has no section the driver runs) draws as no pixel shader.
  BXPixelShaderManager* PixelProgramManager() const;
  // Makes the program managers the driver can run and logs which; frees them.
  void CreateProgramManagers();
  void DeleteProgramManagers();

  // Make unit u GL's active (client active) texture unit unless it is already. Only the
  // device selects units; a scope that pushes the texture attributes puts its unit back.
  void SelectUnit(uint32_t u);
  void SelectClientUnit(uint32_t u);

  uint32_t mNumTextureUnits = 0;
  uint32_t mActiveUnit = ~0u;  // ~0u: not known
  // The texture each unit holds bound, as the device bound it (serial 0: not known), so that
  // a texture set again on its unit is not bound again.
  struct BoundTexture {
    uint64_t serial = 0;
    uint32_t target = 0;
    uint32_t name = 0;
  };
  BoundTexture mBound[kMaxTextureUnits];
  uint32_t mClientActiveUnit = ~0u;
  uint32_t mMaxAnisotropy = 1;
  uint32_t mMaxTextureSize = 0;
  IDirect3DTexture9* mDummyTexture = nullptr;
  uint32_t mRenderStates[kD3DRenderStateCount] = {};
  bool mBlendUnblended = false;
  bool mUnblendedBlendInGL = false;  // GL blends by source alpha in place of the device's states
  D3DVIEWPORT9 mViewport{};
  BXGLBackBufferWindow* mBackBuffer = nullptr;
  BXWindow* mWindow = nullptr;
  BXIDirect3DSurface* mRenderTarget = nullptr;
  D3DBackBufferSurface* mBackBufferSurface = nullptr;
  D3DDepthStencilSurface* mAutoDepthStencil = nullptr;
  BXIDirect3DSurface* mDepthStencil = nullptr;
  IDirect3DBaseTexture9* mUnits[kMaxTextureUnits] = {};
  // The combiner values each unit's texture environment was last given (kTexEnvUnknown where
  // not known), so that a change of the stages sends only the values that differ: combine,
  // three sources and three operands for colour and for alpha, and the two scales (as bits).
  static constexpr uint32_t kTexEnvSlots = 16;
  static constexpr uint32_t kTexEnvUnknown = 0xFFFFFFFFu;
  uint32_t mTexEnv[kMaxTextureUnits][kTexEnvSlots] = {};
  BXD3DDrawState mDraw;
  static inline DrawHook sDrawHook = nullptr;
  static inline void* sDrawHookUser = nullptr;
  BXPixelShaderManager* mPixelShaderManagers[kBXPSTypeCount] = {};
  BXVertexProgramARBManager* mVertexProgramManager = nullptr;
};

class IDirect3DDevice9 : public BXIDirect3DDevice {};

// The Direct3D object: one shared instance that makes the device.
class IDirect3D9 : public IUnknown {
 public:
  ~IDirect3D9() override;

  // Adapter, device type and behaviour flags are not used. Refused, with a warning and
  // *device unwritten, when a device exists already, the window has no GL context, GL has
  // no framebuffer objects or the back buffer cannot be drawn into.
  HRESULT CreateDevice(uint32_t adapter, uint32_t deviceType, BXWindow* window,
                       uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                       IDirect3DDevice9** device);
};

// The shared Direct3D object with one more reference for the caller.
IDirect3D9* Direct3DCreate9(uint32_t sdkVersion);
