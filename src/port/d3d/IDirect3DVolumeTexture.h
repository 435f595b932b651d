#pragma once
// Volume (3D) textures, made directly by the renderer's texture loader. Each level is an
// IDirect3DVolume that keeps a system copy of the level with its pitches and GL formats;
// the loader writes the copy and sends it to GL itself. Block-compressed volumes are refused:
// S3TC is defined for 2D and cube textures only. Main thread only, device context current.

#include <cstdint>
#include <memory>

#include "port/d3d/BXIDirect3DBaseTexture.h"

class IDirect3DVolume : public IDirect3DResource {
 public:
  // One level of width x height x depth (each at least 1); defines the GL level from the
  // copy. The volume texture must be bound.
  IDirect3DVolume(uint32_t width, uint32_t height, uint32_t depth, const BXGLTexture* glTexture,
                  D3DFORMAT format, void* container, uint32_t levelIndex);
  ~IDirect3DVolume() override;

  uint32_t GetWidth() const { return mWidth; }
  uint32_t GetHeight() const { return mHeight; }
  uint32_t GetDepth() const { return mDepth; }
  D3DFORMAT GetFormat() const { return mFormat; }
  uint32_t GetRowPitch() const { return mRowPitch; }
  uint32_t GetSlicePitch() const { return mSlicePitch; }
  uint32_t GetSize() const { return mSize; }
  uint32_t GetLevelIndex() const { return mLevelIndex; }
  const BXGLTexture* GetGLTexture() const { return mGLTexture; }
  uint8_t* Data() { return mData.get(); }
  // Sends the level's data (written through Data()) to its GL level, keeping the texture
  // bindings as they were.
  void UploadData();
  uint32_t GetGLInternalFormat() const { return mInternalFormat; }
  uint32_t GetGLPixelFormat() const { return mPixelFormat; }
  uint32_t GetGLPixelType() const { return mPixelType; }
  void* GetContainer() const { return mContainer; }

 private:
  void* mContainer;
  D3DFORMAT mFormat;
  uint32_t mWidth;
  uint32_t mHeight;
  uint32_t mDepth;
  uint32_t mRowPitch;
  uint32_t mSlicePitch;
  uint32_t mSize;
  const BXGLTexture* mGLTexture;
  uint32_t mLevelIndex;
  std::unique_ptr<uint8_t[]> mData;
  uint32_t mInternalFormat;
  uint32_t mPixelFormat;
  uint32_t mPixelType;
};

class IDirect3DVolumeTexture9;

class IDirect3DVolumeTexture : public IDirect3DBaseTexture9 {
 public:
  // Null, with a warning, for block-compressed formats. levels 0 (or more than the chain
  // has) means the whole chain. Usage and pool are only kept, for the owner's device resets.
  static IDirect3DVolumeTexture9* Create(uint32_t width, uint32_t height, uint32_t depth,
                                         uint32_t levels, uint32_t usage, D3DFORMAT format,
                                         D3DPOOL pool);
  ~IDirect3DVolumeTexture() override;

  uint32_t GetLevelCount() const override { return mLevelCount; }
  D3DRESOURCETYPE GetType() const override { return D3DRTYPE_VOLUMETEXTURE; }
  uint32_t GetTarget() const override { return mGLTexture.bindTarget; }
  uint32_t GetID() const override { return mGLTexture.name; }
  const float* GetTransform() const override { return nullptr; }

  // The level without a new reference; null past the last level.
  IDirect3DVolume* GetLevel(uint32_t level) const;
  uint32_t GetUsage() const { return mUsage; }
  D3DPOOL GetPool() const { return mPool; }

 protected:
  IDirect3DVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                         D3DFORMAT format);

 private:
  uint32_t mLevelCount = 0;
  uint32_t mUsage = 0;
  D3DPOOL mPool = D3DPOOL_MANAGED;
  IDirect3DVolume** mLevels = nullptr;
  BXGLTexture mGLTexture;
};

class IDirect3DVolumeTexture9 : public IDirect3DVolumeTexture {
 private:
  friend class IDirect3DVolumeTexture;  // made only through Create
  using IDirect3DVolumeTexture::IDirect3DVolumeTexture;
};
