#pragma once
// NetFieldIo: one pass over a record's fields that either writes them into a group or reads
// them back, so that a record's layout (its fields, widths and presence conditions) is written
// once and shared by its writer, its reader and the tests that count its bits.
//
// Every call names a field: the writer sends the value (counts clamped to their width, so an
// inconsistent value costs a wrong count, never a shifted stream); the reader overwrites the
// value with what it read. Past the end of the group a reader gets zeros and the group's
// failed flag (NetPktGroup::Failed). Main thread only.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "net/transport/NetPktGroup.h"

class NetFieldIo {
 public:
  NetFieldIo(NetPktGroup& group, bool reading) : mGroup(group), mReading(reading) {}

  bool Reading() const { return mReading; }
  NetPktGroup& Group() const { return mGroup; }

  // The width of a count: how many times x halves before it reaches 0 (Bits(1) = 1,
  // Bits(8) = 4, Bits(0) = 0, negatives 0).
  static int Bits(int64_t x) { return x <= 0 ? 0 : std::bit_width(uint64_t(x)); }

  // A count of n bits (0 to 32; 0 sends nothing and reads 0).
  template <typename T>
  void Count(T& value, int n) {
    if (n <= 0) {
      if (mReading) value = T(0);
      return;
    }
    n = std::min(n, 32);
    const uint64_t top = (uint64_t{1} << n) - 1u;
    if (mReading) {
      value = T(mGroup.ReadBits(n));
    } else {
      const int64_t v = int64_t(value);
      mGroup.WriteBits(uint32_t(std::clamp<int64_t>(v, 0, int64_t(top))), n);
    }
  }
  void Flag(bool& value) {
    uint32_t v = value ? 1u : 0u;
    Count(v, 1);
    value = v != 0;
  }
  // A float quantised over min..max in n bits (raw 32 bits when n >= 32 or hi-res is on).
  void Fixed(float& value, float min, float max, int n) {
    if (mReading) {
      mGroup.ReadFixed(value, min, max, n);
    } else {
      mGroup.WriteFixed(value, min, max, n);
    }
  }
  // A named converter's range and width.
  template <typename C>
  void Fixed(C, float& value) {
    Fixed(value, C::kMin, C::kMax, NetConverterBits<C>());
  }
  // The float's own 32 bits.
  void Raw(float& value) {
    uint32_t bits = std::bit_cast<uint32_t>(value);
    Count(bits, 32);
    value = std::bit_cast<float>(bits);
  }

 private:
  NetPktGroup& mGroup;
  bool mReading;
};
