// The script machine on the engine's own heaps and pools.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <memory>

#include "core/GameMemory.h"
#include "core/MemoryPool.h"
#include "core/VekHash.h"
#include "core/VuvMemory.h"
#include "script/LuaHelper.h"
#include "script/LuaScript.h"
#include "script/LuaScriptFactory.h"
#include "support/LogCapture.h"
#include "ScriptChunkFixture.h"

namespace {

// Runs LuaHelper on an arena that the test owns. SetUp lays out the arena and then switches
// LuaHelper to it; BuildHeaps is left to the tests because its argument differs between them.
class ScriptLuaEngineMemory : public ::testing::Test {
 protected:
  static constexpr size_t kArenaBytes = 12u << 20;
  // A small arena laid out by the game's rules: a 3 MiB "Lua" heap holds either pool table.
  static constexpr GameMemory::Layout kLayout = {1u << 20, 1u << 16, 3u << 20, 1u << 19,
                                                 (1u << 19) - 256};

  void SetUp() override {
    arena.reset(static_cast<char*>(std::aligned_alloc(64, kArenaBytes)));
    GameMemory::InitApplicationMemory(arena.get(), arena.get() + kArenaBytes, kLayout);
    LuaHelper::UseEngineMemory();
  }
  // The scripts are cleaned up while the heaps still stand, and the hooks and the heap table are
  // dropped before the arena member frees the memory under them.
  void TearDown() override {
    LuaScriptFactory::Cleanup();
    GameMemory::SetLuaPoolBuilder(nullptr);
    LuaHelper::SetMemoryBacking(nullptr);
    VuvForgetHeapTable();
  }
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> arena;
  LogCapture log;
};

TEST_F(ScriptLuaEngineMemory, EachStateBuildsItsPoolsInTheLuaHeap) {
  if (MemoryPool::kPassThrough) GTEST_SKIP() << "pass-through pools serve every block alone";
  for (bool shell : {true, false, true}) {
    // Tear-down first, as at the end of every state; then the next state's heaps and pools.
    LuaScriptFactory::Cleanup();
    GameMemory::BuildHeaps(shell);
    VuvHeapInfo lua;
    ASSERT_TRUE(VuvGetHeapInfo(GameMemory::LuaHeap(), &lua));
    // With a heap of 3145728 bytes, the shell pools must leave less than 3145728 - 1331264 =
    // 1814464 free, which shows that their storage came out of this heap.
    const uint32_t reserved = shell ? 1331264u : 478464u;  // in 8-byte blocks
    EXPECT_LT(lua.freeBytes, lua.size - reserved);
    for (int row = 0; row < LuaHelper::kPoolCount; ++row) {
      ASSERT_NE(LuaHelper::GetPool(row), nullptr) << row;
    }

    lua_State* L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    // The small tables and strings fill pool blocks, while the array of t outgrows the pool sizes
    // and needs heap blocks, so both counters below rise above zero.
    EXPECT_EQ(LuaHelper::DoString(L, "t = {} for i = 1, 2000 do t[i] = {i, 'x' .. i} end"), 0);
    uint32_t inUse = 0;
    for (int row = 0; row < LuaHelper::kPoolCount; ++row)
      inUse += LuaHelper::GetMemoryBacking().poolInUse(LuaHelper::GetPool(row));
    EXPECT_GT(inUse, 0u);
    EXPECT_GT(LuaHelper::GetNumBlocks(), 0);
    lua_close(L);
    EXPECT_EQ(LuaHelper::GetNumBlocks(), 0);
    EXPECT_EQ(gLuaUsedMemory, 0);
  }
  EXPECT_EQ(log.Count(), 0u);
}

TEST_F(ScriptLuaEngineMemory, ScriptBodiesUseTheTempHeapWhenTheLuaHeapIsLow) {
  GameMemory::BuildHeaps(true);
  ASSERT_TRUE(script_test::ReadScript(script_test::ScriptChunk("roomy", "x = 1"), true));
  EXPECT_EQ(LuaScriptFactory::Find(VekHash("roomy"))->bodyHeap, 0);

  // Fill the "Lua" heap down to its last 76,800 bytes.
  const uint32_t heap = GameMemory::LuaHeap();
  // Takes pieces of up to 4096 bytes and ends with the exact rest: with 10000 bytes above the
  // limit it asks for 4096, 4096, then at most 1808. The blocks are not freed one by one; they go
  // with the arena.
  while (VuvGetHeapFree(heap) > LuaScriptFactory::kLowLuaHeapBytes) {
    const uint32_t left = VuvGetHeapFree(heap) - uint32_t(LuaScriptFactory::kLowLuaHeapBytes);
    if (!VuvAllocFromHeap(heap, left > 4096 ? 4096 : left)) break;
  }
  ASSERT_TRUE(script_test::ReadScript(script_test::ScriptChunk("cramped", "y = 2"), true));
  const auto* cramped = LuaScriptFactory::Find(VekHash("cramped"));
  // bodyHeap is 0 for a body in the "Lua" heap and 1 for one in the temp heap; the address range
  // below confirms it.
  EXPECT_EQ(cramped->bodyHeap, 1);
  VuvHeapInfo temp;
  ASSERT_TRUE(VuvGetHeapInfo(VuvGetTempHeap(), &temp));
  const auto* body = cramped->body;
  EXPECT_GE(body, static_cast<const uint8_t*>(temp.base));
  EXPECT_LT(body, static_cast<const uint8_t*>(temp.base) + temp.size);

  LuaScript script;
  EXPECT_EQ(script.LoadScript("cramped"), 0);
  // Loading uses up the body wherever it lay, so the pointer must be null afterwards.
  EXPECT_EQ(cramped->body, nullptr);
}

}  // namespace
