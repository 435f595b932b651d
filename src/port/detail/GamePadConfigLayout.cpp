/*
 * Converts a gamepad calibration record to and from its big-endian file image. Both directions
 * walk the same field table, whose accessors give the words in memory and whose offsets give their
 * place in the image, so a field changed in the table changes for writing and reading together.
 */
#include "port/detail/GamePadConfigLayout.h"

#include <array>

#include "core/ByteReader.h"

namespace gamepad_layout {
namespace {

constexpr uint16_t kAxes = BXGamePad::kCalibratedAxes;

// Signed calibration words are stored as their two's-complement bit patterns.
uint32_t* Words(int32_t* values) { return reinterpret_cast<uint32_t*>(values); }

// The order matters as well as the offsets, because ReadRecord takes words one after another and
// never looks at an offset. Four key words fill bytes 0 to 15; the 388-byte total then leaves 31
// axes, which puts centre at 140 and maximum at 264.
constexpr std::array<Field, 7> kFields = {{
    {"location", 0, 1, [](Config& c) { return &c.key.locationID; }},
    {"manufacturer", 4, 1, [](Config& c) { return &c.key.manufacturerID; }},
    {"product", 8, 1, [](Config& c) { return &c.key.productID; }},
    {"version", 12, 1, [](Config& c) { return &c.key.version; }},
    {"minimum", 16, kAxes, [](Config& c) { return Words(c.min); }},
    {"centre", 16 + 4 * kAxes, kAxes, [](Config& c) { return Words(c.center); }},
    {"maximum", 16 + 8 * kAxes, kAxes, [](Config& c) { return Words(c.max); }},
}};

constexpr bool CoversEveryByteOnce() {
  size_t next = 0;
  for (const Field& field : kFields) {
    if (field.offset != next) return false;
    next += 4u * field.count;
  }
  return next == kRecordSize;
}
static_assert(CoversEveryByteOnce(), "the fields tile the 388-byte record in order");

}  // namespace

std::span<const Field> Fields() { return kFields; }

void WriteRecord(const Config& config, uint8_t* image) {
  Config record = config;  // the table's accessors hand out writable words
  for (const Field& field : kFields) {
    const uint32_t* words = field.at(record);
    for (uint16_t i = 0; i < field.count; ++i) {
      uint8_t* out = image + field.offset + 4 * i;
      out[0] = static_cast<uint8_t>(words[i] >> 24);
      out[1] = static_cast<uint8_t>(words[i] >> 16);
      out[2] = static_cast<uint8_t>(words[i] >> 8);
      out[3] = static_cast<uint8_t>(words[i]);
    }
  }
}

bool ReadRecord(std::span<const uint8_t> image, Config* out) {
  // A longer image is accepted, but only its first 388 bytes are read.
  if (image.size() < kRecordSize) return false;
  ByteReader reader(image.first(kRecordSize));
  // Filled locally so that a failed read leaves the caller's record untouched.
  Config record;
  for (const Field& field : kFields) {
    uint32_t* words = field.at(record);
    for (uint16_t i = 0; i < field.count; ++i) words[i] = reader.U32BE();
  }
  if (reader.Failed()) return false;
  *out = record;
  return true;
}

}  // namespace gamepad_layout
