// The movie rows of the interface table over a real movie player: a writer-made movie file
// and "mcfg" records, reached through the program's services.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/VekHash.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "sound/snd/SndBus.h"
#include "support/ConfigChunkFile.h"
#include "support/TempFolder.h"
#include "tests/script/ScriptRowHarness.h"
#include "tools/movie/MovieConfigWriter.h"
#include "tools/movie/MovieWriter.h"
#include "ui/VuvMovie.h"

namespace {

namespace mw = movie_writer;
using script_rows::Answer;
using script_rows::Arg;
using script_rows::RowSpec;

// Texts read by the checking reader: a missing one is the auxiliary error, except where the
// row first counts its arguments and leaves quietly.
constexpr script_rows::ArgSpec kCountedText{Arg::kText, Answer::kNothing, Answer::kAuxiliaryError};
constexpr script_rows::ArgSpec kLooseInteger{Arg::kInteger, Answer::kNothing, Answer::kTaken};

const std::vector<RowSpec>& MovieRows() {
  static const std::vector<RowSpec> rows = {
      {"ScriptCB_OpenMovie", {kCountedText, kCountedText}, 0, Answer::kNothing},
      {"ScriptCB_CloseMovie", {}},
      {"ScriptCB_PlayMovie",
       {kCountedText, kLooseInteger, kCountedText, kLooseInteger, kLooseInteger, kLooseInteger,
        kLooseInteger},
       0,
       Answer::kNothing},
      {"ScriptCB_StopMovie", {}},
      {"ScriptCB_IsMoviePlaying", {}, 1},
      {"ScriptCB_AreMoviePropertiesPlaying", {script_rows::Checked(Arg::kText)}, 1},
      {"ScriptCB_IsPropertyPlayingNow", {script_rows::Checked(Arg::kText)}, 1},
      {"ScriptCB_SetMovieAudioBus", {script_rows::Checked(Arg::kText)}},
  };
  return rows;
}

VuvMovie* gRowMovie = nullptr;
std::string gMovieFolder;

class ScriptMovieRows : public ::testing::Test {
 protected:
  void SetUp() override {
    mw::ClipSpec spec;
    mw::SaveFile(folder.File("film.mov"), mw::WriteMovie("film", {{"one", mw::EncodeClip(spec)}}));
    // The current add-on's copy ("dc:" names), a movie of its own name.
    mw::SaveFile(folder.File("addon_film.mov"), mw::WriteMovie("addon_film", {{"one", mw::EncodeClip(spec)}}));
    ChunkWriter w;
    MovieConfigWriter m(w);
    m.Begin();
    for (const char* name : {"first", "second"}) {
      m.BeginRecord(name);
      m.Word(MovieConfigWriter::kName, VekHash(name).Get());
      m.Segments({{"one"}});
      m.EndRecord();
    }
    m.End();
    ReadSavedChunk(w, [](VekFileChunk& c) { VuvMovie::Properties::Load(c, false); });
    movie = std::make_unique<VuvMovie>();
    gRowMovie = movie.get();
    gMovieFolder = folder.Path();
    Lua_Callbacks::Services s;
    s.movie = [] { return gRowMovie; };
    s.movieFullName = [](const char* name, bool addOn, char* out, size_t size) {
      if (std::strstr(name, "..")) return false;
      std::snprintf(out, size, "%s%s%s.mov", gMovieFolder.c_str(), addOn ? "addon_" : "", name);
      return true;
    };
    Lua_Callbacks::SetServices(s);
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    Lua_Callbacks::Init(L);
  }
  void TearDown() override {
    lua_close(L);
    Lua_Callbacks::SetServices({});
    movie.reset();
    VuvMovie::Properties::DestroyAll();
  }
  void Run(const std::string& text) {
    EXPECT_EQ(LuaHelper::DoString(L, text.c_str()), 0) << text;
    lua_settop(L, 0);
  }
  bool Playing() {
    Run("playing = ScriptCB_IsMoviePlaying()");
    lua_getglobal(L, "playing");
    const bool b = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return b;
  }

