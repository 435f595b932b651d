#pragma once
// The layout of the "tern" level chunk, shared by the terrain's reader and the terrain writer in
// tools/: child tags, record sizes, the limits the reader holds the sizes to, the addressing of the
// height grid (stored block by block) and the expansion of a stored height byte. Header only, so
// the writer needs nothing of the world library but this file.
//
// Children of "tern", each a chunk of its own (numbers little-endian):
//   INFO  f32 metres per point, f32 metres per height unit, f32 height min, f32 height max,
//         s16 points per side N, s16 render patch points per side, s16 height block points per
//         side, s16 layer count, s16 decal texture count, s16 decal tile count (28 bytes)
//   SCAL  f32 metres per texture repeat, per layer
//   HEXP  per height block (row-major): u8 shift, u8 hole mask, s16 offset, s16 min, s16 max
//   HGT8  run-length coded height bytes in stored order (control byte c < 0x80: c + 1 literals
//         follow; else one byte repeated c - 127 times)
//   LUMI  N x N light bytes, X the major index
//   LTEX  NUL-terminated texture name per layer;  DTEX  decal texture names;  DTLX  detail name
//   AXIS  u8 mapping code per layer
//   CUTS  holes: "INFO" (u32 count) then one "CUTR" per hole, itself "INFO" (u32 plane count,
//         f32 radius, f32 centre x, y, z) and "PLNS" (per plane f32 x, y, z, w)
//   FOLG  u32 byte count, then the foliage bytes
//   DCAL  per decal tile 24 bytes: u8, u8, u8, 5 skipped bytes, 4 x u32
//   PCHS  render patches, read after INFO and the layers (TerrainRenderable):
//         COMN  shared strip indices: IBUF (u32 count, count x u16)
//         PTCH  one per render patch, in patch order (column + row x patches per side):
//               INFO (s8 layer count n, n x u8 layer, s16 min, s16 max, s16 compression exponent),
//               VBUF (u32 count, u32 stride, u32 vertex format, count x stride bytes) per pass and
//               layout, each plain one followed by its compressed twin; IBUF its own indices
//         LOWR  the far terrain: INFO (u32 L, u32 points per low-res side, f32 size, f32 min y,
//               f32 max y) and PCHS (COMN and L x L LPTC, each VBUF, IBUF, INFO of six f32:
//               min x, max x, min y, max y, min z, max z)
//   WATR  the water, handed unchanged to VuvWater::Read (layout in world/WaterFormat.h)

#include <cstdint>

#include "core/VekChunkFormat.h"

