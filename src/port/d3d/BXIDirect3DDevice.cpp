/*
 * Carries out Direct3D 9 device calls with OpenGL. Direct3DCreate9 hands out a shared factory
 * whose CreateDevice allows one device at a time, and Init builds the back buffer first because
 * the later steps need its GL context. The device keeps its own record of render states, viewport,
 * textures and targets, and uses it to put GL right after disturbing it: Clear reapplies the write
 * masks, while ColorFill and StretchRect draw inside a saved GL state and then bind the render
 * target again. The drawing calls rely on a successful Init.
 */
#include "port/d3d/BXIDirect3DDevice.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "core/VekError.h"
#include "platform/PlatformWindow.h"
#include "port/BXMessageBox.h"
#include "port/BXWindow.h"
#include "port/d3d/BXD3DFormat.h"
#include "port/d3d/BXD3DStates.h"
#include "port/d3d/BXGL.h"
#include "port/d3d/BXGLBackBuffer.h"
#include "port/d3d/BXGLExtensions.h"
#include "port/d3d/BXIDirect3DSurface.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "port/d3d/BXIDirect3DPixelShader.h"
#include "port/d3d/BXIDirect3DVertexBuffer.h"
#include "port/d3d/BXIDirect3DVertexShader.h"
#include "port/d3d/BXVertexFormat.h"
#include "port/d3d/BXObjectCounts.h"
#include "port/d3d/detail/BXD3DNew.h"

BXIDirect3DDevice* BXIDirect3DDevice::m_D3DDeviceInstance = nullptr;

namespace {

// The texels of the texture that stands in on units without one: opaque black.
constexpr uint32_t kDummySize = 16;

float ColorChannel(D3DCOLOR color, int shift) {
  return static_cast<float>((color >> shift) & 0xFF) / 255.0f;
}

// Right and bottom are exclusive, so on a 64x64 surface {0, 0, 64, 64} passes. Empty and reversed
// rectangles fail. The sign tests come first, so the casts to unsigned see only positive values.
bool InsideSurface(const RECT& r, const BXIDirect3DSurface& surface) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
         static_cast<uint32_t>(r.right) <= surface.GetWidth() &&
         static_cast<uint32_t>(r.bottom) <= surface.GetHeight();
}

RECT WholeSurface(const BXIDirect3DSurface& surface) {
  return {0, 0, static_cast<int32_t>(surface.GetWidth()),
          static_cast<int32_t>(surface.GetHeight())};
}

// What texturing each unit has switched on, as the device's draws left it: the enabled
// target (0 none) and whether coordinates are generated. Nothing else turns them on.
struct UnitsOn {
  uint32_t count = 0;
  uint32_t target[BXIDirect3DDevice::kMaxTextureUnits] = {};
  bool generated[BXIDirect3DDevice::kMaxTextureUnits] = {};
};