  TempFolder folder;
  std::unique_ptr<VuvMovie> movie;
  lua_State* L = nullptr;
};

TEST_F(ScriptMovieRows, OpenPlayStopAndClose) {
  Run("ScriptCB_OpenMovie(\"film\", \"\")");
  ASSERT_TRUE(movie->IsOpen());
  Run("ScriptCB_PlayMovie(\"first\", 1, \"\", 0, 0, 64)");  // six arguments: nothing
  EXPECT_FALSE(Playing());
  Run("ScriptCB_PlayMovie(\"nobody\", 1, \"\", 0, 0, 64, 32)");  // unknown record: nothing
  EXPECT_FALSE(Playing());
  Run("ScriptCB_PlayMovie(\"first\", 1, \"second\", 5, 6, 64, 32)");
  EXPECT_TRUE(Playing());
  Run("a = ScriptCB_AreMoviePropertiesPlaying(\"second\") b = ScriptCB_AreMoviePropertiesPlaying(\"none\")");
  lua_getglobal(L, "a");
  lua_getglobal(L, "b");
  EXPECT_TRUE(lua_toboolean(L, -2));
  EXPECT_FALSE(lua_toboolean(L, -1));
  lua_settop(L, 0);
  Run("ScriptCB_StopMovie()");
  EXPECT_FALSE(Playing());
  Run("ScriptCB_CloseMovie()");
  EXPECT_FALSE(movie->IsOpen());
  // A name that leaves its folder opens nothing.
  Run("ScriptCB_OpenMovie(\"..\\\\film\", \"\")");
  EXPECT_FALSE(movie->IsOpen());
  // "dc:" in any letter case names the current add-on's file, without the prefix.
  Run("ScriptCB_OpenMovie(\"DC:film\", \"\")");
  ASSERT_TRUE(movie->IsOpen());
  ASSERT_NE(movie->GetInfo(), nullptr);
  EXPECT_EQ(movie->GetInfo()->GetHashID(), VekHash("addon_film").Get());
  EXPECT_EQ(movie->GetOpenedPropertiesHash(), 0u);  // an empty properties name is none
  // The properties name goes with the file; closing forgets it.
  Run("ScriptCB_OpenMovie(\"film\", \"first\")");
  ASSERT_TRUE(movie->IsOpen());
  EXPECT_EQ(movie->GetOpenedPropertiesHash(), VekHash("first").Get());
  Run("ScriptCB_CloseMovie()");
  EXPECT_EQ(movie->GetOpenedPropertiesHash(), 0u);
}

TEST_F(ScriptMovieRows, EveryMovieRowAnswersTheRowTest) {
  for (const RowSpec& row : MovieRows()) {
    SCOPED_TRACE(row.name);
    script_rows::CheckRow(L, row);
  }
  // Once more with a film playing, so the play row's numbers reach the player.
  Run("ScriptCB_OpenMovie(\"film\", \"\")");
  for (const char* size : {"0/0", "1e300", "-1e300"}) {
    Run(std::string("ScriptCB_PlayMovie(\"first\", 0, \"\", ") + size + ", " + size + ", " +
        size + ", " + size + ")");
    EXPECT_TRUE(Playing()) << size;
  }
}

// The properties playing now are the first ones only; the audio bus is found by name and an
// empty name clears it.
TEST_F(ScriptMovieRows, PropertiesPlayingNowAndTheAudioBus) {
  Run("ScriptCB_OpenMovie(\"film\", \"\") ScriptCB_PlayMovie(\"first\", 0, \"second\", 0, 0, 64, 32)");
  ASSERT_TRUE(Playing());
  // The first properties count as playing once their segment has run through.
  EXPECT_EQ(script_rows::EvalLua(L, "ScriptCB_IsPropertyPlayingNow(\"first\")"), "nil");
  for (int frame = 0; frame < 600 && !movie->GetPlayingProperties(); ++frame) movie->Update(1.0f / 30);
  ASSERT_NE(movie->GetPlayingProperties(), nullptr);
  EXPECT_EQ(script_rows::EvalLua(L, "ScriptCB_IsPropertyPlayingNow(\"first\")"), "1");
  EXPECT_EQ(script_rows::EvalLua(L, "ScriptCB_IsPropertyPlayingNow(\"second\")"), "nil");

  auto* bus = new Snd::Bus(Snd::Bus::smRootBus, VekHash("moviebus").Get());
  Run("ScriptCB_SetMovieAudioBus(\"moviebus\")");
  EXPECT_EQ(movie->GetAudioBus(), bus);
  Run("ScriptCB_SetMovieAudioBus(\"nobus\")");  // no such bus: none
  EXPECT_EQ(movie->GetAudioBus(), nullptr);
  Run("ScriptCB_SetMovieAudioBus(\"moviebus\") ScriptCB_SetMovieAudioBus(\"\")");
  EXPECT_EQ(movie->GetAudioBus(), nullptr);
  Snd::Bus::smRootBus->DestroySubBuses();
}

TEST_F(ScriptMovieRows, WithoutAMovieEveryRowDoesNothing) {
  gRowMovie = nullptr;
  Run("ScriptCB_OpenMovie(\"film\", \"\") ScriptCB_PlayMovie(\"first\", 1, \"\", 0, 0, 64, 32)");
  EXPECT_FALSE(movie->IsOpen());
  EXPECT_FALSE(Playing());
  Run("ScriptCB_SetMovieAudioBus(\"\") ScriptCB_StopMovie() ScriptCB_CloseMovie()");
}

}  // namespace
