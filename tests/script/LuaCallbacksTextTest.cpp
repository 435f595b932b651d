// The general table's text, time and utility rows, and the UTF-16 reader.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/VekJournal.h"
#include "core/VekMemChunk.h"
#include "core/VekStateFolder.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "tests/script/ScriptRowHarness.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/text/LocalizeWriter.h"
#include "ui/elements/LocalizeDB.h"

namespace {

using script_rows::Answer;
using script_rows::Arg;
using script_rows::ArgSpec;
using script_rows::RowSpec;

// An argument whose wrong kind or absence gives no result and no error.
ArgSpec Tested(Arg kind) { return {kind, Answer::kNothing, Answer::kNothing}; }
ArgSpec Anything() { return {Arg::kAny, Answer::kTaken, Answer::kTaken}; }

const std::vector<RowSpec>& TextRows() {
  static const std::vector<RowSpec> rows = {
      {"ScriptCB_tounicode", {Tested(Arg::kText)}, 1, Answer::kNothing},
      // Anything but a string reads as the empty text.
      {"ScriptCB_ununicode", {{Arg::kAny, Answer::kNothing, Answer::kTaken}}, 1, Answer::kNothing},
      {"ScriptCB_UnicodeStrCat", {Tested(Arg::kUnicode), Tested(Arg::kUnicode)}, 1,
       Answer::kNothing},
      {"ScriptCB_ustrupper", {Tested(Arg::kUnicode)}, 1, Answer::kNothing},
      // With a second argument a missing key gives nothing.
      {"ScriptCB_getlocalizestr", {Tested(Arg::kText)}, 1, Answer::kNothing},
      {"ScriptCB_usprintf", {Tested(Arg::kText), Tested(Arg::kUnicode)}, 1, Answer::kNothing},
      // Always an answer: 1 or nil.
      {"ScriptCB_IsLegalGamespyString", {{Arg::kText, Answer::kTaken, Answer::kTaken}}, 1,
       Answer::kTaken},
      {"ScriptCB_GetVKeyboardCharacter", {Tested(Arg::kInteger)}, 1, Answer::kNothing},
      {"ScriptCB_FormatTimeString", {Tested(Arg::kInteger)}, 1, Answer::kNothing},
      {"ScriptCB_GetDateStr", {}, 1},
      {"ScriptCB_random", {}, 1},
      {"ScriptCB_srand", {Anything()}},
      {"ScriptCB_GetLanguage", {}, 2},
      {"ScriptCB_GetPlatform", {}, 1},
      {"ScriptCB_DoFile", {Tested(Arg::kText)}, 0, Answer::kNothing},
      {"ScriptCB_GetShellActive", {}, 1},
  };
  return rows;
}

std::u16string Units(const char* bytes, size_t size) {
  std::u16string out(size / 2, u'\0');
  std::memcpy(out.data(), bytes, out.size() * 2);
  return out;
}

class ScriptTextRows : public ::testing::Test {
 protected:
  void SetUp() override {
    LocalizeDB::ResetLanguage();
    LocalizeDB::Reset();
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    Lua_Callbacks::Init(L);
  }
  void TearDown() override {
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);
    LocalizeDB::Reset();
    LocalizeDB::ResetLanguage();
  }
  // Runs "return <expression>" and gives the result's bytes; "nil" for no string.
  std::string Eval(const std::string& expression) {
    const std::string source = "result = " + expression;
    EXPECT_EQ(LuaHelper::DoString(L, source.c_str()), 0) << source;
    lua_getglobal(L, "result");
    std::string out = "nil";
    if (lua_type(L, -1) == LUA_TSTRING) {
      size_t size = 0;
      const char* bytes = lua_tolstring(L, -1, &size);
      out.assign(bytes, size);
    } else if (lua_type(L, -1) == LUA_TNUMBER) {
      out = std::to_string(lua_tonumber(L, -1));
    }
    lua_pop(L, 1);
    return out;
  }
  // The UTF-16 result of an expression, terminator checked and dropped.
  std::u16string Unicode(const std::string& expression) {
    const std::string bytes = Eval(expression);
    EXPECT_GE(bytes.size(), 2u) << expression;
    if (bytes.size() < 2) return u"?";
    const std::u16string units = Units(bytes.data(), bytes.size());
    EXPECT_EQ(bytes.size() % 2, 0u) << expression;
    EXPECT_EQ(units.back(), u'\0') << expression;
    return units.substr(0, units.size() - 1);
  }
  static void Load(const std::vector<LocalizeRecord>& records) {
    ChunkWriter w;
    WriteLocalize(w, {{"english", records}});
    const std::vector<uint8_t> bytes = w.Data();
    VekMemChunk chunk(bytes.data(), bytes.size());
    LocalizeDB::ForceLanguageID(0);
    LocalizeDB::Read(chunk);
  }

  lua_State* L = nullptr;
};

