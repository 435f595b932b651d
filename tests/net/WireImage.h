#pragma once
// The tests' own encoder and decoder of wire images: the 5-byte header and the scramble of
// kinds 7 to 15, written from the wire format alone (zlib's adler32 for the checksum), never
// with the transport's code, so that a fault in the transport cannot hide in both.

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace wire {

inline std::vector<uint8_t> Plain(uint8_t kind, uint16_t groupId, uint8_t index, uint8_t count,
                                  const std::vector<uint8_t>& payload = {}) {
  std::vector<uint8_t> out = {kind, uint8_t(groupId >> 8), uint8_t(groupId), index, count};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

inline uint32_t Adler(const uint8_t* bytes, size_t n) {
  return uint32_t(adler32(adler32(0L, Z_NULL, 0), bytes, uInt(n)));
}

inline void Xor(std::vector<uint8_t>& image, uint32_t key) {
  for (size_t i = 5; i < image.size(); ++i) image[i] ^= uint8_t(key >> (8 * ((i - 5) % 4)));
}

// kind, the plain image's last four bytes, its bytes 1 to n-5, the checksum of bytes 1 to n-1
// (least significant byte first); everything behind the first five bytes XORed with the key's
// bytes, least significant first.
inline std::vector<uint8_t> Scramble(const std::vector<uint8_t>& plain, uint32_t key) {
  const size_t n = plain.size();
  const uint32_t sum = Adler(plain.data() + 1, n - 1);
  std::vector<uint8_t> out = {plain[0]};
  out.insert(out.end(), plain.end() - 4, plain.end());
  out.insert(out.end(), plain.begin() + 1, plain.end() - 4);
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(sum >> (8 * i)));
  Xor(out, key);
  return out;
}

// The plain image of a scrambled one; empty when the checksum fails.
inline std::vector<uint8_t> Unscramble(std::vector<uint8_t> image, uint32_t key) {
  if (image.size() < 9) return {};
  Xor(image, key);
  const size_t m = image.size();
  uint32_t sum = 0;
  for (int i = 0; i < 4; ++i) sum |= uint32_t(image[m - 4 + i]) << (8 * i);
  std::vector<uint8_t> plain = {image[0]};
  plain.insert(plain.end(), image.begin() + 5, image.end() - 4);
  plain.insert(plain.end(), image.begin() + 1, image.begin() + 5);
  if (Adler(plain.data() + 1, plain.size() - 1) != sum) return {};
  return plain;
}

}  // namespace wire
