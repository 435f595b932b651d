/*
 * A texture is built here as an array of level surfaces that share one GL texture name. The
 * constructors generate the name, bind it, make the levels, whose own constructors define the GL
 * images through that binding, and only then set the sampling parameters and level range. Locks,
 * unlocks and surface requests look a level up with GetLevel and forward to it; a bad index
 * becomes a null surface, which the small helpers turn into an error code. Destruction releases
 * the levels before the GL name is deleted.
 */
#include "port/d3d/BXIDirect3DTexture.h"

#include <algorithm>

#include "port/d3d/BXGL.h"
#include "port/d3d/BXIDirect3DSurface.h"
#include "port/d3d/detail/BXD3DNew.h"
#include "port/d3d/detail/BXGLScope.h"

namespace {

// Indexed by face number, in the order +X, -X, +Y, -Y, +Z, -Z that Direct3D uses for cube faces as
// well.
constexpr GLenum kCubeFaceTarget[6] = {
    GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
};

// One level: a render-target or a lockable surface, holding the texture's reference.
BXIDirect3DSurface* MakeLevel(bool renderTarget, uint32_t width, uint32_t height,
                              const BXGLTexture* gl, D3DFORMAT format, void* container,
                              uint32_t level) {
  if (renderTarget) {
    return BXD3DNew<D3DRenderTargetSurface>(width, height, gl, format, container, level);
  }
  return BXD3DNew<D3DMipmapSurface>(width, height, gl, format, container, level);
}

// The highest sampled level of a chain whose first level is width x height: block-compressed
// chains stop at the last level of at least 4x4 (smaller ones are stored as whole blocks).
uint32_t HighestLevel(uint32_t highest, bool blockCompressed, uint32_t width, uint32_t height) {
  // For a compressed 64x16 chain starting at level 6, the loop steps down to level 2, which is
  // 16x4; level 3 would be 8x2. A side shifted down to 0 also counts as too small, and the test
  // for 0 ends the loop when even the first level is under 4x4.
  if (blockCompressed) {
    while (highest > 0 && ((width >> highest) < 4 || (height >> highest) < 4)) --highest;
  }
  return highest;
}

HRESULT LockLevel(BXIDirect3DSurface* surface, D3DLOCKED_RECT* locked, const RECT* rect,
                  uint32_t flags) {
  // Taking null here lets the 2D and cube textures pass the result of GetLevel straight on, so the
  // range check stays in one place.
  return surface ? surface->LockRect(locked, rect, flags) : BXERR_INVALIDCALL;
}

HRESULT UnlockLevel(BXIDirect3DSurface* surface) {
  return surface ? surface->UnlockRect() : BXERR_INVALIDCALL;
}

// The reference is added for the caller, who has to release it. On failure the output pointer is
// not written.
HRESULT HandOut(BXIDirect3DSurface* surface, BXIDirect3DSurface** out) {
  if (!surface || !out) return BXERR_INVALIDCALL;
  surface->AddRef();
  *out = surface;
  return D3D_OK;
}

}  // namespace

// ---- 2D ----

BXIDirect3DTexture::BXIDirect3DTexture(uint32_t width, uint32_t height, uint32_t levels,
                                       uint32_t usage, D3DFORMAT format, D3DPOOL) {
  // A side of 0 is raised to 1 before anything is derived from it, so the first level has at least
  // one texel.
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  const bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
  gGL.GenTextures(1, &mGLTexture.name);
  if (BXTextureLevels::IsPowerOfTwo(width) && BXTextureLevels::IsPowerOfTwo(height)) {
    mGLTexture.bindTarget = GL_TEXTURE_2D;
    mLevelCount = BXTextureLevels::Clamp(levels, std::max(width, height));
  } else {
    // Rectangle textures address texels and have no mip levels.
    mGLTexture.bindTarget = GL_TEXTURE_RECTANGLE;
    mHasTransform = true;
    // The first two diagonal entries do the scaling: on a 300x200 texture, coordinates (0.5, 0.5)
    // become texel position (150, 100).
    mTransform[0] = static_cast<float>(width);
    mTransform[5] = static_cast<float>(height);
    mTransform[10] = 1.0f;
    mTransform[15] = 1.0f;
    mLevelCount = 1;
  }
  // The record must be complete before the first level is made: each surface keeps a pointer to
  // it, and the surface constructors read the image target from it.
  mGLTexture.imageTarget = mGLTexture.bindTarget;

  BXScopedTextureBinding bind(mGLTexture.bindTarget, mGLTexture.name);
  mLevels = new BXIDirect3DSurface*[mLevelCount];
  // Each side halves on its own and stops at 1, so level 5 of a 64x16 texture is 2x1.
  for (uint32_t i = 0; i < mLevelCount; ++i) {
    mLevels[i] = MakeLevel(renderTarget, std::max(width >> i, 1u), std::max(height >> i, 1u),
                           &mGLTexture, format, this, i);
  }
  ApplyDefaultParameters(mGLTexture.bindTarget);
  SetLevelRange(mGLTexture.bindTarget,
                HighestLevel(mLevelCount, mLevels[0]->IsBlockCompressed(), width, height));
}