// The GL state ColorFill and StretchRect draw with: every attribute saved, then everything
// that would change a plain quad switched off. Texturing is off on every unit (only what is
// on is switched off); matrices are identity but the projection, which the caller sets.
class ScopedPlainQuadState {
 public:
  explicit ScopedPlainQuadState(const UnitsOn& units) {
    // The attribute stack holds enables, viewport, colours, masks and texture bindings, but not
    // matrices, which are pushed separately below, nor the framebuffer binding, which the callers
    // restore with RestoreDrawable.
    gGL.PushAttrib(GL_ALL_ATTRIB_BITS);
    for (GLenum cap : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE,
                       GL_LIGHTING, GL_FOG, GL_SCISSOR_TEST, GL_COLOR_SUM, GL_CLIP_PLANE0,
                       GL_POLYGON_OFFSET_FILL, GL_COLOR_LOGIC_OP}) {
      gGL.Disable(cap);
    }
    // Disabling a capability the driver does not know raises a GL error, so the extension is asked
    // for first.
    if (BXGLExtensions::IsExtensionAvailable(BXGL_ARB_vertex_program))
      gGL.Disable(GL_VERTEX_PROGRAM_ARB);
    if (BXGLExtensions::IsExtensionAvailable(BXGL_ARB_fragment_program))
      gGL.Disable(GL_FRAGMENT_PROGRAM_ARB);
    gGL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Counts down so that unit 0 comes last and is left active; the test below never skips it.
    // With 4 units and only unit 2 on, the loop visits 2 and then 0. The texture matrix pushed
    // afterwards is therefore unit 0's.
    for (uint32_t unit = units.count; unit-- > 0;) {
      if (unit != 0 && units.target[unit] == 0 && !units.generated[unit]) continue;
      gGL.ActiveTexture(GL_TEXTURE0 + unit);
      if (units.target[unit] != 0) gGL.Disable(units.target[unit]);
      if (!units.generated[unit]) continue;
      for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R}) gGL.Disable(gen);
    }
    for (GLenum mode : {GL_MODELVIEW, GL_TEXTURE, GL_PROJECTION}) {
      gGL.MatrixMode(mode);
      gGL.PushMatrix();
      gGL.LoadIdentity();
    }
  }
  ~ScopedPlainQuadState() {
    // Matrices are popped before the attributes because PopAttrib brings back the caller's matrix
    // mode and active unit. Unit 0 must still be active here, or the texture matrix would be
    // popped from another unit's stack.
    for (GLenum mode : {GL_MODELVIEW, GL_TEXTURE, GL_PROJECTION}) {
      gGL.MatrixMode(mode);
      gGL.PopMatrix();
    }
    gGL.PopAttrib();
  }
  ScopedPlainQuadState(const ScopedPlainQuadState&) = delete;
  ScopedPlainQuadState& operator=(const ScopedPlainQuadState&) = delete;
};

UnitsOn UnitsSwitchedOn(uint32_t count, const BXD3DDrawState& draw) {
  UnitsOn on;
  on.count = count;
  for (uint32_t u = 0; u < count; ++u) {
    on.target[u] = draw.enabledTarget[u];
    // The low 16 bits are a coordinate set index and the high 16 bits a generation mode:
    // 0x00020001 counts as generated, 0x00000001 does not.
    on.generated[u] = (draw.stages[u][D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u) != 0;
  }
  return on;
}

// The shared factory, null while none exists. The destructor clears it, so a call to
// Direct3DCreate9 after the last release makes a new one.
IDirect3D9* sDirect3D = nullptr;

}  // namespace

// ---- creation ----

IDirect3D9* Direct3DCreate9(uint32_t) {
  if (sDirect3D) {
    sDirect3D->AddRef();
  } else {
    sDirect3D = BXD3DNew<IDirect3D9>();
  }
  return sDirect3D;
}

IDirect3D9::~IDirect3D9() {
  if (sDirect3D == this) sDirect3D = nullptr;
}

HRESULT IDirect3D9::CreateDevice(uint32_t, uint32_t, BXWindow* window, uint32_t,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
  if (!parameters || !device) return BXERR_INVALIDCALL;
  // The back buffer, the extension records and the instance pointer are global, so a second device
  // would overwrite the first one's.
  if (BXIDirect3DDevice::m_D3DDeviceInstance) {
    VEK_ERROR("a graphics device exists already");
    return BXERR_INVALIDCALL;
  }
  auto* made = BXD3DNew<IDirect3DDevice9>();
  // Init can fail halfway; releasing the device lets its destructor undo the steps already done.
  // The caller's pointer is written only on success.
  if (!made->Init(window, *parameters)) {
    made->Release();
    return BXERR_INVALIDCALL;
  }
  *device = made;
  return D3D_OK;
}

