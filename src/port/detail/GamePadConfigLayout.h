#pragma once
// The file image of one "gamepads.cfg" record: the one description of its fields (offset,
// count of 32-bit words, member) that the writer, the reader and the tests share. The image
// is 388 bytes, every word big-endian (most significant byte first); the table covers every
// byte exactly once.

#include <cstddef>
#include <cstdint>
#include <span>

#include "port/BXGamePadManager.h"

namespace gamepad_layout {

using Config = BXGamePadManager::GamePadConfig;

constexpr size_t kRecordSize = 388;

struct Field {
  const char* name;
  uint16_t offset;  // in the image
  uint16_t count;   // 32-bit words
  uint32_t* (*at)(Config&);  // the first word in the record
};

std::span<const Field> Fields();

// The big-endian image of a record.
void WriteRecord(const Config& config, uint8_t* image);
// Reads an image; false (out unchanged) when fewer than kRecordSize bytes are given.
bool ReadRecord(std::span<const uint8_t> image, Config* out);

}  // namespace gamepad_layout
