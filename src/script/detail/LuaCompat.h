#pragma once
// The script libraries every Lua state of the engine gets, and the one place that gives the
// game's scripts, written for an older Lua, the global names and behaviours they rely on.
// Private to the script folder.

#include <cstddef>

struct lua_State;

namespace vek::script {

// Opens base (without dofile, loadfile, load, loadlib and newproxy; loadstring takes source
// only),
// string, math, table, and io and os whose operating-system functions do nothing; then the
// older global names: tinsert, tremove, getn, sort, strlen, strsub, strfind, format, gsub,
// strupper, strlower, strrep, strbyte, strchar, dostring, call, foreach, foreachi. tostring
// and print show numbers as "%.4g"; print and io.write go to the log. Runs protected: false
// (with a warning) when the state ran out of memory on the way.
bool OpenScriptLibraries(lua_State* L);

// True when the bytes are a precompiled chunk rather than source text.
bool IsBytecode(const void* bytes, size_t size);

}  // namespace vek::script
