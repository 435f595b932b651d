#pragma once
// Builds the data of "scr_" chunks for the script tests: child chunks of a 4-byte tag, a
// 32-bit little-endian size and the data, each header 4-aligned.

#include <lua.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace script_test {

inline void Child(std::vector<uint8_t>& out, const char (&tag)[5], const std::string& data) {
  while (out.size() % 4) out.push_back(0);
  out.insert(out.end(), tag, tag + 4);
  const uint32_t size = uint32_t(data.size());
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(size >> (8 * i)));
  out.insert(out.end(), data.begin(), data.end());
}

// NAME (the name and its NUL), INFO, BODY (the script and the one spare byte it carries).
inline std::vector<uint8_t> ScriptChunk(const std::string& name, const std::string& script) {
  std::vector<uint8_t> out;
  Child(out, "INFO", std::string("\x01\x00\x00\x00", 4));
  Child(out, "NAME", name + std::string(1, '\0'));
  Child(out, "BODY", script + std::string(1, '\0'));
  return out;
}

// The precompiled form of Lua source, as the project's script compiler writes it.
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
