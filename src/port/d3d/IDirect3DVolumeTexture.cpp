/*
 * Builds a volume texture as a chain of levels, each holding a system copy of its texels and
 * defining its own GL image from it. The texture makes the GL name and binds it before it makes
 * the levels, because a level's constructor defines its image on whatever texture is bound. Later
 * changes to a copy reach GL through UploadData, which binds the texture itself.
 */
#include "port/d3d/IDirect3DVolumeTexture.h"

#include <algorithm>

#include "core/VekError.h"
#include "port/d3d/BXD3DFormat.h"
#include "port/d3d/BXGL.h"
#include "port/d3d/BXObjectCounts.h"
#include "port/d3d/detail/BXD3DNew.h"
#include "port/d3d/detail/BXGLScope.h"

IDirect3DVolume::IDirect3DVolume(uint32_t width, uint32_t height, uint32_t depth,
                                 const BXGLTexture* glTexture, D3DFORMAT format, void* container,
                                 uint32_t levelIndex)
    : mContainer(container),
      mFormat(format),
      mWidth(std::max(width, 1u)),
      mHeight(std::max(height, 1u)),
      mDepth(std::max(depth, 1u)),
      mGLTexture(glTexture),
      mLevelIndex(levelIndex) {
  // Rows and slices are packed without gaps: 64 x 32 x 4 texels of 32 bits give a row pitch of
  // 256, a slice pitch of 8192 and 32768 bytes in all.
  mRowPitch = mWidth * BXD3DFormat::BitsPerTexel(format) / 8;
  mSlicePitch = mRowPitch * mHeight;
  mSize = mSlicePitch * mDepth;
  // The empty parentheses zero the copy, so the image defined below has known contents.
  mData.reset(new uint8_t[mSize > 0 ? mSize : 1]());
  const BXD3DFormat::GLFormat gl = BXD3DFormat::GLFormatOf(format);
  mInternalFormat = gl.internalFormat;
  mPixelFormat = gl.pixelFormat;
  mPixelType = gl.pixelType;
  ++BXObjectCounts::Made().surfaces;
  if (mInternalFormat == 0) return;  // the texture samples as incomplete
  BXScopedUnpack unpack;
  gGL.TexImage3D(GL_TEXTURE_3D, static_cast<GLint>(levelIndex), static_cast<GLint>(mInternalFormat),
                 static_cast<GLsizei>(mWidth), static_cast<GLsizei>(mHeight),
                 static_cast<GLsizei>(mDepth), 0, mPixelFormat, mPixelType, mData.get());
}

IDirect3DVolume::~IDirect3DVolume() = default;

// Sends the whole level again, not just a changed part; nothing happens for a format without a GL
// internal format.
void IDirect3DVolume::UploadData() {
  if (mInternalFormat == 0 || !mGLTexture) return;
  BXScopedTextureBinding bind(GL_TEXTURE_3D, mGLTexture->name);
  BXScopedUnpack unpack;
  gGL.TexImage3D(GL_TEXTURE_3D, static_cast<GLint>(mLevelIndex), static_cast<GLint>(mInternalFormat),
                 static_cast<GLsizei>(mWidth), static_cast<GLsizei>(mHeight),
                 static_cast<GLsizei>(mDepth), 0, mPixelFormat, mPixelType, mData.get());
}

IDirect3DVolumeTexture9* IDirect3DVolumeTexture::Create(uint32_t width, uint32_t height,
                                                        uint32_t depth, uint32_t levels,
                                                        uint32_t usage, D3DFORMAT format,
                                                        D3DPOOL pool) {
  if (BXD3DFormat::IsBlockCompressed(format)) {
    VEK_WARN("volume textures cannot be block-compressed (format 0x%08x); refused", format);
    return nullptr;
  }
  if (!BXD3DFormat::TextureSizeAllowed(format, width, height, depth)) {
    VEK_WARN("a %ux%ux%u volume texture of format 0x%08x is beyond the device's limits; refused",
             width, height, depth, uint32_t(format));
    return nullptr;
  }
  auto* made = new (kBXMallocNew) IDirect3DVolumeTexture9(width, height, depth, levels, format);
  if (!made) VekFatal("out of memory for a volume texture");
  made->mUsage = usage;
  made->mPool = pool;
  // Objects start with count 0, so this reference is the caller's to release.
  made->AddRef();
  return made;
}

IDirect3DVolumeTexture::IDirect3DVolumeTexture(uint32_t width, uint32_t height, uint32_t depth,
                                               uint32_t levels, D3DFORMAT format) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  depth = std::max(depth, 1u);
  mLevelCount = BXTextureLevels::Clamp(levels, std::max({width, height, depth}));
  gGL.GenTextures(1, &mGLTexture.name);
  mGLTexture.bindTarget = GL_TEXTURE_3D;
  mGLTexture.imageTarget = GL_TEXTURE_3D;
  BXScopedTextureBinding bind(GL_TEXTURE_3D, mGLTexture.name);
  mLevels = new IDirect3DVolume*[mLevelCount];
  for (uint32_t i = 0; i < mLevelCount; ++i) {
    // A shifted side can reach 0 and the level raises it to 1: 8 x 4 x 2 is followed by 4 x 2 x 1,
    // 2 x 1 x 1 and 1 x 1 x 1.
    mLevels[i] = BXD3DNew<IDirect3DVolume>(width >> i, height >> i, depth >> i, &mGLTexture, format,
                                           static_cast<void*>(this), i);
  }
  ApplyDefaultParameters(GL_TEXTURE_3D);
  // Like cube textures, volumes sample one level fewer than they store.
  SetLevelRange(GL_TEXTURE_3D, mLevelCount - 1);
}

IDirect3DVolumeTexture::~IDirect3DVolumeTexture() {
  // Each level is reference counted itself, so the texture releases it; only the array of pointers
  // is deleted outright.
  for (uint32_t i = 0; i < mLevelCount; ++i) mLevels[i]->Release();
  delete[] mLevels;
  gGL.DeleteTextures(1, &mGLTexture.name);
}

// Adds no reference: the pointer is borrowed from the texture, and a level out of range gives
// null.
IDirect3DVolume* IDirect3DVolumeTexture::GetLevel(uint32_t level) const {
  return level < mLevelCount ? mLevels[level] : nullptr;
}
