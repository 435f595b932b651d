// The script libraries and the older names the game's scripts use.

#include "script/detail/LuaCompat.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "script/LuaHelper.h"
#include "support/LogCapture.h"
#include "ScriptChunkFixture.h"

namespace {

// Gives a test a new state from LuaHelper::NewState and closes it afterwards. The log member is
// destroyed after TearDown has run, so whatever lua_close reports is still captured.
class ScriptLuaCompat : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(L = LuaHelper::NewState(), nullptr); }
  void TearDown() override { lua_close(L); }
  lua_State* L = nullptr;
  LogCapture log;
};

TEST_F(ScriptLuaCompat, OlderNamesBehaveAsScriptsExpect) {
  // An entry is a script that asserts its own results, so a wrong one makes DoString return
  // nonzero. The entries share one state, so globals such as t carry over to later ones. Two
  // expected values show less obvious rules: getn({n = 7}) is 7 because the n field wins over the
  // counted length, and tostring(1/3) is 0.3333, four significant digits. The entry that starts
  // with 'local seen' is two adjacent literals, which the compiler joins into one chunk.
  const char* const checks[] = {
      "t = {} tinsert(t, 'a') tinsert(t, 1, 'b') assert(t[1] == 'b' and t[2] == 'a')",
      "t = {'a', 'b', 'c'} assert(tremove(t) == 'c' and getn(t) == 2)",
      "assert(tremove({'a', 'b'}, 1) == 'a')",
      "assert(getn({1, 2, 3}) == 3 and getn({n = 7}) == 7 and getn({}) == 0)",
      "t = {3, 1, 2} sort(t) assert(t[1] == 1 and t[3] == 3)",
      "assert(strlen('abcd') == 4 and strsub('abcdef', 2, 4) == 'bcd')",
      "local s, e = strfind('hello world', 'wor') assert(s == 7 and e == 9)",
      "assert(format('%d-%s', 5, 'x') == '5-x')",
      "local s, n = gsub('a.b.c', '%.', '/') assert(s == 'a/b/c' and n == 2)",
      "assert(strupper('MixEd') == 'MIXED' and strlower('MixEd') == 'mixed')",
      "assert(strrep('ab', 3) == 'ababab' and strbyte('A') == 65 and strchar(72, 105) == 'Hi')",
      "assert(dostring('return 1 + 2') == 3)",
      "local a, b = dostring('return 4, 5') assert(a == 4 and b == 5)",
      "assert(call(function(a, b) return a + b end, {2, 3}) == 5)",
      "assert(call(function() error('x') end, {}, 'x') == nil)",
      "local seen call(function() error('boom') end, {}, 'x', function(m) seen = m end)"
      " assert(strfind(seen, 'boom'))",
      "local n = 0 foreach({a = 1, b = 2}, function(k, v) n = n + v end) assert(n == 3)",
      "assert(foreach({a = 1}, function(k, v) return k end) == 'a')",
      "local s = '' foreachi({'x', 'y'}, function(i, v) s = s .. i .. v end) assert(s == '1x2y')",
      "assert(tostring(1/3) == '0.3333' and tostring(100) == '100' and tostring(1e10) == '1e+10')",
      "assert(tostring('text') == 'text' and tostring(nil) == 'nil')",
      "assert(type(string) == 'table' and type(math.floor) == 'function')",
      "assert(debug == nil and package == nil and require == nil)",
      "assert(dofile == nil and loadfile == nil and load == nil and loadlib == nil)",
      "assert(newproxy == nil)",
      "assert(loadstring('return 7')() == 7)",
  };
  for (const char* check : checks) {
    EXPECT_EQ(LuaHelper::DoString(L, check), 0) << check;
  }
  // Errors raised under call with 'x' are handed to the script, not logged, so even those entries
  // leave the log empty.
  EXPECT_EQ(log.Count(), 0u) << (log.Count() ? log.Entries()[0].line : "");
}

TEST_F(ScriptLuaCompat, DostringErrorsGiveNilAndAreLogged) {
  // DoString still returns 0 here: dostring logs the inner error and hands nil to the calling
  // script instead of raising it again.
  EXPECT_EQ(LuaHelper::DoString(L, "assert(dostring('error(\"inner\")') == nil)"), 0);
  EXPECT_TRUE(log.Contains("inner"));
  log.Clear();
  EXPECT_EQ(LuaHelper::DoString(L, "assert(dostring('x = = 1') == nil)"), 0);
  EXPECT_EQ(log.Count(), 1u);
}

