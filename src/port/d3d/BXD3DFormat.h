#pragma once
// BXD3DFormat: what the port layer knows of each Direct3D texel format: its bits per texel
// (for pitches and sizes), whether it is block-compressed, and the GL formats a level of it
// is defined and uploaded with. Texels keep Direct3D's little-endian layouts: A8R8G8B8 is the
// bytes B, G, R, A in memory, handed to GL as BGRA with the reversed packed type, so loaders
// copy texel data unchanged.

#include <cstdint>

#include "port/d3d/BXD3DTypes.h"

namespace BXD3DFormat {

struct GLFormat {
  uint32_t internalFormat;  // 0: no GL format
  uint32_t pixelFormat;     // 0 for block-compressed formats
  uint32_t pixelType;
};

// 0 for formats a texture cannot hold (depth, index, vertex data, packed YUV, unknown).
uint32_t BitsPerTexel(D3DFORMAT format);
// DXT1, DXT3 and DXT5 (DXT2 and DXT4 have no GL format).
bool IsBlockCompressed(D3DFORMAT format);
// Bytes of one 4x4 block: 8 for DXT1, 16 for the others.
uint32_t BlockBytes(D3DFORMAT format);
// The GL formats of a texture level; internalFormat 0 when GL has none.
GLFormat GLFormatOf(D3DFORMAT format);

// The largest side of a texture the device makes, and the most bytes its top level may hold:
// a level's size fits its 32-bit description, and a size read from a file cannot make the
// device allocate gigabytes. Block-compressed levels count whole 4x4 blocks.
constexpr uint32_t kMaxTextureSide = 8192;
constexpr uint64_t kMaxLevelBytes = uint64_t(1) << 30;
// The bytes of a level of that size, without overflow for any side.
uint64_t LevelBytes(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t depth);
// Whether the device makes a texture of that top level: no side above kMaxTextureSide and
// at most kMaxLevelBytes.
bool TextureSizeAllowed(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t depth);

}  // namespace BXD3DFormat
