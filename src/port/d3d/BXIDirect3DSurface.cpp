/*
 * Each surface constructor records a format, size and pitch through SetSize, then makes what backs
 * that kind: a GL texture level, a framebuffer object, a renderbuffer or plain memory. A lock goes
 * through LockCopy, which checks the rectangle and points the caller into the system copy; for a
 * mip-map level the unlock then sends the copy to GL with Upload. Drawing starts at SetAsDrawable,
 * which binds a framebuffer first and then attaches the depth-stencil surface to whatever is
 * bound. Both texture-level constructors rely on their texture being bound already, whereas
 * UnlockRect binds it itself.
 */
#include "port/d3d/BXIDirect3DSurface.h"

#include "core/VekError.h"
#include "port/d3d/BXD3DFormat.h"
#include "port/d3d/BXGL.h"
#include "port/d3d/BXGLBackBuffer.h"
#include "port/d3d/BXObjectCounts.h"
#include "port/d3d/detail/BXGLScope.h"

// ---- base ----

BXIDirect3DSurface::BXIDirect3DSurface(uint32_t width, uint32_t height,
                                       const BXGLTexture* glTexture, D3DFORMAT format,
                                       void* container, uint32_t usage)
    : mGLTexture(glTexture),
      mContainer(container),
      mBlockCompressed(BXD3DFormat::IsBlockCompressed(format)) {
  // The format has to be in place before SetSize runs, because the pitch and byte size are worked
  // out from mDesc.Format.
  mDesc.Format = format;
  mDesc.Type = D3DRTYPE_SURFACE;
  mDesc.Usage = usage;
  mDesc.Pool = D3DPOOL_MANAGED;
  SetSize(width, height);
  ++BXObjectCounts::Made().surfaces;
}

// Two sizes are kept: the true one for GL calls and the described one for locks. A 2x2 level with
// 8-byte blocks stays 2x2 for GL but is described as 4x4, with a pitch of 8 and a size of 8 bytes.
// Resizing goes through here as well, so pitch, byte size and both pairs of sides change together.
void BXIDirect3DSurface::SetSize(uint32_t width, uint32_t height) {
  mGLWidth = width;
  mGLHeight = height;
  const uint32_t bits = BXD3DFormat::BitsPerTexel(mDesc.Format);
  if (mBlockCompressed) {
    width = width < 4 ? 4 : width;
    height = height < 4 ? 4 : height;
    // One row of 4x4 blocks per pitch; sides that are not multiples of 4 end in a part block.
    mPitch = (width + 3) / 4 * BXD3DFormat::BlockBytes(mDesc.Format);
    // Both sides round up to whole blocks: 10x6 with 8-byte blocks gives 3 blocks per row, a pitch
    // of 24, and 2 block rows, so 48 bytes.
    mDesc.Size = mPitch * ((height + 3) / 4);
  } else {
    mPitch = width * bits / 8;
    // The product is taken in 64 bits because it counts bits before the division: 16384 x 16384 at
    // 32 bits is 2^33, too big for 32 bits, while the resulting 2^30 bytes fit.
    mDesc.Size = static_cast<uint32_t>(static_cast<uint64_t>(width) * height * bits / 8);
  }
  mDesc.Width = width;
  mDesc.Height = height;
}

bool BXIDirect3DSurface::SetAsDrawable(const BXIDirect3DSurface*) const { return false; }

HRESULT BXIDirect3DSurface::LockRect(D3DLOCKED_RECT*, const RECT*, uint32_t) {
  VEK_WARN("a surface of format %u without a system copy cannot be locked", mDesc.Format);
  return BXERR_INVALIDCALL;
}

HRESULT BXIDirect3DSurface::UnlockRect() { return BXERR_INVALIDCALL; }

HRESULT BXIDirect3DSurface::GetDesc(D3DSURFACE_DESC* desc) const {
  if (!desc) return BXERR_INVALIDCALL;
  *desc = mDesc;
  return D3D_OK;
}