TEST_F(ScriptTextRows, EveryRowAnswersTheRowTest) {
  for (const RowSpec& row : TextRows()) {
    SCOPED_TRACE(row.name);
    script_rows::CheckRow(L, row);
  }
}

// The reader takes the string's own bytes: up to a zero unit or the end, an odd byte dropped,
// the copy cut to the buffer and always terminated.
TEST_F(ScriptTextRows, TheUnicodeReaderStaysInsideTheString) {
  struct Case {
    std::string bytes;
    size_t capacity;
    size_t count;
    std::u16string copy;
  };
  const Case cases[] = {
      {std::string("a\0b\0\0\0c\0", 8), 8, 2, u"ab"},  // stops at the zero unit
      {std::string("a\0b\0c", 5), 8, 2, u"ab"},        // five bytes: the odd one is no unit
      {std::string("a\0b\0c\0", 6), 8, 3, u"abc"},     // no zero unit: the string's end
      {std::string("a\0b\0c\0", 6), 3, 3, u"ab"},      // cut to the buffer, terminated
      {std::string(), 4, 0, u""},
      {std::string("x", 1), 4, 0, u""},
  };
  for (const Case& c : cases) {
    lua_pushlstring(L, c.bytes.data(), c.bytes.size());
    std::vector<uint16_t> out(c.capacity + 1, 0xBEEF);  // one guard unit past the buffer
    EXPECT_EQ(Lua_Callbacks::ReadUnicode(L, -1, out.data(), c.capacity), c.count);
    EXPECT_EQ(std::u16string(out.begin(), out.begin() + long(c.copy.size())), c.copy);
    EXPECT_EQ(out[c.copy.size()], 0u);
    EXPECT_EQ(out[c.capacity], 0xBEEF);
    lua_pop(L, 1);
  }
  lua_pushnumber(L, 12);  // not a string: the empty text
  uint16_t out[4] = {1, 1, 1, 1};
  EXPECT_EQ(Lua_Callbacks::ReadUnicode(L, -1, out, 4), 0u);
  EXPECT_EQ(out[0], 0u);
  lua_pop(L, 1);
}

TEST_F(ScriptTextRows, EdgeCasesOfTheTextRows) {
  struct Case {
    const char* expression;
    std::u16string result;
  };
  const Case cases[] = {
      {"ScriptCB_FormatTimeString(59)", u"00:59"},
      {"ScriptCB_FormatTimeString(61)", u"01:01"},
      {"ScriptCB_FormatTimeString(3600)", u"01:00:00"},
      {"ScriptCB_FormatTimeString(3725.9)", u"01:02:05"},
      {"ScriptCB_tounicode('Ab1')", u"Ab1"},
      {"ScriptCB_tounicode(string.rep('a', 1024))", u"BUFFER TOO SMALL"},
      {"ScriptCB_ustrupper(ScriptCB_tounicode('mixed Case 9z{'))", u"MIXED CASE 9Z{"},
      {"ScriptCB_UnicodeStrCat(ScriptCB_tounicode('ab'), ScriptCB_tounicode('cd'))", u"abcd"},
      {"ScriptCB_UnicodeStrCat(ScriptCB_tounicode(string.rep('a', 600)),"
       " ScriptCB_tounicode(string.rep('b', 600)))",
       u"BUFFER TOO SMALL"},
      {"ScriptCB_getlocalizestr('no.such.key')", u"no.such.key"},
      {"ScriptCB_usprintf('no.such.key', ScriptCB_tounicode('x'))", u"no.such.key"},
      // Five bytes and no zero unit: two units are read, nothing past the string.
      {"ScriptCB_ustrupper('a\\0b\\0c')", u"AB"},
  };
  for (const Case& c : cases) EXPECT_EQ(Unicode(c.expression), c.result) << c.expression;

  EXPECT_EQ(Eval("ScriptCB_ununicode(ScriptCB_tounicode('back'))"), "back");
  EXPECT_EQ(Eval("ScriptCB_ununicode({})"), "");
  EXPECT_EQ(Eval("ScriptCB_ununicode(string.rep('a\\0', 1024))"), "BUFFER TOO SMALL");
  EXPECT_EQ(Eval("ScriptCB_ununicode(string.rep('a\\0', 1023))"), std::string(1023, 'a'));
  // Units of 256 and above are dropped.
  EXPECT_EQ(Eval("ScriptCB_ununicode('a\\0\\1\\1b\\0')"), "ab");

  EXPECT_EQ(Eval("ScriptCB_GetVKeyboardCharacter(0)"), "A");
  EXPECT_EQ(Eval("ScriptCB_GetVKeyboardCharacter(52)"), "0");
  EXPECT_EQ(Eval("ScriptCB_GetVKeyboardCharacter(62)"), "@");
  EXPECT_EQ(Eval("ScriptCB_GetVKeyboardCharacter(93)"), "~");
  EXPECT_EQ(Eval("ScriptCB_GetVKeyboardCharacter(103)"), " ");
  EXPECT_EQ(Eval("ScriptCB_GetVKeyboardCharacter(104)"), "A");
  EXPECT_EQ(Eval("ScriptCB_GetVKeyboardCharacter(-1)"), "A");

  struct Legal {
    const char* expression;
    bool legal;
  };
  const Legal legal[] = {
      {"'a b'", true},           {"''", true},       {"'Name_1@x.y'", true},
      {"'tab\\there'", false},   {"'caf\\233'", false}, {"'zero\\0byte'", false},
      {"12", true},
  };
  for (const Legal& l : legal) {
    EXPECT_EQ(Eval(std::string("ScriptCB_IsLegalGamespyString(") + l.expression + ")"),
              l.legal ? "1.000000" : "nil")
        << l.expression;
  }

  EXPECT_EQ(Eval("ScriptCB_GetPlatform()"), "PC");
  EXPECT_EQ(Eval("ScriptCB_GetShellActive()"), "nil");  // no game state answers "shell"
  const std::u16string date = Unicode("ScriptCB_GetDateStr()");
  ASSERT_EQ(date.size(), 16u);  // " YYYY-MM-DD HHMM"
  EXPECT_EQ(date[0], u' ');
  EXPECT_EQ(date[5], u'-');
  EXPECT_EQ(date[11], u' ');
}

