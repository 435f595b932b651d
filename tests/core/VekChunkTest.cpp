// The number and string readers every chunk kind shares, exercised through VekMemChunk.
#include "core/VekChunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekMemChunk.h"
#include "support/ExactBuffer.h"

namespace {

// One chunk "TEST" holding the given data bytes.
std::vector<uint8_t> OneChunk(const std::vector<uint8_t>& data) {
  ChunkWriter w;
  w.Chunk("TEST", data);
  return w.Data();
}

TEST(CoreChunk, NumbersAreLittleEndian) {
  ExactBuffer image(OneChunk({0xFF, 0xFF,              // Read16: -1
                              0x01, 0x00, 0x00, 0x00,  // Read32: 1
                              0x00, 0x00, 0x80, 0x3F,  // ReadFloat: 1.0
                              0x01, 0x02, 0x03, 0x04,  // Read32: lowest byte first
                              0x34, 0x12}));        // Read16: 0x1234
  VekMemChunk c(image.data(), image.size());
  ASSERT_TRUE(c.IsValid());
  EXPECT_EQ(c.GetId(), 0x54534554u);  // "TEST": the first letter is the lowest byte
  EXPECT_EQ(c.Read16(), -1);
  EXPECT_EQ(c.Read32(), 1u);
  EXPECT_EQ(c.ReadFloat(), 1.0f);
  EXPECT_EQ(c.Read32(), 0x04030201u);
  EXPECT_EQ(c.Read16(), 0x1234);
  EXPECT_FALSE(c.Failed());
  // Past the end of the data: zeros and the failed state, which stays.
  EXPECT_EQ(c.Read32(), 0u);
  EXPECT_EQ(c.Read8(), 0u);
  EXPECT_TRUE(c.Failed());
}

TEST(CoreChunk, ReadStringIsBoundedByMaxAndByTheData) {
  const struct Case {
    const char* name;
    std::string data;  // the chunk's data bytes
    uint32_t max;
    const char* result;  // null: refused
    size_t consumed;     // bytes read from the data
    bool failed;
  } cases[] = {
      {"fits with its NUL", std::string("abc\0z", 5), 4, "abc", 4, false},
      {"NUL does not fit", std::string("abcd\0z", 6), 4, nullptr, 5, false},
      {"byte after max-th consumed", std::string("abcdefg\0", 8), 4, nullptr, 5, false},
      {"empty text", std::string("\0z", 2), 1, "", 1, false},
      {"no NUL before the data ends", std::string("abc", 3), 8, nullptr, 3, true},
      {"max 0", std::string("abc\0", 4), 0, nullptr, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExactBuffer image(OneChunk(std::vector<uint8_t>(c.data.begin(), c.data.end())));
    VekMemChunk chunk(image.data(), image.size());
    ASSERT_TRUE(chunk.IsValid());
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    char* got = chunk.ReadString(buffer, c.max);
    if (c.result) {
      ASSERT_EQ(got, buffer);
      EXPECT_STREQ(got, c.result);
    } else {
      EXPECT_EQ(got, nullptr);
    }
    EXPECT_EQ(buffer[c.max > 0 ? c.max : 0], '#') << "wrote past max";
    EXPECT_EQ(chunk.Remaining(), c.data.size() - c.consumed);
    EXPECT_EQ(chunk.Failed(), c.failed);
  }
}

}  // namespace