// All checks come before the first write, so a refused lock leaves both the caller's record and
// the flags of the previous lock as they were. The pitch handed out is that of the whole surface
// even for a partial lock, so the caller steps rows of the full image from the returned pointer.
HRESULT BXIDirect3DSurface::LockCopy(uint8_t* data, D3DLOCKED_RECT* locked, const RECT* rect,
                                     uint32_t flags) {
  if (!locked || !data) return BXERR_INVALIDCALL;
  size_t offset = 0;
  if (rect) {
    // Right and bottom are exclusive. Since left and top are tested for being negative first and
    // right and bottom must exceed them, the casts to unsigned never see a negative number.
    const bool inside = rect->left >= 0 && rect->top >= 0 && rect->left < rect->right &&
                        rect->top < rect->bottom &&
                        static_cast<uint32_t>(rect->right) <= mDesc.Width &&
                        static_cast<uint32_t>(rect->bottom) <= mDesc.Height;
    if (!inside) {
      VEK_WARN("lock rectangle (%d, %d, %d, %d) is not inside the %ux%u surface", rect->left,
               rect->top, rect->right, rect->bottom, mDesc.Width, mDesc.Height);
      return BXERR_INVALIDCALL;
    }
    const size_t left = static_cast<size_t>(rect->left);
    const size_t top = static_cast<size_t>(rect->top);
    if (mBlockCompressed) {
      // A corner inside a block is rounded down to that block's start. With 16-byte blocks and a
      // pitch of 64, left 6 and top 5 give 1 * 64 + 1 * 16 = 80.
      offset = top / 4 * mPitch + left / 4 * BXD3DFormat::BlockBytes(mDesc.Format);
    } else {
      // At 16 bits per texel and a pitch of 200, left 3 and top 2 give 2 * 200 + 3 * 2 = 406.
      offset = top * mPitch + left * (BXD3DFormat::BitsPerTexel(mDesc.Format) / 8);
    }
  }
  // Kept for the unlock, which takes no flags of its own and decides from these whether to upload.
  mLockFlags = flags;
  locked->Pitch = static_cast<int32_t>(mPitch);
  locked->pBits = data + offset;
  return D3D_OK;
}

// ---- mip-map level ----

D3DMipmapSurface::D3DMipmapSurface(uint32_t width, uint32_t height, const BXGLTexture* glTexture,
                                   D3DFORMAT format, void* container, uint32_t levelIndex)
    : BXIDirect3DSurface(width, height, glTexture, format, container, 0),
      mLevelIndex(levelIndex),
      mData(new uint8_t[Desc().Size > 0 ? Desc().Size : 1]()) {
  const BXD3DFormat::GLFormat gl = BXD3DFormat::GLFormatOf(format);
  mInternalFormat = gl.internalFormat;
  mPixelFormat = gl.pixelFormat;
  mPixelType = gl.pixelType;
  // Without a GL format the system copy still exists, so locks go on working; UnlockRect tests the
  // same zero and returns success without sending anything.
  if (mInternalFormat == 0) {
    VEK_WARN("texture format %u has no GL format; the texture samples as incomplete", format);
    return;
  }
  // The copy was zero-filled when it was allocated, so the level starts out as zeros rather than
  // undefined texels.
  Upload(true);
}

// With define set, the call creates the level's storage; without it, the texels of existing
// storage are replaced, so the defining call has to come first. The texture must be bound by the
// caller, as nothing here binds it.
void D3DMipmapSurface::Upload(bool define) const {
  BXScopedUnpack unpack;
  const GLenum target = mGLTexture->imageTarget;
  const GLint level = static_cast<GLint>(mLevelIndex);
  // GL gets the true level size, not the one raised to 4. For a 2x2 compressed level the byte
  // count still covers one whole block, which is what GL expects for a partly used block.
  const GLsizei width = static_cast<GLsizei>(GetGLWidth());
  const GLsizei height = static_cast<GLsizei>(GetGLHeight());
  if (IsBlockCompressed()) {
    const GLsizei size = static_cast<GLsizei>(Desc().Size);
    if (define) {
      gGL.CompressedTexImage2D(target, level, mInternalFormat, width, height, 0, size, mData.get());
    } else {
      gGL.CompressedTexSubImage2D(target, level, 0, 0, width, height, mInternalFormat, size,
                                  mData.get());
    }
  } else if (define) {
    gGL.TexImage2D(target, level, static_cast<GLint>(mInternalFormat), width, height, 0,
                   mPixelFormat, mPixelType, mData.get());
  } else {
    gGL.TexSubImage2D(target, level, 0, 0, width, height, mPixelFormat, mPixelType, mData.get());
  }
}