TEST_F(ScriptLuaCompat, PrintAndWriteGoToTheLogWithShortNumbers) {
  EXPECT_EQ(LuaHelper::DoString(L, "print(2/3, 'x', nil, 12)"), 0);
  EXPECT_EQ(LuaHelper::DoString(L, "io.write('a', 1.5, 'b')"), 0);
  ASSERT_EQ(log.Count(), 2u);
  EXPECT_TRUE(log.Contains("script: 0.6667\tx\tnil\t12"));
  EXPECT_TRUE(log.Contains("script: a1.5b"));
}

TEST_F(ScriptLuaCompat, OperatingSystemFunctionsHaveNoEffect) {
  // mkdtemp replaces the X characters in place, so this must be a writable array rather than a
  // pointer to a literal.
  char dir[] = "/tmp/korvalen_compat_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string kept = std::string(dir) + "/kept.txt";
  std::ofstream(kept) << "data";
  const std::string made = std::string(dir) + "/made.txt";

  lua_pushstring(L, kept.c_str());
  lua_setglobal(L, "kept");
  lua_pushstring(L, made.c_str());
  lua_setglobal(L, "made");
  const char* const checks[] = {
      "assert(io.open(made, 'w') == nil)",
      "assert(io.open(kept, 'r') == nil)",
      "assert(io.lines(kept) == nil and io.popen('true') == nil and io.output(made) == nil)",
      "assert(io.stdout == nil and io.stderr == nil)",
      "assert(os.remove(kept) == nil)",
      "assert(os.rename(kept, made) == nil)",
      "assert(os.execute('touch ' .. made) == nil)",
      "assert(os.getenv('HOME') == nil and os.tmpname() == nil)",
      "os.exit(3)",
      "assert(type(os.time()) == 'number' and type(os.clock()) == 'number')",
  };
  // os.exit(3) is among the checks: it has to return to the script, since ending the process would
  // end the test run here.
  for (const char* check : checks) {
    EXPECT_EQ(LuaHelper::DoString(L, check), 0) << check;
  }
  // The nil results could hide a real effect, so the file system is checked too: kept.txt survives
  // remove and rename, and neither open, rename nor touch created made.txt.
  EXPECT_EQ(access(kept.c_str(), F_OK), 0);
  EXPECT_NE(access(made.c_str(), F_OK), 0);
  std::remove(kept.c_str());
  rmdir(dir);
}

TEST_F(ScriptLuaCompat, PrecompiledChunksRunOnlyFromTrustedFiles) {
  const std::string compiled = script_test::Compile("ran = 'yes'");
  ASSERT_TRUE(vek::script::IsBytecode(compiled.data(), compiled.size()));
  EXPECT_FALSE(vek::script::IsBytecode("ran = 1", 7));

  // The last argument decides: with false, bytecode is refused as a syntax error before any of it
  // runs, so ran stays nil; with true the same bytes run.
  EXPECT_EQ(LuaHelper::RunChunk(L, compiled.data(), compiled.size(), "@addon.lua", false),
            LUA_ERRSYNTAX);
  EXPECT_TRUE(log.Contains("precompiled"));
  lua_getglobal(L, "ran");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);

  EXPECT_EQ(LuaHelper::RunChunk(L, compiled.data(), compiled.size(), "@game.lua", true), 0);
  lua_getglobal(L, "ran");
  EXPECT_STREQ(lua_tostring(L, -1), "yes");
  lua_pop(L, 1);

  // Nor can a script load precompiled text: loadstring, dostring and DoString refuse it.
  lua_pushlstring(L, compiled.data(), compiled.size());
  // The bytes were pushed with their length because bytecode can hold zero bytes, which would cut
  // a C string short.
  lua_setglobal(L, "blob");
  // ran still holds 'yes' from the accepted run, so it is set to nil first; otherwise the last
  // check could not tell whether a refused load had run.
  EXPECT_EQ(LuaHelper::DoString(L, "ran = nil local f, m = loadstring(blob)"
                                   " assert(f == nil and strfind(m, 'precompiled'))"),
            0);
  EXPECT_EQ(LuaHelper::DoString(L, "assert(dostring(blob) == nil)"), 0);
  EXPECT_EQ(LuaHelper::DoString(L, compiled.c_str()), LUA_ERRSYNTAX);
  lua_getglobal(L, "ran");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
}

}  // namespace
