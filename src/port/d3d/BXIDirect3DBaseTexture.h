#pragma once
// The common half of the port layer's textures: the GL handle a texture (or one cube face)
// and its levels share, the reference-counted resource root, and the base texture with its
// parameter cache, which holds the value last given to GL for each sampling parameter so
// that unchanged values never reach GL again.
//
// A texture is one GL texture object made in its constructor together with all its levels;
// every GL call that binds it saves and restores the binding it replaces. Main thread only,
// with the device's GL context current.

#include <cstdint>

#include "port/IUnknown.h"
#include "port/d3d/BXD3DTypes.h"

// The GL handle of a texture or of one cube face. Levels keep a pointer to it and never own it.
struct BXGLTexture {
  uint32_t name = 0;         // GL texture name
  uint32_t bindTarget = 0;   // target of glBindTexture and glTexParameter
  uint32_t imageTarget = 0;  // target of glTexImage: the bind target, or the cube face
};

// Root of textures, surfaces and volume levels.
class IDirect3DResource : public IUnknown {};

class BXIDirect3DBaseTexture : public IDirect3DResource {
 public:
  // The sampling parameters the cache holds, in its order.
  enum Parameter : uint32_t {
    kMinFilter,
    kMagFilter,
    kReserved,  // kept for the sampler-state code; never sent by the textures
    kMaxAnisotropy,
    kWrapS,
    kWrapT,
    kWrapR,
    kParameterCount,
  };

  BXIDirect3DBaseTexture();
  ~BXIDirect3DBaseTexture() override = default;

  virtual uint32_t GetLevelCount() const = 0;
  virtual D3DRESOURCETYPE GetType() const = 0;
  virtual uint32_t GetTarget() const = 0;  // GL bind target
  virtual uint32_t GetID() const = 0;      // GL texture name
  // The matrix (16 floats, GL column order) that scales 0..1 coordinates to this texture's
  // own; null when none is needed.
  virtual const float* GetTransform() const = 0;

  // The smallest level index sampled: the request, lowered to the last level, becomes
  // GL_TEXTURE_MIN_LOD. Returns the value set.
  uint32_t SetLOD(uint32_t lod);
  // GL_TEXTURE_MIN_LOD of the texture, as an integer.
  uint32_t GetLOD() const;

  // Sends a sampling parameter to GL unless the cache holds it already. The texture must be
  // bound on the active unit.
  void SetParameter(Parameter parameter, uint32_t value);
  void SetBorderColor(const float rgba[4]);
  bool HasBorderColor(const float rgba[4]) const;
  uint32_t GetCachedParameter(Parameter parameter) const { return mCache[parameter]; }
  // A number no other texture of the run has had, unlike GL names, which GL hands out again.
  uint64_t GetSerial() const { return mSerial; }

 protected:
  // Invalidates the whole cache, then sends the defaults through it: wrap repeat (clamp to
  // the edge for rectangle textures, which cannot repeat), linear filters, anisotropy 1,
  // border (0, 0, 0, 0). The texture must be bound.
  void ApplyDefaultParameters(uint32_t bindTarget);
  // GL_TEXTURE_MAX_LEVEL, MIN_LOD and MAX_LOD for a highest sampled level L (all 0 when L
  // is 0). The texture must be bound.
  static void SetLevelRange(uint32_t bindTarget, uint32_t highest);

 private:
  uint32_t mCache[kParameterCount];
  float mBorder[4];
  uint32_t mParameterTarget = 0;  // the GL target of glTexParameter on this texture
  uint64_t mSerial;
};

// The base texture as the engine sees it.
class IDirect3DBaseTexture9 : public BXIDirect3DBaseTexture {};

namespace BXTextureLevels {
// The level count of a texture whose largest side is size: levels, or the whole chain
// (log2(size) + 1) when levels is 0 or more than the chain has.
uint32_t Clamp(uint32_t levels, uint32_t size);
bool IsPowerOfTwo(uint32_t value);
}  // namespace BXTextureLevels