// Builds the device in dependency order and returns false at the first failure without cleaning
// up, which CreateDevice does by releasing it. Sizes of 0 are raised to 1 so that the surfaces are
// never empty.
bool BXIDirect3DDevice::Init(BXWindow* window, const D3DPRESENT_PARAMETERS& parameters) {
  const uint32_t width = std::max(parameters.BackBufferWidth, 1u);
  const uint32_t height = std::max(parameters.BackBufferHeight, 1u);
  const bool fullscreen = parameters.Windowed == 0;
  mWindow = window;
  for (uint32_t state = 0; state < kD3DRenderStateCount; ++state) {
    // Filled before anything draws, since ApplyWriteMasks and GetRenderState read this table and
    // not GL.
    mRenderStates[state] = BXD3DStates::RenderStateDefault(state);
  }

  if (window) {
    window->Resize(static_cast<short>(width), static_cast<short>(height));
    window->SetFullscreen(fullscreen);
  }
  mBackBuffer = BXGLBackBufferWindow::Create(window, width, height, fullscreen);
  if (!mBackBuffer) return false;
  BXGLBackBuffer::m_pInstance = mBackBuffer;
  // An alert stops the current back buffer's drawing for as long as it stands.
  bxSetAlertHook([](bool starting) {
    if (BXGLBackBuffer* back = BXGLBackBuffer::m_pInstance) starting ? back->Pause() : back->Resume();
  });
  // Set only once a back buffer exists. If a later step fails, the destructor finds itself
  // registered here and clears both this pointer and the extension records.
  m_D3DDeviceInstance = this;
  ++BXObjectCounts::Made().devices;
  // Needs the context that Create made current. The records decide, among other things, which
  // capabilities ScopedPlainQuadState may touch.
  BXGLExtensions::Init();
  CreateProgramManagers();

  // Held twice: as the back buffer and as the render target.
  mBackBufferSurface = BXD3DNew<D3DBackBufferSurface>(width, height, &mBackBuffer->GetTexture(),
                                                      D3DFMT_A8R8G8B8, this);
  mBackBufferSurface->AddRef();
  mRenderTarget = mBackBufferSurface;
  // Held twice: as the device's own and as the current depth-stencil surface.
  mAutoDepthStencil =
      BXD3DNew<D3DDepthStencilSurface>(width, height, parameters.AutoDepthStencilFormat, this);
  mAutoDepthStencil->AddRef();
  mDepthStencil = mAutoDepthStencil;
  // The check puts the earlier framebuffer binding back, so RestoreDrawable has to follow to make
  // the back buffer the lasting target.
  if (!mBackBuffer->IsComplete(mDepthStencil)) return false;
  RestoreDrawable();

  GLint units = 0;
  gGL.GetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  // Stage loops and mUnits rely on this range: a driver answer of 0 or less becomes 1, and one
  // above kMaxTextureUnits is cut to it.
  mNumTextureUnits =
      std::clamp<uint32_t>(static_cast<uint32_t>(std::max(units, 0)), 1, kMaxTextureUnits);
  // Starts at 1 because a driver without the anisotropy extension rejects the query and leaves the
  // variable as it was.
  GLfloat anisotropy = 1.0f;
  gGL.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
  mMaxAnisotropy = anisotropy >= 1.0f ? static_cast<uint32_t>(anisotropy) : 1;
  GLint textureSize = 0;
  gGL.GetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
  mMaxTextureSize = static_cast<uint32_t>(std::max(textureSize, 0));

  mDummyTexture =
      BXD3DNew<IDirect3DTexture9>(kDummySize, kDummySize, 1u, 0u, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  D3DLOCKED_RECT locked{};
  if (mDummyTexture->LockRect(0, &locked, nullptr, 0) == D3D_OK) {
    auto* texels = static_cast<uint8_t*>(locked.pBits);
    for (uint32_t i = 0; i < kDummySize * kDummySize; ++i) {
      // A8R8G8B8 lies in little-endian memory as blue, green, red, alpha, so the last byte is the
      // opaque alpha.
      const uint8_t texel[4] = {0x00, 0x00, 0x00, 0xFF};
      std::memcpy(texels + i * 4, texel, 4);
    }
    mDummyTexture->UnlockRect(0);
  }

  mViewport = {0, 0, width, height, 0.0f, 1.0f};
  ApplyViewport();
  InitStates();
  // Shown last, so an Init that fails never gets to this call.
  if (window) window->Show(true);
  return true;
}

// Lets go of GL objects while the context can still delete them. Surfaces and textures go before
// the back buffer, because the back-buffer surface was given a pointer to the texture handle
// stored inside it.
BXIDirect3DDevice::~BXIDirect3DDevice() {
  BXSafeRelease(mDraw.stream);
  BXSafeRelease(mDraw.indices);
  BXSafeRelease(mDraw.declaration);
  BXSafeRelease(mDraw.vertexShader);
  BXSafeRelease(mDraw.pixelShader);
  BXIDirect3DVertexBuffer::m_vaoBound = 0;  // the next context has its own objects
  DeleteProgramManagers();
  if (mBackBuffer) {
    for (IDirect3DBaseTexture9*& unit : mUnits) BXSafeRelease(unit);
    BXSafeRelease(mDummyTexture);
    // The back-buffer and automatic depth surfaces were each counted twice in Init. The
    // current-target reference goes here, whichever surface holds it by now, and the device's own
    // reference goes in the line after each.
    BXSafeRelease(mRenderTarget);
    if (mBackBufferSurface) mBackBufferSurface->Release();
    BXSafeRelease(mDepthStencil);
    if (mAutoDepthStencil) mAutoDepthStencil->Release();
    delete mBackBuffer;
  }
  // A device that failed before registering itself must leave the global records alone.
  if (m_D3DDeviceInstance == this) {
    m_D3DDeviceInstance = nullptr;
    BXGLExtensions::Reset();  // what this device's driver offered goes with it
  }
}

// Adds no reference; a caller that keeps the surface must AddRef it.
BXIDirect3DSurface* BXIDirect3DDevice::GetBackBufferSurface() const { return mBackBufferSurface; }

// ---- reset ----

HRESULT BXIDirect3DDevice::Reset(const D3DPRESENT_PARAMETERS* parameters) {
  // Changes size and full-screen state in place: the back buffer, its surface and the automatic
  // depth surface keep their identity, so pointers held elsewhere stay valid. Their contents do
  // not survive.
  if (!parameters) return BXERR_INVALIDCALL;
  if (!mBackBuffer || !BXGL::IsLoaded()) {
    VEK_ERROR("the graphics device has no GL context to reset");
    return BXERR_INVALIDCALL;
  }
  const uint32_t width = std::max(parameters->BackBufferWidth, 1u);
  const uint32_t height = std::max(parameters->BackBufferHeight, 1u);
  const bool fullscreen = parameters->Windowed == 0;
  // Full screen to full screen would fade the display to black and back; fades do nothing here.
  if (mWindow) {
    mWindow->Resize(static_cast<short>(width), static_cast<short>(height));
    mWindow->SetFullscreen(fullscreen);
  }
  // Makes the context current again before the GL calls below, as the window has just been resized
  // and may have changed mode.
  mBackBuffer->SetWindow(mWindow, fullscreen);
  mBackBuffer->Resize(width, height);
  mBackBufferSurface->Resize(width, height);
  mAutoDepthStencil->Resize(width, height);
  // The result is only kept here; the remaining steps run even when the framebuffer is incomplete,
  // and the failure is reported at the end.
  const bool complete = mBackBuffer->IsComplete(mAutoDepthStencil);
  RestoreDrawable();
  if (mWindow) mWindow->Show(true);
  mViewport.Width = width;
  mViewport.Height = height;
  ApplyViewport();
  InitStates();
  return complete ? D3D_OK : BXERR_INVALIDCALL;
}

// ---- frame ----

void BXIDirect3DDevice::ApplyWriteMasks() const {
  // Bits 1, 2, 4 and 8 stand for red, green, blue and alpha, so a value of 7 writes colour but
  // keeps the alpha in the target. A depth value above 1 leaves the depth mask as it is.
  const uint32_t colour = mRenderStates[D3DRS_COLORWRITEENABLE];
  gGL.ColorMask((colour & 1) != 0, (colour & 2) != 0, (colour & 4) != 0, (colour & 8) != 0);
  const uint32_t depth = mRenderStates[D3DRS_ZWRITEENABLE];
  if (depth <= 1) gGL.DepthMask(depth == 1);
  gGL.StencilMask(mRenderStates[D3DRS_STENCILWRITEMASK]);
}

HRESULT BXIDirect3DDevice::Clear(uint32_t flags, D3DCOLOR color, float z, uint32_t stencil) {
  // GL applies the write masks to clears as well, so they are opened first; otherwise a pass that
  // had turned depth writes off would keep its old depth. ApplyWriteMasks closes them again from
  // the recorded render states.
  gGL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gGL.DepthMask(GL_TRUE);
  gGL.StencilMask(0xFFFFFFFFu);
  GLbitfield buffers = 0;
  if (flags & D3DCLEAR_TARGET) {
    gGL.ClearColor(ColorChannel(color, 16), ColorChannel(color, 8), ColorChannel(color, 0),
                   ColorChannel(color, 24));
    buffers |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_ZBUFFER) {
    gGL.ClearDepth(z);
    buffers |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_STENCIL) {
    gGL.ClearStencil(static_cast<GLint>(stencil));
    buffers |= GL_STENCIL_BUFFER_BIT;
  }
  // With no known flag set nothing is cleared, yet the masks are still reapplied below.
  if (buffers) gGL.Clear(buffers);
  ApplyWriteMasks();
  return D3D_OK;
}

HRESULT BXIDirect3DDevice::Present() {
  mBackBuffer->Present();
  return D3D_OK;
}

// ---- targets ----

void BXIDirect3DDevice::RestoreDrawable() const { mRenderTarget->SetAsDrawable(mDepthStencil); }

HRESULT BXIDirect3DDevice::SetRenderTarget(BXIDirect3DSurface* surface) {
  if (!surface) return BXERR_INVALIDCALL;
  if (surface == mRenderTarget) return D3D_OK;
  // Tried before any reference changes hands: on refusal the old target is simply bound again and
  // remains current.
  if (!surface->SetAsDrawable(mDepthStencil)) {
    VEK_WARN("a surface of format %u cannot be a render target", surface->GetFormat());
    RestoreDrawable();
    return BXERR_INVALIDCALL;
  }
  mRenderTarget->EndRender();
  // The new surface gains its reference before the old one loses its own, so releasing the old one
  // cannot destroy the new one through a shared owner.
  surface->AddRef();
  mRenderTarget->Release();
  mRenderTarget = surface;
  return D3D_OK;
}

HRESULT BXIDirect3DDevice::SetDepthStencilSurface(BXIDirect3DSurface* surface) {
  // Null is valid and means drawing without depth and stencil. The device's own surface survives
  // being replaced, as mAutoDepthStencil holds a second reference.
  if (surface == mDepthStencil) return D3D_OK;
  if (surface) surface->AddRef();
  BXSafeRelease(mDepthStencil);
  mDepthStencil = surface;
  // The depth surface is an attachment of the bound framebuffer, so a change takes effect only
  // when the render target is bound again with it.
  RestoreDrawable();
  return D3D_OK;
}

void BXIDirect3DDevice::ApplyViewport() const {
  gGL.DepthRange(mViewport.MinZ, mViewport.MaxZ);
  gGL.Viewport(static_cast<GLint>(mViewport.X), static_cast<GLint>(mViewport.Y),
               static_cast<GLsizei>(mViewport.Width), static_cast<GLsizei>(mViewport.Height));
}

HRESULT BXIDirect3DDevice::SetViewport(const D3DVIEWPORT9* viewport) {
  if (!viewport) return BXERR_INVALIDCALL;
  mViewport = *viewport;
  ApplyViewport();
  return D3D_OK;
}

HRESULT BXIDirect3DDevice::GetViewport(D3DVIEWPORT9* viewport) const {
  // Answers from the recorded copy; the viewports that ColorFill and StretchRect set for
  // themselves never show up here.
  if (!viewport) return BXERR_INVALIDCALL;
  *viewport = mViewport;
  return D3D_OK;
}

HRESULT BXIDirect3DDevice::SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) {
  // Stages at or above the unit count found in Init are refused, although mUnits may have room for
  // them.
  if (stage >= mNumTextureUnits) return BXERR_INVALIDCALL;
  if (mUnits[stage] == texture) return D3D_OK;
  // A new kind of target needs another compiled instance of the pixel shader.
  if (texture && (!mUnits[stage] || mUnits[stage]->GetTarget() != texture->GetTarget())) {
    mDraw.pixelShaderReselect = true;
  }
  if (texture) texture->AddRef();
  BXSafeRelease(mUnits[stage]);
  mUnits[stage] = texture;
  // Sampling parameters live in the texture object, so the new texture may not yet have those this
  // stage asks for.
  mDraw.units[stage].samplerChanged = true;
  return D3D_OK;
}

