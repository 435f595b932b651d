#include "core/MemoryPool.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/VuvMemory.h"
#include "support/LogCapture.h"

namespace {

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Registered by a static initialiser, as the engine's pools are.
MemoryPool sStaticPool("EntityLight");

struct Odd {  // 10 bytes, alignment 2
  char bytes[10];
};

struct Mixed {  // a double and a char: 16 bytes, alignment 8
  double d;
  char c;
};

// Pools draw their arrays and shortfall blocks from the current heap: here one small heap.
class CorePool : public ::testing::Test {
 protected:
  static constexpr size_t kArenaBytes = 0x10000;

  void SetUp() override {
    mArena = static_cast<char*>(::operator new(kArenaBytes, std::align_val_t{64}));
    VuvInitHeap(mArena, mArena + kArenaBytes, 8);
    mHeap = VuvCreateHeap(mArena + 0x100, mArena + kArenaBytes, 16, "Runtime");
    VuvSetCurrentHeap(mHeap);
  }
  void TearDown() override {
    MemoryPool::DestroyAll();
    VuvForgetHeapTable();
    ::operator delete(mArena, std::align_val_t{64});
  }

  uint32_t Used() const {
    VuvHeapInfo info;
    VuvGetHeapInfo(mHeap, &info);
    return info.usedBlocks;
  }

  char* mArena = nullptr;
  uint32_t mHeap = kVuvNoHeap;
};

TEST_F(CorePool, PoolOfThreeHandsOutItsBlocksThenTakesAFourthFromTheHeap) {
  MemoryPool pool("Soldier");
  pool.Create(3, 24);
  ASSERT_TRUE(pool.IsBuilt());
  EXPECT_EQ(pool.GetCount(), 3u);
  EXPECT_EQ(pool.GetBlockSize(), 24u);

  void* b[4];
  for (void*& p : b) p = pool.Allocate(24);
  for (void* p : b) ASSERT_NE(p, nullptr);
  EXPECT_EQ(pool.GetCount(), 4u) << "the shortfall is counted";
  EXPECT_EQ(pool.GetInUse(), 4u);
  if constexpr (!MemoryPool::kPassThrough) {
    const uintptr_t array = Addr(pool.GetArray());
    EXPECT_EQ(Addr(b[0]), array);  // address order
    EXPECT_EQ(Addr(b[1]), array + 24);
    EXPECT_EQ(Addr(b[2]), array + 48);
    EXPECT_TRUE(Addr(b[3]) < array || Addr(b[3]) >= array + 72) << "the fourth is a heap block";
    EXPECT_EQ(Used(), 2u) << "the array and the fourth block";
  }

  for (void* p : b) pool.Free(p);
  EXPECT_EQ(pool.GetInUse(), 0u);
  void* again = pool.Allocate(24);
  if constexpr (!MemoryPool::kPassThrough) {
    EXPECT_EQ(again, b[3]) << "last freed, first reused";
    EXPECT_EQ(pool.Allocate(24), b[2]);
    EXPECT_EQ(Used(), 2u) << "freed heap blocks are reused, not returned";
  }
  EXPECT_EQ(pool.GetCount(), 4u);
  pool.Free(again);
}

// Within one state: a pool sized 3 comes up short once; the state's end clears the sizes, and
// the objects counted while the next level loads set the size CreateAll builds.
TEST_F(CorePool, ShortfallGrowsThePoolAndDestroyAllClearsTheCounts) {
  MemoryPool pool("Droid");
  pool.SetBlockType<Mixed>();
  ASSERT_TRUE(pool.SetCount(3));
  MemoryPool::CreateAll();
  ASSERT_TRUE(pool.IsBuilt());
  EXPECT_FALSE(pool.SetCount(10)) << "a built pool keeps its size";
  for (int i = 0; i < 4; ++i) ASSERT_NE(pool.New<Mixed>(), nullptr);
  EXPECT_EQ(pool.GetCount(), 4u);

  MemoryPool::DestroyAll();
  EXPECT_FALSE(pool.IsBuilt());
  EXPECT_EQ(pool.GetCount(), 0u);
  EXPECT_EQ(pool.GetInUse(), 0u);
  EXPECT_EQ(pool.GetBlockSize(), 0u);
  MemoryPool::CreateAll();
  EXPECT_FALSE(pool.IsBuilt()) << "no count, nothing to build";

  // Next state: loading makes two objects before the pools are built; CreateAll then builds an
  // array of two, which serves the next two objects before the pool comes up short again.
  Mixed* early[2] = {pool.New<Mixed>(), pool.New<Mixed>()};
  EXPECT_EQ(pool.GetCount(), 2u);
  EXPECT_FALSE(pool.IsBuilt());
  MemoryPool::CreateAll();
  ASSERT_TRUE(pool.IsBuilt());
  EXPECT_EQ(pool.GetCount(), 2u);
  EXPECT_EQ(pool.GetInUse(), 2u) << "the early objects are still in use";
  Mixed* late[2] = {pool.New<Mixed>(), pool.New<Mixed>()};
  if constexpr (!MemoryPool::kPassThrough) {
    EXPECT_EQ(Addr(late[0]), Addr(pool.GetArray()));
    EXPECT_EQ(Addr(late[1]), Addr(pool.GetArray()) + sizeof(Mixed));
  }
  EXPECT_EQ(pool.GetCount(), 2u);
  ASSERT_NE(pool.New<Mixed>(), nullptr);
  EXPECT_EQ(pool.GetCount(), 3u);
  pool.Delete(early[0]);
  pool.Delete(late[1]);
  EXPECT_EQ(pool.GetInUse(), 3u);
}

TEST_F(CorePool, BlocksAreSizedFromTheTypeAndRoundedToWholeWords) {
  struct Case {
    uint32_t request;
    uint32_t block;
  };
  const Case cases[] = {{10, 12}, {12, 12}, {1, 8}, {4, 8}, {13, 16}, {100, 100}};
  for (const Case& c : cases) {
    MemoryPool pool("Sizes");
    pool.Create(2, c.request);
    EXPECT_EQ(pool.GetBlockSize(), c.block) << c.request;
  }

  MemoryPool odd("Odd");
  odd.SetBlockType<Odd>();
  odd.Create(3, odd.GetBlockSize());
  EXPECT_EQ(odd.GetBlockSize(), 12u);

  MemoryPool mixed("Mixed");
  mixed.SetBlockType<Mixed>();
  ASSERT_TRUE(mixed.SetCount(5));
  for (int i = 0; i < 7; ++i) {  // five from the array, two from the heap
    Mixed* m = mixed.New<Mixed>(Mixed{1.5, 'x'});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Addr(m) % alignof(Mixed), 0u);
    EXPECT_EQ(m->d, 1.5);
  }
  EXPECT_EQ(mixed.GetBlockSize(), sizeof(Mixed));
}

