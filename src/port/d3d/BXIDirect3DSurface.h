#pragma once
// Surfaces: the two-dimensional images of the port layer. The levels of 2D and cube textures
// are lockable mip-map surfaces (a system copy uploaded at unlock) or render-target surfaces
// (a framebuffer object with the level as its colour attachment); the device owns the
// back-buffer surface (over the back buffer's rectangle texture) and depth-stencil surfaces
// (a GL renderbuffer each); off-screen surfaces are plain memory that the screenshot code
// reads the frame into.
//
// A drawable surface becomes the current GL framebuffer through SetAsDrawable, which also
// attaches the depth-stencil surface it is given, so the bound framebuffer always carries the
// device's current depth-stencil surface. Main thread only, device context current.

#include <cstdint>
#include <memory>

#include "port/d3d/BXD3DTypes.h"
#include "port/d3d/BXIDirect3DBaseTexture.h"

class BXIDirect3DDevice;

class BXIDirect3DSurface : public IDirect3DResource {
 public:
  // Width and height are raised to 4 for block-compressed formats, which are described by
  // rows of 4x4 blocks.
  BXIDirect3DSurface(uint32_t width, uint32_t height, const BXGLTexture* glTexture,
                     D3DFORMAT format, void* container, uint32_t usage);
  ~BXIDirect3DSurface() override = default;

  // Binds this surface's framebuffer with depthStencil (null: none) attached. False when
  // the surface cannot be drawn into.
  virtual bool SetAsDrawable(const BXIDirect3DSurface* depthStencil) const;
  // Rendering into this surface is finished.
  virtual void EndRender() {}
  // Locks the surface's system copy: the whole level for a null rectangle, else the given
  // one, which must lie inside the surface and be non-empty. Refused (record untouched)
  // for surfaces without a system copy and for bad rectangles.
  virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags);
  virtual HRESULT UnlockRect();
  // True when the image was drawn by GL (its first row is at the bottom of the GL image),
  // false when it was uploaded from memory (first row first).
  virtual bool IsRendered() const { return false; }
  // The level of the GL texture this surface is (0 when it has none).
  virtual uint32_t GetLevelIndex() const { return 0; }

  HRESULT GetDesc(D3DSURFACE_DESC* desc) const;
  const D3DSURFACE_DESC& Desc() const { return mDesc; }
  uint32_t GetWidth() const { return mDesc.Width; }
  uint32_t GetHeight() const { return mDesc.Height; }
  D3DFORMAT GetFormat() const { return mDesc.Format; }
  uint32_t GetPitch() const { return mPitch; }
  bool IsBlockCompressed() const { return mBlockCompressed; }
  const BXGLTexture* GetGLTexture() const { return mGLTexture; }
  void* GetContainer() const { return mContainer; }
  // The level's size as GL holds it (block-compressed levels keep their true size there).
  uint32_t GetGLWidth() const { return mGLWidth; }
  uint32_t GetGLHeight() const { return mGLHeight; }

 protected:
  // Fills the record for a lock of data (the surface's copy of Desc().Size bytes); refuses
  // bad rectangles.
  HRESULT LockCopy(uint8_t* data, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags);
  void SetSize(uint32_t width, uint32_t height);

  uint32_t mLockFlags = 0;
  const BXGLTexture* mGLTexture;

 private:
  void* mContainer;
  bool mBlockCompressed;
  uint32_t mPitch = 0;
  D3DSURFACE_DESC mDesc{};
  uint32_t mGLWidth = 0;
  uint32_t mGLHeight = 0;
};

// A level of a lockable texture: a system copy, defined as the GL level at construction and
// sent again at every unlock that was not read-only.
class D3DMipmapSurface : public BXIDirect3DSurface {
 public:
  // The texture must be bound on its bind target.
  D3DMipmapSurface(uint32_t width, uint32_t height, const BXGLTexture* glTexture, D3DFORMAT format,
                   void* container, uint32_t levelIndex);
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
  HRESULT UnlockRect() override;
  uint32_t GetLevelIndex() const override { return mLevelIndex; }
  const uint8_t* Data() const { return mData.get(); }

 private:
  void Upload(bool define) const;

  uint32_t mLevelIndex;
  std::unique_ptr<uint8_t[]> mData;
  uint32_t mInternalFormat;
  uint32_t mPixelFormat;
  uint32_t mPixelType;
};

// A level of a render-target texture: a framebuffer object with the level as its colour
// attachment. A new one reads opaque magenta until something is drawn into it.
class D3DRenderTargetSurface : public BXIDirect3DSurface {
 public:
  // The texture must be bound on its bind target.
  D3DRenderTargetSurface(uint32_t width, uint32_t height, const BXGLTexture* glTexture,
                         D3DFORMAT format, void* container, uint32_t levelIndex);
  ~D3DRenderTargetSurface() override;
  bool SetAsDrawable(const BXIDirect3DSurface* depthStencil) const override;
  bool IsRendered() const override { return true; }
  uint32_t GetLevelIndex() const override { return mLevelIndex; }
  uint32_t GetFramebuffer() const { return mFramebuffer; }

 private:
  uint32_t mLevelIndex;
  uint32_t mFramebuffer = 0;
};

// The device's back buffer: drawing into it draws into the current back buffer's framebuffer.
class D3DBackBufferSurface : public BXIDirect3DSurface {
 public:
  D3DBackBufferSurface(uint32_t width, uint32_t height, const BXGLTexture* glTexture,
                       D3DFORMAT format, BXIDirect3DDevice* device);
  bool SetAsDrawable(const BXIDirect3DSurface* depthStencil) const override;
  bool IsRendered() const override { return true; }
  // A device reset gives the back buffer its new size.
  void Resize(uint32_t width, uint32_t height) { SetSize(width, height); }
};

// A depth-stencil buffer: a GL renderbuffer of its format (none for formats without depth).
class D3DDepthStencilSurface : public BXIDirect3DSurface {
 public:
  D3DDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                         BXIDirect3DDevice* device);
  ~D3DDepthStencilSurface() override;
  uint32_t GetRenderbuffer() const { return mRenderbuffer; }
  bool HasStencil() const { return mHasStencil; }
  // Reallocates the buffer for a new size (the contents are lost).
  void Resize(uint32_t width, uint32_t height);
  // Attaches surface (null, or a surface that is not a depth-stencil surface: none) to the
  // bound framebuffer.
  static void AttachToBoundFramebuffer(const BXIDirect3DSurface* surface);

 private:
  void Allocate() const;

  uint32_t mRenderbuffer = 0;
  uint32_t mStorageFormat = 0;
  bool mHasStencil = false;
};

// System memory only: locks hand out its copy, unlocks send nothing.
class D3DOffScreenSurface : public BXIDirect3DSurface {
 public:
  D3DOffScreenSurface(uint32_t width, uint32_t height, D3DFORMAT format, BXIDirect3DDevice* device);
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
  HRESULT UnlockRect() override { return D3D_OK; }

 private:
  std::unique_ptr<uint8_t[]> mData;
};
