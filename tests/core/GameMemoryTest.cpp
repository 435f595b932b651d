#include "core/GameMemory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <new>
#include <vector>

#include "core/MemoryPool.h"
#include "core/VuvHeapObject.h"
#include "core/VuvMemory.h"
#include "support/LogCapture.h"

namespace {

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

VuvHeapInfo Info(uint32_t heap) {
  VuvHeapInfo info;
  EXPECT_TRUE(VuvGetHeapInfo(heap, &info)) << heap;
  return info;
}

// The game's own layout over the start-up reservation: the first build of every heap takes the
// index, alignment and range the rest of the engine counts on.
TEST(CoreGameMemory, StartupLaysOutTheRealArena) {
  VuvForgetHeapTable();
  GameMemory::BuildHeaps(false);  // no table yet: runs the start-up reservation first

  const char* table = static_cast<const char*>(VuvGetHeapTable());
  EXPECT_EQ(GameMemory::ArenaStart(), table + 8 * 32);
  EXPECT_EQ(GameMemory::ArenaEnd() - table, ptrdiff_t(GameMemory::kArenaBytes));
  EXPECT_EQ(GameMemory::ApplicationEnd() - GameMemory::ArenaStart(), 0x1140000);

  struct Expect {
    uint32_t index;
    const char* name;
    uint32_t alignment;
    const char* start;  // requested range
    const char* end;
  };
  const char* const appEnd = GameMemory::ApplicationEnd();
  const char* const block = static_cast<const char*>(GameMemory::TempHeapBlock());
  const Expect expects[] = {
      {GameMemory::ApplicationHeap(), "Application", 64, GameMemory::ArenaStart(),
       GameMemory::ArenaStart() + 0xF40000},
      {GameMemory::GamespyHeap(), "Gamespy", 16, GameMemory::ArenaStart() + 0xF40000, appEnd},
      {VuvGetDebugHeap(), "Debug", 4, GameMemory::ArenaEnd(),
       GameMemory::ArenaEnd() + GameMemory::kDebugHeapBytes},
      {GameMemory::LuaHeap(), "Lua", 8, appEnd, appEnd + 0x800000},
      {GameMemory::RunTimeHeap(), "Runtime", 16, appEnd + 0x800000, GameMemory::ArenaEnd()},
      {GameMemory::TempLoadHeap(), "Temp", 16, block, block + 0x1FFF00},
  };
  for (uint32_t i = 0; i < std::size(expects); ++i) {
    const Expect& e = expects[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.index, i) << "heaps take the lowest free record in creation order";
    const VuvHeapInfo info = Info(e.index);
    EXPECT_STREQ(info.name, e.name);
    EXPECT_EQ(info.alignment, e.alignment);
    const uintptr_t a = e.alignment;
    EXPECT_EQ(Addr(info.base), (Addr(e.start) + a - 1) & ~(a - 1));
    EXPECT_EQ(Addr(info.base) + info.size, Addr(e.end) & ~(a - 1));
  }
  EXPECT_EQ(Info(GameMemory::RunTimeHeap()).usedBlocks, 1u) << "the temp block";
  EXPECT_EQ(VuvGetCurrentHeap(), GameMemory::RunTimeHeap());
  EXPECT_EQ(VuvGetTempHeap(), GameMemory::TempLoadHeap());
  EXPECT_FALSE(GameMemory::IsTempGSHeapAllocated());
  EXPECT_EQ(GameMemory::TEMP_GamespyHeap(), kVuvNoHeap);
  VuvForgetHeapTable();
}

TEST(CoreGameMemory, FirstAllocationBeforeAnyTableRunsTheStartup) {
  VuvForgetHeapTable();
  void* p = VuvAllocFromHeap(0, 100);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(VuvIsHeapInitialised());
  EXPECT_EQ(Addr(p) % 64, 0u) << "served by \"Application\"";
  EXPECT_STREQ(Info(0).name, "Application");
  EXPECT_EQ(VuvGetCurrentHeap(), 0u);
  EXPECT_EQ(VuvGetDebugHeap(), 2u);
  VuvForgetHeapTable();
}

TEST(CoreGameMemory, LayoutsThatDoNotFitAreRefused) {
  // Other tests of this program leave worker threads running: fork safely.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using L = GameMemory::Layout;
  EXPECT_EQ(GameMemory::LayoutProblem(GameMemory::kGameLayout, GameMemory::kArenaBytes), nullptr);
  struct Case {
    L layout;
    size_t arena;
  };
  const L game = GameMemory::kGameLayout;
  const Case cases[] = {
      {game, 0x1940000},                            // no room left for the temp block
      {game, 0x1B40000},                            // still too small by a little
      {{0, 0x200000, 0x800000, 0x200000, 0x1FFF00}, GameMemory::kArenaBytes},  // empty heap
      {{0xF40000, 0x200000, 0x800000, 0x200000, 0x200100}, GameMemory::kArenaBytes},  // temp > block
      {{0xF40000, 0x200000, 0x8, 0x200000, 0x1FFF00}, GameMemory::kArenaBytes},  // tiny Lua heap
      {game, size_t(0xFFFF0000u)},                  // beyond the 32-bit offsets
  };
  for (const Case& c : cases) EXPECT_NE(GameMemory::LayoutProblem(c.layout, c.arena), nullptr);
  EXPECT_EQ(GameMemory::LayoutProblem(game, 0x1940000 + 0x200000 + 0x200), nullptr);

  std::vector<char> arena(0x8000);
  EXPECT_EXIT(GameMemory::InitApplicationMemory(arena.data(), arena.data() + arena.size()),
              ::testing::ExitedWithCode(1), "memory layout does not fit the arena");
}

struct StateObject : VuvHeapObject {
  uint32_t words[6] = {};
};

// A small arena laid out with the game's rules, so that whole state cycles run fast.
class CoreGameMemorySmall : public ::testing::Test {
 protected:
  static constexpr size_t kArenaBytes = 0x10000;
  static constexpr GameMemory::Layout kSmall = {0x2000, 0x1000, 0x2000, 0x2000, 0x1F00};

