/*
 * Exercises LuaHelper from its allocator up to whole mission scripts, over a heap that marks new
 * blocks and can be told to refuse them. The fixture installs that backing before a test and
 * undoes it after, because the backing, the pools, the open script and the current state are
 * shared by the whole process. The memory tests call the allocator directly and compare pool and
 * heap counters. Later tests run Lua in a state and read the outcome from globals, the log and the
 * stack height. Mission scripts are first read into LuaScriptFactory, then opened by name, called
 * and closed.
 */
#include "script/LuaHelper.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script/LuaEventManager.h"
#include "script/LuaScriptFactory.h"
#include "core/VekClock.h"
#include "core/VekHash.h"
#include "core/VuvWarning.h"
#include "platform/PlatformEvents.h"
#include "support/LogCapture.h"
#include "ScriptChunkFixture.h"

namespace {

// The default backing with a "Lua" heap that fills new blocks with 0xCD (so copies can be
// seen) and can be told to refuse.
bool sHeapRefuses = false;
size_t sRefuseAbove = ~size_t(0);  // blocks larger than this are refused
// A refused request gives null, as malloc does when it fails, so LuaHelper's out-of-memory paths
// can be run at will.
void* FillingAllocate(size_t bytes) {
  if (sHeapRefuses || bytes > sRefuseAbove) return nullptr;
  void* block = std::malloc(bytes);
  if (block) std::memset(block, 0xCD, bytes);
  return block;
}
// Only the heap allocation is replaced. Release and the pool functions stay the default ones, so
// the default release has to accept blocks from malloc.
LuaMemoryBacking FillingBacking() {
  LuaMemoryBacking backing = LuaDefaultMemoryBacking();
  backing.heapAllocate = FillingAllocate;
  return backing;
}
const LuaMemoryBacking kFillingBacking = FillingBacking();

// Finds the row of the current pool table whose blocks have this many 4-byte words, such as 10 for
// 40 bytes, or -1. CreatePools decides which table is current, so it must be called first.
int RowOfWords(uint32_t words) {
  for (int row = 0; row < LuaHelper::kPoolCount; ++row) {
    if (LuaHelper::GetPoolInfo(row).words == words) return row;
  }
  return -1;
}

class ScriptLuaHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    sHeapRefuses = false;
    sRefuseAbove = ~size_t(0);
    LuaHelper::SetMemoryBacking(&kFillingBacking);
  }
  // The order matters: L is closed while its memory backing is still installed, and CloseScript
  // precedes SetLuaState because a state set while a script is open is ignored. The backing is
  // restored last, since the steps before it may free memory through it.
  void TearDown() override {
    if (L) lua_close(L);
    LuaHelper::CloseScript();
    LuaHelper::SetLuaState(nullptr);
    LuaScriptFactory::Cleanup();
    LuaHelper::SetMemoryBacking(nullptr);
  }
  // Keeps the state in L for TearDown to close. A test that closes it itself sets L to null, or it
  // would be closed twice.
  lua_State* NewState() {
    L = LuaHelper::NewState();
    return L;
  }
  lua_State* L = nullptr;
  LogCapture log;
};

// --- Memory ----------------------------------------------------------------------------------

TEST_F(ScriptLuaHelper, ExactSizeRequestsUseTheirPoolUntilFullThenTheHeap) {
  LuaHelper::CreatePools(true);
  const int row40 = RowOfWords(10);
  ASSERT_GE(row40, 0);
  const uint32_t count = LuaHelper::GetPoolInfo(row40).count;
  EXPECT_EQ(count, 6984u);

  std::vector<void*> blocks;
  for (uint32_t i = 0; i < count; ++i) {
    // With a null block, LocatePool tells which row would serve a new request of this size; with a
    // block, it tells which row holds that block, or -1 for a heap block.
    EXPECT_EQ(LuaHelper::LocatePool(40, nullptr), row40);
    blocks.push_back(LuaHelper::Lua_Vuv_realloc(nullptr, 0, 40));
    ASSERT_NE(blocks.back(), nullptr);
  }
  // GetNumBlocks and gLuaUsedMemory count heap blocks only, so a full pool leaves them at 0.
  EXPECT_EQ(LuaHelper::GetNumBlocks(), 0);
  // The pool is full: the next block comes from the heap and is counted there.
  EXPECT_EQ(LuaHelper::LocatePool(40, nullptr), -1);
  void* heapBlock = LuaHelper::Lua_Vuv_realloc(nullptr, 0, 40);
  ASSERT_NE(heapBlock, nullptr);
  EXPECT_EQ(LuaHelper::LocatePool(40, heapBlock), -1);
  EXPECT_EQ(LuaHelper::GetNumBlocks(), 1);
  EXPECT_EQ(gLuaUsedMemory, 40);

  // Freed after a pool block came back, the heap block still goes to the heap.
  LuaHelper::Lua_Vuv_Free(blocks.back(), 40);
  blocks.pop_back();
  // The pool has a free block again, so choosing by the size 40 alone would hand the pool memory
  // it does not own.
  LuaHelper::Lua_Vuv_Free(heapBlock, 40);
  EXPECT_EQ(LuaHelper::GetNumBlocks(), 0);
  EXPECT_EQ(gLuaUsedMemory, 0);
  for (void* block : blocks) LuaHelper::Lua_Vuv_Free(block, 40);
  EXPECT_EQ(LuaHelper::GetMemoryBacking().poolInUse(LuaHelper::GetPool(row40)), 0u);
}