TEST_F(CorePool, CreateWithCountZeroLeavesThePoolUnbuilt) {
  MemoryPool pool("Empty");
  pool.Create(0, 32);
  EXPECT_FALSE(pool.IsBuilt());
  EXPECT_EQ(pool.GetBlockSize(), 0u);
  // Without a size the first object's size becomes the block size; every block is counted.
  void* p = pool.Allocate(20);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(pool.GetBlockSize(), 20u);
  EXPECT_EQ(pool.GetCount(), 1u);
  EXPECT_FALSE(pool.IsBuilt());
}

TEST_F(CorePool, ObjectLargerThanTheBlockIsRefused) {
  MemoryPool pool("Small");
  pool.Create(2, 16);
  LogCapture log;
  EXPECT_EQ(pool.Allocate(17), nullptr);
  EXPECT_TRUE(log.Contains("does not fit its 16-byte blocks"));
  EXPECT_EQ(pool.GetInUse(), 0u);
  EXPECT_EQ(pool.GetCount(), 2u);
}

TEST_F(CorePool, ExhaustedHeapGivesNullAndLeavesInUseAlone) {
  if constexpr (MemoryPool::kPassThrough) GTEST_SKIP() << "blocks do not come from the heap";
  MemoryPool pool("Hungry");
  pool.SetBlockSize(0x4000);
  int made = 0;
  while (pool.Allocate(0x4000)) ++made;
  EXPECT_EQ(made, 3) << "a heap of 0xFF00 bytes holds three blocks of 0x4010";
  EXPECT_EQ(pool.GetInUse(), 3u);
  EXPECT_EQ(pool.GetCount(), 4u) << "the failed attempt is counted as well";

  // An array the heap cannot hold leaves the pool unbuilt, with a warning.
  MemoryPool big("Big");
  LogCapture log;
  big.Create(100, 0x1000);
  EXPECT_FALSE(big.IsBuilt());
  EXPECT_TRUE(log.Contains("the heap cannot hold 100 blocks"));
  log.Clear();
  big.Reset();
  big.Create(0x100000, 0x10000);
  EXPECT_TRUE(log.Contains("are too many"));
}

