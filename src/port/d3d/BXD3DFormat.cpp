/*
 * Answers questions about the size and GL equivalent of Direct3D texel formats from two constant
 * tables, searched row by row. A format without a row yields zeros, which callers must treat as
 * unsupported. LevelBytes combines the bit counts with the block rules, and TextureSizeAllowed
 * applies the limits to its result.
 */
#include "port/d3d/BXD3DFormat.h"

#include <initializer_list>

#include "port/d3d/BXGL.h"

namespace {

struct BitsRow {
  D3DFORMAT format;
  uint32_t bits;
};

// The DXT figures are averages over a 4x4 block: 8 bytes for 16 texels makes 4 bits for DXT1.
// Depth and index formats have a size here but no row in kGL.
constexpr BitsRow kBits[] = {
    {D3DFMT_DXT1, 4},
    {D3DFMT_R3G3B2, 8},           {D3DFMT_A8, 8},           {D3DFMT_P8, 8},
    {D3DFMT_L8, 8},               {D3DFMT_A4L4, 8},         {D3DFMT_DXT2, 8},
    {D3DFMT_DXT3, 8},             {D3DFMT_DXT4, 8},         {D3DFMT_DXT5, 8},
    {D3DFMT_R5G6B5, 16},          {D3DFMT_X1R5G5B5, 16},    {D3DFMT_A1R5G5B5, 16},
    {D3DFMT_A4R4G4B4, 16},        {D3DFMT_A8R3G3B2, 16},    {D3DFMT_X4R4G4B4, 16},
    {D3DFMT_A8P8, 16},            {D3DFMT_A8L8, 16},        {D3DFMT_V8U8, 16},
    {D3DFMT_L6V5U5, 16},          {D3DFMT_D16_LOCKABLE, 16}, {D3DFMT_D15S1, 16},
    {D3DFMT_D16, 16},             {D3DFMT_L16, 16},         {D3DFMT_INDEX16, 16},
    {D3DFMT_R16F, 16},            {D3DFMT_CxV8U8, 16},
    {D3DFMT_R8G8B8, 24},
    {D3DFMT_A8R8G8B8, 32},        {D3DFMT_X8R8G8B8, 32},    {D3DFMT_A2B10G10R10, 32},
    {D3DFMT_A8B8G8R8, 32},        {D3DFMT_X8B8G8R8, 32},    {D3DFMT_G16R16, 32},
    {D3DFMT_A2R10G10B10, 32},     {D3DFMT_X8L8V8U8, 32},    {D3DFMT_Q8W8V8U8, 32},
    {D3DFMT_V16U16, 32},          {D3DFMT_A2W10V10U10, 32}, {D3DFMT_D32, 32},
    {D3DFMT_D24S8, 32},           {D3DFMT_D24X8, 32},       {D3DFMT_D24X4S4, 32},
    {D3DFMT_D32F_LOCKABLE, 32},   {D3DFMT_D24FS8, 32},      {D3DFMT_INDEX32, 32},
    {D3DFMT_G16R16F, 32},         {D3DFMT_R32F, 32},
    {D3DFMT_A16B16G16R16, 64},    {D3DFMT_Q16W16V16U16, 64}, {D3DFMT_A16B16G16R16F, 64},
    {D3DFMT_G32R32F, 64},
    {D3DFMT_A32B32G32R32F, 128},
};

// X8R8G8B8 is read as four components but stored as RGB, which drops its unused byte.
struct GLRow {
  D3DFORMAT format;
  BXD3DFormat::GLFormat gl;
};

// R5G6B5 keeps its six green bits (GL_RGB5 would store five).
// Packed types read the texel as a little-endian word, so the reversed packings keep the
// Direct3D layouts: blue in the lowest bits of A8R8G8B8, X1R5G5B5 and A4R4G4B4, red in the
// highest bits of R5G6B5, red in the lowest of A2B10G10R10.
constexpr GLRow kGL[] = {
    {D3DFMT_R8G8B8, {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE}},
    {D3DFMT_A8R8G8B8, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV}},
    {D3DFMT_X8R8G8B8, {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV}},
    {D3DFMT_R5G6B5, {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}},
    {D3DFMT_X1R5G5B5, {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}},
    {D3DFMT_A1R5G5B5, {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}},
    {D3DFMT_A4R4G4B4, {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}},
    {D3DFMT_A8, {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE}},
    {D3DFMT_A2B10G10R10, {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV}},
    {D3DFMT_L8, {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE}},
    {D3DFMT_A8L8, {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE}},
    {D3DFMT_V8U8, {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE}},
    {D3DFMT_DXT1, {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0}},
    {D3DFMT_DXT3, {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0}},
    {D3DFMT_DXT5, {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0}},
};

}  // namespace

uint32_t BXD3DFormat::BitsPerTexel(D3DFORMAT format) {
  for (const BitsRow& row : kBits) {
    if (row.format == format) return row.bits;
  }
  return 0;
}

bool BXD3DFormat::IsBlockCompressed(D3DFORMAT format) {
  return format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
}

// Gives 16 for uncompressed formats too, so test IsBlockCompressed first.
uint32_t BXD3DFormat::BlockBytes(D3DFORMAT format) { return format == D3DFMT_DXT1 ? 8 : 16; }

uint64_t BXD3DFormat::LevelBytes(D3DFORMAT format, uint32_t width, uint32_t height,
                                 uint32_t depth) {
  if (IsBlockCompressed(format)) {
    // Sides round up to whole blocks: a 5x5 DXT1 level takes 2 x 2 x 8 = 32 bytes, and a 1x1 level
    // still takes 8.
    return (uint64_t(width) + 3) / 4 * ((uint64_t(height) + 3) / 4) * BlockBytes(format) * depth;
  }
  // Dividing last keeps the bit count whole: 256x128 in R5G6B5 is 65536 bytes. An unknown format
  // gives 0.
  return uint64_t(width) * height * depth * BitsPerTexel(format) / 8;
}

bool BXD3DFormat::TextureSizeAllowed(D3DFORMAT format, uint32_t width, uint32_t height,
                                     uint32_t depth) {
  // Checking the sides first also bounds the product below: three sides of 8192 at 128 bits per
  // texel stay far inside 64 bits.
  for (uint32_t side : {width, height, depth}) {
    if (side > kMaxTextureSide) return false;
  }
  // The limit is inclusive: 8192x8192 in A32B32G32R32F is exactly 1 GiB and passes. A format of
  // unknown size counts as 0 bytes, so a true result does not mean that the format is supported.
  return LevelBytes(format, width, height, depth) <= kMaxLevelBytes;
}

BXD3DFormat::GLFormat BXD3DFormat::GLFormatOf(D3DFORMAT format) {
  for (const GLRow& row : kGL) {
    if (row.format == format) return row.gl;
  }
  return {0, 0, 0};
}
