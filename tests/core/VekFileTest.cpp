#include "core/VekFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekFileChunk.h"
#include "support/TempFile.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
  std::fclose(f);
  return bytes;
}

// A file of n bytes whose byte i is (i * 7 + i / 251) & 0xFF, so offsets are recognisable.
uint8_t PatternByte(uint32_t i) { return uint8_t(i * 7u + i / 251u); }
void WritePattern(const std::string& path, uint32_t n) {
  std::vector<uint8_t> bytes(n);
  for (uint32_t i = 0; i < n; ++i) bytes[i] = PatternByte(i);
  ChunkWriter w;
  w.Bytes(bytes);
  ASSERT_TRUE(w.Save(path));
}

int sCallbacks = 0;
void CountCallback() { ++sCallbacks; }

// Resets the block callback when a test ends, whatever happened.
struct CallbackScope {
  CallbackScope() {
    sCallbacks = 0;
    VekFile::SetBlockCallback(&CountCallback);
  }
  ~CallbackScope() { VekFile::SetBlockCallback(nullptr); }
};

TEST(CoreFile, WritesLittleEndianAndNothingForAnEmptyText) {
  TempFile tmp;
  VekFile f;
  ASSERT_TRUE(f.OpenCreate(tmp.c_str()));
  f.Write16(0x1234);
  f.WriteString("");
  f.WriteString("ab");
  f.Write8(0xFE);
  const uint8_t tail[] = {1, 2, 3, 4};
  f.WriteData(tail, sizeof tail);
  EXPECT_EQ(f.GetSize(), 9u);

  // Read back through the same handle, after the writes.
  f.Seek(5, VekFile::kSeekStart);
  EXPECT_EQ(f.Read32(), 0x04030201u);  // lowest byte first
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.GetSize(), 0u);

  const std::vector<uint8_t> expected = {0x34, 0x12, 'a', 'b', 0xFE, 1, 2, 3, 4};
  EXPECT_EQ(ReadAll(tmp.Path()), expected);
}

// Written bytes reach the system at Flush; a disk that cannot take them fails Flush and
// Close, whose result tells whether the file was written whole.
TEST(CoreFile, FlushAndCloseTellWhetherTheWritesReachedTheDisk) {
  TempFile tmp;
  VekFile f;
  ASSERT_TRUE(f.OpenCreate(tmp.c_str()));
  f.WriteString("line\n");
  EXPECT_TRUE(f.Flush());
  EXPECT_EQ(ReadAll(tmp.Path()), std::vector<uint8_t>({'l', 'i', 'n', 'e', '\n'}));
  EXPECT_TRUE(f.Close());

  if (!VekFile::Exists("/dev/full")) GTEST_SKIP() << "no /dev/full to fill";
  VekFile full;
  ASSERT_TRUE(full.OpenCreate("/dev/full"));
  full.WriteString("lost");  // buffered: the failure shows at the flush
  EXPECT_FALSE(full.Flush());
  EXPECT_TRUE(full.Failed());
  EXPECT_FALSE(full.Close());

  ASSERT_TRUE(full.OpenCreate("/dev/full"));
  full.WriteString("lost");
  EXPECT_FALSE(full.Close());  // the failure of the last flush, at the close
}

TEST(CoreFile, SeekOriginsAndAlignment) {
  TempFile tmp;
  WritePattern(tmp.Path(), 100);
  for (bool async : {false, true}) {
    SCOPED_TRACE(async ? "asynchronous" : "synchronous");
    VekFile f;
    ASSERT_TRUE(f.Open(tmp.c_str(), async));
    EXPECT_EQ(f.GetSize(), 100u);
    f.Seek(4, VekFile::kSeekEnd);  // counted backwards from the end
    EXPECT_EQ(f.Tell(), 96u);
    EXPECT_EQ(f.Read8(), PatternByte(96));
    f.Seek(10, VekFile::kSeekStart);
    f.Seek(-3, VekFile::kSeekCurrent);
    EXPECT_EQ(f.Tell(), 7u);

    const struct {
      uint32_t from, to;
    } aligns[] = {{8, 8}, {9, 12}, {11, 12}, {0, 0}};
    for (const auto& a : aligns) {
      f.Seek(int32_t(a.from), VekFile::kSeekStart);
      f.SeekAlign(4);
      EXPECT_EQ(f.Tell(), a.to) << "from " << a.from;
      EXPECT_EQ(f.Read8(), PatternByte(a.to));
    }
  }
}