// A script may give a pool any count a u32 holds. Such a pool cannot be built, so its objects
// come from the heap; the count they add to stops at the top instead of wrapping to a few
// blocks, and the pool stays unbuilt at the next CreateAll.
TEST_F(CorePool, ShortfallStopsAtTheLargestCount) {
  MemoryPool pool("Vast");
  pool.SetBlockSize(16);
  ASSERT_TRUE(pool.SetCount(UINT32_MAX));
  LogCapture log;
  void* a = pool.Allocate(16);
  void* b = pool.Allocate(16);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pool.GetCount(), UINT32_MAX);
  EXPECT_EQ(pool.GetInUse(), 2u);
  pool.Free(a);
  EXPECT_EQ(pool.Allocate(16), a);
  EXPECT_EQ(pool.GetCount(), UINT32_MAX);
  if constexpr (!MemoryPool::kPassThrough) {
    MemoryPool::CreateAll();
    EXPECT_FALSE(pool.IsBuilt());
    EXPECT_TRUE(log.Contains("are too many"));
  }
}

// Reset is how a state's pools let go of blocks whose heap is about to be thrown away: the
// pooled array stays the heap's to free; blocks of the system allocator (pass-through builds)
// are freed here, or the leak checker would report every pool at each mission's end.
TEST_F(CorePool, ResetForgetsTheHeapsArrayAndFreesSystemBlocks) {
  MemoryPool pool("PathNode");
  pool.Create(4, 32);
  const uint32_t usedWhenBuilt = Used();
  for (int i = 0; i < 6; ++i) ASSERT_NE(pool.Allocate(32), nullptr);  // two past the array
  const uint32_t usedWhenFull = Used();
  pool.Reset();
  EXPECT_FALSE(pool.IsBuilt());
  EXPECT_EQ(pool.GetCount(), 0u);
  EXPECT_EQ(pool.GetInUse(), 0u);
  EXPECT_EQ(pool.GetBlockSize(), 0u);
  if constexpr (!MemoryPool::kPassThrough) {
    EXPECT_GT(usedWhenFull, usedWhenBuilt);
    EXPECT_EQ(Used(), usedWhenFull);  // still the heap's
  }
  // Built again from nothing, it serves as new.
  pool.Create(2, 16);
  EXPECT_NE(pool.Allocate(16), nullptr);
  EXPECT_EQ(pool.GetInUse(), 1u);
}

TEST_F(CorePool, FindIgnoresCaseAndNamesAreCut) {
  EXPECT_EQ(MemoryPool::Find("entitylight"), &sStaticPool);
  EXPECT_EQ(MemoryPool::Find("ENTITYLIGHT"), &sStaticPool);
  EXPECT_EQ(MemoryPool::Find("EntityLights"), nullptr);
  EXPECT_EQ(MemoryPool::Find(nullptr), nullptr);

  const std::string longName(40, 'n');
  MemoryPool pool(longName.c_str());
  EXPECT_EQ(std::strlen(pool.GetName()), 31u);
  EXPECT_EQ(MemoryPool::Find(std::string(31, 'N').c_str()), &pool);
}

TEST_F(CorePool, PoolsJoinTheListInConstructionOrderAndLeaveIt) {
  const int before = MemoryPool::PoolCount();
  EXPECT_EQ(MemoryPool::First(), &sStaticPool) << "static pools come first";
  std::vector<std::string> names;
  {
    MemoryPool a("First");
    MemoryPool b("Second");
    EXPECT_EQ(MemoryPool::PoolCount(), before + 2);
    for (MemoryPool* p = MemoryPool::First(); p; p = p->Next()) names.push_back(p->GetName());
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "First");
    EXPECT_EQ(names.back(), "Second");
    {
      MemoryPool c("Third");
      c.Create(2, 8);
    }
    EXPECT_EQ(MemoryPool::Find("Third"), nullptr);
    EXPECT_EQ(MemoryPool::Find("Second"), &b);
  }
  EXPECT_EQ(MemoryPool::PoolCount(), before);
  EXPECT_EQ(MemoryPool::Find("First"), nullptr);
  EXPECT_EQ(Used(), 0u) << "a destroyed pool gives its array back";
}

