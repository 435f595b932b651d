#pragma once
// The file image of a player profile: the one description of its fields (offset, element
// kind, count) that the writer, the reader and the tests share. The image is 1,112 bytes
// with every multi-byte field little-endian; the table covers every byte exactly once.

#include <cstddef>
#include <cstdint>
#include <span>

#include "app/PlayerProfile.h"

namespace profile_layout {

enum class Kind : uint8_t { kU8, kU16, kU32, kF32 };

constexpr size_t Width(Kind kind) { return kind == Kind::kU8 ? 1 : kind == Kind::kU16 ? 2 : 4; }

struct Field {
  const char* name;
  uint16_t offset;  // in the image
  Kind kind;
  uint16_t count;  // elements
  void* (*at)(PlayerProfile::tProfile&);  // the first element in the record
  bool memoryOnly;                        // written as zeros (a password)
};

constexpr size_t kImageSize = PlayerProfile::kRecordSize;
constexpr size_t kDirtyOffset = 1104;
constexpr size_t kCrcOffset = 1108;

std::span<const Field> Fields();

// The little-endian image of the record.
void WriteImage(const PlayerProfile::tProfile& profile, uint8_t* image);
// Reads an image into out; false (out unchanged) when fewer than kImageSize bytes are given.
bool ReadImage(std::span<const uint8_t> image, PlayerProfile::tProfile& out);
// Reverses the byte order of every multi-byte field of an image in place (the conversion
// between a big-endian and a little-endian image).
void SwapImage(uint8_t* image);

}  // namespace profile_layout
