#pragma once
// The byte layout of chunk trees and of compiled configuration items, described once: the
// readers in core (VekMemChunk, VekFileChunk, VekConfig) and the writer in tools/chunk use
// these constants, so the two cannot drift apart.
//
// A chunk is a header (four tag bytes, then the 32-bit little-endian count of data bytes)
// followed by its data: plain fields and/or child chunks. Every header starts at a 4-byte
// aligned position (file position or address); the 0 to 3 bytes of padding before it belong
// to no chunk and are not counted in any size.
//
// A configuration item's data: key (4, a VekHash), count (1), count values of 4 bytes each
// (a float, or the byte offset of a string counted from the first value), the string area's
// size (4), then the string area of NUL-terminated strings.

#include <cstdint>

namespace vek::chunk {

constexpr uint32_t kTagSize = 4;
constexpr uint32_t kSizeSize = 4;
constexpr uint32_t kHeaderSize = kTagSize + kSizeSize;
constexpr uint32_t kAlignment = 4;

// The tag as readers compare it: the little-endian word of the four tag bytes, so the
// first character is the lowest byte.
constexpr uint32_t MakeTag(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 |
         uint32_t(uint8_t(name[2])) << 16 | uint32_t(uint8_t(name[3])) << 24;
}

// Rounds a position up to the next multiple of the chunk alignment.
constexpr uint64_t AlignUp(uint64_t position) {
  return (position + (kAlignment - 1)) & ~uint64_t(kAlignment - 1);
}

// Bytes of padding that bring an address up to the chunk alignment.
constexpr uint32_t PaddingFor(uint64_t address) { return uint32_t(AlignUp(address) - address); }

// Configuration items.
constexpr uint32_t kItemKeySize = 4;
constexpr uint32_t kItemCountSize = 1;
constexpr uint32_t kItemValueSize = 4;
constexpr uint32_t kItemStringSizeSize = 4;
constexpr uint32_t kItemMaxValues = 255;  // the count is one byte
// Key, count and string size: an item with no values and no strings.
constexpr uint32_t kItemFixedSize = kItemKeySize + kItemCountSize + kItemStringSizeSize;

// Bytes of the values of an item with count values.
constexpr uint32_t ItemValuesSize(uint32_t count) { return count * kItemValueSize; }

// Data bytes of a whole item.
constexpr uint64_t ItemDataSize(uint32_t count, uint64_t stringSize) {
  return kItemFixedSize + uint64_t(ItemValuesSize(count)) + stringSize;
}

// The value that designates a string lying at offsetInArea within the string area.
constexpr uint32_t ItemStringValue(uint32_t count, uint32_t offsetInArea) {
  return ItemValuesSize(count) + offsetInArea;
}

static_assert(MakeTag("INFO") == 0x4F464E49u);
static_assert(ItemDataSize(0, 0) == 9);
static_assert(ItemStringValue(2, 0) == 8);
static_assert(AlignUp(5) == 8 && AlignUp(8) == 8 && PaddingFor(9) == 3);

}  // namespace vek::chunk
