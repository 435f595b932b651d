/*
 * Tests reading a tree of tagged chunks from a file, with ChunkWriter building the input. A chunk
 * has an 8-byte header, tag then size, and headers start at multiples of 4. The chunks of one tree
 * share a single VekFile and its position, so the tests read a child's data before asking the
 * parent for the next child. Sizes are checked against both the parent and the file, and a chunk
 * copied to memory must read the same there.
 */
#include "core/VekFileChunk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekFile.h"
#include "core/VekMemChunk.h"
#include "support/LogCapture.h"
#include "support/TempFile.h"

namespace {

using vek::chunk::MakeTag;

// A small level-like tree: a 5-byte child followed by a sibling, nesting, size 0, strings.
ChunkWriter SampleTree() {
  // Resulting offsets: ucfb has its header at 4 and data at 12; AAAA has its header at 12 and data
  // at 20 to 25; modl has its header at 28 and data from 36 to 76, where the file ends.
  ChunkWriter w;
  w.Zeros(2);                      // the top chunk starts after 2 stray bytes (aligned to 4)
  w.Begin("ucfb");
  w.Chunk("AAAA", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'});  // 5 bytes, then 3 padding
  w.Begin("modl");                 // a container
  w.Chunk("NAME", "crate");        //   a string
  w.Begin("INFO");                 //   plain fields
  w.U32(7);
  w.F32(0.5f);
  w.End();
  w.Chunk("EMPT");                 //   size 0
  w.End();
  w.End();
  return w;
}

TEST(CoreFileChunk, WalksATreeAndLeavesTheFileAtTheDataStart) {
  TempFile tmp;
  ChunkWriter w = SampleTree();
  ASSERT_TRUE(w.Save(tmp.Path()));
  VekFile f;
  ASSERT_TRUE(f.Open(tmp.c_str()));
  f.Seek(2, VekFile::kSeekStart);  // past the stray bytes: the header is at the next 4

  VekFileChunk top(&f);
  ASSERT_TRUE(top.IsValid());
  EXPECT_EQ(top.GetId(), MakeTag("ucfb"));
  EXPECT_EQ(top.GetDataStart(), 12u);  // header at 4, after aligning past the stray bytes
  EXPECT_EQ(f.Tell(), 12u);
  EXPECT_EQ(top.GetEnd(), w.Size());

  VekFileChunk a = top.ReadNextChild();
  EXPECT_EQ(a.GetId(), MakeTag("AAAA"));
  EXPECT_EQ(a.GetSize(), 5u);
  EXPECT_EQ(f.Tell(), a.GetDataStart());
  char text[8];
  EXPECT_EQ(a.ReadString(text, sizeof text), nullptr);  // no NUL inside the 5 bytes
  EXPECT_TRUE(a.Failed());

  // The failed read in AAAA does not stop the parent: the next child is found from where AAAA
  // ends, not from how much of it was read.
  VekFileChunk modl = top.ReadNextChild();
  EXPECT_EQ(modl.GetId(), MakeTag("modl"));
  EXPECT_EQ(modl.GetDataStart(), a.GetEnd() + 3 + 8);  // header 3 bytes after AAAA's end
  VekFileChunk name = modl.ReadNextChild();
  EXPECT_STREQ(name.ReadString(text, sizeof text), "crate");
  VekFileChunk info = modl.ReadNextChild();
  EXPECT_EQ(info.Read32(), 7u);
  EXPECT_EQ(info.ReadFloat(), 0.5f);
  EXPECT_FALSE(info.Failed());
  VekFileChunk empty = modl.ReadNextChild();
  EXPECT_EQ(empty.GetId(), MakeTag("EMPT"));
  EXPECT_EQ(empty.GetSize(), 0u);
  EXPECT_EQ(empty.GetEnd(), empty.GetDataStart());
  EXPECT_FALSE(empty.HasNextChild());
  // EMPT, modl and ucfb all end at 76, so the walk finishes on all three levels at once.
  EXPECT_FALSE(modl.HasNextChild());
  EXPECT_FALSE(top.HasNextChild());
}

TEST(CoreFileChunk, PlainReadsStayInsideTheChunk) {
  TempFile tmp;
  ChunkWriter w;
  w.Begin("ucfb");
  w.Chunk("AAAA", std::vector<uint8_t>{1, 2});
  w.Chunk("BBBB", std::vector<uint8_t>{3, 4, 5, 6});
  w.End();
  ASSERT_TRUE(w.Save(tmp.Path()));
  VekFile f;
  ASSERT_TRUE(f.Open(tmp.c_str()));
  VekFileChunk top(&f);
  VekFileChunk a = top.ReadNextChild();
  // AAAA's data is at 16 to 18. Four bytes from 16 would take in the padding before BBBB, so the
  // read is refused whole and the position stays put.
  EXPECT_EQ(a.Read32(), 0u);  // 2 bytes left: nothing is read, the state fails
  EXPECT_TRUE(a.Failed());
  EXPECT_EQ(f.Tell(), a.GetDataStart());
  VekFileChunk b = top.ReadNextChild();
  EXPECT_EQ(b.Read32(), 0x06050403u);
  // A chunk whose file position was moved elsewhere (into its sibling) refuses to read.
  f.Seek(int32_t(b.GetDataStart()), VekFile::kSeekStart);
  // The file now stands at 28, outside AAAA's data; a read there would have returned 3, the first
  // byte of BBBB.
  EXPECT_EQ(a.Read8(), 0u);
}

TEST(CoreFileChunk, MalformedTreesAreRefused) {
  struct Case {
    const char* name;
    ChunkWriter tree;
    bool topValid;
    // Number of valid children met before the walk stops.
    int goodChildren;
    const char* warning;
  };
  std::vector<Case> cases;
  {
    // BAD_ has its data at 24, so size 100 ends at 124. That lies inside the file, thanks to NEXT,
    // but past the parent's end at 28, so only the check against the parent can catch it.
    Case c{"child past its parent", {}, true, 1, "'BAD_' at 16: size 100 runs past"};
    c.tree.Begin("ucfb");
    c.tree.Chunk("GOOD");
    size_t bad = c.tree.Chunk("BAD_", std::vector<uint8_t>{1, 2, 3, 4});
    c.tree.End();
    c.tree.Chunk("NEXT", std::vector<uint8_t>(200, 0));  // the file goes on
    c.tree.PatchU32(bad + 4, 100);
    cases.push_back(std::move(c));
  }
  {
    // The file is 24 bytes long, and a top chunk has no parent, so its size is checked against the
    // file.
    Case c{"top past the file", {}, false, 0, "size 1000 runs past"};
    c.tree.Chunk("ucfb", std::vector<uint8_t>(16, 0));
    c.tree.PatchU32(4, 1000);
    cases.push_back(std::move(c));
  }
  {
    // The data starts at 16, so size 9 ends at 25, while the parent and the file both end at 20.
    Case c{"last child past the file", {}, true, 0, "'LAST' at 8: size 9 runs past"};
    c.tree.Begin("ucfb");
    size_t child = c.tree.Chunk("LAST", std::vector<uint8_t>{1, 2, 3, 4});
    c.tree.End();
    c.tree.PatchU32(child + 4, 9);  // the parent ends at the file's end, the child after it
    cases.push_back(std::move(c));
  }
  {
    Case c{"truncated child header", {}, true, 1, "truncated header"};
    c.tree.Begin("ucfb");
    c.tree.Chunk("GOOD");
    // Three bytes remain in the parent where a header needs eight.
    c.tree.Bytes("HDR", 3);
    c.tree.End();
    cases.push_back(std::move(c));
  }
  {
    Case c{"truncated top header", {}, false, 0, "truncated header"};
    // A full tag but only one of the four size bytes.
    c.tree.Bytes("ucfb\x01", 5);
    cases.push_back(std::move(c));
  }

  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile tmp;
    ASSERT_TRUE(c.tree.Save(tmp.Path()));
    VekFile f;
    ASSERT_TRUE(f.Open(tmp.c_str()));
    // Must exist before the top chunk is built, because a bad top header is reported during
    // construction.
    LogCapture log;
    VekFileChunk top(&f);
    EXPECT_EQ(top.IsValid(), c.topValid);
    int good = 0;
    // An invalid top chunk must report no children, which leaves good at 0.
    while (top.HasNextChild()) {
      VekFileChunk child = top.ReadNextChild();
      if (!child.IsValid()) {
        EXPECT_TRUE(child.Failed());
        // A bad size gives no trustworthy place for the next header, so the parent ends its walk
        // here instead of guessing.
        EXPECT_FALSE(top.HasNextChild());
        break;
      }
      ++good;
    }
    EXPECT_EQ(good, c.goodChildren);
    EXPECT_TRUE(log.Contains(c.warning)) << (log.Count() ? log.Entries()[0].line : "no warning");
    EXPECT_FALSE(f.Failed());  // nothing tried to read past the end of the file
    EXPECT_LE(f.Tell(), f.GetSize());
  }
}

TEST(CoreFileChunk, GetChunkDataMakesAnImageForTheMemoryReader) {
  TempFile tmp;
  ASSERT_TRUE(SampleTree().Save(tmp.Path()));
  VekFile f;
  ASSERT_TRUE(f.Open(tmp.c_str()));
  f.Seek(2, VekFile::kSeekStart);
  VekFileChunk top(&f);
  // Steps over AAAA; children can only be reached in file order.
  top.ReadNextChild();
  VekFileChunk modl = top.ReadNextChild();

  LogCapture log;
  // The image is the 8-byte header plus the data. modl holds 40 bytes, so 47 is one too few and 48
  // is enough.
  std::vector<uint8_t> small(modl.GetSize() + 7);
  EXPECT_FALSE(modl.GetChunkData(small.data(), small.size()));
  EXPECT_TRUE(log.Contains("does not fit"));

  std::vector<uint8_t> image(modl.GetSize() + 8);
  ASSERT_TRUE(modl.GetChunkData(image.data(), image.size()));
  // The copied header lets the memory reader find the tag and size just as it would in a file.
  VekMemChunk mem(image.data(), image.size());
  ASSERT_TRUE(mem.IsValid());
  EXPECT_EQ(mem.GetId(), MakeTag("modl"));
  EXPECT_EQ(mem.GetSize(), modl.GetSize());
  std::vector<uint32_t> ids;
  while (mem.HasNextChild()) ids.push_back(mem.ReadNextChild().GetId());
  // The children keep their file order, and the empty chunk is still listed.
  EXPECT_EQ(ids, (std::vector<uint32_t>{MakeTag("NAME"), MakeTag("INFO"), MakeTag("EMPT")}));
}

}  // namespace
