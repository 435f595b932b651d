/*
 * Builds the wider reads on the derived chunk's Read8 and ReadData, joining bytes by shifts so
 * host byte order does not matter.
 */
#include "core/VekChunk.h"

#include <cstring>

int16_t VekChunk::Read16() {
  uint8_t b[2];
  ReadData(b, 2);
  return static_cast<int16_t>(uint16_t(b[0] | b[1] << 8));
}

uint32_t VekChunk::Read32() {
  uint8_t b[4];
  ReadData(b, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

float VekChunk::ReadFloat() {
  uint32_t bits = Read32();
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

char* VekChunk::ReadString(char* buffer, uint32_t max) {
  if (!buffer || max == 0) return nullptr;
  uint32_t stored = 0;
  uint8_t c = Read8();
  while (c != 0 && stored < max) {
    buffer[stored++] = static_cast<char>(c);
    c = Read8();
  }
  // The failed state is sticky, so an earlier overrun also ends here.
  if (Failed()) {
    // The data ended before the terminator: the zero that stopped the loop was not read.
    buffer[0] = 0;
    return nullptr;
  }
  // With max 4, "abcd" fills the buffer and leaves no room for its NUL.
  if (stored == max) return nullptr;
  buffer[stored] = 0;
  return buffer;
}