TEST_F(ScriptLuaHelper, RequestSizesMapToPoolsByWholeWords) {
  struct Case {
    size_t bytes;
    bool shell;
    int words;  // the row that serves it, 0 for the heap
  };
  // Sizes are rounded up to whole 4-byte words and must then match a pool exactly: 13 bytes become
  // 4 words and have one, 9 become 3 and go to the heap, and 1025 become 257 and go to the heap
  // too.
  const Case cases[] = {
      {13, true, 4},    {16, false, 4},  {9, true, 0},      {12, false, 0},   {25, true, 7},
      {28, false, 7},   {29, true, 8},   {30, false, 8},    {40, false, 10},  {64, true, 16},
      {160, false, 40}, {161, true, 0},  {320, true, 80},   {640, false, 160}, {645, true, 0},
      {1024, true, 256}, {1025, false, 0}, {2560, true, 0},
  };
  for (const Case& c : cases) {
    LuaHelper::CreatePools(c.shell);
    const int row = LuaHelper::LocatePool(c.bytes, nullptr);
    SCOPED_TRACE(testing::Message() << c.bytes << " bytes, shell " << c.shell);
    if (c.words == 0) {
      EXPECT_EQ(row, -1);
    } else {
      ASSERT_GE(row, 0);
      EXPECT_EQ(LuaHelper::GetPoolInfo(row).words, uint32_t(c.words));
    }
  }
}

TEST_F(ScriptLuaHelper, TablesReserveTheirMeasuredBytes) {
  uint64_t shell = 0, game = 0;
  for (int row = 0; row < LuaHelper::kPoolCount; ++row) {
    shell += uint64_t(LuaHelper::kShellPoolInfo[row].count) * LuaHelper::kShellPoolInfo[row].words * 4;
    game += uint64_t(LuaHelper::kGamePoolInfo[row].count) * LuaHelper::kGamePoolInfo[row].words * 4;
  }
  EXPECT_EQ(shell, 1322496u);
  EXPECT_EQ(game, 474272u);
}

