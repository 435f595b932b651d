#pragma once
// The layout of the water chunk "WATR" (a child of "tern"), shared by the water's reader and the
// writer in tools/. Header only.
//
// Children of "WATR" (numbers little-endian), read in this order of need: INFO before WMAP, WMAP
// before CPAT, LAYR anywhere; other tags are skipped:
//   INFO  u32 map patches per side, u32 entries per byte (2), f32 metres per map patch,
//         f32 world centre x, f32 world centre z, u32 reduction factor (24 bytes)
//   WMAP  size x size / entries-per-byte bytes, row z major; the entry of column x lies in the
//         high nibble when x is even, the low nibble when odd. 0: dry; else water; bit 3: a
//         custom patch follows in CPAT
//   LAYR  NUL-terminated name (at most 255 characters), u32, f32 water height, 4 x f32,
//         4 x u8; only the first LAYR counts
//   CPAT  one LPTC per map patch with bit 3, in map order (rows z, then columns x):
//         INFO (six f32: min x, max x, min y, max y, min z, max z),
//         VBUF (u32 count, u32 stride, u32 vertex format, count x stride bytes), the first one the
//         geometry mode takes; IBUF (u32 count, count x u16), the last one counts. Usable only
//         when the format without the compressed bits is 0x222.

#include <cstdint>

#include "core/VekChunkFormat.h"

namespace water_format {

using vek::chunk::MakeTag;

inline constexpr uint32_t kTagWater = MakeTag("WATR");
inline constexpr uint32_t kTagInfo = MakeTag("INFO");
inline constexpr uint32_t kTagMap = MakeTag("WMAP");
inline constexpr uint32_t kTagLayer = MakeTag("LAYR");
inline constexpr uint32_t kTagCustomPatches = MakeTag("CPAT");
inline constexpr uint32_t kTagCustomPatch = MakeTag("LPTC");
inline constexpr uint32_t kTagVertices = MakeTag("VBUF");
inline constexpr uint32_t kTagIndices = MakeTag("IBUF");

inline constexpr uint32_t kInfoBytes = 24;
inline constexpr uint32_t kEntriesPerByte = 2;
inline constexpr uint8_t kEntryCustomPatch = 0x8;
inline constexpr uint32_t kMaxLayerName = 256;  // with the NUL
// The largest map the reader takes: 8192 patches a side is 32 MB of map.
inline constexpr uint32_t kMaxMapSize = 8192;

// Custom patches: the one vertex format they may have (position, normal, one texture pair),
// with the compressed-element bits aside.
inline constexpr uint32_t kCustomPatchFormat = 0x222;
inline constexpr uint32_t kCompressedBits = 0xF000;

// The byte of a map entry and whether the entry is the byte's high nibble.
constexpr uint32_t MapByteIndex(uint32_t mapSize, uint32_t column, uint32_t row) {
  return row * (mapSize / kEntriesPerByte) + column / kEntriesPerByte;
}
constexpr uint8_t MapEntry(uint8_t byte, uint32_t column) {
  return (column & 1) == 0 ? uint8_t(byte >> 4) : uint8_t(byte & 0xF);
}

}  // namespace water_format
