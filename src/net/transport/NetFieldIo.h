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
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/VekMatrix.h"
#include "core/VekQuaternion.h"
#include "core/VekVector3.h"
#include "net/transport/NetPktGroup.h"

class NetFieldIo {
 public:
  NetFieldIo(NetPktGroup& group, bool reading) : mGroup(group), mReading(reading) {}

  bool Reading() const { return mReading; }
  NetPktGroup& Group() const { return mGroup; }
  // The reader ran past the end of the data: what it read since is zeros and must not be
  // applied.
  bool Failed() const { return mGroup.Failed(); }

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
  // A vector as three converters in component order.
  template <typename X, typename Y, typename Z>
  void Vector(VekVector3& v) {
    Fixed(X{}, v.x);
    Fixed(Y{}, v.y);
    Fixed(Z{}, v.z);
  }
  // A world position (63 bits), a velocity (63 bits), a direction (33 bits; components that
  // are not within -1 to 1 are clamped).
  void Position(VekVector3& v) { Vector<PositionXZConvert, PositionYConvert, PositionXZConvert>(v); }
  void Velocity(VekVector3& v) { Vector<VelocityConvert, VelocityConvert, VelocityConvert>(v); }
  void Unit3(VekVector3& v) { Vector<UnitConvert, UnitConvert, UnitConvert>(v); }
  // The three axes as directions and the translation as a position (162 bits); the axes are
  // taken as read and the fourth column stays as it was.
  void Matrix(VekMatrix& m) {
    VekVector3 rows[4] = {m.GetXAxis(), m.GetYAxis(), m.GetZAxis(), m.GetTranslation()};
    for (int r = 0; r < 3; ++r) Unit3(rows[r]);
    Position(rows[3]);
    if (!mReading) return;
    m.SetXAxis(rows[0]);
    m.SetYAxis(rows[1]);
    m.SetZAxis(rows[2]);
    m.SetTranslation(rows[3]);
  }
  // A signed byte as its low 8 bits.
  void Signed8(int8_t& value) {
    uint32_t bits = uint8_t(value);
    Count(bits, 8);
    value = int8_t(uint8_t(bits));
  }
  // A unit quaternion: x, y and z as directions, then 1 bit for a negative w (34 bits); the
  // reader rebuilds w from the unit length.
  void Quaternion(VekQuaternion& q) {
    Fixed(UnitConvert{}, q.x);
    Fixed(UnitConvert{}, q.y);
    Fixed(UnitConvert{}, q.z);
    bool negative = q.w < 0.0f;
    Flag(negative);
    if (!mReading) return;
    const float s = q.x * q.x + q.y * q.y + q.z * q.z;
    q.w = s > 1.0f ? 0.0f : std::sqrt(1.0f - s);
    if (negative) q.w = -q.w;
  }
  // The reader met a value its own copy cannot follow (nothing after it can be read): the rest
  // of the record is refused as if the data had ended.
  void Refuse() {
    if (mReading) mGroup.MarkFailed();
  }
  // The float's own 32 bits. A read value that is not finite becomes 0, counted on the group
  // (NetPktGroup::Replaced) for the reader to warn about its peer.
  void Raw(float& value) {
    uint32_t bits = std::bit_cast<uint32_t>(value);
    Count(bits, 32);
    value = std::bit_cast<float>(bits);
    if (mReading && !std::isfinite(value)) {
      value = 0.0f;
      mGroup.NoteReplaced();
    }
  }

 private:
  NetPktGroup& mGroup;
  bool mReading;
};
