#pragma once
// "scr_" chunks for the script tests, built with the project's chunk writer, and the
// precompiled form of Lua source as the project's script compiler writes it.

#include <lua.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekMemChunk.h"
#include "script/LuaScriptFactory.h"

namespace script_test {

// The bytes of a BODY: the script, then the one spare byte that is not part of it.
inline std::vector<uint8_t> BodyBytes(const std::string& script) {
  std::vector<uint8_t> body(script.begin(), script.end());
  body.push_back(0);
  return body;
}

// A whole "scr_" chunk: INFO (ignored), NAME (the name and its NUL), BODY.
inline std::vector<uint8_t> ScriptChunk(const std::string& name, const std::string& script) {
  ChunkWriter w;
  w.Begin("scr_");
  w.Begin("INFO");
  w.U32(1);
  w.End();
  w.Chunk("NAME", name);
  w.Chunk("BODY", BodyBytes(script));
  w.End();
  return w.Data();
}

// Reads a chunk image as the level loader hands a "scr_" chunk over.
inline bool ReadScript(const std::vector<uint8_t>& image, bool trusted) {
  VekMemChunk chunk(image.data(), image.size());
  return LuaScriptFactory::Read(chunk, trusted);
}

inline std::string Compile(const std::string& source) {
  lua_State* L = luaL_newstate();
  std::string out;
  if (luaL_loadbuffer(L, source.data(), source.size(), "=fixture") == 0) {
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t n, void* ud) -> int {
          static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
          return 0;
        },
        &out);
  }
  lua_close(L);
  return out;
}

}  // namespace script_test
