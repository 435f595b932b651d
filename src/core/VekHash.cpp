/*
 * Both checksums feed bytes through one table-driven step, the table being built at compile time;
 * they differ in how the input ends and in case folding.
 */
#include "core/VekHash.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    table[i] = r;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

inline uint32_t CrcStep(uint32_t r, uint8_t b) { return (r << 8) ^ kCrcTable[(r >> 24) ^ b]; }

}  // namespace

uint32_t CalcCRC(const void* data, unsigned int length, unsigned int crc) {
  if (!data || length == 0) return crc;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Inverting crc undoes the final inversion of the previous call, so the register resumes where
  // it stopped; a crc of 0 gives the all-ones preset.
  uint32_t r = ~crc;
  for (unsigned int i = 0; i < length; ++i) r = CrcStep(r, p[i]);
  return ~r;
}

uint32_t VekTEMPHash(const char* name) {
  if (!name || !*name) return 0;
  uint32_t r = ~0u;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    uint8_t b = (*p >= 'A' && *p <= 'Z') ? uint8_t(*p + 32) : *p;
    r = CrcStep(r, b);
  }
  return ~r;
}
