#include "core/VuvMemory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <vector>

#include "core/VuvHeapObject.h"
#include "support/LogCapture.h"

namespace {

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// A small arena with its own heap table; the table is forgotten before the memory goes.
class CoreHeap : public ::testing::Test {
 protected:
  static constexpr size_t kArenaBytes = 0x10000;

  void SetUp() override {
    mArena = static_cast<char*>(::operator new(kArenaBytes, std::align_val_t{64}));
    mAfterTable = static_cast<char*>(VuvInitHeap(mArena, mArena + kArenaBytes, 8));
  }
  void TearDown() override {
    VuvForgetHeapTable();
    ::operator delete(mArena, std::align_val_t{64});
  }

  // A heap over [offset, offset + bytes) of the arena, which must be created.
  uint32_t MakeHeap(size_t offset, size_t bytes, uint32_t alignment, const char* name = "Test") {
    const uint32_t heap = VuvCreateHeap(mArena + offset, mArena + offset + bytes, alignment, name);
    EXPECT_NE(heap, kVuvNoHeap);
    return heap;
  }

  static VuvHeapInfo Info(uint32_t heap) {
    VuvHeapInfo info;
    EXPECT_TRUE(VuvGetHeapInfo(heap, &info));
    return info;
  }

  char* mArena = nullptr;
  char* mAfterTable = nullptr;
};

TEST_F(CoreHeap, TableTakesTheArenaStartAndStartsWithEveryRecordFree) {
  EXPECT_EQ(VuvGetHeapTable(), mArena);
  EXPECT_EQ(mAfterTable, mArena + 8 * 32);
  EXPECT_EQ(VuvGetMaxHeaps(), 8u);
  EXPECT_EQ(VuvGetCurrentHeap(), 0u);
  for (uint32_t i = 0; i < 8; ++i) {
    const VuvHeapInfo info = Info(i);
    EXPECT_EQ(info.size, 0u);
    EXPECT_EQ(info.alignment, 4u);
    EXPECT_STREQ(info.name, "Empty Heap");
    EXPECT_EQ(VuvAllocFromHeap(i, 8), nullptr) << "a free record has no memory";
  }
  VuvHeapInfo outside;
  EXPECT_FALSE(VuvGetHeapInfo(8, &outside));
  EXPECT_EQ(VuvAllocFromHeap(8, 8), nullptr);
}

TEST_F(CoreHeap, ZeroByteRequestsGetDistinctMinimumBlocks) {
  const uint32_t heap = MakeHeap(0x1000, 0x1000, 16);
  const uint32_t before = VuvGetHeapFree(heap);
  void* a = VuvAllocFromHeap(heap, 0);
  void* b = VuvAllocFromHeap(heap, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // One byte and a 16-byte header round up to two alignment units.
  EXPECT_EQ(before - VuvGetHeapFree(heap), 2u * 32u);
  EXPECT_EQ(Addr(b) - Addr(a), 32u);
}

// Header size and pointer alignment for every alignment a heap may have.
TEST_F(CoreHeap, PointersAreAlignedAndBlocksAreHeaderPlusSizeRoundedUp) {
  struct Case {
    uint32_t alignment;
    uint32_t header;
  };
  const Case cases[] = {{4, 16}, {8, 16}, {16, 16}, {64, 64}};
  const size_t sizes[] = {1, 3, 4, 17, 63, 64, 100, 1000};
  size_t offset = 0x400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    EXPECT_EQ(VuvHeapHeaderSize(c.alignment), c.header);
    // Start one byte past an alignment boundary: the base rounds up.
    const uint32_t heap = MakeHeap(offset + 1, 0x3000, c.alignment);
    const VuvHeapInfo info = Info(heap);
    EXPECT_EQ(Addr(info.base) % c.alignment, 0u);
    EXPECT_EQ(Addr(info.base), (Addr(mArena + offset + 1) + c.alignment - 1) & ~uintptr_t(c.alignment - 1));
    bool first = true;
    for (size_t n : sizes) {
      const uint32_t freeBefore = VuvGetHeapFree(heap);
      void* p = VuvAllocFromHeap(heap, n);
      ASSERT_NE(p, nullptr) << n;
      EXPECT_EQ(Addr(p) % c.alignment, 0u) << n;
      if (first) {
        EXPECT_EQ(Addr(p), Addr(info.base) + c.header);
      }
      first = false;
      const uint32_t block = uint32_t((n + c.header + c.alignment - 1) & ~size_t(c.alignment - 1));
      EXPECT_EQ(freeBefore - VuvGetHeapFree(heap), block) << n;
      std::memset(p, 0xAB, n);  // the whole request is usable without touching a header
    }
    EXPECT_EQ(Info(heap).usedBlocks, std::size(sizes));
    offset += 0x3400;
  }
}

// A heap of exactly 256 bytes (alignment 16, header 16) and one request: the remainder decides
// between handing out the whole block and splitting it.
TEST_F(CoreHeap, SmallRemainderHandsOutTheWholeBlockOtherwiseSplits) {
  struct Case {
    size_t request;
    uint32_t expectFree;    // bytes left on the free list
    uint32_t expectBlocks;  // entries left on the free list
  };
  const Case cases[] = {
      {240, 0, 0},   // need 256: nothing left
      {224, 0, 0},   // need 240: 16 left, less than a header and a unit: whole block
      {209, 0, 0},   // need 240 as well (rounded up)
      {208, 32, 1},  // need 224: 32 left, exactly a header and a unit: split
      {100, 128, 1},
  };
  size_t offset = 0x1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const uint32_t heap = MakeHeap(offset, 256, 16);
    void* p = VuvAllocFromHeap(heap, c.request);
    ASSERT_NE(p, nullptr);
    const VuvHeapInfo info = Info(heap);
    EXPECT_EQ(info.freeBytes, c.expectFree);
    EXPECT_EQ(info.freeBlocks, c.expectBlocks);
    // Freeing gives back whatever the block took, whole or split.
    VuvFreeToHeap(heap, p);
    EXPECT_EQ(Info(heap).freeBytes, 256u);
    EXPECT_EQ(Info(heap).freeBlocks, 1u);
    VuvDestroyHeap(heap);
    offset += 0x200;
  }
}

