/*
 * Tests packing and unpacking of memory blocks, then the allocation hooks behind them. The last
 * argument of Deflate and Inflate goes in as the output capacity and comes back as the bytes
 * written, or -1 on failure, so it must be set again before each call. The compression streams
 * outlive a call, which is why the hook test counts allocations over several round trips.
 */
#include "core/VekCompression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Text(size_t n) {
  // Whole 19-byte phrases are added and the excess is cut: 2048 bytes take 108 phrases, 2052
  // bytes, less 4. The repetition makes the text pack well.
  std::string text;
  while (text.size() < n) text += "value check record ";
  text.resize(n);
  return text;
}

TEST(CoreCompression, RoundTripAndCapacities) {
  std::string input = Text(2048);
  std::vector<char> packed(2560);
  int packedSize = static_cast<int>(packed.size());
  EXPECT_EQ(VekCompression::Deflate(input.data(), 2048, packed.data(), packedSize), Z_STREAM_END);
  ASSERT_GT(packedSize, 0);

  std::vector<char> unpacked(2048);
  int size = 2048;
  EXPECT_EQ(VekCompression::Inflate(packed.data(), packedSize, unpacked.data(), size), Z_STREAM_END);
  EXPECT_EQ(std::string(unpacked.data(), size_t(size)), input);

  // Too little room, either way, gives -1.
  size = 2047;
  // One byte less than the 2048 the stream unpacks to.
  VekCompression::Inflate(packed.data(), packedSize, unpacked.data(), size);
  EXPECT_EQ(size, -1);
  int tight = 4;
  VekCompression::Deflate(input.data(), 2048, packed.data(), tight);
  EXPECT_EQ(tight, -1);

  // A stream cut short or damaged does not inflate.
  int shortSize = 2048;
  packedSize = 2560;
  // Packs again because the attempt with 4 bytes of room was given the same buffer and may have
  // overwritten the good stream.
  VekCompression::Deflate(input.data(), 2048, packed.data(), packedSize);
  VekCompression::Inflate(packed.data(), packedSize - 1, unpacked.data(), shortSize);
  EXPECT_EQ(shortSize, -1);
  packed[0] = 0;
  size = 2048;
  VekCompression::Inflate(packed.data(), packedSize, unpacked.data(), size);
  EXPECT_EQ(size, -1);

  // The empty input is a stream of its own.
  packedSize = 2560;
  VekCompression::Deflate(nullptr, 0, packed.data(), packedSize);
  EXPECT_GT(packedSize, 0);
  size = 16;
  VekCompression::Inflate(packed.data(), packedSize, unpacked.data(), size);
  // Zero is a successful empty result, distinct from the -1 of a failure.
  EXPECT_EQ(size, 0);
}

struct Counts {
  int allocs = 0;
  int frees = 0;
};

// Has the signature of zlib's allocation callback; opaque carries the Counts given to
// SetAllocator.
void* CountingAlloc(void* opaque, unsigned items, unsigned size) {
  ++static_cast<Counts*>(opaque)->allocs;
  return std::calloc(items, size);
}

void CountingFree(void* opaque, void* block) {
  ++static_cast<Counts*>(opaque)->frees;
  std::free(block);
}

TEST(CoreCompression, AllocationHooksServeEveryBlock) {
  Counts counts;
  VekCompression::SetAllocator(&CountingAlloc, &CountingFree, &counts);
  std::string input = Text(1500);
  std::vector<char> packed(2560), unpacked(2048);
  auto roundTrip = [&] {
    int packedSize = 2560;
    VekCompression::Deflate(input.data(), 1500, packed.data(), packedSize);
    int size = 2048;
    VekCompression::Inflate(packed.data(), packedSize, unpacked.data(), size);
    EXPECT_EQ(size, 1500);
  };
  roundTrip();
  int afterFirstUse = counts.allocs;
  // Above zero only if streams are set up through the new hooks, even when an earlier test has
  // already used compression.
  EXPECT_GT(afterFirstUse, 0);
  roundTrip();
  roundTrip();
  EXPECT_EQ(counts.allocs, afterFirstUse);  // streams are kept: set up once, not per call
  // Must run while counts is alive, because the hooks hold a pointer to it.
  VekCompression::SetAllocator(nullptr, nullptr, nullptr);  // releases through the hooks
  EXPECT_EQ(counts.frees, counts.allocs);
}

}  // namespace
