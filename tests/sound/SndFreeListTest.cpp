// The block pool: blocks made on demand, released when all their entries are free.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "sound/snd/SndFreeList.h"

namespace {

int gBlocksLive = 0;
bool gRefuse = false;
void* CountingAlloc(uint32_t size) {
  if (gRefuse) return nullptr;
  ++gBlocksLive;
  return std::malloc(size);
}
void CountingFree(void* p) {
  --gBlocksLive;
  std::free(p);
}

TEST(SndFreeList, TheNinthEntryMakesASecondBlockAndFreeingItReleasesTheBlock) {
  gBlocksLive = 0;
  {
    Snd::FreeList pool(24, 16, 8, Snd::FreeList::kReleaseEmpty, &CountingAlloc, &CountingFree);
    EXPECT_EQ(pool.GetEntrySize(), 32u);  // rounded up to the alignment
    std::vector<void*> entries;
    for (int i = 0; i < 9; ++i) entries.push_back(pool.Alloc());
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    EXPECT_EQ(gBlocksLive, 2);
    std::set<void*> distinct(entries.begin(), entries.end());
    EXPECT_EQ(distinct.size(), 9u);
    for (void* e : entries) EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % 16, 0u);
    pool.Free(entries[8]);
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    EXPECT_EQ(gBlocksLive, 1);
    // A freed entry is handed out again before a new block is made.
    pool.Free(entries[3]);
    EXPECT_EQ(pool.Alloc(), entries[3]);
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    for (int i = 0; i < 8; ++i) pool.Free(entries[i]);
    EXPECT_EQ(gBlocksLive, 0);
  }
}

TEST(SndFreeList, AFixedPoolOrAFailedBlockGivesNull) {
  gRefuse = true;
  Snd::FreeList pool(8, 1, 4, Snd::FreeList::kReleaseEmpty, &CountingAlloc, &CountingFree);
  EXPECT_EQ(pool.Alloc(), nullptr);
  gRefuse = false;
  Snd::FreeList fixed(8, 1, 4, Snd::FreeList::kFixed, &CountingAlloc, &CountingFree);
  EXPECT_EQ(fixed.Alloc(), nullptr);  // a fixed pool never adds a block
}

}  // namespace