namespace terrain_format {

using vek::chunk::MakeTag;

inline constexpr uint32_t kTagTerrain = MakeTag("tern");
inline constexpr uint32_t kTagInfo = MakeTag("INFO");
inline constexpr uint32_t kTagScale = MakeTag("SCAL");
inline constexpr uint32_t kTagExpand = MakeTag("HEXP");
inline constexpr uint32_t kTagHeights = MakeTag("HGT8");
inline constexpr uint32_t kTagLight = MakeTag("LUMI");
inline constexpr uint32_t kTagLayerTextures = MakeTag("LTEX");
inline constexpr uint32_t kTagDecalTextures = MakeTag("DTEX");
inline constexpr uint32_t kTagDetailTexture = MakeTag("DTLX");
inline constexpr uint32_t kTagAxis = MakeTag("AXIS");
inline constexpr uint32_t kTagPatches = MakeTag("PCHS");
inline constexpr uint32_t kTagCuts = MakeTag("CUTS");
inline constexpr uint32_t kTagCut = MakeTag("CUTR");
inline constexpr uint32_t kTagPlanes = MakeTag("PLNS");
inline constexpr uint32_t kTagFoliage = MakeTag("FOLG");
inline constexpr uint32_t kTagDecals = MakeTag("DCAL");
inline constexpr uint32_t kTagWater = MakeTag("WATR");
inline constexpr uint32_t kTagCommon = MakeTag("COMN");
inline constexpr uint32_t kTagPatch = MakeTag("PTCH");
inline constexpr uint32_t kTagLowRes = MakeTag("LOWR");
inline constexpr uint32_t kTagLowResPatch = MakeTag("LPTC");
inline constexpr uint32_t kTagVertices = MakeTag("VBUF");
inline constexpr uint32_t kTagIndices = MakeTag("IBUF");

// Render patches: vertex formats of the passes (plain; the compressed twins add the bits of
// kCompressedBits that apply), the most layers and passes a patch holds.
inline constexpr uint32_t kFormatNear = 0x122;        // position, normal, lighting colour
// The near pass with the layer weights the terrain's programs read: position, normal, a colour
// whose red, green and blue are the shares of list layers 1, 2 and 3 (each of the layers up to
// it, as the fixed-function passes blend them one over the other), and the lighting colour. The
// fixed-function passes read it by kFormatNear's elements alone.
inline constexpr uint32_t kLayerWeights = 0x80;
inline constexpr uint32_t kFormatNearWeighted = kFormatNear | kLayerWeights;
inline constexpr uint32_t kFormatExtraLayer = 0x82;   // position, colour
inline constexpr uint32_t kFormatFar = 0x2;           // position
inline constexpr uint32_t kCompressedBits = 0xF000;
inline constexpr uint32_t kCompressedPosition = 0x1000;
inline constexpr uint32_t kCompressedNormal = 0x4000;
inline constexpr int kMaxPatchLayers = 4;
inline constexpr int kMaxPatchPasses = 3;
inline constexpr uint32_t kVertexBufferHeaderBytes = 12;
inline constexpr uint32_t kLowResInfoBytes = 20;
inline constexpr uint32_t kLowResPatchInfoBytes = 24;

inline constexpr uint32_t kInfoBytes = 28;
inline constexpr uint32_t kExpandBytes = 8;     // one HEXP record
inline constexpr uint32_t kDecalTileBytes = 24;  // one DCAL record
inline constexpr uint32_t kCutInfoBytes = 20;   // a hole's INFO
inline constexpr uint32_t kPlaneBytes = 16;     // one PLNS plane
inline constexpr int kMaxLayers = 16;
inline constexpr int kMaxNameBytes = 256;  // a name with its NUL
// Holes beyond this count are filed in the collision grid rather than walked in a list.
inline constexpr uint32_t kMaxListHoles = 10;
// Run-length codes: control bytes below this copy literals, the others repeat one byte.
inline constexpr uint8_t kRunFlag = 0x80;
inline constexpr int kMaxRun = 128;

// The smallest block side: the hole quadrant test shifts by (block log2 - 2).
inline constexpr int kMinBlockPoints = 4;
// The largest grid a level may ask for (16 MB of heights) and the most render patches along
// a side (each patch is a record with its passes): a grid past them is refused before anything
// is allocated. A render patch needs two points a side to hold a quad.
inline constexpr int kMaxPoints = 4096;
inline constexpr int kMaxPatchesPerDimension = 256;
inline constexpr int kMinPatchPoints = 2;
// The grid spacing in metres: below the smallest, its inverse (points per metre) and the grid
// coordinates of far points are no longer finite; the largest keeps the whole grid finite.
inline constexpr float kMinMetersPerPoint = 1.0f / 1024.0f;
inline constexpr float kMaxMetersPerPoint = 1024.0f;

constexpr bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Largest k with 2^k <= v (v > 0), found by shifting.
constexpr int Log2(int v) {
  int k = 0;
  while ((v >>= 1) != 0) ++k;
  return k;
}

// Offset of grid point (i, j) (already masked to the grid) in the stored height bytes of a grid
// with 2^blockLog2 points per block side and 2^blocksLog2 blocks per grid side.
constexpr uint32_t HeightIndex(uint32_t i, uint32_t j, int blockLog2, int blocksLog2) {
  const uint32_t blockMask = (1u << blockLog2) - 1u;
  const uint32_t block = (i >> blockLog2) + ((j >> blockLog2) << blocksLog2);
  return (block << (2 * blockLog2)) + ((j & blockMask) << blockLog2) + (i & blockMask);
}

// The height of a stored byte in height units: offset + (byte << shift) in 32-bit integers,
// wrapping rather than overflowing; a shift of 32 or more shifts the byte out entirely.
constexpr int32_t ExpandHeight(uint8_t byte, uint8_t shift, int16_t offset) {
  const uint32_t shifted = shift < 32 ? uint32_t(byte) << shift : 0u;
  return static_cast<int32_t>(static_cast<uint32_t>(int32_t(offset)) + shifted);
}

}  // namespace terrain_format
