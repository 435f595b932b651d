#pragma once
// 2D textures and cube textures. A 2D texture whose sides are powers of two is a
// GL_TEXTURE_2D with a full mip chain at most; any other is a rectangle texture, which has
// one level and a matrix that scales the engine's 0..1 coordinates to texels. Cube textures
// hold six faces of square levels. Levels are mip-map surfaces (lockable) or, with the
// render-target usage, render-target surfaces; the texture holds one reference to each.
// Main thread only, device context current.

#include <cstdint>

#include "port/d3d/BXIDirect3DBaseTexture.h"

class BXIDirect3DSurface;

class BXIDirect3DTexture : public IDirect3DBaseTexture9 {
 public:
  // levels 0 (or more than the chain has) means the whole chain. The pool is not used.
  BXIDirect3DTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                     D3DFORMAT format, D3DPOOL pool);
  ~BXIDirect3DTexture() override;

  uint32_t GetLevelCount() const override { return mLevelCount; }
  D3DRESOURCETYPE GetType() const override { return D3DRTYPE_TEXTURE; }
  uint32_t GetTarget() const override { return mGLTexture.bindTarget; }
  uint32_t GetID() const override { return mGLTexture.name; }
  const float* GetTransform() const override { return mHasTransform ? mTransform : nullptr; }

  // The level's surface without a new reference; null past the last level.
  BXIDirect3DSurface* GetLevel(uint32_t level) const;
  // The level's surface with a reference for the caller.
  HRESULT GetSurfaceLevel(uint32_t level, BXIDirect3DSurface** surface);
  HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags);
  HRESULT UnlockRect(uint32_t level);

 private:
  uint32_t mLevelCount = 0;
  BXIDirect3DSurface** mLevels = nullptr;
  BXGLTexture mGLTexture;
  bool mHasTransform = false;
  float mTransform[16] = {};
};

class IDirect3DTexture9 : public BXIDirect3DTexture {
 public:
  using BXIDirect3DTexture::BXIDirect3DTexture;
};

class BXIDirect3DCubeTexture : public IDirect3DBaseTexture9 {
 public:
  // levels 0 (or more than the chain has) means the whole chain. The pool is not used.
  BXIDirect3DCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage, D3DFORMAT format,
                         D3DPOOL pool);
  ~BXIDirect3DCubeTexture() override;

  uint32_t GetLevelCount() const override { return mLevelCount; }
  D3DRESOURCETYPE GetType() const override { return D3DRTYPE_CUBETEXTURE; }
  uint32_t GetTarget() const override { return mFaces[0].bindTarget; }
  uint32_t GetID() const override { return mFaces[0].name; }
  const float* GetTransform() const override { return nullptr; }

  // A face's level without a new reference; null for a bad face or level.
  BXIDirect3DSurface* GetLevel(uint32_t face, uint32_t level) const;
  HRESULT GetCubeMapSurface(uint32_t face, uint32_t level, BXIDirect3DSurface** surface);
  HRESULT LockRect(uint32_t face, uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                   uint32_t flags);
  HRESULT UnlockRect(uint32_t face, uint32_t level);

 private:
  uint32_t mLevelCount = 0;
  BXIDirect3DSurface** mLevels[6] = {};
  BXGLTexture mFaces[6];
};

class IDirect3DCubeTexture9 : public BXIDirect3DCubeTexture {
 public:
  using BXIDirect3DCubeTexture::BXIDirect3DCubeTexture;
};