// "%s" takes the texts in order; "%d", "%x" and "%n" stay text and read nothing. A key given
// alone answers its format unchanged.
TEST_F(ScriptTextRows, LocalizedFormatsFillOnlyTheirTexts) {
  Load({MakeLocalizeRecord("fmt.name", "Mission %s: %d %x %n %s %s 100%%"),
        MakeLocalizeRecord("fmt.plain", "Plain %s")});
  EXPECT_EQ(Unicode("ScriptCB_usprintf('fmt.name', ScriptCB_tounicode('Dmo'),"
                    " ScriptCB_tounicode('two'))"),
            u"Mission Dmo: %d %x %n two %s 100%");
  EXPECT_EQ(Unicode("ScriptCB_usprintf('fmt.plain')"), u"Plain %s");
  EXPECT_EQ(Unicode("ScriptCB_usprintf('fmt.name')"), u"Mission %s: %d %x %n %s %s 100%%");  // as it is
  EXPECT_EQ(Unicode("ScriptCB_getlocalizestr('fmt.plain')"), u"Plain %s");
  EXPECT_EQ(Eval("ScriptCB_getlocalizestr('fmt.none', 1)"), "nil");
  // Six texts at most.
  EXPECT_EQ(Eval("ScriptCB_usprintf('fmt.plain', 'a', 'a', 'a', 'a', 'a', 'a', 'a')"), "nil");

  uint16_t out[8];
  const uint16_t format[] = {'%', 's', '%', 's', '!', 0};
  const uint16_t longer[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0};
  const uint16_t* args[] = {longer};
  EXPECT_EQ(Lua_Callbacks::FormatUnicode(out, 8, format, args, 1), 7u);  // cut, terminated
  EXPECT_EQ(std::u16string(out, out + 8), std::u16string(u"abcdefg\0", 8));
}

TEST_F(ScriptTextRows, RandomDrawsLieInZeroToOneAndRepeatFromTheJournal) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  VekStateFolder::Set(folder.Path().c_str());

  auto draws = [&] {
    EXPECT_EQ(LuaHelper::DoString(L, "draws = {} for i = 1, 10000 do draws[i] = ScriptCB_random() end"),
              0);
    std::vector<double> out;
    lua_getglobal(L, "draws");
    for (int i = 1; i <= 10000; ++i) {
      lua_rawgeti(L, -1, i);
      out.push_back(lua_tonumber(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return out;
  };

  const int cycle = VekJournal::Cycle();
  LuaHelper::DoString(L, "ScriptCB_srand(5)");
  VekJournal::Begin(kJournalRecord, kJournalOff);
  const std::vector<double> recorded = draws();
  VekJournal::End();
  for (double d : recorded) {
    ASSERT_GE(d, 0.0);
    ASSERT_LE(d, 1.0);
  }

  // The same seed gives the same sequence.
  LuaHelper::DoString(L, "ScriptCB_srand(5)");
  EXPECT_EQ(draws(), recorded);

  // Played back, the draws are the recorded ones whatever the generator says.
  std::filesystem::rename(folder.File("journal_f_" + std::to_string(cycle) + ".dat"),
                          folder.File("journal_f_" + std::to_string(cycle + 1) + ".dat"));
  LuaHelper::DoString(L, "ScriptCB_srand(77)");
  VekJournal::Begin(kJournalPlayback, kJournalOff);
  EXPECT_EQ(draws(), recorded);
  VekJournal::End();
  VekStateFolder::Set(nullptr);
}

}  // namespace