IDirect3DBaseTexture9* BXIDirect3DDevice::GetTexture(uint32_t stage) const {
  // The pointer is borrowed, with no reference added; a stage out of range reads as empty.
  return stage < mNumTextureUnits ? mUnits[stage] : nullptr;
}

HRESULT BXIDirect3DDevice::GetRenderState(uint32_t state, uint32_t* value) const {
  if (state >= kD3DRenderStateCount || !value) return BXERR_INVALIDCALL;
  *value = mRenderStates[state];
  return D3D_OK;
}

void BXIDirect3DDevice::SetOrthoProjection(float width, float height) {
  // Row-major with row vectors, handed over unchanged: GL's column-major reading of it is
  // the transpose, so GL's column-vector product equals the row-vector product.
  static GLfloat sOrtho[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, -1, 1, -1, 1};
  // Maps pixels with y down to GL's -1..1: x becomes 2x / width - 1 and y becomes 1 - 2y / height.
  // At 640x480, (0, 0) goes to (-1, 1), (320, 240) to (0, 0) and (640, 480) to (1, -1). Width and
  // height must not be 0.
  sOrtho[0] = 2.0f / width;
  sOrtho[5] = -2.0f / height;
  gGL.MatrixMode(GL_PROJECTION);
  gGL.LoadMatrixf(sOrtho);
}