TEST_F(CoreHeap, RequestLargerThanAnyFreeBlockReturnsNull) {
  const uint32_t heap = MakeHeap(0x1000, 256, 16);
  EXPECT_EQ(VuvAllocFromHeap(heap, 241), nullptr);
  EXPECT_EQ(VuvAllocFromHeap(heap, size_t(1) << 40), nullptr);
  EXPECT_EQ(Info(heap).freeBytes, 256u);
  // First fit: a hole too small is skipped for the tail.
  void* a = VuvAllocFromHeap(heap, 16);
  void* b = VuvAllocFromHeap(heap, 16);
  ASSERT_NE(b, nullptr);
  VuvFreeToHeap(heap, a);
  void* c = VuvAllocFromHeap(heap, 40);
  EXPECT_GT(Addr(c), Addr(b));
  void* d = VuvAllocFromHeap(heap, 10);
  EXPECT_EQ(d, a) << "the lowest hole that fits is taken first";
}

// Three adjacent blocks, followed by a guard block that keeps them from touching the tail.
// Every order of freeing the three leaves one free block covering them.
TEST_F(CoreHeap, AdjacentBlocksMergeWhateverTheFreeOrder) {
  std::array<int, 3> order = {0, 1, 2};
  size_t offset = 0x1000;
  do {
    SCOPED_TRACE(::testing::Message() << order[0] << order[1] << order[2]);
    const uint32_t heap = MakeHeap(offset, 0x800, 16);
    void* blocks[3];
    const size_t sizes[3] = {48, 100, 16};  // blocks of 64, 128 and 32 bytes
    for (int i = 0; i < 3; ++i) blocks[i] = VuvAllocFromHeap(heap, sizes[i]);
    void* guard = VuvAllocFromHeap(heap, 16);
    ASSERT_NE(guard, nullptr);
    const uint32_t tail = VuvGetHeapFree(heap);

    for (int i : order) VuvFreeToHeap(heap, blocks[i]);
    VuvHeapInfo info = Info(heap);
    EXPECT_EQ(info.freeBlocks, 2u);
    EXPECT_EQ(info.freeBytes, tail + 64 + 128 + 32);
    EXPECT_EQ(info.usedBlocks, 1u);
    // The merged block serves a request of all three blocks at the first block's address.
    EXPECT_EQ(VuvAllocFromHeap(heap, 64 + 128 + 32 - 16), blocks[0]);

    VuvFreeToHeap(heap, blocks[0]);
    VuvFreeToHeap(heap, guard);
    info = Info(heap);
    EXPECT_EQ(info.freeBlocks, 1u);
    EXPECT_EQ(info.freeBytes, 0x800u);
    EXPECT_EQ(info.usedBlocks, 0u);
    VuvDestroyHeap(heap);
    offset += 0x900;
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(CoreHeap, FreeIgnoresAnythingThatIsNotALiveBlockOfThatHeap) {
  const uint32_t a = MakeHeap(0x1000, 0x1000, 16, "A");
  const uint32_t b = MakeHeap(0x2000, 0x1000, 16, "B");
  char* pa = static_cast<char*>(VuvAllocFromHeap(a, 32));
  char* pb = static_cast<char*>(VuvAllocFromHeap(b, 32));
  char* pa2 = static_cast<char*>(VuvAllocFromHeap(a, 32));
  int onStack = 0;
  const VuvHeapInfo beforeA = Info(a);
  const VuvHeapInfo beforeB = Info(b);

  VuvFreeToHeap(a, pb);         // a block of another heap
  VuvFreeToHeap(b, pa);         // the same the other way round
  VuvFreeToHeap(a, pa + 4);     // inside a block, not its start
  VuvFreeToHeap(a, pa + 16);    // aligned, but no block starts there
  VuvFreeToHeap(a, &onStack);   // not in any heap
  VuvFreeToHeap(a, nullptr);
  VuvFreeToHeap(7, pa);         // a free record
  VuvFreeToHeap(100, pa);       // outside the table
  EXPECT_EQ(Info(a).freeBytes, beforeA.freeBytes);
  EXPECT_EQ(Info(a).usedBlocks, beforeA.usedBlocks);
  EXPECT_EQ(Info(b).freeBytes, beforeB.freeBytes);
  EXPECT_EQ(Info(b).usedBlocks, beforeB.usedBlocks);

  // A block freed twice: the second free is ignored and the lists stay sound.
  VuvFreeToHeap(a, pa);
  const VuvHeapInfo once = Info(a);
  VuvFreeToHeap(a, pa);
  EXPECT_EQ(Info(a).freeBytes, once.freeBytes);
  EXPECT_EQ(Info(a).freeBlocks, once.freeBlocks);
  EXPECT_EQ(Info(a).usedBlocks, 1u);
  VuvFreeToHeap(a, pa2);
  EXPECT_EQ(Info(a).freeBytes, 0x1000u);
  EXPECT_EQ(Info(a).freeBlocks, 1u);
}

TEST_F(CoreHeap, DamagedLinksMakeTheFreeANoOp) {
  const uint32_t heap = MakeHeap(0x1000, 0x1000, 16);
  void* p = VuvAllocFromHeap(heap, 32);
  void* q = VuvAllocFromHeap(heap, 32);  // newest: q's next is p
  ASSERT_NE(q, nullptr);
  // Break p's back link (the header's prev word) as a stray write would.
  uint32_t* header = reinterpret_cast<uint32_t*>(static_cast<char*>(p) - 16);
  const uint32_t saved = header[1];
  header[1] = 0;
  const VuvHeapInfo before = Info(heap);
  VuvFreeToHeap(heap, q);  // q's successor does not point back
  VuvFreeToHeap(heap, p);  // p has no prev but is not the head
  EXPECT_EQ(Info(heap).freeBytes, before.freeBytes);
  EXPECT_EQ(Info(heap).usedBlocks, 2u);
  header[1] = saved;
  VuvFreeToHeap(heap, q);
  VuvFreeToHeap(heap, p);
  EXPECT_EQ(Info(heap).freeBytes, 0x1000u);
}

struct Tracked : VuvHeapObject {
  explicit Tracked(int v) : value(v) {}
  int value;
  char payload[40] = {};
};

TEST_F(CoreHeap, DeleteWhileAnotherHeapIsCurrentLeavesBothHeapsAlone) {
  const uint32_t a = MakeHeap(0x1000, 0x1000, 16, "A");
  const uint32_t b = MakeHeap(0x2000, 0x1000, 64, "B");
  VuvSetCurrentHeap(a);
  Tracked* t = new Tracked(7);
  const VuvHeapInfo info = Info(a);
  EXPECT_GE(Addr(t), Addr(info.base));
  EXPECT_LT(Addr(t), Addr(info.base) + info.size);
  EXPECT_EQ(info.usedBlocks, 1u);

  const VuvHeapInfo beforeA = Info(a);
  const VuvHeapInfo beforeB = Info(b);
  EXPECT_EQ(VuvSetCurrentHeap(b), a);
  delete t;
  EXPECT_EQ(Info(a).freeBytes, beforeA.freeBytes);
  EXPECT_EQ(Info(a).usedBlocks, 1u);
  EXPECT_EQ(Info(b).freeBytes, beforeB.freeBytes);

  // The owner frees into its heap by making it current around the delete.
  Tracked* u = nullptr;
  {
    VuvHeapScope scope(a);
    u = new Tracked(8);
    delete u;
  }
  EXPECT_EQ(VuvGetCurrentHeap(), b);
  VuvFreeToHeap(a, t);  // the block of the first object, still allocated
  EXPECT_EQ(Info(a).freeBytes, 0x1000u);
}

TEST_F(CoreHeap, ArraysAndExplicitPlacementUseTheNamedHeap) {
  const uint32_t a = MakeHeap(0x1000, 0x1000, 16, "A");
  const uint32_t b = MakeHeap(0x2000, 0x1000, 64, "B");
  VuvSetCurrentHeap(a);
  Tracked* many = new Tracked[3]{Tracked(1), Tracked(2), Tracked(3)};
  EXPECT_EQ(many[2].value, 3);
  EXPECT_EQ(Info(a).usedBlocks, 1u);
  delete[] many;
  EXPECT_EQ(Info(a).freeBytes, 0x1000u);

  std::vector<int>* v = VuvNewInHeap<std::vector<int>>(b, 3, 9);
  EXPECT_EQ(Addr(v) % 64, 0u);
  EXPECT_EQ(Info(b).usedBlocks, 1u);
  EXPECT_EQ((*v)[2], 9);
  VuvDeleteInHeap(b, v);  // runs the destructor, so the vector's own storage is released
  EXPECT_EQ(Info(b).freeBytes, 0x1000u);
}

TEST_F(CoreHeap, NothrowNewReturnsNullWhenTheHeapIsExhausted) {
  const uint32_t heap = MakeHeap(0x1000, 48, 16);  // a 44-byte object needs a 64-byte block
  VuvSetCurrentHeap(heap);
  EXPECT_EQ(new (std::nothrow) Tracked(1), nullptr);
  EXPECT_EQ(Info(heap).freeBytes, 48u);
}

TEST_F(CoreHeap, ExhaustedHeapEndsTheProgramForCallersThatCannotTakeNull) {
  // Other tests of this program leave worker threads running: fork safely.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const uint32_t heap = MakeHeap(0x1000, 48, 16, "Tiny");
  VuvSetCurrentHeap(heap);
  EXPECT_EXIT(
      { [[maybe_unused]] Tracked* t = new Tracked(1); },
      ::testing::ExitedWithCode(1), "out of memory: heap 0 \"Tiny\" cannot give 44 bytes");
  EXPECT_EXIT(VuvAllocFromHeapOrDie(heap, 1000), ::testing::ExitedWithCode(1), "out of memory");
  EXPECT_EXIT(VuvNewInHeap<Tracked>(5, 1), ::testing::ExitedWithCode(1), "cannot hold");
}

TEST_F(CoreHeap, DestroyedRecordIsReusedLowestFirstWithItsMemoryZeroed) {
  const uint32_t h0 = MakeHeap(0x1000, 0x400, 16, "Zero");
  const uint32_t h1 = MakeHeap(0x1400, 0x400, 16, "One");
  const uint32_t h2 = MakeHeap(0x1800, 0x400, 16, "Two");
  EXPECT_EQ((std::array<uint32_t, 3>{h0, h1, h2}), (std::array<uint32_t, 3>{0, 1, 2}));
  char* p = static_cast<char*>(VuvAllocFromHeap(h1, 100));
  std::memset(p, 0x5A, 100);

  VuvDestroyHeap(h1);
  VuvDestroyHeap(h0);
  VuvHeapInfo gone = Info(h1);
  EXPECT_EQ(gone.size, 0u);
  EXPECT_EQ(gone.name, nullptr);
  EXPECT_EQ(gone.alignment, 4u);
  EXPECT_EQ(p[0], 0x5A) << "destroying a heap does not touch its memory";

  EXPECT_EQ(MakeHeap(0x1400, 0x400, 16, "Again"), 0u);
  EXPECT_STREQ(Info(0).name, "Again");
  ASSERT_EQ(VuvAllocFromHeap(0, 100), p);
  EXPECT_EQ(std::count(p, p + 100, 0), 100) << "a new heap's memory is zeroed";
  EXPECT_EQ(MakeHeap(0x1000, 0x400, 16), 1u);
}

TEST_F(CoreHeap, CreateRefusesWhenFullOrTheRangeOrAlignmentIsBad) {
  for (uint32_t i = 0; i < 8; ++i) MakeHeap(0x1000 + i * 0x100, 0x100, 16);
  LogCapture log;
  std::memset(mArena + 0x9000, 0x77, 0x100);
  EXPECT_EQ(VuvCreateHeap(mArena + 0x9000, mArena + 0x9100, 16, "Ninth"), kVuvNoHeap);
  EXPECT_TRUE(log.Contains("all 8 heap records are in use"));
  EXPECT_EQ(mArena[0x9000], 0) << "the range is zeroed even when no record is free";

  VuvDestroyHeap(3);
  struct Bad {
    size_t from, to;
    uint32_t alignment;
  };
  const Bad bad[] = {
      {0x9000, 0x9100, 3},     // not a power of two
      {0x9000, 0x9100, 2},     // below 4
      {0x9000, 0x9100, 8192},  // above 4096
      {0x9000, 0x901F, 16},    // smaller than one minimum block
      {0x9100, 0x9000, 16},    // end before start
      {0x0000, 0x0100, 16},    // over the table
  };
  for (const Bad& c : bad) {
    log.Clear();
    EXPECT_EQ(VuvCreateHeap(mArena + c.from, mArena + c.to, c.alignment, "Bad"), kVuvNoHeap);
    EXPECT_EQ(log.Count(), 1u);
  }
  EXPECT_EQ(Info(3).size, 0u);
}

TEST_F(CoreHeap, TempHeapFallsBackToTheCurrentHeapOnceDestroyed) {
  const uint32_t runtime = MakeHeap(0x1000, 0x1000, 16, "Runtime");
  const uint32_t temp = MakeHeap(0x2000, 0x1000, 16, "Temp");
  VuvSetCurrentHeap(runtime);
  EXPECT_EQ(VuvGetTempHeap(), runtime) << "no temp heap recorded yet";
  VuvSetTempHeap(temp);
  EXPECT_EQ(VuvGetTempHeap(), temp);
  VuvDestroyHeap(temp);
  EXPECT_EQ(VuvGetTempHeap(), runtime);
  EXPECT_NE(VuvAllocFromHeap(VuvGetTempHeap(), 16), nullptr);
}

TEST_F(CoreHeap, LibraryHooksUseTheCurrentHeap) {
  const uint32_t a = MakeHeap(0x1000, 0x1000, 8, "Lua");
  VuvSetCurrentHeap(a);
  void* p = VuvSprAlloc(24, 12345);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Addr(p) % 8, 0u);
  EXPECT_EQ(Info(a).usedBlocks, 1u);
  VuvSprFree(nullptr);
  VuvSprFree(p);
  EXPECT_EQ(Info(a).freeBytes, 0x1000u);
}

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds poison free heap memory and the slack behind each request.
TEST_F(CoreHeap, SanitizerReportsUseAfterFreeAndOverrunsInsideAHeap) {
  // Other tests of this program leave worker threads running: fork safely.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const uint32_t heap = MakeHeap(0x1000, 0x1000, 16);
  volatile char* p = static_cast<char*>(VuvAllocFromHeap(heap, 40));
  volatile char* q = static_cast<char*>(VuvAllocFromHeap(heap, 40));
  p[39] = 1;
  q[0] = 2;
  EXPECT_DEATH(p[40] = 1, "use-after-poison");
  VuvFreeToHeap(heap, const_cast<char*>(p));
  EXPECT_DEATH(p[0] = 1, "use-after-poison");
  // The freed block merges with the tail once q goes; both stay unreadable, headers included.
  VuvFreeToHeap(heap, const_cast<char*>(q));
  EXPECT_DEATH(q[-16] = 1, "use-after-poison");
  EXPECT_EQ(Info(heap).freeBytes, 0x1000u);
  // A new allocation over the same bytes is readable again.
  char* again = static_cast<char*>(VuvAllocFromHeap(heap, 200));
  EXPECT_EQ(again, const_cast<char*>(p));
  std::memset(again, 0, 200);
}
#endif

// A plain first-fit heap over offsets, written from the allocation rules alone: the free list
// is an address-ordered map walked from its lowest block. The heap's index must make the same
// choice as this walk at every step.
class FirstFitWalk {
 public:
  FirstFitWalk(uint64_t size, uint32_t alignment)
      : mAlignment(alignment), mHeader(VuvHeapHeaderSize(alignment)) {
    mFree[0] = size;
  }
  // The offset of the caller's pointer from the heap base, or none.
  std::optional<uint64_t> Alloc(size_t n) {
    const uint64_t need =
        (std::max<uint64_t>(n, 1) + mHeader + mAlignment - 1) & ~uint64_t(mAlignment - 1);
    for (auto it = mFree.begin(); it != mFree.end(); ++it) {
      if (it->second < need) continue;
      const uint64_t block = it->first;
      const uint64_t rest = it->second - need;
      mFree.erase(it);
      if (rest >= mHeader + mAlignment) {
        mFree[block + need] = rest;
        mUsed[block] = need;
      } else {
        mUsed[block] = need + rest;
      }
      return block + mHeader;
    }
    return std::nullopt;
  }
  void Free(uint64_t pointerOffset) {
    const uint64_t block = pointerOffset - mHeader;
    uint64_t size = mUsed.at(block);
    mUsed.erase(block);
    auto higher = mFree.lower_bound(block);
    if (higher != mFree.end() && block + size == higher->first) {
      size += higher->second;
      higher = mFree.erase(higher);
    }
    if (higher != mFree.begin()) {
      auto lower = std::prev(higher);
      if (lower->first + lower->second == block) {
        lower->second += size;
        return;
      }
    }
    mFree[block] = size;
  }
  uint64_t FreeBytes() const {
    uint64_t total = 0;
    for (const auto& [offset, size] : mFree) total += size;
    return total;
  }
  uint64_t Largest() const {
    uint64_t largest = 0;
    for (const auto& [offset, size] : mFree) largest = std::max(largest, size);
    return largest;
  }
  size_t FreeBlocks() const { return mFree.size(); }

 private:
  uint64_t mAlignment;
  uint64_t mHeader;
  std::map<uint64_t, uint64_t> mFree;  // block offset -> bytes
  std::map<uint64_t, uint64_t> mUsed;
};

// 100,000 random allocations and frees of mixed sizes (mostly small, some up to a few KiB,
// now and then larger than anything free) on heaps of every alignment the game uses, large
// enough for free lists of hundreds of blocks (so both the walk of short lists and the index of
// long ones are used): every pointer, every refusal and the free list's shape match the plain
// first-fit walk.
TEST(CoreHeapIndex, ChoosesTheSameBlocksAsAPlainFirstFitWalk) {
  constexpr size_t kArenaBytes = 0x200000;
  constexpr int kSteps = 100000;
  constexpr int kSlots = 3000;
  for (uint32_t alignment : {4u, 8u, 16u, 64u}) {
    SCOPED_TRACE(alignment);
    char* arena = static_cast<char*>(::operator new(kArenaBytes, std::align_val_t{64}));
    VuvInitHeap(arena, arena + kArenaBytes, 8);
    const uint32_t heap = VuvCreateHeap(arena + 0x1000, arena + kArenaBytes, alignment, "Walk");
    ASSERT_NE(heap, kVuvNoHeap);
    VuvHeapInfo info = {};
    ASSERT_TRUE(VuvGetHeapInfo(heap, &info));
    const uintptr_t base = Addr(info.base);
    FirstFitWalk walk(info.size, alignment);

    std::vector<void*> slots(kSlots, nullptr);
    uint32_t seed = 12345 + alignment;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    int refusals = 0;
    size_t mostFreeBlocks = 0;
    for (int step = 0; step < kSteps; ++step) {
      void*& slot = slots[next() % kSlots];
      if (slot) {
        walk.Free(Addr(slot) - base);
        VuvFreeToHeap(heap, slot);
        slot = nullptr;
        continue;
      }
      const uint32_t kind = next() % 100;
      const size_t size = kind < 80 ? next() % 200 : kind < 97 ? next() % 4000 : next() % 200000;
      const std::optional<uint64_t> expected = walk.Alloc(size);
      slot = VuvAllocFromHeap(heap, size);
      if (!expected) {
        ASSERT_EQ(slot, nullptr) << "step " << step << ", " << size << " bytes";
        ++refusals;
        continue;
      }
      ASSERT_NE(slot, nullptr) << "step " << step << ", " << size << " bytes";
      ASSERT_EQ(Addr(slot) - base, *expected) << "step " << step << ", " << size << " bytes";
      mostFreeBlocks = std::max(mostFreeBlocks, walk.FreeBlocks());
      if (step % 97 == 0) {
        ASSERT_TRUE(VuvGetHeapInfo(heap, &info));
        ASSERT_EQ(info.freeBlocks, walk.FreeBlocks()) << "step " << step;
        ASSERT_EQ(info.freeBytes, walk.FreeBytes()) << "step " << step;
        ASSERT_EQ(info.largestFree, walk.Largest()) << "step " << step;
      }
    }
    EXPECT_GT(refusals, 0) << "some requests must find no block";
    EXPECT_GT(mostFreeBlocks, 200u) << "the free list must grow past a few index chunks";
    for (void* p : slots) VuvFreeToHeap(heap, p);
    ASSERT_TRUE(VuvGetHeapInfo(heap, &info));
    EXPECT_EQ(info.freeBlocks, 1u);
    EXPECT_EQ(info.freeBytes, info.size);
    VuvForgetHeapTable();
    ::operator delete(arena, std::align_val_t{64});
  }
}

// Pages fresh from the system that are declared zero are not written when heaps are built over
// them (they stay out of memory until used), while every byte a heap wrote reads as zero again
// in the next heap built over it.
TEST(CoreHeapZeroedPages, FreshPagesStayUntouchedAndWrittenBytesAreZeroedAgain) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t bytes = 64 * page;
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  madvise(pages, bytes, MADV_NOHUGEPAGE);  // count small pages
  char* const arena = static_cast<char*>(pages);
  auto resident = [&](size_t from, size_t to) {
    std::vector<unsigned char> in((to - from) / page);
    EXPECT_EQ(mincore(arena + from, to - from, in.data()), 0);
    return std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; });
  };
  auto readsZero = [](uint32_t heap) {
    // The whole heap as one block: every byte a caller can see.
    VuvHeapInfo info;
    VuvGetHeapInfo(heap, &info);
    const size_t n = info.size - VuvHeapHeaderSize(info.alignment);
    const char* p = static_cast<const char*>(VuvAllocFromHeap(heap, n));
    const bool zero = p && std::count(p, p + n, 0) == std::ptrdiff_t(n);
    VuvFreeToHeap(heap, const_cast<char*>(p));
    return zero;
  };

  VuvDeclareZeroed(arena, arena + bytes);
  VuvInitHeap(arena, arena + bytes, 8);  // the table: the first page
  const size_t half = bytes / 2;
  uint32_t low = VuvCreateHeap(arena + page, arena + half, 16, "Low");
  uint32_t high = VuvCreateHeap(arena + half, arena + bytes, 16, "High");
  ASSERT_NE(high, kVuvNoHeap);
  EXPECT_EQ(resident(0, bytes), 3) << "the table and one block header per heap";

  // Both heaps write a few pages, then are rebuilt over the same bytes.
  for (uint32_t heap : {low, high}) {
    for (int i = 0; i < 3; ++i) std::memset(VuvAllocFromHeap(heap, page), 0xAB, page);
  }
  VuvDestroyHeap(high);
  VuvDestroyHeap(low);
  low = VuvCreateHeap(arena + page, arena + half, 16, "Low again");
  high = VuvCreateHeap(arena + half, arena + bytes, 16, "High again");
  const long highWritten = resident(half, bytes);
  EXPECT_LE(highWritten, 5) << "what the last heap never wrote is not zeroed again";
  EXPECT_TRUE(readsZero(low));
  EXPECT_TRUE(readsZero(high));

  VuvForgetHeapTable();
  munmap(pages, bytes);
}

}  // namespace

