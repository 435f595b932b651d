#pragma once
// The device side of the effects' own render targets: the device texture of a texture, and the
// row order the device samples it in.

#include "port/d3d/BXIDirect3DSurface.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "render/VuvTexture.h"

namespace effect_textures {

inline IDirect3DTexture9* DeviceTexture(const VuvTexture* texture) {
  return texture != nullptr ? static_cast<IDirect3DTexture9*>(texture->GetDeviceTexture()) : nullptr;
}

// Whether the device keeps the texture's first row at the bottom, as for images it drew: its
// texture coordinates then address the rows from the bottom up, so a texel drawn at row y is
// sampled at row (height - 1 - y).
inline bool SampledBottomUp(const VuvTexture* texture) { return texture != nullptr && texture->SampledBottomUp(); }

}  // namespace effect_textures
