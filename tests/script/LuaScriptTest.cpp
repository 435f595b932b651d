// Interface script states, held "scr_" scripts and camera paths.

#include "script/LuaScript.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/VekFile.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "script/LuaEventManager.h"
#include "script/LuaHelper.h"
#include "script/LuaScriptFactory.h"
#include "script/callbacks/LuaCallbacks.h"
#include "support/LogCapture.h"
#include "support/TempFile.h"
#include "ScriptChunkFixture.h"

namespace {

using script_test::ScriptChunk;

// A "Lua" heap that reports how much it has free, and the blocks each heap holds.
size_t sLuaHeapFree = 1 << 20;
// Goes up in tempAllocate and down in tempFree, so it is the number of temp blocks now live.
// TearDown expects it back at zero, which catches a body left behind or freed through the wrong
// heap.
int sTempBlocks = 0;
// Starts from the default backing and replaces three of its functions, so the others keep their
// normal behaviour. The lambdas capture nothing and work on the file-level variables above, which
// a test can change while the backing is installed.
LuaMemoryBacking TrackingBacking() {
  LuaMemoryBacking backing = LuaDefaultMemoryBacking();
  backing.heapFreeBytes = [] { return sLuaHeapFree; };
  backing.tempAllocate = [](size_t bytes) {
    ++sTempBlocks;
    return std::malloc(bytes);
  };
  backing.tempFree = [](void* block) {
    --sTempBlocks;
    std::free(block);
  };
  return backing;
}
// Has static storage because SetMemoryBacking is given its address, which must stay valid while
// tests run.
const LuaMemoryBacking kTrackingBacking = TrackingBacking();

class ScriptLuaScript : public ::testing::Test {
 protected:
  void SetUp() override {
    sLuaHeapFree = 1 << 20;
    sTempBlocks = 0;
    LuaHelper::SetMemoryBacking(&kTrackingBacking);
  }
  // The order matters. Cleanup drops the scripts a test still holds, so the temp block count can
  // be checked after it, and the tracking backing goes last so that those bodies are released
  // through the functions that allocated them.
  void TearDown() override {
    LuaScript::SetHooks({});
    LuaScriptFactory::Cleanup();
    EXPECT_EQ(sTempBlocks, 0);
    LuaHelper::SetMemoryBacking(nullptr);
  }
  static std::string Global(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
    lua_pop(L, 1);
    return value;
  }
  LogCapture log;
};

TEST_F(ScriptLuaScript, AHeldScriptRunsOnceAndIsFreed) {
  ASSERT_TRUE(script_test::ReadScript(ScriptChunk("shell_interface", "runs = (runs or 0) + 1"), true));
  const auto* record = LuaScriptFactory::Find(VekHash("shell_interface"));
  ASSERT_NE(record, nullptr);
  // The script text is 22 characters long, and the spare byte makes 23.
  EXPECT_EQ(record->bodySize, 23u);  // the script and its spare byte
  EXPECT_EQ(LuaScriptFactory::GetScriptMemUsage(), 23);

  LuaScript script;
  ASSERT_NE(script.GetState(), nullptr);
  EXPECT_EQ(LuaEventManager::_pLuaState, script.GetState());
  EXPECT_EQ(script.LoadScript("SHELL_INTERFACE"), 0);  // names fold case
  EXPECT_EQ(Global(script.GetState(), "runs"), "1");
  // The record outlives the run, so the pointer found earlier is still good here. Just its body is
  // gone, which takes the memory use from 23 back to 0.
  EXPECT_EQ(record->body, nullptr);
  EXPECT_EQ(LuaScriptFactory::GetScriptMemUsage(), 0);

  // A record whose body is spent gives the same result as a name that was never read. The counter
  // still being "1" shows that the script did not run again.
  EXPECT_EQ(script.LoadScript("shell_interface"), LuaScript::kNotFound);
  EXPECT_EQ(script.LoadScript("never_read"), LuaScript::kNotFound);
  EXPECT_EQ(Global(script.GetState(), "runs"), "1");
  EXPECT_EQ(LuaScriptFactory::GetCount(), 1);  // the record stays
}

TEST_F(ScriptLuaScript, ReadsScriptChunksFromALevelFile) {
  // A level file holding two "scr_" chunks, read as the level loader reads it.
  ChunkWriter w;
  w.Begin("ucfb");
  const std::vector<uint8_t> first = script_test::ScriptChunk("one", "one = 1");
  const std::vector<uint8_t> second = script_test::ScriptChunk("two", "two = 2");
  w.Bytes(first);
  w.Bytes(second);
  w.End();
  TempFile path("level");
  ASSERT_TRUE(w.Save(path.Path()));

  VekFile file;
  ASSERT_TRUE(file.Open(path.c_str()));
  // Walks the children of the outer chunk one at a time and hands those tagged "scr_" to the
  // factory.
  VekFileChunk level(&file);
  while (level.HasNextChild()) {
    VekFileChunk chunk = level.ReadNextChild();
    if (chunk.GetId() == vek::chunk::MakeTag("scr_")) {
      EXPECT_TRUE(LuaScriptFactory::Read(chunk, true));
    }
  }
  EXPECT_EQ(LuaScriptFactory::GetCount(), 2);
  LuaScript script;
  // Loaded in the reverse of their order in the file, so the lookup has to go by name and not by
  // position.
  EXPECT_EQ(script.LoadScript("two"), 0);
  EXPECT_EQ(script.LoadScript("one"), 0);
  EXPECT_EQ(Global(script.GetState(), "one"), "1");
  EXPECT_EQ(Global(script.GetState(), "two"), "2");
}

TEST_F(ScriptLuaScript, ScriptsThatFailAreLoggedAndFreedAllTheSame) {
  ASSERT_TRUE(script_test::ReadScript(ScriptChunk("syntax", "x = = 2"), true));
  // The assignment to y runs before the concatenation with nil raises the error. A failed script
  // is not rolled back, so y is still "1" at the end of the test.
  ASSERT_TRUE(script_test::ReadScript(ScriptChunk("runtime", "y = 1 local z = nil .. 'a'"), true));
  LuaScript script;
  EXPECT_EQ(script.LoadScript("syntax"), LUA_ERRSYNTAX);
  // The message names the chunk as the script's name plus ".lua", followed by the line number.
  EXPECT_TRUE(log.Contains("syntax.lua:1:"));
  EXPECT_EQ(script.LoadScript("runtime"), LUA_ERRRUN);
  EXPECT_TRUE(log.Contains("runtime.lua:1:"));
  EXPECT_EQ(log.Entries().back().severity, uint32_t(VuvWarning::kError));
  EXPECT_EQ(LuaScriptFactory::Find(VekHash("syntax"))->body, nullptr);
  EXPECT_EQ(LuaScriptFactory::Find(VekHash("runtime"))->body, nullptr);
  EXPECT_EQ(Global(script.GetState(), "y"), "1");
  // Neither failure may leave its error message on the stack, or a long-lived state would grow
  // with each bad script.
  EXPECT_EQ(lua_gettop(script.GetState()), 0);
}

TEST_F(ScriptLuaScript, DuplicateNamesFindTheFirstUntilItIsRemoved) {
  ASSERT_TRUE(script_test::ReadScript(ScriptChunk("addme", "which = 'first'"), false));
  // Reading a name twice adds a second record and does not replace the first.
  ASSERT_TRUE(script_test::ReadScript(ScriptChunk("addme", "which = 'second'"), false));
  LuaScript script;
  EXPECT_EQ(script.LoadScript("addme"), 0);
  EXPECT_EQ(Global(script.GetState(), "which"), "first");
  // The spent first record still hides the second, so the load fails although a body of that name
  // is held.
  EXPECT_EQ(script.LoadScript("addme"), LuaScript::kNotFound);  // the first is spent

  // Takes out one record per call, the first of that name: the count goes from 2 to 1 and the
  // second script can now be found.
  LuaScript::RemoveScript("addme");
  EXPECT_EQ(LuaScriptFactory::GetCount(), 1);
  EXPECT_EQ(script.LoadScript("addme"), 0);
  EXPECT_EQ(Global(script.GetState(), "which"), "second");
  LuaScript::RemoveScript("addme");
  LuaScript::RemoveScript("addme");  // none left: nothing happens
  EXPECT_EQ(LuaScriptFactory::GetCount(), 0);
}

TEST_F(ScriptLuaScript, PurgeAndCleanupFreeEveryHeldBody) {
  ASSERT_TRUE(script_test::ReadScript(ScriptChunk("a", "a = 1"), true));
  ASSERT_TRUE(script_test::ReadScript(ScriptChunk("b", "b = 1"), true));
  LuaScript::RemoveScript("b");  // unlinked, but its body is still held
  // Must free a's body, which has a record, and b's, which can no longer be found by name. The
  // zero memory use covers both, while a's record stays and gives the count of 1.
  LuaScriptFactory::PurgeUnused();
  EXPECT_EQ(LuaScriptFactory::GetScriptMemUsage(), 0);
  EXPECT_EQ(LuaScriptFactory::Find(VekHash("a"))->body, nullptr);
  EXPECT_EQ(LuaScriptFactory::GetCount(), 1);
  ASSERT_TRUE(script_test::ReadScript(ScriptChunk("c", "c = 1"), true));
  LuaScriptFactory::Cleanup();  // the sanitizers see any body left behind
  EXPECT_EQ(LuaScriptFactory::GetCount(), 0);
  EXPECT_EQ(LuaScriptFactory::Find(VekHash("c")), nullptr);
}

TEST_F(ScriptLuaScript, BodiesGoToTheTempHeapWhileTheLuaHeapIsLow) {
  // The heap is picked when the chunk is read, so the free size is set before each read. The limit
  // itself still counts as low: exactly kLowLuaHeapBytes free sends the body to the temp heap (1),
  // and one byte more keeps it in the "Lua" heap (0).
  sLuaHeapFree = LuaScriptFactory::kLowLuaHeapBytes;
  ASSERT_TRUE(script_test::ReadScript(ScriptChunk("low", "x = 1"), true));
  sLuaHeapFree = LuaScriptFactory::kLowLuaHeapBytes + 1;
  ASSERT_TRUE(script_test::ReadScript(ScriptChunk("high", "x = 1"), true));
  EXPECT_EQ(LuaScriptFactory::Find(VekHash("low"))->bodyHeap, 1);
  EXPECT_EQ(LuaScriptFactory::Find(VekHash("high"))->bodyHeap, 0);
  EXPECT_EQ(sTempBlocks, 1);
  LuaScript script;
  EXPECT_EQ(script.LoadScript("low"), 0);
  // The body went back to the heap it came from, not to the one that would be picked now that the
  // free size is above the limit.
  EXPECT_EQ(sTempBlocks, 0);
}

TEST_F(ScriptLuaScript, PrecompiledBodiesRunOnlyWhenTrusted) {
  // Both scripts hold the same bytes, so the flag passed to ReadScript is what makes their results
  // differ.
  const std::string compiled = script_test::Compile("compiled = 'ran'");
  ASSERT_TRUE(script_test::ReadScript(ScriptChunk("game", compiled), true));
  ASSERT_TRUE(script_test::ReadScript(ScriptChunk("addon", compiled), false));
  LuaScript script;
  EXPECT_EQ(script.LoadScript("addon"), LUA_ERRSYNTAX);
  EXPECT_TRUE(log.Contains("precompiled"));
  EXPECT_EQ(Global(script.GetState(), "compiled"), "<none>");
  EXPECT_EQ(LuaScriptFactory::Find(VekHash("addon"))->body, nullptr);
  EXPECT_EQ(script.LoadScript("game"), 0);
  EXPECT_EQ(Global(script.GetState(), "compiled"), "ran");
}

// A "scr_" chunk with a NAME child of the given bytes and a BODY "x = 1".
std::vector<uint8_t> ChunkWithName(const std::string& nameBytes) {
  ChunkWriter w;
  w.Begin("scr_");
  // The bytes go in as given, with no terminator added, so a caller can build a name that lacks
  // one.
  w.Chunk("NAME", std::span<const uint8_t>(
                      reinterpret_cast<const uint8_t*>(nameBytes.data()), nameBytes.size()));
  w.Chunk("BODY", script_test::BodyBytes("x = 1"));
  w.End();
  return w.Data();
}

TEST_F(ScriptLuaScript, MalformedChunksAreSkipped) {
  // Built by count, because std::string("\0") would stop at the NUL and be empty.
  const std::string nul(1, '\0');
  // The BODY's size (offset 4 of its header) made to run past the chunk.
  std::vector<uint8_t> pastEnd;
  {
    ChunkWriter w;
    w.Begin("scr_");
    w.Chunk("NAME", std::string("ok"));
    // Chunk returns the offset of the child's header, which the patch below needs to reach the
    // size field.
    const size_t body = w.Chunk("BODY", script_test::BodyBytes("x = 1"));
    w.End();
    w.PatchU32(body + 4, 1000);
    pastEnd = w.Data();
  }
  std::vector<uint8_t> noName;
  {
    ChunkWriter w;
    w.Begin("scr_");
    w.Chunk("BODY", script_test::BodyBytes("x = 1"));
    w.End();
    noName = w.Data();
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    const char* warning;
  };
  // The first two cases share a warning because both lack a NUL where one is needed. 256
  // characters put it at index 256, one past the last allowed place, and "abc" has none at all.
  const Case cases[] = {
      {"a name of 256 characters", ChunkWithName(std::string(256, 'n') + nul),
       "NAME is longer than 255"},
      {"an unterminated name", ChunkWithName("abc"), "NAME is longer than 255"},
      {"no name", noName, "without a name"},
      {"a child past the end", pastEnd, "runs past"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a warning from the case before cannot satisfy the check.
    log.Clear();
    EXPECT_FALSE(script_test::ReadScript(c.data, true)) << c.what;
    EXPECT_TRUE(log.Contains(c.warning)) << c.what;
  }
  EXPECT_EQ(LuaScriptFactory::GetCount(), 0);
  EXPECT_EQ(LuaScriptFactory::GetScriptMemUsage(), 0);

  // 255 characters are still a name.
  const std::string name(255, 'n');
  EXPECT_TRUE(script_test::ReadScript(ChunkWithName(name + nul), true));
  LuaScript script;
  EXPECT_EQ(script.LoadScript(name.c_str()), 0);

  // An empty BODY keeps the record, with nothing to run.
  ChunkWriter w;
  w.Begin("scr_");
  w.Chunk("NAME", std::string("empty"));
  w.Chunk("BODY");
  w.End();
  // Reading succeeds, but loading finds no body and answers as it does for a spent script.
  EXPECT_TRUE(script_test::ReadScript(w.Data(), true));
  EXPECT_EQ(script.LoadScript("empty"), LuaScript::kNotFound);
}

TEST_F(ScriptLuaScript, ScriptFunctionArgumentsAreChecked) {
  LuaScript script;
  lua_State* L = script.GetState();
  // A small function that passes its arguments through the two checked readers, so the script
  // lines below can test what they convert and what they refuse.
  LuaHelper::Register(L, "Describe", [](lua_State* S) -> int {
    const char* text = LuaScript::ReadLuaString(S, 1);
    const double number = LuaScript::ReadLuaNumber(S, 2);
    lua_pushfstring(S, "%s:%f", text, number);
    return 1;
  });
  EXPECT_EQ(LuaHelper::DoString(L, "assert(Describe('a', '2') == 'a:2')"), 0);
  EXPECT_EQ(LuaHelper::DoString(L, "assert(Describe(5, 1) == '5:1')"), 0);
  // A table is no string, so the reader raises a Lua error that ends the call and comes out of
  // DoString as LUA_ERRRUN.
  EXPECT_EQ(LuaHelper::DoString(L, "Describe({}, 1)"), LUA_ERRRUN);
  EXPECT_TRUE(log.Contains("bad argument sent to Lua API function"));
  log.Clear();
  EXPECT_EQ(LuaHelper::DoString(L, "Describe('a', 'b')"), LUA_ERRRUN);
  EXPECT_TRUE(log.Contains("bad argument sent to Lua API function"));
}

// --- Camera paths ------------------------------------------------------------------------------

class ScriptCamPath : public ScriptLuaScript {
 protected:
  void SetUp() override {
    ScriptLuaScript::SetUp();
    L = script.GetState();
  }
  // True if the global is a table without entries. The nil pushed after the type check is the key
  // that starts lua_next, which returns 0 at once on an empty table. On a non-empty one it leaves
  // a key and a value behind, so the stack is cleared whatever happened.
  bool PathIsEmptyTable(const char* name) {
    lua_getglobal(L, name);
    const bool empty = lua_istable(L, -1) && (lua_pushnil(L), lua_next(L, -2) == 0);
    lua_settop(L, 0);
    return empty;
  }
  LuaScript script;
  lua_State* L = nullptr;
};

TEST_F(ScriptCamPath, ReadsKeysAndReleasesTheTable) {
  ASSERT_EQ(LuaHelper::DoString(L, R"(
    Crouch = { Size = 2.9,
      Vec = {{1, 2, 3}, {4, 5, 6}}, Slope = {{0.5, 0, 0}, {0, 0.5, 0}},
      Ore = {{0, 90, 0}, {0, 180, 0}}, RSlope = {{1, 1, 1}, {2, 2, 2}},
      Time = {0, 0.25} })"), 0);
  CamPathInfo info{};
  ASSERT_TRUE(LuaScript::ReadCamPath(L, "Crouch", &info));
  // The fraction of 2.9 is dropped, not rounded. Lua's keys count from 1 and the arrays from 0, so
  // the x of Vec[1] is the 4 of the second key.
  EXPECT_EQ(info.Size, 2);
  EXPECT_EQ(info.Vec[1].x, 4.0f);
  EXPECT_EQ(info.Vec[1].z, 6.0f);
  EXPECT_EQ(info.Slope[0].x, 0.5f);
  EXPECT_EQ(info.Ore[1].y, 180.0f);
  EXPECT_EQ(info.RSlope[1].z, 2.0f);
  EXPECT_EQ(info.Time[1], 0.25f);
  EXPECT_EQ(info.Vec[2].x, 0.0f);
  // Reading empties the table but leaves the global in place, so the key data can be collected.
  EXPECT_TRUE(PathIsEmptyTable("Crouch"));
  EXPECT_EQ(log.Count(), 0u);
}

TEST_F(ScriptCamPath, SizeZeroOrMissingReadsNoKeys) {
  ASSERT_EQ(LuaHelper::DoString(L, "Land = { Vec = {{1, 2, 3}} } Jump = { Size = 0 }"), 0);
  for (const char* name : {"Land", "Jump"}) {
    CamPathInfo info{};
    // Starts at a wrong value to show that the read overwrites it with 0. Land has a Vec but no
    // Size, so its key is ignored.
    info.Size = 5;
    ASSERT_TRUE(LuaScript::ReadCamPath(L, name, &info));
    EXPECT_EQ(info.Size, 0);
    EXPECT_EQ(info.Vec[0].x, 0.0f);
    EXPECT_TRUE(PathIsEmptyTable(name));
  }
  // With no keys to read, the absent member tables are not worth a warning, unlike in a path whose
  // Size is above 0.
  EXPECT_EQ(log.Count(), 0u);
}

TEST_F(ScriptCamPath, SizeAboveSixReadsSixKeys) {
  ASSERT_EQ(LuaHelper::DoString(L, R"(
    local function keys(n) local t = {} for i = 1, n do t[i] = {i, i, i} end return t end
    local times = {} for i = 1, 7 do times[i] = i end
    Land = { Size = 7, Vec = keys(7), Slope = keys(7), Ore = keys(7), RSlope = keys(7),
             Time = times })"), 0);
  CamPathInfo info{};
  ASSERT_TRUE(LuaScript::ReadCamPath(L, "Land", &info));
  // Size is cut to 6 and the seventh key is dropped. Since key i holds the value i, the last one
  // kept, at index 5, reads 6.
  EXPECT_EQ(info.Size, 6);
  EXPECT_EQ(info.Vec[5].x, 6.0f);
  EXPECT_EQ(info.Time[5], 6.0f);
  EXPECT_TRUE(log.Contains("Size 7 is more than 6 keys"));
}

TEST_F(ScriptCamPath, MembersAndKeysThatAreNoTablesReadAsZeroWithAWarning) {
  ASSERT_EQ(LuaHelper::DoString(L, R"(
    Roll = { Size = 2, Vec = {{1, 2, 3}, 5}, Time = {1, 2} }
    Neg = { Size = -3 })"), 0);
  CamPathInfo info{};
  ASSERT_TRUE(LuaScript::ReadCamPath(L, "Roll", &info));
  // Bad members do not fail the read or change Size. The 5 in place of a key and the absent Slope
  // are left at zero with a warning, and Time is still read.
  EXPECT_EQ(info.Size, 2);
  EXPECT_EQ(info.Vec[0].y, 2.0f);
  EXPECT_EQ(info.Vec[1].x, 0.0f);
  EXPECT_EQ(info.Time[1], 2.0f);
  EXPECT_TRUE(log.Contains("Vec key 2 is not a table"));
  EXPECT_TRUE(log.Contains("Slope is not a table"));
  // A negative Size is taken as 0, and the path still counts as read. False is kept for a global
  // that does not exist.
  ASSERT_TRUE(LuaScript::ReadCamPath(L, "Neg", &info));
  EXPECT_EQ(info.Size, 0);
  EXPECT_FALSE(LuaScript::ReadCamPath(L, "NotThere", &info));
  EXPECT_EQ(lua_gettop(L), 0);
}

// A coordinate or time that is not a number, met while an interface script runs "globals":
// the script error ends that script; the paths read before it reached the camera.
TEST_F(ScriptCamPath, ANonNumericCoordinateOrTimeEndsTheScriptThatRanGlobals) {
  struct Case {
    const char* crouch;   // the third path, after RollLeft and RollRight
    const char* warning;  // names the element
  };
  // Each case stops in a different member. In the second, {1, 2} has no third element, and a
  // missing number is treated like a wrong one. In the third, the absent Vec and other tables do
  // not stop the read, so it gets as far as Time.
  const Case cases[] = {
      {"Crouch = { Size = 1, Vec = {{1, 'x', 3}} }", "Crouch': Vec element 2 is not a number"},
      {"Crouch = { Size = 1, Vec = {{1, 2, 3}}, Slope = {{0, 0, 0}}, Ore = {{0, 0, 0}},"
       " RSlope = {{1, 2}} }",
       "Crouch': RSlope element 3 is not a number"},
      {"Crouch = { Size = 2, Time = {0, {}} }", "Crouch': Time element 2 is not a number"},
  };
  // Static so that the hook's lambda can use it without a capture.
  static std::vector<int> received;
  LuaScript::Hooks hooks;
  hooks.setCamPath = [](LuaScript::CamPath path, const CamPathInfo&) {
    received.push_back(int(path));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crouch);
    LuaScript::SetHooks(hooks);
    received.clear();
    log.Clear();
    LuaScript ifScript;
    lua_State* S = ifScript.GetState();
    LuaHelper::Register(S, "ScriptCB_DoFile", Lua_Callbacks::ScriptCB_DoFile);
    ASSERT_TRUE(script_test::ReadScript(ScriptChunk("globals", c.crouch), true));
    ASSERT_TRUE(script_test::ReadScript(
        ScriptChunk("iface", "ScriptCB_DoFile('globals') reached = 'yes'"), true));
    // The error starts in the path reading that follows "globals", passes out through
    // ScriptCB_DoFile and ends "iface" too, so the assignment to reached is never run.
    EXPECT_EQ(ifScript.LoadScript("iface"), LUA_ERRRUN);
    EXPECT_EQ(Global(S, "reached"), "<none>");
    EXPECT_TRUE(log.Contains(c.warning));
    EXPECT_TRUE(log.Contains("bad argument sent to Lua API function"));
    // "globals" defines neither roll path, yet both are handed over, since an absent path does not
    // stop the sequence. Crouch fails before its own call to the hook.
    EXPECT_EQ(received, (std::vector<int>{LuaScript::kRollLeft, LuaScript::kRollRight}));
    LuaScript::SetHooks({});
    // Records stay after their scripts have run. Without this, the next case's "globals" would be
    // hidden behind the spent one.
    LuaScriptFactory::Cleanup();
  }
}

TEST_F(ScriptCamPath, GlobalsInAnyCaseHandsAllEightPathsToTheCamera) {
  static std::vector<std::pair<int, int>> received;
  // The vector is static and would otherwise keep its entries if the test is repeated in one
  // process.
  received.clear();
  LuaScript::Hooks hooks;
  hooks.setCamPath = [](LuaScript::CamPath path, const CamPathInfo& info) {
    received.emplace_back(int(path), info.Size);
  };
  LuaScript::SetHooks(hooks);
  ASSERT_TRUE(script_test::ReadScript(
      ScriptChunk("globals", "RollRight = { Size = 1, Time = {0.5} } Land = { Size = 2 }"), true));
  EXPECT_EQ(LuaScript::LoadScript("GLOBALS", L), 0);
  // All eight paths arrive in enum order, defined or not. Crouch is absent from the script and
  // comes with Size 0, while Land keeps its Size of 2 although it has no key tables.
  ASSERT_EQ(received.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(received[i].first, i);
  EXPECT_EQ(received[LuaScript::kRollRight].second, 1);
  EXPECT_EQ(received[LuaScript::kLand].second, 2);
  EXPECT_EQ(received[LuaScript::kCrouch].second, 0);
  EXPECT_TRUE(PathIsEmptyTable("Land"));
}

}  // namespace
