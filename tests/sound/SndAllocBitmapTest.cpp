// The bitmap allocators: first fit over bytes, the tail of a bitmap, and sound memory resizes.

#include <gtest/gtest.h>

#include "sound/snd/SndAllocBitmap.h"

namespace {

TEST(SndAllocBitmap, TheBitsPastTheLastEntryAreInUse) {
  uint8_t bits[2] = {0xAA, 0xAA};
  Snd::AllocBitmap bitmap(bits, 10);
  EXPECT_EQ(bitmap.GetByteCount(), 2u);
  EXPECT_EQ(bits[0], 0x00);
  EXPECT_EQ(bits[1], 0xFC);
  EXPECT_EQ(bitmap.GetFreeEntries(), 10u);
}

TEST(SndAllocBitmap, FirstFit) {
  struct Case {
    uint8_t byte0, byte1;
    uint32_t count;
    bool ok;
    uint32_t first;
  };
  const Case cases[] = {
      {0x03, 0x00, 3, true, 2},    // bits 0 and 1 taken: the run starts at entry 2
      {0xFB, 0xFF, 3, false, 0},   // only bit 2 free, then a full byte
      {0x00, 0x00, 16, true, 0},   // two whole free bytes
      {0x7F, 0x00, 9, true, 7},    // a run that crosses into a free byte
      {0x01, 0x01, 15, false, 0},  // 7 + 7 free entries are not 15
      {0x00, 0x00, 17, false, 0},
  };
  for (const Case& c : cases) {
    uint8_t bits[2] = {c.byte0, c.byte1};
    Snd::AllocBitmap bitmap;
    bitmap.Initialize(bits, 16);
    bits[0] = c.byte0;
    bits[1] = c.byte1;
    const uint32_t freeBefore = bitmap.GetFreeEntries();
    Snd::AllocBitmap::Handle h;
    ASSERT_EQ(bitmap.Alloc(c.count, h), c.ok) << int(c.byte0) << " " << c.count;
    if (c.ok) {
      EXPECT_EQ(h.first, c.first);
      EXPECT_EQ(h.count, c.count);
      EXPECT_EQ(bitmap.GetFreeEntries(), freeBefore - c.count);
    } else {
      EXPECT_EQ(bitmap.GetFreeEntries(), freeBefore);  // nothing reserved
    }
  }
}

TEST(SndAllocBitmap, ForEachEntryVisitsTheEntriesInUseInOrder) {
  uint8_t bits[2];
  Snd::AllocBitmap bitmap(bits, 12);
  bitmap.Reserve(3, 2, true);
  bitmap.Reserve(9, 1, true);
  std::vector<uint32_t> seen;
  bitmap.ForEachEntry(
      [](uint32_t e, void* user) {
        if (e < 12) static_cast<std::vector<uint32_t>*>(user)->push_back(e);
        return true;
      },
      &seen);
  EXPECT_EQ(seen, (std::vector<uint32_t>{3, 4, 9}));
}

TEST(SndMemoryBitmap, SizesRoundUpToWholeEntries) {
  std::vector<uint8_t> memory(16 * 128);
  uint8_t bits[2];
  Snd::MemoryBitmap m(memory.data(), uint32_t(memory.size()), 128, bits);
  Snd::MemoryBitmap::MemoryHandle h;
  ASSERT_TRUE(m.Alloc(1000, h));
  EXPECT_EQ(h.first, 0u);
  EXPECT_EQ(h.count, 8u);  // 1024 bytes
  EXPECT_EQ(m.GetAddress(h.first), memory.data());
  m.Free(h);
  EXPECT_EQ(h.count, 0u);
  EXPECT_EQ(m.GetBitmap().GetFreeEntries(), 16u);
}

TEST(SndMemoryBitmap, ResizeMovesWhenTheEntriesBehindAreTakenAndKeepsTheOldCountWhenItFails) {
  std::vector<uint8_t> memory(8 * 128);
  uint8_t bits[1];
  Snd::MemoryBitmap m(memory.data(), uint32_t(memory.size()), 128, bits);
  Snd::MemoryBitmap::MemoryHandle a, b;
  ASSERT_TRUE(m.Alloc(2 * 128, a));
  ASSERT_TRUE(m.Alloc(128, b));  // entry 2, right behind a
  ASSERT_TRUE(m.Resize(3 * 128, a));
  EXPECT_EQ(a.first, 3u);  // first fit past b
  EXPECT_EQ(a.count, 3u);
  EXPECT_FALSE(m.Resize(6 * 128, a));  // 7 entries free but not in one run
  EXPECT_EQ(a.count, 3u);
  EXPECT_EQ(a.first, 3u);  // first fit of the old count again
  EXPECT_EQ(m.GetBitmap().GetFreeEntries(), 4u);
}

}  // namespace
