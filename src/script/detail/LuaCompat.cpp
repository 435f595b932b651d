// Script libraries and the older Lua names the game's scripts use. The scripts were written
// for a Lua without booleans, with global string and table functions and with "%.4g" as the
// text of a number; this file is the only place that bridges that to the embedded Lua.

#include "script/detail/LuaCompat.h"

#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/VekError.h"
#include "script/LuaHelper.h"

namespace vek::script {
namespace {

// The older names that are plain aliases, and the few that need a body. Runs once per state
// when it is opened, before any script.
constexpr const char kCompatSource[] = R"lua(
tinsert = table.insert
tremove = table.remove
sort = table.sort
strlen = string.len
strsub = string.sub
strfind = string.find
format = string.format
gsub = string.gsub
strupper = string.upper
strlower = string.lower
strrep = string.rep
strbyte = string.byte
strchar = string.char

local select, unpack, pcall, pairs, rawget, type = select, unpack, pcall, pairs, rawget, type
local tgetn, find = table.getn, string.find

-- The "n" field of a table counts its elements when it is set.
function getn(t)
  local n = rawget(t, "n")
  if type(n) == "number" then return n end
  return tgetn(t)
end

local function results(ok, ...)
  return ok, select("#", ...), {...}
end

-- call(f, args [, mode [, handler]]): f with the elements of args as arguments. A mode
-- holding "x" calls it protected: an error goes to handler (when given) and gives nil.
function call(f, args, mode, handler)
  local n = getn(args)
  if mode and find(mode, "x", 1, true) then
    local ok, count, r = results(pcall(f, unpack(args, 1, n)))
    if ok then return unpack(r, 1, count) end
    if handler then handler(r[1]) end
    return nil
  end
  return f(unpack(args, 1, n))
end

-- f(key, value) for every field; the first non-nil result ends the walk and is returned.
function foreach(t, f)
  for k, v in pairs(t) do
    local r = f(k, v)
    if r ~= nil then return r end
  end
end

function foreachi(t, f)
  for i = 1, getn(t) do
    local r = f(i, t[i])
    if r ~= nil then return r end
  end
end
)lua";

// tostring with numbers shown as "%.4g"; other values as the library shows them (upvalue 1).
int Tostring(lua_State* L) {
  luaL_checkany(L, 1);
  if (lua_type(L, 1) == LUA_TNUMBER) {
    char text[48];
    std::snprintf(text, sizeof text, "%.4g", lua_tonumber(L, 1));
    lua_pushstring(L, text);
    return 1;
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 1);
  lua_call(L, 1, 1);
  return 1;
}

// The arguments through the global tostring (or as strings), separated by tabs for print,
// as one log line. Every Lua call that may raise an error happens before any C++ object with
// a destructor exists, since a Lua error unwinds without running destructors.
void LogArguments(lua_State* L, bool useTostring) {
  const int n = lua_gettop(L);
  for (int i = 1; i <= n; ++i) {
    if (useTostring) {
      lua_getglobal(L, "tostring");
      lua_pushvalue(L, i);
      lua_call(L, 1, 1);
      if (!lua_isstring(L, -1)) luaL_error(L, "'tostring' must return a string to 'print'");
      lua_replace(L, i);
    } else {
      luaL_checkstring(L, i);
    }
  }
  std::string line;
  for (int i = 1; i <= n; ++i) {
    if (i > 1 && useTostring) line += '\t';
    size_t size = 0;
    const char* text = lua_tolstring(L, i, &size);
    line.append(text, size);
  }
  VEK_WARNING(VuvWarning::kInform, "script: %s", line.c_str());
}

int Print(lua_State* L) {
  LogArguments(L, true);
  return 0;
}

int IoWrite(lua_State* L) {
  LogArguments(L, false);
  return 0;
}

// The operating-system functions of io and os: they do nothing and give nil.
int Nothing(lua_State*) { return 0; }

// Source text only: a precompiled string is refused (nil and a message, as a load error).
int Loadstring(lua_State* L) {
  size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  const char* chunkName = luaL_optstring(L, 2, text);
  if (IsBytecode(text, size)) {
    lua_pushnil(L);
    lua_pushliteral(L, "precompiled chunks cannot be loaded from scripts");
    return 2;
  }
  if (luaL_loadbuffer(L, text, size, chunkName) == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

// dostring(text): runs source text and gives its results; an error is logged and gives nil.
int Dostring(lua_State* L) {
  size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  const char* chunkName = luaL_optstring(L, 2, text);
  const int base = lua_gettop(L);
  if (IsBytecode(text, size)) {
    VEK_ERROR("Lua: dostring refuses a precompiled chunk");
    lua_pushnil(L);
    return 1;
  }
  if (luaL_loadbuffer(L, text, size, chunkName) != 0) {
    VEK_ERROR("Lua: %s", lua_tostring(L, -1));
    lua_pop(L, 1);
    lua_pushnil(L);
    return 1;
  }
  // Our handler logs the error; the results stay on the stack.
  lua_pushcfunction(L, [](lua_State* S) -> int {
    const char* message = lua_tostring(S, 1);
    VEK_ERROR("Lua: %s", message ? message : "(error object is not a string)");
    return 1;
  });
  lua_insert(L, base + 1);
  if (lua_pcall(L, 0, LUA_MULTRET, base + 1) != 0) {
    lua_settop(L, base);
    lua_pushnil(L);
    return 1;
  }
  lua_remove(L, base + 1);
  return lua_gettop(L) - base;
}

void OpenLibrary(lua_State* L, lua_CFunction open, const char* name) {
  lua_pushcfunction(L, open);
  lua_pushstring(L, name);
  lua_call(L, 1, 0);
}

// Replaces the named fields of the table on the top of the stack by fn.
void Replace(lua_State* L, std::initializer_list<const char*> names, lua_CFunction fn) {
  for (const char* name : names) {
    if (fn) {
      lua_pushcfunction(L, fn);
    } else {
      lua_pushnil(L);
    }
    lua_setfield(L, -2, name);
  }
}

int OpenAll(lua_State* L) {
  OpenLibrary(L, luaopen_base, "");
  OpenLibrary(L, luaopen_table, LUA_TABLIBNAME);
  OpenLibrary(L, luaopen_string, LUA_STRLIBNAME);
  OpenLibrary(L, luaopen_math, LUA_MATHLIBNAME);
  OpenLibrary(L, luaopen_os, LUA_OSLIBNAME);

  // Base: nothing reaches files or loads precompiled chunks, and scripts make no userdata
  // (whose finalisers would run, and could fail, outside any protected call).
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  Replace(L, {"dofile", "loadfile", "load", "loadlib", "newproxy"}, nullptr);
  Replace(L, {"loadstring"}, Loadstring);
  Replace(L, {"dostring"}, Dostring);
  Replace(L, {"print"}, Print);
  lua_getfield(L, -1, "tostring");
  lua_pushcclosure(L, Tostring, 1);
  lua_setfield(L, -2, "tostring");
  lua_pop(L, 1);

  // os keeps its clock and calendar; what touches the system does nothing.
  lua_getglobal(L, LUA_OSLIBNAME);
  Replace(L, {"execute", "exit", "remove", "rename", "tmpname", "getenv", "setlocale"}, Nothing);
  lua_pop(L, 1);

  // io is ours: write goes to the log, everything that opens or reads files does nothing.
  lua_newtable(L);
  Replace(L, {"open", "close", "read", "lines", "input", "output", "popen", "tmpfile", "flush",
              "type"},
          Nothing);
  Replace(L, {"write"}, IoWrite);
  lua_setglobal(L, LUA_IOLIBNAME);

  if (luaL_loadbuffer(L, kCompatSource, sizeof kCompatSource - 1, "=compat") != 0) {
    return lua_error(L);
  }
  lua_call(L, 0, 0);
  return 0;
}

}  // namespace

bool OpenScriptLibraries(lua_State* L) {
  if (lua_cpcall(L, OpenAll, nullptr) != 0) {
    VEK_ERROR("Lua: the script libraries could not be opened: %s",
              lua_isstring(L, -1) ? lua_tostring(L, -1) : "out of memory");
    lua_pop(L, 1);
    return false;
  }
  return true;
}

bool IsBytecode(const void* bytes, size_t size) {
  return size > 0 && static_cast<const unsigned char*>(bytes)[0] == LUA_SIGNATURE[0];
}

}  // namespace vek::script
