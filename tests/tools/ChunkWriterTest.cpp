#include "tools/chunk/ChunkWriter.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/TempFile.h"

namespace {

TEST(ToolsChunkWriter, WritesHeadersPaddingAndNumbersAsTheReadersExpect) {
  ChunkWriter w;
  w.Begin("ucfb");
  w.Chunk("AAAA", std::vector<uint8_t>{'h', 'i', '!', '?', '.'});
  w.Begin("BBBB");
  w.S16(-2);
  w.F32(1.0f);
  w.String("ok");
  w.End();
  w.End();
  const std::vector<uint8_t> expected = {
      'u', 'c', 'f', 'b', 33, 0, 0, 0,       // top: tag, size (everything after its header)
      'A', 'A', 'A', 'A', 5, 0, 0, 0,        //   child: 5 data bytes
      'h', 'i', '!', '?', '.', 0, 0, 0,      //   its data, then 3 bytes of padding
      'B', 'B', 'B', 'B', 9, 0, 0, 0,        //   sibling at offset 24
      0xFE, 0xFF, 0x00, 0x00, 0x80, 0x3F,    //   -2, 1.0f
      'o', 'k', 0};                          //   a string and its NUL
  EXPECT_EQ(w.Data(), expected);
  EXPECT_EQ(w.Depth(), 0u);
}

TEST(ToolsChunkWriter, SavesOnlyClosedTrees) {
  TempFile tmp;
  ChunkWriter w;
  w.Begin("ucfb");
  EXPECT_FALSE(w.Save(tmp.Path()));
  w.End();
  EXPECT_TRUE(w.Save(tmp.Path()));
  EXPECT_THROW(w.End(), std::logic_error);
}

}  // namespace
