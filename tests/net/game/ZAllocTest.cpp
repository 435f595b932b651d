// The journals' compression allocator: the size classes and their reuse, the arena's life from
// the first block to the last, the fall-back past the arena's end, and the journal's use of
// it across state changes, which leaves the runtime heap as it found it.

#include "net/game/ZAlloc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/GameMemory.h"
#include "core/VekJournal.h"
#include "core/VekStateFolder.h"
#include "core/VekValues.h"
#include "core/VuvMemory.h"
#include "net/game/NetGame.h"
#include "support/RecordFile.h"
#include "support/TempFolder.h"

namespace {

using netgame::ZAlloc;
using netgame::ZFree;

TEST(NetGameZAlloc, ClassesReuseFreedBlocksAndTheArenaEndsWithTheLastBlock) {
  ASSERT_EQ(netgame::ZLiveBlocks(), 0);
  // 84 bytes take the 100-byte class (as 96 would: the class counts a 4-byte size word).
  char* small = static_cast<char*>(ZAlloc(84));
  const char* base = netgame::ZArenaBase();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(small, base + netgame::kZHeaderBytes);
  char* keep = static_cast<char*>(ZAlloc(1000));  // the 1,300 class, carved after it
  EXPECT_EQ(keep - small, 112);  // the 100-byte block, carved at a 16-byte step
  ZFree(small);
  EXPECT_EQ(ZAlloc(50), small);  // the same class: the freed block again

  // Above the largest class: carved at its exact size, not reused until the arena ends.
  char* big = static_cast<char*>(ZAlloc(40000));
  const char* top = netgame::ZArenaTop();
  EXPECT_EQ(top - (big - netgame::kZHeaderBytes), 40016);
  ZFree(big);
  char* again = static_cast<char*>(ZAlloc(40000));
  EXPECT_NE(again, big);
  ZFree(again);

  // A block that does not fit in what is left of the arena comes from elsewhere.
  std::vector<void*> fill;
  for (int i = 0; i < 5; ++i) fill.push_back(ZAlloc(40000));
  char* over = static_cast<char*>(ZAlloc(40000));
  ASSERT_NE(over, nullptr);
  const bool inArena = over >= base && over < base + netgame::kZArenaBytes;
  EXPECT_FALSE(inArena);
  std::fill(over, over + 40000, char(7));  // usable to its last byte
  ZFree(over);
  for (void* p : fill) ZFree(p);
  ZFree(keep);
  ZFree(small);
  EXPECT_EQ(netgame::ZLiveBlocks(), 0);
  EXPECT_EQ(netgame::ZArenaBase(), nullptr);

  // The next block starts a fresh arena at its base, with empty free lists.
  char* fresh = static_cast<char*>(ZAlloc(84));
  EXPECT_EQ(fresh, netgame::ZArenaBase() + netgame::kZHeaderBytes);
  ZFree(fresh);
}

// A request's class counts a 4-byte size word: 96 bytes are a 100-byte block, whose reuse
// serves 50; 97 bytes go to the 1,300-byte class.
TEST(NetGameZAlloc, AClassHoldsItsSizeLessTheSizeWord) {
  ASSERT_EQ(netgame::ZLiveBlocks(), 0);
  char* keep = static_cast<char*>(ZAlloc(8));
  char* hundred = static_cast<char*>(ZAlloc(96));
  char* larger = static_cast<char*>(ZAlloc(97));
  EXPECT_EQ(hundred - keep, 112);  // one 100-byte block with the wider header
  EXPECT_EQ(larger - hundred, 112);
  ZFree(hundred);
  void* fifty = ZAlloc(50);
  EXPECT_EQ(fifty, hundred);
  ZFree(larger);
  void* another = ZAlloc(96);
  EXPECT_NE(another, larger);  // the 100-byte class has no free block: a new one
  void* most = ZAlloc(1296);
  EXPECT_EQ(most, larger);
  for (void* p : {static_cast<void*>(keep), fifty, another, most}) ZFree(p);
  EXPECT_EQ(netgame::ZLiveBlocks(), 0);
  EXPECT_EQ(netgame::ZArenaBase(), nullptr);
}

TEST(NetGameZAlloc, RecordingAcrossStateChangesLeavesTheRuntimeHeapAsItWas) {
  TempFolder temp;
  VekStateFolder::Set(temp.Path().c_str());
  VekJournal::Reset();
  VekValues::Reset();
  GameMemory::BuildHeaps(false);
  const uint32_t runtime = GameMemory::RunTimeHeap();
  ASSERT_NE(runtime, kVuvNoHeap);
  const uint32_t freeBefore = VuvGetHeapFree(runtime);
  journalMode = 1;
  netInShell = false;
  for (int change = 0; change < 100; ++change) {
    NetGame::Create(change % 2 == 1);
    uint32_t value = uint32_t(change);
    for (int i = 0; i < 600; ++i) VekJournal::PassThrough(value);  // several records
    EXPECT_GT(netgame::ZLiveBlocks(), 0);
    NetGame::Reset();
    EXPECT_EQ(netgame::ZLiveBlocks(), 0) << change;
  }
  EXPECT_EQ(VuvGetHeapFree(runtime), freeBefore);
  journalMode = 0;

  // What was recorded reads back; journals and value checks are for their owner only.
  const std::string journal = temp.File("journal_f_99.dat");
  const std::string bytes = ReadRecordFile(journal);
  ASSERT_GE(bytes.size(), 600u * 4u);
  uint32_t last = 0;
  std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
  EXPECT_EQ(last, 99u);
  struct stat info{};
  ASSERT_EQ(stat(journal.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u);
  ASSERT_EQ(stat(temp.File("values_f_99.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u);
  VekJournal::Reset();
  VekValues::Reset();
  VekStateFolder::Set(nullptr);
  netEnabled = false;
}

}  // namespace