TEST_F(CorePool, SwappedStorageServesAnotherWorld) {
  MemoryPool pool("Worlds");
  pool.Create(2, 16);
  void* host = pool.Allocate(16);
  MemoryPool::Storage client;
  pool.SwapStorage(client);
  EXPECT_FALSE(pool.IsBuilt());
  EXPECT_EQ(pool.GetInUse(), 0u);
  pool.Create(4, 32);
  void* other = pool.Allocate(32);
  EXPECT_NE(other, host);
  EXPECT_EQ(pool.GetBlockSize(), 32u);

  pool.SwapStorage(client);
  EXPECT_EQ(pool.GetBlockSize(), 16u);
  EXPECT_EQ(pool.GetCount(), 2u);
  EXPECT_EQ(pool.GetInUse(), 1u);
  pool.Free(host);
  void* reused = pool.Allocate(16);
  if constexpr (!MemoryPool::kPassThrough) {
    EXPECT_EQ(reused, host);
  }
  // The client world's storage is dropped as the state's end would drop it.
  pool.SwapStorage(client);
  pool.Free(other);
  MemoryPool::DestroyAll();
  pool.SwapStorage(client);
  EXPECT_EQ(pool.GetInUse(), 1u);
  MemoryPool::DestroyAll();
}

// Blocks the pool got back before its array was built come after the array's blocks, which go
// out in address order; a block freed meanwhile is reused first. The array's pages are not
// written by the build: a large pool costs no memory until its blocks are used.
TEST(CorePoolArray, ArrayBlocksGoOutInOrderThenTheOlderFreeBlocksAndPagesStayUnwritten) {
  if constexpr (MemoryPool::kPassThrough) GTEST_SKIP() << "no arrays in pass-through builds";
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t bytes = 256 * page;
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  madvise(pages, bytes, MADV_NOHUGEPAGE);  // count small pages
  char* const arena = static_cast<char*>(pages);
  VuvDeclareZeroed(arena, arena + bytes);
  VuvInitHeap(arena, arena + bytes, 8);
  VuvSetCurrentHeap(VuvCreateHeap(arena + page, arena + bytes, 16, "Runtime"));

  MemoryPool pool("Lazy");
  void* h0 = pool.Allocate(64);  // before any count: heap blocks
  void* h1 = pool.Allocate(64);
  pool.Free(h1);
  pool.Free(h0);  // the free list: h0, h1
  ASSERT_TRUE(pool.SetCount(3));
  MemoryPool::CreateAll();
  ASSERT_TRUE(pool.IsBuilt());
  const uintptr_t array = Addr(pool.GetArray());
  void* a0 = pool.Allocate(64);
  void* a1 = pool.Allocate(64);
  EXPECT_EQ(Addr(a0), array);
  EXPECT_EQ(Addr(a1), array + 64);
  pool.Free(a0);
  EXPECT_EQ(pool.Allocate(64), a0) << "a block freed meanwhile comes first";
  EXPECT_EQ(Addr(pool.Allocate(64)), array + 128);
  EXPECT_EQ(pool.Allocate(64), h0);
  EXPECT_EQ(pool.Allocate(64), h1);
  EXPECT_EQ(pool.GetCount(), 3u);
  void* more = pool.Allocate(64);
  EXPECT_NE(more, nullptr);
  EXPECT_TRUE(Addr(more) < array || Addr(more) >= array + 192);
  EXPECT_EQ(pool.GetCount(), 4u) << "then the heap, counted";

  MemoryPool large("Large");
  large.Create(1000, 200);  // 50 pages
  char* const first = static_cast<char*>(const_cast<void*>(large.GetArray()));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(large.Allocate(200), first);
  std::vector<unsigned char> in(40);
  const uintptr_t from = (Addr(first) + 2 * page - 1) & ~(page - 1);  // past the first block
  ASSERT_EQ(mincore(reinterpret_cast<void*>(from), 40 * page, in.data()), 0);
  EXPECT_EQ(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }), 0);

  MemoryPool::DestroyAll();
  VuvForgetHeapTable();
  munmap(pages, bytes);
}

}  // namespace
