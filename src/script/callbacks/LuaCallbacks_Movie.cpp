// Lua_Callbacks: the movie rows of the interface table. Every row does nothing (or answers
// false) while the program gives no movie: movies off, no rendering, or no player made.

#include <lua.hpp>
#include <strings.h>

#include <string>

#include "core/VekHash.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "sound/snd/SndBus.h"
#include "ui/VuvMovie.h"

namespace {

VuvMovie* TheMovie() { return Lua_Callbacks::GetServices().movie ? Lua_Callbacks::GetServices().movie() : nullptr; }

VuvMovie::Properties* PropertiesNamed(const char* name) {
  return name && name[0] ? VuvMovie::Properties::FindByHashID(VekHash(name).Get()) : nullptr;
}

}  // namespace

// (file, properties name): opens the movie file; "dc:" names a file of the current add-on.
int Lua_Callbacks::ScriptCB_OpenMovie(lua_State* L) {
  VuvMovie* movie = TheMovie();
  if (!movie || lua_gettop(L) != 2) return 0;
  // Both texts are read before anything with a destructor exists: the reader's script error
  // would skip it.
  const char* argument = luaL_checkstring(L, 1);
  const char* properties = luaL_checkstring(L, 2);
  const uint32_t propertiesHash = properties[0] ? VekHash(properties).Get() : 0u;
  std::string file = argument;
  for (char& c : file) c = c == '\\' ? '/' : c;
  const bool addOn = strncasecmp(file.c_str(), "dc:", 3) == 0;
  char path[128];
  const auto& s = GetServices();
  if (!s.movieFullName || !s.movieFullName(file.c_str() + (addOn ? 3 : 0), addOn, path, sizeof path)) return 0;
  if (movie->IsOpen()) movie->Close();  // one movie at a time
  movie->Open(path, propertiesHash);
  return 0;
}

int Lua_Callbacks::ScriptCB_CloseMovie(lua_State*) {
  VuvMovie* movie = TheMovie();
  if (movie && movie->IsOpen()) movie->Close();
  return 0;
}

// (properties, loop, second properties, x, y, width, height).
int Lua_Callbacks::ScriptCB_PlayMovie(lua_State* L) {
  VuvMovie* movie = TheMovie();
  if (!movie || lua_gettop(L) != 7) return 0;
  VuvMovie::Properties* first = PropertiesNamed(luaL_checkstring(L, 1));
  const double loop = lua_tonumber(L, 2);
  VuvMovie::Properties* second = PropertiesNamed(luaL_checkstring(L, 3));
  if (!first || !movie->IsOpen()) return 0;
  // Read as integers: a script's NaN or 1e300 gives a bounded size, never an undefined cast.
  movie->SetDimensions(ToInteger(lua_tonumber(L, 4)), ToInteger(lua_tonumber(L, 5)),
                       uint32_t(std::max(0, ToInteger(lua_tonumber(L, 6)))),
                       uint32_t(std::max(0, ToInteger(lua_tonumber(L, 7)))));
  movie->Play(first, false);
  movie->SetLooping(loop > 0);
  if (second) movie->Play(second, true);
  return 0;
}

int Lua_Callbacks::ScriptCB_IsMoviePlaying(lua_State* L) {
  VuvMovie* movie = TheMovie();
  LuaHelper::PushBool(L, movie && movie->IsOpen() && movie->IsPlaying());
  return 1;
}

int Lua_Callbacks::ScriptCB_AreMoviePropertiesPlaying(lua_State* L) {
  VuvMovie* movie = TheMovie();
  const char* name = luaL_checkstring(L, 1);
  LuaHelper::PushBool(L, movie && movie->GetPropertiesScheduled(PropertiesNamed(name)));
  return 1;
}

int Lua_Callbacks::ScriptCB_IsPropertyPlayingNow(lua_State* L) {
  VuvMovie* movie = TheMovie();
  const char* name = luaL_checkstring(L, 1);
  const VuvMovie::Properties* now = movie ? movie->GetPlayingProperties() : nullptr;
  LuaHelper::PushBool(L, now && now->GetHashID() == VekHash(name).Get());
  return 1;
}

int Lua_Callbacks::ScriptCB_StopMovie(lua_State*) {
  VuvMovie* movie = TheMovie();
  if (movie && movie->IsPlaying()) movie->Stop(true);
  return 0;
}

int Lua_Callbacks::ScriptCB_SetMovieAudioBus(lua_State* L) {
  VuvMovie* movie = TheMovie();
  const char* name = luaL_checkstring(L, 1);
  if (!movie) return 0;
  movie->SetAudioBus(name[0] ? Snd::Bus::FindByHashID(VekHash(name).Get()) : nullptr);
  return 0;
}
