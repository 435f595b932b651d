#pragma once
// The lobby tests' own writer of wire fields, written from the message layouts alone: bit
// fields, 8-bit-length strings, addresses, 50-bit masks and most-significant-first 4-byte runs.

#include <cstdint>
#include <string>
#include <vector>

#include "net/transport/NetPktGroup.h"

namespace lobbybits {

struct Bits {
  NetPktGroup g;
  Bits() { g.BeginWrite(); }
  Bits& N(uint32_t v, int n) {
    g.WriteBits(v, n);
    return *this;
  }
  Bits& Str(const std::string& s) {
    g.WriteBits(uint32_t(s.size()), 8);
    for (char c : s) g.WriteBits(uint8_t(c), 8);
    return *this;
  }
  Bits& Msb32(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    g.WriteBytes(b, 4);
    return *this;
  }
  Bits& Mask(uint64_t m) { return N(uint32_t(m), 32).N(uint32_t(m >> 32) & 0x3FFFFu, 18); }
  Bits& PublicAddr(uint32_t ip, uint32_t port) { return N(ip, 32).N(port, 16).N(0, 1); }
  std::vector<uint8_t> Bytes() { return g.Bytes(); }
};

// A Join: protocol version, password hash, whether a guest comes along, and the player's name.
inline std::vector<uint8_t> JoinPayload(uint32_t version, uint32_t hash, bool guest, const std::string& name) {
  Bits b;
  b.N(version, 12).N(hash, 32).N(guest, 1).N(1, 2).Str(name).Msb32(0).N(0, 32);
  if (guest) b.N(0, 32);
  b.N(0, 1).N(0, 1).N(0, 1).PublicAddr(0, 0).PublicAddr(0, 0);
  return b.Bytes();
}

}  // namespace lobbybits
