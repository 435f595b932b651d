/*
 * Filters sampling settings on their way to GL: SetParameter and SetBorderColor compare with the
 * cached value and send only a change. ApplyDefaultParameters must run before them, with the
 * texture bound, because it records the target both setters use and makes the cache agree with GL.
 * SetLOD and GetLOD bypass the cache and bind the texture themselves.
 */
#include "port/d3d/BXIDirect3DBaseTexture.h"

#include <cstring>

#include "port/d3d/BXGL.h"
#include "port/d3d/BXObjectCounts.h"
#include "port/d3d/detail/BXGLScope.h"

namespace {

// Indexed by Parameter, so the order must follow the enum; the assertion below checks only the
// length.
constexpr GLenum kParameterName[] = {
    GL_TEXTURE_MIN_FILTER,
    GL_TEXTURE_MAG_FILTER,
    0,
    GL_TEXTURE_MAX_ANISOTROPY_EXT,
    GL_TEXTURE_WRAP_S,
    GL_TEXTURE_WRAP_T,
    GL_TEXTURE_WRAP_R,
};
static_assert(sizeof kParameterName / sizeof kParameterName[0] ==
              BXIDirect3DBaseTexture::kParameterCount);

}  // namespace

namespace {

uint64_t sLastTextureSerial = 0;

}  // namespace

BXIDirect3DBaseTexture::BXIDirect3DBaseTexture() : mSerial(++sLastTextureSerial) {
  // Bytes 0x01 match no value GL is ever given, so every first setting is sent.
  std::memset(mCache, 0x01, sizeof mCache);
  std::memset(mBorder, 0x01, sizeof mBorder);
  ++BXObjectCounts::Made().textures;
}

void BXIDirect3DBaseTexture::SetParameter(Parameter parameter, uint32_t value) {
  if (parameter >= kParameterCount || parameter == kReserved) return;
  if (mCache[parameter] == value) return;
  mCache[parameter] = value;
  gGL.TexParameteri(mParameterTarget, kParameterName[parameter], static_cast<GLint>(value));
}

void BXIDirect3DBaseTexture::SetBorderColor(const float rgba[4]) {
  // Compares bytes, so 0.0 and -0.0 count as different and the colour is sent again.
  if (std::memcmp(mBorder, rgba, sizeof mBorder) == 0) return;
  std::memcpy(mBorder, rgba, sizeof mBorder);
  gGL.TexParameterfv(mParameterTarget, GL_TEXTURE_BORDER_COLOR, mBorder);
}

bool BXIDirect3DBaseTexture::HasBorderColor(const float rgba[4]) const {
  return std::memcmp(mBorder, rgba, sizeof mBorder) == 0;
}

void BXIDirect3DBaseTexture::ApplyDefaultParameters(uint32_t bindTarget) {
  mParameterTarget = bindTarget;
  // Old entries are wiped so that each default below reaches GL even if the cache held the same
  // value.
  std::memset(mCache, 0x01, sizeof mCache);
  std::memset(mBorder, 0x01, sizeof mBorder);
  const uint32_t wrap = bindTarget == GL_TEXTURE_RECTANGLE ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  SetParameter(kWrapS, wrap);
  SetParameter(kWrapT, wrap);
  if (bindTarget != GL_TEXTURE_RECTANGLE) SetParameter(kWrapR, wrap);
  const float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  SetBorderColor(border);
  SetParameter(kMinFilter, GL_LINEAR);
  SetParameter(kMagFilter, GL_LINEAR);
  SetParameter(kMaxAnisotropy, 1);
}

void BXIDirect3DBaseTexture::SetLevelRange(uint32_t bindTarget, uint32_t highest) {
  // A highest of 4 gives 3; the test for 0 keeps the unsigned subtraction from wrapping.
  const GLint last = highest == 0 ? 0 : static_cast<GLint>(highest - 1);
  gGL.TexParameteri(bindTarget, GL_TEXTURE_MAX_LEVEL, last);
  gGL.TexParameterf(bindTarget, GL_TEXTURE_MIN_LOD, 0.0f);
  gGL.TexParameterf(bindTarget, GL_TEXTURE_MAX_LOD, static_cast<float>(last));
}

uint32_t BXIDirect3DBaseTexture::SetLOD(uint32_t lod) {
  const uint32_t count = GetLevelCount();
  // With 5 levels a request for 9 becomes 4; a count of 0 leaves it alone.
  if (count > 0 && lod >= count) lod = count - 1;
  BXScopedTextureBinding bind(GetTarget(), GetID());
  gGL.TexParameterf(GetTarget(), GL_TEXTURE_MIN_LOD, static_cast<float>(lod));
  return lod;
}

uint32_t BXIDirect3DBaseTexture::GetLOD() const {
  BXScopedTextureBinding bind(GetTarget(), GetID());
  GLfloat lod = 0.0f;
  gGL.GetTexParameterfv(GetTarget(), GL_TEXTURE_MIN_LOD, &lod);
  return lod > 0.0f ? static_cast<uint32_t>(lod) : 0;
}

bool BXTextureLevels::IsPowerOfTwo(uint32_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

// For size 256 the loop halves 8 times and chain ends at 9: levels 0 or 12 give 9, levels 4 stays
// 4.
uint32_t BXTextureLevels::Clamp(uint32_t levels, uint32_t size) {
  uint32_t chain = 1;
  while (size > 1) {
    size >>= 1;
    ++chain;
  }
  return levels == 0 || levels > chain ? chain : levels;
}
