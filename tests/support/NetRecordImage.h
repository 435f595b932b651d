#pragma once
// An object's record in the objects block of an update, as bytes: written by the object with a
// 16-bit marker after it, and read back into another object (a copy), the marker showing that
// writer and reader agreed on every field. A read may be cut at a byte count to show that a
// reader refuses a truncated record without reading past it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "net/transport/NetPktGroup.h"

namespace net_record_image {

constexpr uint32_t kMarker = 0xA5C3;

// The object's record and the marker; bits: the record's own size.
template <class Object>
std::vector<uint8_t> Write(Object& object, int* bits = nullptr) {
  NetPktGroup g;
  g.BeginWrite();
  object.WriteObject(g, nullptr);
  if (bits != nullptr) *bits = int(g.GetBitCount());
  g.WriteBits(kMarker, 16);
  g.EndWrite();
  return g.Bytes();
}

// Reads the record (the first size bytes of it) into the copy: true when the marker follows
// and nothing ran past the data.
template <class Object>
bool Read(const std::vector<uint8_t>& bytes, Object& copy, size_t size = SIZE_MAX) {
  NetPktGroup g(std::span<const uint8_t>(bytes.data(), std::min(size, bytes.size())));
  g.BeginRead();
  copy.ReadObject(g, nullptr);
  return g.ReadBits(16) == kMarker && !g.Failed();
}

// The 32 bits of a record at a bit offset (the stream packs bits least significant first into
// little-endian words, so bit k is bit k % 8 of byte k / 8), read and overwritten: a test forges
// a field that the host's writer never sends.
inline uint32_t Bits32At(const std::vector<uint8_t>& bytes, int offset) {
  uint32_t value = 0;
  for (int i = 0; i < 32; ++i) {
    const int bit = offset + i;
    value |= uint32_t((bytes[size_t(bit / 8)] >> (bit % 8)) & 1u) << i;
  }
  return value;
}
inline void SetBits32At(std::vector<uint8_t>& bytes, int offset, uint32_t value) {
  for (int i = 0; i < 32; ++i) {
    const int bit = offset + i;
    const uint8_t mask = uint8_t(1u << (bit % 8));
    uint8_t& byte = bytes[size_t(bit / 8)];
    byte = ((value >> i) & 1u) != 0 ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
  }
}

// Every cut before the marker is whole is refused: the copy made by make() reads each.
template <class Make>
bool EveryCutRefused(const std::vector<uint8_t>& bytes, int bits, Make make) {
  for (size_t n = 0; int(n) * 8 < bits + 16 && n < bytes.size(); ++n) {
    auto* copy = make();
    if (copy == nullptr || Read(bytes, *copy, n)) return false;
  }
  return true;
}

}  // namespace net_record_image
