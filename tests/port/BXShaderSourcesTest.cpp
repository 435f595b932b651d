/*
 * Checks that a shader block is split into a four-byte little-endian key and a text that ends at
 * the first NUL or, without one, at the end of the block.
 */
#include "port/BXShaderSources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ExactBuffer.h"

namespace {

TEST(BXShaderSources, BlockKeyAndText) {
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    // False when the block has fewer than four bytes; key and text are then 0 and empty, whatever
    // bytes were there.
    bool complete;
    uint32_t key;
    std::string text;
  };
  const Case cases[] = {
      // Key 0x1234ABCD little-endian, then the text and its NUL.
      {"key, text, NUL", {0xCD, 0xAB, 0x34, 0x12, 'A', 'B', 0}, true, 0x1234ABCD, "AB"},
      {"text up to the first NUL", {1, 0, 0, 0, 'A', 0, 'B', 0}, true, 1, "A"},
      {"text to the end without a NUL", {2, 0, 0, 0, 'A', 'B'}, true, 2, "AB"},
      {"key only", {3, 0, 0, 0}, true, 3, ""},
      {"shorter than the key", {3, 0, 0}, false, 0, ""},
      {"empty", {}, false, 0, ""},
  };
  for (const Case& c : cases) {
    ExactBuffer bytes(c.block);
    BXShaderBlock block = bxReadShaderBlock(std::span<const uint8_t>(bytes.data(), bytes.size()));
    EXPECT_EQ(block.complete, c.complete) << c.name;
    EXPECT_EQ(block.key, c.key) << c.name;
    // Built from the text's own range, so a NUL wrongly kept in it would show.
    EXPECT_EQ(std::string(block.text.begin(), block.text.end()), c.text) << c.name;
  }
}

}  // namespace