// ---- fills and copies ----

HRESULT BXIDirect3DDevice::ColorFill(BXIDirect3DSurface* surface, const RECT* rect,
                                     D3DCOLOR color) {
  if (!surface) return BXERR_INVALIDCALL;
  if (rect && !InsideSurface(*rect, *surface)) {
    VEK_WARN("ColorFill: the rectangle lies outside the surface");
    return BXERR_INVALIDCALL;
  }
  HRESULT result = D3D_OK;
  {
    // The inner block ends the saved state before RestoreDrawable binds the render target again,
    // on failure too.
    ScopedPlainQuadState plain(UnitsSwitchedOn(mNumTextureUnits, mDraw));
    // No depth surface is attached, so the target need not match the size of the device's current
    // one.
    if (!surface->SetAsDrawable(nullptr)) {
      VEK_WARN("ColorFill: a surface of format %u cannot be drawn into", surface->GetFormat());
      result = BXERR_INVALIDCALL;
    } else if (!rect) {
      gGL.ClearColor(ColorChannel(color, 16), ColorChannel(color, 8), ColorChannel(color, 0),
                     ColorChannel(color, 24));
      // A clear ignores the viewport and needs no quad; it fills the whole surface because the
      // scissor test is off and the colour mask open.
      gGL.Clear(GL_COLOR_BUFFER_BIT);
    } else {
      const float width = static_cast<float>(surface->GetWidth());
      const float height = static_cast<float>(surface->GetHeight());
      gGL.Viewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
      SetOrthoProjection(width, height);
      const float left = static_cast<float>(rect->left), right = static_cast<float>(rect->right);
      const float top = static_cast<float>(rect->top), bottom = static_cast<float>(rect->bottom);
      // D3DCOLOR holds alpha in the top byte, then red, green and blue; each cast keeps only the
      // low 8 bits of the shifted value.
      gGL.Color4ub(static_cast<GLubyte>(color >> 16), static_cast<GLubyte>(color >> 8),
                   static_cast<GLubyte>(color), static_cast<GLubyte>(color >> 24));
      gGL.Begin(GL_QUADS);
      gGL.Vertex3f(left, bottom, 0.0f);
      gGL.Vertex3f(right, bottom, 0.0f);
      gGL.Vertex3f(right, top, 0.0f);
      gGL.Vertex3f(left, top, 0.0f);
      gGL.End();
    }
  }
  RestoreDrawable();
  return result;
}

