// The movie rows of the interface table over a real movie player: a writer-made movie file
// and "mcfg" records, reached through the program's services.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <memory>
#include <string>

#include "core/VekHash.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "support/ConfigChunkFile.h"
#include "support/TempFolder.h"
#include "tools/movie/MovieConfigWriter.h"
#include "tools/movie/MovieWriter.h"
#include "ui/VuvMovie.h"

namespace {

namespace mw = movie_writer;
VuvMovie* gRowMovie = nullptr;
std::string gMovieFolder;

class ScriptMovieRows : public ::testing::Test {
 protected:
  void SetUp() override {
    mw::ClipSpec spec;
    mw::SaveFile(folder.File("film.mov"), mw::WriteMovie("film", {{"one", mw::EncodeClip(spec)}}));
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
      if (addOn || std::strstr(name, "..")) return false;
      std::snprintf(out, size, "%s%s.mov", gMovieFolder.c_str(), name);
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
}

TEST_F(ScriptMovieRows, WithoutAMovieEveryRowDoesNothing) {
  gRowMovie = nullptr;
  Run("ScriptCB_OpenMovie(\"film\", \"\") ScriptCB_PlayMovie(\"first\", 1, \"\", 0, 0, 64, 32)");
  EXPECT_FALSE(movie->IsOpen());
  EXPECT_FALSE(Playing());
  Run("ScriptCB_SetMovieAudioBus(\"\") ScriptCB_StopMovie() ScriptCB_CloseMovie()");
}

}  // namespace
