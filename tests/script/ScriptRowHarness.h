#pragma once
// The row test of the script function library: a table per group of rows gives each row's Lua
// name, its arguments' kinds and what the row answers to a missing or a wrong argument. The
// harness calls every row from Lua source run by the script host: with valid arguments, with
// none, with each argument in turn replaced by nil, a table, "x", a light userdata, NaN,
// 1e300 and -1e300, and with one argument too many. It checks the answer (the argument error
// of the checking readers, the auxiliary library's own error, or no error), that the row
// pushed no result (or the results it gives), that a refusal reached none of the services, and that no row says it is
// not built.
//
// The caller installs services that count their calls in EffectCount() and registers the
// rows on the state. Later groups add their own tables.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <functional>
#include <initializer_list>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "support/LogCapture.h"

namespace script_rows {

// An argument's kind, which decides what a replacement means for it.
enum class Arg : uint8_t {
  kTeam,     // an index 0..7 (or a player 0..1): NaN and +-1e300 saturate outside, refused
  kInteger,  // any whole number: NaN and the extremes saturate and are taken
  kNumber,   // a number taken as it is (NaN included)
  kFloat,    // a float setting: NaN and the extremes (infinite as floats) are refused
  kText,     // text; numbers count as text
  kUnicode,  // UTF-16 text: a string only
  kAny,      // anything is taken (a flag read as "not nil", or text)
  kHandle,   // an interface element's handle: every other value (a forged one too) is refused
};

// What a row answers.
enum class Answer : uint8_t {
  kArgumentError,   // "bad argument sent to Lua API function"
  kAuxiliaryError,  // luaL_checknumber's "bad argument #n to ..."
  kNothing,         // no error, no result, no service reached
  kTaken,           // no error, no result (the row may act)
};

struct ArgSpec {
  Arg kind;
  Answer missing;  // the argument left out (the ones after it too)
  Answer wrong;    // a value of the wrong kind
};

struct RowSpec {
  const char* name;
  std::vector<ArgSpec> args;
  int results = 0;                // what the row pushes when it takes its arguments
  Answer extra = Answer::kTaken;  // the answer to one argument too many
};

// Shorthands for the common argument shapes.
inline ArgSpec Required(Arg kind) { return {kind, Answer::kArgumentError, Answer::kArgumentError}; }
inline ArgSpec Checked(Arg kind) { return {kind, Answer::kAuxiliaryError, Answer::kAuxiliaryError}; }

// Service calls counted by the caller's services.
inline int& EffectCount() {
  static int count = 0;
  return count;
}

inline int gLightUserdataDummy = 0;
inline int PushLightUserdata(lua_State* L) {
  lua_pushlightuserdata(L, &gLightUserdataDummy);
  return 1;
}

// A valid value of each kind, as Lua source.
inline const char* Sample(Arg kind) {
  switch (kind) {
    case Arg::kTeam: return "1";
    case Arg::kInteger: return "3";
    case Arg::kNumber:
    case Arg::kFloat: return "2.5";
    case Arg::kText: return "'tam'";
    case Arg::kUnicode: return "'t\\0a\\0'";
    case Arg::kAny: return "1";
    case Arg::kHandle: return "Handle()";  // the caller registers Handle
  }
  return "nil";
}

// The replacements, as Lua source, and the answer each gets from an argument of a kind.
struct Replacement {
  const char* source;
  bool isNumber;
  bool isText;  // "x": text, not a number
};
inline constexpr Replacement kReplacements[] = {
    {"nil", false, false},         {"{}", false, false},    {"'x'", false, true},
    {"LightUserdata()", false, false}, {"0/0", true, false}, {"1e300", true, false},
    {"-1e300", true, false}};

inline Answer AnswerFor(const ArgSpec& arg, const Replacement& r) {
  if (arg.kind == Arg::kAny) return Answer::kTaken;
  if (arg.kind == Arg::kHandle) return arg.wrong;
  if (arg.kind == Arg::kText) return r.isNumber || r.isText ? Answer::kTaken : arg.wrong;
  if (arg.kind == Arg::kUnicode) return r.isText ? Answer::kTaken : arg.wrong;
  if (!r.isNumber) return arg.wrong;
  if (arg.kind == Arg::kTeam || arg.kind == Arg::kFloat) {
    return arg.wrong == Answer::kTaken ? Answer::kTaken : Answer::kNothing;
  }
  return Answer::kTaken;
}

// Runs one call from Lua source and checks the answer; context names the case.
inline void CheckCall(lua_State* L, const RowSpec& row, const std::vector<std::string>& args,
                      Answer expected, const std::string& context) {
  std::string list;
  for (const std::string& a : args) list += ", " + a;
  const std::string source =
      "local function count(...) return select('#', ...), ... end\n"
      "row_results, row_ok, row_message = count(pcall(" + std::string(row.name) + list + "))\n";
  const int top = lua_gettop(L);
  const int before = EffectCount();
  LogCapture log;
  ASSERT_EQ(LuaHelper::DoString(L, source.c_str()), 0) << context << ": " << source;
  EXPECT_EQ(lua_gettop(L), top) << context;
  EXPECT_FALSE(log.Contains("not built")) << context;

  lua_getglobal(L, "row_ok");
  const bool ok = lua_toboolean(L, -1);
  lua_getglobal(L, "row_message");
  const std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
  lua_getglobal(L, "row_results");
  const int results = int(lua_tonumber(L, -1));
  lua_pop(L, 3);

  switch (expected) {
    case Answer::kArgumentError:
      EXPECT_FALSE(ok) << context;
      EXPECT_NE(message.find("bad argument sent to Lua API function"), std::string::npos)
          << context << ": " << message;
      break;
    case Answer::kAuxiliaryError:
      EXPECT_FALSE(ok) << context;
      EXPECT_NE(message.find("bad argument #"), std::string::npos) << context << ": " << message;
      break;
    case Answer::kNothing:
      EXPECT_TRUE(ok) << context << ": " << message;
      EXPECT_EQ(results, 1) << context;  // pcall's true alone: the row pushed nothing
      EXPECT_EQ(EffectCount(), before) << context;
      break;
    case Answer::kTaken:
      EXPECT_TRUE(ok) << context << ": " << message;
      EXPECT_EQ(results, 1 + row.results) << context;
      break;
  }
}

// Runs Lua source on the state; false when it raised an error. The stack is left empty.
inline bool RunLua(lua_State* L, const std::string& text) {
  const bool ok = LuaHelper::DoString(L, text.c_str()) == 0;
  lua_settop(L, 0);
  return ok;
}

// The value of an expression as tostring shows it ("nil" for none).
inline std::string EvalLua(lua_State* L, const std::string& expression) {
  EXPECT_TRUE(RunLua(L, "row_value = tostring(" + expression + ")")) << expression;
  lua_getglobal(L, "row_value");
  std::string value = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  return value;
}

// Every call of the row test for one row.
inline void CheckRow(lua_State* L, const RowSpec& row) {
  LuaHelper::Register(L, "LightUserdata", PushLightUserdata);
  std::vector<std::string> valid;
  for (const ArgSpec& a : row.args) valid.push_back(Sample(a.kind));
  const std::string name = row.name;

  CheckCall(L, row, valid, Answer::kTaken, name + " with valid arguments");
  CheckCall(L, row, {}, row.args.empty() ? Answer::kTaken : row.args[0].missing,
            name + " without arguments");
  for (size_t i = 0; i < row.args.size(); ++i) {
    for (const Replacement& r : kReplacements) {
      std::vector<std::string> args = valid;
      args[i] = r.source;
      CheckCall(L, row, args, AnswerFor(row.args[i], r),
                name + " argument " + std::to_string(i + 1) + " = " + r.source);
    }
  }
  std::vector<std::string> more = valid;
  more.push_back("1");
  CheckCall(L, row, more, row.extra, name + " with one argument too many");
}

// Which rows of the tables a group answers for.
enum class Cover : uint8_t {
  kNamed,  // the rows it names: the tables are shared with other groups
  kWhole,  // every row of the tables: one the group leaves out is a fault
};

using Tables = std::initializer_list<std::span<const Lua_Callbacks::Row>>;

// The row test over a group of rows, each after the group's own reset (before), then every one
// of them that the tables register (with kWhole, every row the tables register) has a built
// function, not the placeholder. Answers how many distinct rows were checked.
inline size_t CheckRowGroup(lua_State* L, const std::vector<RowSpec>& rows, Tables tables,
                            const std::function<void()>& before = {}, Cover cover = Cover::kNamed) {
  std::set<std::string> covered;
  for (const RowSpec& row : rows) {
    SCOPED_TRACE(row.name);
    covered.insert(row.name);
    if (before) before();
    CheckRow(L, row);
  }
  for (std::span<const Lua_Callbacks::Row> table : tables) {
    for (const Lua_Callbacks::Row& row : table) {
      if (cover == Cover::kWhole) {
        EXPECT_EQ(covered.count(row.name), 1u) << row.name << " has no row test";
      }
      if (cover == Cover::kWhole || covered.count(row.name)) {
        EXPECT_NE(row.function, nullptr) << row.name;
      }
    }
  }
  return covered.size();
}

inline size_t CheckRowGroup(lua_State* L, const std::vector<RowSpec>& rows,
                            std::span<const Lua_Callbacks::Row> table,
                            const std::function<void()>& before = {}, Cover cover = Cover::kNamed) {
  return CheckRowGroup(L, rows, Tables{table}, before, cover);
}

// A group kept in several lists, as one.
inline std::vector<RowSpec> Joined(std::initializer_list<const std::vector<RowSpec>*> lists) {
  std::vector<RowSpec> rows;
  for (const std::vector<RowSpec>* list : lists) rows.insert(rows.end(), list->begin(), list->end());
  return rows;
}

// The row a table registers under a name; null when it registers none.
inline const Lua_Callbacks::Row* FindRow(std::span<const Lua_Callbacks::Row> table,
                                          const std::string& name) {
  for (const Lua_Callbacks::Row& row : table) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

}  // namespace script_rows