HRESULT BXIDirect3DDevice::StretchRect(BXIDirect3DSurface* source, const RECT* sourceRect,
                                       BXIDirect3DSurface* destination, const RECT* destinationRect,
                                       D3DTEXTUREFILTERTYPE) {
  if (!source || !destination) return BXERR_INVALIDCALL;
  const BXGLTexture* gl = source->GetGLTexture();
  // The quad below uses two coordinates, which cannot address a cube face, and a surface without a
  // GL texture has nothing to sample.
  if (!gl || gl->bindTarget == GL_TEXTURE_CUBE_MAP) {
    VEK_WARN("StretchRect: the source surface is not a 2D texture level");
    return BXERR_INVALIDCALL;
  }
  const RECT from = sourceRect ? *sourceRect : WholeSurface(*source);
  const RECT to = destinationRect ? *destinationRect : WholeSurface(*destination);
  // Checked before any GL state changes, so a refusal can return without restoring anything.
  if (!InsideSurface(from, *source) || !InsideSurface(to, *destination)) {
    VEK_WARN("StretchRect: a rectangle lies outside its surface");
    return BXERR_INVALIDCALL;
  }
  HRESULT result = D3D_OK;
  {
    ScopedPlainQuadState plain(UnitsSwitchedOn(mNumTextureUnits, mDraw));
    if (!destination->SetAsDrawable(nullptr)) {
      VEK_WARN("StretchRect: a surface of format %u cannot be drawn into",
               destination->GetFormat());
      result = BXERR_INVALIDCALL;
    } else {
      const float width = static_cast<float>(destination->GetWidth());
      const float height = static_cast<float>(destination->GetHeight());
      gGL.Viewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
      SetOrthoProjection(width, height);

      // Texture coordinates: texels on rectangle textures, 0..1 of the level otherwise. An
      // image GL drew has its first row at the bottom, an uploaded one at the top.
      const GLenum target = gl->bindTarget;
      const float sw =
          target == GL_TEXTURE_RECTANGLE ? 1.0f : static_cast<float>(source->GetGLWidth());
      const float sh =
          target == GL_TEXTURE_RECTANGLE ? 1.0f : static_cast<float>(source->GetGLHeight());
      const float rows =
          target == GL_TEXTURE_RECTANGLE ? static_cast<float>(source->GetGLHeight()) : 1.0f;
      auto s = [&](int32_t x) { return static_cast<float>(x) / sw; };
      // A rendered source is flipped here. For a 2D level 256 rows high, y = 64 gives 0.25, or
      // 0.75 when rendered; for a rendered rectangle texture of 480 rows, y = 0 gives 480 and y =
      // 480 gives 0.
      auto t = [&](int32_t y) {
        const float v = static_cast<float>(y) / sh;
        return source->IsRendered() ? rows - v : v;
      };

      gGL.ActiveTexture(GL_TEXTURE0);
      gGL.BindTexture(target, gl->name);
      gGL.Enable(target);
      // Replace mode hands the texel on unchanged, whatever environment the last draw left on unit
      // 0.
      gGL.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      // Sample only the source's own level.
      const GLint level = static_cast<GLint>(source->GetLevelIndex());
      GLint baseLevel = 0, maxLevel = 0;
      // The limits are stored in the texture object and would outlast this draw, so they are read
      // first and put back after it. For level 2 both become 2, which leaves GL a single level to
      // choose from.
      if (level != 0) {
        gGL.GetTexParameteriv(target, GL_TEXTURE_BASE_LEVEL, &baseLevel);
        gGL.GetTexParameteriv(target, GL_TEXTURE_MAX_LEVEL, &maxLevel);
        gGL.TexParameteri(target, GL_TEXTURE_BASE_LEVEL, level);
        gGL.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, level);
      }

      const float left = static_cast<float>(to.left), right = static_cast<float>(to.right);
      const float top = static_cast<float>(to.top), bottom = static_cast<float>(to.bottom);
      gGL.Color4ub(255, 255, 255, 255);
      gGL.Begin(GL_QUADS);
      // Each corner of the source rectangle is tied to the same corner of the destination, so
      // different sizes stretch the image, with the filters already set on the source texture.
      gGL.TexCoord2f(s(from.left), t(from.top));
      gGL.Vertex3f(left, top, 0.0f);
      gGL.TexCoord2f(s(from.right), t(from.top));
      gGL.Vertex3f(right, top, 0.0f);
      gGL.TexCoord2f(s(from.right), t(from.bottom));
      gGL.Vertex3f(right, bottom, 0.0f);
      gGL.TexCoord2f(s(from.left), t(from.bottom));
      gGL.Vertex3f(left, bottom, 0.0f);
      gGL.End();
      if (level != 0) {
        gGL.TexParameteri(target, GL_TEXTURE_BASE_LEVEL, baseLevel);
        gGL.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, maxLevel);
      }
    }
  }
  RestoreDrawable();
  return result;
}

