#include "core/VekMemChunk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "support/ExactBuffer.h"
#include "support/LogCapture.h"

namespace {

using vek::chunk::MakeTag;

TEST(CoreMemChunk, ChildrenStartAlignedAfterPadding) {
  ChunkWriter w;
  w.Begin("ucfb");                  // the top chunk
  size_t first = w.Begin("AAAA");   //   a child of 5 data bytes
  w.Bytes("hello", 5);
  w.End();
  size_t second = w.Begin("BBBB");  //   its sibling, after 3 bytes of padding
  w.Begin("CCCC");                  //     a grandchild of size 0
  w.End();
  w.Begin("DDDD");                  //     and one holding a 16-bit number
  w.S16(-2);
  w.End();
  w.End();
  w.End();
  ASSERT_EQ(second, first + 8 + 5 + 3);  // the sibling's header 3 bytes after the child's end

  ExactBuffer image(w.Data());
  VekMemChunk top(image.data(), image.size());
  ASSERT_TRUE(top.IsValid());
  EXPECT_EQ(top.GetId(), MakeTag("ucfb"));
  EXPECT_EQ(top.GetSize(), image.size() - 8);

  ASSERT_TRUE(top.HasNextChild());
  VekMemChunk a = top.ReadNextChild();
  EXPECT_EQ(a.GetId(), MakeTag("AAAA"));
  EXPECT_EQ(a.GetSize(), 5u);
  EXPECT_EQ(std::string(a.GetData().begin(), a.GetData().end()), "hello");

  ASSERT_TRUE(top.HasNextChild());
  VekMemChunk b = top.ReadNextChild();
  EXPECT_EQ(b.GetId(), MakeTag("BBBB"));
  VekMemChunk c = b.ReadNextChild();
  EXPECT_EQ(c.GetId(), MakeTag("CCCC"));
  EXPECT_EQ(c.GetSize(), 0u);  // no data: its end is its data start
  EXPECT_FALSE(c.HasNextChild());
  EXPECT_EQ(c.Read8(), 0u);
  EXPECT_TRUE(c.Failed());
  VekMemChunk d = b.ReadNextChild();
  EXPECT_EQ(d.GetId(), MakeTag("DDDD"));
  EXPECT_EQ(d.Read16(), -2);
  EXPECT_FALSE(d.Failed());
  EXPECT_FALSE(b.HasNextChild());
  EXPECT_FALSE(top.HasNextChild());

  // Past the last child: an invalid chunk, without a warning.
  LogCapture log;
  EXPECT_FALSE(top.ReadNextChild().IsValid());
  EXPECT_EQ(log.Count(), 0u);
}

TEST(CoreMemChunk, UnalignedAddressReadsTheHeaderFromTheNextMultipleOf4) {
  ChunkWriter w;
  w.Zeros(4);  // the chunk starts at offset 4 of an aligned buffer
  w.Begin("INFO");
  w.U32(0xCAFEF00D);
  w.End();
  ExactBuffer image(w.Data());
  VekMemChunk c(image.data() + 1, image.size() - 1);
  ASSERT_TRUE(c.IsValid());
  EXPECT_EQ(c.GetId(), 0x4F464E49u);
  EXPECT_EQ(c.Read32(), 0xCAFEF00Du);
}

TEST(CoreMemChunk, PlainReadsStopAtTheChunksEnd) {
  ChunkWriter w;
  w.Begin("ucfb");
  w.Chunk("AAAA", std::vector<uint8_t>{1, 2, 3, 4});
  w.Chunk("BBBB", std::vector<uint8_t>{5, 6, 7, 8});  // must not be reached from AAAA
  w.End();
  ExactBuffer image(w.Data());
  VekMemChunk top(image.data(), image.size());
  VekMemChunk a = top.ReadNextChild();
  uint8_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(a.ReadData(out, 8));
  for (uint8_t b : out) EXPECT_EQ(b, 0);
  EXPECT_TRUE(a.Failed());
  EXPECT_EQ(a.Read8(), 0u);  // stays failed
  // The parent's walk is unaffected.
  EXPECT_EQ(top.ReadNextChild().GetId(), MakeTag("BBBB"));
}

// Malformed trees: each is refused where it goes wrong, with a warning, and without a read
// outside the exact-size buffer (AddressSanitizer would report one).
TEST(CoreMemChunk, MalformedTreesAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool topValid;
    int goodChildren;  // valid children before the walk stops
    const char* warning;
  };
  std::vector<Case> cases;
  {
    ChunkWriter w;  // a child whose size runs past its parent's end, inside the file
    w.Begin("ucfb");
    w.Chunk("GOOD", std::vector<uint8_t>{1, 2, 3, 4});
    size_t bad = w.Chunk("BAD_", std::vector<uint8_t>{1, 2, 3, 4});
    w.Chunk("LOST", std::vector<uint8_t>{1});
    w.End();
    w.Chunk("NEXT", std::vector<uint8_t>(64, 0));  // bytes after the parent
    w.PatchU32(bad + 4, 40);
    cases.push_back({"child past its parent", w.Data(), true, 1, "'BAD_': size 40 runs past"});
  }
  {
    ChunkWriter w;  // the top chunk claims more data than the file holds
    w.Chunk("ucfb", std::vector<uint8_t>(12, 0));
    w.PatchU32(4, 13);
    cases.push_back({"top past the file", w.Data(), false, 0, "size 13 runs past"});
  }
  {
    ChunkWriter w;  // a child of size 0xFFFFFFFF: no overflow in the end position
    w.Begin("ucfb");
    size_t bad = w.Chunk("HUGE", std::vector<uint8_t>{1, 2, 3, 4});
    w.End();
    w.PatchU32(bad + 4, 0xFFFFFFFFu);
    cases.push_back({"huge child", w.Data(), true, 0, "size 4294967295 runs past"});
  }
  {
    ChunkWriter w;  // the parent's data ends 4 bytes into a child's header
    w.Begin("ucfb");
    w.Chunk("GOOD");
    w.Bytes("HALF", 4);
    w.End();
    cases.push_back({"truncated child header", w.Data(), true, 1, "truncated header"});
  }
  cases.push_back({"truncated top header", {'u', 'c', 'f', 'b', 0, 0}, false, 0,
                   "truncated header"});
  cases.push_back({"no bytes", {}, false, 0, "truncated header"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExactBuffer image(c.bytes);
    LogCapture log;
    VekMemChunk top(image.data(), image.size());
    EXPECT_EQ(top.IsValid(), c.topValid);
    int good = 0;
    while (top.HasNextChild()) {
      VekMemChunk child = top.ReadNextChild();
      if (!child.IsValid()) {
        EXPECT_EQ(child.GetId(), 0u);
        EXPECT_EQ(child.GetSize(), 0u);
        EXPECT_TRUE(child.Failed());
        EXPECT_FALSE(top.HasNextChild());  // the walk ends at the bad child
        break;
      }
      ++good;
    }
    EXPECT_EQ(good, c.goodChildren);
    EXPECT_TRUE(log.Contains(c.warning)) << (log.Count() ? log.Entries()[0].line : "no warning");
    if (!c.topValid) {
      EXPECT_TRUE(top.Failed());
      EXPECT_EQ(top.Read32(), 0u);
    }
  }
}

}  // namespace