// A heap made in a block of another heap reads as zero wherever the block lies: a block taken
// from the part the parent never wrote is not written again (its pages stay out of memory),
// one taken from a hole the parent handed out before is zeroed. A request that cannot be met
// leaves the parent as it was.
TEST(CoreHeapZeroedPages, HeapInHeapReadsZeroAndLeavesUnwrittenPagesAlone) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t bytes = 64 * page;
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  madvise(pages, bytes, MADV_NOHUGEPAGE);  // count small pages
  char* const arena = static_cast<char*>(pages);
  auto resident = [&](const char* from, size_t n) {
    std::vector<unsigned char> in(n / page);
    EXPECT_EQ(mincore(const_cast<char*>(from), n, in.data()), 0);
    return std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; });
  };
  auto readsZero = [](const char* p, size_t n) { return std::count(p, p + n, 0) == std::ptrdiff_t(n); };

  VuvDeclareZeroed(arena, arena + bytes);
  VuvInitHeap(arena, arena + bytes, 8);  // the table: the first page
  const uint32_t parent = VuvCreateHeap(arena + page, arena + bytes, 16, "Parent");
  ASSERT_NE(parent, kVuvNoHeap);
  // The parent hands out and dirties eight pages, then takes one more block above them, so
  // that freeing the first leaves a hole below its mark.
  char* const dirty = static_cast<char*>(VuvAllocFromHeap(parent, 8 * page));
  ASSERT_NE(dirty, nullptr);
  std::memset(dirty, 0xAB, 8 * page);
  ASSERT_NE(VuvAllocFromHeap(parent, 16), nullptr);
  VuvFreeToHeap(parent, dirty);

  struct Case {
    size_t blockBytes;
    size_t heapBytes;
    bool inHole;  // the first fit is the freed hole, else the untouched rest
  };
  const Case cases[] = {{16 * page, 16 * page - 256, false}, {4 * page, 4 * page, true}};
  std::vector<uint32_t> inner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inHole ? "in the hole" : "in the untouched rest");
    void* block = nullptr;
    const uint32_t heap = VuvCreateHeapInHeap(parent, c.blockBytes, c.heapBytes, 16, "Inner", &block);
    ASSERT_NE(heap, kVuvNoHeap);
    inner.push_back(heap);
    const char* const p = static_cast<const char*>(block);
    EXPECT_EQ(p >= dirty && p < dirty + 8 * page, c.inHole);
    const VuvHeapInfo info = [&] {
      VuvHeapInfo i;
      VuvGetHeapInfo(heap, &i);
      return i;
    }();
    EXPECT_GE(static_cast<const char*>(info.base), p);
    EXPECT_LE(static_cast<const char*>(info.base) + info.size, p + c.heapBytes);
    if (!c.inHole) {
      // Whole pages inside the block: at most the first (headers) and the last were written.
      const char* first = reinterpret_cast<const char*>((Addr(p) + page - 1) & ~(page - 1));
      EXPECT_LE(resident(first, 14 * page), 1) << "the untouched part stays out of memory";
    }
    const size_t n = info.size - VuvHeapHeaderSize(16);
    const char* all = static_cast<const char*>(VuvAllocFromHeap(heap, n));
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(readsZero(all, n));
  }

  // Refusals: the inner heap larger than its block, a block the parent cannot give.
  const uint32_t freeBefore = VuvGetHeapFree(parent);
  for (const Case& c : {Case{page, 2 * page, false}, Case{bytes, page, false}}) {
    int stale = 0;
    void* block = &stale;  // overwritten with null
    LogCapture log;
    EXPECT_EQ(VuvCreateHeapInHeap(parent, c.blockBytes, c.heapBytes, 16, "Refused", &block), kVuvNoHeap);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(VuvGetHeapFree(parent), freeBefore);
  }

  VuvForgetHeapTable();
  munmap(pages, bytes);
}