// ---- creation of textures ----

namespace {

// Render targets are made in any pool; other textures only managed, and never depth-stencil
// or dynamic.
bool TextureAllowed(uint32_t usage, D3DPOOL pool) {
  // The render-target flag is tested first and wins over the other two. Without it, a managed
  // texture passes, and one in the default pool or with the dynamic flag is refused.
  if (usage & D3DUSAGE_RENDERTARGET) return true;
  if (usage & (D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC)) return false;
  return pool == D3DPOOL_MANAGED;
}

}  // namespace

HRESULT BXIDirect3DDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                         uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                         IDirect3DTexture9** texture) {
  if (!texture || !TextureAllowed(usage, pool)) return BXERR_INVALIDCALL;
  // Sizes are checked before the object is made, because its constructor has no result with which
  // to report a failure. A refusal leaves the caller's pointer unwritten.
  if (!BXD3DFormat::TextureSizeAllowed(format, width, height, 1)) {
    VEK_WARN("a %ux%u texture of format 0x%08x is beyond the device's limits; refused", width,
             height, uint32_t(format));
    return BXERR_INVALIDCALL;
  }
  *texture = BXD3DNew<IDirect3DTexture9>(width, height, levels, usage, format, pool);
  return D3D_OK;
}

HRESULT BXIDirect3DDevice::CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage,
                                             D3DFORMAT format, D3DPOOL pool,
                                             IDirect3DCubeTexture9** texture) {
  if (!texture || !TextureAllowed(usage, pool)) return BXERR_INVALIDCALL;
  // The edge serves as both width and height, since cube faces are square.
  if (!BXD3DFormat::TextureSizeAllowed(format, edgeLength, edgeLength, 1)) {
    VEK_WARN("a cube texture of side %u in format 0x%08x is beyond the device's limits; refused",
             edgeLength, uint32_t(format));
    return BXERR_INVALIDCALL;
  }
  *texture = BXD3DNew<IDirect3DCubeTexture9>(edgeLength, levels, usage, format, pool);
  return D3D_OK;
}

