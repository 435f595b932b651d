#include "net/transport/NetPktGroup.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "NetFixture.h"
#include "net/transport/NetFieldIo.h"
#include "net/transport/NetPacket.h"

namespace {

class NetPktGroupStream : public NetFixture {
 protected:
  void TearDown() override {
    netLOD = 0;
    NetPacket::SetHiRes(false);
    NetFixture::TearDown();
  }
};

using Bytes = std::vector<uint8_t>;

TEST_F(NetPktGroupStream, BitsGoLeastSignificantFirstIntoLittleEndianWords) {
  NetPktGroup g;
  g.BeginWrite();
  g.WriteBits(1, 1);
  g.WriteBits(5, 3);
  g.EndWrite();
  EXPECT_EQ(g.GetCount(), 1);
  EXPECT_EQ(g.Bytes(), (Bytes{0x0B, 0x00, 0x00, 0x00}));

  NetPktGroup empty;  // an empty written group is one zero word
  empty.BeginWrite();
  empty.EndWrite();
  EXPECT_EQ(empty.GetCount(), 1);
  EXPECT_EQ(empty.Bytes(), (Bytes{0, 0, 0, 0}));
}

TEST_F(NetPktGroupStream, AFieldStraddlesTwoWords) {
  NetPktGroup g;
  g.WriteBits(0xFFFFF, 20);
  g.WriteBits(0x1ABCDE, 21);
  g.EndWrite();
  // Word 0: 20 ones, then the low 12 bits of the field (0xCDE); word 1: its high 9 (0x1AB).
  EXPECT_EQ(g.Bytes(), (Bytes{0xFF, 0xFF, 0xEF, 0xCD, 0xAB, 0x01, 0x00, 0x00}));
  g.BeginRead();
  EXPECT_EQ(g.ReadBits(20), 0xFFFFFu);
  EXPECT_EQ(g.ReadBits(21), 0x1ABCDEu);
  EXPECT_FALSE(g.Failed());
}

TEST_F(NetPktGroupStream, TheTwoHundredFiftiethWordOpensASecondPacket) {
  NetPktGroup g;
  for (int i = 0; i < 249; ++i) g.WriteBits(uint32_t(i), 32);
  ASSERT_EQ(g.GetCount(), 1);
  EXPECT_EQ(g.GetFront()->pos, 1010);
  g.WriteBits(249, 32);
  EXPECT_EQ(g.GetCount(), 2);
  EXPECT_EQ(g.GetFront()->end, 1010);
  g.EndWrite();
  g.BeginRead();
  for (uint32_t i = 0; i < 250; ++i) ASSERT_EQ(g.ReadBits(32), i);
  EXPECT_FALSE(g.Failed());
}

TEST_F(NetPktGroupStream, AByteRunCompletesThePendingWord) {
  NetPktGroup g;
  g.WriteBits(5, 3);
  const uint8_t run[5] = {10, 20, 30, 40, 50};
  g.WriteBytes(run, 5);
  g.EndWrite();
  EXPECT_EQ(g.Bytes(), (Bytes{5, 0, 0, 0, 10, 20, 30, 40, 50, 0, 0, 0, 0}));
  g.BeginRead();
  EXPECT_EQ(g.ReadBits(3), 5u);
  uint8_t back[5] = {};
  g.ReadBytes(back, 5);
  EXPECT_EQ(std::memcmp(back, run, 5), 0);
  EXPECT_FALSE(g.Failed());

  NetPktGroup runs;  // byte runs straddle packets; GetBytes counts them
  const std::vector<uint8_t> big(1000, 0x42);
  runs.WriteBytes(big.data(), 600);
  runs.WriteBytes(big.data(), 400);
  EXPECT_EQ(runs.GetBytes(), 1000);
  EXPECT_EQ(runs.GetCount(), 2);
}

// Reading past the last packet yields zeros and a flag that stays set until BeginRead.
TEST_F(NetPktGroupStream, OverReadingSetsTheOverrunFlag) {
  NetPktGroup g;
  g.WriteBits(0xABCD, 16);
  g.EndWrite();
  g.BeginRead();
  EXPECT_FALSE(g.IsEnd());
  EXPECT_EQ(g.ReadBits(32), 0xABCDu);
  EXPECT_TRUE(g.IsEnd());
  EXPECT_FALSE(g.Failed());
  EXPECT_EQ(g.ReadBits(8), 0u);
  EXPECT_TRUE(g.Failed());
  uint8_t out[4] = {1, 2, 3, 4};
  g.ReadBytes(out, 4);  // nothing left: the buffer stays as it was
  EXPECT_EQ(out[0], 1);
  EXPECT_TRUE(g.Failed());
  g.BeginRead();
  EXPECT_FALSE(g.Failed());

  NetPktGroup none;  // an empty group reads as zeros at once
  none.BeginRead();
  EXPECT_TRUE(none.IsEnd());
  EXPECT_EQ(none.ReadBits(1), 0u);
  EXPECT_TRUE(none.Failed());
}

TEST_F(NetPktGroupStream, FixedValuesQuantiseOverTheirRange) {
  struct Case {
    float value;
    uint32_t code;
    float back;
  } cases[] = {{0.0f, 63, 0.0f}, {1.0f, 127, 1.0f}, {-1.0f, 0, -1.0f}, {2.0f, 127, 1.0f}};
  for (const Case& c : cases) {
    NetPktGroup g;
    g.WriteFixed(c.value, -1.0f, 1.0f, 7);
    EXPECT_EQ(g.GetBitCount(), 7);
    g.EndWrite();
    g.BeginRead();
    EXPECT_EQ(g.ReadBits(7), c.code) << c.value;
    g.BeginRead();
    EXPECT_EQ(g.ReadFixed(-1.0f, 1.0f, 7), c.back) << c.value;
  }
  NetPacket::SetHiRes(true);
  NetPktGroup raw;
  raw.WriteFixed(0.3f, -1.0f, 1.0f, 7);
  EXPECT_EQ(raw.GetBitCount(), 32);
  raw.BeginRead();
  EXPECT_EQ(raw.ReadBits(32), std::bit_cast<uint32_t>(0.3f));
}

// One row per converter: its width, range and level-of-detail kind, checked at the bounds, the
// middle, out of range, through ClampFixed, and raw at netLOD 1 (level-of-detail kinds) or
// under hi-res (all).
struct ConverterRow {
  const char* name;
  int bits;
  float min, max;
  bool lod;
  void (*write)(NetPktGroup&, float);
  void (*read)(NetPktGroup&, float&);
  void (*clamp)(float&);
};

template <typename C>
ConverterRow Row(const char* name, int bits, float min, float max, bool lod) {
  return {name, bits, min, max, lod, [](NetPktGroup& g, float v) { WriteFixed(C{}, g, v); },
          [](NetPktGroup& g, float& v) { ReadFixed(C{}, g, v); },
          [](float& v) { ClampFixed(C{}, v); }};
}

float RoundTrip(const ConverterRow& row, float value, int* bits) {
  NetPktGroup g;
  row.write(g, value);
  *bits = g.GetBitCount();
  g.EndWrite();
  g.BeginRead();
  float back = -12345.0f;
  row.read(g, back);
  return back;
}

TEST_F(NetPktGroupStream, ConvertersKeepTheirWidthsAndRanges) {
  const float pi = 3.14159265f;
  const ConverterRow rows[] = {
      Row<MouseAxisConvert>("MouseAxis", 11, -16.0f, 16.0f, false),
      Row<StickAxisConvert>("StickAxis", 7, -1.0f, 1.0f, false),
      Row<JetFuelConvert>("JetFuel", 11, 0.0f, 1.0f, false),
      Row<AngleConvert>("Angle", 9, -pi, pi, true),
      Row<SwitchConvert>("Switch", 4, -1.0f, 1.0f, false),
      Row<ThrustConvert>("Thrust", 7, -1.0f, 1.0f, true),
      Row<VelocityConvert>("Velocity", 21, -5120.0f, 5120.0f, true),
      Row<PositionYConvert>("PositionY", 21, -1024.0f, 1024.0f, true),
      Row<PositionXZConvert>("PositionXZ", 21, -10240.0f, 10240.0f, true),
      Row<UnitConvert>("Unit", 11, -1.0f, 1.0f, true),
      Row<CannonStrengthConvert>("CannonStrength", 8, 0.0f, 1.0f, false),
  };
  for (const ConverterRow& row : rows) {
    SCOPED_TRACE(row.name);
    netLOD = 0;
    int bits = 0;
    EXPECT_EQ(RoundTrip(row, row.min, &bits), row.min);
    EXPECT_EQ(bits, row.bits);
    EXPECT_EQ(RoundTrip(row, row.max, &bits), row.max);
    EXPECT_EQ(RoundTrip(row, row.min - 100.0f, &bits), row.min);
    EXPECT_EQ(RoundTrip(row, row.max + 100.0f, &bits), row.max);
    // The middle code 2^(n-1) - 1 decodes to the middle of the range exactly.
    const float middle = row.min + (row.max - row.min) * 0.5f;
    EXPECT_EQ(RoundTrip(row, middle, &bits), middle);
    // A value off the grid: the clamped value is what the receiver decodes.
    const float odd = row.min + (row.max - row.min) * 0.3183f;
    float clamped = odd;
    row.clamp(clamped);
    EXPECT_EQ(RoundTrip(row, odd, &bits), clamped);
    EXPECT_NE(clamped, odd);

    netLOD = 1;  // the level-of-detail kinds go raw
    EXPECT_EQ(RoundTrip(row, odd, &bits), row.lod ? odd : clamped);
    EXPECT_EQ(bits, row.lod ? 32 : row.bits);
    netLOD = 0;
    NetPacket::SetHiRes(true);  // hi-res sends every converter raw; clamps stay quantised
    EXPECT_EQ(RoundTrip(row, odd, &bits), odd);
    EXPECT_EQ(bits, 32);
    float again = odd;
    row.clamp(again);
    EXPECT_EQ(again, clamped);
    NetPacket::SetHiRes(false);
  }
  float mouse = 0.004f;
  ClampFixed(MouseAxisConvert{}, mouse);  // code 1023 decodes to 0
  EXPECT_EQ(mouse, 0.0f);
  mouse = 20.0f;
  ClampFixed(MouseAxisConvert{}, mouse);
  EXPECT_EQ(mouse, 16.0f);
}

// A raw float is the sender's word: a reader never hands out one that is not finite (0 held to
// the range instead, counted for the reader's warning) nor one outside its field's range; the
// count starts again at each BeginRead. NetFieldIo::Raw, which has no range, replaces only the
// non-finite ones.
TEST_F(NetPktGroupStream, RawFloatsAreFiniteAndInRangeWhenRead) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float sent;
    float min, max;
    float read;
    uint32_t replaced;
  } cases[] = {
      {0.25f, -1.0f, 1.0f, 0.25f, 0},   // in range: as sent
      {nan, -16.0f, 16.0f, 0.0f, 1},    // not a number: 0
      {inf, -16.0f, 16.0f, 0.0f, 1},    // infinities: 0 as well, not the range's end
      {-inf, -1.0f, 1.0f, 0.0f, 1},
      {nan, 0.0f, 1.0f, 0.0f, 1},       // 0 is in the range
      {nan, 2.0f, 5.0f, 2.0f, 1},       // 0 is not: held to the range
      {1e30f, -1024.0f, 1024.0f, 1024.0f, 0},  // finite, out of range: held, not counted
      {-3.0f, -1.0f, 1.0f, -1.0f, 0},
  };
  NetPacket::SetHiRes(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    NetPktGroup g;
    g.WriteBits(std::bit_cast<uint32_t>(c.sent), 32);
    g.WriteBits(std::bit_cast<uint32_t>(c.sent), 32);
    g.EndWrite();
    g.BeginRead();
    EXPECT_EQ(g.ReadFixed(c.min, c.max, 7), c.read);
    EXPECT_EQ(g.Replaced(), c.replaced);
    float raw = 0.0f;
    NetFieldIo(g, true).Raw(raw);
    EXPECT_TRUE(std::isfinite(raw));
    if (std::isfinite(c.sent)) {
      EXPECT_EQ(raw, c.sent);
    }
    EXPECT_EQ(g.Replaced(), 2 * c.replaced);
    g.BeginRead();
    EXPECT_EQ(g.Replaced(), 0u);
  }
  // A quantised read is in range whatever its code; nothing is counted.
  NetPacket::SetHiRes(false);
  NetPktGroup q;
  q.WriteBits(0x7F, 7);
  q.EndWrite();
  q.BeginRead();
  EXPECT_EQ(q.ReadFixed(-1.0f, 1.0f, 7), 1.0f);
  EXPECT_EQ(q.Replaced(), 0u);
}

// The reader's side of Bytes(): a group made from bytes reads the same stream back.
TEST_F(NetPktGroupStream, AGroupFromBytesReadsTheSameStream) {
  NetPktGroup out;
  for (uint32_t i = 0; i < 600; ++i) out.WriteBits(i * 2654435761u, 32);  // more than a packet
  NetPktGroup in(out.Bytes());
  EXPECT_EQ(in.GetCount(), 3);
  for (uint32_t i = 0; i < 600; ++i) ASSERT_EQ(in.ReadBits(32), i * 2654435761u);
  EXPECT_FALSE(in.Failed());
  // Groups own their packets: all of them are back once the groups are gone.
}

TEST_F(NetPktGroupStream, GroupsReturnTheirPacketsWhenDestroyed) {
  const int before = NetPacket::GetFreeCount();
  {
    NetPktGroup a;
    a.WriteBytes(std::vector<uint8_t>(3000, 1).data(), 3000);
    NetPktGroup b(std::move(a));
    EXPECT_EQ(b.GetCount(), 4);
    EXPECT_EQ(a.GetCount(), 0);
  }
  EXPECT_EQ(NetPacket::GetFreeCount(), before);
}

}  // namespace
