#include "ui/VuvCircularBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// A ring of `size` bytes holding the values 0, 1, 2, ... at their offsets, with the given
// read offset and used count.
struct Ring {
  explicit Ring(uint32_t size, uint32_t readOffset, uint32_t used) : memory(size) {
    std::iota(memory.begin(), memory.end(), uint8_t(0));
    ring.SetBuffer(memory.data(), size);
    ring.UpdateWritePos(readOffset);
    ring.UpdateReadPos(readOffset);
    ring.UpdateWritePos(used);
  }
  std::vector<uint8_t> memory;
  VuvCircularBuffer ring;
};

TEST(MovieCircularBuffer, OffsetsBlocksAndSplitReads) {
  Ring r(16, 12, 8);
  EXPECT_EQ(r.ring.GetWriteOffset(), 4u);
  EXPECT_EQ(r.ring.GetFreeBlock(), 8u);  // from 4 up to the read offset
  EXPECT_EQ(r.ring.GetFree(), 8u);
  uint8_t out[8] = {};
  EXPECT_EQ(r.ring.ReadData(out, 6, false), 6u);  // 4 bytes from 12, then 2 from 0
  const uint8_t expected[] = {12, 13, 14, 15, 0, 1};
  EXPECT_TRUE(std::equal(expected, expected + 6, out));
  EXPECT_EQ(r.ring.GetUsed(), 8u);  // peeking consumes nothing
  EXPECT_EQ(r.ring.ReadData(out, 6, true), 6u);
  EXPECT_EQ(r.ring.GetReadOffset(), 2u);
  EXPECT_EQ(r.ring.GetUsed(), 2u);
  EXPECT_EQ(r.ring.ReadData(out, 100, true), 2u);  // never more than is unread
  EXPECT_EQ(r.ring.GetUsed(), 0u);
}

TEST(MovieCircularBuffer, FreeBlockAndAlignedFreeSpace) {
  struct Case {
    uint32_t size, readOffset, used, alignment;
    uint32_t freeBlock, freeAligned;
  };
  const Case cases[] = {
      {32, 5, 10, 8, 17, 16},    // read side 5 rounds to 0, write 15 to 16: distance 16
      {16, 0, 16, 4, 0, 0},      // full
      {16, 0, 0, 4, 16, 16},     // empty
      {16, 12, 8, 4, 8, 8},      // wrapped write offset 4
      {262144, 0, 70000, 131072, 192144, 131072},
      {262144, 131072, 131072, 131072, 131072, 131072},  // write offset wrapped to 0
  };
  for (const Case& c : cases) {
    Ring r(c.size, c.readOffset, c.used);
    EXPECT_EQ(r.ring.GetFreeBlock(), c.freeBlock) << c.size << " " << c.readOffset << " " << c.used;
    EXPECT_EQ(r.ring.GetFreeAligned(c.alignment), c.freeAligned) << c.size << " " << c.readOffset << " " << c.used;
  }
}

}  // namespace
