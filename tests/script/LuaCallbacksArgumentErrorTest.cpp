// A script's argument error inside a row costs nothing: the script machine is built as C, so
// the error leaves the row by a long jump that runs no destructor. Every row that builds an
// object with a destructor (a file name copy, a sound handle) is called with a bad argument
// after it, many times, and the sanitizer build's leak detector must find nothing.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>

#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "sound/snd/SndEngineBase.h"
#include "ui/VuvMovie.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define KORVALEN_LEAK_DETECTION 1
#else
#define KORVALEN_LEAK_DETECTION 0
#endif

namespace {

VuvMovie* gErrorMovie = nullptr;

class ScriptArgumentErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    Snd::EngineBase::Open();  // the stream slots
    movie = std::make_unique<VuvMovie>();
    gErrorMovie = movie.get();
    Lua_Callbacks::Services s;
    s.movie = [] { return gErrorMovie; };  // the movie rows read their arguments only with one
    Lua_Callbacks::SetServices(s);
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    Lua_Callbacks::Init(L);
  }
  void TearDown() override {
    lua_close(L);
    Lua_Callbacks::SetServices({});
    movie.reset();
    gErrorMovie = nullptr;
    Snd::EngineBase::Close();
  }

  std::unique_ptr<VuvMovie> movie;
  lua_State* L = nullptr;
};

TEST_F(ScriptArgumentErrors, ARowsArgumentErrorLeaksNothing) {
#if !KORVALEN_LEAK_DETECTION
  GTEST_SKIP() << "the leak detector comes with the sanitizer build";
#else
  // Names longer than a string keeps inside itself, so that a copy takes memory of its own.
  const std::string longName = "'a_stream_or_movie_file_name_longer_than_any_small_string'";
  struct Case {
    const char* row;
    std::string arguments;  // a bad one after the name the row copies
  };
  const Case cases[] = {
      {"OpenAudioStream", longName + ", {}"},
      {"PlayAudioStream", longName + ", 'stream', {}"},
      {"PlayAudioStream", longName + ", 'stream', 'segment', 1, 'bus', {}"},
      {"PlayAudioStreamUsingProperties", longName + ", {}"},
      {"PlayAudioStreamUsingProperties", longName + ", 'properties', {}"},
      {"AudioStreamAppendSegments", longName + ", 'stream', {}"},
      {"ScriptCB_OpenMovie", longName + ", {}"},
      {"ScriptCB_SndPlaySound", longName + ", {}"},
      {"ScriptCB_SndPlaySound", longName + ", 1, {}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + "(" + c.arguments + ")");
    const std::string loop = "for i = 1, 200 do local ok, e = pcall(" + std::string(c.row) + ", " +
                             c.arguments + ") if ok then error('no error') end end";
    ASSERT_EQ(LuaHelper::DoString(L, loop.c_str()), 0);
    lua_settop(L, 0);
    // The report on standard error names the row's allocation stack.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  }
#endif
}

}  // namespace
