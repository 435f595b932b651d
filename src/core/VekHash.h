#pragma once
// Name keys. Every name in the engine (states, classes, properties, chunks, console entries)
// is compared by a 32-bit key rather than by its text:
//  - VekHash: FNV-1a over the bytes, each sign-extended and ORed with 0x20 (so capitals fold
//    onto small letters, and '@', '[' .. '_' onto '`', '{' .. DEL). Null or "" gives 0,
//    the key of no name.
//  - VekTEMPHash: the key of animation names, CRC-32 of the name with A-Z lowered.
//  - CalcCRC: CRC-32/BZIP2 (polynomial 0x04C11DB7, MSB first, preset and result inverted),
//    continuable: CalcCRC(b, n, CalcCRC(a, m, 0)) is the CRC of a followed by b.

#include <cstddef>
#include <cstdint>

namespace vek::detail {

constexpr uint32_t kFnvOffset = 0x811C9DC5u;
constexpr uint32_t kFnvPrime = 0x01000193u;

constexpr uint32_t HashName(const char* name) {
  if (!name || !*name) return 0;
  uint32_t h = kFnvOffset;
  for (const char* p = name; *p; ++p) {
    // Sign-extend the byte as the key has always been computed, then fold the case bit.
    int32_t c = static_cast<int8_t>(*p);
    h ^= static_cast<uint32_t>(c) | 0x20u;
    h *= kFnvPrime;
  }
  return h;
}

}  // namespace vek::detail

class VekHash {
 public:
  constexpr VekHash() = default;
  constexpr explicit VekHash(uint32_t key) : mKey(key) {}
  constexpr VekHash(const char* name) : mKey(vek::detail::HashName(name)) {}  // NOLINT

  constexpr uint32_t Get() const { return mKey; }
  constexpr operator uint32_t() const { return mKey; }  // NOLINT

 private:
  uint32_t mKey = 0;
};

static_assert(VekHash("shell").Get() == 0x11E1FC01u);
static_assert(VekHash("mission").Get() == 0x8FF60339u);

// CRC-32 of length bytes continuing from a previous result (0 to start). Null data or length
// 0 returns crc unchanged.
uint32_t CalcCRC(const void* data, unsigned int length, unsigned int crc);

// CRC-32 of the name with 'A'..'Z' lowered; null or "" gives 0.
uint32_t VekTEMPHash(const char* name);