TEST(CoreFile, OpenFailuresLeaveTheFileClosed) {
  TempFile missing;
  VekFile f;
  EXPECT_FALSE(VekFile::Exists(missing.c_str()));
  EXPECT_FALSE(f.Open(missing.c_str(), false));
  EXPECT_FALSE(f.Open(missing.c_str(), true));
  EXPECT_FALSE(f.Open(testing::TempDir().c_str(), false));  // a folder is no file
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.GetSize(), 0u);
  EXPECT_FALSE(f.Open(nullptr, false));
}

TEST(CoreFile, ReadsPastTheEndDeliverZerosAndFail) {
  TempFile tmp;
  WritePattern(tmp.Path(), 6);
  for (bool async : {false, true}) {
    VekFile f;
    ASSERT_TRUE(f.Open(tmp.c_str(), async));
    f.Seek(4, VekFile::kSeekStart);
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(f.ReadData(out, 4), 2u);
    EXPECT_EQ(out[0], PatternByte(4));
    EXPECT_EQ(out[1], PatternByte(5));
    EXPECT_EQ(out[2] | out[3], 0);
    EXPECT_TRUE(f.Failed());
    EXPECT_EQ(f.Tell(), 6u);
  }
}

TEST(CoreFile, AsynchronousReadsCompleteAndCallTheBlockCallback) {
  TempFile tmp;
  const uint32_t size = 3 * VekFile::kReadBufferSize + 1000;
  WritePattern(tmp.Path(), size);
  CallbackScope callbacks;

  VekFile f;
  ASSERT_TRUE(f.Open(tmp.c_str(), true));
  EXPECT_TRUE(f.IsAsynchronous());
  EXPECT_GE(sCallbacks, 1);  // the open waited on the file thread

  // The first read waits for the file thread to fill the buffer.
  sCallbacks = 0;
  EXPECT_EQ(f.Read8(), PatternByte(0));
  EXPECT_GE(sCallbacks, 1);

  // The buffer holds the next bytes: the read completes at once and calls back exactly once.
  sCallbacks = 0;
  uint32_t v = f.Read32();
  EXPECT_EQ(v, uint32_t(PatternByte(1)) | uint32_t(PatternByte(2)) << 8 |
                   uint32_t(PatternByte(3)) << 16 | uint32_t(PatternByte(4)) << 24);
  EXPECT_EQ(sCallbacks, 1);

  // A read that straddles the buffer's end, and one larger than the buffer.
  std::vector<uint8_t> out(VekFile::kReadBufferSize + 10);
  f.Seek(int32_t(VekFile::kReadBufferSize - 5), VekFile::kSeekStart);
  ASSERT_EQ(f.ReadData(out.data(), 10), 10u);
  for (uint32_t i = 0; i < 10; ++i) ASSERT_EQ(out[i], PatternByte(VekFile::kReadBufferSize - 5 + i));
  sCallbacks = 0;
  ASSERT_EQ(f.ReadData(out.data(), uint32_t(out.size())), out.size());
  EXPECT_GE(sCallbacks, 1);
  for (uint32_t i = 0; i < out.size(); ++i) {
    ASSERT_EQ(out[i], PatternByte(VekFile::kReadBufferSize + 5 + i)) << i;
  }
  EXPECT_EQ(f.Tell(), 2 * VekFile::kReadBufferSize + 15);
  EXPECT_FALSE(f.Failed());

  // Writes are refused: the file was opened for reading.
  f.Write8(1);
  EXPECT_TRUE(f.Failed());
  f.Close();

  // Reopened after Close.
  ASSERT_TRUE(f.Open(tmp.c_str(), true));
  f.Seek(10, VekFile::kSeekEnd);
  EXPECT_EQ(f.Read8(), PatternByte(size - 10));
}

TEST(CoreFile, ChunkTreeReadsThroughTheAsynchronousMode) {
  TempFile tmp;
  ChunkWriter w;
  w.Begin("lvl_");
  for (int i = 0; i < 3000; ++i) {  // enough children to cross several buffer fills
    w.Begin("obj_");
    w.U32(uint32_t(i));
    w.Zeros(size_t(i % 97));
    w.End();
  }
  w.End();
  ASSERT_TRUE(w.Save(tmp.Path()));

  CallbackScope callbacks;
  VekFile f;
  ASSERT_TRUE(f.Open(tmp.c_str(), true));
  VekFileChunk top(&f);
  ASSERT_TRUE(top.IsValid());
  uint32_t n = 0;
  while (top.HasNextChild()) {
    VekFileChunk child = top.ReadNextChild();
    ASSERT_EQ(child.GetId(), vek::chunk::MakeTag("obj_"));
    ASSERT_EQ(child.Read32(), n);
    ++n;
  }
  EXPECT_EQ(n, 3000u);
  EXPECT_GT(sCallbacks, 3000);
}

}  // namespace