  void SetUp() override {
    ASSERT_EQ(GameMemory::LayoutProblem(kSmall, kArenaBytes), nullptr);
    mArena = static_cast<char*>(::operator new(kArenaBytes, std::align_val_t{64}));
    GameMemory::InitApplicationMemory(mArena, mArena + kArenaBytes, kSmall);
  }
  void TearDown() override {
    MemoryPool::DestroyAll();
    GameMemory::SetLuaPoolBuilder(nullptr);
    VuvForgetHeapTable();
    ::operator delete(mArena, std::align_val_t{64});
  }

  char* mArena = nullptr;
};

TEST_F(CoreGameMemorySmall, ReleasingTheTempHeapGivesItsBlockBackAndClearsTheTempIndex) {
  GameMemory::BuildHeaps(false);
  const uint32_t runtime = GameMemory::RunTimeHeap();
  const uint32_t temp = GameMemory::TempLoadHeap();
  EXPECT_EQ(Info(temp).size, 0x1F00u);
  EXPECT_NE(VuvAllocFromHeap(VuvGetTempHeap(), 100), nullptr);
  const uint32_t runtimeSize = Info(runtime).size;
  EXPECT_LT(VuvGetHeapFree(runtime), runtimeSize);

  GameMemory::ReleaseTempHeap();
  EXPECT_EQ(GameMemory::TempHeapBlock(), nullptr);
  EXPECT_EQ(GameMemory::TempLoadHeap(), kVuvNoHeap);
  EXPECT_EQ(Info(temp).size, 0u);
  EXPECT_EQ(VuvGetHeapFree(runtime), runtimeSize);
  // Loading code that asks for the temp heap now gets the current heap, not a dead record.
  EXPECT_EQ(VuvGetTempHeap(), runtime);
  void* later = VuvAllocFromHeap(VuvGetTempHeap(), 64);
  const VuvHeapInfo info = Info(runtime);
  EXPECT_GE(Addr(later), Addr(info.base));
  EXPECT_LT(Addr(later), Addr(info.base) + info.size);

  GameMemory::ReleaseTempHeap();  // nothing left to release
  EXPECT_EQ(VuvGetHeapFree(runtime), runtimeSize - 80);
}

TEST_F(CoreGameMemorySmall, ReleasingTheCurrentTempHeapMakesRuntimeCurrent) {
  GameMemory::BuildHeaps(false);
  VuvSetCurrentHeap(GameMemory::TempLoadHeap());
  LogCapture log;
  GameMemory::ReleaseTempHeap();
  EXPECT_TRUE(log.Contains("temp heap released while current"));
  EXPECT_EQ(VuvGetCurrentHeap(), GameMemory::RunTimeHeap());
}

bool sBuilderFlag = false;
uint32_t sBuilderHeap = kVuvNoHeap;

TEST_F(CoreGameMemorySmall, BuildHeapsRunsTheScriptPoolBuilderInRuntime) {
  GameMemory::SetLuaPoolBuilder([](bool flag) {
    sBuilderFlag = flag;
    sBuilderHeap = VuvGetCurrentHeap();
  });
  GameMemory::BuildHeaps(true);
  EXPECT_TRUE(sBuilderFlag);
  EXPECT_EQ(sBuilderHeap, GameMemory::RunTimeHeap());
}

// One hundred game states: each builds its heaps, loads into "Temp", "Runtime", "Lua" and a
// pool, releases "Temp", plays, and tears down. Every rebuild must find the same heaps with the
// same free space, and the whole-run heap must keep what it held.
TEST_F(CoreGameMemorySmall, StateRebuildsLeaveTheSameFreeSpace) {
  MemoryPool pool("RebuildTest");
  VuvSetCurrentHeap(GameMemory::ApplicationHeap());
  StateObject* keeper = new StateObject;  // lives for the whole run
  keeper->words[0] = 0xC0FFEE;
  const uint32_t appFree = VuvGetHeapFree(GameMemory::ApplicationHeap());

  std::array<uint32_t, 3> indices{};
  std::array<uint32_t, 3> freeBytes{};
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  for (int state = 0; state < 100; ++state) {
    SCOPED_TRACE(state);
    GameMemory::BuildHeaps(false);
    const std::array<uint32_t, 3> idx = {GameMemory::LuaHeap(), GameMemory::RunTimeHeap(),
                                         GameMemory::TempLoadHeap()};
    const std::array<uint32_t, 3> fb = {VuvGetHeapFree(idx[0]), VuvGetHeapFree(idx[1]),
                                        VuvGetHeapFree(idx[2])};
    if (state == 0) {
      indices = idx;
      freeBytes = fb;
    }
    ASSERT_EQ(idx, indices);
    ASSERT_EQ(fb, freeBytes);

    // Loading: scratch data in "Temp", level objects in "Runtime", script data in "Lua", and
    // pooled objects counted before the pools are built.
    pool.SetBlockType<StateObject>();
    std::vector<StateObject*> objects;
    for (uint32_t i = 0, n = 3 + next(10); i < n; ++i) {
      ASSERT_NE(VuvAllocFromHeap(VuvGetTempHeap(), 1 + next(300)), nullptr);
      objects.push_back(new StateObject);
      ASSERT_NE(VuvAllocFromHeap(GameMemory::LuaHeap(), 1 + next(200)), nullptr);
      ASSERT_NE(pool.New<StateObject>(), nullptr);
    }
    GameMemory::ReleaseTempHeap();
    MemoryPool::CreateAll();

    // Play: objects come and go, some survive to the end of the state.
    for (size_t i = 0; i < objects.size(); i += 2) delete objects[i];
    for (uint32_t i = 0, n = next(8); i < n; ++i) {
      StateObject* o = pool.New<StateObject>();
      ASSERT_NE(o, nullptr);
      if (i % 2) pool.Delete(o);
      ASSERT_NE(VuvAllocFromHeap(VuvGetTempHeap(), 1 + next(100)), nullptr);
    }

    MemoryPool::DestroyAll();
    EXPECT_EQ(pool.GetCount(), 0u);
  }
  EXPECT_EQ(VuvGetHeapFree(GameMemory::ApplicationHeap()), appFree);
  EXPECT_EQ(keeper->words[0], 0xC0FFEEu);
}

}  // namespace