TEST_F(ScriptLuaHelper, ReallocCopiesTheSmallerSize) {
  // Heap blocks (no pools): new blocks hold 0xCD, so what was not copied shows.
  auto* big = static_cast<uint8_t*>(LuaHelper::Lua_Vuv_realloc(nullptr, 0, 64));
  ASSERT_NE(big, nullptr);
  for (int i = 0; i < 64; ++i) big[i] = uint8_t(i);

  // Shrinking copies 16 bytes, since copying the old 64 would run past the new block. Growing to
  // 48 below also copies 16, and the 0xCD left in bytes 16 to 47 shows that nothing was copied
  // from past the old block.
  auto* small = static_cast<uint8_t*>(LuaHelper::Lua_Vuv_realloc(big, 64, 16));
  ASSERT_NE(small, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(small[i], i);

  auto* grown = static_cast<uint8_t*>(LuaHelper::Lua_Vuv_realloc(small, 16, 48));
  ASSERT_NE(grown, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(grown[i], i);
  for (int i = 16; i < 48; ++i) EXPECT_EQ(grown[i], 0xCD) << i;
  EXPECT_EQ(LuaHelper::GetNumBlocks(), 1);
  LuaHelper::Lua_Vuv_Free(grown, 48);
  EXPECT_EQ(LuaHelper::GetNumBlocks(), 0);
}

TEST_F(ScriptLuaHelper, OutOfMemoryGivesNullAndTheMessage) {
  sHeapRefuses = true;
  EXPECT_EQ(LuaHelper::Lua_Vuv_realloc(nullptr, 0, 5000), nullptr);
  EXPECT_STREQ(LuaHelper::GetOutOfMemoryText(),
               "Lua out of memory (0 used in 0 blocks, trying to alloc 5000)\n");
  EXPECT_EQ(LuaHelper::NewState(), nullptr);
}

TEST_F(ScriptLuaHelper, MemoryErrorsInsideScriptsAreLoggedAndTheStateGoesOn) {
  ASSERT_NE(NewState(), nullptr);
  ASSERT_EQ(LuaHelper::DoString(L, "function Grow() big = string.rep('x', 4000000) end"), 0);
  // The limit is set after the state and Grow exist, so their own blocks are not refused. The
  // 4000000-byte string is over 1048576 bytes and fails, while small blocks still succeed.
  sRefuseAbove = 1 << 20;
  // The result says that the function was found and called, not that it succeeded.
  EXPECT_TRUE(LuaHelper::CallGlobalProc(L, "Grow"));
  EXPECT_TRUE(log.Contains("not enough memory"));
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_EQ(LuaHelper::DoString(L, "small = 1"), 0);
}

TEST_F(ScriptLuaHelper, ShrinkThatFindsNoBlockKeepsTheOldOne) {
  void* block = LuaHelper::Lua_Vuv_Alloc(nullptr, nullptr, 0, 200);
  ASSERT_NE(block, nullptr);
  sHeapRefuses = true;
  // Lua counts on a shrink never failing, so when the heap refuses, the old block is handed back.
  // A growth may fail: it gives null and the old block stays valid at 200 bytes.
  EXPECT_EQ(LuaHelper::Lua_Vuv_Alloc(nullptr, block, 200, 100), block);
  EXPECT_EQ(LuaHelper::Lua_Vuv_Alloc(nullptr, block, 200, 300), nullptr);
  LuaHelper::Lua_Vuv_Alloc(nullptr, block, 200, 0);
  EXPECT_EQ(LuaHelper::GetNumBlocks(), 0);
}

// A pool block that a failed shrink kept in place is released with the smaller size, which no
// pool serves: it still goes back to the pool that holds it, not to the heap.
TEST_F(ScriptLuaHelper, PoolBlockKeptByAShrinkGoesBackToItsPool) {
  LuaHelper::CreatePools(true);
  const int row = LuaHelper::LocatePool(40, nullptr);
  ASSERT_GE(row, 0);
  void* block = LuaHelper::Lua_Vuv_Alloc(nullptr, nullptr, 0, 40);
  ASSERT_EQ(LuaHelper::LocatePool(40, block), row);
  sHeapRefuses = true;
  ASSERT_EQ(LuaHelper::LocatePool(9, nullptr), -1) << "no pool serves 9 bytes";
  // 9 bytes need 3 words, which no pool has, and the heap refuses, so the 40-byte block stays
  // where it is. From now on the caller knows it as 9 bytes, and the size no longer leads to its
  // pool; LocatePool has to go by the block.
  EXPECT_EQ(LuaHelper::Lua_Vuv_Alloc(nullptr, block, 40, 9), block);
  EXPECT_EQ(LuaHelper::LocatePool(9, block), row);
  LuaHelper::Lua_Vuv_Alloc(nullptr, block, 9, 0);
  EXPECT_EQ(LuaHelper::GetMemoryBacking().poolInUse(LuaHelper::GetPool(row)), 0u);
  EXPECT_EQ(LuaHelper::GetNumBlocks(), 0);
}

TEST_F(ScriptLuaHelper, AStateRunsOverThePoolsAndGivesEverythingBack) {
  LuaHelper::CreatePools(false);
  ASSERT_NE(NewState(), nullptr);
  EXPECT_EQ(LuaHelper::DoString(L, "t = {} for i = 1, 500 do t[i] = {i, tostring(i)} end"), 0);
  uint32_t inUse = 0;
  for (int row = 0; row < LuaHelper::kPoolCount; ++row)
    inUse += LuaHelper::GetMemoryBacking().poolInUse(LuaHelper::GetPool(row));
  EXPECT_GT(inUse, 0u);
  lua_close(L);
  L = nullptr;
  for (int row = 0; row < LuaHelper::kPoolCount; ++row)
    EXPECT_EQ(LuaHelper::GetMemoryBacking().poolInUse(LuaHelper::GetPool(row)), 0u) << row;
  EXPECT_EQ(LuaHelper::GetNumBlocks(), 0);
  EXPECT_EQ(gLuaUsedMemory, 0);
}

TEST_F(ScriptLuaHelper, PoolsTornDownUnderALiveStateWaitForItsBlocks) {
  LuaHelper::CreatePools(true);
  ASSERT_NE(NewState(), nullptr);
  // The state's blocks still lie in these pools, so the pools are set aside rather than released:
  // the state can go on running scripts and give its blocks back later.
  LuaHelper::DestroyPools();
  EXPECT_TRUE(log.Contains("a Lua state was not closed"));
  EXPECT_EQ(LuaHelper::DoString(L, "x = {1, 2, 3}"), 0);
  lua_close(L);  // frees into the retired pools; the sanitizers see any stray free
  L = nullptr;
}

TEST_F(ScriptLuaHelper, LevelMemory) {
  // Without a query, the second argument alone picks the figure: 614400 bytes (600 KiB) for false,
  // 2097152 (2 MiB) for true.
  EXPECT_EQ(LuaHelper::GetLevelMemory(0x1234, false), 614400u);
  EXPECT_EQ(LuaHelper::GetLevelMemory(0x1234, true), 2097152u);
  // A query's nonzero answer takes the place of the default; 0 means it has none for that hash, so
  // 0x5678 keeps 2097152.
  LuaHelper::SetAddOnLevelMemoryQuery([](unsigned int hash) -> unsigned int {
    return hash == 0x1234 ? 3407872u : 0u;
  });
  EXPECT_EQ(LuaHelper::GetLevelMemory(0x1234, true), 3407872u);
  EXPECT_EQ(LuaHelper::GetLevelMemory(0x5678, true), 2097152u);
  LuaHelper::SetAddOnLevelMemoryQuery(nullptr);
}

// --- Mission script lifetime -----------------------------------------------------------------

TEST_F(ScriptLuaHelper, OpenScriptOnceAtATime) {
  // ReadScript only stores a script; its code runs when OpenScript is called with its name.
  ASSERT_TRUE(script_test::ReadScript(script_test::ScriptChunk("first", "opened = 'first'"), true));
  ASSERT_TRUE(script_test::ReadScript(script_test::ScriptChunk("second", "opened = 'second'"), true));

  // A name no chunk carries fails and leaves no script open.
  EXPECT_FALSE(LuaHelper::OpenScript("missing"));
  EXPECT_FALSE(LuaHelper::IsScriptOpen());

  ASSERT_TRUE(LuaHelper::OpenScript("first"));
  lua_State* open = LuaHelper::GetLuaState();
  ASSERT_NE(open, nullptr);
  // The event manager is given the same state, so timed events call into the open script;
  // CloseScript clears both pointers.
  EXPECT_EQ(LuaEventManager::_pLuaState, open);
  EXPECT_FALSE(LuaHelper::OpenScript("second"));
  EXPECT_EQ(LuaHelper::GetLuaState(), open);
  lua_getglobal(open, "opened");
  EXPECT_STREQ(lua_tostring(open, -1), "first");
  lua_pop(open, 1);

  // The body ran once and is gone: the same name cannot be opened again.
  EXPECT_EQ(LuaScriptFactory::Find(VekHash("first"))->body, nullptr);
  EXPECT_TRUE(LuaHelper::CloseScript());
  EXPECT_FALSE(LuaHelper::CloseScript());
  EXPECT_EQ(LuaHelper::GetLuaState(), nullptr);
  EXPECT_EQ(LuaEventManager::_pLuaState, nullptr);
  EXPECT_FALSE(LuaHelper::OpenScript("first"));
  // The refusal above did not use up the body of the second script, so it still opens.
  EXPECT_TRUE(LuaHelper::OpenScript("second"));
}

TEST_F(ScriptLuaHelper, SetLuaStateWaitsWhileAScriptIsOpen) {
  ASSERT_TRUE(script_test::ReadScript(script_test::ScriptChunk("mission", "x = 1"), true));
  ASSERT_NE(NewState(), nullptr);
  ASSERT_TRUE(LuaHelper::OpenScript("mission"));
  lua_State* open = LuaHelper::GetLuaState();
  LuaHelper::SetLuaState(L);
  EXPECT_EQ(LuaHelper::GetLuaState(), open);
  LuaHelper::CloseScript();
  LuaHelper::SetLuaState(L);
  EXPECT_EQ(LuaHelper::GetLuaState(), L);
}

TEST_F(ScriptLuaHelper, OpenScriptReportsWhatTheScriptDid) {
  ASSERT_TRUE(script_test::ReadScript(script_test::ScriptChunk("broken", "x = = 1"), true));
  ASSERT_TRUE(script_test::ReadScript(
      script_test::ScriptChunk("partial", "before = 1\nerror('half way')\nafter = 1"), true));

  // A script that does not compile leaves nothing open.
  EXPECT_FALSE(LuaHelper::OpenScript("broken"));
  EXPECT_FALSE(LuaHelper::IsScriptOpen());
  EXPECT_TRUE(log.Contains("broken.lua"));

  // One that fails part-way is logged and keeps what it set up.
  log.Clear();
  ASSERT_TRUE(LuaHelper::OpenScript("partial"));
  EXPECT_TRUE(log.Contains("partial.lua:2: half way"));
  lua_State* open = LuaHelper::GetLuaState();
  lua_getglobal(open, "before");
  lua_getglobal(open, "after");
  EXPECT_EQ(lua_tonumber(open, -2), 1);
  EXPECT_TRUE(lua_isnil(open, -1));
  lua_pop(open, 2);
}

TEST_F(ScriptLuaHelper, CallProcCallsTheOpenScriptsFunctions) {
  ASSERT_TRUE(script_test::ReadScript(
      script_test::ScriptChunk("mission", "function ScriptInit() inited = 1 end"), true));
  // False means that there was no function to call: no script is open here, and the open one has
  // no ScriptPostLoad below.
  EXPECT_FALSE(LuaHelper::CallProc("ScriptInit"));  // nothing open
  ASSERT_TRUE(LuaHelper::OpenScript("mission"));
  EXPECT_TRUE(LuaHelper::CallProc("ScriptInit"));
  EXPECT_FALSE(LuaHelper::CallProc("ScriptPostLoad"));
  lua_State* open = LuaHelper::GetLuaState();
  lua_getglobal(open, "inited");
  EXPECT_EQ(lua_tonumber(open, -1), 1);
  lua_pop(open, 1);
  EXPECT_EQ(lua_gettop(open), 0);
}

// --- Calls into Lua --------------------------------------------------------------------------

TEST_F(ScriptLuaHelper, AScriptErrorIsLoggedAndTheProgramGoesOn) {
  ASSERT_NE(NewState(), nullptr);
  EXPECT_EQ(LuaHelper::DoString(L, "function Fails(x) error('failed with ' .. tostring(x)) end"), 0);
  EXPECT_TRUE(LuaHelper::CallGlobalProc(L, "Fails", 2.5f));
  ASSERT_EQ(log.Count(), 1u);
  EXPECT_EQ(log.Entries()[0].severity, uint32_t(VuvWarning::kError));
  EXPECT_TRUE(log.Contains("failed with 2.5"));
  EXPECT_EQ(lua_gettop(L), 0);

  log.Clear();
  EXPECT_EQ(LuaHelper::DoString(L, "x = nil + 1"), LUA_ERRRUN);
  EXPECT_EQ(LuaHelper::DoString(L, "x ="), LUA_ERRSYNTAX);
  EXPECT_EQ(log.Count(), 2u);
  EXPECT_EQ(LuaHelper::DoString(L, "x = 1"), 0);
  EXPECT_EQ(lua_gettop(L), 0);
}

// The errors a line reports: 1 for a whole one, N for "raised again (N times" and "raised N
// more times".
int ErrorsReported(const std::string& line) {
  int n = 0;
  // A line with "raised again (299 times" gives 299. If the number cannot be read the result is
  // -1, which spoils the sum the test compares and so shows a changed wording.
  if (const size_t at = line.find("raised again ("); at != std::string::npos) {
    return std::sscanf(line.c_str() + at, "raised again (%d times", &n) == 1 ? n : -1;
  }
  if (const size_t at = line.find("Lua: raised "); at != std::string::npos) {
    return std::sscanf(line.c_str() + at, "Lua: raised %d more times", &n) == 1 ? n : -1;
  }
  return 1;
}

// A callback that fails at every frame (and another that fails at every third, between its
// calls) for 25 s at 30 frames a second: each error is logged whole once, then at most one line
// every 10 s counts its repeats, and closing the state says the rest. Every raise is counted.
TEST_F(ScriptLuaHelper, AnErrorRaisedEveryFrameIsLoggedOnceAndItsRepeatsCounted) {
  // The clock counts microseconds and moves only when told to, so no real time is waited for: 750
  // frames of 33333 make 24.99975 s, which holds two full windows of 10 s.
  VekManualClock clock(1000000);
  VekClock::Install(&clock);
  ASSERT_NE(NewState(), nullptr);
  ASSERT_EQ(LuaHelper::DoString(L, "screen = {}\n"
                                   "function screen:Update(dt) error('no such widget') end\n"
                                   "function Other() error('no such sound') end\n"),
            0);
  constexpr int kFrames = 750;
  for (int f = 0; f < kFrames; ++f) {
    EXPECT_TRUE(LuaHelper::CallTableProcWThis(L, "screen", "Update", 1.0f / 30.0f));
    if (f % 3 == 0) {
      EXPECT_TRUE(LuaHelper::CallGlobalProc(L, "Other"));
    }
    clock.Advance(33333);
  }
  // CloseState is used rather than lua_close because it also logs the repeats not yet reported;
  // without them the sum below would fall short.
  LuaHelper::CloseState(L);
  L = nullptr;
  VekClock::Install(nullptr);

  struct Case {
    const char* text;
    int raised;
  };
  for (const Case& c : {Case{"no such widget", kFrames}, Case{"no such sound", kFrames / 3}}) {
    SCOPED_TRACE(c.text);
    int lines = 0, whole = 0, reported = 0;
    for (const LogCapture::Entry& e : log.Entries()) {
      if (e.line.find(c.text) == std::string::npos) continue;
      ++lines;
      EXPECT_EQ(e.severity, uint32_t(VuvWarning::kError)) << e.line;
      // A summary that counts one repeat also reports 1, so a line is whole only if it lacks the
      // word "raised" as well. The comparison adds 0 or 1.
      whole += ErrorsReported(e.line) == 1 && e.line.find("raised") == std::string::npos;
      reported += ErrorsReported(e.line);
    }
    EXPECT_EQ(whole, 1);
    EXPECT_LE(lines, 4);  // the first, one a window of 10 s, and what was left at the close
    // The sum runs over the first line and its summaries: 750 for Update and 250 for Other, so no
    // raise goes missing or is counted twice.
    EXPECT_EQ(reported, c.raised);
  }
  EXPECT_TRUE(log.Contains("Lua: [string \"screen = {}...\"]:2: no such widget"));
}

// A call that never returns is ended by its budget with a warning naming the script and the
// function; the next call gets a whole budget again.
TEST_F(ScriptLuaHelper, EachCallIntoAScriptEndsWhenItSpendsItsBudget) {
  ASSERT_NE(NewState(), nullptr);
  // Beside plain loops, the script holds functions that try to survive the end of their budget by
  // catching it in pcall, dostring or new coroutines. If one of these could swallow it for good,
  // the loop would go on and the call would never return.
  const char* kScript =
      "function Spin() while true do end end\n"
      "function Recurse() return Recurse() end\n"
      "function Sneaky() while true do pcall(function() while true do end end) end end\n"
      "function Nested() while true do dostring('while true do end') end end\n"
      "function Threads()\n"
      "  while true do coroutine.resume(coroutine.create(function() while true do end end)) end\n"
      "end\n"
      "function Wrapped() while true do pcall(coroutine.wrap(function() while true do end end)) end end\n"
      "function Heavy() local n = 0 for i = 1, 1000000 do n = n + i end total = n end\n"
      "screen = {}\n"
      "function screen:Update(dt) while true do end end\n";
  ASSERT_EQ(LuaHelper::RunChunk(L, kScript, std::strlen(kScript), "budget.lua", true), 0);
  struct Case {
    const char* what;
    bool (*call)(lua_State*);
    const char* named;  // in the warning
  };
  const Case cases[] = {
      {"a loop", [](lua_State* S) { return LuaHelper::CallGlobalProc(S, "Spin"); }, "Spin"},
      {"a tail call to itself", [](lua_State* S) { return LuaHelper::CallGlobalProc(S, "Recurse"); },
       "Recurse"},
      {"a loop that catches the end in pcall",
       [](lua_State* S) { return LuaHelper::CallGlobalProc(S, "Sneaky"); }, "Sneaky"},
      {"a loop that catches the end in dostring",
       [](lua_State* S) { return LuaHelper::CallGlobalProc(S, "Nested"); }, "Nested"},
      {"a loop that catches the end in fresh coroutines",
       [](lua_State* S) { return LuaHelper::CallGlobalProc(S, "Threads"); }, "Threads"},
      {"a loop that catches the end of wrapped coroutines in pcall",
       [](lua_State* S) { return LuaHelper::CallGlobalProc(S, "Wrapped"); }, "Wrapped"},
      {"a method",
       [](lua_State* S) { return LuaHelper::CallTableProcWThis(S, "screen", "Update", 0.1f); },
       "screen.Update"},
      {"a chunk's main body",
       [](lua_State* S) { return LuaHelper::DoString(S, "while true do end") == LUA_ERRRUN; },
       "the script's main body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.Clear();
    EXPECT_TRUE(c.call(L));
    // The call the program made ends with a warning (dostring logs what it caught first).
    ASSERT_GE(log.Count(), 1u);
    const LogCapture::Entry& last = log.Entries().back();
    EXPECT_EQ(last.severity, uint32_t(VuvWarning::kWarning));
    EXPECT_NE(last.line.find(std::string(c.named) + " ran past its budget of 10000000 "
                                                    "instructions and was ended"),
              std::string::npos)
        << last.line;
    EXPECT_EQ(lua_gettop(L), 0);
    // A call of several million instructions, well inside a fresh budget, runs whole.
    log.Clear();
    EXPECT_TRUE(LuaHelper::CallGlobalProc(L, "Heavy"));
    EXPECT_EQ(log.Count(), 0u);
  }
  ASSERT_TRUE(script_test::ReadScript(
      script_test::ScriptChunk("spinner", "function ScriptPostLoad() while true do end end"),
      true));
  // Opening runs the main body, which only defines the function; the endless loop starts with
  // CallProcStatus, which returns the call's status instead of whether it was made.
  ASSERT_TRUE(LuaHelper::OpenScript("spinner"));
  log.Clear();
  EXPECT_NE(LuaHelper::CallProcStatus("ScriptPostLoad"), 0);
  EXPECT_TRUE(log.Contains("spinner.lua:1: ScriptPostLoad ran past its budget"));
  EXPECT_STREQ(std::strstr(LuaHelper::LastError(), "ScriptPostLoad"),
               "ScriptPostLoad ran past its budget of 10000000 instructions and was ended");
}

// A quit signal ends a script call that runs on (its loop, or one waiting on the program): the
// program is quitting in order, and the call's end is logged as information, not as an error.
TEST_F(ScriptLuaHelper, AQuitSignalEndsACallAsInformationNotAnError) {
  // Init has to come before the signal is raised: the default action of SIGTERM would end the
  // process.
  ASSERT_TRUE(PlatformEvents::Init());
  ASSERT_NE(NewState(), nullptr);
  lua_register(L, "RaiseQuit", [](lua_State*) -> int {
    // raise returns only after the signal's handler has run, so the quit is already noted when the
    // loop starts.
    raise(SIGTERM);
    return 0;
  });
  const char* kScript = "function Quit() RaiseQuit() while true do end end\n";
  ASSERT_EQ(LuaHelper::RunChunk(L, kScript, std::strlen(kScript), "quit.lua", true), 0);
  log.Clear();
  LuaHelper::CallGlobalProc(L, "Quit");
  ASSERT_GE(log.Count(), 1u);
  for (const LogCapture::Entry& e : log.Entries()) {
    EXPECT_NE(e.severity, uint32_t(VuvWarning::kError)) << e.line;
  }
  // The budget would end this loop as well, so the message is what shows that the quit did.
  EXPECT_TRUE(log.Contains("interrupted: the program is quitting"));
  EXPECT_EQ(lua_gettop(L), 0);
  PlatformEvent e;
  // Emptying the queue also clears the pending quit, which must not be left to end the calls of
  // later tests.
  while (PlatformEvents::Poll(&e)) {
  }
  EXPECT_FALSE(PlatformEvents::QuitSignalPending());
  PlatformEvents::Shutdown();
}

TEST_F(ScriptLuaHelper, ScriptMetatablesCannotRaiseErrorsOutsideAProtectedCall) {
  ASSERT_NE(NewState(), nullptr);
  // Screen and Hello are defined before the global table gets its metatable, since a new global
  // after that would raise the __newindex error.
  ASSERT_EQ(LuaHelper::DoString(L, R"(
    Screen = setmetatable({}, {__index = function() error('index') end})
    function Hello() hello = 1 end
    setmetatable(_G, {__index = function() error('global index') end,
                      __newindex = function() error('global newindex') end})
  )"), 0);
  // The lookup has to bypass metatables: an error from __index with no protected call around it
  // would reach Lua's panic handler and end the process.
  EXPECT_FALSE(LuaHelper::CallGlobalProc(L, "Missing"));
  EXPECT_FALSE(LuaHelper::CallTableProcWThis(L, "Screen", "Show"));
  EXPECT_TRUE(LuaHelper::CallGlobalProc(L, "Hello"));  // its global write errs, protected
  // Register adds a global and so must write past __newindex in the same way; the check below
  // reads it back with lua_rawget to keep out of __index.
  LuaHelper::Register(L, "Fresh", [](lua_State*) -> int { return 0; });
  LuaHelper::CollectGarbage(L);
  EXPECT_TRUE(log.Contains("global newindex"));
  EXPECT_EQ(lua_gettop(L), 0);
  lua_pushstring(L, "Fresh");
  lua_rawget(L, LUA_GLOBALSINDEX);
  EXPECT_TRUE(lua_isfunction(L, -1));
  lua_pop(L, 1);
}

TEST_F(ScriptLuaHelper, CallsPassTheirArgumentsAndLeaveTheStackAsFound) {
  ASSERT_NE(NewState(), nullptr);
  ASSERT_EQ(LuaHelper::DoString(L, R"(
    function Flag(b) got = b end
    Screen = {}
    function Screen:Show(a, b) self.a = a self.b = b end
    function Screen:Text(t) self.t = t end
  )"), 0);
  lua_pushstring(L, "below");  // something of the caller's on the stack

  // A bool argument arrives as the number 1 for true and as nil for false, not as a Lua boolean.
  EXPECT_TRUE(LuaHelper::CallGlobalProc(L, "Flag", true));
  lua_getglobal(L, "got");
  EXPECT_EQ(lua_tonumber(L, -1), 1);
  lua_pop(L, 1);
  EXPECT_TRUE(LuaHelper::CallGlobalProc(L, "Flag", false));
  lua_getglobal(L, "got");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);

  EXPECT_TRUE(LuaHelper::CallTableProcWThis(L, "Screen", "Show", 1.5f, -2.0f));
  // Wide text crosses as raw little-endian bytes with its zero unit: 'h', 'i' and 0 make 6 bytes.
  // They hold zeros, so the comparison goes by length.
  const uint16_t text[] = {'h', 'i', 0};
  EXPECT_TRUE(LuaHelper::CallTableProcWThis(L, "Screen", "Text", text));
  lua_getglobal(L, "Screen");
  float a = 0, b = 0;
  LuaHelper::TableReadVal(L, "a", a, false);
  LuaHelper::TableReadVal(L, "b", b, false);
  EXPECT_EQ(a, 1.5f);
  EXPECT_EQ(b, -2.0f);
  lua_getfield(L, -1, "t");
  size_t size = 0;
  const char* bytes = lua_tolstring(L, -1, &size);
  EXPECT_EQ(std::string(bytes, size), std::string("h\0i\0\0\0", 6));
  lua_pop(L, 2);

  // Missing table, missing field, a field that is not a function, a global that is not one.
  EXPECT_FALSE(LuaHelper::CallTableProcWThis(L, "Nothing", "Show"));
  EXPECT_FALSE(LuaHelper::CallTableProcWThis(L, "Screen", "Hide"));
  // The field a exists, since Show stored 1.5 in it, but a number cannot be called. The misses in
  // this group return false, log nothing and leave the stack as it was.
  EXPECT_FALSE(LuaHelper::CallTableProcWThis(L, "Screen", "a"));
  EXPECT_FALSE(LuaHelper::CallGlobalProc(L, "Screen"));
  EXPECT_FALSE(LuaHelper::CallGlobalProc(L, "Nothing", 1.0f));
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_STREQ(lua_tostring(L, 1), "below");
  EXPECT_EQ(log.Count(), 0u);
}

TEST_F(ScriptLuaHelper, RegisteredFunctionsAreCallableFromScripts) {
  ASSERT_NE(NewState(), nullptr);
  LuaHelper::Register(L, "Twice", [](lua_State* S) -> int {
    lua_pushnumber(S, 2 * luaL_checknumber(S, 1));
    return 1;
  });
  EXPECT_EQ(LuaHelper::DoString(L, "assert(Twice(21) == 42)"), 0);
}

// --- Booleans, wide text and tables ----------------------------------------------------------

TEST_F(ScriptLuaHelper, GetBoolReadsOnlyNilAndFalseAsFalse) {
  ASSERT_NE(NewState(), nullptr);
  lua_pushnil(L);
  lua_pushnumber(L, 0);
  lua_pushboolean(L, 0);
  lua_pushboolean(L, 1);
  lua_pushstring(L, "");
  LuaHelper::PushBool(L, true);
  LuaHelper::PushBool(L, false);
  const bool expected[] = {false, true, false, true, true, true, false};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(LuaHelper::GetBool(L, i + 1), expected[i]) << i + 1;
  // A missing argument reads as true, where lua_toboolean would give 0, so callers cannot tell it
  // from a real true.
  EXPECT_TRUE(LuaHelper::GetBool(L, 8));  // above the top
  EXPECT_TRUE(LuaHelper::GetBool(L, 200));
  EXPECT_FALSE(LuaHelper::GetBool(L, -1));
  EXPECT_EQ(lua_type(L, 6), LUA_TNUMBER);
  EXPECT_EQ(lua_type(L, 7), LUA_TNIL);
}

TEST_F(ScriptLuaHelper, WideTextCrossesAsItsUnitsBytes) {
  ASSERT_NE(NewState(), nullptr);
  // 0xD83D is half of a surrogate pair on its own. The units are copied without conversion, so it
  // crosses unchanged, and 0x20AC becomes the bytes AC 20. With the zero unit that makes 4 units,
  // 8 bytes.
  const uint16_t text[] = {0x0041, 0x20AC, 0xD83D, 0};  // 3 units
  LuaHelper::PushUnicode(L, text);
  size_t size = 0;
  const char* bytes = lua_tolstring(L, -1, &size);
  ASSERT_EQ(size, 8u);
  const uint8_t expected[8] = {0x41, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
  LuaHelper::PushUnicode(L, nullptr);
  EXPECT_EQ(lua_objlen(L, -1), 2u);
}

TEST_F(ScriptLuaHelper, TableWritesAndReads) {
  ASSERT_NE(NewState(), nullptr);
  lua_newtable(L);
  LuaHelper::TableWriteVal(L, "name", "sixchr");
  LuaHelper::TableWriteVal(L, "yes", true);
  LuaHelper::TableWriteVal(L, "no", false);
  LuaHelper::TableWriteVal(L, "count", -7);
  LuaHelper::TableWriteVal(L, "speed", 2.75f);
  const uint16_t wide[] = {'a', 0};
  LuaHelper::TableWriteVal(L, "wide", wide);
  lua_newtable(L);
  lua_setfield(L, -2, "sub");
  lua_pushstring(L, "12.9");
  lua_setfield(L, -2, "numeric");
  lua_pushnumber(L, 1e30);
  lua_setfield(L, -2, "huge");
  lua_pushnumber(L, 0.0 / 0.0);
  lua_setfield(L, -2, "nan");

  // Room for three characters and the terminator, so "sixchr" is cut to "six".
  char buf[4];
  LuaHelper::TableReadVal(L, "name", buf, sizeof buf, true);
  EXPECT_STREQ(buf, "six");
  // The buffer is filled with x so that a read that wrote nothing would show; a table has no text
  // and gives an empty string.
  std::memset(buf, 'x', sizeof buf);
  LuaHelper::TableReadVal(L, "sub", buf, sizeof buf, true);
  EXPECT_STREQ(buf, "");
  LuaHelper::TableReadVal(L, "count", buf, sizeof buf, true);
  EXPECT_STREQ(buf, "-7");
  lua_getfield(L, -1, "count");
  EXPECT_EQ(lua_type(L, -1), LUA_TNUMBER);  // reading as text did not convert the field
  lua_pop(L, 1);

  bool flag = false;
  LuaHelper::TableReadVal(L, "yes", flag);
  EXPECT_TRUE(flag);
  LuaHelper::TableReadVal(L, "no", flag);
  EXPECT_FALSE(flag);

  struct IntCase {
    const char* key;
    int expected;
  };
  // Fractions are cut toward zero (2.75 gives 2, "12.9" gives 12), and text that is no number
  // gives 0. 1e30 and NaN need their own handling, since converting them to int is undefined in
  // C++: they give the largest int and 0.
  const IntCase ints[] = {{"count", -7}, {"speed", 2}, {"numeric", 12}, {"name", 0},
                          {"huge", 2147483647}, {"nan", 0}, {"absent", 0}};
  for (const IntCase& c : ints) {
    // 99 is none of the expected results, so a value left unwritten fails the check.
    int value = 99;
    LuaHelper::TableReadVal(L, c.key, value, false);
    EXPECT_EQ(value, c.expected) << c.key;
  }
  float speed = 0;
  LuaHelper::TableReadVal(L, "speed", speed, false);
  EXPECT_EQ(speed, 2.75f);
  LuaHelper::TableReadVal(L, "name", speed, false);
  EXPECT_EQ(speed, 0.0f);

  LuaHelper::TableWriteNil(L, "name");
  LuaHelper::TableReadVal(L, "name", buf, sizeof buf, false);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(lua_gettop(L), 1);
}

}  // namespace
