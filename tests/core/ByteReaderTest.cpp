#include "core/ByteReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CoreByteReader, ReadsNumbersInTheOrderAsked) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F};
  ByteReader r(bytes, sizeof bytes);
  EXPECT_EQ(r.U32LE(), 0x04030201u);
  EXPECT_EQ(r.S16LE(), -1);
  EXPECT_EQ(r.F32LE(), 1.0f);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_FALSE(r.Failed());

  ByteReader be(bytes, sizeof bytes);
  EXPECT_EQ(be.U16BE(), 0x0102);
  EXPECT_EQ(be.U32BE(), 0x0304FFFFu);
}

TEST(CoreByteReader, OverReadFailsStaysFailedAndReadsZeros) {
  const uint8_t bytes[] = {0xAA, 0xBB, 0xCC};
  ByteReader r(bytes, sizeof bytes);
  EXPECT_EQ(r.U8(), 0xAA);
  EXPECT_EQ(r.U32LE(), 0u);  // only two bytes left
  EXPECT_TRUE(r.Failed());
  EXPECT_EQ(r.Position(), 1u);  // nothing consumed by the failed read
  EXPECT_EQ(r.U8(), 0u);        // failed state stays: even a byte that exists reads as 0
  uint8_t out[4] = {1, 2, 3, 4};
  EXPECT_FALSE(r.Bytes(out, 4));
  EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);
}

TEST(CoreByteReader, CheckCountRefusesCountsBeyondTheData) {
  std::vector<uint8_t> bytes(16);
  struct Case {
    uint64_t count;
    size_t size;
    bool fits;
  } cases[] = {
      {4, 4, true}, {5, 4, false}, {0, 1000, true}, {UINT64_MAX, 8, false}, {16, 1, true},
  };
  for (const Case& c : cases) {
    ByteReader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.CheckCount(c.count, c.size), c.fits) << c.count << " x " << c.size;
    EXPECT_EQ(r.Failed(), !c.fits);
  }
}

TEST(CoreByteReader, StringsAreBoundedAndConsumedToTheirTerminator) {
  const char bytes[] = "abc\0defgh\0xy";  // last string has no terminator inside the data
  ByteReader r(bytes, sizeof bytes - 1);
  char out[4];
  EXPECT_TRUE(r.String(out, sizeof out));
  EXPECT_STREQ(out, "abc");
  EXPECT_FALSE(r.String(out, sizeof out));  // "defgh" does not fit in 4
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(r.Failed());  // a too-long string is consumed, not an over-read
  EXPECT_EQ(r.Position(), 10u);
  EXPECT_FALSE(r.String(out, sizeof out));  // "xy" runs off the end
  EXPECT_TRUE(r.Failed());
}

TEST(CoreByteReader, SpanSkipSeekAndAlign) {
  uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  ByteReader r(bytes, sizeof bytes);
  r.Skip(1);
  r.Align(4);
  EXPECT_EQ(r.Position(), 4u);
  auto view = r.Span(3);
  ASSERT_EQ(view.size(), 3u);
  EXPECT_EQ(view[0], 4);
  r.Align(4);
  EXPECT_EQ(r.Position(), 8u);
  r.Align(16);  // past the end: clamps to the end
  EXPECT_EQ(r.Position(), 10u);
  EXPECT_TRUE(r.Seek(2));
  EXPECT_FALSE(r.Seek(11));
  EXPECT_TRUE(r.Failed());
  ByteReader empty(nullptr, 5);
  EXPECT_EQ(empty.Size(), 0u);
}

}  // namespace