HRESULT D3DMipmapSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
  return LockCopy(mData.get(), locked, rect, flags);
}

HRESULT D3DMipmapSurface::UnlockRect() {
  // A read-only lock changed nothing; any other sends the whole level again.
  if (mLockFlags == D3DLOCK_READONLY || mInternalFormat == 0) return D3D_OK;
  // An unlock can come long after construction, when some other texture may be bound, so the
  // binding is made here for the upload.
  BXScopedTextureBinding bind(mGLTexture->bindTarget, mGLTexture->name);
  Upload(false);
  return D3D_OK;
}

// ---- render-target level ----

D3DRenderTargetSurface::D3DRenderTargetSurface(uint32_t width, uint32_t height,
                                               const BXGLTexture* glTexture, D3DFORMAT format,
                                               void* container, uint32_t levelIndex)
    : BXIDirect3DSurface(width, height, glTexture, format, container, D3DUSAGE_RENDERTARGET),
      mLevelIndex(levelIndex) {
  // Render targets hold colour: formats GL cannot draw into become RGBA8.
  const BXD3DFormat::GLFormat gl = BXD3DFormat::GLFormatOf(format);
  // Only the GL storage is replaced by RGBA8 when this fails; the surface's description keeps the
  // format that was asked for.
  const bool colour = gl.internalFormat != 0 && !IsBlockCompressed() &&
                      gl.internalFormat != GL_ALPHA8 && gl.internalFormat != GL_LUMINANCE8 &&
                      gl.internalFormat != GL_LUMINANCE8_ALPHA8;
  const GLenum internal = colour ? gl.internalFormat : GL_RGBA8;
  // The null pointer reserves storage without sending pixels, so the BGRA byte layout named here
  // has no data to describe and does not have to match the internal format.
  gGL.TexImage2D(glTexture->imageTarget, static_cast<GLint>(levelIndex),
                 static_cast<GLint>(internal), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);

  BXScopedFramebuffer keep;
  gGL.GenFramebuffers(1, &mFramebuffer);
  gGL.BindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
  gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, glTexture->imageTarget,
                           glTexture->name, static_cast<GLint>(levelIndex));
  // Opaque magenta until something is drawn. Only the colour is cleared: the depth-stencil
  // surfaces belong to the device and keep their contents.
  gGL.PushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
  // Both the scissor test and the colour mask limit glClear, so they are opened for the whole
  // level to be filled. The pushed attribute groups cover them and the clear colour, and the pop
  // puts all three back.
  gGL.Disable(GL_SCISSOR_TEST);
  gGL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gGL.ClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  gGL.Clear(GL_COLOR_BUFFER_BIT);
  gGL.PopAttrib();
}

D3DRenderTargetSurface::~D3DRenderTargetSurface() {
  if (mFramebuffer) gGL.DeleteFramebuffers(1, &mFramebuffer);
}

// The bind must come first, because the attach step works on whichever framebuffer is bound.
// Passing null is meaningful too: it detaches the depth-stencil surface left from an earlier use
// of this framebuffer.
bool D3DRenderTargetSurface::SetAsDrawable(const BXIDirect3DSurface* depthStencil) const {
  gGL.BindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
  D3DDepthStencilSurface::AttachToBoundFramebuffer(depthStencil);
  return true;
}

// ---- back buffer ----

D3DBackBufferSurface::D3DBackBufferSurface(uint32_t width, uint32_t height,
                                           const BXGLTexture* glTexture, D3DFORMAT format,
                                           BXIDirect3DDevice*)
    : BXIDirect3DSurface(width, height, glTexture, format, nullptr, 0) {}

// The instance is looked up at each call instead of being stored, so the surface follows whichever
// back buffer is current and reports false while there is none.
bool D3DBackBufferSurface::SetAsDrawable(const BXIDirect3DSurface* depthStencil) const {
  BXGLBackBuffer* backBuffer = BXGLBackBuffer::m_pInstance;
  return backBuffer && backBuffer->SetAsDrawable(depthStencil);
}