BXIDirect3DTexture::~BXIDirect3DTexture() {
  // Drops the texture's own reference to each level; references handed out by GetSurfaceLevel are
  // separate and belong to their callers.
  for (uint32_t i = 0; i < mLevelCount; ++i) mLevels[i]->Release();
  delete[] mLevels;
  gGL.DeleteTextures(1, &mGLTexture.name);
}

// Lends the surface without touching its count, so a caller that keeps it must add a reference.
// The index is unsigned, which makes one comparison enough.
BXIDirect3DSurface* BXIDirect3DTexture::GetLevel(uint32_t level) const {
  return level < mLevelCount ? mLevels[level] : nullptr;
}

HRESULT BXIDirect3DTexture::GetSurfaceLevel(uint32_t level, BXIDirect3DSurface** surface) {
  return HandOut(GetLevel(level), surface);
}

HRESULT BXIDirect3DTexture::LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                                     uint32_t flags) {
  return LockLevel(GetLevel(level), locked, rect, flags);
}

HRESULT BXIDirect3DTexture::UnlockRect(uint32_t level) { return UnlockLevel(GetLevel(level)); }

// ---- cube ----

BXIDirect3DCubeTexture::BXIDirect3DCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage,
                                               D3DFORMAT format, D3DPOOL) {
  edgeLength = std::max(edgeLength, 1u);
  const bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
  // A level count past the chain would give levels of no size.
  mLevelCount = BXTextureLevels::Clamp(levels, edgeLength);
  GLuint name = 0;
  gGL.GenTextures(1, &name);
  // The cube map is bound as a whole and stays bound for all six faces; the face targets serve
  // only to name an image within it.
  BXScopedTextureBinding bind(GL_TEXTURE_CUBE_MAP, name);
  for (uint32_t face = 0; face < 6; ++face) {
    // Each face needs a record of its own because its surfaces point to it: name and bind target
    // are the same in all six, and the image target differs.
    mFaces[face] = {name, GL_TEXTURE_CUBE_MAP, kCubeFaceTarget[face]};
    mLevels[face] = new BXIDirect3DSurface*[mLevelCount];
    for (uint32_t i = 0; i < mLevelCount; ++i) {
      const uint32_t size = std::max(edgeLength >> i, 1u);
      mLevels[face][i] = MakeLevel(renderTarget, size, size, &mFaces[face], format, this, i);
    }
  }
  // Parameters belong to the cube map and not to a face, so they are set once, after the loop.
  ApplyDefaultParameters(GL_TEXTURE_CUBE_MAP);
  // Cube textures sample one level fewer than they store.
  SetLevelRange(
      GL_TEXTURE_CUBE_MAP,
      HighestLevel(mLevelCount - 1, mLevels[0][0]->IsBlockCompressed(), edgeLength, edgeLength));
}

BXIDirect3DCubeTexture::~BXIDirect3DCubeTexture() {
  for (uint32_t face = 0; face < 6; ++face) {
    for (uint32_t i = 0; i < mLevelCount; ++i) mLevels[face][i]->Release();
    delete[] mLevels[face];
  }
  // The six records carry the same name, so a single delete frees the texture.
  gGL.DeleteTextures(1, &mFaces[0].name);
}

BXIDirect3DSurface* BXIDirect3DCubeTexture::GetLevel(uint32_t face, uint32_t level) const {
  // The face is tested before it indexes the array, so a number of 6 or more gives null instead of
  // a read past the end.
  return face < 6 && level < mLevelCount ? mLevels[face][level] : nullptr;
}

HRESULT BXIDirect3DCubeTexture::GetCubeMapSurface(uint32_t face, uint32_t level,
                                                  BXIDirect3DSurface** surface) {
  return HandOut(GetLevel(face, level), surface);
}

HRESULT BXIDirect3DCubeTexture::LockRect(uint32_t face, uint32_t level, D3DLOCKED_RECT* locked,
                                         const RECT* rect, uint32_t flags) {
  return LockLevel(GetLevel(face, level), locked, rect, flags);
}

HRESULT BXIDirect3DCubeTexture::UnlockRect(uint32_t face, uint32_t level) {
  return UnlockLevel(GetLevel(face, level));
}