// ---- display ----

void BXIDirect3DDevice::SetGammaRamp(const D3DGAMMARAMP* ramp) {
  PlatformWindow* window = mBackBuffer ? mBackBuffer->GetPlatformWindow() : nullptr;
  if (!ramp || !window) return;
  window->SetGammaRamp(ramp->red, ramp->green, ramp->blue);  // a refusal is tolerated
}

bool BXIDirect3DDevice::GetGammaRamp(D3DGAMMARAMP* ramp) const {
  const PlatformWindow* window = mBackBuffer ? mBackBuffer->GetPlatformWindow() : nullptr;
  // False for a null ramp, without a window, or when the window cannot supply its ramp.
  return ramp && window && window->GetGammaRamp(ramp->red, ramp->green, ramp->blue);
}

HRESULT BXIDirect3DDevice::GetDisplayMode(D3DDISPLAYMODE* mode) const {
  PlatformWindow::DisplayMode current{};
  // Describes the display's current mode, not the back buffer's size; the format is always given
  // as A8R8G8B8.
  if (!mode || !PlatformWindow::CurrentDisplayMode(&current)) return BXERR_INVALIDCALL;
  *mode = {static_cast<uint32_t>(current.width), static_cast<uint32_t>(current.height),
           static_cast<uint32_t>(current.refreshRate), D3DFMT_A8R8G8B8};
  return D3D_OK;
}