// ---- depth-stencil ----

namespace {

// Maps a depth format to its renderbuffer storage. The stencil flag tells whether that buffer may
// also be attached as stencil.
struct DepthRow {
  D3DFORMAT format;
  GLenum storage;
  bool stencil;
};

// GL has no 15/1 or 24/4 packing: those formats take the 24/8 buffer.
constexpr DepthRow kDepthFormats[] = {
    {D3DFMT_D16_LOCKABLE, GL_DEPTH_COMPONENT16, false},
    {D3DFMT_D16, GL_DEPTH_COMPONENT16, false},
    {D3DFMT_D32, GL_DEPTH_COMPONENT32, false},
    {D3DFMT_D32F_LOCKABLE, GL_DEPTH_COMPONENT32, false},
    {D3DFMT_D24X8, GL_DEPTH_COMPONENT24, false},
    {D3DFMT_D15S1, GL_DEPTH24_STENCIL8, true},
    {D3DFMT_D24S8, GL_DEPTH24_STENCIL8, true},
    {D3DFMT_D24FS8, GL_DEPTH24_STENCIL8, true},
    {D3DFMT_D24X4S4, GL_DEPTH24_STENCIL8, true},
};

}  // namespace

D3DDepthStencilSurface::D3DDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                               BXIDirect3DDevice*)
    : BXIDirect3DSurface(width, height, nullptr, format, nullptr, D3DUSAGE_DEPTHSTENCIL) {
  for (const DepthRow& row : kDepthFormats) {
    if (row.format == format) {
      mStorageFormat = row.storage;
      mHasStencil = row.stencil;
    }
  }
  // No row matched, so the buffer name stays 0 as well. Attaching such a surface then has the same
  // effect as attaching none.
  if (mStorageFormat == 0) {
    VEK_WARN("format %u is not a depth format; the depth-stencil surface has no buffer", format);
    return;
  }
  gGL.GenRenderbuffers(1, &mRenderbuffer);
  Allocate();
}

D3DDepthStencilSurface::~D3DDepthStencilSurface() {
  if (mRenderbuffer) gGL.DeleteRenderbuffers(1, &mRenderbuffer);
}

// Gives the existing renderbuffer name storage of the current size, so framebuffers that refer to
// the name need no new attachment. The caller's renderbuffer binding is read first and put back at
// the end.
void D3DDepthStencilSurface::Allocate() const {
  GLint previous = 0;
  gGL.GetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
  gGL.BindRenderbuffer(GL_RENDERBUFFER, mRenderbuffer);
  gGL.RenderbufferStorage(GL_RENDERBUFFER, mStorageFormat, static_cast<GLsizei>(GetWidth()),
                          static_cast<GLsizei>(GetHeight()));
  gGL.BindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
}

void D3DDepthStencilSurface::Resize(uint32_t width, uint32_t height) {
  // The new size is stored first because Allocate reads it back. A surface without a buffer
  // changes only its description.
  SetSize(width, height);
  if (mRenderbuffer) Allocate();
}

// Both attachment points are written at each call, with 0 meaning detach. Going from a D24S8
// surface to a D16 one therefore replaces the depth buffer and clears the stencil point, which
// would otherwise still hold the old 24/8 buffer.
void D3DDepthStencilSurface::AttachToBoundFramebuffer(const BXIDirect3DSurface* surface) {
  const auto* depth = dynamic_cast<const D3DDepthStencilSurface*>(surface);
  const GLuint buffer = depth ? depth->mRenderbuffer : 0;
  const bool stencil = depth && depth->mHasStencil;
  gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffer);
  gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              stencil ? buffer : 0);
}

// ---- off-screen ----

D3DOffScreenSurface::D3DOffScreenSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                         BXIDirect3DDevice*)
    : BXIDirect3DSurface(width, height, nullptr, format, nullptr, 0),
      mData(new uint8_t[Desc().Size > 0 ? Desc().Size : 1]()) {}

// The copy starts zero-filled and holds at least one byte, so a surface of size 0 still has a
// valid pointer for LockCopy.
HRESULT D3DOffScreenSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
  return LockCopy(mData.get(), locked, rect, flags);
}
